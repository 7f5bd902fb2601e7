// CPictureObject: the animated picture behind IPictureObject and
// IControlView. It shows one picture file (an emoticon GIF in practice) at its
// natural size and takes one animation step per Repaint call: the host calls
// Repaint on every picture every 10 ms, so a GIF delay of n hundredths holds
// its frame for n calls. A frame without a delay, or with 0, holds for one.
//
// Repaint does one increment and one comparison unless the frame changes;
// only a frame change asks the site to redraw. The decoded frames are shared
// by the controls of one file.
//
// Threads: the UI thread only.
#pragma once

#include <memory>
#include <string>

#include "controls/common/ControlCommon.h"
#include "controls/include/IPictureObject.h"
#include "controls/picture/PictureFrames.h"

class CPictureObject final : public IPictureObject, public IControlView {
 public:
  CPictureObject();
  CPictureObject(const CPictureObject&) = delete;
  CPictureObject& operator=(const CPictureObject&) = delete;

  // IUnknown
  HRESULT QueryInterface(const IID& iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IPictureObject. LoadPicture replaces a picture already loaded.
  HRESULT LoadPicture(const std::u16string& filename) override;
  HRESULT UnLoad() override;
  HRESULT IsAnimatedGIF(int32_t* pIsAnimatedGIF) override;
  HRESULT Repaint() override;
  HRESULT SizeChange() override;
  HRESULT Advance(uint32_t steps, uint32_t* stepsLeft) override;

  // IControlView: the picture's size once loaded, 20 x 20 before.
  HRESULT SetSite(IControlSite* site) override;
  HRESULT GetExtent(int32_t* cx, int32_t* cy) override;
  HRESULT Draw(QPainter* painter, const QRect& rect) override;

  // The frame shown (tests).
  uint32_t CurrentFrame() const { return m_nFrame; }

 private:
  ~CPictureObject() override;
  void FitToPicture();

  // What every Repaint reads comes first, beside the interface pointers.
  static constexpr uint32_t kNeverStep = kNoFrameChange;
  uint32_t m_nTicks = 0;
  uint32_t m_nStep = kNeverStep;  // Repaint calls the frame shown stays

  controls::RefCount refs_;
  IControlSite* site_ = nullptr;

  std::shared_ptr<const picture::PictureFrames> m_pImage;
  uint32_t m_nFrameCount = 0;
  uint32_t m_nFrame = 0;
  int32_t m_bFitted = 0;
  int32_t m_bLoaded = 0;
};
