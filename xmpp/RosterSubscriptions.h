// Subscriptions: the handshake by which two users see each other's
// presence (requests, answers, refusals and their errors), a gateway's
// subscriptions answered on its own, and the answers of the invitation and
// subscription-protection services.
//
// Threads: the host's thread only. No state of its own, no lock. Nothing
// waits, so there is nothing to cancel.
#pragma once

#include "xmpp/RosterLink.h"
#include "xmpp/RosterStore.h"

class RosterSubscriptions {
 public:
  RosterSubscriptions(RosterLink& link, RosterStore& store) : m_link(link), m_store(store) {}
  RosterSubscriptions(const RosterSubscriptions&) = delete;
  RosterSubscriptions& operator=(const RosterSubscriptions&) = delete;

  // A subscription stanza (subscribe, subscribed, unsubscribe,
  // unsubscribed, or an error of one).
  int Handle(NodeHeader& header);

  // Asks jid for its presence; refused (0, last error) when the contact is
  // already subscribed to.
  int Subscribe(const char* jid, const char* text, const char* answer);
  int Subscribed(const char* jid);
  int Unsubscribe(const char* jid);
  int Unsubscribed(const char* jid);
  int Probe(const char* jid);

  void OnInvite(NodeHeader& header);
  void OnSubscribeHint(NodeHeader& header);

 private:
  RosterLink& m_link;
  RosterStore& m_store;
};
