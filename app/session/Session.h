// The logged-in session, without a window: it is the XMPP client's host (the
// client posts its stanzas and events to the session's own handle), listens
// to the client's roster, chat rooms and service directory and to the
// location client, owns the message store's session side, the stanzas
// waiting to be read, the own texts not yet answered and the voice channel,
// runs the road of received messages and the pending list, and tells the
// main window what to show through IMainWindow (Neighbours.h). It also keeps
// the contact-photo service while it lives. The composition root builds it
// before the main window and destroys it after; the main window attaches it
// when its login page exists and detaches it before it goes.
//
// Threads: everything runs on the UI thread. The location client calls its
// listener on its own threads; those calls copy their texts and are posted
// (to the session's own handle), so their effects run on the UI thread, in
// order. Boxes and roads a roster event starts while the client reads a
// stanza are posted too, and run after the reading has returned.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/session/AutoReplyMemo.h"
#include "app/session/ChatHost.h"
#include "app/session/MessageViewList.h"
#include "app/session/PendingMsgList.h"
#include "app/session/SessionInbox.h"
#include "app/session/UnconfirmedSends.h"
#include "app/session/VoiceState.h"
#include "app/store/MessageStore.h"
#include "app/store/Records.h"
#include "core/JabberID.h"
#include "nevaro/NevaroListener.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "xmpp/XMPPChatRoomListener.h"
#include "xmpp/XMPPCommunity.h"
#include "xmpp/XMPPRosterListener.h"
#include "xmpp/XMPPTypes.h"

class IMainWindow;
class IMessageView;
class CPictureManage;
class NevaroPhotoSource;

// The texts of a login that cannot start and of a dead polling session.
inline constexpr const char* kAllocFailedText = "无法连接到服务器，请检查网络设置后重试";
inline constexpr const char* kConnectionLostText = "与服务器的连接已断开";

class Session final : public XMPPRosterListener,
                      public XMPPCommunityListener,
                      public XMPPChatRoomListener,
                      public IChatHost {
 public:
  // Work for the UI thread, run after what runs now (any thread).
  using Post = std::function<void(std::function<void()>)>;

  // dataFolder: where the contact photos are kept.
  explicit Session(const std::string& dataFolder);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Listens to the clients, and takes the message store's failures, told as
  // a warning box after the road that met them. On loop (the UI thread's)
  // the session has a handle of its own (ClientHandle()): the XMPP client
  // tells it its stanzas and events there (the stanzas go to the inbox, the
  // other events become what the main window shows: a failed or lost
  // connection, a warning..., each behind the stanzas that came before it),
  // and the session's later work runs there too. post, when given, takes
  // the later work instead (a test runs it when it chooses).
  void Attach(MessageDispatcher* loop, Post post = {});
  // The handle to give the XMPP client as its host window; null while
  // detached or without a loop. A new one for each login attempt
  // (BeginAttempt): what the client told the one before and nobody has
  // read yet is dropped with it.
  HWND ClientHandle() const { return clientHandle_; }
  // No call of the libraries reaches the session afterwards (the photo
  // service's transfers end first); what waits to be read is dropped.
  void Detach();

  // The session's media (attachments, voice), started for the user at each
  // login and stopped when the session ends. Unset: a session has none.
  void SetMedia(std::function<void(const std::string& user)> start, std::function<void()> stop) {
    startMedia_ = std::move(start);
    stopMedia_ = std::move(stop);
  }
  // The search dialogs' vCard-pending flag (null: the session's own), and
  // the number JID the search asked for (null: the flag alone tells).
  void SetSearchVcardFlag(bool* flag, const std::string* number = nullptr) {
    searchVcardFlag_ = flag ? flag : &searchVcardPending_;
    searchNumber_ = flag ? number : nullptr;
  }
  bool& SearchVcardPending() { return *searchVcardFlag_; }
  // The contact card waits for the vCard of jid / a name's refresh waits
  // for the vCard of its contact jid.
  //
  // A vCard, or its error, answers by the address it comes from: the
  // login's own request (the own address, user and server, while the
  // first presence waits for it) first, then the card's contact, then the
  // search's number, then the names waiting for their refresh; a later own
  // vCard only updates the own profile, and one that nobody waits for is a
  // chat's that changes nothing. Only an error that names no address (the
  // server's own) answers the login's own request while that waits, else
  // the first road that waits, in this order: the search, a name's
  // refresh, the card.
  void ExpectCard(const std::string& jid) {
    cardPending_ = true;
    cardJid_ = jid;
  }
  void ExpectNickRefresh(const std::string& jid);
  // The login's own vCard has not come within kOwnVcardWaitMs (the main
  // window's timer): the first presence goes out with the stored profile.
  void OwnVcardOverdue();
  static constexpr unsigned kOwnVcardWaitMs = 10000;
  // A login attempt starts (the login page, the automatic login, 上线):
  // nothing the session waited for is waited for any more (see the table
  // at Clear), and the XMPP client tells this attempt's events to a new
  // handle, so that a notice of a stream stopped before (its lost
  // connection, say) is not taken for this one's.
  void BeginAttempt();

  // What the XMPP library posts: stanzas are read in slices; other events
  // keep their place behind the stanzas before them.
  SessionInbox& Inbox() { return inbox_; }
  CMessageStore& MessageStore() { return messageStore_; }
  // The conversations with received records no visible window shows yet.
  CPendingMsgList& Pending() { return pending_; }
  // The own texts the server has not answered since they went out.
  UnconfirmedSends& Unconfirmed() { return unconfirmed_; }
  // The session's voice channel and the voice records waiting to play.
  VoiceState& Voice() { return voice_; }
  // The listener handed to the location client.
  NevaroListener* GetNevaroListener();

  bool RosterLoaded() const { return rosterLoaded_; }
  // The logged-in session has not learnt the own vCard: its answer is
  // still out, or the service answered an error other than 404 (an
  // account without a vCard, whose profile the defaults are). Set by
  // OnLogin; ends with the own vCard or a 404, at the session's end and
  // when a login attempt starts.
  bool OwnVcardUnknown() const { return ownVcardUnknown_; }
  // The user's question and answer went to the service (the verification
  // page): the answer of the login's read still out, which the service
  // gave before, does not replace them in the record.
  void SubscribeHintSent() {
    if (subscribeHintAsked_) subscribeHintSent_ = true;
  }
  bool NevaroLoggedIn() const { return nevaroLoggedIn_; }

  // The session ends (log-off, exit, a lost connection): nothing of it is
  // read or shown any more, its windows close and its media stop.
  //
  // What lives across which boundary, and where it ends. "Session end" is
  // this call (the main window's ClearSession: log-off, 脱机, exit, a lost
  // connection, a login elsewhere); "attempt" a new login started from the
  // login page, the automatic login or 上线; "restart" the next run of the
  // program on the same data folder.
  //
  //  state                                 | ends at                     | found by
  //  --------------------------------------+-----------------------------+-------------------------
  //  stanzas waiting to be read (inbox)    | session end, attempt start, | arrival order
  //                                        |  Detach                     |
  //  roster items pushed, not shown yet    | session end, attempt start  | roster id
  //  vCard waits (search, nick, card)      | session end, attempt start  | the answer's address
  //                                        |                             |  (see ExpectCard)
  //  first own vCard, own queries asked    | session end, attempt start; | the answer (own address,
  //   (blacklist, subscription hint)       |  set anew by OnLogin        |  the query's kind)
  //  the user's question sent while the    | the read's answer or error  | the query's kind
  //   hint read is out (its answer is      |  (not taken), session end,  |
  //   older than the user's question)      |  attempt start              |
  //  the own vCard's wait (main window's   | the own vCard or its error, | -
  //   timer, kOwnVcardWaitMs)              |  its time-out, session end, |
  //                                        |  attempt start; set by      |
  //                                        |  OnLogin                    |
  //  the own vCard request still out (its  | its answer or error, session| the answer (own address,
  //   wait may have timed out; its late    |  end, attempt start; set by |  or an error naming none)
  //   answer sends the presence once more) |  OnLogin                    |
  //  own vCard not known (the profile     | the own vCard or a 404,     | -
  //   holds the stored fields and the      |  session end, attempt start;|
  //   defaults: no vCard is built from it) |  set by OnLogin             |
  //   and an avatar upload's vCard owed    |  (published when known)     |
  //  own profile not kept in config.db     | login (the defaults until   | -
  //   (avatar, signature, vCard text,      |  the own vCard and the hint |
  //   subscription question and answer;    |  answer come); kept at      |
  //   the panel's nickname and signature)  |  session end (the account   |
  //                                        |  is still the one shown)    |
  //  roster loaded, location logged in     | session end, attempt start  | -
  //                                        |  (location); set anew by    |
  //                                        |  the next login's answers   |
  //  store's cached and kept records       | session end (kept ones go   | record id (row id, or a
  //                                        |  to record.db or the held   |  session id from
  //                                        |  file; what neither takes   |  kSessionIdBase)
  //                                        |  is told lost)              |
  //  held file (runtime folder)            | taken into record.db by the | user name
  //                                        |  account's next session;    |
  //                                        |  survives a restart         |
  //  storage notices not told yet          | told at session end         | -
  //  texts not confirmed                   | session end (a lost         | record id, read mark
  //                                        |  connection or a login      |
  //                                        |  elsewhere puts them back   |
  //                                        |  in drafts first), attempt  |
  //                                        |  start                      |
  //  drafts                                | stored per account; survive | user + conversation
  //                                        |  a restart                  |
  //  pending list, voice queue             | session end and login       | JID + kind, record ids
  //  contacts answered automatically       | session end and login; a    | bare JID, the client's
  //                                        |  change of the own show     |  show period, reply text
  //                                        |  state or another reply     |
  //                                        |  text starts anew           |
  //  chat windows (registry)               | session end (closed)        | JID + kind, CC set
  //  media transfers (attachments, voice)  | session end (stopped); a    | the record each was
  //                                        |  cancel forgets a name look |  started for: a (session,
  //                                        |                             |  message) pair names a
  //                                        |                             |  transfer only while it
  //                                        |                             |  runs, for one sender
  //  finished attachment tiles             | session end                 | record id
  //  voice recordings (<user>/Media)       | with their record           | the record's FileName
  //  a voice notice's record               | -                           | sender + pair + kind
  //  instance lock and socket              | the program (the system     | runtime folder
  //                                        |  frees the lock at its end) |
  //  contact photos (PicCache)             | the program; index.dat      | JID + size + version
  //                                        |  survives a restart         |
  //  main window: history window           | kept for the program; its   | (record ids of the
  //                                        |  rows, pages, transcript,   |  account's record.db)
  //                                        |  peer end at session end    |
  //   contact card                         | kept; hidden at session end | JID
  //   contact panel's strangers and        | session end (emptied); the  | JID, user
  //    blacklist panes                     |  next login's answers fill  |
  //                                        |  them anew                  |
  //   search results window                | destroyed at session end    | -
  //   search criteria shown by "上一步"    | destroyed at session end    | -
  //    (modeless)                          |                             |
  //   slide-in notices                     | closed at session end       | record id, JID
  //   search criteria, settings, picker,   | session end (cancelled);    | -
  //    add-contact dialogs, boxes          |  made for one use, modal,   |
  //                                        |  reset when opened          |
  //   logged-in-elsewhere box flag         | the lost connection it      | -
  //                                        |  stands for, or an attempt  |
  //   account lock (session.lock)          | session end, a failed       | user name
  //                                        |  attempt; taken again by    |
  //                                        |  上线 and every login       |
  //   automatic login not started yet      | session end                 | -
  //   command line forwarded while offline | the next login (examined)   | -
  //   automatic reply chosen, auto-away    | login                       | -
  //  stored accounts (AutoLogin.db),       | the data folder; survive    | number
  //   settings (config.db), record.db      |  a restart                  |
  //
  // A login attempt (BeginAttempt, from the main window's BeginLogin) runs
  // from its start until OnLogin (then it is a session), or until it is
  // refused (OnLoginError), fails (an allocation or connection error) or
  // times out (the login form's timer). While no session is logged in the
  // program asks the service nothing: a card asked for shows the stored
  // own profile or is refused with a word, a search is refused, and
  // neither sets a wait.
  //
  //  state                           | attempt start       | refused, failed    | timed out
  //  --------------------------------+---------------------+--------------------+--------------------
  //  every wait above (vCard waits,  | forgotten           | none can start     | as at session end
  //   own queries, first own vCard,  |                     |  meanwhile         |  (ClearSession when
  //   texts not confirmed)           |                     |                    |  connected)
  //  stanzas and notices not read    | dropped; the client | -                  | as at session end
  //   (inbox, the client's handle)   |  tells a new handle |                    |
  //  account lock                    | taken               | abandoned          | released (connected)
  //  location client's session       | started by 上线;    | disconnected       | disconnected
  //                                  |  OnLogin keeps that |                    |
  //                                  |  one, else starts   |                    |
  //                                  |  anew               |                    |
  //  top panel's shown state (上线)  | 1                   | 0; 上线 logs in    | - (login page)
  //                                  |                     |  again             |
  //  logged-in-elsewhere box flag    | cleared             | -                  | -
  //  login form                      | disabled            | reset, the keys to | reset, the keys to
  //                                  |                     |  the password      |  the password
  void Clear();
  // The connection is lost (or the number logged in elsewhere): the texts
  // sent since the server last said something are kept as not confirmed,
  // with the reason, and come back into their conversations' input boxes,
  // or into their drafts.
  void TakeBackLostTexts(const std::string& reason);

  // Opens the first pending conversation (jid null) or the JID's; 0 when
  // nothing is pending.
  int OpenInfoCenter(const CJabberID* jid);
  int OpenInfoCenter(IMessageView* view);
  // A slide-in's link: its conversation opens and what it had pending is
  // cleared (kind: the notice's kind, jids the multi-recipient set).
  void OpenNotice(int kind, const CJabberID& peer, int recordId, const std::vector<CJabberID>& jids);
  // The conversation of a command line ("chat JID"): shown when it is not
  // the own JID; false when no window shows it.
  bool OpenConversation(const CJabberID& jid);
  void PlayNextQueuedAudio();
  // The view window of the own-JID window (made when absent), which hears
  // the voice library while nothing records or plays; null without one.
  HWND OwnAudioWindowHandle();
  // Sends the own presence with the stored profile: the stored nickname,
  // or none (OwnNick::kNone: the automatic away and its end).
  enum class OwnNick { kStored, kNone };
  void SendOwnPresence(int show, const char* status, OwnNick nick = OwnNick::kStored, const char* time = "",
                       const char* desc = "");

  // ---- XMPPRosterListener ----
  void OnLogin() override;
  void OnLoginError(int code, const char* text, const char* mobile) override;
  void OnOtherIMOnline(const char* gateway) override;
  void OnOtherIMError(const char* gateway, int code, const char* text) override;
  void OnRosterLoaded() override;
  void OnRosterItem(const char* jid, DWORD id) override;
  void OnVcardError(const char* text, int code, const char* jid, int own) override;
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
  int OnExtern(const ReceivedMedia& notice) override;
  void OnMessage(const ReceivedMessage& message) override;
  void OnOtherIMItemRemoved(const char* jid, DWORD data) override;
  void OnCheckVersion(const VersionAnswer& answer) override;
  void OnProtectPhone(const char*, const char*) override {}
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

  // ---- IChatHost: what the chat windows ask ----
  int ConnectionState() override;
  std::optional<CJabberID> OwnJid() override;
  bool SendText(const std::string& to, const std::string& cc, int subtype, const std::string& body,
                std::string* error) override;
  void TextSent(const SentText& text) override;
  uint32_t LastSendTick() override { return lastSendTick_; }
  void SetLastSendTick(uint32_t tick) override { lastSendTick_ = tick; }
  void AnswerFriendRequest(const CJabberID& jid, bool accept) override;
  void AddContact(const CJabberID& jid) override;
  CMessageStore* Store() override { return &messageStore_; }
  CPendingMsgList* PendingList() override { return &pending_; }
  CMessageViewList* WindowList() override { return &windows_; }
  CPictureManage* Photos() override { return pictures_.get(); }
  VoiceState* VoiceChannelState() override { return &voice_; }
  std::string DisplayName(const CJabberID& jid) override;
  std::string Mood(const CJabberID& jid) override;
  bool RosterState(const CJabberID& jid, int* face, int* show, int* picKey) override;
  std::string Subscription(const CJabberID& jid) override;
  DWORD RosterId(const CJabberID& jid) override;
  bool RoomMemberImage(const CJabberID& member, int* icon, int* image) override;
  std::string RoomMemberUser(const CJabberID& member) override;
  std::string RoomMemberName(const CJabberID& member) override;
  bool IsOwnSender(const CJabberID& sender) override;
  void PendingEmptied() override;
  bool OpenContentPage(const std::string& address) override;
  bool OpenServiceLink(const std::string& url) override;

  // ---- XMPPChatRoomListener ----
  void OnRoomList() override;
  void OnRoomCreated(const char*) override {}
  void OnRoomMember(const char* room, const char* nick, int icon, int image, int present) override;
  void OnRoomError(const char* room, const char* nick, const char* id, int code, const char* text) override;
  void OnRoomSetting(const char*, tag_RoomInfo*) override {}
  void OnRoomSettingSaved(const char*, int) override {}
  void OnForbidNick(const char*, const char*) override {}
  void OnForbidJID(const char*, const char*) override {}
  void OnForbidWord(const char*, const char*) override {}

  // ---- XMPPCommunityListener ----
  void OnCommunityList() override;

  // ---- the location client, on the UI thread in the order it called ----
  void OnNevaroLogin();
  void OnLocation(const std::string& x, const std::string& y);
  void OnNewBlog(const std::string& jid, const std::string& unread);
  void OnPortrait(const std::string& result);
  void OnNewBlogEnd();

 private:
  struct NevaroSide;
  // Received conversations: the road, and what the pending list does.
  void OnRecvMessage(ChatMessageRecord& record, int store);
  void OnRecvMessage(ViewMessageRecord& record, int store);
  void NotifyPending(int isSystem, int isVoice);
  IMessageView* CreateMessageView(int viewKind, const CJabberID& jid, int firstId, int lastId);
  void AutoReply(const MessageRecord& record, const char* body);
  // The user's own nickname in a room ("" when the user is not in it).
  static std::string OwnRoomNick(const CJabberID& room);
  void AddStranger(const CJabberID& jid, int checkRoster);
  void DeleteStranger(const CJabberID& jid);
  void PlayInAudioWindow(int id);
  int CanAutoPlay() const;
  // Shows the roster items pushed since the last time, together.
  void ShowRosterItems();
  // An online contact's slide-in, with the presence sound.
  void OnlineNotice(const std::string& jid, int face, const std::string& text);
  // The road a vCard of who (null: an error, which names nobody) answers:
  // its wait ends.
  // kOwnLate: the answer to the login's own request after the first
  // presence's wait timed out.
  enum class VcardAsker { kNobody, kOwnFirst, kOwnLate, kSearch, kNickRefresh, kCard, kOwn };
  VcardAsker TakeVcardAsker(const CJabberID* who, bool own);
  // What the session waits for from the service: forgotten at a session's
  // end and when a login attempt starts.
  void ForgetWaits();
  // The session's first own presence (available, or invisible when the
  // account logs in so), sent once the login's own vCard has answered.
  void SendFirstPresence();
  // The own presence once more, in the state the user is in, from the own
  // profile as it stands (the late own vCard's).
  void SendPresenceAgain();
  // The own profile's fields that only the session's answers fill (see
  // ContactInfo::ForgetUnstored, and the subscription question and
  // answer) back to their defaults: at login.
  void ForgetOwnProfile();
  // The own vCard in the field form, from the own profile (the avatar
  // upload's answer publishes the new photo number so); the own vCard
  // text takes the photo number.
  void PublishOwnVcardFields();
  // The own vCard is known now (it came, or the account has none): an
  // avatar upload's vCard owed meanwhile goes out.
  void OwnVcardLearnt();
  // The debt of an avatar upload (its grown photo number) is kept in the
  // account's config.db until its vCard goes out, so that a session that
  // ends first leaves it to the next login.
  void StorePortraitDebt(bool owed);

  class ReceiveSide;
  IMainWindow& Frame();
  void RunLater(std::function<void()> fn);
  // What the XMPP client tells its host window (WM_XMPP_NOTIFY and its
  // wait query), and one of its events other than a stanza.
  class ClientPort;
  // The session's later work, queued on its own handle.
  static constexpr UINT kWorkMessage = WM_APP + 1;
  LRESULT OnClientMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnClientEvent(XMPPNotifyCode code, const std::string& text);
  void TraceContactsShown();
  void DeliverUnread();
  void RefreshBlacklist();
  // The error box of a failed request: the server's text, else (with an
  // error code) the program's text for the request; a bare condition
  // without code or text shows nothing.
  void ShowError(const std::string& text, int code, const char* requestText);
  // A message's sender that no conversation may come from: the user's own
  // address, a blacklisted user, a room the user is not in (for a chat).
  bool IsRefusedSender(const CJabberID& sender, bool roomMessage);
  void SystemNotice(const CJabberID& from, int subType, const std::string& message, const char* senderNick);
  void PlayPrompt(bool system);
  IMessageView* OwnAudioWindow();
  // Registers a received voice message with the voice library; with its key
  // (the 'e' notice: the upload is complete) it is fetched now, so its
  // length shows before it is played.
  void QueueVoiceDownload(int server, int session, unsigned short message, const char* key, const char* name);
  // The multi-recipient window of a record's sender and CC set (made and
  // registered when absent).
  IMessageView* GroupWindow(const MessageRecord& record);
  // Asks the photo service for the user's pictures: 16 and 48 pixels for
  // window, 96 pixels for none.
  void RequestPictures(const char* user, int pic, HWND window);
  // The pending list is empty: the tray stops blinking.
  void StopTrayWhenRead();
  // A box about the history (record.db, the held file), after the road
  // that met the trouble; one met while logging in waits for the main
  // window's panel (ShowStorageNotices), never shown over the login page.
  void TellStorageTrouble(const std::string& text);
  void ShowStorageNotices();

  Post post_;
  bool attached_ = false;
  std::unique_ptr<ClientPort> clientPort_;
  MessageDispatcher* loop_ = nullptr;
  HWND clientHandle_ = nullptr;  // the XMPP client's events, renewed per attempt
  HWND workHandle_ = nullptr;    // the session's own later work
  unsigned stream_ = 0;          // counts the attempts: whose events wait
  std::unique_ptr<NevaroPhotoSource> photoSource_;
  std::unique_ptr<CPictureManage> pictures_;
  CMessageStore messageStore_;
  UnconfirmedSends unconfirmed_;
  CPendingMsgList pending_;
  CMessageViewList windows_;
  // The client's read mark taken before the last text went out: a text is
  // watched from there, so an answer read while it was being sent is after
  // it.
  uint64_t sendMark_ = 0;
  // When the last text went out; a new session's first text is never held
  // back.
  uint32_t lastSendTick_ = 0;
  VoiceState voice_;
  ClientStanzaReader stanzaReader_;
  SessionInbox inbox_;
  std::unique_ptr<NevaroSide> nevaroSide_;
  std::function<void(const std::string&)> startMedia_;
  std::function<void()> stopMedia_;
  bool searchVcardPending_ = false, cardPending_ = false;
  std::vector<std::string> nickRefreshJids_;  // bare addresses, in order of asking
  bool* searchVcardFlag_ = &searchVcardPending_;
  const std::string* searchNumber_ = nullptr;
  std::string cardJid_;
  std::vector<DWORD> rosterItemsChanged_;  // pushed, not shown yet
  bool rosterReloadDue_ = false;           // a push asks for the whole list
  bool rosterRefreshQueued_ = false;
  bool firstVcard_ = false;
  // The login's own vCard request has had no answer yet: after the first
  // presence's wait has timed out, its late answer (or an error that names
  // no address) is still its own, not another road's.
  bool ownVcardOut_ = false;
  // See OwnVcardUnknown; an avatar upload answered meanwhile owes the
  // service its vCard with the new photo number (kept in config.db until
  // paid: OnLogin reads it back).
  bool ownVcardUnknown_ = false, portraitOwed_ = false;
  bool nevaroLoggedIn_ = false, rosterLoaded_ = false;
  std::vector<std::string> storageNotices_;  // waiting for the panel
  // The program's own queries at login, not yet answered: their errors
  // concern nothing the user asked for and are not shown.
  bool blacklistAsked_ = false, subscribeHintAsked_ = false;
  // See SubscribeHintSent: until the read's answer or error, the session's
  // end or an attempt's start.
  bool subscribeHintSent_ = false;
  DWORD lastSound_ = 0;
  // The contacts answered automatically in this away period.
  AutoReplyMemo autoReplied_;
};
