/*
 * Runs one page action: Run parses the text, matches the name and passes the work to the window
 * (m_site), the session or the peers. PostMsg and Photo handle the actions that take several
 * steps. Chat records are built in StoreMessage, whose Outcome PostMsg turns into a message box
 * when the recipients came from the picker. The runner keeps nothing between actions except its
 * three pointers.
 */
#include "app/cms/window/CmsActions.h"

#include <strings.h>

#include <fstream>

#include "app/store/CommonHelpers.h"
#include "app/ui/WinTypes.h"
#include "core/JabberID.h"

namespace {

// Action names match without regard to case, so "prev" and "PREV" both go back.
bool Is(const std::string& name, const char* expected) {
  return strcasecmp(name.c_str(), expected) == 0;
}

std::string ServiceJid(const std::string& user) {
  return user + "@" + CCmsActionRunner::kServiceDomain;
}

constexpr unsigned kBox = MB_OK | MB_ICONEXCLAMATION;

}  // namespace

void CCmsActionRunner::Run(const char* text) {
  CmsActionCall call;
  // Only text that does not parse is reported; a well-formed action with an unknown name falls
  // through the chain below and does nothing.
  if (!ParseAction(text, call)) {
    m_site->MessageBox(std::string("Invalid action: ") + (text ? text : ""), kBox);
    return;
  }
  const std::string& name = call.name;
  const std::vector<std::string>& a = call.args;
  if (Is(name, "Prev")) {
    m_site->GoBack();
  } else if (Is(name, "Refresh")) {
    m_site->Refresh();
  } else if (Is(name, "Open")) {
    m_site->OpenWebPage(a[0]);
  } else if (Is(name, "RosterAdd")) {
    if (!a[0].empty()) m_peers->AddContact(ServiceJid(a[0]), DecodePageText(a[1]));
  } else if (Is(name, "SendMsg")) {
    // The message text comes first here and the user second, the reverse of PostMsg, where the
    // user is argument 0 and the text argument 2.
    StoreMessage(a[0], a[1], std::string(), std::nullopt);
  } else if (Is(name, "NewMsg")) {
    if (!a[0].empty()) m_peers->OpenChat(ServiceJid(a[0]), false);
  } else if (Is(name, "PostMsg")) {
    PostMsg(call);
  } else if (Is(name, "Photo")) {
    Photo();
  } else if (Is(name, "NewBlog")) {
    m_session->WriteBlog();
  } else if (Is(name, "Menu")) {
    m_site->ShowPageMenu(a[0]);
  } else if (Is(name, "Map")) {
    m_site->MessageBox("该版本不支持地图相关功能", kBox);
  }
}

void CCmsActionRunner::PostMsg(const CmsActionCall& call) {
  const std::string& user = call.args[0];
  const std::string& body = call.args[2];
  const std::string& page = call.args[3];
  const std::string& then = call.args[6];
  // With a named user no picker is shown: the text goes to the history or, if there is none, the
  // chat window opens. Either way the address in argument 6, when given, is opened last.
  if (!user.empty()) {
    if (!body.empty()) StoreMessage(DecodePageText(body), user, std::string(), std::nullopt);
    else m_peers->OpenChat(ServiceJid(user), false);
    if (!then.empty()) m_site->BrowseUrl(then);
    return;
  }
  std::vector<std::string> jids;
  if (!m_peers->PickContacts(kPickerLimit, jids) || jids.empty()) return;
  if (!body.empty()) {
    // StoreMessage appends the domain itself, so the first contact is cut to its user part while
    // the others stay whole. Picking a@mur, b@mur and c@mur gives primary "a" and cc
    // "b@mur;c@mur".
    const std::string primary = CJabberID(jids[0].c_str()).User();
    std::string cc;
    for (size_t i = 1; i < jids.size(); ++i) {
      if (i > 1) cc += ';';
      cc += jids[i];
    }
    // Success is told only for a message that went out and is in the
    // history; otherwise the user learns why.
    switch (StoreMessage(DecodePageText(body), primary, cc, page)) {
      case Outcome::kDone: m_site->MessageBox(kForwarded, MB_OK | MB_ICONINFORMATION); break;
      case Outcome::kNotLoggedIn: m_site->MessageBox(kNotLoggedIn, kBox); break;
      case Outcome::kNotSent: m_site->MessageBox(kNotSent, kBox); break;
      case Outcome::kNotStored: m_site->MessageBox(kNotStored, kBox); break;
    }
    return;
  }
  if (jids.size() == 1) m_peers->OpenChat(jids[0], true);
  else m_peers->OpenGroupChat(jids);
}

void CCmsActionRunner::Photo() {
  std::string path;
  if (!m_site->ChoosePicture(path)) return;
  // Opening at the end lets tellg report the size before anything is read, so an oversized file is
  // refused without allocating for it. Exactly 2097152 bytes still passes.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return;
  const std::streamoff size = file.tellg();
  if (size < 0) return;
  if (uint64_t(size) > kMaxPhoto) {
    m_site->MessageBox("照片的大小不能超过2M", kBox);
    return;
  }
  std::vector<uint8_t> data(static_cast<size_t>(size));
  file.seekg(0);
  if (size > 0 && !file.read(reinterpret_cast<char*>(data.data()), size)) return;
  std::string extension;
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.rfind('.');
  // A dot counts only after the last slash: "/a.b/photo" has no extension, "/a/photo.jpg" gives
  // "jpg".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    extension = path.substr(dot + 1);
  m_session->PostPortrait(data, extension);
}

CCmsActionRunner::Outcome CCmsActionRunner::StoreMessage(
    const std::string& body, const std::string& user, const std::string& cc,
    const std::optional<std::string>& pageAddress) {
  if (m_session->MurState() != 2 || user.empty()) return Outcome::kNotLoggedIn;
  const std::string own = m_session->OwnJid();
  ChatMessageRecord record;
  record.Sender = CJabberID(own.c_str());
  record.Receiver = CJabberID(ServiceJid(user).c_str());
  record.CC = cc;
  FormatNowStamp(record.SendDate);
  record.Type = kRecordTypeChat;
  record.FromType = kFromTypeChat;
  record.Flag = kRecordFlagOwn;
  record.Lock = 0;
  record.SubType = kChatSubTypeText;
  record.DataSize = 1;
  record.Message = body;
  record.Key = pageAddress.value_or(std::string());
  // Presence decides, not content: PostMsg passes its page argument even when empty, and the
  // message is still sent. Sending comes before storing, so kNotStored means the message has
  // already gone out.
  if (pageAddress && !m_peers->SendChatMessage(own, ServiceJid(user), cc, body, *pageAddress))
    return Outcome::kNotSent;
  return m_peers->StoreChatRecord(record) ? Outcome::kDone : Outcome::kNotStored;
}
