// The chat rooms. This much decides which stanzas from the chat-room domain
// the room store consumes (so that the rest reaches the roster); the room
// list, members, requests and listener are added on top of it.
#pragma once

#include <string>

#include "xmpp/StanzaTargets.h"
#include "xmpp/XMPPChannel.h"

class XMPPChatRoom : public ChatRoomStanzaTarget {
 public:
  explicit XMPPChatRoom(XMPPChannel* channel) : m_pChannel(channel) {}

  const char* GetLastError() const { return m_strLastError.c_str(); }
  // Empties the room list.
  void Clear();

  // Consumed: errors, the room settings answers, room-list answers and
  // administration answers. Everything else goes on to the roster.
  int IqHandlers(NodeHeader& header) override;
  // Consumed: presence errors and occupant presences (a multi-user-chat user
  // element); other presences go on to the roster.
  int PresenceHandlers(NodeHeader& header) override;
  // Every subscription-class presence from the chat-room domain.
  int S10NHandlers(NodeHeader& header) override;
  // Message errors only: ordinary room messages go on to the roster.
  int MessageHandlers(NodeHeader& header) override;
  // A room error; always consumed.
  int ErrorHandlers(NodeHeader& header);

 protected:
  XMPPChannel* m_pChannel;
  std::string m_strLastError;
};
