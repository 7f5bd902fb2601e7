// Received messages that the chat rooms did not take: plain, group and
// headline messages with their copy recipients, delay stamps, error texts
// and links; voice and attachment notices (the listener decides whether it
// takes one); the service's room invitations; a gateway's roster exchange
// (handed to the roster's download); the location broadcast's answers.
//
// Threads: the host's thread only. No state of its own, no lock. Nothing
// waits, so there is nothing to cancel.
#pragma once

#include <string>

#include "xmpp/RosterLink.h"
#include "xmpp/RosterSync.h"

class RosterMessages {
 public:
  RosterMessages(RosterLink& link, RosterSync& sync) : m_link(link), m_sync(sync) {}
  RosterMessages(const RosterMessages&) = delete;
  RosterMessages& operator=(const RosterMessages&) = delete;

  // A message stanza; always 1.
  int Handle(NodeHeader& header);
  void OnBroadCastSuccess(NodeHeader& header);
  void OnBroadCastError(NodeHeader& header);

 private:
  // A message with a body, reported to the listener.
  void OnMessage(NodeHeader& header);
  // A voice or attachment notice; the listener's answer (0 without one, or
  // for a notice that cannot be used).
  int OnExtern(iksubtype subtype, const std::string& from, const std::string& cc, const std::string& body,
               iks* x, const std::string& stamp, const std::string& error);
  // A room invitation of the service: 1 when the message is one (reported
  // as such), else 0.
  int OnSystemInvite(NodeHeader& header);
  // The time stamp text of a stanza (its delay stamp, or now).
  std::string GetDelayDate(NodeHeader& header);

  RosterLink& m_link;
  RosterSync& m_sync;
};
