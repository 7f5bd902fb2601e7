// The main window, the frame of the logged-in session (Session.h): it hosts
// the login page and the top panel, keeps the tray icon, the hot key, the
// idle and blink timers, the slide-in notices and the window position,
// starts the XMPP client with the session as its host, forwards command
// lines of a second start, runs the log-off and exit roads, and shows what the
// session tells it (IMainWindow).
//
// Threads: everything runs on the UI thread; Post carries work here from
// any thread.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/session/ShellLogic.h"
#include "app/store/AccountLock.h"
#include "app/store/AutoLoginDB.h"
#include "app/store/Records.h"
#include "app/ui/Services.h"
#include "app/session/Neighbours.h"
#include "app/session/PictureManage.h"
#include "app/uikit/DialogXP.h"

class LoginWnd;
class FunctionVessel;
class CTitleBox;
class CTitleBoxView;
class IMessageView;
class Session;

// Message numbers of the main window.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 104;
constexpr UINT WM_SHOW_REQUEST = WM_USER + 110;
constexpr UINT WM_OPEN_INFOCENTER = WM_USER + 112;
// Work handed to the UI thread (a queued road, a location-client event).
constexpr UINT WM_SHELL_DEFERRED = WM_USER + 150;
// The system's sizing message: wParam the dragged edge (shell::SizingEdge),
// lParam the RECT* of the window, corrected in place.
constexpr UINT kMsgSizing = 0x0214;

// Timers and ids.
constexpr UINT kTimerTrayBlink = 4001;
constexpr UINT kTimerIdle = 4002;
constexpr UINT kTimerPanelRepaint = 4003;
constexpr UINT kTimerAfterFirstPaint = 4004;
// The session's wait for the login's own vCard (Session::kOwnVcardWaitMs).
constexpr UINT kTimerOwnVcard = 4005;
// The longest the work that waits for the login page to be painted (the
// tray icon, the automatic login, the main panel) waits for it.
constexpr UINT kAfterFirstPaintLatestMs = 300;
constexpr int kHotKeyId = 10001;
constexpr UINT kIdLoginPage = 4000;
constexpr UINT kIdTopPanel = 4001;
constexpr UINT ID_TRAY_LOGOFF = 12781;
constexpr UINT ID_TRAY_OPEN = 12783;
constexpr UINT ID_TRAY_EXIT = 12785;
constexpr UINT IDD_MURMORA_DIALOG = 102;
constexpr int kMainMinWidth = 240, kMainMinHeight = 400;

class CMurmoraDlg : public CDialogXP, public IMainWindow {
  Q_OBJECT

 public:
  // The session lives longer than the window; the window attaches it to the
  // libraries when its login page is made and detaches it in DetachAll.
  explicit CMurmoraDlg(Session& session, CWnd* parent = nullptr);
  ~CMurmoraDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;

  // The frame.
  int StartLogin();
  void RestartIdleTimer();
  int SetHotKey(const std::string& text) override;
  void Logoff(int exit) override;
  // The system asks the program to end (a terminating signal): as the
  // exit of the menu, without its question. What the history holds in
  // memory is stored first; what it can keep nowhere is written, with the
  // count, to the standard error.
  void ExitNow();
  void ClearSession();

  // The windows of the main menu and the panel's buttons.
  // "查看聊天记录": the history dialog, made on first use, reset and shown.
  void OpenHistory();
  // "查找在线联系人": the results of every online user, modal.
  void FindOnline();
  // "添加": the search criteria reset and run modally; after OK the results
  // window shows the answers.
  void FindContact();
  // "个人设置": the settings dialog, modal; on OK the idle timer restarts.
  void OpenSettings();
  int HandleCommandLine(const std::string& text);
  // The contact card of a JID: hidden, placed by the point (see
  // shell::PlaceContactCard) and sized for its mood line, then filled and
  // shown when the JID's vCard arrives.
  void ShowContactCard(const std::string& jid, const POINT* point, int leftOf) override;
  void SetNickRefreshPending(const std::string& jid) override;
  void StopTrayAfterReading() override;
  void OpenContentPage(const std::string& address) override;
  void ShowOwnNickName(const std::string& nick) override;
  bool OwnVcardUnknown() override;
  void OwnQuestionSent() override;
  void Repaint() override { Invalidate(); }
  IContactPanel& ContactPanel() override;
  IRoomPanel& RoomPanel() override;
  ICmsPage& CmsPage() override;
  CIconMap* PanelIcons() override;
  CAutoLoginDB* AutoLoginAccounts() override { return &autoLogin_; }
  // The card, null until first shown.
  IContactCard* ContactCard() { return card_.get(); }
  void OnCopyData(const std::string& text);
  // The own photo has arrived: the top panel repaints a little later.
  LRESULT OnPhotoReady();
  // Detaches every listener and stops the library and location threads;
  // nothing reaches this window afterwards. Called before it is destroyed.
  void DetachAll();

  // The slide-in's link: opens the notice's conversation, clears what it
  // had pending and updates the tray; the box closes afterwards.
  void OnNoticeAction(CTitleBoxView& notice);

  // ---- what the session tells the frame (IMainWindow) ----
  void ShowBox(const std::string& text) override { ShowBox(text, MB_OK | MB_ICONWARNING); }
  void ShowNote(const std::string& text) override;
  void Alert(const std::string& text) override;
  void SessionOpened(const std::string& user) override;
  void LoginRefused(const std::string& text) override;
  void ClientFailed(const std::string& text) override;
  void LoginUnreachable(const std::string& text) override { EndLoginAttempt(text); }
  void ConnectionLost(const std::string& text) override;
  void ConnectionClosed() override;
  void ShowMainPanel() override;
  void ShowOwnShowState(int show) override;
  int OwnShowState() override;
  void ShowOwnSignature(const std::string& sign) override;
  void RedrawOwnInfo() override;
  void StartTrayFlash() override;
  void StopTrayFlash() override;
  void UpdateTrayIcon() override;
  bool TrayShown() override;
  void AskAttention() override;
  void ShowMessagePopup(const ChatMessageRecord& record) override;
  void ShowNoticePopup(const ViewMessageRecord& record) override;
  void ShowOnlineNotice(const std::string& jid, int face, const std::string& text) override;
  void ComeForward() override;
  void LoggedInElsewhere(const std::string& text) override;
  void OfferNewVersion(const std::string& version, const std::string& link, bool force) override;
  void ShowSearchHit(const VcardInfo& hit, bool onlyWhenShown) override;
  void ShowCard(const VcardInfo& card) override;
  HWND CardHandle() override;
  void WaitForOwnVcard(unsigned ms) override;
  void EndOwnVcardWait() override;
  // Null once detached: the session and its helpers are done with it.
  HWND Handle() override { return detached_ ? nullptr : m_hWnd; }

  // Runs fn on the UI thread after what is under way now (a Parse) returns.
  void RunLater(std::function<void()> fn);

  // State for the other windows and tests.
  LoginWnd* GetLoginPage() { return loginPage_.get(); }
  FunctionVessel* GetTopPanel() { return &TopPanel(); }
  CAutoLoginDB& StoredAccounts() { return autoLogin_; }
  int GetTrayIndex() const { return trayIndex_; }
  bool IsBlinking() const { return blinking_; }
  bool ExitRequested() const { return exitRequested_; }
  const std::string& PendingCommandLine() const { return pendingCommandLine_; }
  // The command line this program started with: it waits for the login.
  // Set before the window is made.
  void SetStartCommandLine(const std::string& text) { startCommandLine_ = text; }
  int PendingCount() const;
  // The automatic reply chosen in the status menu (-1 none).
  int ChosenAutoReply() const;
  void SetChosenAutoReply(int index);
  // The automatic playback was turned off: nothing queued plays.
  void ClearVoiceQueue() override;
  CTitleBox* NoticeSlot(int slot) { return slot >= 1 && slot <= 5 ? titleBoxes_[slot - 1].get() : nullptr; }
  // The result given to EndDialog, or -1 while the dialog runs.
  int EndResult() const { return IsEnded() ? result_ : -1; }
  // Called when the dialog ends (main ends the program).
  void SetOnEnded(std::function<void(int)> fn) { onEnded_ = std::move(fn); }
  // One login per account among the programs of this data folder: a login
  // first takes the account's lock (held until the session ends). An
  // account that another program holds is refused with a box, and then the
  // handler is told the holder's process id (0: unknown) to bring it
  // forward.
  bool ClaimAccount(const std::string& number);
  void SetAccountHeldHandler(std::function<void(int holderPid)> fn) { onAccountHeld_ = std::move(fn); }
  const std::string& ClaimedAccount() const { return accountLock_.User(); }
  // "上线" of a user who went offline: the same account logs in again,
  // once this program holds it again (false: refused, or the login could
  // not start).
  bool LogInAgain();

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnMove(int x, int y) override;
  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;
  void OnSysCommand(UINT id, LPARAM lParam) override;
  void OnGetMinMaxInfo(MINMAXINFO* info) override;
  // Keeps a resized window between the minimum size and the work area.
  void OnSizing(UINT edge, RECT* rect);
  // F1 asks for help (WM_HELP).
  BOOL PreTranslateMessage(MSG* msg) override;

 private:
  void LoadAvatarLists();
  void LoadTrayIcons();
  // Puts the program's icon in the tray (once), with the icon and tip the
  // session has reached by then.
  void AddTrayIcon();
  void SetTrayIcon(int index);
  // The tray icon's tip: the logged-in number, or the program's name.
  void SetTrayTip(const std::string& tip);
  void OnTrayNotify(LPARAM mouse);
  void ShowTrayMenu();
  void WritePosition();
  void RestorePosition();
  void LayoutChildren();
  void OnIdleCheck();
  void ShowLoginPage();
  void ShowBox(const std::string& text, UINT type, const std::string& caption = "Zavi");
  // Every login attempt starts here: the XMPP client's login.
  int BeginLogin(const std::string& number, const std::string& password, const std::string& resource);
  // Messages the history can keep nowhere: the user is told how many
  // before leaving, and may stay (false).
  bool AcceptLossOnExit();
  // A login that cannot go on: back to the login form, with the text (a
  // 上线 of the panel leaves the user offline on the panel instead).
  void EndLoginAttempt(const std::string& text);
  // The panel is in sight (logged in, or offline after 脱机).
  bool PanelInSight() const;
  // The login form as after an attempt that ended, with the keys at its
  // password (the number kept), when the login page is in sight.
  void GiveKeysToLoginForm();
  // Closes the program's active window when it is not the main one (a
  // modal box or dialog), so that its loop ends with the program.
  void CloseOtherActiveWindow();
  void EndMainDialog(int result);
  // Posts work to the UI thread (any thread).
  void Post(std::function<void()> fn);
  // The main window's panel (head, tabs, contacts, rooms, community). The
  // login page needs none of it: it is made right after the login page is
  // first on screen, or when something asks for it first; made hidden.
  FunctionVessel& TopPanel();
  void OnPaint() override;
  // What the login page does not need, once it is on screen (or
  // kAfterFirstPaintLatestMs after the window was made, for a window that is
  // not painted, such as one on another desktop): the window and tray icons,
  // the stored account's automatic login, the faces, the main panel. Once.
  void AfterFirstPaint();
  void StartAutoLogin();

  Session& session_;
  std::unique_ptr<LoginWnd> loginPage_;
  std::unique_ptr<FunctionVessel> topPanel_;
  bool afterFirstPaint_ = false;
  bool autoLoginPending_ = false;
  CAutoLoginDB autoLogin_;
  std::unique_ptr<ISearchCriteria> searchCriteria_;
  std::unique_ptr<ISearchResults> searchResults_;
  std::unique_ptr<IContactCard> card_;
  std::array<HICON, 7> trayIcons_{};
  bool blinking_ = false;
  int trayIndex_ = 1;
  bool trayAdded_ = false;
  std::string trayTip_ = "Zavi";
  std::array<std::unique_ptr<CTitleBox>, 5> titleBoxes_;
  bool exitRequested_ = false;
  std::string startCommandLine_;
  std::string pendingCommandLine_;
  bool suppressDisconnectBox_ = false;
  // What the end of the client's stream ends: nothing (no login under way,
  // the session ended already), a login attempt, or the logged-in session.
  enum class Link { kNone, kAttempt, kSession };
  Link link_ = Link::kNone;
  shell::AutoAwayLogic autoAway_;
  std::function<void(int)> onEnded_;
  std::function<void(int)> onAccountHeld_;
  AccountLock accountLock_;
  bool detached_ = false;
  bool layingOut_ = false;
};
