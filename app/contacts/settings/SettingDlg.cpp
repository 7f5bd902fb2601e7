/*
 * Runs the settings dialog and ties its pages to the running program. InstallSettingsDialog sets
 * the services the pages call and the factory through which the dialog is opened. The dialog owns
 * its pages, creates their windows as children and shows one at a time. A click on a page button
 * arrives as a message; WindowProc turns it into an index, then ShowPage and SelectButton bring
 * page and button into line. 确定 has the pages validated, and a refusal keeps the dialog open on
 * the page that refused.
 */
#include "app/contacts/settings/SettingDlg.h"

#include "app/contacts/settings/GeneralPages.h"
#include "app/contacts/settings/MediaPages.h"
#include "app/contacts/settings/OtherIMSetDlg.h"
#include "app/contacts/settings/PasswordSetDlg.h"
#include "app/contacts/settings/StatusSetDlg.h"
#include "app/contacts/settings/UserInfoDlg.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/ShellHelpers.h"
#include "app/store/AutoLoginDB.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "platform/Profile.h"
#include "nevaro/NevaroClient.h"
#include "xmpp/XMPPClient.h"

using settings::kPageCount;
using settings::kPages;

// Has to run before a dialog or page is created from its IDD; InstallSettingsDialog sees to that.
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
  CUserInfoDlg::RegisterTemplate();
  CPasswordSetDlg::RegisterTemplate();
  CValidateInfoDlg::RegisterTemplate();
  CNormalSetDlg::RegisterTemplate();
  CSoundSetDlg::RegisterTemplate();
  COtherSetDlg::RegisterTemplate();
  CFileTransSetDlg::RegisterTemplate();
  COtherIMSetDlg::RegisterTemplate();  // a page the dialog does not show
}

CSettingDlg::CSettingDlg(CWnd* parent) : CDialogXP(IDD, parent) {
  m_strTitle = "设置";
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  // The position in m_pages is the page number and has to match the row in kPages, because
  // buttons, list and validation share that index. The page windows come later, in OnInitDialog.
  m_pages[0] = std::make_unique<CUserInfoDlg>();
  m_pages[1] = std::make_unique<CValidateInfoDlg>();
  m_pages[2] = std::make_unique<CNormalSetDlg>();
  m_pages[3] = std::make_unique<CSoundSetDlg>();
  m_pages[4] = std::make_unique<COtherSetDlg>();
  m_pages[5] = std::make_unique<CFileTransSetDlg>();
  m_pages[6] = std::make_unique<CStatusSetDlg>();
  m_pages[7] = std::make_unique<CPasswordSetDlg>();
}

// Page windows go while their C++ objects are still alive; m_pages releases the objects only after
// this body.
CSettingDlg::~CSettingDlg() {
  for (auto& p : m_pages)
    if (p && p->m_hWnd) p->DestroyWindow();
}

// Takes ownership of the page; with an index out of range it is simply destroyed. Call it before
// OnInitDialog, which copies raw pointers into m_pPages: a later swap would leave the old page's
// pointer there after the page is gone.
void CSettingDlg::ReplacePage(int index, std::unique_ptr<CSettingPage> page) {
  if (index >= 0 && index < kPageCount) m_pages[size_t(index)] = std::move(page);
}

// Reads m_pPages, which OnInitDialog fills only for pages whose window was created.
CSettingPage* CSettingDlg::Page(int index) const {
  return index >= 0 && index < kPageCount ? m_pPages[size_t(index)] : nullptr;
}

int CSettingDlg::OnCreate(CREATESTRUCT* cs) {
  const int rc = CDialogXP::OnCreate(cs);
  // With -1 the window is not going to exist, so no buttons are made for it.
  if (rc == -1) return rc;
  struct Slice {
    const char* state;
    COLORREF key;
  };
  // Each state has its own transparent colour: Hover is cut out on white, the other three on
  // magenta.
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
    // The position is provisional; OnSize stacks the buttons.
    b.Create(this, CRect(0, 0, 108, 24), kPages[i].name, kPages[i].buttonMessage);
    b.SetImageList(&m_images);
    b.SetSlicedImages(TRUE);
  }
  // Agrees with ShowPage(0) in OnInitDialog, which shows the first page without touching the
  // buttons.
  m_buttons[0].SetChecked(TRUE);
  return rc;
}

void CSettingDlg::OnSize(UINT type, int cx, int cy) {
  CDialogXP::OnSize(type, cx, cy);
  CRect inner;
  GetInnerRect(&inner);
  for (int i = 0; i < kPageCount; ++i) {
    CBtnWnd& b = m_buttons[size_t(i)];
    // A size message may find buttons without a window, for instance before OnCreate has made
    // them.
    if (!b.m_hWnd) continue;
    // The buttons stack without gaps: number 3 sits 72 pixels below the inner top.
    b.MoveWindow(inner.left, inner.top + 24 * i, 108, 24);
    b.ShowWindow(SW_SHOW);
  }
}

BOOL CSettingDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  // Kept for OnOK, which compares it with the user of that moment.
  account_ = settings::CurrentUser();
  auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_PAGE_LIST));
  if (list) {
    // The list is hidden but still in use: ShowPage takes its upper limit from the item count. It
    // must be filled before ShowPage(0) below, since an empty list would make index 0 out of
    // range.
    for (int i = 0; i < kPageCount; ++i) list->AddString(kPages[i].name);
    list->ShowWindow(SW_HIDE);
  }
  for (int i = 0; i < kPageCount; ++i) {
    CSettingPage* page = m_pages[size_t(i)].get();
    // A page whose window cannot be created is left out, and the dialog opens with the others.
    if (!page || !page->Create(page->m_nIDTemplate, this)) continue;
    page->ShowWindow(SW_HIDE);  // shown only by ShowPage
    m_pPages[size_t(i)] = page;
  }
  ShowPage(0);
  if (list) list->SetCurSel(m_nIndex);
  return TRUE;
}

// Swaps the visible page. The button marks and m_nIndex do not change here.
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
    // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its parent's
    // client coordinates, hence the conversion.
    CRect rc;
    frame->GetWindowRect(&rc);
    ScreenToClient(&rc);
    origin = CPoint(rc.left, rc.top);
  }
  CRect own;
  page->GetWindowRect(&own);
  page->ShowWindow(SW_SHOW);
  // Only the position changes; the page keeps the size it was created with. A frame corner at
  // (120, 40) puts the page at (130, 55).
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
  // Asked for each message first. Page 0 is a valid answer, so only a negative one lets the
  // message go on to the handling below.
  const int page = settings::PageOfButtonMessage(msg);
  if (page >= 0) {
    ShowPage(page);
    SelectButton(page);
    return 0;
  }
  if (msg == WM_HELP) {
    HtmlHelp(nullptr, GetAppFolder() + "\\zavi.chm");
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
  // Opened once a session had ended, the dialog stays open across the next
  // login: its pages hold the values of the account it was opened for, and
  // would go to another account's vCard and config.db. It ends as if
  // cancelled.
  if (settings::CurrentUser() != account_) {
    EndDialog(IDCANCEL);
    return;
  }
  // The first function tells whether a page has a window; the second sends that window the
  // validation message, and its answer counts as the page's verdict.
  const int refused = settings::ValidatePagesInOrder(
      [this](int i) { return m_pPages[size_t(i)] && m_pPages[size_t(i)]->m_hWnd; },
      [this](int i) { return int(m_pPages[size_t(i)]->SendMessage(WM_SETTINGS_VALIDATE, 0, 0)); });
  // Negative means that no page refused; 0 would be a refusal by the first page.
  if (refused < 0) {
    EndDialog(IDOK);
    return;
  }
  // No EndDialog on this path, so the dialog stays open, with list, page and button all moved to
  // the page that refused.
  m_nIndex = refused;
  if (auto* list = dynamic_cast<CListBox*>(GetDlgItem(IDC_PAGE_LIST))) list->SetCurSel(m_nIndex);
  ShowPage(m_nIndex);
  SelectButton(m_nIndex);
}

namespace settings {

namespace {
class SettingsDialogAdapter : public ISettingsDialog {
 public:
  // Answers 1 only for 确定; 0 stands for a cancelled dialog and for one that was already running.
  int DoModal() override {
    // One settings dialog: asked again, the one that runs comes forward.
    if (BringModalForward(CSettingDlg::IDD)) return 0;
    // Built anew for each run, so edits left on the pages of a cancelled dialog do not come back.
    CSettingDlg dlg;
    return dlg.DoModal() == IDOK ? 1 : 0;
  }
};
}  // namespace

namespace {

// The personal-information page's road to the running program.
class ClientProfileServices : public IProfileServices {
 public:
  explicit ClientProfileServices(CXMPPClient* client) : client_(client) {}
  std::string User() override { return client_->GetUser(); }
  bool LoggedIn() override { return client_->GetMurState() == eLoggedIn; }
  bool OwnVcardUnknown() override { return neighbours::MainWindow().OwnVcardUnknown(); }
  bool SendVcardXml(const std::string& vcard) override {
    // On false SaveProfile returns a refusal text and neither shows nor stores the new values.
    return client_->GetRoster()->SetVcard(vcard.c_str()) != 0;
  }
  bool SendVcardFields(const ContactInfo& c) override {
    return client_->GetRoster()->SetVcard(c.Nick.c_str(), c.Gender, c.Age, c.Province, c.Searched,
                                          c.Face, c.Sign.c_str(), c.PicKey, c.Ignore) != 0;
  }
  // The current show state and the signature are sent along with the new face and nickname. The
  // location joins them only when GetNevaroLocation answers 2; otherwise the plain presence goes
  // out.
  void RefreshPresence(const ContactInfo& c) override {
    std::string x, y;
    if (client_->GetNevaroLocation(x, y) == 2)
      client_->SetPresenceLocation(c.Face, client_->GetShowState(), nullptr, c.Sign.c_str(),
                                   c.Nick.c_str(), x.c_str(), y.c_str(), nullptr, nullptr, c.PicKey,
                                   c.Ignore);
    else
      client_->SetPresence(c.Face, client_->GetShowState(), nullptr, c.Sign.c_str(), c.Nick.c_str(),
                           c.PicKey, c.Ignore);
  }
  // The top panel's nickname.
  void ShowNickname(const std::string& nick) override { neighbours::MainWindow().ShowOwnNickName(nick); }
  void OpenProfilePage() override { g_nevaro_client.QueryProfile(); }
  void SaveOwnContact(const ContactInfo& info) override {
    CConfigDB db;
    // Opened under the client's user name for this one write and closed again.
    if (db.Open(client_->GetUser())) {
      db.SaveContact(info);
      db.Close();
    }
  }

 private:
  // Not owned. InstallSettingsDialog(nullptr) destroys this object, so that call belongs before
  // the end of the client's life.
  CXMPPClient* client_;
};

// The password page's road: the change is sent, and the stored account
// takes the new password in memory; the main window's answer handler saves
// it when the service confirms and puts the old one back otherwise.
class ClientPasswordServices : public IPasswordServices {
 public:
  explicit ClientPasswordServices(CXMPPClient* client) : client_(client) {}
  bool ConfirmChange() override {
    return ShowMessageBox(nullptr, "确定需要更改密码", "Zavi", MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  // ApplyPasswordForm compares the typed old password with this one.
  std::string CurrentPassword() override { return client_->GetPassword(); }
  bool LoggedIn() override { return client_->GetMurState() == eLoggedIn; }
  void SendChange(const std::string& oldPassword, const std::string& newPassword) override {
    client_->ChangePassword(oldPassword.c_str(), newPassword.c_str());
    // Without stored accounts there is nothing to update, and the request has gone out all the
    // same.
    if (CAutoLoginDB* accounts = neighbours::MainWindow().AutoLoginAccounts()) accounts->SetPassword(newPassword);
  }

 private:
  CXMPPClient* client_;
};

// The verification and general pages' road: requests through the client,
// the hot key and the stored accounts through the main window.
class ClientAccountServices : public IAccountServices {
 public:
  explicit ClientAccountServices(CXMPPClient* client) : client_(client) {}
  void SetSubscribeHint(const std::string& question, const std::string& answer) override {
    client_->SetSubscribeHint(question.c_str(), answer.c_str());
    neighbours::MainWindow().OwnQuestionSent();
  }
  void SetBlockStrangers(bool block) override {
    if (block) client_->SetBlockstranger();
    else client_->RemoveBlockstranger();
  }
  bool RegisterHotKey(const std::string& text) override {
    return neighbours::MainWindow().SetHotKey(text) != 0;
  }
  void SetAutoStart(int on) override { ::SetAutoStart(on); }
  bool LoggedIn() override { return client_->GetMurState() == eLoggedIn; }
  void SaveStoredAccount(int autoLogin) override {
    CAutoLoginDB* stored = neighbours::MainWindow().AutoLoginAccounts();
    if (!stored) return;
    CAutoLoginDB& accounts = *stored;
    accounts.SetAutoLogin(autoLogin);
    // Turning automatic login on turns remembering on too; turning it off leaves the remember flag
    // as it was.
    if (autoLogin) accounts.SetRemember(1);
    accounts.Save();
  }

 private:
  CXMPPClient* client_;
};

// These own the services; the pages get raw pointers to them through the Set...Services calls
// below.
std::unique_ptr<ClientProfileServices> g_profile_services;
std::unique_ptr<ClientAccountServices> g_account_services;
std::unique_ptr<ClientPasswordServices> g_password_services;

}  // namespace

// Connects the settings to a client, or disconnects them when client is null: the services, the
// face list and the factory are then all cleared. It may be called again, and each call replaces
// the services of the one before.
void InstallSettingsDialog(CXMPPClient* client) {
  g_profile_services = client ? std::make_unique<ClientProfileServices>(client) : nullptr;
  SetProfileServices(g_profile_services.get());
  // The count is 0 when the file or its key is missing.
  const int faceCount = int(GetPrivateProfileInt("FACE", "COUNT", 0,
                                                 NativePathFromAnsi(GetAppFolder() + "\\Face\\face.ini").c_str()));
  SetFaceList(client ? &g_face_lists[1] : nullptr, faceCount);
  g_password_services = client ? std::make_unique<ClientPasswordServices>(client) : nullptr;
  SetPasswordServices(g_password_services.get());
  g_account_services = client ? std::make_unique<ClientAccountServices>(client) : nullptr;
  SetAccountServices(g_account_services.get());
  // The templates do not depend on the client, so the first call registers them, even one with
  // null, and later calls skip it.
  static bool registered = false;
  if (!registered) {
    CSettingDlg::RegisterTemplates();
    registered = true;
  }
  // The factory makes a new adapter for each request; without a client an empty factory takes its
  // place.
  neighbours::SetSettingsDialogFactory(client ? neighbours::SettingsDialogFactory(
                                                    [] { return std::make_unique<SettingsDialogAdapter>(); })
                                              : neighbours::SettingsDialogFactory());
}

}  // namespace settings
