/*
 * Shared base of the settings pages: it builds their templates, paints them white and hands the
 * frame's WM_SETTINGS_VALIDATE to the derived page's ValidateAndSave, whose result goes back as
 * the message's answer.
 */
#include "app/contacts/settings/SettingPage.h"

#include <QPalette>

#include "app/session/Globals.h"
#include "app/ui/Gdi.h"
#include "app/ui/Services.h"
#include "xmpp/XMPPClient.h"

namespace settings {

std::string CurrentUser() {
  // The client is touched only after the globals are built; a null user becomes an empty string,
  // since a std::string must not be built from null.
  const char* user = ShellGlobalsBuilt() ? g_xmpp_client.GetUser() : nullptr;
  return user ? std::string(user) : std::string();
}

}  // namespace settings

void CSettingPage::RegisterPageTemplate(UINT id, std::vector<DialogItemTemplate> items, int cx,
                                        int cy, const char* okText, const char* cancelText) {
  DialogTemplate t;
  t.id = int(id);
  t.style = WS_CHILD | DS_CONTROL;
  t.cx = cx;
  t.cy = cy;
  t.items = std::move(items);
  t.items.push_back({"BUTTON", okText, IDOK, 0, 0, 1, 1, BS_PUSHBUTTON});
  t.items.push_back({"BUTTON", cancelText, IDCANCEL, 0, 0, 1, 1, BS_PUSHBUTTON});
  RegisterDialogTemplate(t);
}

BOOL CSettingPage::OnInitDialog() {
  // Controls erase with their parent's background colour.
  SetBackgroundColor(RGB(255, 255, 255));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  const BOOL rc = CDialog::OnInitDialog();
  for (int id : {int(IDOK), int(IDCANCEL)})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  return rc;
}

BOOL CSettingPage::OnEraseBkgnd(CDC* dc) {
  CRect rc;
  GetClientRect(&rc);
  dc->FillSolidRect(rc, RGB(255, 255, 255));
  // TRUE tells Windows the background is done, so no default erase follows.
  return TRUE;
}

LRESULT CSettingPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Answered before CDialog sees it; a non-zero result stops the frame's round at this page.
  if (msg == WM_SETTINGS_VALIDATE) return ValidateAndSave();
  return CDialog::WindowProc(msg, wParam, lParam);
}

void CSettingPage::Warn(const std::string& text) {
  ShowMessageBox(this, text, "Zavi", MB_OK | MB_ICONWARNING);
}
