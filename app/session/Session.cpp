// The session's life, the road of received messages and the pending list.
// The listeners' calls are in SessionEvents.cpp.
#include "app/session/Session.h"

#include <utility>

#include "app/session/Globals.h"
#include "app/session/MediaLibraries.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/PictureManage.h"
#include "app/session/ReceiveRoad.h"
#include "app/session/ShellHelpers.h"
#include "app/store/DraftStore.h"
#include "app/store/RecordDB.h"
#include "app/ui/Services.h"
#include "core/AlloterList.h"
#include "outside/vuzozadu/Vuzozadu.h"
#include "platform/Clock.h"
#include "platform/Window.h"

// The location client's listener: copies every call and posts it, so the
// effects run on the UI thread in the order they came.
struct Session::NevaroSide : NevaroListener {
  explicit NevaroSide(Session& s) : session(s) {}
  Session& session;
  void Post(std::function<void()> fn) {
    if (session.post_) session.post_(std::move(fn));
  }
  void OnLogin() override {
    Post([s = &session] { s->OnNevaroLogin(); });
  }
  void OnLoginError(int) override {}
  void OnLocation(const char* x, const char* y) override {
    Post([s = &session, x = std::string(x), y = std::string(y)] { s->OnLocation(x, y); });
  }
  void OnLocationCell(const char*, const char*, const char*, const char*, const char*, const char*) override {}
  void OnLocationNoCell() override {}
  void OnNewBlog(const char* jid, const char* unread) override {
    Post([s = &session, j = std::string(jid), u = std::string(unread)] { s->OnNewBlog(j, u); });
  }
  void OnCityLocation(const char*, int, int, int) override {}
  void OnNevaroError(const char*) override {}
  void OnTagList() override {}
  void OnPortrait(const char* result) override {
    Post([s = &session, r = std::string(result)] { s->OnPortrait(r); });
  }
  void OnNewBlogEnd() override {
    Post([s = &session] { s->OnNewBlogEnd(); });
  }
};

Session::Session(const std::string& dataFolder)
    : messageStore_([] { return std::string(g_xmpp_client.GetUser() ? g_xmpp_client.GetUser() : ""); },
                    [](const CJabberID& jid) { return GetDisplayName(jid); }),
      stanzaReader_(g_xmpp_client),
      inbox_(stanzaReader_, messageStore_, [this](std::function<void()> task) { RunLater(std::move(task)); }),
      nevaroSide_(std::make_unique<NevaroSide>(*this)) {
  if (ShellGlobalsBuilt()) {
    photoSource_ = std::make_unique<NevaroPhotoSource>(&g_nevaro_client);
    pictures_ = std::make_unique<CPictureManage>(dataFolder, photoSource_.get());
  }
}

Session::~Session() {
  // The chat windows that outlive the session ask nobody.
  if (&neighbours::ChatHost() == this) neighbours::SetChatHost(nullptr);
  Detach();
  pictures_.reset();
}

NevaroListener* Session::GetNevaroListener() { return nevaroSide_.get(); }

IMainWindow& Session::Frame() { return neighbours::MainWindow(); }

void Session::RunLater(std::function<void()> fn) {
  if (post_) post_(std::move(fn));
}

// The XMPP client's host window, as far as the client can tell.
class Session::ClientPort final : public MessageReceiver {
 public:
  explicit ClientPort(Session& session) : session_(session) {}
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    return session_.OnClientMessage(msg, wParam, lParam);
  }

 private:
  Session& session_;
};

void Session::Attach(MessageDispatcher* loop, Post post) {
  attached_ = true;
  if (loop && !clientHandle_) {
    if (!clientPort_) clientPort_ = std::make_unique<ClientPort>(*this);
    loop_ = loop;
    clientHandle_ = RegisterWindow(clientPort_.get(), loop);
    workHandle_ = RegisterWindow(clientPort_.get(), loop);
  }
  if (post) {
    post_ = std::move(post);
  } else if (workHandle_) {
    // Any thread; work still queued when the session detaches is dropped.
    post_ = [handle = workHandle_](std::function<void()> work) {
      ::PostTask(handle, kWorkMessage, std::move(work));
    };
  }
  g_xmpp_client.GetRoster()->SetListener(this);
  g_xmpp_client.GetCommunity()->SetListener(this);
  g_xmpp_client.GetChatRoom()->SetListener(this);
  pending_.SetReadMarker([this](int id) { messageStore_.SetFlag(id, kRecordFlagShown); });
  const auto tell = [this](const std::string& text) { TellStorageTrouble(text); };
  messageStore_.SetWriteFailureHandler(tell);
  SetRecordDbDamagedHandler([tell](const std::string&, const std::string& keptAs) { tell(RecordDbDamagedNotice(keptAs)); });
  drafts::SetTroubleHandler(tell);
}

void Session::Detach() {
  if (!attached_) return;
  attached_ = false;
  // What the XMPP client posts from now on is dropped (a stanza freed), and
  // so is the session's work still queued.
  if (clientHandle_) UnregisterWindow(clientHandle_);
  if (workHandle_) UnregisterWindow(workHandle_);
  clientHandle_ = workHandle_ = nullptr;
  loop_ = nullptr;
  if (!ShellGlobalsBuilt()) {
    pictures_.reset();
    return;
  }
  // The location client first: after this no call of it reaches us.
  g_nevaro_client.SetListener(nullptr);
  g_nevaro_client.Disconnect();
  // The photo service's transfers end before anything else goes.
  pictures_.reset();
  g_xmpp_client.GetRoster()->SetListener(nullptr);
  g_xmpp_client.GetCommunity()->SetListener(nullptr);
  g_xmpp_client.GetChatRoom()->SetListener(nullptr);
  inbox_.Drop();
  pending_.SetReadMarker({});
  messageStore_.SetWriteFailureHandler({});
  SetRecordDbDamagedHandler({});
  drafts::SetTroubleHandler({});
  post_ = nullptr;
}

void Session::ForgetWaits() {
  // Stanzas of a session that ended are not handled any more, nor shown.
  inbox_.Drop();
  rosterItemsChanged_.clear();
  rosterReloadDue_ = false;
  // What was asked for is not waited for any more: the next session's own
  // vCard is its own, and its first presence follows it.
  SearchVcardPending() = false;
  nickRefreshJids_.clear();
  cardPending_ = false;
  cardJid_.clear();
  firstVcard_ = false;
  ownVcardOut_ = false;
  ownVcardUnknown_ = false;
  portraitOwed_ = false;
  Frame().EndOwnVcardWait();
  blacklistAsked_ = subscribeHintAsked_ = subscribeHintSent_ = false;
  unconfirmed_.Clear();
}

void Session::BeginAttempt() {
  ForgetWaits();
  // The location login this attempt starts (上线) or its OnLogin starts
  // tells its own answer.
  nevaroLoggedIn_ = false;
  ++stream_;
  // The client's stream before this attempt has been stopped (or ended by
  // itself); what it told and is still queued (stanzas, a lost connection,
  // its closing) goes with its handle, the stanzas freed.
  if (!clientHandle_ || !loop_) return;
  UnregisterWindow(clientHandle_);
  clientHandle_ = RegisterWindow(clientPort_.get(), loop_);
  if (ShellGlobalsBuilt()) g_xmpp_client.SetNotifyWnd(clientHandle_);
}

void Session::Clear() {
  ForgetWaits();
  // The own voice message still recorded or sent is cut off: it never
  // reaches its recipients whole, and its record says so, not "sent".
  for (int id : voice_.AnnouncedUnfinished()) messageStore_.SetSendFailed(id, VoiceState::kFailedText);
  // So is a file still being received: its record says so at the next
  // login, instead of offering it as if nothing had happened.
  media::Host().MarkCutDownloads();
  // The history window is kept; the rows it shows are of this account.
  neighbours::EndChatHistorySession();
  messageStore_.Clear(0);
  // What the store had to tell (what it could not keep, say) is told now.
  ShowStorageNotices();
  // The next login is a new one until its roster and location arrive.
  rosterLoaded_ = false;
  nevaroLoggedIn_ = false;
  lastSendTick_ = 0;
  pending_.Clear();
  voice_.ClearWaiting();
  autoReplied_.Forget();
  windows_.CloseAll();
  if (stopMedia_) stopMedia_();
  // The stopped library tells nothing more of what was recorded or sent.
  voice_.End();
  // The own profile stays: after 脱机 or a lost connection the same
  // account is still shown (its panel, card and settings). The next login
  // forgets it before anything reads it (OnLogin).
}

void Session::ForgetOwnProfile() {
  // What only this session's answers told of the own profile (the vCard's
  // avatar, signature and text, the question and answer that contacts
  // must give) is this account's: the next account's presence, vCard
  // edits, pages and panel must never take it for theirs. What config.db
  // keeps stays: each login reads its own account's. Forgotten at login,
  // before anything of the new session reads it; kept at a session's end,
  // while the account that ended is still the one shown.
  g_user_record.ForgetUnstored();
  g_user_record.SubscribeHint.clear();
  g_user_record.SubscribePass.clear();
}

void Session::TellStorageTrouble(const std::string& text) {
  if (!rosterLoaded_) {
    storageNotices_.push_back(text);
    return;
  }
  RunLater([this, text] { Frame().ShowBox(text); });
}

void Session::ShowStorageNotices() {
  std::vector<std::string> texts;
  texts.swap(storageNotices_);
  for (std::string& text : texts) RunLater([this, text = std::move(text)] { Frame().ShowBox(text); });
}

void Session::TakeBackLostTexts(const std::string& reason) {
  // The texts that went out after the server last said anything may or
  // may not have arrived: they are kept as sent, not confirmed, with the
  // reason (a refused send is the one told as failed).
  const std::vector<SentText> lost = unconfirmed_.Lost(g_xmpp_client.ReadMark());
  for (const SentText& t : lost) messageStore_.SetMatter(t.recordId, reason.c_str());
  // They come back ahead of what is typed, in the order they were typed:
  // into the open window's input box (kept with it as the draft when the
  // windows close), or into the draft of a closed conversation.
  for (auto t = lost.rbegin(); t != lost.rend(); ++t) {
    if (t->user.empty() || t->conversation.empty()) continue;
    if (!windows_.TakeBackText(*t))
      drafts::Save(t->user, t->conversation,
                   UnconfirmedSends::DraftWith(t->text, drafts::Load(t->user, t->conversation)));
  }
}

// ------------------------------------------------------ received messages

void Session::PlayPrompt(bool system) {
  const std::string& wave = system ? g_user_record.SysMsgPrompt : g_user_record.MsgPrompt;
  if (!wave.empty()) PlaySound(wave.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
  lastSound_ = GetTickCount();
}

void Session::OnlineNotice(const std::string& jid, int face, const std::string& text) {
  if (g_user_record.SoundPrompt && GetTickCount() - lastSound_ > 1000) {
    if (!g_user_record.PresencePrompt.empty())
      PlaySound(g_user_record.PresencePrompt.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
    lastSound_ = GetTickCount();
  }
  Frame().ShowOnlineNotice(jid, face, text);
}

namespace {
// Shows or raises a chat window's frame.
void ShowFrame(IMessageView* view) {
  if (view && view->GetFrame()) ::PostMessage(view->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatShow, 0);
}
}  // namespace

IMessageView* Session::GroupWindow(const MessageRecord& r) {
  std::vector<CJabberID> members;
  SplitGroupMembers(r, members);
  IMessageView* view = windows_.FindGroup(members);
  if (!view) {
    view = CreateMessageView(kViewGroup, g_jid, -1, -1);
    if (view) {
      view->ClearRecipients();
      for (const auto& m : members) view->AddRecipient(m);
      windows_.AddGroup(members, view);
      view->UpdateRecipientText();
    }
  }
  return view;
}

IMessageView* Session::CreateMessageView(int viewKind, const CJabberID& jid, int firstId, int lastId) {
  if (IsServiceMember(jid)) viewKind = kViewService;
  IMessageView* view = neighbours::CreateChatWindow(jid, viewKind, firstId, lastId, nullptr);
  if (view) view->OpenConversation(jid);
  return view;
}

bool Session::OpenConversation(const CJabberID& jid) {
  if (jid == g_jid) return false;
  // A conversation already open comes forward: a second window would not
  // be registered, so the replies would land in the first one behind it.
  IMessageView* view = windows_.Find(jid, IsServiceMember(jid) ? kRegistryService : kRegistryChat, 1);
  if (!view && (view = CreateMessageView(kViewSingle, jid, -1, -1))) view->SetPeer(g_jid);
  return view && view->GetFrame() && ::PostMessage(view->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatShow, 0) != 0;
}

void Session::QueueVoiceDownload(int server, int session, unsigned short message, const char* key,
                                 const char* name) {
  CNetPlayManage* play = media::Host().Play();
  if (!play) return;
  char host[260] = {0};
  int port = 0;
  if (AlloterList* alloter = g_xmpp_client.GetAlloter()) alloter->GetAudioServerInfo(server, host, port);
  // While nothing records or plays, the own window hears how it goes.
  if (voice_.IsFree()) play->SetNotifyWnd(OwnAudioWindowHandle());
  play->AddTask(uint32_t(session), message, host, uint16_t(port), key, name);
}

HWND Session::OwnAudioWindowHandle() {
  IMessageView* own = OwnAudioWindow();
  return own ? own->ViewHandle() : nullptr;
}

IMessageView* Session::OwnAudioWindow() {
  IMessageView* own = windows_.Find(g_jid, kRegistryChat, 1);
  if (!own) {
    own = CreateMessageView(kViewOwn, g_jid, -1, -1);
    if (own) own->SetPeer(g_jid);
  }
  return own;
}

std::string Session::OwnRoomNick(const CJabberID& room) {
  XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
  const int ri = rooms->Find(room);
  const CJabberID* own = ri >= 0 ? rooms->GetJabberID(ri) : nullptr;
  return own ? own->Resource() : std::string();
}

// What the receive road asks of the session and has it do.
class Session::ReceiveSide final : public IReceiveSide {
 public:
  explicit ReceiveSide(Session& s) : s_(s) {}

  ReceivePrompts Prompts() override {
    ReceivePrompts p;
    p.soundPrompt = g_user_record.SoundPrompt != 0;
    p.autoPlay = g_user_record.AutoPlay != 0;
    p.msgPromptType = g_user_record.MsgPromptType;
    p.subMsgPromptType = g_user_record.SubMsgPromptType;
    p.doNotDisturb = g_xmpp_client.GetShowState() == kShowDoNotDisturb;
    p.trayShown = s_.Frame().TrayShown();
    return p;
  }
  bool IsShieldedRoomMember(const CJabberID& room, const std::string& nick) override {
    XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
    const int ri = rooms->Find(room);
    if (ri < 0) return false;
    const int mi = rooms->FindMember(ri, nick.c_str());
    return mi >= 0 && rooms->IsRoomMemberShield(ri, mi);
  }
  std::string OwnRoomNick(const CJabberID& room) override { return Session::OwnRoomNick(room); }
  bool IsFriend(const CJabberID& sender) override {
    int notFriend = 0;
    GetDisplayName(sender, -1, &notFriend);
    return notFriend == 0;
  }
  void AddStranger(const CJabberID& sender) override { s_.AddStranger(sender, 0); }
  void FillNames(MessageRecord& r) override { s_.messageStore_.FillNames(r); }
  void Store(ChatMessageRecord& r) override { s_.messageStore_.AddRecord(r, 1); }
  void Store(ViewMessageRecord& r) override { s_.messageStore_.AddMediaRecord(r, 1); }
  void SetFlag(int id, int flag) override { s_.messageStore_.SetFlag(id, flag); }
  IMessageView* FindWindow(const CJabberID& jid, int kind, bool fullMatch) override {
    return s_.windows_.Find(jid, kind, fullMatch ? 1 : 0);
  }
  IMessageView* GroupWindow(const MessageRecord& r) override { return s_.GroupWindow(r); }
  IMessageView* OpenRoomNoticeWindow(const CJabberID& room) override {
    IMessageView* view = s_.CreateMessageView(kViewService, room, -1, -1);
    if (view) view->SetPeer(room);
    return view;
  }
  bool IsShown(IMessageView* view) override { return view->IsShown(); }
  void Add(IMessageView* view, const ChatMessageRecord& r) override { view->AddHistoryItem(r); }
  void Update(IMessageView* view, const ViewMessageRecord& r) override { view->UpdateHistoryItem(r); }
  void Raise(IMessageView* view) override { ShowFrame(view); }
  bool SoundDue() override { return GetTickCount() - s_.lastSound_ > 1000; }
  void PlayPrompt(bool system) override { s_.PlayPrompt(system); }
  void StartTrayFlash() override { s_.Frame().StartTrayFlash(); }
  void UpdateTrayIcon() override { s_.Frame().UpdateTrayIcon(); }
  void AskAttention() override { s_.Frame().AskAttention(); }
  void ShowPopup(const ChatMessageRecord& r) override { s_.Frame().ShowMessagePopup(r); }
  void ShowPopup(const ViewMessageRecord& r) override { s_.Frame().ShowNoticePopup(r); }
  void OpenPending() override { s_.OpenInfoCenter(static_cast<const CJabberID*>(nullptr)); }
  bool CanAutoPlay() override { return s_.CanAutoPlay() != 0; }
  void PlayVoice(int id) override { s_.PlayInAudioWindow(id); }
  void QueueVoice(int id) override { s_.voice_.Queue(id); }

 private:
  Session& s_;
};

void Session::OnRecvMessage(ChatMessageRecord& r, int store) {
  ReceiveSide side(*this);
  ReceiveRoad(side, pending_).Receive(r, store != 0);
}

void Session::OnRecvMessage(ViewMessageRecord& r, int store) {
  ReceiveSide side(*this);
  ReceiveRoad(side, pending_).Receive(r, store != 0);
}

int Session::CanAutoPlay() const {
  return g_user_record.AutoPlay && g_xmpp_client.GetShowState() != kShowDoNotDisturb && voice_.IsFree() ? 1 : 0;
}

void Session::PlayNextQueuedAudio() {
  // The queue is for automatic playing: while it is off, what waited is
  // left to the user's 播放.
  if (!g_user_record.AutoPlay) voice_.ClearWaiting();
  const std::optional<int> next = voice_.TakeNextToPlay();
  if (!next) return;
  const int id = *next;
  messageStore_.SetFlag(id, kRecordFlagAutoPlay);
  PlayInAudioWindow(id);
}

void Session::PlayInAudioWindow(int id) {
  if (IMessageView* own = OwnAudioWindow()) own->PlayAudio(id);
}

void Session::NotifyPending(int isSystem, int isVoice) {
  ReceiveSide side(*this);
  ReceiveRoad(side, pending_).NotifyPending(isSystem != 0, isVoice != 0);
}

void Session::StopTrayWhenRead() {
  if (pending_.GetCount() == 0) Frame().StopTrayFlash();
}

int Session::OpenInfoCenter(const CJabberID* jid) {
  CPendingMsgList& pending = pending_;
  if (pending.GetCount() == 0) return 0;
  CJabberID target;
  int kind = pending.GetTypeAt(0);
  if (!jid) {
    if (IMessageView* group = pending.GetWindowAt(0)) return OpenInfoCenter(group);
    target = pending.GetJidAt(0);
  } else {
    target = *jid;
    if (kind < 0) kind = kRegistryChat;
  }
  if (target.Partial() == g_jid.Partial() && target.User() == g_jid.User()) {
    for (int i = 0; i < pending.GetCount(); ++i) {
      IMessageView* view = pending.GetWindowAt(i);
      if (!view) {
        const CJabberID who = pending.GetJidAt(i);
        view = windows_.Find(who, kRegistryChat, 1);
        if (!view) {
          view = CreateMessageView(kViewSingle, who, pending.GetFirstIdAt(i), pending.GetLastIdAt(i));
          if (view) view->SetPeer(g_jid);
        }
      }
      ShowFrame(view);
    }
    pending.Clear();
    Frame().StopTrayAfterReading();
    return 1;
  }
  IMessageView* view = windows_.Find(target, kind, 1);
  bool created = false;
  const int at = pending.FindJid(target, kind);
  const int first = at >= 0 ? pending.GetFirstIdAt(at) : -1, last = at >= 0 ? pending.GetLastIdAt(at) : -1;
  if (!view) {
    const int viewKind = kind == kRegistryService ? kViewService
                         : target.Server() == g_gateway_chatroom ? kViewPrivate
                                                                 : kViewSingle;
    view = CreateMessageView(viewKind, target, first, last);
    if (view) view->SetPeer(g_jid);
    created = true;
  }
  if (view) {
    if (!created && kind == kRegistryService) {
      if (view->GetFrame()) ::SendMessage(view->GetFrame(), WM_CLOSE, 0, 0);
      view = CreateMessageView(kViewService, target, first, last);
      if (view) view->SetPeer(g_jid);
      pending.RemoveByPair(first, last);
      ShowFrame(view);
    } else {
      pending.RemoveByJid(target, kind);
      ShowFrame(view);
    }
  } else {
    // No chat window can be made: the main window comes forward.
    pending.RemoveByJid(target, kind);
    Frame().ComeForward();
  }
  if (pending.GetCount() == 0) {
    Frame().StopTrayAfterReading();
  }
  return 1;
}

int Session::OpenInfoCenter(IMessageView* view) {
  if (view && view->GetFrame()) {
    ShowFrame(view);
    pending_.RemoveBySession(view);
  }
  if (pending_.GetCount() == 0) {
    Frame().StopTrayAfterReading();
  }
  return 1;
}

void Session::OpenNotice(int kind, const CJabberID& peer, int recordId, const std::vector<CJabberID>& jids) {
  CPendingMsgList& pending = pending_;
  if (kind == kNoticeSystem) {
    // "查看详情": the record in a new service window of its own.
    if (IMessageView* old = windows_.Find(peer, kRegistryService, 1); old && old->IsShown() && old->GetFrame())
      ::SendMessage(old->GetFrame(), WM_CLOSE, 0, 0);
    if (IMessageView* view = CreateMessageView(kViewService, peer, recordId, recordId)) {
      view->SetPeer(g_jid);
      ShowFrame(view);
    }
    pending.RemoveByPair(recordId, recordId);
    StopTrayWhenRead();
    Frame().UpdateTrayIcon();
    return;
  }
  if (kind == kNoticeReply && !jids.empty()) {
    // "回复" to a multi-recipient message: its window comes forward.
    if (IMessageView* group = windows_.FindGroup(jids)) {
      ShowFrame(group);
      pending.RemoveBySession(group);
      StopTrayWhenRead();
      Frame().UpdateTrayIcon();
      return;
    }
  }
  // "发起对话", and a reply without its group window: the one-to-one window.
  // A room member's is the private chat with that member, found by the
  // whole address: by the room's alone it would be the room's window or
  // another member's chat.
  const bool inRoom = peer.Server() == g_gateway_chatroom;
  IMessageView* view = windows_.Find(peer, kRegistryChat, inRoom ? 1 : 0);
  if (!view) {
    // A one-to-one window shows what the box told of with its recent
    // history; a private chat inside a room has none and opens with the
    // records that wait for it.
    const int at = inRoom ? pending.FindJid(peer, kRegistryChat) : -1;
    const int first = inRoom ? pending.GetFirstIdAt(at) : kOpenWithoutRecords;
    const int last = inRoom ? pending.GetLastIdAt(at) : 0;
    if ((view = CreateMessageView(kViewSingle, peer, first, last))) view->SetPeer(g_jid);
  }
  ShowFrame(view);
  pending.RemoveByJid(peer, kRegistryChat);
  StopTrayWhenRead();
  Frame().UpdateTrayIcon();
}

void Session::AddStranger(const CJabberID& jid, int checkRoster) {
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  if (jid.User().empty()) return;
  // A room and its members are no strangers: the room's list and its
  // window keep them, and a stranger is a number (the room's bare address
  // would stand there for every member, and open nobody's history).
  if (jid.Server() == g_gateway_chatroom) return;
  if (checkRoster && roster->Find(jid, 1) >= 0) return;
  if (g_xmpp_client.GetCommunity()->Find(jid.Full().c_str()) >= 0) return;
  if (roster->FindStranger(jid.Partial().c_str()) >= 0) return;
  roster->AddStranger(jid.Partial().c_str());
  Frame().ContactPanel().AddStranger(jid);
}
