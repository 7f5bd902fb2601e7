/*
 * Turns addresses and numeric ids into names by asking the live XMPP client, and runs the
 * user-driven flows for adding and deleting a contact. A look-up by address tries the roster
 * first, then the room domain, then the service directory; a look-up by id picks the table from
 * the kind of id. The client is reached through Client(), which is null until the globals are
 * built, so the look-ups give an empty or zero result before that. Two settings live here for the
 * whole process: the chosen automatic reply and the fixed answer about the system tray.
 */
#include "app/session/ShellHelpers.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <algorithm>
#include <strings.h>

#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/ui/Services.h"
#include "app/ui/TextFit.h"
#include "app/ui/Wnd.h"
#include "core/NameBound.h"
#include "core/Text.h"
#include "platform/Path.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPIds.h"

namespace {

// Stored as given, without a range check; GetAutoReplyText() tests it against the list whenever
// the text is read.
int g_auto_reply_index = -1;

// The program's XMPP client, once the composition root has built it.
CXMPPClient* Client() { return ShellGlobalsBuilt() ? &g_xmpp_client : nullptr; }

// The main window's handle; null while there is none (or it is detached).
HWND MainWindowHandle() { return neighbours::MainWindow().Handle(); }
bool MainDialogExists() { return MainWindowHandle() != nullptr; }

// A null nick and an empty one count the same, so callers can pass a table's pointer straight in.
std::string OrUser(const char* nick, const CJabberID& jid) {
  return nick && *nick ? std::string(nick) : jid.User();
}

// The fixed names of the service numbers, or null.
const char* ServiceNumberName(const std::string& user) {
  if (user == "10000") return "Zavi客服";
  if (user == "20001") return "Zavi博客";
  if (user == "2000") return "系统提醒";
  return nullptr;
}

void Warn(const std::string& text) {
  ShowMessageBox(CWnd::FromHandle(MainWindowHandle()), text, "Zavi", MB_OK | MB_ICONWARNING);
}

}  // namespace

// The first matching case decides the name and the flag. The flag starts at 1 and a case has to
// clear it, so without a main window or client the name is empty and notFriend still receives 1.
std::string GetDisplayName(const CJabberID& jid, int maxLength, int* notFriend) {
  int flag = 1;
  std::string name;
  if (MainDialogExists() && Client()) {
    CXMPPClient& client = *Client();
    const std::string user = jid.User();
    const char* own = client.GetUser();
    // The own name: the own number, or the address with nothing in it (the
    // own one, before it is known). An address without a server is empty
    // to the program, yet one that names a number or a resource (a sender
    // "100200@/win", or the user's own number so) is never the user.
    const bool nothing = jid.IsEmpty() && user.empty() && jid.Resource().empty();
    if (nothing || (own && *own && user == own && !jid.IsEmpty())) {
      name = g_user_record.Nick.empty() ? g_user_record.Number : g_user_record.Nick;
      flag = 0;
    } else if (user.empty()) {
      // No user part means the address is a server itself: a known gateway gets its own name, any
      // other server the system's name.
      flag = 0;
      const std::string server = jid.Server();
      if (server == g_gateway_msn) name = "MSN";
      else if (server == g_gateway_yahoo) name = "yahoo";
      else if (server == g_gateway_qq) name = "QQ";
      else if (server == g_gateway_icq) name = "ICQ";
      else name = "系统信息";
    } else {
      XMPPRoster& roster = *client.GetRoster();
      const std::string bare = jid.Partial();
      // The bare address is the key, so a contact is found whichever resource he writes from.
      const int item = roster.Find(bare.c_str(), 0);
      if (item >= 0) {
        name = OrUser(roster.GetNick(item), jid);
        const char* sub = roster.GetSubscribe(item);
        // A contact whose subscription is neither "both" nor "to" is still shown by nick, but
        // keeps the flag at 1, as does one whose subscription text is null.
        if (sub && (std::string(sub) == g_subscribe_both || std::string(sub) == g_subscribe_to)) {
          flag = 0;
        }
      } else if (jid.Server() == g_gateway_chatroom) {
        // On the room domain an empty resource means the room itself, otherwise the resource is
        // the member's nickname. A room that is not in the list falls back to the user part of its
        // address.
        flag = 0;
        if (jid.Resource().empty()) {
          XMPPChatRoom& rooms = *client.GetChatRoom();
          const int room = rooms.Find(bare.c_str());
          name = OrUser(room >= 0 ? rooms.GetNick(room) : nullptr, jid);
        } else {
          name = jid.Resource();
        }
      } else {
        XMPPCommunity& directory = *client.GetCommunity();
        // Searched by the full address, while the roster and the rooms are searched by the bare
        // one.
        const int entry = directory.Find(jid.Full().c_str());
        if (entry >= 0) {
          name = OrUser(directory.GetNick(entry), jid);
          flag = 0;
        } else if (const char* fixed = ServiceNumberName(user)) {
          // The fixed names serve only when the directory has no entry for the address; a
          // directory nick wins.
          name = fixed;
          flag = 0;
        } else {
          name = user;
        }
      }
    }
  }
  if (notFriend) *notFriend = flag;
  // A room member's nickname is the resource of his address, and an unknown
  // sender's name is his user part: both come as the peer sent them, of any
  // length. The name stays within the bound of every name; the address
  // itself is not touched.
  BoundName(name);
  // maxLength counts bytes, not characters: two double-byte characters already fill a limit of 4.
  // The common bound was applied above, so this can only shorten the name further.
  if (maxLength >= 0 && static_cast<int>(name.size()) > maxLength) {
    TruncateText(name, maxLength, 0);
  }
  return name;
}

std::string JoinDisplayNames(const std::string& jids) {
  return JoinNames(jids, [](const CJabberID& jid) { return GetDisplayName(jid); });
}

// Ids below g_id_user belong to no table. Service ids are split off first; of the rest, whatever
// is not a roster id is looked up among the rooms. An id without an entry gives an empty text.
std::string GetJidTextById(DWORD id) {
  if (!Client() || id < g_id_user) return {};
  CXMPPClient& client = *Client();
  CJabberID* jid = nullptr;
  if (IsServiceId(id)) {
    XMPPCommunity& d = *client.GetCommunity();
    const int i = d.Find(id);
    if (i >= 0) jid = d.GetJabberID(i);
  } else if (!IsRosterId(id)) {
    XMPPChatRoom& r = *client.GetChatRoom();
    const int i = r.Find(id);
    if (i >= 0) jid = r.GetJabberID(i);
  } else {
    XMPPRoster& r = *client.GetRoster();
    const int i = r.Find(id, 0);
    if (i >= 0) jid = r.GetJabberID(i);
  }
  return jid ? jid->Full() : std::string();
}

// Chooses the table as GetJidTextById() does, but needs no main window and knows no gateway or
// fixed names. An entry without a JID gives an empty name even if it has a nick.
std::string GetDisplayNameById(DWORD id, int maxLength) {
  if (!Client() || id < g_id_user) return {};
  CXMPPClient& client = *Client();
  std::string name;
  if (IsServiceId(id)) {
    XMPPCommunity& d = *client.GetCommunity();
    const int i = d.Find(id);
    if (i >= 0 && d.GetJabberID(i)) name = OrUser(d.GetNick(i), *d.GetJabberID(i));
  } else if (!IsRosterId(id)) {
    XMPPChatRoom& r = *client.GetChatRoom();
    const int i = r.Find(id);
    if (i >= 0 && r.GetJabberID(i)) name = OrUser(r.GetNick(i), *r.GetJabberID(i));
  } else {
    XMPPRoster& r = *client.GetRoster();
    const int i = r.Find(id, 0);
    if (i >= 0 && r.GetJabberID(i)) name = OrUser(r.GetNick(i), *r.GetJabberID(i));
  }
  BoundName(name);
  if (maxLength >= 0 && static_cast<int>(name.size()) > maxLength) {
    TruncateText(name, maxLength, 0);
  }
  return name;
}

// Consults the directory and the roster only. jid is written just on success, so the caller's
// value survives a return of 0.
int GetJidById(CJabberID& jid, DWORD id) {
  if (!Client() || id < g_id_user) return 0;
  CJabberID* found = nullptr;
  if (IsServiceId(id)) {
    XMPPCommunity& d = *Client()->GetCommunity();
    const int i = d.Find(id);
    if (i >= 0) found = d.GetJabberID(i);
  } else {
    XMPPRoster& r = *Client()->GetRoster();
    const int i = r.Find(id, 0);
    if (i >= 0) found = r.GetJabberID(i);
  }
  if (!found) return 0;
  jid = *found;
  return 1;
}

namespace {
// The real JID text of the room member named by the JID's resource, or "".
std::string RealJidOfMember(const CJabberID& jid) {
  // Two look-ups in a row: the room by the bare address, then the member by the resource. A miss
  // in either, or a member whose real address is not known, gives "".
  if (!Client() || jid.Server() != g_gateway_chatroom || jid.Resource().empty()) return {};
  XMPPChatRoom& rooms = *Client()->GetChatRoom();
  const int room = rooms.Find(jid.Partial().c_str());
  if (room < 0) return {};
  const int member = rooms.FindMember(room, jid.Resource().c_str());
  if (member < 0) return {};
  const char* real = rooms.GetRoomMemberJabberID(room, member);
  return real ? std::string(real) : std::string();
}
}  // namespace

std::string GetRoomMemberName(const CJabberID& jid) {
  if (!MainDialogExists()) return {};
  const std::string real = RealJidOfMember(jid);
  return real.empty() ? std::string() : BoundedName(CJabberID(real.c_str()).User());
}

std::string GetRealJidText(const CJabberID& jid) {
  const std::string real = RealJidOfMember(jid);
  return real.empty() ? jid.Full() : real;
}

// Duplicates are kept: a sender who is also named in CC appears twice. For sender c and CC "a@mur;
// ;b@mur" the result is c, a@mur, b@mur, because a piece of blanks only is empty once they are
// removed.
void SplitGroupMembers(const MessageRecord& record, std::vector<CJabberID>& members) {
  members.clear();
  members.push_back(record.Sender);
  std::vector<std::string> pieces;
  Split(record.CC, ";", pieces);
  for (std::string& piece : pieces) {
    piece.erase(std::remove(piece.begin(), piece.end(), ' '), piece.end());
    if (!piece.empty()) members.emplace_back(piece.c_str());
  }
}

int IsServiceMember(const CJabberID& jid) {
  if (jid == CJabberID(g_gateway_service)) return 1;
  if (!Client()) return 0;
  XMPPCommunity& directory = *Client()->GetCommunity();
  // A filled directory has the last word: with entries in it, user "2000" counts as a service only
  // if listed there as hidden or blog. The fixed numbers below decide only while the directory is
  // empty.
  if (directory.GetSize() > 0) {
    const int i = directory.Find(jid.Full().c_str());
    if (i < 0) return 0;
    const char* type = directory.GetType(i);
    const char* action = directory.GetActionType(i);
    return (type && std::string(type) == "hidden") || (action && std::string(action) == "blog")
               ? 1
               : 0;
  }
  const std::string user = jid.User();
  return user == "20001" || user == "2000" ? 1 : 0;
}

// An item without a JID is passed over and the search goes on; jid stays untouched when 0 is
// returned.
DWORD FindBlogService(CJabberID& jid) {
  if (!Client()) return 0;
  XMPPCommunity& d = *Client()->GetCommunity();
  for (int i = 0; i < d.GetSize(); ++i) {
    const char* action = d.GetActionType(i);
    if (action && std::string(action) == "blog" && d.GetJabberID(i)) {
      jid = *d.GetJabberID(i);
      return d.GetID(i);
    }
  }
  return 0;
}

DWORD FindCmsService(std::string& address) {
  if (!Client()) return 0;
  XMPPCommunity& d = *Client()->GetCommunity();
  for (int i = 0; i < d.GetSize(); ++i) {
    const char* action = d.GetActionType(i);
    // The first "cms" item ends the search even without a URL, so a nonzero id can come with an
    // empty address.
    if (action && std::string(action) == "cms") {
      const char* url = d.GetUrl(i);
      address = url ? url : "";
      return d.GetID(i);
    }
  }
  return 0;
}

void SetAutoReplyIndex(int index) { g_auto_reply_index = index; }
int GetAutoReplyIndex() { return g_auto_reply_index; }

std::string GetAutoReplyText() {
  const auto& texts = g_user_record.AutoRevertContents;
  // The list can be shorter now than when the index was chosen, so both ends are tested here; -1
  // gives an empty text.
  if (g_auto_reply_index < 0 || g_auto_reply_index >= static_cast<int>(texts.size())) return {};
  return texts[static_cast<size_t>(g_auto_reply_index)];
}

int AddContact(const char* jidText, const char* question, int mode) {
  CJabberID jid(jidText);
  if (jid.User().empty()) return 0;
  if (jid.Server().empty()) jid.SetServer(g_gateway_service);
  std::unique_ptr<IAddContactDialog> dialog = neighbours::MakeAddContactDialog();
  if (!dialog || !Client()) return 0;

  IAddContactDialog::Fields& texts = dialog->Texts();
  texts = IAddContactDialog::Fields();
  texts.number = jid.User();
  texts.server = jid.Server();
  texts.question = question ? question : "";
  dialog->SetMode(mode);
  RECT placement{};
  if (MainDialogExists()) {
    CWnd::FromHandle(MainWindowHandle())->GetWindowRect(&placement);
    dialog->SetPlacement(&placement);
  }
  if (dialog->DoModal() != 1) return 0;

  // A copy, not a reference: the fields belong to the dialog, which is destroyed on the next line.
  const IAddContactDialog::Fields result = dialog->Texts();
  dialog.reset();
  if (result.number.empty()) return 0;
  // The user may have changed the number in the dialog, so the address is rebuilt from the result;
  // the server stays the one from before.
  jid.SetUser(result.number.c_str());
  std::string group = result.group;
  // MSN contacts go to this one group, whatever group the dialog returned.
  if (jid.Server() == g_gateway_msn) group = "MSN\\Individuals";

  const std::string bare = jid.Partial();
  // Checked after the dialog, because only now is the final number known.
  if (Client()->GetCommunity()->Find(bare.c_str()) >= 0) {
    Warn("不能将社区/客服加为好友");
    return 0;
  }
  XMPPRoster& roster = *Client()->GetRoster();
  // The contact must be in the roster before the subscription is asked for; if adding fails, no
  // request goes out.
  if (!roster.Add(bare.c_str(), result.nick.c_str(), group.c_str(), 0)) {
    Warn(roster.GetLastError());
    return 0;
  }
  roster.Subscribe(bare.c_str(), result.request.c_str(), result.answer.c_str());
  return 1;
}

void DeleteContact(const char* jid) {
  std::unique_ptr<IDeleteContactDialog> dialog = neighbours::MakeDeleteContactDialog();
  if (!dialog || !Client() || !jid) return;
  if (dialog->DoModal() != 1) return;
  const int block = dialog->GetBlock();
  XMPPRoster& roster = *Client()->GetRoster();
  roster.Unsubscribe(jid);
  // Without the block box the contact is only unsubscribed and can still write; with it he is also
  // shown the user as offline.
  if (block) {
    roster.SendPresence(jid, g_user_record.Face, IKS_SHOW_UNAVAILABLE, "", 0, 0);
    roster.AddBlacklistMember(jid);
  }
}

void PlaySoundFile(const char* path) {
  if (!path || !*path) return;
  PlaySound(nullptr, nullptr, 0);
  PlaySound(path, nullptr, SND_ASYNC | SND_FILENAME);
}

void SetAutoStart(int flag) {
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  SetAutostart("Murmora", program, flag != 0);
}

void ForceForegroundWindow(CWnd* window) {
  if (!window) return;
  window->SetForegroundWindow();
  window->ShowWindow(window->IsIconic() ? SW_RESTORE : SW_SHOW);
}

void CloseDialogs(CWnd*) {}

namespace {
// -1 asks the desktop, 0 and 1 are fixed answers.
int g_tray_presence = -1;
}  // namespace

bool SystemTrayPresent() {
  if (g_tray_presence >= 0) return g_tray_presence != 0;
  return SystemTrayAvailable();
}

// Folds any number into the three stored values, 5 to 1 and -7 to -1, so SystemTrayPresent() needs
// only a sign test.
void SetSystemTrayPresence(int presence) { g_tray_presence = presence < 0 ? -1 : (presence ? 1 : 0); }
