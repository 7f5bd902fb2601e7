// Message stanzas that the chat rooms did not consume.
#include <cstring>

#include "xmpp/XMPPFunctions.h"
#include "xmpp/XMPPRoster.h"

namespace {

bool Equals(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

int XMPPRoster::MessageHandlers(NodeHeader& header) {
  const std::string full = header.from.Full();
  for (iks* x = iks_first_tag(header.node); x; x = iks_next_tag(x)) {
    if (!Equals(iks_name(x), "x")) continue;
    const char* xmlns = iks_find_attrib(x, "xmlns");
    if (!xmlns) continue;
    // A gateway's roster exchange (from the gateway domain itself).
    if (std::strcmp(xmlns, "jabber:x:roster") == 0 && IsOtherIM(full.c_str())) {
      OnRosterX(x);
      return 1;
    }
    // voice and attachment notices ("jabber:x:oob") and room invitations
    // ("http://jabber.org/protocol/muc#user") go here
  }
  // plain messages are reported here
  return 1;
}
