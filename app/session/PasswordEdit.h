// An edit for passwords: nothing can be copied out of it or pasted into it.
// Right-button presses, cut, copy and paste (by key, by the context menu,
// by the middle button's selection paste, by dropping text) are swallowed;
// everything else behaves as a plain edit.
#pragma once

#include "app/ui/Controls.h"

class CPasswordEdit : public CEdit {
  Q_OBJECT

 public:
  CPasswordEdit();
  ~CPasswordEdit() override;

  BOOL PreTranslateMessage(MSG* msg) override;
  // The window class name dialog templates use for it.
  static constexpr const char* kClassName = "MurPasswordEdit";
  // Registers kClassName with the dialog layer (once).
  static void RegisterClass();

 protected:
  QWidget* MakeInner(DWORD style) override;
  bool eventFilter(QObject* obj, QEvent* e) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};
