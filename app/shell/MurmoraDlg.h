// The main window and the controller of the program: it hosts the login
// page and the top panel, keeps the tray icon, the hot key, the idle and
// blink timers and the window position, receives the XMPP library's window
// messages, forwards command lines of a second start, runs the log-off and
// exit roads, and listens to the roster, the chat rooms, the service
// directory and the location client.
//
// Threads: everything runs on the UI thread. The location client calls its
// listener on its own threads; those calls copy their texts and post the
// work to this window, so their effects run here, in order. Message boxes
// and roads a roster event starts while CXMPPClient::Parse runs are queued
// and run after Parse has returned.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/session/ShellLogic.h"
#include "app/session/SessionInbox.h"
#include "app/store/AccountLock.h"
#include "app/store/AutoLoginDB.h"
#include "app/store/MessageStore.h"
#include "app/store/Records.h"
#include "app/ui/Services.h"
#include "app/session/Neighbours.h"
#include "app/session/PictureManage.h"
#include "app/session/UnconfirmedSends.h"
#include "app/session/VoiceState.h"
#include "app/uikit/DialogXP.h"
#include "nevaro/NevaroListener.h"
#include "xmpp/XMPPChatRoomListener.h"
#include "xmpp/XMPPCommunity.h"
#include "xmpp/XMPPRosterListener.h"

class LoginWnd;
class FunctionVessel;
class CTitleBox;
class CTitleBoxView;
class IMessageView;

// Message numbers of the main window.
constexpr UINT WM_TRAY_NOTIFY = WM_USER + 104;
constexpr UINT WM_SHOW_REQUEST = WM_USER + 110;
constexpr UINT WM_OPEN_INFOCENTER = WM_USER + 112;
// The texts of a login that cannot start and of a dead polling session.
constexpr const char* kAllocFailedText = "无法连接到服务器，请检查网络设置后重试";
constexpr const char* kConnectionLostText = "与服务器的连接已断开";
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
// The record range of a chat window opened without unread records.
constexpr int kOpenWithoutRecords = 0x0FFFFFFF;

class CMurmoraDlg : public CDialogXP,
                    public XMPPRosterListener,
                    public XMPPCommunityListener,
                    public XMPPChatRoomListener,
                    public IMainWindow {
  Q_OBJECT

 public:
  explicit CMurmoraDlg(const std::string& dataFolder, CWnd* parent = nullptr);
  ~CMurmoraDlg() override;

  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override;

  // The frame.
  int StartLogin();
  void StartTrayFlash();
  void StopTrayFlash();
  void UpdateTrayIcon();
  void RestartIdleTimer();
  int SetHotKey(const std::string& text) override;
  void Logoff(int exit);
  // The system asks the program to end (a terminating signal): as the
  // exit of the menu, without its question. What the history holds in
  // memory is stored first.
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
  // The search state's vCard-pending flag, owned by the search dialogs
  // (null: the dialog's own).
  void SetSearchVcardFlag(bool* flag) { searchVcardFlag_ = flag ? flag : &searchVcardPending_; }
  bool& SearchVcardPending() { return *searchVcardFlag_; }
  int HandleCommandLine(const std::string& text);
  // The contact card of a JID: hidden, placed by the point (see
  // shell::PlaceContactCard) and sized for its mood line, then filled and
  // shown when the JID's vCard arrives.
  void ShowContactCard(const std::string& jid, const POINT* point, int leftOf) override;
  void SetNickRefreshPending() override { nickRefreshPending_ = true; }
  void StopTrayAfterReading() override;
  void OpenContentPage(const std::string& address) override;
  void ShowOwnNickName(const std::string& nick) override;
  void Repaint() override { Invalidate(); }
  IContactPanel& ContactPanel() override;
  IRoomPanel& RoomPanel() override;
  ICmsPage& CmsPage() override;
  CIconMap* PanelIcons() override;
  CAutoLoginDB* AutoLoginAccounts() override { return &autoLogin_; }
  // The card, null until first shown.
  IContactCard* ContactCard() { return card_.get(); }
  void OnCopyData(const std::string& text);
  LRESULT OnXmppNotify(WPARAM code, LPARAM lParam);
  // The library's events in the order they came: a stanza waits for its
  // slice, and an event that follows waiting stanzas waits behind them.
  void HandleXmppEvent(int code, const std::string& text);
  // Shows the roster items pushed since the last time, together.
  void ShowRosterItems();
  static constexpr size_t kRosterItemsPlacedOneByOne = 16;
  LRESULT OnXmppQuery(WPARAM wParam, LPARAM lParam);
  // Detaches every listener and stops the library and location threads;
  // nothing reaches this window afterwards. Called before it is destroyed.
  void DetachAll();

  // Received conversations.
  void OnRecvMessage(ChatMessageRecord& record, int store);
  void OnRecvMessage(ViewMessageRecord& record, int store);
  void NotifyPending(int isSystem, int isVoice);
  int OpenInfoCenter(const CJabberID* jid);
  int OpenInfoCenter(IMessageView* view);
  IMessageView* CreateMessageView(int viewKind, const CJabberID& jid, int firstId, int lastId);
  void AutoReply(const MessageRecord& record, const char* body);
  void AddStranger(const CJabberID& jid, int checkRoster);
  void DeleteStranger(const CJabberID& jid);
  void PlayNextQueuedAudio();
  void PlayInAudioWindow(int id);
  void ShowMessagePopup(const std::string& fullJid, const ChatMessageRecord& record);
  void ShowNoticePopup(const std::string& fullJid, const ViewMessageRecord& record);
  void ShowOnlineNotice(const std::string& jid, int face, const std::string& text);
  // The slide-in's link: opens the notice's conversation, clears what it
  // had pending and updates the tray; the box closes afterwards.
  void OnNoticeAction(CTitleBoxView& notice);
  int CanAutoPlay() const;
  // The view window of the own-JID window (made when absent), which hears
  // the voice library while nothing records or plays; null without one.
  HWND OwnAudioWindowHandle();

  // Sends the own presence with the stored profile (Part of every road that
  // changes the own state).
  void SendOwnPresence(int show, const char* status, const char* nick = nullptr, const char* time = "",
                       const char* desc = "");

  // Runs fn on the UI thread after what is under way now (a Parse) returns.
  void RunLater(std::function<void()> fn);

  // State for the other windows and tests.
  LoginWnd* GetLoginPage() { return loginPage_.get(); }
  FunctionVessel* GetTopPanel() { return &TopPanel(); }
  CAutoLoginDB& StoredAccounts() { return autoLogin_; }
  CMessageStore& MessageStore() { return messageStore_; }
  // The own texts the server has not answered since they went out.
  UnconfirmedSends& Unconfirmed() { return unconfirmed_; }
  // The session's voice channel and the voice records waiting to play.
  VoiceState& Voice() { return voice_; }
  int GetTrayIndex() const { return trayIndex_; }
  bool IsBlinking() const { return blinking_; }
  bool ExitRequested() const { return exitRequested_; }
  const std::string& PendingCommandLine() const { return pendingCommandLine_; }
  int PendingCount() const;
  bool RosterLoaded() const { return rosterLoaded_; }
  bool NevaroLoggedIn() const { return nevaroLoggedIn_; }
  // The automatic reply chosen in the status menu (-1 none).
  int ChosenAutoReply() const;
  void SetChosenAutoReply(int index);
  // The automatic playback was turned off: nothing queued plays.
  void ClearVoiceQueue() override { voice_.ClearWaiting(); }
  CTitleBox* NoticeSlot(int slot) { return slot >= 1 && slot <= 5 ? titleBoxes_[slot - 1].get() : nullptr; }
  // The result given to EndDialog, or -1 while the dialog runs.
  int EndResult() const { return IsEnded() ? result_ : -1; }
  // Called when the dialog ends (main ends the program).
  void SetOnEnded(std::function<void(int)> fn) { onEnded_ = std::move(fn); }
  // The session's transfer libraries (attachments, voice): started for the
  // user at each login and stopped at log-off. The program binds them;
  // unset, a session has none.
  void SetSessionMedia(std::function<void(const std::string& user)> start, std::function<void()> stop) {
    startMedia_ = std::move(start);
    stopMedia_ = std::move(stop);
  }
  // One login per account among the programs of this data folder: a login
  // first takes the account's lock (held until the session ends). An
  // account that another program holds is refused with a box, and then the
  // handler is told the holder's process id (0: unknown) to bring it
  // forward.
  bool ClaimAccount(const std::string& number);
  void SetAccountHeldHandler(std::function<void(int holderPid)> fn) { onAccountHeld_ = std::move(fn); }
  const std::string& ClaimedAccount() const { return accountLock_.User(); }

  // ---- XMPPRosterListener ----
  void OnLogin() override;
  void OnLoginError(int code, const char* text, const char* mobile) override;
  void OnOtherIMOnline(const char* gateway) override;
  void OnOtherIMError(const char* gateway, int code, const char* text) override;
  void OnRosterLoaded() override;
  void TraceContactsShown();
  void OnRosterItem(const char* jid, DWORD id) override;
  void OnVcardError(const char* text, int code) override;
  void OnSearchEmpty() override;
  void OnInviteError(const char* text, int code) override;
  void OnBlacklistError(const char* text, int code) override;
  void OnVcard(const VcardInfo& vcard, const char* ownVcard) override;
  void OnSearchItem(const VcardInfo& hit) override;
  void OnOtherIMOffline(const char* gateway, const char* status) override;
  void OnPresence(const char* jid) override;
  void OnContactOnline(const char* jid) override;
  void OnSubscribeRequest(const char* jid, const char* status, const char* answer) override;
  void OnSubscribed(const char* jid) override;
  void OnUnsubscribed(const char* jid, const char* status) override;
  void OnSubscribeError(const char* jid, int code, const char* text) override;
  void OnLoginElsewhere(const char* status) override;
  int OnExtern(const char* from, const char* cc, iksubtype subtype, const char* body, char type,
               int server, int session, unsigned short message, const char* key,
               const char* host, const char* stamp, int length, const char* error) override;
  void OnMessage(const char* from, const char* cc, iksubtype subtype, const char* body,
                 const char* error, const char* stamp, const char* link, int linkKind,
                 int systemInvite) override;
  void OnOtherIMItemRemoved(const char* jid, DWORD data) override;
  void OnCheckVersion(const char* action, VerInfo* info, const char* message, const char* code,
                      const char* url, int session, unsigned short messageId, const char* key,
                      int contentMessage) override;
  void OnProtectPhone(const char* phone, const char* error) override {}
  void OnNevaroLocation(const char* x, const char* y, const char* visible, const char* time,
                        const char* desc) override;
  void OnBlockStranger(const char* action, const char* type, const char* value) override;
  void OnBlacklistLoaded() override;
  void OnBlacklistChanged() override;
  void OnKickoffError(const char* id) override;
  void OnKickoffState(const char* jid, int kickoff) override;
  void OnKickoffResult(const char* id) override;
  void OnForbidKeyError(const char* id) override;
  void OnForbidKeySet() override;
  void OnChangePassword(int ok) override;
  void OnSessionOut() override {}
  void OnSubscribeHint(const char* hint, const char* pass) override;
  void OnSubscribeHintError(const char* text, int code) override;
  void OnPresenceError(const char* jid, const char* hint) override;
  void OnPicKey(const char* user, int pic, int reserved) override;
  // Asks the photo service for the user's pictures: 16 and 48 pixels for
  // window, 96 pixels for none.
  void RequestPictures(const char* user, int pic, HWND window);

  // ---- XMPPChatRoomListener ----
  void OnRoomList() override { RoomPanel().RefreshRooms(); }
  void OnRoomCreated(const char* room) override {}
  void OnRoomMember(const char* room, const char* nick, int icon, int image, int present) override;
  void OnRoomError(const char* room, const char* nick, const char* id, int code,
                   const char* text) override;
  void OnRoomSetting(const char* room, tag_RoomInfo* info) override {}
  void OnRoomSettingSaved(const char* room, int ok) override {}
  void OnForbidNick(const char* room, const char* value) override {}
  void OnForbidJID(const char* room, const char* value) override {}
  void OnForbidWord(const char* room, const char* value) override {}

  // ---- XMPPCommunityListener ----
  void OnCommunityList() override;

  // ---- location client: its listener (NevaroListener(), below) copies
  // every call and runs these on the UI thread, in order ----
  void OnNevaroLogin();
  void OnLocation(const std::string& x, const std::string& y);
  void OnNewBlog(const std::string& jid, const std::string& unread);
  void OnPortrait(const std::string& result);
  void OnNewBlogEnd();
  // The listener handed to the location client.
  NevaroListener* GetNevaroListener();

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
  // NevaroListener::OnLogin and XMPPRosterListener::OnLogin share a name.
  struct NevaroSide;
  void LoadAvatarLists();
  void LoadTrayIcons();
  // Puts the program's icon in the tray (once), with the icon and tip the
  // session has reached by then.
  void AddTrayIcon();
  void SetTrayIcon(int index);
  void OnTrayNotify(LPARAM mouse);
  void ShowTrayMenu();
  void WritePosition();
  void RestorePosition();
  void LayoutChildren();
  void OnIdleCheck();
  void ShowLoginPage();
  void ShowBox(const std::string& text, UINT type = MB_OK | MB_ICONWARNING,
               const std::string& caption = "Zavi");
  // The error box of a failed request: the server's text, else (with an
  // error code) the program's text for the request; a bare condition
  // without code or text shows nothing.
  void ShowError(const char* text, int code, const char* requestText);
  // A login that cannot go on: back to the login form, with the text.
  void EndLoginAttempt(const std::string& text);
  // The blacklist pane and the strangers who are now blacklisted.
  void RefreshBlacklist();
  // A message's sender that no conversation may come from: the user's own
  // address, a blacklisted user, a room the user is not in (for a chat).
  bool IsRefusedSender(const CJabberID& sender, bool roomMessage);
  // New messages and no tray to show them: the slide-in and the main
  // window's urgency hint.
  bool TrayShown() const;
  // Closes the program's active window when it is not the main one (a
  // modal box or dialog), so that its loop ends with the program.
  void CloseOtherActiveWindow();
  void SystemNotice(const CJabberID& from, int subType, const std::string& message,
                    const char* senderNick);
  void DeliverUnread();
  void EndMainDialog(int result);
  void PlayPrompt(bool system);
  // The own-JID window that owns the voice channel (made when absent).
  IMessageView* OwnAudioWindow();
  // A received voice message: the play manager learns where to fetch it.
  // Registers a received voice message with the voice library; with its key
  // (the 'e' notice: the upload is complete) it is fetched now, so its
  // length shows before it is played.
  void QueueVoiceDownload(int server, int session, unsigned short message, const char* key = nullptr);
  // The multi-recipient window of a record's sender and CC set (made and
  // registered when absent).
  IMessageView* GroupWindow(const MessageRecord& record);
  // The main window's part of the receive road.
  class ReceiveSide;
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

  std::string dataFolder_;
  std::unique_ptr<LoginWnd> loginPage_;
  std::unique_ptr<FunctionVessel> topPanel_;
  bool afterFirstPaint_ = false;
  bool autoLoginPending_ = false;
  CMessageStore messageStore_;
  UnconfirmedSends unconfirmed_;
  VoiceState voice_;
  CAutoLoginDB autoLogin_;
  bool searchVcardPending_ = false, nickRefreshPending_ = false, cardPending_ = false;
  bool* searchVcardFlag_ = &searchVcardPending_;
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
  DWORD lastSound_ = 0;
  ClientStanzaReader stanzaReader_;
  SessionInbox inbox_;  // what the library posts, read in slices
  std::vector<DWORD> rosterItemsChanged_;  // pushed, not shown yet
  bool rosterReloadDue_ = false;           // a push asks for the whole list
  bool rosterRefreshQueued_ = false;
  bool firstVcard_ = false;
  std::string pendingCommandLine_;
  bool suppressDisconnectBox_ = false;
  bool nevaroLoggedIn_ = false, rosterLoaded_ = false;
  // The program's own queries at login, not yet answered: their errors
  // concern nothing the user asked for and are not shown.
  bool blacklistAsked_ = false, subscribeHintAsked_ = false;
  shell::AutoAwayLogic autoAway_;
  std::deque<std::function<void()>> later_;
  std::function<void(int)> onEnded_;
  std::function<void(const std::string&)> startMedia_;
  std::function<void()> stopMedia_;
  std::function<void(int)> onAccountHeld_;
  AccountLock accountLock_;
  std::unique_ptr<NevaroSide> nevaroSide_;
  std::unique_ptr<NevaroPhotoSource> photoSource_;
  std::unique_ptr<CPictureManage> pictures_;
  bool detached_ = false;
  bool layingOut_ = false;
};

// The program's main window while it lives (null before and after), for the
// program itself; every other window reaches it through
// neighbours::MainWindow().
extern CMurmoraDlg* g_main_dialog;
