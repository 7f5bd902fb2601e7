#include "xmpp/XMPPChatRoom.h"

#include <cstring>

namespace {

bool Equals(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

void XMPPChatRoom::Clear() {}

int XMPPChatRoom::ErrorHandlers(NodeHeader& header) { return 1; }

int XMPPChatRoom::IqHandlers(NodeHeader& header) {
  if (header.subtype == IKS_TYPE_ERROR) return ErrorHandlers(header);
  if (Equals(header.id, "GetRoomSetting")) return 1;
  if (Equals(header.id, "SetRoomSetting")) return 1;
  if (Equals(header.ns, "http://jabber.org/protocol/disco#items") ||
      Equals(header.ns, "jabber:iq:browse"))
    return 1;
  if (Equals(header.ns, "http://jabber.org/protocol/muc#admin")) return 1;
  return 0;
}

int XMPPChatRoom::PresenceHandlers(NodeHeader& header) {
  if (header.subtype == IKS_TYPE_ERROR) return ErrorHandlers(header);
  int found = 0;
  for (iks* x = iks_first_tag(header.node); x; x = iks_next_tag(x)) {
    if (std::strcmp(iks_name(x), "x") == 0 &&
        Equals(iks_find_attrib(x, "xmlns"), "http://jabber.org/protocol/muc#user"))
      found = 1;
  }
  return found;
}

int XMPPChatRoom::S10NHandlers(NodeHeader& header) {
  if (header.subtype == IKS_TYPE_ERROR) ErrorHandlers(header);
  return 1;
}

int XMPPChatRoom::MessageHandlers(NodeHeader& header) {
  if (header.subtype == IKS_TYPE_ERROR) return ErrorHandlers(header);
  return 0;
}
