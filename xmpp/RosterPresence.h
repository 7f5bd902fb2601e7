// Presence: the presence stanzas of contacts, of the foreign-network
// gateways and of the user's own address, the user's own presence sent to
// a contact, and the early presence records — presence of senders that are
// not (yet) in the roster, kept until their roster item arrives (it takes
// their values then) or their gateway goes offline.
//
// Early records are bounded: one per bare address, and at most
// kMaxEarlyRecords in all, in the order their senders were last heard from;
// a new sender beyond the bound takes the place of the one heard from
// longest ago. A flood of presences from strangers thus keeps a fixed
// amount, while a contact whose roster item is still to come keeps its
// record as long as it is among the recent senders. An index by bare
// address kept beside the list answers whether an address has a record
// without walking the list, so a roster push of many contacts costs the
// same however many strangers were heard from.
//
// A contact's presence changes its roster item in place; a stored value it
// changes (nick, avatar, signature, photo number) marks the roster cache
// changed.
//
// Threads: the host's thread only. No lock. Nothing waits, so there is
// nothing to cancel.
#pragma once

#include <string>
#include <unordered_map>

#include "xmpp/RosterCacheFile.h"
#include "xmpp/RosterLink.h"
#include "xmpp/RosterStore.h"

class RosterPresence {
 public:
  using Item = XMPPRosterItem;
  // More than the contacts a roster holds in practice, so a roster item
  // that comes after its presence still finds its record.
  static constexpr int kMaxEarlyRecords = 2000;

  RosterPresence(RosterLink& link, RosterStore& store, RosterCacheFile& cache)
      : m_link(link), m_store(store), m_cache(cache) {}
  RosterPresence(const RosterPresence&) = delete;
  RosterPresence& operator=(const RosterPresence&) = delete;

  // A presence stanza: the user's own address, a gateway, or anybody else.
  int Handle(NodeHeader& header);
  // The user's presence to jid, with the avatar and photo number.
  int Send(const char* jid, int face, ikshowtype show, const char* status, int pic, int ignore);

  // The early record of the address (matched by bare address); with create
  // non-zero a new empty one is added when none is there (the one heard
  // from longest ago gives way when the bound is reached). -1 when none.
  int FindRecord(const CJabberID& jid, int create);
  Item& Record(int index) { return listPresence[index]; }
  void DeleteRecord(const CJabberID& jid);
  // A gateway went offline: its contacts leave the roster (the listener
  // hears of each first) and its early records go.
  void RemoveGateway(const char* gateway);

 private:
  friend struct RosterPeek;

  void OnSelfPresence(NodeHeader& header);
  void OtherIMPresence(NodeHeader& header);
  void ZaviPresence(NodeHeader& header);
  // The sender's early record, made when there is none, moved to the end
  // of the list as the one heard from last.
  Item& HeardFrom(const CJabberID& jid);
  // The key of a bare address in the index.
  static std::string BareKey(const CJabberID& jid);
  // The list position of an indexed record.
  int PositionOf(const Item* record) const;
  // Removes the record at a position from the list and the index.
  void EraseRecord(int index);

  RosterLink& m_link;
  RosterStore& m_store;
  RosterCacheFile& m_cache;
  StableList<Item> listPresence;  // the early records, heard from last at the end; Clear leaves them
  // Bare address -> its record in listPresence (items never move).
  std::unordered_map<std::string, Item*> m_byBare;
};
