// The animated picture: one picture file (in practice an emoticon GIF) at its
// natural size, one animation step per Repaint call. Made by libVistrel.so
// through the control factory; it also answers IControlView.
#pragma once

#include <string>

#include "controls/include/ControlView.h"

// {A5CA620D-6C7D-432C-9B42-D6DE2B0F9C76}
constexpr CLSID CLSID_PictureObject = {
    0xA5CA620D, 0x6C7D, 0x432C, {0x9B, 0x42, 0xD6, 0xDE, 0x2B, 0x0F, 0x9C, 0x76}};
// {05E92727-13B0-487B-B690-7038B386C59D}
constexpr IID IID_IPictureObject = {
    0x05E92727, 0x13B0, 0x487B, {0xB6, 0x90, 0x70, 0x38, 0xB3, 0x86, 0xC5, 0x9D}};
inline constexpr const char* kPictureProgId = "Vistrel.PictureObject.1";
inline constexpr const char* kPictureProgIdIndependent = "Vistrel.PictureObject";

class IPictureObject : public IUnknown {
 public:
  // S_OK, or E_INVALIDARG when the file cannot be loaded.
  virtual HRESULT LoadPicture(const std::u16string& filename) = 0;
  virtual HRESULT UnLoad() = 0;
  virtual HRESULT IsAnimatedGIF(int32_t* pIsAnimatedGIF) = 0;
  // One animation step; the host calls it every 10 ms.
  virtual HRESULT Repaint() = 0;
  virtual HRESULT SizeChange() = 0;
  // Takes steps animation steps at once, as that many Repaint calls would
  // (at most one redraw), and gives in stepsLeft (when not null) the steps
  // until the frame shown changes next, kNoFrameChange for an empty
  // control. A host that knows when the next frame is due need not wake
  // every 10 ms: it takes the steps that passed when it wakes.
  static constexpr uint32_t kNoFrameChange = 0xFFFFFFFFu;
  virtual HRESULT Advance(uint32_t steps, uint32_t* stepsLeft) = 0;
};
