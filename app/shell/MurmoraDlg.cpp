#include "app/shell/MurmoraDlg.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "app/shell/AboutDlg.h"
#include "app/shell/FunctionVessel.h"
#include "app/session/Globals.h"
#include "app/shell/LoginWnd.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/PictureManage.h"
#include "app/session/Session.h"
#include "app/session/ShellHelpers.h"
#include "app/shell/TitleBox.h"
#include "app/store/Sqlite.h"
#include "app/store/StorePaths.h"
#include "app/ui/Menu.h"
#include "app/ui/Skin.h"
#include "app/ui/StartupTrace.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/MenuEx.h"
#include "app/uikit/MenuResources.h"
#include "core/Text.h"
#include "platform/Clock.h"
#include "platform/Profile.h"

namespace {

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr const char* kCardOfflineText = "尚未登录, 不能查看联系人资料";

// The own card as the stored profile has it (the last own vCard).
VcardInfo StoredOwnCard() {
  const UserRecord& u = g_user_record;
  VcardInfo v;
  v.jid = g_jid.Full();
  v.nick = u.Nick;
  v.sex = u.Gender;
  v.age = u.Age;
  v.region = u.Province;
  v.published = u.Searched;
  v.icon = u.Face;
  v.image = u.Image;
  v.sign = u.Sign;
  v.pic = u.PicKey;
  v.picIgnore = u.Ignore;
  return v;
}

// Only X11 has global hot keys.
bool HotKeysSupported() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

void RegisterMainTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = IDD_MURMORA_DIALOG;
  t.style = WS_POPUP | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_CENTER;
  t.cx = 180;
  t.cy = 340;
  t.caption = "Zavi ";
  RegisterDialogTemplate(t);
}

}  // namespace

CMurmoraDlg::CMurmoraDlg(Session& session, CWnd* parent)
    : CDialogXP(IDD_MURMORA_DIALOG, parent),
      session_(session),
      loginPage_(std::make_unique<LoginWnd>()),
      topPanel_(std::make_unique<FunctionVessel>(this)) {
  RegisterMainTemplate();
  SetFrameStyle(TRUE, TRUE, TRUE, FALSE, TRUE);
  SetResizable(TRUE);
  SetSizingFrame(TRUE);
  m_strTitle = "Zavi ";
  for (auto& box : titleBoxes_) {
    box = std::make_unique<CTitleBox>();
    box->View().onAction = [this](CTitleBoxView& notice) { OnNoticeAction(notice); };
  }
}

CMurmoraDlg::~CMurmoraDlg() {
  if (&neighbours::MainWindow() == static_cast<IMainWindow*>(this)) neighbours::SetMainWindow(nullptr);
  DetachAll();
  card_.reset();
  for (auto& box : titleBoxes_) box.reset();
  if (m_hWnd) DestroyWindow();
}

void CMurmoraDlg::DetachAll() {
  if (detached_) return;
  if (!ShellGlobalsBuilt()) {
    session_.Detach();
    return;
  }
  detached_ = true;
  // The session's listeners and the location client first, then the
  // library's own thread: nothing of them reaches the window afterwards.
  session_.Detach();
  g_xmpp_client.SetNotifyWnd(nullptr);
  g_xmpp_client.Logout();
  accountLock_.Release();
}

FunctionVessel& CMurmoraDlg::TopPanel() {
  if (!topPanel_->m_hWnd && m_hWnd) {
    // The faces the panel and its lists draw.
    LoadAvatarLists();
    CRect inner;
    GetInnerRect(&inner);
    if (topPanel_->Create(CRect(inner.left - 3, inner.top - 8, inner.right + 2, inner.bottom + 2), this, kIdTopPanel))
      topPanel_->ShowWindow(SW_HIDE);
  }
  return *topPanel_;
}

void CMurmoraDlg::OnPaint() {
  CDialogXP::OnPaint();
  if (!afterFirstPaint_) Post([this] { AfterFirstPaint(); });
}

void CMurmoraDlg::AfterFirstPaint() {
  if (afterFirstPaint_ || !m_hWnd) return;
  afterFirstPaint_ = true;
  KillTimer(kTimerAfterFirstPaint);
  HICON big = LoadIconResource(128);
  if (big) setWindowIcon(*big);
  AddTrayIcon();
  StartAutoLogin();
  TopPanel();  // with the faces
}

void CMurmoraDlg::Post(std::function<void()> fn) {
  if (m_hWnd) ::PostTask(m_hWnd, WM_SHELL_DEFERRED, std::move(fn));
}

void CMurmoraDlg::RunLater(std::function<void()> fn) { Post(std::move(fn)); }

// ------------------------------------------------------------------ frame

BOOL CMurmoraDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  // The icons, the tray and the login's own work wait for the login page to
  // be on screen.
  SetTimer(kTimerAfterFirstPaint, kAfterFirstPaintLatestMs);
  // The window manager's own resizing keeps the sizing bounds too.
  setMinimumSize(kMainMinWidth, kMainMinHeight);
  RestorePosition();
  if (!StartLogin()) EndMainDialog(2);
  // The command line this program started with waits for the login.
  pendingCommandLine_ = startCommandLine_;
  return TRUE;
}

void CMurmoraDlg::LoadTrayIcons() {
  const char* files[] = {"Tray\\online.ico", "Tray\\offline.ico", "Tray\\away.ico", "Tray\\dnd.ico"};
  for (int i = 0; i < 4; ++i) trayIcons_[size_t(i)] = LoadIconFile(SkinFilePath(files[i]));
  trayIcons_[4] = LoadIconResource(189);
  trayIcons_[5] = LoadIconResource(135);
  trayIcons_[6] = LoadIconFile(SkinFilePath("Tray\\invisible.ico"));
}

void CMurmoraDlg::AddTrayIcon() {
  if (trayAdded_ || !m_hWnd) return;
  if (!trayIcons_[1]) LoadTrayIcons();
  NOTIFYICONDATA nid;
  nid.hWnd = m_hWnd;
  nid.uID = 128;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = WM_TRAY_NOTIFY;
  nid.hIcon = trayIcons_[size_t(trayIndex_)];
  nid.szTip = trayTip_;
  trayAdded_ = Shell_NotifyIcon(NIM_ADD, &nid) != 0;
}

void CMurmoraDlg::LoadAvatarLists() {
  const std::string ini = NativePathFromAnsi(GetAppFolder() + "/Face/face.ini");
  const int count = int(GetPrivateProfileInt("FACE", "COUNT", 0, ini.c_str()));
  char mask[64] = {0};
  GetPrivateProfileString("FACE", "MASK", "255, 0, 255", mask, sizeof mask, ini.c_str());
  const COLORREF key = ParseColor(mask);
  const int sizes[3] = {16, 48, 96};
  for (int s = 0; s < 3; ++s) {
    if (g_face_lists[s].GetCount() > 0) continue;
    for (int index : shell::AvatarFileOrder(count)) {
      const std::string path =
          GetAppFolder() + "\\Face\\" + std::to_string(sizes[s]) + "_" + std::to_string(index) + ".bmp";
      g_face_lists[s].LoadTransparent(path, key);
    }
  }
  if (g_status_overlays.GetCount() == 0) {
    g_status_overlays.LoadTransparent(SkinFilePath("FunctionVessel\\away.bmp"), kMagenta);
    g_status_overlays.LoadTransparent(SkinFilePath("FunctionVessel\\busy.bmp"), kMagenta);
  }
}

void CMurmoraDlg::RestorePosition() {
  const std::string ini = GetAppFolder() + "/interface.ini";
  const shell::WindowPos p = shell::ReadWindowPos(ini);
  if (p.Absent()) {
    WritePosition();
    return;
  }
  SetWindowPos(static_cast<const CWnd*>(nullptr), p.left, p.top, p.right - p.left, p.bottom - p.top, SWP_NOZORDER | SWP_NOOWNERZORDER);
}

void CMurmoraDlg::WritePosition() {
  if (!m_hWnd || IsIconic()) return;
  CRect w;
  GetWindowRect(&w);
  shell::WriteWindowPos(GetAppFolder() + "/interface.ini", {w.left, w.right, w.top, w.bottom});
}

void CMurmoraDlg::LayoutChildren() {
  if (layingOut_) return;
  layingOut_ = true;
  CRect inner;
  GetInnerRect(&inner);
  if (loginPage_->m_hWnd)
    loginPage_->MoveWindow(CRect(inner.left - 3, inner.top, inner.right + 2, inner.bottom + 2));
  if (topPanel_->m_hWnd)
    topPanel_->MoveWindow(CRect(inner.left - 3, inner.top - 8, inner.right + 2, inner.bottom + 2));
  layingOut_ = false;
}

int CMurmoraDlg::StartLogin() {
  const std::string brow = GetAppFolder() + "\\" + GetSkinFolderName() + "\\Brow";
  neighbours::EmoticonTable().Load(brow + "\\brow.ini", brow);
  CRect inner;
  GetInnerRect(&inner);
  if (!loginPage_->m_hWnd) loginPage_->Create(WS_VISIBLE, inner, this, kIdLoginPage);
  // The session takes what the XMPP client tells its host window.
  session_.Attach(UiDispatcher());
  g_xmpp_client.Startup((GetAppFolder() + "/Alloter.cof").c_str(), session_.ClientHandle());

  CLogginDlg& form = loginPage_->Form();
  form.SetHooks(LoginFormHooks{
      [] { return int(g_xmpp_client.GetMurState()); },
      [this] {
        ClearSession();
        g_xmpp_client.Logout();
        g_nevaro_client.Disconnect();
        UpdateTrayIcon();
      },
      [this](const std::string& number, const std::string& password) {
        return BeginLogin(number, password, "win");
      },
      [this] {
        if (!IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
        SetForegroundWindow();
      },
      &ProgramConnectionModeSink(),
      [this](const std::string& number) { return ClaimAccount(number); }});
  autoLogin_.Load();
  if (topPanel_->m_hWnd) topPanel_->ShowWindow(SW_HIDE);
  loginPage_->ShowWindow(SW_SHOW);
  loginPage_->FocusForm();
  form.LoadAccounts(&autoLogin_);
  LayoutChildren();
  if (!autoLogin_.GetAutoLogin()) return 1;
  form.SetLoginUnderWay(true);
  form.SetStatusText("正在联系服务器......");
  form.EnableControls(FALSE);
  loginPage_->Animation().Start(500);
  // The login's own work (its thread, the allocation, the XML library's
  // first load) starts once the login page is on screen.
  autoLoginPending_ = true;
  return 1;
}

void CMurmoraDlg::StartAutoLogin() {
  if (!autoLoginPending_) return;
  autoLoginPending_ = false;
  TraceStartup("login-start");
  if (!ClaimAccount(autoLogin_.m_current.Number)) {
    EndLoginAttempt("");
    return;
  }
  if (!BeginLogin(autoLogin_.m_current.Number, autoLogin_.m_current.Password, "win")) EndMainDialog(2);
}

void CMurmoraDlg::OnSize(UINT type, int cx, int cy) {
  CDialogXP::OnSize(type, cx, cy);
  if (type == SIZE_MINIMIZED) {
    // Without a tray the window would be out of reach.
    if (trayAdded_ && SystemTrayPresent()) ShowWindow(SW_HIDE);
  } else if (type == SIZE_RESTORED && !layingOut_) {
    // A drag the window manager left to us keeps the sizing rule: never
    // larger than the work area (the right and bottom edges come in).
    CRect w;
    GetWindowRect(&w);
    RECT r = w;
    OnSizing(shell::kSizeBottomRight, &r);
    if (CRect(r) != w) MoveWindow(r);
    LayoutChildren();
  } else {
    LayoutChildren();
  }
  WritePosition();
}

void CMurmoraDlg::OnMove(int x, int y) {
  CDialogXP::OnMove(x, y);
  WritePosition();
}

void CMurmoraDlg::OnGetMinMaxInfo(MINMAXINFO* info) {
  CDialogXP::OnGetMinMaxInfo(info);
  info->ptMinTrackSize.x = kMainMinWidth;
  info->ptMinTrackSize.y = kMainMinHeight;
  const CRect work = GetWorkArea();
  info->ptMaxTrackSize.x = work.Width();
  info->ptMaxTrackSize.y = work.Height();
}

BOOL CMurmoraDlg::PreTranslateMessage(MSG* msg) {
  // A key for an open popup menu (a contact's menu, the status menu) is the
  // menu's: its Escape closes the menu and asks nothing of the window.
  if (QApplication::activePopupWidget()) return FALSE;
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
    SendMessage(WM_HELP, 0, 0);
    return TRUE;
  }
  return CDialogXP::PreTranslateMessage(msg);
}

void CMurmoraDlg::OnSizing(UINT edge, RECT* rect) {
  if (!rect) return;
  const CRect work = GetWorkArea();
  shell::ScreenRect r{rect->left, rect->top, rect->right, rect->bottom};
  shell::ClampSizingRect(int(edge), r, {work.left, work.top, work.right, work.bottom}, kMainMinWidth, kMainMinHeight);
  *rect = RECT{r.left, r.top, r.right, r.bottom};
}

void CMurmoraDlg::OnSysCommand(UINT id, LPARAM lParam) {
  if ((id & 0xFFF0) == 0x10) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  CDialogXP::OnSysCommand(id, lParam);
}

void CMurmoraDlg::OnDestroy() {
  UnregisterHotKey(m_hWnd, kHotKeyId);
  if (trayAdded_) {
    NOTIFYICONDATA nid;
    nid.hWnd = m_hWnd;
    nid.uID = 128;
    Shell_NotifyIcon(NIM_DELETE, &nid);
    trayAdded_ = false;
  }
  for (auto& icon : trayIcons_) icon.reset();
  searchResults_.reset();
  searchCriteria_.reset();
  CDialogXP::OnDestroy();
}

void CMurmoraDlg::SetTrayIcon(int index) {
  if (!trayAdded_) {
    trayIndex_ = index;
    return;
  }
  NOTIFYICONDATA nid;
  nid.hWnd = m_hWnd;
  nid.uID = 128;
  nid.uFlags = NIF_ICON;
  nid.hIcon = trayIcons_[size_t(index)];
  Shell_NotifyIcon(NIM_MODIFY, &nid);
  trayIndex_ = index;
}

void CMurmoraDlg::StartTrayFlash() {
  if (blinking_) return;
  SetTimer(kTimerTrayBlink, 200);
  blinking_ = true;
}

void CMurmoraDlg::StopTrayFlash() {
  if (!blinking_) return;
  KillTimer(kTimerTrayBlink);
  blinking_ = false;
}

void CMurmoraDlg::UpdateTrayIcon() {
  const int index = shell::ComputeTrayIndex(g_xmpp_client.GetMurState(), session_.Pending().GetCount() > 0,
                                            g_user_record.SubMsgPromptType, g_xmpp_client.GetShowState());
  if (index != trayIndex_) SetTrayIcon(index);
}

void CMurmoraDlg::OpenHistory() {
  TraceStartup("history-open");
  IChatHistory* history = neighbours::CreateChatHistory(this);
  if (!history) return;
  history->ResetState();
  history->ClearSearch();
  history->Reload();
}

namespace {
// A dialog whose modal loop runs comes forward instead of a second one.
bool BringForwardIfModal(CWnd* wnd) {
  auto* dialog = qobject_cast<CDialog*>(wnd);
  if (!dialog || !dialog->IsModalRunning()) return false;
  return BringModalForward(dialog->m_nIDTemplate);
}
}  // namespace

void CMurmoraDlg::FindOnline() {
  if (!searchResults_) searchResults_ = neighbours::MakeSearchResults();
  if (searchResults_) searchResults_->DoModal(-1);
}

void CMurmoraDlg::FindContact() {
  if (!searchCriteria_) searchCriteria_ = neighbours::MakeSearchCriteria();
  if (!searchCriteria_) return;
  // The criteria that are being filled in keep what was typed; the results
  // that run modally are not replaced under their loop.
  if (BringForwardIfModal(searchCriteria_->GetWnd())) return;
  if (searchResults_ && BringForwardIfModal(searchResults_->GetWnd())) return;
  searchCriteria_->ResetCriteria();
  if (searchCriteria_->DoModal() != 1) return;
  // The search went out with the OK: the results window (fresh, so no rows
  // of an earlier search stay) takes the answers.
  if (!searchResults_) searchResults_ = neighbours::MakeSearchResults();
  if (!searchResults_) return;
  if (CWnd* w = searchResults_->GetWnd(); w && w->m_hWnd) w->DestroyWindow();
  searchResults_->Create(searchCriteria_->GetSearchKind() == 0 ? 0 : 1);
}

void CMurmoraDlg::OpenSettings() {
  std::unique_ptr<ISettingsDialog> settings = neighbours::MakeSettingsDialog();
  if (settings && settings->DoModal() == 1) RestartIdleTimer();
}

void CMurmoraDlg::RestartIdleTimer() {
  KillTimer(kTimerIdle);
  if (g_user_record.AutoAway) {
    const DWORD now = GetTickCount();
    autoAway_.Reset(now - GetIdleTimeMs());
    SetTimer(kTimerIdle, autoAway_.NextCheckMs(now, g_user_record.AutoAwayMinute));
  }
}

void CMurmoraDlg::OnIdleCheck() {
  if (g_xmpp_client.GetMurState() != 2) return;
  const DWORD now = GetTickCount();
  // The desktop is asked (a round trip to the display) only when its answer
  // can change what the check does.
  if (!autoAway_.NeedsIdleTime(now, g_user_record.AutoAwayMinute)) return;
  const DWORD lastInput = now - GetIdleTimeMs();
  switch (autoAway_.Check(lastInput, now, g_user_record.AutoAwayMinute, g_xmpp_client.GetShowState())) {
    case shell::AutoAwayLogic::kGoAway:
      session_.SendOwnPresence(3, nullptr, Session::OwnNick::kNone);
      TopPanel().SetShowState(3);
      UpdateTrayIcon();
      break;
    case shell::AutoAwayLogic::kComeBack:
      session_.SendOwnPresence(1, "online", Session::OwnNick::kNone);
      TopPanel().SetShowState(1);
      UpdateTrayIcon();
      break;
    default:
      break;
  }
}

void CMurmoraDlg::OnTimer(UINT_PTR id) {
  if (id == kTimerTrayBlink) {
    if (trayIndex_ == 5)
      SetTrayIcon(shell::ComputeTrayIndex(g_xmpp_client.GetMurState(), session_.Pending().GetCount() > 0,
                                          g_user_record.SubMsgPromptType, g_xmpp_client.GetShowState()));
    else
      SetTrayIcon(5);
    return;
  }
  if (id == kTimerIdle) {
    // The check waits for the moment its answer can change, not a fixed
    // half second: at rest the window sleeps until the user could be away.
    OnIdleCheck();
    SetTimer(kTimerIdle, autoAway_.NextCheckMs(GetTickCount(), g_user_record.AutoAwayMinute));
    return;
  }
  if (id == kTimerAfterFirstPaint) {
    AfterFirstPaint();
    return;
  }
  if (id == kTimerOwnVcard) {
    KillTimer(kTimerOwnVcard);
    session_.OwnVcardOverdue();
    return;
  }
  if (id == kTimerPanelRepaint) {
    KillTimer(kTimerPanelRepaint);
    if (topPanel_->m_hWnd) topPanel_->RedrawInfo();
    return;
  }
  CDialogXP::OnTimer(id);
}

void CMurmoraDlg::WaitForOwnVcard(unsigned ms) {
  if (m_hWnd) SetTimer(kTimerOwnVcard, ms);
}

void CMurmoraDlg::EndOwnVcardWait() {
  if (m_hWnd) KillTimer(kTimerOwnVcard);
}

void CMurmoraDlg::StopTrayAfterReading() {
  StopTrayFlash();
  UpdateTrayIcon();
}

void CMurmoraDlg::OpenContentPage(const std::string& address) {
  TopPanel().Tabs().SelectPane(103);
  ShowWindow(SW_SHOWNORMAL);
  SetActiveWindow();
  CmsPage().OpenUrl(address.c_str());
}

void CMurmoraDlg::ShowOwnNickName(const std::string& nick) {
  TopPanel().SetNickName(nick.empty() ? g_user_record.Number : nick);
}

bool CMurmoraDlg::OwnVcardUnknown() { return session_.OwnVcardUnknown(); }
void CMurmoraDlg::OwnQuestionSent() { session_.SubscribeHintSent(); }

CIconMap* CMurmoraDlg::PanelIcons() { return &TopPanel().IconMap(); }

IContactPanel& CMurmoraDlg::ContactPanel() {
  IContactPanel* panel = TopPanel().ContactPanel();
  return panel ? *panel : IMainWindow::ContactPanel();
}

IRoomPanel& CMurmoraDlg::RoomPanel() {
  IRoomPanel* panel = TopPanel().RoomPanel();
  return panel ? *panel : IMainWindow::RoomPanel();
}

ICmsPage& CMurmoraDlg::CmsPage() {
  ICmsPage* page = TopPanel().CmsPage();
  return page ? *page : IMainWindow::CmsPage();
}

int CMurmoraDlg::SetHotKey(const std::string& text) {
  UnregisterHotKey(m_hWnd, kHotKeyId);
  unsigned mods = 0, key = 0;
  shell::ParseHotKeyText(text, mods, key);
  if (RegisterHotKey(m_hWnd, kHotKeyId, mods, key)) return 1;
  // Desktops without global hot keys (Wayland, no display) answer 0
  // without blaming another program.
  if (!HotKeysSupported()) return 0;
  ShowBox("消息提取热键 " + text + " 已经被其他程序使用，请重新设置热键");
  return 0;
}

void CMurmoraDlg::ShowBox(const std::string& text, UINT type, const std::string& caption) {
  ShowMessageBox(this, text, caption, type);
}

bool CMurmoraDlg::ClaimAccount(const std::string& number) {
  int holder = 0;
  if (accountLock_.Take(number, &holder) != AccountLock::kHeld) return true;
  ShowBox("Zavi号 " + number + " 已经在本机的另一个Zavi中登录，请在那里使用。");
  if (onAccountHeld_) onAccountHeld_(holder);
  return false;
}

int CMurmoraDlg::BeginLogin(const std::string& number, const std::string& password, const std::string& resource) {
  // The box of a login elsewhere spoke for the loss of that session only:
  // this attempt's failure, whatever it is, is told.
  suppressDisconnectBox_ = false;
  // What the session or an earlier attempt waited for ends here: the
  // answers this login gets are its own.
  session_.BeginAttempt();
  link_ = Link::kAttempt;
  const int started = g_xmpp_client.Login(number.c_str(), password.c_str(), resource.c_str());
  if (!started) link_ = Link::kNone;
  return started;
}

bool CMurmoraDlg::LogInAgain() {
  const std::string user = g_xmpp_client.GetUser() ? g_xmpp_client.GetUser() : "";
  const std::string pass = g_xmpp_client.GetPassword() ? g_xmpp_client.GetPassword() : "";
  const std::string res = g_xmpp_client.GetResource() ? g_xmpp_client.GetResource() : "";
  // The account is this program's again before it goes online, as at the
  // login page: another program may have logged it in meanwhile.
  if (user.empty() || !ClaimAccount(user)) return false;
  if (!BeginLogin(user, pass, res)) {
    accountLock_.Release();
    return false;
  }
  g_nevaro_client.Connect(user.c_str(), pass.c_str());
  return true;
}

void CMurmoraDlg::EndLoginAttempt(const std::string& text) {
  loginPage_->Form().SetLoginUnderWay(false);
  link_ = Link::kNone;
  // Nothing of the attempt stays behind in the data folder.
  accountLock_.Abandon();
  g_xmpp_client.Logout();
  g_nevaro_client.Disconnect();
  // The attempt did not log in: the account file stays as it was. A 上线
  // of the panel leaves the user offline there, and 上线 logs in again;
  // the tray shows offline already.
  if (PanelInSight()) {
    TopPanel().SetShowState(0);
  } else {
    ShowLoginPage();
    if (!IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
  }
  if (!text.empty()) ShowBox(text);
  GiveKeysToLoginForm();
}

bool CMurmoraDlg::PanelInSight() const { return topPanel_->m_hWnd && !topPanel_->isHidden(); }

void CMurmoraDlg::GiveKeysToLoginForm() {
  // The fields were disabled for the attempt: the window had no widget for
  // the keys left, and what the user typed next went nowhere.
  if (!loginPage_->m_hWnd || loginPage_->isHidden()) return;
  CLogginDlg& form = loginPage_->Form();
  form.UpdateData(TRUE);
  // The number is kept (in the list, or in the plain field while no
  // account is stored): what the user types next is the password.
  CWnd* password = form.GetDlgItem(IDC_LOGIN_PASSWORD);
  if (password && (!form.m_strNumber.empty() || !form.m_strPlainNumber.empty())) password->SetFocus();
  else loginPage_->FocusForm();
}

bool CMurmoraDlg::TrayShown() { return trayAdded_ && SystemTrayPresent(); }

void CMurmoraDlg::OnTrayNotify(LPARAM mouse) {
  if (mouse == WM_LBUTTONDOWN) {
    if (g_xmpp_client.GetMurState() == 2) session_.OpenInfoCenter(static_cast<const CJabberID*>(nullptr));
  } else if (mouse == WM_LBUTTONDBLCLK) {
    if (!IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
  } else if (mouse == WM_RBUTTONDOWN || mouse == WM_RBUTTONUP) {
    ShowTrayMenu();
  }
}

void CMurmoraDlg::ShowTrayMenu() {
  CMenuEx menu;
  if (!menu.LoadMenu(IDR_MENU_TRAY)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  SetForegroundWindow();
  POINT p;
  GetCursorPos(&p);
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, p.x, p.y, this);
}

BOOL CMurmoraDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_TRAY_LOGOFF:
      Logoff(0);
      return TRUE;
    case ID_TRAY_OPEN:
      if (!IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
      SetForegroundWindow();
      return TRUE;
    case ID_TRAY_EXIT:
      Logoff(1);
      return TRUE;
    default:
      return CDialogXP::OnCommand(wParam, lParam);
  }
}

LRESULT CMurmoraDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PHOTO_READY:
      return OnPhotoReady();
    case WM_TRAY_NOTIFY:
      OnTrayNotify(lParam);
      return 0;
    case WM_HOTKEY:
      if (wParam == WPARAM(kHotKeyId)) session_.OpenInfoCenter(static_cast<const CJabberID*>(nullptr));
      return 0;
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (cds && cds->lpData && cds->cbData <= shell::kMaxForwardBytes)
        OnCopyData(std::string(static_cast<const char*>(cds->lpData), cds->cbData));
      return 0;
    }
    case kMsgSizing:
      OnSizing(UINT(wParam), reinterpret_cast<RECT*>(lParam));
      return TRUE;
    case WM_HELP:
      HtmlHelp(nullptr, GetAppFolder() + "\\zavi.chm");
      return TRUE;
    case WM_OPEN_INFOCENTER:
      if (wParam == 1 && lParam) session_.OpenInfoCenter(reinterpret_cast<const CJabberID*>(lParam));
      return 0;
    case WM_SHELL_DEFERRED:
      RunPostedTask(lParam);
      return 0;
    default:
      break;
  }
  if (g_taskbar_created_msg && msg == g_taskbar_created_msg) {
    // The desktop's tray came back: the icon goes in again.
    if (trayAdded_) {
      trayAdded_ = false;
      AddTrayIcon();
    }
    return 0;
  }
  return CDialogXP::WindowProc(msg, wParam, lParam);
}

void CMurmoraDlg::ClientFailed(const std::string& text) {
  // A login the service refuses goes back to the login form (or, for 上线,
  // leaves the user offline on the panel), as a refused login does; a
  // session that was up ends the program.
  if (link_ == Link::kAttempt || (link_ == Link::kNone && !PanelInSight())) {
    EndLoginAttempt(text);
    return;
  }
  loginPage_->Form().SetLoginUnderWay(false);
  ShowBox(text);
  EndMainDialog(1);
}

void CMurmoraDlg::ConnectionLost(const std::string& text) {
  // A 上线 that loses its connection ends as a failed login: the user
  // stays offline on the panel.
  if (link_ == Link::kAttempt && PanelInSight()) {
    EndLoginAttempt(text);
    return;
  }
  loginPage_->Form().SetLoginUnderWay(false);
  Logoff(0);
  // After a login elsewhere the losses of that stream are not told: its
  // box tells of the end (the next attempt tells its own again).
  if (!suppressDisconnectBox_ && !text.empty()) ShowBox(text);
  GiveKeysToLoginForm();
}

void CMurmoraDlg::ConnectionClosed() {
  if (exitRequested_) EndMainDialog(IDCANCEL);
}

LRESULT CMurmoraDlg::OnPhotoReady() {
  // Without holding the UI thread.
  SetTimer(kTimerPanelRepaint, 100);
  return 0;
}

void CMurmoraDlg::OnCopyData(const std::string& text) {
  if (g_xmpp_client.GetMurState() == 2) {
    HandleCommandLine(text);
    return;
  }
  pendingCommandLine_ = text;
  ShowWindow(SW_SHOWNORMAL);
  SetForegroundWindow();
}

int CMurmoraDlg::HandleCommandLine(const std::string& text) {
  CJabberID jid;
  if (!shell::ParseChatCommand(text, jid)) return 0;
  if (!session_.OpenConversation(jid)) {
    ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
  }
  return 1;
}

void CMurmoraDlg::ShowContactCard(const std::string& jid, const POINT* point, int leftOf) {
  const CJabberID who(jid.c_str());
  std::string mood;
  if (!who.User().empty() && who.Partial() == g_jid.Partial() && g_xmpp_client.GetShowState() != 0) {
    mood = g_user_record.Sign;
  } else {
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    const int index = roster->Find(who, 0);
    if (index >= 0 && roster->GetShow(index) != 0) {
      const char* m = roster->GetMood(index);
      mood = m ? m : "";
    }
  }
  int lines = 0;
  if (!mood.empty()) {
    CClientDC dc(this);
    if (GetFont()) dc.SelectObject(GetFont());
    lines = shell::ContactCardLines(dc.GetTextExtent("近况：" + mood).cx);
  }
  if (!card_) {
    card_ = neighbours::MakeContactCard();
    if (!card_) return;
    card_->Create(CRect(0, 0, shell::kCardWidth, shell::kCardHeight));
  }
  CWnd* wnd = card_->GetWnd();
  if (wnd && wnd->m_hWnd) {
    wnd->ShowWindow(SW_HIDE);
    CRect now, main;
    wnd->GetWindowRect(&now);
    GetWindowRect(&main);
    const CRect work = GetWorkArea();
    const int px = point ? point->x : 0, py = point ? point->y : 0;
    const shell::ScreenRect r = shell::PlaceContactCard(
        {now.left, now.top, now.right, now.bottom}, point ? &px : nullptr, point ? &py : nullptr, leftOf != 0,
        main.right, {work.left, work.top, work.right, work.bottom}, lines);
    wnd->MoveWindow(r.left, r.top, r.Width(), r.Height());
  }
  if (g_xmpp_client.GetMurState() != 2) {
    // Offline the service is asked nothing (the question could not go out,
    // and its wait would take the next login's answer): the own card shows
    // the stored profile, another contact's is refused.
    if (!who.User().empty() && who.Partial() == g_jid.Partial()) ShowCard(StoredOwnCard());
    else ShowBox(kCardOfflineText);
    return;
  }
  session_.ExpectCard(jid);
  g_xmpp_client.GetRoster()->GetVcard(jid.c_str());
}

namespace {
// A window of the session that ends: a modal one ends as cancelled, a
// modeless one goes.
void CloseSessionWindow(CWnd* w) {
  if (!w || !w->m_hWnd) return;
  auto* dialog = qobject_cast<CDialog*>(w);
  if (dialog && dialog->IsModalRunning()) dialog->EndDialog(IDCANCEL);
  else w->DestroyWindow();
}
}  // namespace

void CMurmoraDlg::ShowLoginPage() {
  if (topPanel_->m_hWnd) topPanel_->ShowWindow(SW_HIDE);
  loginPage_->ShowWindow(SW_SHOW);
  loginPage_->Form().ResetForm();
  // The keyboard goes to the form (the number kept, to the password), not
  // to the hidden panel that had it last: the window gives the keys back
  // to that widget when it is active again.
  loginPage_->FocusForm();
  LayoutChildren();
}

void CMurmoraDlg::ClearSession() {
  // A dialog of the session open over the main window (the settings, a
  // search's criteria, the contact picker, a box) would act for an account
  // that is gone: it ends as if cancelled, whatever ended the session (a
  // lost connection, a login elsewhere, 注销 from the tray). A session that
  // has ended already has none left: what is open now (the box that tells
  // of that end) stays until it is answered.
  const bool live = link_ != Link::kNone;
  link_ = Link::kNone;
  if (live) EndModalLoops(this);
  // An automatic login not started yet is not started any more.
  autoLoginPending_ = false;
  if (topPanel_->m_hWnd) topPanel_->SetShowState(0);
  // The nickname and signature shown stay: after 脱机 the panel still
  // shows the same account (the next login shows the number and the
  // prompt until its own vCard says more).
  // The card shows someone of the session that ends.
  if (card_ && card_->GetWnd() && card_->GetWnd()->m_hWnd) card_->GetWnd()->ShowWindow(SW_HIDE);
  // The search's answers were the session's (their buttons would add a
  // contact to whichever account is online next): the window goes. So do
  // the criteria the results' "上一步" shows (modeless): their search would
  // go out for whichever account is online next.
  if (searchResults_) CloseSessionWindow(searchResults_->GetWnd());
  if (searchCriteria_) CloseSessionWindow(searchCriteria_->GetWnd());
  // The tray no longer names the account.
  if (trayTip_ != "Zavi") SetTrayTip("Zavi");
  // A slide-in tells of a record of this account's history; its link
  // would open that record's id in the next account's.
  for (auto& box : titleBoxes_)
    if (box && box->m_hWnd) box->OnCancel();
  ContactPanel().ClearChecked();
  ContactPanel().ClearContacts();
  // The strangers and the blacklist are the account's: the next account
  // logged in here sees its own (the roster forgets both at the log-out).
  ContactPanel().ClearStrangers();
  ContactPanel().ClearBlacklist();
  session_.Clear();
  // Another program may log this account in from now on.
  accountLock_.Release();
}

int CMurmoraDlg::PendingCount() const { return session_.Pending().GetCount(); }
void CMurmoraDlg::SetNickRefreshPending(const std::string& jid) { session_.ExpectNickRefresh(jid); }
void CMurmoraDlg::ClearVoiceQueue() { session_.Voice().ClearWaiting(); }
int CMurmoraDlg::ChosenAutoReply() const { return GetAutoReplyIndex(); }
void CMurmoraDlg::SetChosenAutoReply(int index) { SetAutoReplyIndex(index); }

void CMurmoraDlg::Logoff(int exit) {
  if (!exit) {
    ClearSession();
    g_xmpp_client.Logout();
    g_nevaro_client.Disconnect();
    UpdateTrayIcon();
    ShowLoginPage();
    if (!IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
    return;
  }
  if (ShowMessageBox(this, "你真的要离开吗？", "Zavi", MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  if (!AcceptLossOnExit()) return;
  // Whatever dialog runs a loop of its own (the settings, a search, a box
  // of another window) ends with the program.
  EndModalLoops(this);
  if (g_xmpp_client.GetMurState() == 2) {
    exitRequested_ = true;
    ShowWindow(SW_HIDE);
    ClearSession();
    g_xmpp_client.Logout();
    g_nevaro_client.Disconnect();
    CloseOtherActiveWindow();
    UpdateTrayIcon();
    return;
  }
  CloseOtherActiveWindow();
  EndMainDialog(IDCANCEL);
}

namespace {
// What the history can keep neither in record.db nor in the held file.
std::string LossText(size_t count, const std::string& why) {
  return "聊天记录仍无法保存（" + why + "），临时文件也无法写入：有 " + std::to_string(count) +
         " 条消息没能保存到聊天记录中";
}
}  // namespace

bool CMurmoraDlg::AcceptLossOnExit() {
  // Asked again when more came while the question was open. The count is
  // the whole count: what a run of losses going on gave up already, with
  // what waits and would be lost now.
  // What the user is told here, the end of the session does not tell again.
  CMessageStore& store = session_.MessageStore();
  size_t asked = 0;
  for (;;) {
    const CMessageStore::Losses loss = store.KeepWaiting();
    if (loss.Whole() <= asked) {
      store.LossesTold(asked);
      return true;
    }
    if (loss.waiting == 0) {
      // Leaving loses nothing more; the user hears of what is lost here,
      // since the ending program shows nothing after this.
      ShowMessageBox(this, CMessageStore::RunLostNotice(loss.lost), "Zavi", MB_OK | MB_ICONWARNING);
      store.LossesTold(loss.Whole());
      return true;
    }
    const std::string rest = loss.lost ? "，其中 " + std::to_string(loss.lost) + " 条已经丢失，其余的现在退出也将丢失。"
                                       : std::string("，现在退出，它们将会丢失。");
    const std::string text = LossText(loss.Whole(), StoreFailureReason(loss.rc)) + rest + "\r\n仍然要退出吗？";
    if (ShowMessageBox(this, text, "Zavi", MB_YESNO | MB_ICONWARNING) != IDYES) return false;
    asked = loss.Whole();
  }
}

void CMurmoraDlg::ExitNow() {
  exitRequested_ = true;
  // Nobody can be asked: what cannot be kept is said where the program's
  // starter sees it.
  if (const CMessageStore::Losses loss = session_.MessageStore().KeepWaiting(); loss.Whole()) {
    const std::string text = loss.waiting ? CMessageStore::LostNotice(loss.rc, loss.Whole())
                                          : CMessageStore::RunLostNotice(loss.lost);
    std::fprintf(stderr, "zavi: %s\n", AnsiToUtf8(text).c_str());
  }
  if (g_xmpp_client.GetMurState() == 2) {
    ShowWindow(SW_HIDE);
    ClearSession();
    g_xmpp_client.Logout();
    g_nevaro_client.Disconnect();
  }
  CloseOtherActiveWindow();
  EndMainDialog(IDCANCEL);
}

void CMurmoraDlg::CloseOtherActiveWindow() {
  // A modal box or dialog left open would keep its own loop running after
  // the main dialog has ended.
  QWidget* active = QApplication::activeModalWidget();
  if (!active) active = QApplication::activeWindow();
  if (!active || active == this || active->window() == window()) return;
  if (CWnd* wnd = CWnd::FromWidget(active); wnd && wnd->m_hWnd)
    wnd->SendMessage(WM_CLOSE);
  else
    active->close();
}

void CMurmoraDlg::OnCancel() {
  if (g_user_record.FalseClose) {
    ShowWindow(SW_HIDE);
    return;
  }
  Logoff(1);
}

void CMurmoraDlg::EndMainDialog(int result) {
  EndDialog(result);
  // A dialog opened meanwhile would keep its loop, and the program, running.
  EndModalLoops(this);
  if (onEnded_) onEnded_(result);
}
