// What every embedded control offers its container besides its own
// interface: a site to report to, its size, and drawing. It stands in for the
// in-place site, the extent and OnDraw of an OLE control.
//
// Threads: a control is created, called, drawn and released on the UI
// thread only. A control may live without a site; it then reports nothing.
#pragma once

#include <cstdint>

#include "platform/ControlFactory.h"

class QPainter;
class QRect;

// The container's side. The control holds a plain pointer: the container
// detaches the site (SetSite(nullptr)) before it goes.
class IControlSite {
 public:
  // The control's picture changed: redraw it (FireViewChange).
  virtual void OnViewChange() = 0;
  // The control's size changed to cx x cy pixels (OnPosRectChange).
  virtual void OnPosRectChange(int32_t cx, int32_t cy) = 0;

 protected:
  ~IControlSite() = default;
};

// {6C1F0D2E-4B7A-4E8C-9A31-2F5D8E7B0C41}
constexpr IID IID_IControlView = {
    0x6C1F0D2E, 0x4B7A, 0x4E8C, {0x9A, 0x31, 0x2F, 0x5D, 0x8E, 0x7B, 0x0C, 0x41}};

class IControlView : public IUnknown {
 public:
  // Attaches the container's site, or detaches it with nullptr. S_OK.
  virtual HRESULT SetSite(IControlSite* site) = 0;
  // The control's size in pixels. S_OK, E_POINTER for a null argument.
  virtual HRESULT GetExtent(int32_t* cx, int32_t* cy) = 0;
  // Draws the control into rect with GDI's pixel rules (no antialiasing).
  virtual HRESULT Draw(QPainter* painter, const QRect& rect) = 0;
};
