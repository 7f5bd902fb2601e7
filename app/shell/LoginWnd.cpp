/*
 * Shows the login page and carries one login attempt from the typed account to its end. LoginWnd
 * makes and places the logo, the form, the animation and the sign-up link; CLogginDlg holds the
 * fields and keeps them in step with the stored account list. OnOK checks the fields, hands them
 * to the list, the connection sink and the login hook, then starts a timer; CancelLogin,
 * OnLoginTimeout or ResetForm bring the form back. loginUnderWay_ decides what the button does and
 * has to be set before EnableControls runs. writing_ marks changes the code makes to the number
 * fields, so that their handlers do not take them for typing.
 */
#include "app/shell/LoginWnd.h"

#include <QComboBox>

#include "app/session/Globals.h"
#include "app/session/PasswordEdit.h"
#include "app/store/AutoLoginDB.h"
#include "app/ui/StartupTrace.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "core/ServiceConfig.h"
#include "outside/content/Content.h"
#include "outside/vuzozadu/Vuzozadu.h"

namespace {

// The colour that LoadTransparent is given for the logo and border bitmaps. The animation frames
// use white instead, which is also the page's background.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Registers the form's template once per process; later calls return at the flag. The password
// control's class is registered first because the template names it. The number combo box and the
// plain number edit have the same position and width, so one of the two has to be hidden, which
// LoadAccounts sees to.
void RegisterLoginTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  CPasswordEdit::RegisterClass();
  DialogTemplate t;
  t.id = IDD_LOGIN_FORM;
  t.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  t.cx = 126;
  t.cy = 179;
  const DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  t.items = {
      {"STATIC", "", IDC_LOGIN_STATUS, 4, 2, 118, 10, SS_CENTER},
      {"STATIC", "Zavi号：", -1, 6, 20, 32, 10, SS_LEFT},
      {"COMBOBOX", "", IDC_LOGIN_NUMBER, 38, 18, 82, 80, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_TABSTOP},
      {"EDIT", "", IDC_LOGIN_PLAIN_NUMBER, 38, 18, 82, 12, edit},
      {"STATIC", "密  码：", 1163, 6, 38, 32, 10, SS_LEFT},
      {CPasswordEdit::kClassName, "", IDC_LOGIN_PASSWORD, 38, 36, 82, 12, edit | ES_PASSWORD},
      {"BUTTON", "记住密码", IDC_LOGIN_REMEMBER, 10, 56, 52, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
      {"BUTTON", "自动登录", IDC_LOGIN_AUTO, 66, 56, 52, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
      {"BUTTON", "隐身登录", IDC_LOGIN_INVISIBLE, 10, 70, 52, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
      {"BUTTON", "登录", IDOK, 40, 88, 46, 15, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {"BUTTON", "网络设置↓", IDC_LOGIN_NETWORK, 88, 88, 34, 15, BS_PUSHBUTTON},
      {"STATIC", "类 型：", 1101, 6, 112, 32, 10, SS_LEFT},
      {"COMBOBOX", "", IDC_LOGIN_MODE, 38, 110, 82, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
      {"STATIC", "地 址：", 1102, 6, 126, 32, 10, SS_LEFT},
      {"EDIT", "", IDC_LOGIN_PROXY_HOST, 38, 124, 82, 12, edit},
      {"STATIC", "端 口：", 1103, 6, 140, 32, 10, SS_LEFT},
      {"EDIT", "", IDC_LOGIN_PROXY_PORT, 38, 138, 82, 12, edit | ES_NUMBER},
      {"STATIC", "用 户：", 1104, 6, 154, 32, 10, SS_LEFT},
      {"EDIT", "", IDC_LOGIN_PROXY_USER, 38, 152, 82, 12, edit},
      {"STATIC", "密  码：", 1105, 6, 168, 32, 10, SS_LEFT},
      {"EDIT", "", IDC_LOGIN_PROXY_PASSWORD, 38, 166, 82, 12, edit | ES_PASSWORD},
      {"STATIC", "客服号：", 1116, 6, 182, 32, 10, SS_LEFT},
      {"EDIT", "", 1119, 38, 180, 40, 12, edit},
      {"EDIT", "", 1118, 80, 180, 40, 12, edit},
  };
  RegisterDialogTemplate(t);
}

// The controls that ShowNetworkSettings shows and hides together. 1116, 1118 and 1119 are left out
// on purpose of that pair: closing the section hides them separately, and opening it does not
// bring them back.
const int kNetworkControls[] = {IDC_LOGIN_MODE,       1101, 1102, 1103, 1104, 1105, IDC_LOGIN_PROXY_HOST,
                                IDC_LOGIN_PROXY_PORT, IDC_LOGIN_PROXY_USER, IDC_LOGIN_PROXY_PASSWORD};

}  // namespace

// Removes each byte outside '0' to '9' and tells whether there was one. It walks from the end, so
// an erase shifts just the bytes already checked: "12a3b" loses 'b', then 'a', and leaves "123"
// with the result true. An empty text stays empty and gives false.
bool StripNonDigits(std::string& text) {
  bool removed = false;
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] < '0' || text[i] > '9') {
      text.erase(i, 1);
      removed = true;
    }
  }
  return removed;
}

// Sends the choice in the mode box to the sink. Mode 0 sets model 0; modes 1 and 2 both set model
// 1, and mode 2 adds the same proxy for the four parts. The models have to go first, because
// ProgramConnectionMode::XmppSetModel clears the proxies kept so far. Another value, such as the
// -1 of a box without a selection, leaves the sink as it was.
void ApplyConnectionMode(int mode, const std::string& host, int port, const std::string& user,
                         const std::string& password, ConnectionModeSink& sink) {
  switch (mode) {
    case 0:
      sink.AttachmentSetModel(0);
      sink.CaptureSetModel(0);
      sink.PlaySetModel(0, 1);
      sink.XmppSetModel(0, 1);
      break;
    case 1:
    case 2:
      sink.AttachmentSetModel(1);
      sink.CaptureSetModel(1);
      sink.PlaySetModel(1, 1000);
      sink.XmppSetModel(1, 3000);
      if (mode == 2) {
        sink.AttachmentSetProxy(host, port, user, password);
        sink.CaptureSetProxy(host, port, user, password);
        sink.PlaySetProxy(host, port, user, password);
        sink.XmppSetProxy(host, port, user, password);
      }
      break;
    default:
      break;
  }
}

std::string SignUpPageUrl() { return "http://" + GetServiceConfig().webSiteHost + "/site/signup.php"; }

// The values follow the member order of Proxy, where user and password stand before the port. The
// parameters have another order, and three of the members are strings, so a mix-up among those
// would still compile.
void ProgramConnectionMode::Keep(Proxy& proxy, const std::string& host, int port, const std::string& user,
                                 const std::string& password) {
  proxy = Proxy{true, host, user, password, port};
}

// Doubles as the reset for the other three parts: ApplyConnectionMode calls it in modes 0, 1 and
// 2, after the other models and before a proxy is set. Going from mode 2 to mode 1 therefore drops
// the old proxy although mode 1 makes no proxy call.
void ProgramConnectionMode::XmppSetModel(int model, int cap) {
  // A new choice starts without the proxy of an earlier one.
  attachment_.proxy = capture_.proxy = play_.proxy = Proxy();
  g_xmpp_client.SetModel(TransmitModel(model), cap);
  g_xmpp_client.SetProxy(PROXY_NONE, "", 0, "", "");
}

void ProgramConnectionMode::AttachmentSetProxy(const std::string& host, int port, const std::string& user,
                                               const std::string& password) {
  Keep(attachment_.proxy, host, port, user, password);
}

void ProgramConnectionMode::CaptureSetProxy(const std::string& host, int port, const std::string& user,
                                            const std::string& password) {
  Keep(capture_.proxy, host, port, user, password);
}

void ProgramConnectionMode::PlaySetProxy(const std::string& host, int port, const std::string& user,
                                         const std::string& password) {
  Keep(play_.proxy, host, port, user, password);
}

// Goes straight to the client, unlike the three setters above, which keep their values until
// ApplyTo is called.
void ProgramConnectionMode::XmppSetProxy(const std::string& host, int port, const std::string& user,
                                         const std::string& password) {
  g_xmpp_client.SetProxy(ProxyModel(1), host.c_str(), port, user.c_str(), password.c_str());
}

// Hands the kept models and proxies to the three libraries. SetProxy is called even where no proxy
// is kept, with 0 as its first argument, so that the absence of a proxy is passed on too. The XMPP
// settings are not part of this, as the client already has them.
void ProgramConnectionMode::ApplyTo(CAttachmentManage& attachments, CNetCaptureManage& capture,
                                    CNetPlayManage& play) const {
  const auto proxyOf = [](const Proxy& p, auto& library) {
    library.SetProxy(p.set ? 1 : 0, p.host.c_str(), p.port, p.user.c_str(), p.password.c_str());
  };
  attachments.SetModel(attachment_.model);
  capture.SetModel(capture_.model);
  play.SetModel(play_.model, play_.cap);
  proxyOf(attachment_.proxy, attachments);
  proxyOf(capture_.proxy, capture);
  proxyOf(play_.proxy, play);
}

// One sink for the whole program, made at the first call, so a choice made at login can be applied
// later by whoever holds the libraries.
ProgramConnectionMode& ProgramConnectionModeSink() {
  static ProgramConnectionMode sink;
  return sink;
}

// ------------------------------------------------------------ CLogginDlg

CLogginDlg::CLogginDlg() : CDialog(IDD_LOGIN_FORM) { RegisterLoginTemplate(); }
CLogginDlg::~CLogginDlg() = default;

BOOL CLogginDlg::CreateForm(CWnd* parent) { return Create(IDD_LOGIN_FORM, parent); }

// Fills and limits the fields before the form is used. The order of the three mode strings is a
// rule: their indices 0, 1 and 2 are what ApplyConnectionMode switches on, and index 2 is what
// enables the proxy fields.
BOOL CLogginDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetBackgroundColor(kWhite);
  if (auto* mode = dynamic_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_MODE))) {
    mode->AddString("使用标准连接方式");
    mode->AddString("使用Http方式");
    mode->AddString("使用Http代理方式");
    mode->SetCurSel(0);
  }
  if (auto* n = dynamic_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_NUMBER))) {
    n->LimitText(16);
    // The number box completes nothing by itself: a number changes only by
    // what is typed or picked, each of which brings that number's own
    // stored state (a completion would show another number than the one
    // whose state the form holds).
    if (QComboBox* box = n->Combo()) box->setCompleter(nullptr);
  }
  // The same limit of 20 that DoDataExchange checks.
  if (auto* p = dynamic_cast<CEdit*>(GetDlgItem(IDC_LOGIN_PASSWORD))) p->SetLimitText(20);
  if (CWnd* w = GetDlgItem(IDC_LOGIN_PLAIN_NUMBER)) w->ShowWindow(SW_HIDE);
  // The network section's button is made hidden; the section stays closed.
  if (CWnd* w = GetDlgItem(IDC_LOGIN_NETWORK)) w->ShowWindow(SW_HIDE);
  ShowNetworkSettings(FALSE);
  return TRUE;
}

// Moves the whole form at once, in either direction. UpdateData(FALSE) overwrites the fields with
// the members, so a handler that wants to change one field first calls UpdateData(TRUE); otherwise
// stale members would replace what the user has typed elsewhere.
void CLogginDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_LOGIN_NUMBER, m_strNumber);
  DDX_Text(dx, IDC_LOGIN_PASSWORD, m_strPassword);
  DDV_MaxChars(dx, m_strPassword, 20);
  DDX_Check(dx, IDC_LOGIN_REMEMBER, m_bRemember);
  DDX_Check(dx, IDC_LOGIN_AUTO, m_bAutoLogin);
  DDX_Check(dx, IDC_LOGIN_INVISIBLE, m_bInvisible);
  DDX_Text(dx, IDC_LOGIN_PROXY_HOST, m_strProxyHost);
  DDX_Text(dx, IDC_LOGIN_PROXY_PORT, m_nProxyPort);
  DDX_CBIndex(dx, IDC_LOGIN_MODE, m_nMode);
  DDX_Text(dx, IDC_LOGIN_PROXY_USER, m_strProxyUser);
  DDX_Text(dx, IDC_LOGIN_PROXY_PASSWORD, m_strProxyPassword);
  DDX_Text(dx, IDC_LOGIN_PLAIN_NUMBER, m_strPlainNumber);
}

// Writes the members to the fields with writing_ set, as the changed number fields would otherwise
// call their edit handlers again. The earlier value is put back instead of false, so a caller that
// already holds the guard, such as OnNumberEdited, still holds it afterwards.
void CLogginDlg::WriteBack() {
  const bool was = writing_;
  writing_ = true;
  UpdateData(FALSE);
  writing_ = was;
}

std::string CLogginDlg::StatusText() const { return GetDlgItemTextString(IDC_LOGIN_STATUS); }

void CLogginDlg::SetStatusText(const char* text) { SetDlgItemText(IDC_LOGIN_STATUS, text ? text : ""); }

// Fills the form from the list and remembers the list for the other methods. With no stored
// account the plain edit takes the combo box's place. A null list changes nothing, which lets
// ResetForm call this before a list was given.
void CLogginDlg::LoadAccounts(CAutoLoginDB* list) {
  if (!list) return;
  accounts_ = list;
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_NUMBER));
  CWnd* plain = GetDlgItem(IDC_LOGIN_PLAIN_NUMBER);
  writing_ = true;
  if (combo) combo->ResetContent();
  if (list->GetCount() == 0) {
    if (plain) plain->ShowWindow(SW_SHOW);
    if (combo) combo->ShowWindow(SW_HIDE);
  } else {
    for (int i = 0; i < list->GetCount(); ++i)
      if (combo) combo->AddString(list->GetNumber(i));
    if (combo) combo->ShowWindow(SW_SHOW);
    if (plain) plain->ShowWindow(SW_HIDE);
  }
  // Reads the fields first, so that what the list does not supply, such as the proxy fields,
  // survives the WriteBack below.
  UpdateData(TRUE);
  if (list->GetCount() == 0) {
    // Only the plain edit is in sight: the number of an attempt that did
    // not log in (and so was not stored) stays there, and the hidden combo
    // box holds nothing that a later login would take instead of it.
    m_strNumber.clear();
    if (!list->m_current.Number.empty()) m_strPlainNumber = list->m_current.Number;
    lastPlain_ = m_strPlainNumber;
  } else {
    m_strNumber = list->m_current.Number;
  }
  m_bRemember = list->GetRemember();
  // Without a remembered password the text in the field stays here; when ResetForm is the caller,
  // EnableControls clears it next.
  if (m_bRemember) m_strPassword = list->m_current.Password;
  m_bAutoLogin = list->GetAutoLogin();
  m_bInvisible = list->GetInvisible();
  WriteBack();
  writing_ = false;
  // Automatic login needs the remembered password, so the remember box is locked while the
  // automatic one is ticked. The edit handlers keep the same rule.
  if (CWnd* r = GetDlgItem(IDC_LOGIN_REMEMBER)) r->EnableWindow(!m_bAutoLogin);
}

// Locks the form for an attempt or frees it again. The button is not in the list, since it has to
// stay usable for cancelling. Its caption comes from loginUnderWay_ and not from the argument, so
// callers set that flag first.
void CLogginDlg::EnableControls(BOOL enable) {
  const int ids[] = {IDC_LOGIN_NUMBER, IDC_LOGIN_PASSWORD, IDC_LOGIN_REMEMBER, IDC_LOGIN_AUTO,
                     IDC_LOGIN_NETWORK, IDC_LOGIN_MODE};
  for (int id : ids)
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
  SetDlgItemText(IDOK, loginUnderWay_ ? "取消" : "登录");
  // The loop above has just enabled the remember box, so the lock that goes with automatic login
  // has to be put back.
  if (enable && IsDlgButtonChecked(IDC_LOGIN_AUTO))
    if (CWnd* r = GetDlgItem(IDC_LOGIN_REMEMBER)) r->EnableWindow(FALSE);
  auto* mode = dynamic_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_MODE));
  const bool proxy = enable && mode && mode->GetCurSel() == 2;
  for (int id : {IDC_LOGIN_PROXY_HOST, IDC_LOGIN_PROXY_PORT, IDC_LOGIN_PROXY_USER, IDC_LOGIN_PROXY_PASSWORD})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(proxy);
  // Once the form is free again, a password that is not to be remembered is dropped from the
  // field, the member and the list's current account. The check box itself is read, so
  // LoadAccounts must have restored it before.
  if (enable && !IsDlgButtonChecked(IDC_LOGIN_REMEMBER)) {
    writing_ = true;
    SetDlgItemText(IDC_LOGIN_PASSWORD, "");
    writing_ = false;
    m_strPassword.clear();
    if (accounts_) accounts_->m_current.Password.clear();
  }
}

// A known number sends the focus to the password, even if that is filled. With an empty list the
// combo box is hidden, so the plain edit is the target; this happens even when it holds a number,
// because the test looks at m_strNumber.
void CLogginDlg::FocusFirstEmpty() {
  UpdateData(TRUE);
  CWnd* target = GetDlgItem(m_strNumber.empty() ? IDC_LOGIN_NUMBER : IDC_LOGIN_PASSWORD);
  if (m_strNumber.empty() && accounts_ && accounts_->GetCount() == 0)
    target = GetDlgItem(IDC_LOGIN_PLAIN_NUMBER);
  if (target) target->SetFocus();
}

// Opens or closes the network section and fits the form's height to it: down to 2 below the proxy
// password when open, or to 1 above the mode box when closed. If that box starts at 180, the
// closed form is 179 high. When the control is not found, bottom stays 0 and the size is kept.
void CLogginDlg::ShowNetworkSettings(BOOL show) {
  for (int id : kNetworkControls)
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
  CRect rc;
  int bottom = 0;
  if (show) {
    if (CWnd* w = GetDlgItem(IDC_LOGIN_PROXY_PASSWORD)) {
      w->GetWindowRect(&rc);
      ScreenToClient(&rc);
      bottom = rc.bottom + 2;
    }
  } else {
    for (int id : {1116, 1119})
      if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    if (CWnd* w = GetDlgItem(1118)) w->ShowWindow(SW_HIDE);
    if (CWnd* w = GetDlgItem(IDC_LOGIN_MODE)) {
      w->GetWindowRect(&rc);
      ScreenToClient(&rc);
      bottom = rc.top - 1;
    }
  }
  CRect mine;
  GetClientRect(&mine);
  if (bottom > 0) SetWindowPos(static_cast<const CWnd*>(nullptr), 0, 0, mine.Width(), bottom, SWP_NOMOVE | SWP_NOZORDER);
  SetDlgItemText(IDC_LOGIN_NETWORK, show ? "网络设置↑" : "网络设置↓");
  networkShown_ = show != 0;
  // The page stacks the animation under the form, so a new form height means a new layout.
  if (auto* page = dynamic_cast<LoginWnd*>(GetParent())) page->Layout();
}

// Enter acts like the button, so during an attempt it cancels. Escape is swallowed here, because a
// dialog would otherwise take it as its cancel command and close the form.
BOOL CLogginDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    OnOK();
    return TRUE;
  }
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

// Starts an attempt, or cancels the one under way, as one button serves both. The checks come
// first, and each failure returns before the list, the timer or the login hook is touched.
void CLogginDlg::OnOK() {
  if (LoginUnderWay()) {
    CancelLogin();
    return;
  }
  UpdateData(TRUE);
  if (m_strNumber.empty()) {
    if (m_strPlainNumber.empty()) {
      ShowMessageBox(this, "Zavi号不能为空", "Zavi", MB_OK | MB_ICONWARNING);
      return;
    }
    // With no stored account the number was typed into the plain edit. Copying it lets the rest of
    // the method and the list work with m_strNumber alone.
    m_strNumber = m_strPlainNumber;
    writing_ = true;
    WriteBack();
    writing_ = false;
  }
  if (m_strPassword.empty()) {
    ShowMessageBox(this, "密码不能为空", "Zavi", MB_OK | MB_ICONWARNING);
    return;
  }
  // A refused claim ends the attempt before anything is stored or sent.
  if (hooks_.claimAccount && !hooks_.claimAccount(m_strNumber)) return;
  if (accounts_) {
    accounts_->SetNumber(m_strNumber);
    accounts_->SetPassword(m_strPassword);
    accounts_->SetRemember(m_bRemember);
    accounts_->SetAutoLogin(m_bAutoLogin);
    accounts_->SetInvisible(m_bInvisible);
    // A remembered password the user unticked goes now, whatever the
    // server answers.
    accounts_->SaveRemovals();
  }
  SetStatusText("正在联系服务器......");
  if (animate_) animate_(true);
  // The connection settings go out before the login hook, so that the login can use the chosen
  // way.
  if (hooks_.modeSink)
    ApplyConnectionMode(m_nMode, m_strProxyHost, m_nProxyPort, m_strProxyUser, m_strProxyPassword,
                        *hooks_.modeSink);
  TraceStartup("login-start");
  if (hooks_.login) hooks_.login(m_strNumber, m_strPassword);
  // Has to precede EnableControls, which otherwise would leave the login caption on a button that
  // now cancels.
  loginUnderWay_ = true;
  SetTimer(kTimerLogin, kLoginTimeoutMs);
  EnableControls(FALSE);
}

// Brings the form back after an attempt. LoadAccounts comes before EnableControls, because the
// latter reads the restored check boxes to lock the remember box and to drop a password that is
// not kept.
void CLogginDlg::ResetForm() {
  // Whatever ended the attempt (a refusal, a log-off, a login elsewhere),
  // the button starts the next one.
  loginUnderWay_ = false;
  SetStatusText("");
  if (animate_) animate_(false);
  LoadAccounts(accounts_);
  EnableControls(TRUE);
}

// Ends the attempt at the user's wish. The session is cleared just when murState reports something
// other than 0; hooks that were not set are skipped.
void CLogginDlg::CancelLogin() {
  if (hooks_.murState && hooks_.murState() != 0 && hooks_.clearSession) hooks_.clearSession();
  KillTimer(kTimerLogin);
  loginUnderWay_ = false;
  ResetForm();
}

// The timer is stopped first, so it does not fire again while the message box is open.
void CLogginDlg::OnLoginTimeout() {
  KillTimer(kTimerLogin);
  // ResetForm leaves the timer running, so it can still fire after an attempt has ended by another
  // way. The flag then keeps a finished attempt from being reported as unanswered.
  if (loginUnderWay_) {
    loginUnderWay_ = false;
    ResetForm();
    if (hooks_.murState && hooks_.murState() != 0 && hooks_.clearSession) hooks_.clearSession();
    SetStatusText("");
    if (hooks_.showMainWindow) hooks_.showMainWindow();
    // A login that got no answer at all: the user is told why the form is
    // back, as for a connection that went silent.
    ShowMessageBox(this, kLoginTimeoutText, "Zavi", MB_OK | MB_ICONWARNING);
    // The fields were disabled for the attempt, and the window had no
    // widget for the keys left: the password takes them when a number is
    // kept (in the list, or in the plain field while none is stored).
    UpdateData(TRUE);
    CWnd* password = GetDlgItem(IDC_LOGIN_PASSWORD);
    // FocusFirstEmpty alone would choose the plain edit while the list is empty, even with a
    // number in it, so a kept number is tested for here.
    if (password && (!m_strNumber.empty() || !m_strPlainNumber.empty())) password->SetFocus();
    else FocusFirstEmpty();
  }
}

void CLogginDlg::OnTimer(UINT_PTR id) {
  if (id == kTimerLogin) {
    OnLoginTimeout();
    return;
  }
  CDialog::OnTimer(id);
}

void CLogginDlg::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(rc, kWhite);
  TraceStartup("login-page");
}

// Sets the password and the three boxes for a number, in the members alone; callers write them
// back. With 10001 stored, typing "1000" finds nothing and clears them, the next 1 brings the
// stored values, and one more digit clears them again. The password is taken just from an account
// marked to be remembered.
void CLogginDlg::TakeStoredState(const std::string& number) {
  const AutoLoginAccount* stored = nullptr;
  if (accounts_)
    for (const AutoLoginAccount& a : accounts_->m_list)
      if (a.Number == number) {
        stored = &a;
        break;
      }
  if (stored) {
    m_bRemember = stored->Remember;
    m_strPassword = stored->Remember ? stored->Password : std::string();
    m_bAutoLogin = stored->AutoLogin;
    m_bInvisible = stored->Invisible;
  } else {
    m_bRemember = m_bAutoLogin = m_bInvisible = 0;
    m_strPassword.clear();
  }
}

// Runs on typing in the combo box. A wrong character is removed and the field rewritten before the
// message appears, so "12a" already reads "12" behind it. writing_ stays set while the message is
// open.
void CLogginDlg::OnNumberEdited() {
  if (writing_) return;
  UpdateData(TRUE);
  writing_ = true;
  if (StripNonDigits(m_strNumber)) {
    WriteBack();
    ShowMessageBox(this, "Zavi号只可能为数字", "Zavi", MB_OK | MB_ICONWARNING);
  }
  // A stored number brings its own password and boxes, however it came
  // into the box; any other number starts with none.
  TakeStoredState(m_strNumber);
  WriteBack();
  writing_ = false;
  if (CWnd* r = GetDlgItem(IDC_LOGIN_REMEMBER)) r->EnableWindow(!m_bAutoLogin);
}

// The plain edit's counterpart, which also checks the length, in characters and not in bytes. That
// check comes before the digits are filtered: a letter added to 16 digits makes 17 characters, so
// the whole edit is undone with the length message and the filter is not reached.
void CLogginDlg::OnPlainNumberEdited() {
  if (writing_) return;
  const std::string text = GetDlgItemTextString(IDC_LOGIN_PLAIN_NUMBER);
  writing_ = true;
  if (AnsiToQString(text).size() > 16) {
    // Taken before the old text is put back, as replacing the text would lose the selection.
    const KeptSelection selection(GetDlgItem(IDC_LOGIN_PLAIN_NUMBER));
    ShowMessageBox(this, "Zavi号不能超过16个字", "Zavi", MB_OK);
    SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, lastPlain_);
    selection.Restore();
    writing_ = false;
    return;
  }
  UpdateData(TRUE);
  if (StripNonDigits(m_strPlainNumber)) {
    WriteBack();
    ShowMessageBox(this, "Zavi号只能为数字", "Zavi", MB_OK | MB_ICONWARNING);
  }
  TakeStoredState(m_strPlainNumber);
  WriteBack();
  // Keeps the filtered text as the one to return to when a later edit is too long.
  lastPlain_ = m_strPlainNumber;
  writing_ = false;
  if (CWnd* r = GetDlgItem(IDC_LOGIN_REMEMBER)) r->EnableWindow(!m_bAutoLogin);
}

// Takes the number from the list entry, since the edit part of a combo box may still hold the old
// text when the selection change is reported. For the same reason m_strNumber is set after
// UpdateData, which would overwrite it. Without a selection GetLBText gives a negative result and
// nothing changes.
void CLogginDlg::OnNumberChosen() {
  auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(IDC_LOGIN_NUMBER));
  if (!combo || !accounts_) return;
  std::string number;
  if (combo->GetLBText(combo->GetCurSel(), number) < 0) return;
  accounts_->Select(number.c_str());
  writing_ = true;
  UpdateData(TRUE);
  m_strNumber = number;
  TakeStoredState(number);
  WriteBack();
  writing_ = false;
  if (CWnd* r = GetDlgItem(IDC_LOGIN_REMEMBER)) r->EnableWindow(!m_bAutoLogin);
}

// Ticking automatic login also ticks and locks the remember box. Unticking it frees the box but
// leaves its tick, so the user decides about the password separately.
void CLogginDlg::OnAutoLoginClicked() {
  UpdateData(TRUE);
  CWnd* r = GetDlgItem(IDC_LOGIN_REMEMBER);
  if (m_bAutoLogin) {
    if (r) r->EnableWindow(FALSE);
    if (!m_bRemember) {
      m_bRemember = 1;
      WriteBack();
    }
  } else if (r) {
    r->EnableWindow(TRUE);
  }
}

// The proxy fields are usable in mode 2 alone, the same rule that EnableControls applies when it
// frees the form.
void CLogginDlg::OnModeChosen() {
  UpdateData(TRUE);
  for (int id : {IDC_LOGIN_PROXY_HOST, IDC_LOGIN_PROXY_PORT, IDC_LOGIN_PROXY_USER, IDC_LOGIN_PROXY_PASSWORD})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(m_nMode == 2);
}

BOOL CLogginDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = int(LOWORD(wParam));
  const UINT code = HIWORD(wParam);
  if (id == IDC_LOGIN_NUMBER && code == CBN_EDITCHANGE) {
    OnNumberEdited();
    return TRUE;
  }
  if (id == IDC_LOGIN_NUMBER && code == CBN_SELCHANGE) {
    OnNumberChosen();
    return TRUE;
  }
  if (id == IDC_LOGIN_PLAIN_NUMBER && code == EN_CHANGE) {
    OnPlainNumberEdited();
    return TRUE;
  }
  if (id == IDC_LOGIN_AUTO && code == BN_CLICKED) {
    OnAutoLoginClicked();
    return TRUE;
  }
  // Just takes the tick into the members. The list learns of it in OnOK, so unticking the box does
  // not remove a stored password by itself.
  if (id == IDC_LOGIN_REMEMBER && code == BN_CLICKED) {
    UpdateData(TRUE);
    return TRUE;
  }
  if (id == IDC_LOGIN_MODE && code == CBN_SELCHANGE) {
    OnModeChosen();
    return TRUE;
  }
  if (id == IDC_LOGIN_NETWORK && code == BN_CLICKED) return TRUE;  // the cancel action: nothing
  return CDialog::OnCommand(wParam, lParam);
}

// -------------------------------------------------------------- CLogoWnd

BOOL CLogoWnd::Create(const RECT& rect, CWnd* parent) {
  return CWnd::Create(nullptr, WS_CHILD | WS_VISIBLE, rect, parent, 7003);
}

// Keeps a pointer and does not own the list, which therefore has to outlive its use here; LoginWnd
// passes one of its own members. The previous list is returned.
const ImageList* CLogoWnd::SetImageList(const ImageList* list) {
  const ImageList* old = images_;
  images_ = list;
  return old;
}

// Image 0 is the background, drawn 2 wider than the window on both sides; image 1 goes on top,
// centred with a shift. In a window 200 wide, a logo of 96 starts at (200 - 96 - 4) / 2 = 50. An
// image without a size is skipped, and without a list the area is just white.
void CLogoWnd::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  dc.FillSolidRect(r, kWhite);
  if (!images_) return;
  int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
  if (images_->GetSize(0, w0, h0))
    images_->Draw(&dc, 0, CRect(r.left - 2, r.top - 4, r.right + 2, r.top - 4 + h0), TRUE);
  if (images_->GetSize(1, w1, h1)) images_->DrawAt(&dc, 1, (r.Width() - w1 - 4) / 2, r.top - 4, TRUE);
}

// -------------------------------------------------------------- LoginWnd

LoginWnd::LoginWnd() = default;
LoginWnd::~LoginWnd() = default;

// Makes the page slightly larger than asked: a rectangle from 0 to 200 across becomes -3 to 202,
// and the bottom goes down by 2. The top stays.
BOOL LoginWnd::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  CRect rc(rect);
  rc.left -= 3;
  rc.right += 2;
  rc.bottom += 2;
  return CWnd::Create(nullptr, style | WS_CHILD, rc, parent, id);
}

// Loads the images and makes the children. The load order matters, as the paint methods use the
// indices: background 0 and logo 1; left corner 0, middle 1 and right corner 2. The children other
// than the form start at 1 by 1 and get their places from the Layout at the end.
int LoginWnd::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  SetBackgroundColor(kWhite);
  for (int i = 1; i <= 8; ++i)
    frames_.LoadTransparent(SkinFilePath("Login\\gif" + std::to_string(i) + ".bmp"), kWhite);
  logoImages_.LoadTransparent(SkinFilePath("Login\\MaxLogoBackground.bmp"), kMagenta);
  logoImages_.LoadTransparent(SkinFilePath("Login\\MaxLogo.bmp"), kMagenta);
  borderImages_.LoadTransparent(SkinFilePath("Login\\IMLeft_Down_Corner.bmp"), kMagenta);
  borderImages_.LoadTransparent(SkinFilePath("Login\\IMMiddle_Down_Middle.bmp"), kMagenta);
  borderImages_.LoadTransparent(SkinFilePath("Login\\IMRight_Down_Corner.bmp"), kMagenta);
  const CRect one(0, 0, 1, 1);
  animation_.Create(one, this);
  form_.CreateForm(this);
  link_.Create(one, this);
  logo_.Create(one, this);
  animation_.SetImageList(&frames_);
  logo_.SetImageList(&logoImages_);
  link_.Links().SetItem(kSignUpLink, "注册新用户", 10, 10, RGB(0, 0, 255), RGB(0, 0, 255), 1);
  // Reached with Tab after the form's controls, as the other controls are.
  link_.SetTabStop(TRUE);
  // Lets the form run the animation without knowing its window: OnOK starts it and ResetForm stops
  // it.
  form_.SetAnimation([this](bool run) {
    if (run) animation_.Start(500);
    else animation_.Stop();
  });
  Layout();
  return 0;
}

void LoginWnd::FocusForm() { form_.FocusFirstEmpty(); }

// Places the children around the form, which keeps its own size and is centred. The logo ends at
// 90, where the form starts. A form 200 high ends at 290, so the animation runs from 335 to 375.
// The link hangs from the bottom edge, 30 high with 12 left below it. Size messages can come
// before the form has a window, hence the first test.
void LoginWnd::Layout() {
  if (!m_hWnd || !form_.m_hWnd) return;
  CRect r;
  GetClientRect(&r);
  CRect f;
  form_.GetClientRect(&f);
  logo_.MoveWindow(r.left, r.top - 4, r.Width(), 94);
  const int fx = r.left + (r.Width() - f.Width()) / 2;
  form_.MoveWindow(fx, r.top + 90, f.Width(), f.Height());
  const int formBottom = r.top + 90 + f.Height();
  animation_.MoveWindow(r.left + 4, formBottom + 45, r.Width() - 8, 40);
  link_.MoveWindow(r.left, r.bottom - 30 - 12, r.Width(), 30);
}

void LoginWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Layout();
}

// The middle strip goes first, because it runs under both corners and they have to cover its ends.
// The offsets push the images 2 or 3 past the bottom edge, where they are cut off.
void LoginWnd::OnPaint() {
  CPaintDC dc(this);
  CRect r;
  GetClientRect(&r);
  dc.FillSolidRect(r, kWhite);
  int w0 = 0, h0 = 0, w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  if (borderImages_.GetSize(1, w1, h1))
    borderImages_.Draw(&dc, 1, CRect(r.left + 6, r.bottom - h1 + 3, r.right, r.bottom + 3), TRUE);
  if (borderImages_.GetSize(0, w0, h0))
    borderImages_.Draw(&dc, 0, CRect(r.left - 2, r.bottom - h0 + 2, r.left + w0 - 4, r.bottom + 2), TRUE);
  if (borderImages_.GetSize(2, w2, h2))
    borderImages_.Draw(&dc, 2, CRect(r.right - w2 + 2, r.bottom - h2 + 2, r.right + 2, r.bottom + 2), TRUE);
}

// The link reports its item's number as the command, so kSignUpLink must differ from the ids of
// the other children.
BOOL LoginWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == kSignUpLink) {
    OpenWebPageInBrowser(SignUpPageUrl());
    return TRUE;
  }
  return CWnd::OnCommand(wParam, lParam);
}
