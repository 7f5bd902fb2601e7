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
    ReceivedMessage m;
    m.from = SenderText(header.from);
    m.subtype = static_cast<iksubtype>(header.subtype);
    m.body = ChildText(header.node, "body");
    m.stamp = GetDelayDate(header);
    m.linkKind = 0;
    m.systemInvite = true;
    m_link.Listener()->OnMessage(m);
  }
  return 1;
}

void RosterMessages::OnMessage(NodeHeader& header) {
  iks* bodyNode = iks_find(header.node, "body");
  if (!bodyNode || !m_link.Listener()) return;
  ReceivedMessage m;
  m.from = SenderText(header.from);
  m.cc = ReceivedTextRaw(iks_find_attrib(header.node, "cc"));
  m.subtype = static_cast<iksubtype>(header.subtype);
  m.body = ReceivedText(iks_cdata(iks_child(bodyNode)));
  m.stamp = GetDelayDate(header);
  if (header.subtype == IKS_TYPE_ERROR) m.error = ChildText(header.node, "error");
  // A link rides in the first x child: a web address, or a content page
  // (which wins).
  iks* x = iks_find(header.node, "x");
  if (iks* url = iks_find(x, "url")) {
    m.link = ReceivedText(iks_cdata(iks_child(url)));
    m.linkKind = 0;
  }
  if (iks* cms = iks_find(x, "cms")) {
    m.link = ReceivedText(iks_cdata(iks_child(cms)));
    m.linkKind = 1;
  }
  m_link.Listener()->OnMessage(m);
}

int RosterMessages::OnExtern(iksubtype subtype, const std::string& from, const std::string& cc,
                         const std::string& body, iks* x, const std::string& stamp, const std::string& error) {
  if (!m_link.Listener()) return 0;
  ExternNotice notice;
  if (!ReadExternNotice(x, notice)) return 0;
  ReceivedMedia m;
  m.from = from;
  m.cc = cc;
  m.subtype = subtype;
  m.body = body;
  m.type = notice.type;
  m.server = notice.server;
  m.session = static_cast<int>(notice.session);
  m.message = notice.message;
  if (notice.key) m.key = notice.key;
  m.host = notice.host;
  m.stamp = stamp;
  m.length = notice.length;
  m.error = error;
  return m_link.Listener()->OnExtern(m);
}

void RosterMessages::OnBroadCastSuccess(NodeHeader&) {}

void RosterMessages::OnBroadCastError(NodeHeader& header) {
  iks* error = iks_find(header.node, "error");
  const char* code = iks_find_attrib(error, "code");
  std::string text = ReceivedText(iks_cdata(iks_child(error)));
  if (m_link.Listener()) m_link.Listener()->OnBroadCastError(text.c_str(), code ? std::atoi(code) : 0);
}
