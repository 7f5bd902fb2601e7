// Message stanzas that the chat rooms did not consume.
#include <cstring>

#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPFunctions.h"
#include "xmpp/RosterMessages.h"

int RosterMessages::Handle(NodeHeader& header) {
  const std::string full = header.from.Full();
  for (iks* x = iks_first_tag(header.node); x; x = iks_next_tag(x)) {
    if (!Equals(iks_name(x), "x")) continue;
    const char* xmlns = iks_find_attrib(x, "xmlns");
    if (!xmlns) continue;
    // A gateway's roster exchange (from the gateway domain itself).
    if (std::strcmp(xmlns, "jabber:x:roster") == 0 && IsOtherIM(full.c_str())) {
      m_sync.OnRosterX(x);
      return 1;
    }
    // A voice or attachment notice: the listener decides whether it is
    // consumed; otherwise the message goes on as a plain one.
    if (std::strcmp(xmlns, "jabber:x:oob") == 0) {
      const std::string cc = ReceivedTextRaw(iks_find_attrib(header.node, "cc"));
      const std::string body = ReceivedText(iks_find_cdata(header.node, "body"));
      const std::string stamp = GetDelayDate(header);
      const std::string error =
          header.subtype == IKS_TYPE_ERROR ? ReceivedText(iks_find_cdata(header.node, "error")) : std::string();
      if (OnExtern(static_cast<iksubtype>(header.subtype), full, cc, body, x, stamp, error)) return 1;
      continue;
    }
    // A room invitation of the service.
    if (std::strcmp(xmlns, "http://jabber.org/protocol/muc#user") == 0 && OnSystemInvite(header)) return 1;
  }
  OnMessage(header);
  return 1;
}
