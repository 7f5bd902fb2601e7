// The streaming decoder of content pages. It takes a reply in parts of any
// size and builds the page element by element through the document's
// builder operations, keeping only the bytes of an element that has not
// fully arrived.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cms/engine/CMSDocument.h"

// What the decoder needs of its owner (the browser engine).
class CCMSDecoderOwner {
 public:
  virtual ~CCMSDecoderOwner() = default;
  // The page on screen, or null.
  virtual CCMSDocument* Document() = 0;
  // Replaces the page on screen by a new empty one (every new page header).
  virtual CCMSDocument* NewDocument() = 0;
  // An inline picture with a name, for the image cache.
  virtual void SaveImage(const char* name, uint16_t width, uint16_t height, const uint8_t* data,
                         uint32_t length) = 0;
};

class CCMSDecoder {
 public:
  enum Error : int32_t {
    kNone = 0,
    kStopped = 1,      // 'R'
    kNoMemory = 2,
    kNotStarted = 3,
    kBadPrefix = 6,
    kFormat = 7,
  };
  enum State : int32_t { kHeader = 0, kPageName = 1, kResources = 2, kBody = 3, kComplete = 4 };

  CCMSDecoder();
  ~CCMSDecoder();

  // Resets and takes the owner's current document; before every reply.
  void Begin(CCMSDecoderOwner* owner);
  void Reset();
  // 1 when the chunk was taken (decoded, or its incomplete tail kept), 0 on
  // an error. The data are not kept after the call. more: the host hands
  // one reply over in parts and more of it follows, so a page header cut by
  // the end of this part waits for the rest like any other element (a
  // header cut by the end of a reply stays a format error).
  int Feed(const uint8_t* data, uint32_t length, bool more = false);
  bool IsComplete() const { return m_state == kComplete; }
  int32_t GetError() const { return m_error; }
  int32_t GetState() const { return m_state; }
  CCMSDocument* Document() const { return m_document; }
  size_t CarriedLength() const { return m_carried.size(); }

 private:
  bool m_more = false;
  struct Part {
    uint64_t pos = 0;
    uint32_t len = 0;
  };
  class Cursor;

  int Header();
  int PageName();
  int Resource();
  int Body();
  int Image(Cursor& cur);
  int Control(Cursor& cur, uint8_t op);
  int EndElement();
  int Built(int result);
  int Fail(int32_t error) {
    m_error = error;
    return 0;
  }
  uint8_t ByteAt(uint64_t pos) const;
  const uint8_t* Bytes(const Part& part, std::string& scratch) const;
  // The part as ANSI text in out; null for an empty part.
  const char* Text(const Part& part, std::string& out);

  int32_t m_error = kNone;
  int32_t m_state = kComplete;
  CCMSDocument* m_document = nullptr;
  CCMSDecoderOwner* m_owner = nullptr;
  std::vector<uint8_t> m_carried;
  const uint8_t* m_chunk = nullptr;
  uint64_t m_chunkLen = 0;
  uint64_t m_end = 0;
  uint64_t m_pos = 0;
  bool m_continuation = false;
  struct {
    bool open = false;
    uint16_t count = 0;
    uint8_t marker = 0, kind = 0;
    int counter = 0;
  } m_list;
  struct {
    bool open = false;
    uint8_t rows = 0, columns = 0, cellFlag = 0;
    int counter = 0;
  } m_table;
  std::vector<uint8_t> m_stack;
  std::string m_text[6];
  std::string m_scratch;
};
