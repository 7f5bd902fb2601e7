/*
 * Decides by exact text comparison whether a stanza's sender is the account, the service, a room
 * or the address asked.
 */
#include "xmpp/AnswerCheck.h"

#include <string>

#include "core/JabberID.h"

int IsOwnAddress(const CJabberID& jid, const XMPPChannel& channel) {
  const char* user = channel.GetUser();
  // An empty login user would otherwise equal the empty user part of a domain-only address.
  if (!user || !*user) return 0;
  if (jid.User() != user || jid.Server() != g_gateway_service) return 0;
  std::string resource = jid.Resource();
  const char* own = channel.GetResource();
  return resource.empty() || (own && resource == own) ? 1 : 0;
}

int IsAnswerSender(const NodeHeader& header, const XMPPChannel& channel, const char* requestedTo) {
  const CJabberID& from = header.from;
  std::string full = from.Full();
  if (full.empty()) return 1;
  if (IsOwnAddress(from, channel)) return 1;
  if (full == g_gateway_service) return 1;
  // A request sent to "a@b" is not answered by "a@b/c": the resource counts too.
  return requestedTo && *requestedTo && full == requestedTo ? 1 : 0;
}

int IsRoomAnswerSender(const NodeHeader& header) {
  return header.from.Server() == g_gateway_chatroom && header.from.Resource().empty() ? 1 : 0;
}
