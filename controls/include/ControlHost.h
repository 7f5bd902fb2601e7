// The container's side of an embedded control: the one entry through which
// a container (the transcript's text objects) sizes and draws a control, and
// the look-up of a class id by ProgID in the registration file.
//
// Threads: the UI thread, like the controls.
#pragma once

#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>

#include "controls/include/ControlView.h"
#include "platform/Path.h"

// The control's size in pixels; with a painter, also draws it at topLeft in
// that size. An empty size (and nothing drawn) for a null control or one
// that does not answer IControlView.
inline QSize DrawAndSizeControl(IUnknown* control, QPainter* painter, const QPoint& topLeft) {
  if (!control) return QSize();
  IControlView* view = nullptr;
  if (FAILED(control->QueryInterface(IID_IControlView, reinterpret_cast<void**>(&view))) || !view)
    return QSize();
  int32_t cx = 0, cy = 0;
  QSize size;
  if (SUCCEEDED(view->GetExtent(&cx, &cy))) {
    size = QSize(cx, cy);
    if (painter) view->Draw(painter, QRect(topLeft, size));
  }
  view->Release();
  return size;
}

// CLSIDFromProgID: the class registered under a ProgID ("Vistrel.PictureObject.1"
// or "Vistrel.PictureObject"). REGDB_E_CLASSNOTREG when none is.
inline HRESULT ControlClassFromProgId(const std::string& progId, CLSID* out) {
  if (!out || progId.empty()) return E_INVALIDARG;
  std::string text;
  if (!ReadWholeFile(ControlRegistryFile(), &text)) return REGDB_E_CLASSNOTREG;
  const std::string key = progId + "=";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size(), key) == 0 && ClsidFromString(line.substr(key.size()), out))
      return S_OK;
    pos = lf + 1;
  }
  return REGDB_E_CLASSNOTREG;
}
