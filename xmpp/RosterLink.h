// What the parts of the roster share and nothing else: the channel every
// request goes out on, the one listener that hears what the service says,
// and the error text of the last request that could not be made.
//
// Threads: the host's thread only (the one that hands stanzas to
// CXMPPClient::Parse and calls the roster's operations). No lock: nothing
// here is touched by another thread. Nothing waits, so there is nothing to
// cancel.
#pragma once

#include <string>
#include <utility>

#include "xmpp/AnswerCheck.h"
#include "xmpp/XMPPChannel.h"
#include "xmpp/XMPPRosterListener.h"

class RosterLink {
 public:
  explicit RosterLink(XMPPChannel* channel) : m_pChannel(channel) {}
  RosterLink(const RosterLink&) = delete;
  RosterLink& operator=(const RosterLink&) = delete;

  XMPPChannel* Channel() const { return m_pChannel; }
  // Null until the host sets one; every notice is skipped while it is null.
  XMPPRosterListener* Listener() const { return m_pListener; }
  void SetListener(XMPPRosterListener* listener) { m_pListener = listener; }

  const std::string& LastError() const { return m_strLastError; }
  void SetLastError(std::string text) { m_strLastError = std::move(text); }

  // 1 sent; else 0 with the engine's error text as the last error.
  int Send(iks* node) {
    if (m_pChannel->Send(node)) return 1;
    m_strLastError = m_pChannel->GetLastError();
    return 0;
  }
  // Roster and blacklist answers and pushes count only from the service
  // itself: no sender, the user's own address (bare or with the login
  // resource) or the service domain.
  bool IsFromService(const NodeHeader& header) const { return IsAnswerSender(header, *m_pChannel) != 0; }

 private:
  XMPPChannel* m_pChannel;
  XMPPRosterListener* m_pListener = nullptr;
  std::string m_strLastError;
};
