// The handler slots through which CXMPPClient::Parse hands a classified
// stanza to the stores. Each returns non-zero when it consumed the stanza.
#pragma once

#include "xmpp/XMPPTypes.h"

// The service directory: iq stanzas from the service domain.
class CommunityStanzaTarget {
 public:
  virtual int IqHandlers(NodeHeader& header) = 0;

 protected:
  ~CommunityStanzaTarget() = default;
};

// The chat rooms: stanzas from the chat-room domain.
class ChatRoomStanzaTarget {
 public:
  virtual int IqHandlers(NodeHeader& header) = 0;
  virtual int PresenceHandlers(NodeHeader& header) = 0;
  virtual int S10NHandlers(NodeHeader& header) = 0;
  virtual int MessageHandlers(NodeHeader& header) = 0;

 protected:
  ~ChatRoomStanzaTarget() = default;
};

// The roster: everything the others did not consume, and every error.
class RosterStanzaTarget {
 public:
  virtual int IqHandlers(NodeHeader& header) = 0;
  virtual int PresenceHandlers(NodeHeader& header) = 0;
  virtual int S10NHandlers(NodeHeader& header) = 0;
  virtual int MessageHandlers(NodeHeader& header) = 0;
  virtual int ErrorHandlers(NodeHeader& header) = 0;
  // After every stanza the client has routed (the roster writes a cache
  // change that has waited long enough).
  virtual void AfterStanza() {}

 protected:
  ~RosterStanzaTarget() = default;
};
