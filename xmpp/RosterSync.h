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
// The store shows a contact's name and group within the bound of names;
// an edit never writes that head back in place of the longer name the
// service holds (see the edits below).
//
// Threads: the host's thread only. No lock. The download's state (a
// request awaited, the version it carried, asked again in full) and the
// edits waiting for the whole roster live until the answer or the next
// Clear; nothing blocks, so there is nothing to cancel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "xmpp/RosterCacheFile.h"
#include "xmpp/RosterLink.h"
#include "xmpp/RosterPresence.h"
#include "xmpp/RosterStore.h"

class RosterSync {
 public:
  // The id of the request for the whole roster that an edit may wait for;
  // its answer, or its refusal, comes back with it.
  static constexpr const char* kWholeRosterId = "rosterwhole";

  RosterSync(RosterLink& link, RosterStore& store, RosterPresence& presence, RosterCacheFile& cache)
      : m_link(link), m_store(store), m_presence(presence), m_cache(cache) {}
  RosterSync(const RosterSync&) = delete;
  RosterSync& operator=(const RosterSync&) = delete;

  // Asks for the roster with the cached version (the store was just
  // cleared); only the answer to this request may fill it from the cache.
  int RequestDownload(int version);
  // No answer is awaited any more (the store was cleared); edits that
  // waited for the whole roster are dropped.
  void Forget();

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
  // An edit of a contact writes what the user changed and keeps the rest
  // as the service holds it: a name or group shown within the bound goes
  // back whole, and a group named by the head it shows is written whole.
  // When only the head of such a name is known (the roster came from
  // roster.db with a name as long as the bound), the whole roster is asked
  // for first and the edit goes once it is in; 1 then says that request
  // went, or was under way already.
  int SetNick(int index, const char* nick);
  int SetGroup(int index, const char* group);
  int SetNickGroup(int index, const char* nick, const char* group);
  int Remove(const char* jid);

 private:
  // An edit of one contact: what the user changed (a kept value is none),
  // and the name's fixed flag at the time of the edit.
  struct Edit {
    std::string bare;
    std::optional<std::string> nick;
    std::optional<std::string> group;
    int fixname = 0;
  };

  // Sends the roster request carrying version with the stanza id id.
  int SendRosterRequest(const char* id, int version);
  // The roster set behind the edits.
  int SetItem(const char* jid, const char* nick, const char* group, int fixname);
  // Sends the edit of the item, or keeps it until the whole roster is in.
  int SendEdit(const XMPPRosterItem& item, Edit edit);
  // The texts an edit writes for its contact; false when a kept value (or
  // the group moved to) is known only by its head, or the contact is gone.
  // settled: the whole roster is in; a group moved to that is still known
  // only by its head is taken as it shows, and a contact still known only
  // from roster.db is gone.
  bool EditTexts(const Edit& edit, std::string& nick, std::string& group, bool settled);
  // The group a contact moved to the group shown as shown joins: the whole
  // group of the first contact there (shown when none is cut); false when
  // that is known only by its head (never once settled).
  bool TargetGroup(const std::string& shown, std::string& group, bool settled);
  // The whole roster is in: the edits that waited for it go.
  void SendWaitingEdits();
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
  // Edits waiting for the whole roster, asked for once (kWholeRosterId)
  // while m_bAwaitingWhole.
  std::vector<Edit> m_waitingEdits;
  bool m_bAwaitingWhole = false;
};
