/*
 * Lets the user set a hot key by pressing it, and paints the current choice as text. A key press
 * arrives in OnKeyDown, which gathers the modifiers held and passes both to PressKey; an accepted
 * key ends in SetHotKey, which repaints. The owner reads the result with GetHotKey, where key 0
 * means none.
 */
#include "app/contacts/settings/HotKeyCtrl.h"

#include "app/contacts/settings/GeneralSettings.h"
#include "app/ui/Dialog.h"
#include "app/ui/Gdi.h"

void CHotKeyCtrl::RegisterClass() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterControlClass(kClassName, [](const DialogItemTemplate&) { return new CHotKeyCtrl; });
}

CHotKeyCtrl::CHotKeyCtrl() = default;

int CHotKeyCtrl::OnCreate(CREATESTRUCT* cs) {
  const int rc = CWnd::OnCreate(cs);
  // Qt sends key presses to the widget with the focus; this policy lets it be reached by Tab as
  // well as by a click.
  setFocusPolicy(Qt::StrongFocus);
  return rc;
}

void CHotKeyCtrl::SetHotKey(unsigned key, unsigned modifiers) {
  key_ = settings::HotKeyCodeOf(key);
  // Modifiers never stay without a key, so 0 in key_ alone marks an empty editor.
  modifiers_ = key_ ? modifiers : 0;
  Invalidate();
}

void CHotKeyCtrl::GetHotKey(unsigned& key, unsigned& modifiers) const {
  key = key_;
  modifiers = modifiers_;
}

void CHotKeyCtrl::PressKey(unsigned vk, unsigned modifiers) {
  if (vk == VK_BACK) {
    SetHotKey(0, 0);
    return;
  }
  // Keys not offered are dropped here, because SetHotKey would clear the editor for them: pressing
  // Ctrl alone keeps the earlier choice.
  if (settings::HotKeyCodeOf(vk)) SetHotKey(vk, modifiers);
}

void CHotKeyCtrl::OnKeyDown(UINT ch, UINT, UINT) {
  unsigned mods = 0;
  if (GetKeyState(int(VK_CONTROL)) < 0) mods |= MOD_CONTROL;
  if (GetKeyState(int(VK_SHIFT)) < 0) mods |= MOD_SHIFT;
  if (GetKeyState(int(VK_MENU)) < 0) mods |= MOD_ALT;
  PressKey(ch, mods);
}

void CHotKeyCtrl::OnLButtonDown(UINT, CPoint) { SetFocus(); }

void CHotKeyCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  const bool enabled = IsWindowEnabled();
  dc.FillSolidRect(rc, enabled ? RGB(255, 255, 255) : RGB(240, 240, 240));
  dc.Draw3dRect(rc, RGB(122, 138, 153), RGB(122, 138, 153));
  std::string text = settings::HotKeyDisplay(modifiers_, key_);
  if (text.empty()) text = "无";
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(enabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
  CRect inner = rc;
  inner.left += 4;
  dc.DrawText(text, &inner, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}
