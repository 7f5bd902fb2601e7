// Encoder of the binary requests the browser posts to the content server:
// page, form and image-list requests, each after the same header that
// describes the client.
//
// Every operation returns the full length the message needs and writes into
// the buffer only while everything so far fits, so a caller measures with no
// buffer and encodes again into one of that size.
#pragma once

#include <cstdint>
#include <vector>

#include "app/cms/engine/CMSArena.h"
#include "app/cms/engine/CMSHost.h"

class CCMSForm;
class CCMSImageItem;

class CCMSRequestEncoder {
 public:
  CCMSRequestEncoder();

  uint32_t WriteHeader(CCMSClient* client, const char* address, uint8_t* buffer, uint32_t size);
  uint32_t EncodePage(CCMSClient* client, const char* address, uint8_t* buffer, uint32_t size,
                      uint32_t cacheValue);
  // 0 for no form.
  uint32_t EncodeForm(CCMSClient* client, CCMSForm* form, uint8_t* buffer, uint32_t size);
  uint32_t EncodeImageList(CCMSClient* client, const char* pageAddress,
                           const std::vector<CCMSImageItem*>& images, uint8_t* buffer,
                           uint32_t size);
  // ANSI text as UTF-8, in the encoder's arena; null stays null.
  const char* ToUtf8(const char* text);

 private:
  class Writer;
  uint32_t Header(Writer& out, CCMSClient* client, const char* address, uint8_t type);

  CCMSArena m_arena;
};
