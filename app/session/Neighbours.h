// How the windows reach each other: the chat windows and the history dialog,
// the contact panel, the room pane and the member pane of a room's chat, the
// search dialogs, the contact card, the settings and contact dialogs, the
// content page, and the main window itself.
//
// No window folder includes another's: each reaches the others only through
// one small interface below. The folders that build the windows implement
// these interfaces and the program registers them (a factory, or for the
// emoticon table and the main window an instance) at start-up. While nothing
// is registered the calls do nothing: a factory answers null, the main
// window and the panels of its tabs answer objects whose operations do
// nothing and answer 0, and a modal dialog that cannot be made counts as
// cancelled.
//
// Everything here belongs to the UI thread. Texts are GBK.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/session/UnconfirmedSends.h"
#include "app/store/Records.h"
#include "core/JabberID.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "xmpp/XMPPServiceTypes.h"

class CAutoLoginDB;
class CIconMap;
class CWnd;
struct RECT;
class CDC;
struct POINT;

// The show request of a chat window frame, posted (never sent) to its handle:
// wParam kChatShow shows or raises the window and marks its queued records
// read, kChatClose destroys it; lParam 0 from the shell.
constexpr UINT WM_CHAT_SHOW_REQUEST = WM_USER + 110;
constexpr WPARAM kChatShow = 1;
constexpr WPARAM kChatClose = 3;
// lParam of kChatClose for a window its sender already let go of in the
// registry that should still ask before it stops a voice message or a
// transfer (a private chat whose member left the room).
constexpr LPARAM kChatCloseAsk = 1;

// Sent by the main dialog to the history dialog after a roster change; the
// dialog reloads its current view when visible.
constexpr UINT WM_HISTORY_ROSTER_CHANGED = WM_USER + 109;

// View kinds of a chat window.
enum : int {
  kViewOwn = 0,      // the own-JID window that owns the voice channel
  kViewSingle = 1,   // one-to-one
  kViewGroup = 2,    // multi-recipient
  kViewRoom = 3,     // chat room
  kViewPrivate = 4,  // private chat inside a room
  kViewRoomOpen = 5, // chat room of type "yes"
  kViewService = 6,  // service or system-message window
};

// The record range of a chat window opened without unread records.
constexpr int kOpenWithoutRecords = 0x0FFFFFFF;

// What the link of a slide-in notice does.
enum : int {
  kNoticeReply = 0,   // "回复": a received message
  kNoticeSystem = 1,  // "查看详情": a system message
  kNoticeStart = 2,   // "发起对话": a contact came online
};

// ----- Conversations and history -----

// The emoticon table: loaded by the main dialog, cleared once it has ended.
class IEmoticonTable {
 public:
  virtual ~IEmoticonTable() = default;
  // Loads the table file and the picture of every entry; on failure the
  // table shows its own message box and stays empty.
  virtual void Load(const std::string& tablePath, const std::string& pictureFolder) = 0;
  virtual void Clear() = 0;
  // The text with every emoticon code replaced by its name in brackets
  // ("[微笑]"), for places that show plain text; a code whose entry has no
  // name stays as it is. Without a table the text comes back unchanged.
  virtual std::string CodesToNames(const std::string& text) const { return text; }
  // The emoticon whose code begins text at `at` (the longest such code),
  // with the code's length in bytes; -1 when none, and without a table.
  virtual int CodeAt(const std::string& text, size_t at, size_t& length) const { return -1; }
  // Draws the picture of emoticon i (the frame it shows now) scaled into
  // rect; nothing when it has none.
  virtual void DrawPicture(CDC* dc, int i, const RECT& rect) const {}
};

// The message view embedded in a chat window frame. Its destructor forgets it
// in the chat-window registry and the pending list, so neither keeps a
// pointer to a destroyed view.
class IMessageView {
 public:
  virtual ~IMessageView();

  // The frame's handle (the target of WM_CHAT_SHOW_REQUEST), null when the
  // view has no window.
  virtual HWND GetFrame() = 0;
  // The view and its frame are visible.
  virtual bool IsShown() = 0;
  // The view's own window (the voice library tells it how a transfer goes),
  // null without one.
  virtual HWND ViewHandle() { return nullptr; }

  // Binds the view to the peer: title, mood, and for view kinds 1, 4 and 6 the
  // recent history.
  virtual void OpenConversation(const CJabberID& peer) = 0;
  // The second JID: the own JID, or the room JID with the own nick.
  virtual void SetPeer(const CJabberID& jid) = 0;
  // Appends a record; a kRecordFlagNew record is marked read when the frame is
  // visible, else queued until it is shown.
  virtual void AddHistoryItem(const ChatMessageRecord& record) = 0;
  // Shows or redraws the voice or attachment item of the record.
  virtual void UpdateHistoryItem(const ViewMessageRecord& record) = 0;
  // Refreshes the voice or attachment item of the record.
  virtual void UpdateMediaItem(const ViewMessageRecord& record) = 0;
  // 1 when the JID is (now) a recipient, 0 when the list is full.
  virtual int AddRecipient(const CJabberID& jid) = 0;
  // Removes the first recipient equal to the JID; nothing when absent.
  virtual void RemoveRecipient(const CJabberID& jid) {}
  virtual void ClearRecipients() = 0;
  // Rebuilds the recipient line from the display names joined by "; ".
  virtual void UpdateRecipientText() = 0;
  virtual void RedrawPeerStatus() = 0;
  virtual void AddRoomMember(const std::string& nick, int icon, int image) = 0;
  // Also closes and unregisters a private chat with that member.
  virtual void RemoveRoomMember(const std::string& nick) = 0;
  // Plays a received voice record; refuses while another window owns the
  // voice channel.
  virtual void PlayAudio(int recordId) = 0;
  // Switches the voice button between its idle and busy forms.
  virtual void SetAudioBusy(int busy) = 0;
  // A text of this conversation did not go (a lost connection swallowed
  // it): it comes back at the start of the input box, ahead of what is
  // typed there. False when the text is another conversation's.
  virtual bool TakeBackText(const SentText& text) { return false; }
};

// Font of the transcript's default character format.
struct TranscriptCharFormat {
  std::string face = "宋体";
  int pointSize = 9;
  COLORREF colour = 0;
  int charset = 134;
  int pitchAndFamily = 2;
};

// The rich-text transcript control, as a child of another window.
class ITranscript {
 public:
  virtual ~ITranscript() = default;
  virtual CWnd* GetWnd() = 0;
  // The two text colours an owner may set.
  virtual void SetTextColours(COLORREF first, COLORREF second) = 0;
  virtual void EnableLinkNotify(int enable) = 0;
  virtual void SetDefaultCharFormat(const TranscriptCharFormat& format) = 0;
  virtual void Clear() = 0;
  // Appends text at the end keeping the caller's selection: start indent in
  // twips, double line spacing; effects 1 = bold; with emoticons non-zero and
  // the user's Brow setting on, emoticon codes become pictures.
  virtual void AppendText(const std::string& text, COLORREF colour, int emoticons, int effects,
                          int startIndent) = 0;
  // One history record in the transcript's own format.
  virtual void AddItem(const ChatMessageRecord& record) = 0;
};

// The chat-history dialog: created on first use, then kept by the main dialog.
class IChatHistory {
 public:
  virtual ~IChatHistory() = default;
  virtual CWnd* GetWnd() = 0;
  virtual void ResetState() = 0;
  // Clears the search flag and the search text.
  virtual void ClearSearch() = 0;
  // Reloads tree, lists and view and shows the dialog with the focus in it.
  virtual void Reload() = 0;
  // Where the next Reload looks for the peer's leaf in the category tree:
  // 0 contacts, 1 strangers, 2 blacklist, -1 all (any other value: none);
  // back to -1 after that Reload.
  virtual void SetSearchCategory(int category) {}
  // The peer (bare JID text) whose records the next Reload shows; with
  // recordMode 0 that Reload shows the contacts list instead.
  virtual void SetPeer(const std::string& bareJid, int recordMode) {}
  // The session ends: the window hides and forgets what it loaded (pages,
  // rows, transcript, the chosen peer); it is kept for the next one.
  virtual void EndSession() {}
};

// ----- Contacts, rooms, search, settings -----

// The contact panel: tab 101 of the top panel.
class IContactPanel {
 public:
  virtual ~IContactPanel() = default;
  virtual CWnd* GetWnd() = 0;
  virtual void RefreshContacts() = 0;
  virtual void UpdateContact(DWORD rosterItemId) = 0;
  // The contacts of a run of pushes, each to its place; the rest stays.
  virtual void UpdateContacts(const std::vector<DWORD>& rosterItemIds) {
    for (DWORD id : rosterItemIds) UpdateContact(id);
  }
  virtual void SelectContact(const std::string& name) = 0;
  virtual void RemoveChecked(DWORD rosterItemId) = 0;
  // Ticks the contact with that roster id (a reply in the combined window);
  // 0 when it is not in the tree.
  virtual BOOL AddChecked(DWORD rosterItemId) { return 0; }
  virtual void RedrawContacts(int erase) = 0;
  virtual void ClearChecked() = 0;
  virtual void ClearContacts() = 0;
  virtual void RefreshServices() = 0;
  virtual void RefreshBlacklist() = 0;
  virtual void AddStranger(const CJabberID& jid) = 0;
  virtual void RemoveStranger(const CJabberID& jid) = 0;
  // The session ends: the strangers who wrote in it and its blacklist
  // leave their panes (the next account's fill them anew).
  virtual void ClearStrangers() {}
  virtual void ClearBlacklist() {}
  // The names of the contacts tree's top-level ordinary groups, without
  // exclude (may be null); empty while there is no tree.
  virtual std::vector<std::string> GetGroupNames(const char* exclude) { return {}; }
};

// The chat-room pane: tab 102 of the top panel.
class IRoomPanel {
 public:
  virtual ~IRoomPanel() = default;
  virtual CWnd* GetWnd() = 0;
  virtual void RefreshRooms() = 0;
  // The room refused the user for want of its password (401): the panel
  // asks for it and enters again with what the user typed.
  virtual void AskRoomPassword(const std::string& roomJid) {}
};

// The search-criteria dialog, a member of the main dialog.
class ISearchCriteria {
 public:
  virtual ~ISearchCriteria() = default;
  virtual void ResetCriteria() = 0;
  // Destroys an existing window first; 1 on OK.
  virtual int DoModal() = 0;
  // The dialog's window (null when it has none).
  virtual CWnd* GetWnd() { return nullptr; }
  // The search kind chosen by the last OK (the main dialog's search mode).
  virtual int GetSearchKind() = 0;
};

// The search-results dialog, a member of the main dialog. searchMode -1
// searches every online user without criteria, 1 with the criteria dialog's.
class ISearchResults {
 public:
  virtual ~ISearchResults() = default;
  virtual CWnd* GetWnd() = 0;
  // Destroys an existing window first.
  virtual int DoModal(int searchMode) = 0;
  // Modeless, with no parent.
  virtual void Create(int searchMode) = 0;
  virtual bool IsVisible() = 0;
  // One row of the result list: number, nickname, sex text, age, province;
  // the subscription question is kept for the add button.
  virtual void FormatContactSearchResults(const VcardInfo& hit) = 0;
};

// The contact card, a member of the main dialog.
class IContactCard {
 public:
  virtual ~IContactCard() = default;
  virtual CWnd* GetWnd() = 0;
  // Creates the card as a popup tool window.
  virtual void Create(const RECT& rect) = 0;
  // The user the card shows, as its vCard arrived.
  virtual void SetUser(const VcardInfo& vcard) = 0;
  virtual void Show() = 0;
};

// The settings dialog, run modally with no parent; 1 when changed settings
// were accepted.
class ISettingsDialog {
 public:
  virtual ~ISettingsDialog() = default;
  virtual int DoModal() = 0;
};

// The add-contact dialog. The caller fills the texts, the mode and the
// placement, runs it, and after 1 reads number, request, nick, group and
// answer back.
class IAddContactDialog {
 public:
  virtual ~IAddContactDialog() = default;
  struct Fields {
    std::string number;   // the contact's user part
    std::string server;
    std::string request;
    std::string nick;
    std::string group;
    std::string question;  // the contact's own verification question; may be empty
    std::string answer;
  };
  virtual Fields& Texts() = 0;
  virtual void SetMode(int mode) = 0;
  // The main window's rectangle, valid while the dialog runs; null: centred.
  virtual void SetPlacement(const RECT* rect) = 0;
  virtual int DoModal() = 0;
};

// The delete-contact dialog; after 1 the caller reads the block flag.
class IDeleteContactDialog {
 public:
  virtual ~IDeleteContactDialog() = default;
  virtual int DoModal() = 0;
  virtual int GetBlock() = 0;
};

// ----- Content page -----

// The content page: tab 103 of the top panel.
class ICmsPage {
 public:
  virtual ~ICmsPage() = default;
  virtual CWnd* GetWnd() = 0;
  // 0 the community home, non-zero the news home.
  virtual void SetHomeKind(int kind) = 0;
  // Sets the content server and opens the home page when the location
  // service is logged in.
  virtual void Navigate() = 0;
  // Opens an address in the page's browser: 1 when it has one.
  virtual int OpenUrl(const char* address) { return 0; }
};

// The member pane of a chat room's message view and what the view keeps of
// its room. The view forwards the room's member events, its rights and
// filtered-word commands and its closing to it.
class IRoomViewPane {
 public:
  virtual ~IRoomViewPane() = default;
  // Creates the member list as a child of parent (hidden until placed).
  virtual bool CreateMembers(CWnd* parent, UINT id) = 0;
  virtual void Place(const RECT& rc) = 0;
  virtual void MemberJoined(const CJabberID& own, const char* nick, int icon, int image) = 0;
  virtual void MemberLeft(const CJabberID& room, const char* nick) = 0;
  // The rights dialog; on OK one request per number. The requests sent.
  virtual int RunRightsDialog(CWnd* parent, const CJabberID& room) = 0;
  virtual bool RunForbidWordDialog(CWnd* parent, const CJabberID& room) = 0;
  // Closes the private chats with the room's members and leaves the room.
  virtual bool CloseRoom(const CJabberID& room) = 0;
};

// ----- The main window -----

// The refusal of an own profile change while the own vCard is not known.
inline constexpr const char* kOwnVcardUnknownText = "尚未取得个人资料, 个人信息不能更新";
// The refusal of an own profile change while not logged in (after 脱机,
// while a login attempt runs): it could not reach the service.
inline constexpr const char* kProfileOfflineText = "尚未登录, 个人信息不能更新";

// What the other windows ask of the main window. While no main window is
// registered the calls do nothing.
class IMainWindow {
 public:
  virtual ~IMainWindow() = default;
  // The contact card of a JID (bare or full): placed by a screen point (null:
  // it keeps its place), to the point's left with leftOf; filled and shown
  // when the JID's vCard arrives.
  virtual void ShowContactCard(const std::string& jid, const POINT* point, int leftOf) = 0;
  // The vCard of jid, when it arrives, refreshes the shown name of that
  // contact (set before asking for the vCard).
  virtual void SetNickRefreshPending(const std::string& jid) = 0;
  // Nothing waits to be read any more: the tray stops blinking and shows
  // the icon of the present state.
  virtual void StopTrayAfterReading() {}
  // The content tab comes forward, with the window, and shows the page at
  // the address.
  virtual void OpenContentPage(const std::string& address) {}
  // The own area shows the nickname (the own number when it is empty).
  virtual void ShowOwnNickName(const std::string& nick) {}
  // The logged-in session has not learnt the account's own vCard yet (its
  // answer is still out, or the service answered an error other than "no
  // vCard"): the own profile holds the stored fields and the defaults
  // only, and a vCard built from it would replace the account's (its
  // avatar, its other elements) at the service. The signature editor and
  // the personal-information page refuse with kOwnVcardUnknownText then.
  virtual bool OwnVcardUnknown() { return false; }
  // The verification page sent the user's question and answer (or the
  // empty pair): the login's read of them, if still out, answers with what
  // the service held before, and the record keeps the user's.
  virtual void OwnQuestionSent() {}
  // The whole window is drawn again (the own photo changed).
  virtual void Repaint() {}
  // Automatic voice playing was turned off: the voice messages waiting to
  // play are dropped.
  virtual void ClearVoiceQueue() {}
  // The top panel's icon manifest; null before the panel exists.
  virtual CIconMap* PanelIcons() { return nullptr; }
  // The accounts of automatic login; null without a main window.
  virtual CAutoLoginDB* AutoLoginAccounts() { return nullptr; }
  // Registers the hot key of the text; 0 when the desktop refused it.
  virtual int SetHotKey(const std::string& text) { return 1; }

  // ---- What the session (Session.h) tells the main window ----
  // Boxes: a warning titled "Zavi"; a plain box without caption (the
  // answers to the user's own requests); the program's own box (the
  // administrator's answers).
  virtual void ShowBox(const std::string& text) {}
  virtual void ShowNote(const std::string& text) {}
  virtual void Alert(const std::string& text) {}
  // The login succeeded and the user's settings are read: the login page
  // says the roster is coming, the idle timer restarts, the tray's tip
  // names the user, and a command line that waited for the login runs.
  virtual void SessionOpened(const std::string& user) {}
  // The login was refused: the login form again, then the text.
  virtual void LoginRefused(const std::string& text) {}
  // The XMPP client failed for good: a login under way ends with the text
  // and the login form; a session that was up shows the text, and the
  // program ends.
  virtual void ClientFailed(const std::string& text) {}
  // The service could not be reached to log in: the attempt ends now, with
  // the login form and the text.
  virtual void LoginUnreachable(const std::string& text) {}
  // The connection is lost (the session has taken its unanswered texts
  // back): the login page again, and the text (when there is one) unless
  // the program itself cut the connection.
  virtual void ConnectionLost(const std::string& text) {}
  // The client's connection is closed: the program ends when its exit
  // waited for that.
  virtual void ConnectionClosed() {}
  // The roster is in: the main panel takes the login page's place.
  virtual void ShowMainPanel() {}
  // The own area: the show state chosen, the signature, the other lines.
  virtual void ShowOwnShowState(int show) {}
  // The show state the own area shows now (0: offline); 6 after a 隐身
  // chosen while 上线's login runs.
  virtual int OwnShowState() { return 0; }
  virtual void ShowOwnSignature(const std::string& sign) {}
  virtual void RedrawOwnInfo() {}
  // The tray: blinking for what waits to be read, the icon of the state.
  virtual void StartTrayFlash() {}
  virtual void StopTrayFlash() {}
  virtual void UpdateTrayIcon() {}
  // A tray icon can tell of new messages; without one the window asks for
  // attention and the slide-ins tell.
  virtual bool TrayShown() { return false; }
  virtual void AskAttention() {}
  // The slide-in notices.
  virtual void ShowMessagePopup(const ChatMessageRecord& record) {}
  virtual void ShowNoticePopup(const ViewMessageRecord& record) {}
  virtual void ShowOnlineNotice(const std::string& jid, int face, const std::string& text) {}
  // The main window comes forward (no chat window could be made).
  virtual void ComeForward() {}
  // Log-off (exit 0) or the exit of the menu, with its question (1).
  virtual void Logoff(int exit) {}
  // The account logged in elsewhere (told while the stanza is read): no box
  // of the lost connection that follows, from now on; the log-off and the
  // text afterwards.
  virtual void LoggedInElsewhere(const std::string& text) {}
  // A newer version: asks to download it (an http(s) link only); force ends
  // the program afterwards.
  virtual void OfferNewVersion(const std::string& version, const std::string& link, bool force) {}
  // A row of the search results (only when they are shown: onlyWhenShown).
  virtual void ShowSearchHit(const VcardInfo& hit, bool onlyWhenShown) {}
  // The contact card, filled with the vCard and shown; its window's handle
  // (the pictures it waits for), null without one.
  virtual void ShowCard(const VcardInfo& card) {}
  virtual HWND CardHandle() { return nullptr; }
  // The session's wait for the login's own vCard, on the program clock: ms
  // from now the main window tells the session (OwnVcardOverdue) unless
  // the wait was ended before (EndOwnVcardWait).
  virtual void WaitForOwnVcard(unsigned ms) {}
  virtual void EndOwnVcardWait() {}
  // The main window's handle (told when the own pictures are ready).
  virtual HWND Handle() { return nullptr; }
  // The panels of the tabs: the contact panel (101), the chat-room pane
  // (102) and the content page (103), while their windows live; else an
  // object whose operations do nothing.
  virtual IContactPanel& ContactPanel();
  virtual IRoomPanel& RoomPanel();
  virtual ICmsPage& CmsPage();
};

// ----- The registration point -----

namespace neighbours {

// The chat window frame with its view: (peer, view kind, two options, parent
// or null for the desktop). Answers the embedded view; the frame registers
// itself in the chat-window registry when it initialises and deletes itself
// when it is destroyed.
using ChatWindowFactory = std::function<IMessageView*(const CJabberID& peer, int viewKind,
                                                      int option1, int option2, CWnd* parent)>;
// Windows owned by their parent widget.
using TranscriptFactory = std::function<ITranscript*(CWnd* parent, const RECT& rect, UINT id)>;
using ChatHistoryFactory = std::function<IChatHistory*(CWnd* parent)>;
using ContactPanelFactory = std::function<IContactPanel*(CWnd* parent)>;
using RoomPanelFactory = std::function<IRoomPanel*(CWnd* parent)>;
using CmsPageFactory = std::function<ICmsPage*(CWnd* parent)>;
// Objects owned by the caller.
using SearchCriteriaFactory = std::function<std::unique_ptr<ISearchCriteria>()>;
using SearchResultsFactory = std::function<std::unique_ptr<ISearchResults>()>;
using ContactCardFactory = std::function<std::unique_ptr<IContactCard>()>;
using SettingsDialogFactory = std::function<std::unique_ptr<ISettingsDialog>()>;
using AddContactDialogFactory = std::function<std::unique_ptr<IAddContactDialog>()>;
using DeleteContactDialogFactory = std::function<std::unique_ptr<IDeleteContactDialog>()>;
using RoomViewPaneFactory = std::function<std::unique_ptr<IRoomViewPane>()>;
// The password field of the login form: an edit control, not yet created,
// to be put in place of the form's placeholder (SubclassDlgItem).
using PasswordEditFactory = std::function<CWnd*()>;

// Setting an empty function (or null) unregisters.
void SetEmoticonTable(IEmoticonTable* table);
void SetChatWindowFactory(ChatWindowFactory factory);
void SetTranscriptFactory(TranscriptFactory factory);
void SetChatHistoryFactory(ChatHistoryFactory factory);
void SetContactPanelFactory(ContactPanelFactory factory);
void SetRoomPanelFactory(RoomPanelFactory factory);
void SetCmsPageFactory(CmsPageFactory factory);
void SetSearchCriteriaFactory(SearchCriteriaFactory factory);
void SetSearchResultsFactory(SearchResultsFactory factory);
void SetContactCardFactory(ContactCardFactory factory);
void SetSettingsDialogFactory(SettingsDialogFactory factory);
void SetAddContactDialogFactory(AddContactDialogFactory factory);
void SetDeleteContactDialogFactory(DeleteContactDialogFactory factory);
void SetRoomViewPaneFactory(RoomViewPaneFactory factory);
void SetPasswordEditFactory(PasswordEditFactory factory);
void SetMainWindow(IMainWindow* window);
// Unregisters everything (tests, shut-down).
void Reset();

// The registered table, or one that does nothing.
IEmoticonTable& EmoticonTable();
// The registered main window, or one that does nothing.
IMainWindow& MainWindow();

// Each answers null while no factory is registered.
IMessageView* CreateChatWindow(const CJabberID& peer, int viewKind, int option1, int option2,
                               CWnd* parent);
ITranscript* CreateTranscript(CWnd* parent, const RECT& rect, UINT id);
// Without a parent the history dialog gets the main window as its parent.
IChatHistory* CreateChatHistory(CWnd* parent);
// The handle of the history dialog CreateChatHistory last answered, by
// whichever window opened it; null while none lives.
HWND ChatHistoryWindow();
// The history window, when it was made, forgets the session that ends.
void EndChatHistorySession();
// The main window's tabs make the three panels and answer them
// (IMainWindow::ContactPanel...).
IContactPanel* CreateContactPanel(CWnd* parent);
IRoomPanel* CreateRoomPanel(CWnd* parent);
ICmsPage* CreateCmsPage(CWnd* parent);
std::unique_ptr<ISearchCriteria> MakeSearchCriteria();
std::unique_ptr<ISearchResults> MakeSearchResults();
std::unique_ptr<IContactCard> MakeContactCard();
std::unique_ptr<ISettingsDialog> MakeSettingsDialog();
std::unique_ptr<IAddContactDialog> MakeAddContactDialog();
std::unique_ptr<IDeleteContactDialog> MakeDeleteContactDialog();
std::unique_ptr<IRoomViewPane> MakeRoomViewPane();
CWnd* MakePasswordEdit();

}  // namespace neighbours
