// CHotKeyCtrl: the hot-key editor ("msctls_hotkey32" in dialog templates).
// It takes a key with its modifiers as the user presses them, and offers
// only the keys the stored hot-key text can hold (settings::HotKeyCodeOf).
// Backspace clears it.
#pragma once

#include "app/ui/Wnd.h"

class CHotKeyCtrl : public CWnd {
 public:
  static constexpr const char* kClassName = "msctls_hotkey32";
  // Registers the class with the dialog layer (once).
  static void RegisterClass();

  CHotKeyCtrl();
  void SetHotKey(unsigned key, unsigned modifiers);
  void GetHotKey(unsigned& key, unsigned& modifiers) const;
  // A key press as the window layer delivers it, with the MOD_* modifiers
  // held (tests call it directly).
  void PressKey(unsigned virtualKey, unsigned modifiers);

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnPaint() override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnLButtonDown(UINT flags, CPoint point) override;

 private:
  unsigned key_ = 0;
  unsigned modifiers_ = 0;
};
