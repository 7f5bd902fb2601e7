// The roster's exchange with the service: the download at login (from the
// cache when the service says nothing changed), the service's pushes, a
// gateway's roster exchange, and the roster edits the host asks for (add,
// rename, regroup, remove — sent as roster sets; the service's push then
// changes the store).
//
// Received items enter the store here: an address already in the roster
// has its item updated; a new one takes the values of its early presence
// record, if any, and that record goes.
//
// Roster answers and pushes count only from the service itself.
//
// Threads: the host's thread only. No lock. The download's state (a
// request awaited, the version it carried, asked again in full) lives
// until the answer or the next Clear; nothing waits, so there is nothing
// to cancel.
#pragma once

#include <string>

#include "xmpp/RosterCacheFile.h"
#include "xmpp/RosterLink.h"
#include "xmpp/RosterPresence.h"
#include "xmpp/RosterStore.h"

class RosterSync {
 public:
  RosterSync(RosterLink& link, RosterStore& store, RosterPresence& presence, RosterCacheFile& cache)
      : m_link(link), m_store(store), m_presence(presence), m_cache(cache) {}
  RosterSync(const RosterSync&) = delete;
  RosterSync& operator=(const RosterSync&) = delete;

  // Asks for the roster with the cached version (the store was just
  // cleared); only the answer to this request may fill it from the cache.
  int RequestDownload(int version);
  // No answer is awaited any more (the store was cleared).
  void Forget() { m_bAwaitingRoster = false; }

  // A roster answer or push.
  void OnRoster(NodeHeader& header);
  // A gateway's roster exchange (the x element of its message).
  void OnRosterX(iks* x);

  // A received item: added, or an item of the same bare address updated;
  // its roster id.
  DWORD AddReceived(const std::string& jid, const std::string& nick, const std::string& group,
                    const std::string& subscribe, int fixname);
  // Removes the first item equal to the address (its id, or 0) and the
  // address's early presence record.
  DWORD DeleteReceived(const std::string& jid);

  // ---- edits: 1 sent, 0 not (last error) ----
  // Refused when the contact is already in the roster and active.
  int Add(const char* jid, const char* nick, const char* group, int fixname);
  int SetNick(int index, const char* nick);
  int SetGroup(int index, const char* group);
  int SetNickGroup(int index, const char* nick, const char* group);
  int Remove(const char* jid);

 private:
  // Sends the roster request (id "rosterinit") carrying version.
  int SendRosterRequest(int version);
  // The roster set behind the edits.
  int SetItem(const char* jid, const char* nick, const char* group, int fixname);
  // 1 when the raw group names a gateway ("QQ/", "MSN/", "yahoo/", "ICQ/");
  // online: that gateway is logged in (1 for any other group).
  int IsOtherIMGroupName(const char* group, int& online) const;

  RosterLink& m_link;
  RosterStore& m_store;
  RosterPresence& m_presence;
  RosterCacheFile& m_cache;
  // Set while the answer to the download is awaited.
  bool m_bAwaitingRoster = false;
  // The version the last roster request carried, and whether the download
  // has already been asked again with version 0 (a cache that failed to
  // load after an "unchanged" answer).
  int m_nRequestedRosterVersion = 0;
  bool m_bRosterAskedAgain = false;
};
