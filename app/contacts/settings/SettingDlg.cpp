#include "app/contacts/settings/SettingDlg.h"

#include "app/contacts/settings/StatusSetDlg.h"
#include "app/shell/Neighbours.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "xmpp/XMPPClient.h"

using settings::kPageCount;
using settings::kPages;

void CSettingDlg::RegisterTemplates() {
  DialogTemplate t;
  t.id = IDD;
  t.style = WS_POPUP | DS_MODALFRAME;
  t.cx = 310;
  t.cy = 222;
  t.caption = "设置";
  t.items = {
      {"BUTTON", "确定", IDOK, 186, 202, 54, 15, WS_TABSTOP | BS_DEFPUSHBUTTON},
      {"BUTTON", "取消", IDCANCEL, 246, 202, 54, 15, WS_TABSTOP | BS_PUSHBUTTON},
      {"LISTBOX", "", IDC_PAGE_LIST, 8, 180, 60, 14, LBS_NOTIFY},
      {"BUTTON", "", IDC_PAGE_FRAME, 77, 20, 226, 175, BS_GROUPBOX},
  };
  RegisterDialogTemplate(t);
  CStatusSetDlg::RegisterTemplate();
}

CSettingDlg::CSettingDlg(CWnd* parent) : CDialogXP(IDD, parent) {
  m_strTitle = "设置";
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  m_pages[6] = std::make_unique<CStatusSetDlg>();
}

CSettingDlg::~CSettingDlg() {
  for (auto& p : m_pages)
    if (p && p->m_hWnd) p->DestroyWindow();
}

void CSettingDlg::ReplacePage(int index, std::unique_ptr<CSettingPage> page) {
  if (index >= 0 && index < kPageCount) m_pages[size_t(index)] = std::move(page);
}

CSettingPage* CSettingDlg::Page(int index) const {
  return index >= 0 && index < kPageCount ? m_pPages[size_t(index)] : nullptr;
}

int CSettingDlg::OnCreate(CREATESTRUCT* cs) {
  const int rc = CDialogXP::OnCreate(cs);
  if (rc == -1) return rc;
  struct Slice {
    const char* state;
    COLORREF key;
  };
  const Slice slices[] = {{"Normal", RGB(255, 0, 255)}, {"Hover", RGB(255, 255, 255)},
                          {"Down", RGB(255, 0, 255)},   {"Pick", RGB(255, 0, 255)}};
  for (const Slice& s : slices)
    for (const char* side : {"Left", "Middle", "Right"})
      m_images.LoadTransparent(SkinFilePath(std::string("FunctionVessel\\FriendBackGround_") +
                                            s.state + "_" + side + ".bmp"),
                               s.key);
  // Created in the order of their messages' table, which is page order.
  for (int i = 0; i < kPageCount; ++i) {
    CBtnWnd& b = m_buttons[size_t(i)];
    b.Create(this, CRect(0, 0, 108, 24), kPages[i].name, kPages[i].buttonMessage);
    b.SetImageList(&m_images);
    b.SetSlicedImages(TRUE);
  }
  m_buttons[0].SetChecked(TRUE);
  return rc;
}

void CSettingDlg::OnSize(UINT type, int cx, int cy) {
  CDialogXP::OnSize(type, cx, cy);
  CRect inner;
  GetInnerRect(&inner);
  for (int i = 0; i < kPageCount; ++i) {
    CBtnWnd& b = m_buttons[size_t(i)];
    if (!b.m_hWnd) continue;
    b.MoveWindow(inner.left, inner.top + 24 * i, 108, 24);
    b.ShowWindow(SW_SHOW);
  }
}

BOOL CSettingDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_PAGE_LIST));
  if (list) {
    for (int i = 0; i < kPageCount; ++i) list->AddString(kPages[i].name);
    list->ShowWindow(SW_HIDE);
  }
  for (int i = 0; i < kPageCount; ++i) {
    CSettingPage* page = m_pages[size_t(i)].get();
    if (page && page->Create(kPages[i].templateId, this)) m_pPages[size_t(i)] = page;
  }
  ShowPage(0);
  if (list) list->SetCurSel(m_nIndex);
  return TRUE;
}

void CSettingDlg::ShowPage(int index) {
  if (m_pCurrent) m_pCurrent->ShowWindow(SW_HIDE);
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_PAGE_LIST));
  const int count = list ? list->GetCount() : kPageCount;
  if (index < 0 || index >= count) return;
  CSettingPage* page = m_pPages[size_t(index)];
  if (!page) {
    m_pCurrent = nullptr;
    return;
  }
  CWnd* frame = GetDlgItem(IDC_PAGE_FRAME);
  CPoint origin(0, 0);
  if (frame) {
    CRect rc;
    frame->GetWindowRect(&rc);
    ScreenToClient(&rc);
    origin = CPoint(rc.left, rc.top);
  }
  CRect own;
  page->GetWindowRect(&own);
  page->ShowWindow(SW_SHOW);
  page->MoveWindow(origin.x + 10, origin.y + 15, own.Width(), own.Height());
  m_pCurrent = page;
  if (frame) frame->Invalidate(TRUE);
  page->SetFocus();
}

void CSettingDlg::SelectButton(int index) {
  for (int i = 0; i < kPageCount; ++i) {
    m_buttons[size_t(i)].SetChecked(i == index);
    m_buttons[size_t(i)].Invalidate();
  }
  Invalidate();
}

LRESULT CSettingDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  const int page = settings::PageOfButtonMessage(msg);
  if (page >= 0) {
    ShowPage(page);
    SelectButton(page);
    return 0;
  }
  if (msg == WM_HELP) {
    HtmlHelp(nullptr, g_app_folder + "\\zavi.chm");
    return TRUE;
  }
  return CDialogXP::WindowProc(msg, wParam, lParam);
}

BOOL CSettingDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_PAGE_LIST && HIWORD(wParam) == LBN_SELCHANGE) {
    if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_PAGE_LIST))) m_nIndex = list->GetCurSel();
    ShowPage(m_nIndex);
    return TRUE;
  }
  return CDialogXP::OnCommand(wParam, lParam);
}

void CSettingDlg::OnOK() {
  const int refused = settings::ValidatePagesInOrder(
      [this](int i) { return m_pPages[size_t(i)] && m_pPages[size_t(i)]->m_hWnd; },
      [this](int i) { return int(m_pPages[size_t(i)]->SendMessage(WM_SETTINGS_VALIDATE, 0, 0)); });
  if (refused < 0) {
    EndDialog(IDOK);
    return;
  }
  m_nIndex = refused;
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_PAGE_LIST))) list->SetCurSel(m_nIndex);
  ShowPage(m_nIndex);
  SelectButton(m_nIndex);
}

namespace settings {

namespace {
class SettingsDialogAdapter : public ISettingsDialog {
 public:
  int DoModal() override {
    CSettingDlg dlg;
    return dlg.DoModal() == IDOK ? 1 : 0;
  }
};
}  // namespace

void InstallSettingsDialog(CXMPPClient* client) {
  SetUserSource([client]() { return client ? std::string(client->GetUser()) : std::string(); });
  static bool registered = false;
  if (!registered) {
    CSettingDlg::RegisterTemplates();
    registered = true;
  }
  neighbours::SetSettingsDialogFactory(client ? neighbours::SettingsDialogFactory(
                                                    [] { return std::make_unique<SettingsDialogAdapter>(); })
                                              : neighbours::SettingsDialogFactory());
}

}  // namespace settings
