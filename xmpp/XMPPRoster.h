// The roster store. This much handles the answer to the login request (the
// step that moves the connection to the logged-in state) and takes every
// stanza the other stores pass on; contacts, presence, messages and the
// service answers are added on top of it.
#pragma once

#include <string>

#include "xmpp/StanzaTargets.h"
#include "xmpp/XMPPChannel.h"
#include "xmpp/XMPPRosterListener.h"

class XMPPRoster : public RosterStanzaTarget {
 public:
  explicit XMPPRoster(XMPPChannel* channel) : m_pChannel(channel) {}

  void SetListener(XMPPRosterListener* listener) { m_pListener = listener; }
  const char* GetLastError() const { return m_strLastError.c_str(); }
  void Clear();

  int IqHandlers(NodeHeader& header) override;
  int PresenceHandlers(NodeHeader& header) override;
  int S10NHandlers(NodeHeader& header) override;
  int MessageHandlers(NodeHeader& header) override;
  int ErrorHandlers(NodeHeader& header) override;

 protected:
  // The answer to the authentication request.
  int OnLoginAnswer(NodeHeader& header);
  void OnLoginManage(NodeHeader& header);

  XMPPChannel* m_pChannel;
  XMPPRosterListener* m_pListener = nullptr;
  std::string m_strLastError;
};
