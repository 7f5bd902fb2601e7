// The blacklist: the user parts of the users the service keeps away from
// the user, mirrored from the service (downloaded at login, changed by its
// pushes); the additions and removals the host asks for go to the service,
// whose push then changes the list. Only the service's own answers and
// pushes count.
//
// Threads: the host's thread only. No lock. Nothing waits, so there is
// nothing to cancel.
#pragma once

#include <string>

#include "xmpp/RosterLink.h"
#include "xmpp/XMPPRosterItem.h"

class RosterBlacklist {
 public:
  explicit RosterBlacklist(RosterLink& link) : m_link(link) {}
  RosterBlacklist(const RosterBlacklist&) = delete;
  RosterBlacklist& operator=(const RosterBlacklist&) = delete;

  // Empties the list and asks for it (id "blacklistinit").
  int Download();
  int AddMember(const char* jid);
  int RemoveMember(const char* jid);
  // The position of the address's user part, or -1.
  int Find(const char* jid) const;
  int Size() const { return listBlacklist.size(); }
  // A user part, or null for a bad position.
  const char* Member(int index) const;
  void Clear() { listBlacklist.clear(); }

  // A blacklist answer, push or error.
  void OnAnswer(NodeHeader& header);

 private:
  void AddToBlacklist(const std::string& jid);
  void RemoveFromBlacklist(const std::string& jid);

  RosterLink& m_link;
  StableList<std::string> listBlacklist;
};
