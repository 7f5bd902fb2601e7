// What the session tells the main window to show: the login page and the
// main panel, the own area, the tray, the boxes and the slide-in notices.
#include <QApplication>

#include "app/session/Globals.h"
#include "app/session/Session.h"
#include "app/session/ShellHelpers.h"
#include "app/shell/FunctionVessel.h"
#include "app/shell/LoginWnd.h"
#include "app/shell/MurmoraDlg.h"
#include "app/shell/TitleBox.h"
#include "app/ui/Services.h"
#include "platform/Clock.h"

namespace {
bool IsHttpUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Gives the keys to the first widget of area that takes them and is in
// sight in window.
void FocusFirstIn(QWidget* area, QWidget* window) {
  for (QWidget* w = area->nextInFocusChain(); w && w != area; w = w->nextInFocusChain())
    if (area->isAncestorOf(w) && w->isVisibleTo(window) && w->isEnabled() && w->focusPolicy() != Qt::NoFocus) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
}
}  // namespace

void CMurmoraDlg::ShowNote(const std::string& text) { ShowMessageBox(this, text, std::string(), MB_OK); }

void CMurmoraDlg::Alert(const std::string& text) { AfxMessageBox(text); }

void CMurmoraDlg::SetTrayTip(const std::string& tip) {
  trayTip_ = tip;
  if (!trayAdded_) return;
  NOTIFYICONDATA nid;
  nid.hWnd = m_hWnd;
  nid.uID = 128;
  nid.uFlags = NIF_TIP;
  nid.szTip = trayTip_;
  Shell_NotifyIcon(NIM_MODIFY, &nid);
}

void CMurmoraDlg::SessionOpened(const std::string& user) {
  // A logged-in-elsewhere notice of an earlier session swallows no box of
  // this one.
  suppressDisconnectBox_ = false;
  link_ = Link::kSession;
  loginPage_->Form().SetStatusText("正在下载好友列表......");
  RestartIdleTimer();
  SetTrayTip("Zavi(" + user + ")");
  if (!pendingCommandLine_.empty()) {
    const std::string text = pendingCommandLine_;
    pendingCommandLine_.clear();
    RunLater([this, text] { HandleCommandLine(text); });
  }
  const std::string hotKey = g_user_record.HotKeyType ? g_user_record.HotKey : std::string("Alt + Z");
  RunLater([this, hotKey] { SetHotKey(hotKey); });
}

void CMurmoraDlg::LoginRefused(const std::string& text) {
  // A refusal when the login had succeeded answers no attempt: the
  // session's stream ended with it, and the session ends as when its
  // connection is lost (the login page, and the service's text).
  if (link_ == Link::kSession) {
    ConnectionLost(text.empty() ? std::string(kConnectionLostText) : text);
    return;
  }
  // An account is stored once a login with it succeeded: a refused number
  // or password is not written to the account file (only what the user
  // took away from it, see CLogginDlg::OnOK), and nothing of the attempt
  // stays behind in the data folder.
  accountLock_.Abandon();
  link_ = Link::kNone;
  // The location login a 上线 started with it ends with the refusal, as
  // with any other end of the attempt.
  g_nevaro_client.Disconnect();
  CLogginDlg& form = loginPage_->Form();
  form.SetLoginUnderWay(false);
  form.ResetForm();
  // 上线 of the panel: the user stays offline, and 上线 logs in again; the
  // tray shows offline already.
  if (PanelInSight()) TopPanel().SetShowState(0);
  GiveKeysToLoginForm();
  RunLater([this, text] {
    ShowBox(text);
    // The corrected password goes where the keys are.
    GiveKeysToLoginForm();
  });
}

void CMurmoraDlg::ShowMainPanel() {
  loginPage_->Form().SetLoginUnderWay(false);
  loginPage_->Animation().Stop();
  loginPage_->Form().EnableControls(TRUE);
  loginPage_->ShowWindow(SW_HIDE);
  TopPanel().ShowWindow(SW_SHOW);
  LayoutChildren();
  // The keys go to the contact list, not to the hidden login field that
  // had them last (the window gives them back to that field when it is
  // active again).
  if (IContactPanel* contacts = TopPanel().ContactPanel())
    if (CWnd* panel = contacts->GetWnd()) FocusFirstIn(panel, this);
}

void CMurmoraDlg::ShowOwnShowState(int show) { TopPanel().SetShowState(show); }
int CMurmoraDlg::OwnShowState() { return TopPanel().GetShowState(); }
void CMurmoraDlg::ShowOwnSignature(const std::string& sign) { TopPanel().SetSignature(sign); }
void CMurmoraDlg::RedrawOwnInfo() { TopPanel().RedrawInfo(); }
void CMurmoraDlg::AskAttention() { QApplication::alert(this); }

void CMurmoraDlg::ComeForward() {
  if (!IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
  SetForegroundWindow();
}

void CMurmoraDlg::LoggedInElsewhere(const std::string& text) {
  // Told once: the service may say it twice (the presence and the
  // stream's error), and a session ended already has nothing to end.
  if (link_ == Link::kNone || suppressDisconnectBox_) return;
  // The loss of the connection that follows (it may have come in the same
  // read, and be told before the log-off below) shows no box of its own.
  suppressDisconnectBox_ = true;
  RunLater([this, text] {
    Logoff(0);
    ShowBox(text);
  });
}

void CMurmoraDlg::OfferNewVersion(const std::string& version, const std::string& link, bool force) {
  const std::string text = force ? "由于服务升级，当前版本已经不能继续使用，现在去官方网站下载新版本吗?"
                                 : "现在最新版本是" + version + "\r\n现在去下载新版本吗?";
  if (ShowMessageBox(this, text, "Zavi提示", MB_YESNO | MB_ICONWARNING) == IDYES && IsHttpUrl(link))
    OpenWebPageInBrowser(link);
  if (force) Logoff(1);
}

void CMurmoraDlg::ShowSearchHit(const VcardInfo& hit, bool onlyWhenShown) {
  if (!searchResults_ || (onlyWhenShown && !searchResults_->IsVisible())) return;
  searchResults_->FormatContactSearchResults(hit);
}

void CMurmoraDlg::ShowCard(const VcardInfo& card) {
  if (!card_) return;
  card_->SetUser(card);
  card_->Show();
}

HWND CMurmoraDlg::CardHandle() { return card_ && card_->GetWnd() ? card_->GetWnd()->m_hWnd : nullptr; }

// ------------------------------------------------------------ slide-ins

namespace {
int PickSlot(std::array<std::unique_ptr<CTitleBox>, 5>& boxes) {
  for (int i = 0; i < 5; ++i)
    if (!boxes[size_t(i)]->m_hWnd || !boxes[size_t(i)]->IsWindowVisible()) return i + 1;
  return 1;
}
}  // namespace

// Puts the box with its right edge 2 pixels inside the work area and its
// bottom on the work area's bottom.
static void PlaceBox(CTitleBox& box) {
  if (!box.CreateBox()) return;
  const CRect work = GetWorkArea();
  const CRect w = box.ScreenRect();
  box.PlaceAt(work.right - w.Width() - 2, work.bottom - w.Height());
}

void CMurmoraDlg::OnNoticeAction(CTitleBoxView& notice) {
  session_.OpenNotice(notice.m_nKind, notice.m_peer, notice.m_nRecordId, notice.m_jids);
}

void CMurmoraDlg::ShowMessagePopup(const ChatMessageRecord& record) {
  const std::string fullJid = record.Sender.Full();
  // A conversation a shown box tells of already: that box counts it.
  for (auto& shown : titleBoxes_)
    if (shown->m_hWnd && shown->TellsOf(record)) {
      shown->AddMessage(record);
      return;
    }
  const int slot = PickSlot(titleBoxes_);
  CTitleBox& box = *titleBoxes_[size_t(slot - 1)];
  PlaceBox(box);
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(fullJid.c_str(), 1);
  box.ShowSystemMessage(slot, fullJid, index >= 0 ? roster->GetFace(index) : 0, record);
}

void CMurmoraDlg::ShowNoticePopup(const ViewMessageRecord& record) {
  const std::string fullJid = record.Sender.Full();
  const int slot = PickSlot(titleBoxes_);
  CTitleBox& box = *titleBoxes_[size_t(slot - 1)];
  PlaceBox(box);
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(fullJid.c_str(), 1);
  box.ShowNotice(slot, fullJid, index >= 0 ? roster->GetFace(index) : 0, record);
}

void CMurmoraDlg::ShowOnlineNotice(const std::string& jid, int face, const std::string& text) {
  const int slot = PickSlot(titleBoxes_);
  CTitleBox& box = *titleBoxes_[size_t(slot - 1)];
  PlaceBox(box);
  box.ShowMessage(slot, jid, face, text);
}
