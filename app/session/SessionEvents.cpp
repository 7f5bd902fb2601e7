// The session as listener of the roster, the chat rooms, the service
// directory and the location client.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/PictureManage.h"
#include "app/session/ReceiveRoad.h"
#include "app/session/Session.h"
#include "app/session/ShellHelpers.h"
#include "app/session/ShellLogic.h"
#include "app/store/AutoLoginDB.h"
#include "app/store/CommonHelpers.h"
#include "app/store/ConfigDB.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "app/ui/Skin.h"
#include "app/ui/StartupTrace.h"
#include "core/AlloterList.h"
#include "core/NameBound.h"
#include "outside/vuzozadu/Vuzozadu.h"
#include "platform/Window.h"

namespace {
std::string Str(const char* s) { return s ? s : ""; }

// The file name of the voice record a completion notice finishes: the
// sender's voice record of that pair, the newest when the sender used the
// pair before; "" when there is none. The pair alone names nothing: other
// senders (and file offers) may carry the same.
std::string VoiceNameOfNotice(CMessageStore& store, const CJabberID& sender, int32_t session,
                              uint16_t message) {
  std::vector<int> ids;
  store.FindBySessionMessage(session, message, ids);
  std::string name;
  int newest = -1;
  for (int id : ids) {
    ViewMessageRecord r;
    if (id <= newest || !store.GetMediaRecord(id, r)) continue;
    if (r.SubType != kMediaVoice || r.Flag == kRecordFlagOwn || r.FileName.empty() || !(r.Sender == sender))
      continue;
    newest = id;
    name = r.FileName;
  }
  return name;
}
}  // namespace

// ------------------------------------------------------- the client's events

LRESULT Session::OnClientMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kWorkMessage) {
    RunPostedTask(lParam);
    return 0;
  }
  // The polling transport's wait query: the answer stays "attended".
  if (msg != WM_XMPP_NOTIFY) return 0;
  const auto code = XMPPNotifyCode(int(wParam));
  if (code == NotifyStanza) {
    inbox_.TakeStanza(reinterpret_cast<iks*>(lParam));
    return 0;
  }
  // The text belongs to the library: copied now.
  const char* text = reinterpret_cast<const char*>(lParam);
  const bool hasText = code == NotifyFatalError || code == NotifyWarning || code == NotifyConnectionLost ||
                       code == NotifyAllocHttpError || code == NotifyRegisterError;
  std::string copy = hasText && text ? std::string(text) : std::string();
  // Sent and waited for (a registration's): handled now. Otherwise behind
  // the stanzas that came before it.
  if (code == NotifyRegistered || code == NotifyRegisterInfo) {
    OnClientEvent(code, copy);
    return 0;
  }
  inbox_.Post([this, code, copy, stream = stream_] {
    // An event of a stream stopped before the attempt under way began (it
    // waited behind stanzas): not this attempt's.
    if (stream == stream_) OnClientEvent(code, copy);
  });
  return 0;
}

void Session::OnClientEvent(XMPPNotifyCode code, const std::string& text) {
  switch (code) {
    case NotifyFatalError:
      Frame().ClientFailed(text);
      return;
    case NotifyAllocHttpError:
      // The attempt ends now, not when the login timer runs out.
      Frame().LoginUnreachable(text.empty() ? std::string(kAllocFailedText) : text);
      return;
    case NotifyPollTimeout:
      // The polling session is dead: as a lost connection.
      OnClientEvent(NotifyConnectionLost, kConnectionLostText);
      return;
    case NotifyWarning:
      Frame().ShowBox(text);
      return;
    case NotifyConnectionLost:
      TakeBackLostTexts(text.empty() ? std::string(kConnectionLostText) : text);
      Frame().ConnectionLost(text);
      return;
    case NotifyRegistered:
      Frame().ShowBox("注册成功");
      return;
    case NotifyClosed:
      Frame().ConnectionClosed();
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------- login

void Session::OnLogin() {
  // Each login starts from the account's own stored profile and the
  // defaults of what config.db does not keep (the account before may have
  // been another); the panel shows the number and the prompt until the
  // account's own vCard says more.
  ForgetOwnProfile();
  firstVcard_ = true;
  ownVcardOut_ = true;
  ownVcardUnknown_ = true;
  portraitOwed_ = false;
  VerInfo info;
  info.platform = 0;
  info.model = "PC";
  info.language = "SC";
  info.version = "3.14";
  g_xmpp_client.AutoUpdate(info);
  g_jid = CJabberID(g_xmpp_client.GetUser(), "mur", g_xmpp_client.GetResource());
  if (startMedia_) startMedia_(g_xmpp_client.GetUser() ? g_xmpp_client.GetUser() : "");
  voice_.ClearWaiting();
  pending_.Clear();
  // The account is this program's again since the attempt began: what was
  // read of its record.db's IDs before is read anew (another program may
  // have logged it in meanwhile).
  ForgetRecordDbCounters();
  lastSound_ = 0;
  SetAutoReplyIndex(-1);
  autoReplied_.Forget();
  CAutoLoginDB* accounts = Frame().AutoLoginAccounts();
  if (accounts) accounts->Save();
  CConfigDB config;
  if (!config.LoadSettings(g_xmpp_client.GetUser(), g_user_record, GetAppFolder())) {
    // The session runs on the defaults; the stored settings stay untouched.
    const std::string notice = CConfigDB::LoadFailureNotice(config.ReadError());
    RunLater([this, notice] { Frame().ShowBox(notice); });
  } else if (config.Open(g_xmpp_client.GetUser())) {
    // An avatar uploaded in an earlier session whose vCard never went out:
    // this session's own vCard pays it, with the photo number it grew to.
    const int owed = config.GetInt(config_key::PortraitOwed, 0);
    config.Close();
    portraitOwed_ = owed > 0;
    if (owed > g_user_record.PicKey) g_user_record.PicKey = owed;
  }
  g_user_record.AutoLogin = accounts ? accounts->GetAutoLogin() : 0;
  rosterLoaded_ = false;
  if (AlloterList* alloter = g_xmpp_client.GetAlloter()) {
    char host[260] = {0};
    int port = 0;
    alloter->GetNevaroServer(host, port);
    g_nevaro_client.SetListener(GetNevaroListener());
    g_nevaro_client.SetNevaroServer(host, port);
    g_nevaro_client.SetClientVersion("3.14");
    // Each login says it again: an invisible login does not make the next
    // one invisible.
    g_nevaro_client.SetInvisibleState(accounts && accounts->GetInvisible() ? 1 : 0);
    if (host[0] && accounts) {
      const std::string& number = accounts->m_current.Number;
      // 上线 starts the location login of this account with its own: that
      // one goes on (its answer may have come already, and counts). Any
      // other location session is ended first, so that this login's
      // answer comes.
      if (g_nevaro_client.GetNevaroState() == NEVARO_OFFLINE || g_nevaro_client.User() != number) {
        g_nevaro_client.Disconnect();
        nevaroLoggedIn_ = false;
        g_nevaro_client.Connect(number.c_str(), accounts->m_current.Password.c_str());
      }
    }
  }
  Frame().SessionOpened(g_xmpp_client.GetUser() ? g_xmpp_client.GetUser() : "");
  Frame().ShowOwnNickName("");
  Frame().ShowOwnSignature("");
  g_xmpp_client.GetRoster()->GetVcard(nullptr);
  // The first presence waits for the own vCard, not for ever: a service
  // that holds it back would leave the user offline to his contacts.
  Frame().WaitForOwnVcard(kOwnVcardWaitMs);
  g_xmpp_client.GetRoster()->DownloadRoster(GetDataFolder().c_str());
  subscribeHintAsked_ = g_xmpp_client.GetSubscribeHint() != 0;
}

void Session::OnLoginError(int code, const char* text, const char* mobile) {
  // An account is stored once a login with it succeeded (OnLogin): a
  // refused number or password is not written to the account file.
  // The server's text when it sent one (a locked account is not a wrong
  // password); the program's own words for the codes it knows otherwise.
  std::string message = Str(text);
  if (message.empty() && code == 401) message = "用户名或密码错误!";
  else if (message.empty() && code == 403) message = "该号码没有注册,请通过手机或E_mail注册!";
  (void)mobile;
  // The refused stream ends here, not when its next read gives up: the
  // service sees it closed.
  g_xmpp_client.LogoutNetInterrupt();
  // A refusal after the login ends the session's stream (the frame ends
  // the session as on a lost connection): what went out since the server
  // last said anything is not confirmed. An attempt has sent nothing.
  TakeBackLostTexts(message.empty() ? std::string(kConnectionLostText) : message);
  Frame().LoginRefused(message);
}

// For the login benchmark: the contacts listed and shown online, once the
// roster is in the panel.
void Session::TraceContactsShown() {
  if (!StartupTraceOn() || !rosterLoaded_) return;
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int listed = roster->GetSize();
  int online = 0;
  for (int i = 0; i < listed; ++i)
    if (roster->GetShow(i) != 0) ++online;
  TraceStartup("contacts-shown", listed, online);
}

namespace {
// The session goes online invisible: the account logs in so, or the user
// chose 隐身 while 上线's login ran (the panel shows it; the presence it
// sent then could not go out).
bool GoesOnlineInvisible(IMainWindow& frame) {
  CAutoLoginDB* accounts = frame.AutoLoginAccounts();
  return (accounts && accounts->GetInvisible()) || frame.OwnShowState() == 6;
}
}  // namespace

void Session::OnRosterLoaded() {
  rosterLoaded_ = true;
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  blacklistAsked_ = roster->DwonloadBlacklist() != 0;
  g_xmpp_client.GetChatRoom()->BrowseRooms();
  g_xmpp_client.GetCommunity()->DownloadCommunity();
  Frame().ShowMainPanel();
  ShowStorageNotices();
  Frame().ContactPanel().RefreshContacts();
  TraceContactsShown();
  Frame().ShowOwnShowState(GoesOnlineInvisible(Frame()) ? 6 : 1);
  const char* gateways[3] = {g_gateway_msn, g_gateway_yahoo, g_gateway_qq};
  bool otherDone = false;
  for (const OtherImAccount& a : g_user_record.OtherAccounts) {
    if (otherDone || a.Account.empty() || !a.AutoLogin) continue;
    for (int i = 0; i < 3; ++i) {
      if (a.Name == kOtherImNetworks[i]) {
        g_xmpp_client.OtherImLogin(gateways[i], a.Account.c_str(), a.Password.c_str(), 0, 0, 0);
        otherDone = true;
        break;
      }
    }
  }
  if (nevaroLoggedIn_) g_nevaro_client.QueryNewBlog(nullptr);
  // A chat opened before the roster (the command line of the start) shows
  // its contact's name and pictures now.
  if (windows_.GetCount() > 0) {
    for (int i = 0, n = roster->GetSize(); i < n; ++i) {
      const CJabberID* jid = roster->GetJabberID(i);
      if (IMessageView* view = jid ? windows_.Find(*jid, kRegistryChat, 0) : nullptr) view->RedrawPeerStatus();
    }
  }
  DeliverUnread();
}

void Session::DeliverUnread() {
  // Messages an earlier session could not store (a full disk) go into the
  // history first, and come with the other unread ones.
  messageStore_.TakeBackHeld();
  CRecordDB db;
  if (!db.Open(g_xmpp_client.GetUser(), nullptr)) return;
  std::vector<int> chats, media;
  db.ListByFlagType(chats, kRecordFlagNew, kRecordTypeChat);
  db.ListByFlagType(media, kRecordFlagNew, kRecordTypeMedia);
  std::vector<ChatMessageRecord> chatRecords;
  std::vector<ViewMessageRecord> mediaRecords;
  for (int id : chats) {
    ChatMessageRecord r;
    if (db.GetChatRecord(id, r)) chatRecords.push_back(std::move(r));
  }
  for (int id : media) {
    ViewMessageRecord r;
    if (db.GetMediaRecord(id, r)) mediaRecords.push_back(std::move(r));
  }
  db.Close();
  for (auto& r : chatRecords) OnRecvMessage(r, 0);
  for (auto& r : mediaRecords) OnRecvMessage(r, 0);
}

// The contacts a push added or changed are shown together, once the stanzas
// of the slice have been handled: one refresh for a push of many items, or
// for many pushes in a row, instead of one per item.
void Session::OnRosterItem(const char* jid, DWORD id) {
  if (jid && *jid) rosterItemsChanged_.push_back(id);
  else rosterReloadDue_ = true;
  if (rosterRefreshQueued_) return;
  rosterRefreshQueued_ = true;
  RunLater([this] { ShowRosterItems(); });
}

void Session::ShowRosterItems() {
  rosterRefreshQueued_ = false;
  std::vector<DWORD> ids;
  ids.swap(rosterItemsChanged_);
  const bool reload = std::exchange(rosterReloadDue_, false);
  if (ids.empty() && !reload) return;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // The lines of the pushed contacts go to their places among the lines of
  // their groups, and the rest of the tree stays (its expanded groups, the
  // caret); the cost follows the push, not the roster.
  if (reload) {
    Frame().ContactPanel().RefreshContacts();
  } else {
    Frame().ContactPanel().UpdateContacts(ids);
  }
  if (HWND history = neighbours::ChatHistoryWindow()) ::SendMessage(history, WM_HISTORY_ROSTER_CHANGED, 0, 0);
}
void Session::OnOtherIMOnline(const char*) { Frame().RedrawOwnInfo(); }
void Session::OnOtherIMError(const char* gateway, int, const char* text) {
  Frame().RedrawOwnInfo();
  if (text && *text) SystemNotice(CJabberID(gateway), kNoticeInfo, text, nullptr);
}
void Session::OnOtherIMOffline(const char* gateway, const char*) {
  Frame().RedrawOwnInfo();
  Frame().ContactPanel().SelectContact(Str(gateway));
}

namespace {
// The same contact: user and server, whatever the resource.
bool SameContact(const CJabberID& a, const std::string& b) {
  const CJabberID other(b.c_str());
  return a.User() == other.User() && a.Server() == other.Server();
}
}  // namespace

void Session::ExpectNickRefresh(const std::string& jid) {
  const std::string bare = CJabberID(jid.c_str()).Partial();
  for (const std::string& waiting : nickRefreshJids_)
    if (waiting == bare) return;
  nickRefreshJids_.push_back(bare);
}

Session::VcardAsker Session::TakeVcardAsker(const CJabberID* who, bool own) {
  // The login asked for the own vCard before anything else of the session
  // was asked (the waits of an earlier session end when an attempt
  // starts): the first answer from the own address, or the first error
  // that names nobody, is its answer.
  // Its wait may have timed out: the request is still out, and its late
  // answer is still its own.
  if ((firstVcard_ || ownVcardOut_) && (!who || own)) {
    ownVcardOut_ = false;
    return firstVcard_ ? VcardAsker::kOwnFirst : VcardAsker::kOwnLate;
  }
  if (!who) {
    // An error that names no address: the first road that waits.
    if (std::exchange(SearchVcardPending(), false)) return VcardAsker::kSearch;
    if (!nickRefreshJids_.empty()) {
      nickRefreshJids_.erase(nickRefreshJids_.begin());
      return VcardAsker::kNickRefresh;
    }
    if (std::exchange(cardPending_, false)) return VcardAsker::kCard;
    return VcardAsker::kNobody;
  }
  if (cardPending_ && SameContact(*who, cardJid_)) {
    cardPending_ = false;
    return VcardAsker::kCard;
  }
  if (SearchVcardPending() && (!searchNumber_ || searchNumber_->empty() || SameContact(*who, *searchNumber_))) {
    SearchVcardPending() = false;
    return VcardAsker::kSearch;
  }
  if (!own) {
    for (auto it = nickRefreshJids_.begin(); it != nickRefreshJids_.end(); ++it) {
      if (!SameContact(*who, *it)) continue;
      nickRefreshJids_.erase(it);
      return VcardAsker::kNickRefresh;
    }
  }
  return own ? VcardAsker::kOwn : VcardAsker::kNobody;
}

void Session::OnVcardError(const char* text, int code, const char* jid, int own) {
  // The failed request was the one its answer would have gone to (by the
  // address that answers): that road waits no more, and the next vCard
  // goes where it belongs.
  const CJabberID who(jid);
  const bool named = jid && *jid;
  const VcardAsker asker = TakeVcardAsker(named ? &who : nullptr, named && own);
  // The login asks for the user's own vCard first: when that fails (an
  // account without one), the user still goes online, as the stored
  // profile has it.
  if (asker == VcardAsker::kOwnFirst) SendFirstPresence();
  // 404: the account has no vCard, and the defaults are its profile. Any
  // other error tells nothing of it: the own vCard stays unknown.
  if ((asker == VcardAsker::kOwnFirst || asker == VcardAsker::kOwnLate) && code == 404) OwnVcardLearnt();
  if (code != 404) {
    RunLater([this, t = Str(text), code] { ShowError(t, code, "查询用户资料失败"); });
    return;
  }
  // A number that does not exist: told to the search or the card that
  // asked; a chat's or the history's own look-up, or a name's refresh,
  // tells nothing.
  if (asker == VcardAsker::kSearch || asker == VcardAsker::kCard)
    RunLater([this] { Frame().ShowNote("你查找的用户不存在"); });
}
void Session::OnSearchEmpty() {
  RunLater([this] { Frame().ShowNote("你查找的用户不存在"); });
}
void Session::OnInviteError(const char* text, int code) {
  RunLater([this, t = Str(text), code] { ShowError(t, code, "邀请失败"); });
}
void Session::OnBlacklistError(const char* text, int code) {
  // The list asked for at login, on a server without one: the user did
  // not ask and can do nothing about it.
  if (std::exchange(blacklistAsked_, false)) return;
  RunLater([this, t = Str(text), code] { ShowError(t, code, "黑名单操作失败"); });
}
void Session::OnBlacklistLoaded() {
  blacklistAsked_ = false;
  RefreshBlacklist();
}
void Session::OnBlacklistChanged() {
  // Only the blacklist pane changes: a blacklisted friend keeps his line in
  // his group, and the groups stay open as the user left them.
  RefreshBlacklist();
}

void Session::RefreshBlacklist() {
  Frame().ContactPanel().RefreshBlacklist();
  // Someone blacklisted is no stranger any more.
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  std::vector<CJabberID> blocked;
  for (int i = 0; i < roster->GetStrangerSize(); ++i) {
    const char* user = roster->GetStrangerMember(i);
    if (!user) continue;
    const CJabberID jid(user, g_gateway_service, nullptr);
    if (roster->FindBlacklistMember(jid.Full().c_str()) >= 0) blocked.push_back(jid);
  }
  for (const CJabberID& jid : blocked) DeleteStranger(jid);
}
void Session::OnSearchItem(const VcardInfo& hit) {
  Frame().ShowSearchHit(hit, true);
}

void Session::OnVcard(const VcardInfo& v, const char* ownVcard) {
  const CJabberID who(v.jid.c_str());
  // The user's own vCard is the one from the own address, user and server,
  // as the library tells it by handing its text: the user's digits on a
  // gateway, a room or another domain are somebody else.
  const bool own = ownVcard != nullptr;
  const VcardAsker asker = TakeVcardAsker(&who, own);
  if (asker == VcardAsker::kSearch) {
    Frame().ShowSearchHit(v, false);
    return;
  }
  if (asker == VcardAsker::kNickRefresh) {
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    const int index = roster->Find(v.jid.c_str(), 1);
    if (index >= 0 && !roster->GetFixName(index)) {
      roster->SetNick(index, v.nick.c_str());
      Frame().ContactPanel().UpdateContact(roster->GetID(index));
    }
    return;
  }
  UserRecord& u = g_user_record;
  if (asker == VcardAsker::kCard) {
    if (own && v.pic > u.PicKey) {
      RequestPictures(who.User().c_str(), v.pic, Frame().CardHandle());
      u.PicKey = v.pic;
      u.Ignore = v.picIgnore;
      CConfigDB config;
      if (config.Open(who.User().c_str())) {
        config.SaveContact(u);
        config.Close();
      }
    }
    Frame().ShowCard(v);
    return;
  }
  if (asker != VcardAsker::kOwnFirst && asker != VcardAsker::kOwnLate && asker != VcardAsker::kOwn) return;
  u.Number = who.User();
  u.Nick = v.nick;
  u.Gender = v.sex;
  u.Age = v.age;
  u.Province = v.region;
  u.Searched = v.published;
  u.Face = v.icon;
  u.Image = v.image;
  u.Description = Str(ownVcard);
  // An avatar uploaded while the vCard was not known: its photo number
  // stays above the one the service held, so that contacts fetch it anew.
  const int pic = portraitOwed_ ? std::max(u.PicKey, v.pic + 1) : v.pic;
  std::string signature = v.sign;
  shell::ExtractSignature(u.Description, signature);
  // Within the bound of every signature the program keeps and sends: one
  // of any length would otherwise go out with each own presence.
  u.Sign = BoundedSign(signature);
  Frame().ShowOwnNickName(u.Nick);
  Frame().ShowOwnSignature(u.Sign);
  CConfigDB config;
  if (config.Open(u.Number.c_str())) {
    if (v.pic > u.PicKey) OnPicKey(u.Number.c_str(), v.pic, 0);
    u.PicKey = pic;
    u.Ignore = v.picIgnore;
    config.SaveContact(u);
    config.Close();
  }
  const bool owed = portraitOwed_;
  OwnVcardLearnt();
  if (asker == VcardAsker::kOwnFirst) {
    Frame().ShowOwnSignature(u.Sign);
    SendFirstPresence();
  } else if (asker == VcardAsker::kOwnLate) {
    // The first presence went out without it (its wait timed out), with
    // the stored profile and the defaults: the contacts learn the
    // account's avatar, signature and nickname now, once, in the state
    // the user is in meanwhile.
    SendPresenceAgain();
  } else if (owed) {
    SendPresenceAgain();
  }
}

void Session::OwnVcardLearnt() {
  ownVcardUnknown_ = false;
  if (!std::exchange(portraitOwed_, false)) return;
  PublishOwnVcardFields();
  StorePortraitDebt(false);
}

void Session::StorePortraitDebt(bool owed) {
  CConfigDB config;
  if (!config.Open(g_xmpp_client.GetUser())) return;
  config.SetInt(config_key::PortraitOwed, owed ? g_user_record.PicKey : 0);
  config.Close();
}

void Session::PublishOwnVcardFields() {
  UserRecord& u = g_user_record;
  g_xmpp_client.GetRoster()->SetVcard(u.Nick.c_str(), u.Gender, u.Age, u.Province, u.Searched, u.Face,
                                      u.Sign.c_str(), u.PicKey, u.Ignore);
  // The own vCard text, which the signature editor and the personal-
  // information page edit and send, holds the photo number just published:
  // theirs would otherwise take the service's back to the one before.
  const std::string text = shell::ReplaceVcardPhotoNumber(u.Description, u.PicKey);
  if (!text.empty()) u.Description = text;
}

void Session::OwnVcardOverdue() {
  // The session's own vCard still has not come: the user goes online as
  // the stored profile has it; the vCard, when it comes, updates the
  // profile and the presence once (kOwnLate).
  if (firstVcard_) SendFirstPresence();
}

void Session::SendPresenceAgain() {
  const int show = g_xmpp_client.GetShowState();
  if (show == 0 || g_xmpp_client.GetMurState() != 2) return;
  // The status as the first presence and the status menu give it: away
  // with the chosen automatic reply, if any.
  const std::string reply = GetAutoReplyText();
  const bool away = show == 3 || show == 4;
  const char* status = show == 1 ? "online" : show == 6 ? "" : away && !reply.empty() ? reply.c_str() : nullptr;
  SendOwnPresence(show, status);
  Frame().UpdateTrayIcon();
}

void Session::SendFirstPresence() {
  firstVcard_ = false;
  Frame().EndOwnVcardWait();
  // The user chose a state meanwhile (the status menu is there once the
  // roster came): the account's profile goes out in it, as a late vCard's
  // does, instead of taking the user back online.
  if (g_xmpp_client.GetShowState() != 0) {
    SendPresenceAgain();
    return;
  }
  if (GoesOnlineInvisible(Frame())) SendOwnPresence(6, "");
  else SendOwnPresence(1, "online");
  Frame().UpdateTrayIcon();
}

void Session::OnPresence(const char* jid) {
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(jid, 1);
  Frame().ContactPanel().UpdateContact(index >= 0 ? roster->GetID(index) : 0);
  if (IMessageView* view = windows_.Find(CJabberID(jid), kRegistryChat, 1)) view->RedrawPeerStatus();
  TraceContactsShown();
}

void Session::OnContactOnline(const char* jid) {
  if (!g_user_record.OnLine) return;
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(jid, 1);
  const int face = index >= 0 ? roster->GetFace(index) : 0;
  OnlineNotice(Str(jid), face, GetDisplayName(CJabberID(jid)) + " 上线了。");
}

void Session::SystemNotice(const CJabberID& from, int subType, const std::string& message,
                           const char* senderNick) {
  ChatMessageRecord r;
  r.Sender = from;
  r.Receiver = g_jid;
  r.Type = kRecordTypeSystem;
  r.FromType = kFromTypeNone;
  r.Flag = kRecordFlagNew;
  FormatNowStamp(r.SendDate);
  r.SubType = subType;
  r.Message = message;
  if (senderNick) r.SenderNick = senderNick;
  OnRecvMessage(r, 1);
}

void Session::OnSubscribeRequest(const char* jid, const char* status, const char*) {
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const CJabberID who(jid);
  switch (g_user_record.ValidateType) {
    case 0:
      roster->Subscribed(jid);
      if (g_user_record.AutoAdd) {
        roster->Subscribe(jid, nullptr, nullptr);
        roster->Add(jid, nullptr, nullptr, 0);
      } else {
        SystemNotice(who, kNoticeInfo, who.User() + " 加你为联系人", "系统信息");
      }
      break;
    case 1:
    case 3:
      SystemNotice(who, kNoticeAddRequest, Str(status), "系统信息");
      break;
    case 2:
      roster->Unsubscribed(jid);
      break;
    default:
      break;
  }
}

void Session::OnSubscribed(const char* jid) {
  SendOwnPresence(g_xmpp_client.GetShowState(), nullptr);
  const CJabberID who(jid);
  SystemNotice(who, kNoticeAllowed, who.User() + " 允许你查看他的状态", "系统信息");
  DeleteStranger(who);
}

void Session::OnUnsubscribed(const char* jid, const char* status) {
  const CJabberID who(jid);
  const std::string text = Str(status);
  std::string message;
  if (strcasecmp(text.c_str(), "Not Found") == 0) {
    DeleteStranger(who);
    message = "用户(" + who.User() + ")不存在";
  } else {
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    const int index = roster->Find(jid, 0);
    if (index >= 0) {
      Frame().ContactPanel().RemoveChecked(roster->GetID(index));
      Frame().ContactPanel().RedrawContacts(1);
    }
    if (text == "Autoreply")
      message = who.User() + "已经成功被删除";
    else if (text.empty() || text == "refuse")
      message = who.User() +
                "拒绝了你的请求或已经把你从他/她的好友列表中删除了！你将不会看到任何他/她的状态！";
    else
      message = text;
  }
  SystemNotice(who, kNoticeRemoved, message, "系统信息");
}

void Session::OnSubscribeError(const char* jid, int code, const char* text) {
  const CJabberID who(jid && *jid ? jid : "mur");
  const std::string t = Str(text);
  SystemNotice(who, kNoticeInfo, (t == "Not Found" && code == 404) ? std::string("你查找的用户不存在") : t, nullptr);
  if (code == 404) DeleteStranger(who);
}

void Session::OnLoginElsewhere(const char* status) {
  // Told now: the end of the connection may come with this stanza, and its
  // box is not shown. The frame logs off and shows its box later.
  const std::string text = Str(status);
  const std::string told = text.empty() ? std::string("你已经在其他地方上线了") : text;
  // The connection ends with it, as when it is lost: what the server said
  // nothing after is not confirmed and comes back into its input box
  // before the log-off closes the windows (said twice, nothing is left to
  // take back the second time).
  TakeBackLostTexts(told);
  Frame().LoggedInElsewhere(told);
}

int Session::OnExtern(const ReceivedMedia& n) {
  if (n.type != 'a' && n.type != 'c' && n.type != 'e') return 0;
  if (IsRefusedSender(CJabberID(n.from.c_str()), n.subtype == IKS_TYPE_GROUPCHAT)) return 1;
  if (n.type == 'e') {
    const std::string name =
        VoiceNameOfNotice(messageStore_, CJabberID(n.from.c_str()), n.session, uint16_t(n.message));
    if (!name.empty())
      QueueVoiceDownload(n.server, n.session, n.message, n.key ? n.key->c_str() : nullptr, name.c_str());
    return 1;
  }
  ViewMessageRecord r;
  r.Sender = CJabberID(n.from.c_str());
  r.Receiver = g_jid;
  r.CC = n.cc;
  r.SendDate = n.stamp;
  r.Type = kRecordTypeMedia;
  r.FromType = int(n.subtype);
  r.Flag = kRecordFlagNew;
  r.SubType = n.type == 'a' ? kMediaVoice : kMediaAttachment;
  r.SessionID = n.session;
  r.MessageID = n.message;
  r.ServerID = n.server;
  r.Host = n.host;
  r.Key = n.key.value_or("");
  r.Matter = n.error;
  if (n.type == 'c') {
    r.Message = n.body;
    r.DataSize = n.length;
  } else {
    // Each voice message its own file, kept with its record.
    r.FileName = CNetVoiceManage::NewVoiceName(uint32_t(n.session), uint16_t(n.message));
    QueueVoiceDownload(n.server, n.session, n.message, nullptr, r.FileName.c_str());
  }
  OnRecvMessage(r, 1);
  AutoReply(r, nullptr);
  return 1;
}

void Session::OnMessage(const ReceivedMessage& m) {
  // The service's invitation into a room comes from that room's own address
  // (no member's nick) before the user is in it: it is a notice of the
  // service, not a chat.
  const CJabberID sender(m.from.c_str());
  const bool roomInvitation =
      m.systemInvite && sender.Server() == g_gateway_chatroom && sender.Resource().empty();
  if (IsRefusedSender(sender, m.subtype == IKS_TYPE_GROUPCHAT || roomInvitation)) return;
  ChatMessageRecord r;
  r.Sender = sender;
  r.Receiver = g_jid;
  r.CC = m.cc;
  r.SendDate = m.stamp;
  if (r.SendDate.empty()) FormatNowStamp(r.SendDate);
  r.Type = kRecordTypeChat;
  r.FromType = int(m.subtype);
  r.Flag = kRecordFlagNew;
  r.SubType = kChatSubTypeText;
  r.Message = m.body;
  r.Matter = m.error;
  r.Key = m.link;
  r.DataSize = m.linkKind;
  if (m.systemInvite || IsServiceMember(r.Sender)) {
    r.Type = kRecordTypeSystem;
    r.SubType = kNoticeInfo;
  }
  OnRecvMessage(r, 1);
  AutoReply(r, m.body.c_str());
}

bool Session::IsRefusedSender(const CJabberID& sender, bool fromRoom) {
  if (sender.User().empty()) return false;  // the service itself
  if (sender.Server() == g_gateway_chatroom) {
    // A room speaks through the room road (its messages, the service's
    // invitations); a chat from a room's address is the room's own, known
    // in its list, or a member's private chat, and only in a room the user
    // is in: the members of a room the user never entered (or has left)
    // are nobody the user talks to.
    if (fromRoom) return false;
    XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
    const int room = rooms->Find(CJabberID(sender.Partial().c_str()));
    if (room < 0) return true;
    return !sender.Resource().empty() && !rooms->IsEntered(room);
  }
  if (sender.Server() != g_gateway_service) return false;
  // The user does not chat with the own address, and the blacklist keeps
  // its members' messages out.
  if (sender.User() == g_jid.User()) return true;
  return g_xmpp_client.GetRoster()->FindBlacklistMember(sender.Full().c_str()) >= 0;
}

void Session::OnOtherIMItemRemoved(const char* jid, DWORD) {
  const CJabberID who(jid);
  if (IMessageView* view = windows_.Find(who, kRegistryChat, 1)) {
    if (view->GetFrame()) ::PostMessage(view->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatClose, 0);
    windows_.Remove(who, kRegistryChat);
  }
}

void Session::OnCheckVersion(const VersionAnswer& answer) {
  const std::string& act = answer.action;
  const std::string version = answer.info.version, link = answer.url;
  if (act == "minor") {
    SystemNotice(CJabberID(nullptr, "mur", nullptr), kNoticeInfo,
                 "系统已经有了更新的版本(" + version + ")\r\n当前版本仍可继续使用，新版本请到官方网站下载。",
                 "系统消息");
  } else if (act == "major" || act == "force") {
    const bool force = act == "force";
    RunLater([this, version, link, force] { Frame().OfferNewVersion(version, link, force); });
  }
}

void Session::OnNevaroLocation(const char* x, const char* y, const char* visible, const char* time,
                               const char* desc) {
  if (!x || !*x || !y || !*y) return;
  const int mode = Str(visible) == "private" ? 3 : 2;
  g_xmpp_client.SetNevaroLocation(x, y, mode, time, desc);
  // Mode 2 publishes the place with its time and description; mode 3
  // keeps it private.
  SendOwnPresence(g_xmpp_client.GetShowState(), nullptr, OwnNick::kStored, time ? time : "", desc ? desc : "");
  Frame().ContactPanel().RefreshContacts();
  Frame().RedrawOwnInfo();
}

void Session::OnBlockStranger(const char* action, const char*, const char*) {
  g_user_record.BlockStranger = Str(action) == "deny" ? 1 : 0;
}

void Session::OnKickoffError(const char* id) {
  const std::string i = Str(id);
  std::string text;
  if (i == "GetKickoff") text = "查询Zavi号状况失败";
  else if (i == "Kickoff") text = "封号失败";
  else if (i == "UndoKickoff") text = "解封失败";
  if (!text.empty()) RunLater([this, text] { Frame().Alert(text); });
}

void Session::OnKickoffState(const char* jid, int kickoff) {
  const std::string user = CJabberID(jid).User();
  const std::string text = kickoff ? "Zavi号(" + user + ")已经被封" : "Zavi号(" + user + ")可以正常使用";
  RunLater([this, text] { Frame().Alert(text); });
}

void Session::OnKickoffResult(const char* id) {
  const std::string i = Str(id);
  if (i == "Kickoff") RunLater([this] { Frame().Alert("封号成功"); });
  else if (i == "UndoKickoff") RunLater([this] { Frame().Alert("解封成功"); });
}

void Session::OnForbidKeyError(const char* id) {
  const std::string i = Str(id);
  if (i == "ForbidKeyGet") RunLater([this] { Frame().Alert("得到敏感词列表失败"); });
  else if (i == "ForbidKeySet") RunLater([this] { Frame().Alert("设置敏感词列表失败"); });
}

void Session::OnForbidKeySet() {
  RunLater([this] { Frame().Alert("设置敏感词列表成功"); });
}

void Session::OnChangePassword(int ok) {
  if (ok) {
    // The stored account has held the new password since it was sent; the
    // service's yes makes it the one the next automatic login uses.
    if (CAutoLoginDB* accounts = Frame().AutoLoginAccounts()) {
      g_xmpp_client.SetPassword(accounts->m_current.Password.c_str());
      accounts->Save();
    }
    RunLater([this] { Frame().ShowBox("密码更改成功"); });
  } else {
    if (CAutoLoginDB* accounts = Frame().AutoLoginAccounts()) {
      accounts->SetPassword(g_xmpp_client.GetPassword());
      accounts->Save();
    }
    RunLater([this] { Frame().ShowBox("密码更改出错"); });
  }
}

void Session::OnSubscribeHint(const char* hint, const char* pass) {
  subscribeHintAsked_ = false;
  // The login's read, answered with what the service held before the
  // user's own question went out.
  if (std::exchange(subscribeHintSent_, false)) return;
  g_user_record.SubscribeHint = Str(hint);
  g_user_record.SubscribePass = Str(pass);
  if (!g_user_record.SubscribeHint.empty() && !g_user_record.SubscribePass.empty()) g_user_record.ValidateType = 3;
}

void Session::OnSubscribeHintError(const char* text, int code) {
  if (std::exchange(subscribeHintSent_, false)) {
    // The login's read failed after the user's own question went out:
    // the record keeps it; the user did not ask for the read.
    subscribeHintAsked_ = false;
    return;
  }
  g_user_record.SubscribeHint.clear();
  g_user_record.SubscribePass.clear();
  // The setting read at login, on a server without it: nothing to tell.
  if (std::exchange(subscribeHintAsked_, false)) return;
  RunLater([this, t = Str(text), code] { ShowError(t, code, "读取加好友验证设置失败"); });
}

void Session::OnPresenceError(const char* jid, const char* hint) {
  // The contact asks a question before being added: the add dialog asks it.
  RunLater([j = Str(jid), h = Str(hint)] { ::AddContact(j.c_str(), h.c_str(), 1); });
}

// A grown photo number is fetched ahead for the own user and the contacts
// only. The roster also reports it for senders outside the roster (their
// early presence records); fetching those ahead would let a flood of
// strangers' presences fill the photo queue and the cache's index with three
// entries each. A stranger's photo is still fetched when a window shows it.
void Session::OnPicKey(const char* user, int pic, int) {
  if (!user) return;
  if (g_jid.User() != user && g_xmpp_client.GetRoster()->Find(CJabberID(user, "mur", ""), 0) < 0) return;
  RequestPictures(user, pic, Frame().Handle());
}

void Session::RequestPictures(const char* user, int pic, HWND window) {
  if (!pictures_ || !user) return;
  pictures_->RequestPicture(user, 16, pic, window);
  pictures_->RequestPicture(user, 48, pic, window);
  pictures_->RequestPicture(user, 96, pic, nullptr);
}

// ---------------------------------------------------------- rooms, directory

void Session::OnRoomMember(const char* room, const char* nick, int icon, int image, int present) {
  XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
  const int ri = rooms->Find(room);
  if (ri < 0) return;
  const CJabberID* own = rooms->GetJabberID(ri);
  if (!own) return;
  const CJabberID bare(own->Partial().c_str());
  IMessageView* view = windows_.Find(bare, kRegistryChat, 1);
  if (!view && present && own->Resource() == Str(nick)) {
    const char* type = rooms->GetType(ri);
    view = CreateMessageView(Str(type) == "yes" ? kViewRoomOpen : kViewRoom, bare, -1, -1);
    if (view) {
      view->SetPeer(*own);
      if (view->GetFrame()) ::PostMessage(view->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatShow, 0);
    }
  }
  if (!view) return;
  if (present) view->AddRoomMember(Str(nick), icon, image);
  else view->RemoveRoomMember(Str(nick));
}

void Session::OnRoomError(const char* room, const char*, const char*, int code, const char* text) {
  // An error of the room service itself answers the room list the program
  // asks for (a server without rooms): no room, nothing to answer.
  if (CJabberID(room).User().empty()) return;
  // A password-protected room: the rooms tab asks for the password, and no
  // notice with nothing to answer slides in.
  if (code == 401) {
    RunLater([this, jid = Str(room)] { Frame().RoomPanel().AskRoomPassword(jid); });
    return;
  }
  ChatMessageRecord r;
  r.Sender = CJabberID(room);
  r.Receiver = g_jid;
  r.Flag = kRecordFlagNew;
  FormatNowStamp(r.SendDate);
  r.SubType = kNoticeInfo;
  r.Message = Str(text);
  r.SenderNick = "系统提示";
  if (code == 407 || code == 409) {
    r.Type = kRecordTypeSystem;
    r.FromType = kFromTypeRoom;
  } else {
    r.Type = kRecordTypeChat;
    r.FromType = kFromTypeNone;
  }
  OnRecvMessage(r, 1);
}

void Session::OnCommunityList() {
  Frame().ContactPanel().RefreshServices();
  g_xmpp_client.GetBlockstranger();
}

// ---------------------------------------------------------------- location

void Session::OnNevaroLogin() {
  if (!attached_) return;
  nevaroLoggedIn_ = true;
  g_nevaro_client.QueryInitLocation();
  if (rosterLoaded_) g_nevaro_client.QueryNewBlog(nullptr);
  if (pictures_) pictures_->StartDownloads();
  Frame().CmsPage().Navigate();
}

void Session::OnLocation(const std::string& x, const std::string& y) {
  if (!attached_) return;
  int ox = 0, oy = 0;
  if (g_xmpp_client.GetNevaroLocation(ox, oy) == 0) g_xmpp_client.SetNevaroLocation(x.c_str(), y.c_str(), 1, "", "");
  Frame().RedrawOwnInfo();
}

void Session::OnNewBlog(const std::string& jid, const std::string& unread) {
  if (!attached_) return;
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->FindByUser(jid.c_str(), 0);
  if (index >= 0) roster->SetNewBlog(index, std::atoi(unread.c_str()));
}

void Session::OnPortrait(const std::string& result) {
  if (!attached_) return;
  // An upload without a usable answer: the photo stays as it was, and
  // nothing new is published.
  if (result.empty() || result == NEVARO_PORTRAIT_FAILED) {
    Frame().ShowBox("上传头像失败，请稍后再试");
    return;
  }
  UserRecord& u = g_user_record;
  u.PicKey += 1;
  // Built from the defaults while the own vCard is not known, the vCard
  // would replace the account's avatar and the rest at the service: it
  // goes out when the own vCard comes (OwnVcardLearnt), in this session or,
  // when it ends first, at a later login (the debt and the grown photo
  // number are kept in config.db). The presence tells the new photo
  // number now.
  if (ownVcardUnknown_) {
    portraitOwed_ = true;
    StorePortraitDebt(true);
  } else {
    PublishOwnVcardFields();
  }
  g_xmpp_client.SetPresence(u.Face, g_xmpp_client.GetShowState(), nullptr, u.Sign.c_str(), u.Nick.c_str(),
                            u.PicKey, u.Ignore);
  Frame().ShowBox("上传头像成功，请刷新以显示最新头像");
}

void Session::OnNewBlogEnd() {
  if (attached_) Frame().ContactPanel().RedrawContacts(1);
}

// ------------------------------------------------------ received messages

// ------------------------------------------------------------ strangers, replies

void Session::DeleteStranger(const CJabberID& jid) {
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  if (jid.User().empty() || roster->FindStranger(jid.Partial().c_str()) < 0) return;
  CConfigDB config;
  if (config.Open(g_xmpp_client.GetUser())) {
    config.DeleteStranger(jid.User().c_str());
    config.Close();
  }
  roster->DeleteStranger(jid.Partial().c_str());
  Frame().ContactPanel().RemoveStranger(jid);
}

void Session::AutoReply(const MessageRecord& r, const char* body) {
  const int chosen = GetAutoReplyIndex();
  if (g_xmpp_client.GetShowState() != 3 || chosen < 0) return;
  if (r.Sender.User().empty()) return;
  // An error is the service handing a message back (the reply among them):
  // an answer to it would come back the same way, and be answered again.
  if (r.FromType == kFromTypeError) return;
  // The user's own address in a room: an answer to it reaches the user, and
  // a service that hands it back would have it answered again, without end.
  if (IsOwnRoomAddress(r.Sender, OwnRoomNick(CJabberID(r.Sender.Partial().c_str())))) return;
  if (g_xmpp_client.GetCommunity()->Find(r.Sender.Full().c_str()) >= 0) return;
  const std::vector<std::string> table = shell::AutoReplyTable(g_user_record.AutoRevertContents);
  if (chosen >= int(table.size())) return;
  const std::string& reply = table[size_t(chosen)];
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(r.Sender, 0);
  if (index >= 0) {
    if (body && roster->GetShow(index) == 3 && Str(roster->GetStatus(index)) == body) return;
    // Once per contact while the user stays away with this text: what the
    // other side's client answers to the reply is not answered again.
    const std::string contact = r.Sender.Partial();
    if (!autoReplied_.Due(g_xmpp_client.GetShowPeriod(), reply, contact)) return;
    if (g_xmpp_client.SendMessageA(nullptr, r.Sender.Full().c_str(), nullptr, r.FromType, reply.c_str(), nullptr))
      autoReplied_.Answered(contact);
  }
  // Nobody else gets one: strangers and the members of a room are not
  // contacts, and the room's one address answered before this was the
  // user's own.
}

void Session::SendOwnPresence(int show, const char* status, OwnNick ownNick, const char* time, const char* desc) {
  const UserRecord& u = g_user_record;
  const char* nick = ownNick == OwnNick::kStored ? u.Nick.c_str() : nullptr;
  int x = 0, y = 0;
  if (g_xmpp_client.GetNevaroLocation(x, y) == 2) {
    const std::string xs = std::to_string(x), ys = std::to_string(y);
    g_xmpp_client.SetPresenceLocation(u.Face, show, status, u.Sign.c_str(), nick, xs.c_str(), ys.c_str(), time,
                                      desc, u.PicKey, u.Ignore);
  } else {
    g_xmpp_client.SetPresence(u.Face, show, status, u.Sign.c_str(), nick, u.PicKey, u.Ignore);
  }
}

void Session::ShowError(const std::string& text, int code, const char* requestText) {
  std::string t = text;
  // A number alone tells the user nothing; a condition without code or
  // text (a server without this service) is not worth a box.
  if (t.empty() && code != 0) t = requestText ? requestText : "";
  if (t.empty()) return;
  Frame().ShowNote(t);
}

void Session::OnRoomList() { Frame().RoomPanel().RefreshRooms(); }
