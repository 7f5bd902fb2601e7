// The main dialog as listener of the roster, the chat rooms, the service
// directory and the location client, and the road of received messages.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <QApplication>

#include "app/session/MediaLibraries.h"
#include "app/shell/FunctionVessel.h"
#include "app/session/Globals.h"
#include "app/shell/LoginWnd.h"
#include "app/shell/MurmoraDlg.h"
#include "app/shell/ReceiveRoad.h"

#include "app/session/MessageViewList.h"
#include "app/session/PictureManage.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/ShellHelpers.h"
#include "app/shell/TitleBox.h"
#include "app/store/CommonHelpers.h"
#include "app/store/ConfigDB.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "app/ui/Skin.h"
#include "app/ui/StartupTrace.h"
#include "core/AlloterList.h"
#include "core/Text.h"
#include "outside/vuzozadu/Vuzozadu.h"
#include "platform/Clock.h"

namespace {
std::string Str(const char* s) { return s ? s : ""; }
bool IsHttpUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}
}  // namespace

// ---------------------------------------------------------------- login

void CMurmoraDlg::OnLogin() {
  firstVcard_ = true;
  // A logged-in-elsewhere notice of an earlier session swallows no box of
  // this one.
  suppressDisconnectBox_ = false;
  VerInfo info;
  info.platform = 0;
  info.model = "PC";
  info.language = "SC";
  info.version = "3.14";
  g_xmpp_client.AutoUpdate(info);
  g_jid = CJabberID(g_xmpp_client.GetUser(), "mur", g_xmpp_client.GetResource());
  if (startMedia_) startMedia_(g_xmpp_client.GetUser() ? g_xmpp_client.GetUser() : "");
  voice_.ClearWaiting();
  g_pending_msg_list.Clear();
  lastSound_ = 0;
  SetAutoReplyIndex(-1);
  autoLogin_.Save();
  CConfigDB config;
  if (!config.LoadSettings(g_xmpp_client.GetUser(), g_user_record)) {
    // The session runs on the defaults; the stored settings stay untouched.
    const std::string notice = CConfigDB::LoadFailureNotice(config.ReadError());
    RunLater([this, notice] { ShowMessageBox(this, notice, "Zavi", MB_OK | MB_ICONWARNING); });
  }
  g_user_record.AutoLogin = autoLogin_.GetAutoLogin();
  nevaroLoggedIn_ = false;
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
    g_nevaro_client.SetInvisibleState(autoLogin_.GetInvisible() ? 1 : 0);
    if (host[0]) g_nevaro_client.Connect(autoLogin_.m_current.Number.c_str(), autoLogin_.m_current.Password.c_str());
  }
  loginPage_->Form().SetStatusText("正在下载好友列表......");
  g_xmpp_client.GetRoster()->GetVcard(nullptr);
  g_xmpp_client.GetRoster()->DownloadRoster(g_data_folder.c_str());
  RestartIdleTimer();
  trayTip_ = std::string("Zavi(") + g_xmpp_client.GetUser() + ")";
  if (trayAdded_) {
    NOTIFYICONDATA nid;
    nid.hWnd = m_hWnd;
    nid.uID = 128;
    nid.uFlags = NIF_TIP;
    nid.szTip = trayTip_;
    Shell_NotifyIcon(NIM_MODIFY, &nid);
  }
  if (!pendingCommandLine_.empty()) {
    const std::string text = pendingCommandLine_;
    pendingCommandLine_.clear();
    RunLater([this, text] { HandleCommandLine(text); });
  }
  const std::string hotKey = g_user_record.HotKeyType ? g_user_record.HotKey : std::string("Alt + Z");
  RunLater([this, hotKey] { SetHotKey(hotKey); });
  subscribeHintAsked_ = g_xmpp_client.GetSubscribeHint() != 0;
}

void CMurmoraDlg::OnLoginError(int code, const char* text, const char* mobile) {
  g_login_in_progress = 0;
  // An account is stored once a login with it succeeded (OnLogin): a
  // refused number or password is not written to the account file.
  accountLock_.Release();
  CLogginDlg& form = loginPage_->Form();
  form.SetStatusText("");
  loginPage_->Animation().Stop();
  form.LoadAccounts(&autoLogin_);
  form.EnableControls(TRUE);
  // The server's text when it sent one (a locked account is not a wrong
  // password); the program's own words for the codes it knows otherwise.
  std::string message = Str(text);
  if (message.empty() && code == 401) message = "用户名或密码错误!";
  else if (message.empty() && code == 403) message = "该号码没有注册,请通过手机或E_mail注册!";
  (void)mobile;
  RunLater([this, message] { ShowBox(message); });
}

// For the login benchmark: the contacts listed and shown online, once the
// roster is in the panel.
void CMurmoraDlg::TraceContactsShown() {
  if (!StartupTraceOn() || !rosterLoaded_) return;
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int listed = roster->GetSize();
  int online = 0;
  for (int i = 0; i < listed; ++i)
    if (roster->GetShow(i) != 0) ++online;
  TraceStartup("contacts-shown", listed, online);
}

void CMurmoraDlg::OnRosterLoaded() {
  rosterLoaded_ = true;
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  blacklistAsked_ = roster->DwonloadBlacklist() != 0;
  g_xmpp_client.GetChatRoom()->BrowseRooms();
  g_xmpp_client.GetCommunity()->DownloadCommunity();
  g_login_in_progress = 0;
  loginPage_->Animation().Stop();
  loginPage_->Form().EnableControls(TRUE);
  loginPage_->ShowWindow(SW_HIDE);
  TopPanel().ShowWindow(SW_SHOW);
  LayoutChildren();
  ContactPanel().RefreshContacts();
  TraceContactsShown();
  TopPanel().SetShowState(autoLogin_.GetInvisible() ? 6 : 1);
  const char* gateways[3] = {g_gateway_msn, g_gateway_yahoo, g_gateway_qq};
  bool otherDone = false;
  for (const OtherImAccount& a : g_user_record.OtherAccounts) {
    if (otherDone || a.Account.empty() || !a.AutoLogin) continue;
    for (int i = 0; i < 3; ++i) {
      if (a.Name == g_network_names[i]) {
        g_xmpp_client.OtherImLogin(gateways[i], a.Account.c_str(), a.Password.c_str(), 0, 0, 0);
        otherDone = true;
        break;
      }
    }
  }
  if (nevaroLoggedIn_) g_nevaro_client.QueryNewBlog(nullptr);
  // A chat opened before the roster (the command line of the start) shows
  // its contact's name and pictures now.
  if (g_window_list.GetCount() > 0) {
    for (int i = 0, n = roster->GetSize(); i < n; ++i) {
      const CJabberID* jid = roster->GetJabberID(i);
      if (IMessageView* view = jid ? g_window_list.Find(*jid, kRegistryChat, 0) : nullptr) view->RedrawPeerStatus();
    }
  }
  DeliverUnread();
}

void CMurmoraDlg::DeliverUnread() {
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
void CMurmoraDlg::OnRosterItem(const char* jid, DWORD id) {
  if (jid && *jid) rosterItemsChanged_.push_back(id);
  else rosterReloadDue_ = true;
  if (rosterRefreshQueued_) return;
  rosterRefreshQueued_ = true;
  RunLater([this] { ShowRosterItems(); });
}

void CMurmoraDlg::ShowRosterItems() {
  rosterRefreshQueued_ = false;
  std::vector<DWORD> ids;
  ids.swap(rosterItemsChanged_);
  const bool reload = std::exchange(rosterReloadDue_, false);
  if (ids.empty() && !reload) return;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // A line is put in its place among the lines of its group: beyond a few,
  // building the list anew once costs less than placing each.
  if (reload || ids.size() > kRosterItemsPlacedOneByOne) {
    ContactPanel().RefreshContacts();
  } else {
    for (DWORD id : ids) ContactPanel().UpdateContact(id);
  }
  if (HWND history = neighbours::ChatHistoryWindow()) ::SendMessage(history, WM_HISTORY_ROSTER_CHANGED, 0, 0);
}
void CMurmoraDlg::OnOtherIMOnline(const char*) { TopPanel().RedrawInfo(); }
void CMurmoraDlg::OnOtherIMError(const char* gateway, int, const char* text) {
  TopPanel().RedrawInfo();
  if (text && *text) SystemNotice(CJabberID(gateway), kNoticeInfo, text, nullptr);
}
void CMurmoraDlg::OnOtherIMOffline(const char* gateway, const char*) {
  TopPanel().RedrawInfo();
  ContactPanel().SelectContact(Str(gateway));
}

void CMurmoraDlg::OnVcardError(const char* text, int code) {
  if (code == 404) RunLater([this] { ShowMessageBox(this, "你查找的用户不存在", std::string(), MB_OK); });
  else RunLater([this, t = Str(text), code] { ShowError(t.c_str(), code, "查询用户资料失败"); });
}
void CMurmoraDlg::OnSearchEmpty() {
  RunLater([this] { ShowMessageBox(this, "你查找的用户不存在", std::string(), MB_OK); });
}
void CMurmoraDlg::OnInviteError(const char* text, int code) {
  RunLater([this, t = Str(text), code] { ShowError(t.c_str(), code, "邀请失败"); });
}
void CMurmoraDlg::OnBlacklistError(const char* text, int code) {
  // The list asked for at login, on a server without one: the user did
  // not ask and can do nothing about it.
  if (std::exchange(blacklistAsked_, false)) return;
  RunLater([this, t = Str(text), code] { ShowError(t.c_str(), code, "黑名单操作失败"); });
}
void CMurmoraDlg::OnBlacklistLoaded() {
  blacklistAsked_ = false;
  RefreshBlacklist();
}
void CMurmoraDlg::OnBlacklistChanged() {
  // Only the blacklist pane changes: a blacklisted friend keeps his line in
  // his group, and the groups stay open as the user left them.
  RefreshBlacklist();
}

void CMurmoraDlg::RefreshBlacklist() {
  ContactPanel().RefreshBlacklist();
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
void CMurmoraDlg::OnSearchItem(const VcardInfo& hit) {
  if (!searchResults_ || !searchResults_->IsVisible()) return;
  searchResults_->FormatContactSearchResults(hit);
}

void CMurmoraDlg::OnVcard(const VcardInfo& v, const char* ownVcard) {
  const CJabberID who(v.jid.c_str());
  if (SearchVcardPending()) {
    SearchVcardPending() = false;
    if (searchResults_) searchResults_->FormatContactSearchResults(v);
    return;
  }
  if (nickRefreshPending_) {
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    const int index = roster->Find(v.jid.c_str(), 1);
    if (index >= 0 && !roster->GetFixName(index)) {
      roster->SetNick(index, v.nick.c_str());
      ContactPanel().UpdateContact(roster->GetID(index));
    }
    nickRefreshPending_ = false;
    return;
  }
  UserRecord& u = g_user_record;
  const bool own = who.User() == g_xmpp_client.GetUser();
  if (cardPending_) {
    cardPending_ = false;
    if (own && v.pic > u.PicKey) {
      RequestPictures(who.User().c_str(), v.pic, card_ && card_->GetWnd() ? card_->GetWnd()->m_hWnd : nullptr);
      u.PicKey = v.pic;
      u.Ignore = v.picIgnore;
      CConfigDB config;
      if (config.Open(who.User().c_str())) {
        config.SaveContact(u);
        config.Close();
      }
    }
    if (card_) {
      card_->SetUser(v);
      card_->Show();
    }
    return;
  }
  if (!own) return;
  u.Number = who.User();
  u.Nick = v.nick;
  u.Gender = v.sex;
  u.Age = v.age;
  u.Province = v.region;
  u.Searched = v.published;
  u.Face = v.icon;
  u.Image = v.image;
  u.Description = Str(ownVcard);
  std::string signature = v.sign;
  shell::ExtractSignature(u.Description, signature);
  u.Sign = signature;
  TopPanel().SetNickName(u.Nick.empty() ? u.Number : u.Nick);
  TopPanel().SetSignature(u.Sign);
  CConfigDB config;
  if (config.Open(u.Number.c_str())) {
    if (v.pic > u.PicKey) OnPicKey(u.Number.c_str(), v.pic, 0);
    u.PicKey = v.pic;
    u.Ignore = v.picIgnore;
    config.SaveContact(u);
    config.Close();
  }
  if (firstVcard_) {
    firstVcard_ = false;
    TopPanel().SetSignature(u.Sign);
    if (autoLogin_.GetInvisible()) SendOwnPresence(6, "", v.nick.c_str());
    else SendOwnPresence(1, "online", v.nick.c_str());
    UpdateTrayIcon();
  }
}

void CMurmoraDlg::OnPresence(const char* jid) {
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(jid, 1);
  ContactPanel().UpdateContact(index >= 0 ? roster->GetID(index) : 0);
  if (IMessageView* view = g_window_list.Find(CJabberID(jid), kRegistryChat, 1)) view->RedrawPeerStatus();
  TraceContactsShown();
}

void CMurmoraDlg::OnContactOnline(const char* jid) {
  if (!g_user_record.OnLine) return;
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(jid, 1);
  const int face = index >= 0 ? roster->GetFace(index) : 0;
  ShowOnlineNotice(Str(jid), face, GetDisplayName(CJabberID(jid)) + " 上线了。");
}

void CMurmoraDlg::SystemNotice(const CJabberID& from, int subType, const std::string& message,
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

void CMurmoraDlg::OnSubscribeRequest(const char* jid, const char* status, const char*) {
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

void CMurmoraDlg::OnSubscribed(const char* jid) {
  SendOwnPresence(g_xmpp_client.GetShowState(), nullptr);
  const CJabberID who(jid);
  SystemNotice(who, kNoticeAllowed, who.User() + " 允许你查看他的状态", "系统信息");
  DeleteStranger(who);
}

void CMurmoraDlg::OnUnsubscribed(const char* jid, const char* status) {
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
      ContactPanel().RemoveChecked(roster->GetID(index));
      ContactPanel().RedrawContacts(1);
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

void CMurmoraDlg::OnSubscribeError(const char* jid, int code, const char* text) {
  const CJabberID who(jid && *jid ? jid : "mur");
  const std::string t = Str(text);
  SystemNotice(who, kNoticeInfo, (t == "Not Found" && code == 404) ? std::string("你查找的用户不存在") : t, nullptr);
  if (code == 404) DeleteStranger(who);
}

void CMurmoraDlg::OnLoginElsewhere(const char* status) {
  const std::string text = Str(status);
  RunLater([this, text] {
    Logoff(0);
    suppressDisconnectBox_ = true;
    ShowBox(text.empty() ? std::string("你已经在其他地方上线了") : text);
  });
}

int CMurmoraDlg::OnExtern(const char* from, const char* cc, iksubtype subtype, const char* body, char type,
                          int server, int session, unsigned short message, const char* key,
                          const char* host, const char* stamp, int length, const char* error) {
  if (type != 'a' && type != 'c' && type != 'e') return 0;
  if (IsRefusedSender(CJabberID(from), subtype == IKS_TYPE_GROUPCHAT)) return 1;
  if (type == 'e') {
    QueueVoiceDownload(server, session, message, key);
    return 1;
  }
  if (type == 'a') QueueVoiceDownload(server, session, message);
  ViewMessageRecord r;
  r.Sender = CJabberID(from);
  r.Receiver = g_jid;
  r.CC = Str(cc);
  r.SendDate = Str(stamp);
  r.Type = kRecordTypeMedia;
  r.FromType = int(subtype);
  r.Flag = kRecordFlagNew;
  r.SubType = type == 'a' ? kMediaVoice : kMediaAttachment;
  r.SessionID = session;
  r.MessageID = message;
  r.ServerID = server;
  r.Host = Str(host);
  r.Key = Str(key);
  r.Matter = Str(error);
  if (type == 'c') {
    r.Message = Str(body);
    r.DataSize = length;
  }
  OnRecvMessage(r, 1);
  AutoReply(r, nullptr);
  return 1;
}

void CMurmoraDlg::OnMessage(const char* from, const char* cc, iksubtype subtype, const char* body,
                            const char* error, const char* stamp, const char* link, int linkKind,
                            int systemInvite) {
  // The service's invitation into a room comes from that room's own address
  // (no member's nick) before the user is in it: it is a notice of the
  // service, not a chat.
  const CJabberID sender(from);
  const bool roomInvitation =
      systemInvite && sender.Server() == g_gateway_chatroom && sender.Resource().empty();
  if (IsRefusedSender(sender, subtype == IKS_TYPE_GROUPCHAT || roomInvitation)) return;
  ChatMessageRecord r;
  r.Sender = sender;
  r.Receiver = g_jid;
  r.CC = Str(cc);
  r.SendDate = Str(stamp);
  if (r.SendDate.empty()) FormatNowStamp(r.SendDate);
  r.Type = kRecordTypeChat;
  r.FromType = int(subtype);
  r.Flag = kRecordFlagNew;
  r.SubType = kChatSubTypeText;
  r.Message = Str(body);
  r.Matter = Str(error);
  r.Key = Str(link);
  r.DataSize = linkKind;
  if (systemInvite || IsServiceMember(r.Sender)) {
    r.Type = kRecordTypeSystem;
    r.SubType = kNoticeInfo;
  }
  OnRecvMessage(r, 1);
  AutoReply(r, body);
}

bool CMurmoraDlg::IsRefusedSender(const CJabberID& sender, bool fromRoom) {
  if (sender.User().empty()) return false;  // the service itself
  if (sender.Server() == g_gateway_chatroom) {
    // A room speaks through the room road (its messages, the service's
    // invitations); a chat from a room's address is a member's private
    // chat, and only in a room the user is in.
    if (fromRoom) return false;
    return g_xmpp_client.GetChatRoom()->Find(CJabberID(sender.Partial().c_str())) < 0;
  }
  if (sender.Server() != g_gateway_service) return false;
  // The user does not chat with the own address, and the blacklist keeps
  // its members' messages out.
  if (sender.User() == g_jid.User()) return true;
  return g_xmpp_client.GetRoster()->FindBlacklistMember(sender.Full().c_str()) >= 0;
}

void CMurmoraDlg::OnOtherIMItemRemoved(const char* jid, DWORD) {
  const CJabberID who(jid);
  if (IMessageView* view = g_window_list.Find(who, kRegistryChat, 1)) {
    if (view->GetFrame()) ::PostMessage(view->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatClose, 0);
    g_window_list.Remove(who, kRegistryChat);
  }
}

void CMurmoraDlg::OnCheckVersion(const char* action, VerInfo* info, const char*, const char*, const char* url,
                                 int, unsigned short, const char*, int) {
  const std::string act = Str(action), version = info ? info->version : std::string(), link = Str(url);
  if (act == "minor") {
    SystemNotice(CJabberID(nullptr, "mur", nullptr), kNoticeInfo,
                 "系统已经有了更新的版本(" + version + ")\r\n当前版本仍可继续使用，新版本请到官方网站下载。",
                 "系统消息");
  } else if (act == "major" || act == "force") {
    const bool force = act == "force";
    RunLater([this, version, link, force] {
      const std::string text = force ? "由于服务升级，当前版本已经不能继续使用，现在去官方网站下载新版本吗?"
                                     : "现在最新版本是" + version + "\r\n现在去下载新版本吗?";
      if (ShowMessageBox(this, text, "Zavi提示", MB_YESNO | MB_ICONWARNING) == IDYES && IsHttpUrl(link))
        OpenWebPageInBrowser(link);
      if (force) Logoff(1);
    });
  }
}

void CMurmoraDlg::OnNevaroLocation(const char* x, const char* y, const char* visible, const char* time,
                                   const char* desc) {
  if (!x || !*x || !y || !*y) return;
  const int mode = Str(visible) == "private" ? 3 : 2;
  g_xmpp_client.SetNevaroLocation(x, y, mode, time, desc);
  // Mode 2 publishes the place with its time and description; mode 3
  // keeps it private.
  SendOwnPresence(g_xmpp_client.GetShowState(), nullptr, nullptr, time ? time : "", desc ? desc : "");
  ContactPanel().RefreshContacts();
  TopPanel().RedrawInfo();
}

void CMurmoraDlg::OnBlockStranger(const char* action, const char*, const char*) {
  g_user_record.BlockStranger = Str(action) == "deny" ? 1 : 0;
}

void CMurmoraDlg::OnKickoffError(const char* id) {
  const std::string i = Str(id);
  std::string text;
  if (i == "GetKickoff") text = "查询Zavi号状况失败";
  else if (i == "Kickoff") text = "封号失败";
  else if (i == "UndoKickoff") text = "解封失败";
  if (!text.empty()) RunLater([text] { AfxMessageBox(text); });
}

void CMurmoraDlg::OnKickoffState(const char* jid, int kickoff) {
  const std::string user = CJabberID(jid).User();
  const std::string text = kickoff ? "Zavi号(" + user + ")已经被封" : "Zavi号(" + user + ")可以正常使用";
  RunLater([text] { AfxMessageBox(text); });
}

void CMurmoraDlg::OnKickoffResult(const char* id) {
  const std::string i = Str(id);
  if (i == "Kickoff") RunLater([] { AfxMessageBox("封号成功"); });
  else if (i == "UndoKickoff") RunLater([] { AfxMessageBox("解封成功"); });
}

void CMurmoraDlg::OnForbidKeyError(const char* id) {
  const std::string i = Str(id);
  if (i == "ForbidKeyGet") RunLater([] { AfxMessageBox("得到敏感词列表失败"); });
  else if (i == "ForbidKeySet") RunLater([] { AfxMessageBox("设置敏感词列表失败"); });
}

void CMurmoraDlg::OnForbidKeySet() {
  RunLater([] { AfxMessageBox("设置敏感词列表成功"); });
}

void CMurmoraDlg::OnChangePassword(int ok) {
  if (ok) {
    // The stored account has held the new password since it was sent; the
    // service's yes makes it the one the next automatic login uses.
    g_xmpp_client.SetPassword(autoLogin_.m_current.Password.c_str());
    autoLogin_.Save();
    RunLater([this] { ShowBox("密码更改成功"); });
  } else {
    autoLogin_.SetPassword(g_xmpp_client.GetPassword());
    autoLogin_.Save();
    RunLater([this] { ShowBox("密码更改出错"); });
  }
}

void CMurmoraDlg::OnSubscribeHint(const char* hint, const char* pass) {
  subscribeHintAsked_ = false;
  g_user_record.SubscribeHint = Str(hint);
  g_user_record.SubscribePass = Str(pass);
  if (!g_user_record.SubscribeHint.empty() && !g_user_record.SubscribePass.empty()) g_user_record.ValidateType = 3;
}

void CMurmoraDlg::OnSubscribeHintError(const char* text, int code) {
  g_user_record.SubscribeHint.clear();
  g_user_record.SubscribePass.clear();
  // The setting read at login, on a server without it: nothing to tell.
  if (std::exchange(subscribeHintAsked_, false)) return;
  RunLater([this, t = Str(text), code] { ShowError(t.c_str(), code, "读取加好友验证设置失败"); });
}

void CMurmoraDlg::OnPresenceError(const char* jid, const char* hint) {
  // The contact asks a question before being added: the add dialog asks it.
  RunLater([j = Str(jid), h = Str(hint)] { AddContact(j.c_str(), h.c_str(), 1); });
}

// A grown photo number is fetched ahead for the own user and the contacts
// only. The roster also reports it for senders outside the roster (their
// early presence records); fetching those ahead would let a flood of
// strangers' presences fill the photo queue and the cache's index with three
// entries each. A stranger's photo is still fetched when a window shows it.
void CMurmoraDlg::OnPicKey(const char* user, int pic, int) {
  if (!user) return;
  if (g_jid.User() != user && g_xmpp_client.GetRoster()->Find(CJabberID(user, "mur", ""), 0) < 0) return;
  RequestPictures(user, pic, m_hWnd);
}

void CMurmoraDlg::RequestPictures(const char* user, int pic, HWND window) {
  if (!g_picture_manage || !user) return;
  g_picture_manage->RequestPicture(user, 16, pic, window);
  g_picture_manage->RequestPicture(user, 48, pic, window);
  g_picture_manage->RequestPicture(user, 96, pic, nullptr);
}

// ---------------------------------------------------------- rooms, directory

void CMurmoraDlg::OnRoomMember(const char* room, const char* nick, int icon, int image, int present) {
  XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
  const int ri = rooms->Find(room);
  if (ri < 0) return;
  const CJabberID* own = rooms->GetJabberID(ri);
  if (!own) return;
  const CJabberID bare(own->Partial().c_str());
  IMessageView* view = g_window_list.Find(bare, kRegistryChat, 1);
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

void CMurmoraDlg::OnRoomError(const char* room, const char*, const char*, int code, const char* text) {
  // An error of the room service itself answers the room list the program
  // asks for (a server without rooms): no room, nothing to answer.
  if (CJabberID(room).User().empty()) return;
  // A password-protected room: the rooms tab asks for the password, and no
  // notice with nothing to answer slides in.
  if (code == 401) {
    RunLater([jid = Str(room)] { neighbours::MainWindow().RoomPanel().AskRoomPassword(jid); });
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

void CMurmoraDlg::OnCommunityList() {
  ContactPanel().RefreshServices();
  g_xmpp_client.GetBlockstranger();
}

// ---------------------------------------------------------------- location

void CMurmoraDlg::OnNevaroLogin() {
  if (detached_) return;
  nevaroLoggedIn_ = true;
  g_nevaro_client.QueryInitLocation();
  if (rosterLoaded_) g_nevaro_client.QueryNewBlog(nullptr);
  if (g_picture_manage) g_picture_manage->StartDownloads();
  CmsPage().Navigate();
}

void CMurmoraDlg::OnLocation(const std::string& x, const std::string& y) {
  if (detached_) return;
  int ox = 0, oy = 0;
  if (g_xmpp_client.GetNevaroLocation(ox, oy) == 0) g_xmpp_client.SetNevaroLocation(x.c_str(), y.c_str(), 1, "", "");
  TopPanel().RedrawInfo();
}

void CMurmoraDlg::OnNewBlog(const std::string& jid, const std::string& unread) {
  if (detached_) return;
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->FindByUser(jid.c_str(), 0);
  if (index >= 0) roster->SetNewBlog(index, std::atoi(unread.c_str()));
}

void CMurmoraDlg::OnPortrait(const std::string& result) {
  if (detached_) return;
  // An upload without a usable answer: the photo stays as it was, and
  // nothing new is published.
  if (result.empty() || result == NEVARO_PORTRAIT_FAILED) {
    ShowBox("上传头像失败，请稍后再试");
    return;
  }
  UserRecord& u = g_user_record;
  u.PicKey += 1;
  g_xmpp_client.GetRoster()->SetVcard(u.Nick.c_str(), u.Gender, u.Age, u.Province, u.Searched, u.Face,
                                      u.Sign.c_str(), u.PicKey, u.Ignore);
  g_xmpp_client.SetPresence(u.Face, g_xmpp_client.GetShowState(), nullptr, u.Sign.c_str(), u.Nick.c_str(),
                            u.PicKey, u.Ignore);
  ShowBox("上传头像成功，请刷新以显示最新头像");
}

void CMurmoraDlg::OnNewBlogEnd() {
  if (!detached_) ContactPanel().RedrawContacts(1);
}

// ------------------------------------------------------ received messages

void CMurmoraDlg::PlayPrompt(bool system) {
  const std::string& wave = system ? g_user_record.SysMsgPrompt : g_user_record.MsgPrompt;
  if (!wave.empty()) PlaySound(wave.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
  lastSound_ = GetTickCount();
}

namespace {
// Shows or raises a chat window's frame.
void ShowFrame(IMessageView* view) {
  if (view && view->GetFrame()) ::PostMessage(view->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatShow, 0);
}
}  // namespace

IMessageView* CMurmoraDlg::GroupWindow(const MessageRecord& r) {
  std::vector<CJabberID> members;
  SplitGroupMembers(r, members);
  IMessageView* view = g_window_list.FindGroup(members);
  if (!view) {
    view = CreateMessageView(kViewGroup, g_jid, -1, -1);
    if (view) {
      view->ClearRecipients();
      for (const auto& m : members) view->AddRecipient(m);
      g_window_list.AddGroup(members, view);
      view->UpdateRecipientText();
    }
  }
  return view;
}

IMessageView* CMurmoraDlg::CreateMessageView(int viewKind, const CJabberID& jid, int firstId, int lastId) {
  if (IsServiceMember(jid)) viewKind = kViewService;
  IMessageView* view = neighbours::CreateChatWindow(jid, viewKind, firstId, lastId, nullptr);
  if (view) view->OpenConversation(jid);
  return view;
}

void CMurmoraDlg::QueueVoiceDownload(int server, int session, unsigned short message, const char* key) {
  CNetPlayManage* play = media::Libraries().play;
  if (!play) return;
  char host[260] = {0};
  int port = 0;
  if (AlloterList* alloter = g_xmpp_client.GetAlloter()) alloter->GetAudioServerInfo(server, host, port);
  // While nothing records or plays, the own window hears how it goes.
  if (voice_.IsFree()) play->SetNotifyWnd(OwnAudioWindowHandle());
  play->AddTask(uint32_t(session), message, host, uint16_t(port), key);
}

HWND CMurmoraDlg::OwnAudioWindowHandle() {
  auto* wnd = dynamic_cast<CWnd*>(OwnAudioWindow());
  return wnd ? wnd->m_hWnd : nullptr;
}

IMessageView* CMurmoraDlg::OwnAudioWindow() {
  IMessageView* own = g_window_list.Find(g_jid, kRegistryChat, 1);
  if (!own) {
    own = CreateMessageView(kViewOwn, g_jid, -1, -1);
    if (own) own->SetPeer(g_jid);
  }
  return own;
}

// What the receive road asks of the main window and has it do.
class CMurmoraDlg::ReceiveSide final : public IReceiveSide {
 public:
  explicit ReceiveSide(CMurmoraDlg& dlg) : dlg_(dlg) {}

  ReceivePrompts Prompts() override {
    ReceivePrompts p;
    p.soundPrompt = g_user_record.SoundPrompt != 0;
    p.autoPlay = g_user_record.AutoPlay != 0;
    p.msgPromptType = g_user_record.MsgPromptType;
    p.subMsgPromptType = g_user_record.SubMsgPromptType;
    p.doNotDisturb = g_xmpp_client.GetShowState() == kShowDoNotDisturb;
    p.trayShown = dlg_.TrayShown();
    return p;
  }
  bool IsShieldedRoomMember(const CJabberID& room, const std::string& nick) override {
    XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
    const int ri = rooms->Find(room);
    if (ri < 0) return false;
    const int mi = rooms->FindMember(ri, nick.c_str());
    return mi >= 0 && rooms->IsRoomMemberShield(ri, mi);
  }
  bool IsFriend(const CJabberID& sender) override {
    int notFriend = 0;
    GetDisplayName(sender, -1, &notFriend);
    return notFriend == 0;
  }
  void AddStranger(const CJabberID& sender) override { dlg_.AddStranger(sender, 0); }
  void FillNames(MessageRecord& r) override { dlg_.messageStore_.FillNames(r); }
  void Store(ChatMessageRecord& r) override { dlg_.messageStore_.AddRecord(r, 1); }
  void Store(ViewMessageRecord& r) override { dlg_.messageStore_.AddMediaRecord(r, 1); }
  void SetFlag(int id, int flag) override { dlg_.messageStore_.SetFlag(id, flag); }
  IMessageView* FindWindow(const CJabberID& jid, int kind, bool fullMatch) override {
    return g_window_list.Find(jid, kind, fullMatch ? 1 : 0);
  }
  IMessageView* GroupWindow(const MessageRecord& r) override { return dlg_.GroupWindow(r); }
  IMessageView* OpenRoomNoticeWindow(const CJabberID& room) override {
    IMessageView* view = dlg_.CreateMessageView(kViewService, room, -1, -1);
    if (view) view->SetPeer(room);
    return view;
  }
  bool IsShown(IMessageView* view) override { return view->IsShown(); }
  void Add(IMessageView* view, const ChatMessageRecord& r) override { view->AddHistoryItem(r); }
  void Update(IMessageView* view, const ViewMessageRecord& r) override { view->UpdateHistoryItem(r); }
  void Raise(IMessageView* view) override { ShowFrame(view); }
  bool SoundDue() override { return GetTickCount() - dlg_.lastSound_ > 1000; }
  void PlayPrompt(bool system) override { dlg_.PlayPrompt(system); }
  void StartTrayFlash() override { dlg_.StartTrayFlash(); }
  void UpdateTrayIcon() override { dlg_.UpdateTrayIcon(); }
  void AskAttention() override { QApplication::alert(&dlg_); }
  void ShowPopup(const ChatMessageRecord& r) override { dlg_.ShowMessagePopup(r.Sender.Full(), r); }
  void ShowPopup(const ViewMessageRecord& r) override { dlg_.ShowNoticePopup(r.Sender.Full(), r); }
  void OpenPending() override { dlg_.OpenInfoCenter(static_cast<const CJabberID*>(nullptr)); }
  bool CanAutoPlay() override { return dlg_.CanAutoPlay() != 0; }
  void PlayVoice(int id) override { dlg_.PlayInAudioWindow(id); }
  void QueueVoice(int id) override { dlg_.voice_.Queue(id); }

 private:
  CMurmoraDlg& dlg_;
};

void CMurmoraDlg::OnRecvMessage(ChatMessageRecord& r, int store) {
  ReceiveSide side(*this);
  ReceiveRoad(side, g_pending_msg_list).Receive(r, store != 0);
}

void CMurmoraDlg::OnRecvMessage(ViewMessageRecord& r, int store) {
  ReceiveSide side(*this);
  ReceiveRoad(side, g_pending_msg_list).Receive(r, store != 0);
}

int CMurmoraDlg::CanAutoPlay() const {
  return g_user_record.AutoPlay && g_xmpp_client.GetShowState() != 5 && voice_.IsFree() ? 1 : 0;
}

void CMurmoraDlg::PlayNextQueuedAudio() {
  const std::optional<int> next = voice_.TakeNextToPlay();
  if (!next) return;
  const int id = *next;
  messageStore_.SetFlag(id, kRecordFlagAutoPlay);
  PlayInAudioWindow(id);
}

void CMurmoraDlg::PlayInAudioWindow(int id) {
  if (IMessageView* own = OwnAudioWindow()) own->PlayAudio(id);
}

void CMurmoraDlg::NotifyPending(int isSystem, int isVoice) {
  ReceiveSide side(*this);
  ReceiveRoad(side, g_pending_msg_list).NotifyPending(isSystem != 0, isVoice != 0);
}

int CMurmoraDlg::OpenInfoCenter(const CJabberID* jid) {
  CPendingMsgList& pending = g_pending_msg_list;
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
        view = g_window_list.Find(who, kRegistryChat, 1);
        if (!view) {
          view = CreateMessageView(kViewSingle, who, pending.GetFirstIdAt(i), pending.GetLastIdAt(i));
          if (view) view->SetPeer(g_jid);
        }
      }
      ShowFrame(view);
    }
    pending.Clear();
    StopTrayFlash();
    UpdateTrayIcon();
    return 1;
  }
  IMessageView* view = g_window_list.Find(target, kind, 1);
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
    if (!IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
  }
  if (pending.GetCount() == 0) {
    StopTrayFlash();
    UpdateTrayIcon();
  }
  return 1;
}

int CMurmoraDlg::OpenInfoCenter(IMessageView* view) {
  if (view && view->GetFrame()) {
    ShowFrame(view);
    g_pending_msg_list.RemoveBySession(view);
  }
  if (g_pending_msg_list.GetCount() == 0) {
    StopTrayFlash();
    UpdateTrayIcon();
  }
  return 1;
}

void CMurmoraDlg::AddStranger(const CJabberID& jid, int checkRoster) {
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  if (jid.User().empty()) return;
  if (checkRoster && roster->Find(jid, 1) >= 0) return;
  if (g_xmpp_client.GetCommunity()->Find(jid.Full().c_str()) >= 0) return;
  if (roster->FindStranger(jid.Partial().c_str()) >= 0) return;
  roster->AddStranger(jid.Partial().c_str());
  ContactPanel().AddStranger(jid);
}

void CMurmoraDlg::DeleteStranger(const CJabberID& jid) {
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  if (jid.User().empty() || roster->FindStranger(jid.Partial().c_str()) < 0) return;
  CConfigDB config;
  if (config.Open(g_xmpp_client.GetUser())) {
    config.DeleteStranger(jid.User().c_str());
    config.Close();
  }
  roster->DeleteStranger(jid.Partial().c_str());
  ContactPanel().RemoveStranger(jid);
}

void CMurmoraDlg::AutoReply(const MessageRecord& r, const char* body) {
  const int chosen = GetAutoReplyIndex();
  if (g_xmpp_client.GetShowState() != 3 || chosen < 0) return;
  if (r.Sender.User().empty()) return;
  if (g_xmpp_client.GetCommunity()->Find(r.Sender.Full().c_str()) >= 0) return;
  const std::vector<std::string> table = shell::AutoReplyTable(g_user_record.AutoRevertContents);
  if (chosen >= int(table.size())) return;
  const std::string& reply = table[size_t(chosen)];
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(r.Sender, 0);
  if (index >= 0) {
    if (body && roster->GetShow(index) == 3 && Str(roster->GetStatus(index)) == body) return;
    g_xmpp_client.SendMessageA(nullptr, r.Sender.Full().c_str(), nullptr, r.FromType, reply.c_str(), nullptr);
    return;
  }
  XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
  const int ri = rooms->Find(CJabberID(r.Sender.Partial().c_str()));
  if (ri >= 0 && r.FromType != kFromTypeRoom) {
    CJabberID* own = rooms->GetJabberID(ri);
    if (own && own->Resource() == r.Sender.Resource())
      g_xmpp_client.SendMessageA(nullptr, r.Sender.Full().c_str(), nullptr, r.FromType, reply.c_str(), nullptr);
  }
}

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
  CPendingMsgList& pending = g_pending_msg_list;
  const CJabberID peer = notice.m_peer;
  if (notice.m_nKind == kNoticeSystem) {
    // "查看详情": the record in a new service window of its own.
    if (IMessageView* old = g_window_list.Find(peer, kRegistryService, 1); old && old->IsShown() && old->GetFrame())
      ::SendMessage(old->GetFrame(), WM_CLOSE, 0, 0);
    const int id = notice.m_nRecordId;
    if (IMessageView* view = CreateMessageView(kViewService, peer, id, id)) {
      view->SetPeer(g_jid);
      ShowFrame(view);
    }
    pending.RemoveByPair(id, id);
    if (pending.GetCount() == 0) StopTrayFlash();
    UpdateTrayIcon();
    return;
  }
  if (notice.m_nKind == kNoticeReply && !notice.m_jids.empty()) {
    // "回复" to a multi-recipient message: its window comes forward.
    if (IMessageView* group = g_window_list.FindGroup(notice.m_jids)) {
      ShowFrame(group);
      pending.RemoveBySession(group);
      if (pending.GetCount() == 0) StopTrayFlash();
      UpdateTrayIcon();
      return;
    }
  }
  // "发起对话", and a reply without its group window: the one-to-one window.
  IMessageView* view = g_window_list.Find(peer, kRegistryChat, 0);
  if (!view && (view = CreateMessageView(kViewSingle, peer, kOpenWithoutRecords, 0))) view->SetPeer(g_jid);
  ShowFrame(view);
  pending.RemoveByJid(peer, kRegistryChat);
  if (pending.GetCount() == 0) StopTrayFlash();
  UpdateTrayIcon();
}

void CMurmoraDlg::ShowMessagePopup(const std::string& fullJid, const ChatMessageRecord& record) {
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

void CMurmoraDlg::ShowNoticePopup(const std::string& fullJid, const ViewMessageRecord& record) {
  const int slot = PickSlot(titleBoxes_);
  CTitleBox& box = *titleBoxes_[size_t(slot - 1)];
  PlaceBox(box);
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find(fullJid.c_str(), 1);
  box.ShowNotice(slot, fullJid, index >= 0 ? roster->GetFace(index) : 0, record);
}

void CMurmoraDlg::ShowOnlineNotice(const std::string& jid, int face, const std::string& text) {
  if (g_user_record.SoundPrompt && GetTickCount() - lastSound_ > 1000) {
    if (!g_user_record.PresencePrompt.empty())
      PlaySound(g_user_record.PresencePrompt.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
    lastSound_ = GetTickCount();
  }
  const int slot = PickSlot(titleBoxes_);
  CTitleBox& box = *titleBoxes_[size_t(slot - 1)];
  PlaceBox(box);
  box.ShowMessage(slot, jid, face, text);
}
