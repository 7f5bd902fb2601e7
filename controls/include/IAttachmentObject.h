// The attachment tile: a file's icon, its name with its size, and a progress
// bar while the file transfers. Made by libAttachment.so through the control
// factory; it also answers IControlView.
#pragma once

#include <string>

#include "controls/include/ControlView.h"

// {D5E0B478-3B83-4CEE-94BC-CB93D9C78BFA}
constexpr CLSID CLSID_AttachmentObject = {
    0xD5E0B478, 0x3B83, 0x4CEE, {0x94, 0xBC, 0xCB, 0x93, 0xD9, 0xC7, 0x8B, 0xFA}};
// {D67C9D0B-4635-4848-AD94-54FC8B634FEA}
constexpr IID IID_IAttachmentObject = {
    0xD67C9D0B, 0x4635, 0x4848, {0xAD, 0x94, 0x54, 0xFC, 0x8B, 0x63, 0x4F, 0xEA}};
inline constexpr const char* kAttachmentProgId = "Attachment.AttachmentObject.1";
inline constexpr const char* kAttachmentProgIdIndependent = "Attachment.AttachmentObject";

class IAttachmentObject : public IUnknown {
 public:
  virtual HRESULT get_filename(std::u16string* pVal) = 0;
  virtual HRESULT put_filename(const std::u16string& path) = 0;
  virtual HRESULT repaint() = 0;
  virtual HRESULT get_filelength(int32_t* pVal) = 0;
  virtual HRESULT put_filelength(int32_t length) = 0;
  virtual HRESULT start_transmit() = 0;
  virtual HRESULT end_transmit() = 0;
  virtual HRESULT set_transmit_length(int32_t lLength) = 0;
  virtual HRESULT is_transmiting(int32_t* pVal) = 0;
  virtual HRESULT get_transmit_complete(int32_t* pVal) = 0;
  virtual HRESULT put_transmit_complete(int32_t complete) = 0;
};
