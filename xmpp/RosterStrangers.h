// The strangers: addresses that talked to the user without being contacts,
// kept on this side only, numbered from g_id_stranger.
//
// Threads: the host's thread only. No lock. Nothing waits, so there is
// nothing to cancel.
#pragma once

#include <string>

#include "xmpp/RosterLink.h"
#include "xmpp/XMPPIds.h"
#include "xmpp/XMPPRosterItem.h"

class RosterStrangers {
 public:
  explicit RosterStrangers(RosterLink& link) : m_link(link) {}
  RosterStrangers(const RosterStrangers&) = delete;
  RosterStrangers& operator=(const RosterStrangers&) = delete;

  // The new stranger's id; 0 (last error) when the address is one already.
  DWORD Add(const char* jid);
  void Delete(const char* jid);
  int Find(const char* jid) const;
  int Find(DWORD id) const;
  int Size() const { return listStranger.size(); }
  DWORD ID(int index) const;
  CJabberID* JID(int index);
  // The stranger's user part; valid until the next call or the next change
  // of the list.
  const char* Member(int index);
  // Empties the list and sets the id counter back to g_id_stranger.
  void Clear();

 private:
  RosterLink& m_link;
  StableList<StrangerItem> listStranger;
  DWORD m_dwStrangerId = g_id_stranger;
  std::string m_strStrangerMember;
};
