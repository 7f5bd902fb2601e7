// Received messages and notices: plain, group and headline messages with
// their copy recipients, delay stamps, error texts and links; voice and
// attachment notices; the service's room invitations; the answer to the
// location broadcast.
#include <cstdlib>
#include <cstring>

#include "core/Text.h"
#include "xmpp/MessageParts.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/RosterMessages.h"

namespace {

// The text of a message's child element, converted and decoded ("" when
// absent).
std::string ChildText(iks* node, const char* name) { return ReceivedText(iks_find_cdata(node, name)); }

// A sender's address as the listener gets it: decoded once more.
std::string SenderText(const CJabberID& from) {
  std::string text = from.Full();
  if (text.find('&') != std::string::npos) DecodeReceivedText(text, 0);
  return text;
}

}  // namespace

std::string RosterMessages::GetDelayDate(NodeHeader& header) { return GetDelayStampText(header.node); }

int RosterMessages::OnSystemInvite(NodeHeader& header) {
  // The invite written by "System", in a message from a room or from the
  // service itself: anybody can write "System" into an invitation of their
  // own, which then stays a plain message.
  iks* invite = iks_find(iks_find(header.node, "x"), "invite");
  bool fromService = header.from.Server() == g_gateway_chatroom || header.from.Full() == g_gateway_service;
  if (!invite || !Equals(iks_find_attrib(invite, "from"), "System") || !fromService) return 0;
  if (m_link.Listener()) {
    std::string body = ChildText(header.node, "body");
    std::string sender = SenderText(header.from);
    std::string stamp = GetDelayDate(header);
    m_link.Listener()->OnMessage(sender.c_str(), nullptr, static_cast<iksubtype>(header.subtype), body.c_str(), nullptr,
                           stamp.c_str(), nullptr, 0, 1);
  }
  return 1;
}

void RosterMessages::OnMessage(NodeHeader& header) {
  iks* bodyNode = iks_find(header.node, "body");
  if (!bodyNode || !m_link.Listener()) return;
  std::string body = ReceivedText(iks_cdata(iks_child(bodyNode)));
  std::string cc = ReceivedTextRaw(iks_find_attrib(header.node, "cc"));
  std::string from = SenderText(header.from);
  std::string stamp = GetDelayDate(header);
  std::string error = header.subtype == IKS_TYPE_ERROR ? ChildText(header.node, "error") : std::string();
  // A link rides in the first x child: a web address, or a content page
  // (which wins).
  std::string link;
  int kind = -1;
  iks* x = iks_find(header.node, "x");
  if (iks* url = iks_find(x, "url")) {
    link = ReceivedText(iks_cdata(iks_child(url)));
    kind = 0;
  }
  if (iks* cms = iks_find(x, "cms")) {
    link = ReceivedText(iks_cdata(iks_child(cms)));
    kind = 1;
  }
  m_link.Listener()->OnMessage(from.c_str(), cc.c_str(), static_cast<iksubtype>(header.subtype), body.c_str(),
                         error.c_str(), stamp.c_str(), link.c_str(), kind, 0);
}

int RosterMessages::OnExtern(iksubtype subtype, const std::string& from, const std::string& cc,
                         const std::string& body, iks* x, const std::string& stamp, const std::string& error) {
  if (!m_link.Listener()) return 0;
  ExternNotice notice;
  if (!ReadExternNotice(x, notice)) return 0;
  return m_link.Listener()->OnExtern(from.c_str(), cc.c_str(), subtype, body.c_str(), notice.type, notice.server,
                               static_cast<int>(notice.session), notice.message, notice.key,
                               notice.host.c_str(), stamp.c_str(), notice.length, error.c_str());
}

void RosterMessages::OnBroadCastSuccess(NodeHeader&) {}

void RosterMessages::OnBroadCastError(NodeHeader& header) {
  iks* error = iks_find(header.node, "error");
  const char* code = iks_find_attrib(error, "code");
  std::string text = ReceivedText(iks_cdata(iks_child(error)));
  if (m_link.Listener()) m_link.Listener()->OnBroadCastError(text.c_str(), code ? std::atoi(code) : 0);
}
