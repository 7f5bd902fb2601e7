// The roster itself: one XMPPRosterItem per contact in order of arrival,
// the roster id counter, and an index from bare address and from roster id
// to the positions that hold them. It decides nothing about stanzas: the
// download, presence and the answers fill it through the operations below.
//
// Items never move when others are added or removed (StableList), so a
// pointer handed out stays valid until its own item leaves. Positions
// behind a removed item move down by one; the index is then rebuilt whole
// at the next look-up.
//
// Threads: the host's thread only. No lock. Nothing waits, so there is
// nothing to cancel.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "xmpp/XMPPIds.h"
#include "xmpp/XMPPRosterItem.h"

class RosterStore {
 public:
  using Item = XMPPRosterItem;

  RosterStore() = default;
  RosterStore(const RosterStore&) = delete;
  RosterStore& operator=(const RosterStore&) = delete;

  // A subscription state whose contact does not count as active: "none",
  // "from" or "remove".
  static bool Inactive(const std::string& subscribe);

  int Size() const { return m_items.size(); }
  const StableList<Item>& Items() const { return m_items; }
  // The item at a position, or null for a bad one.
  Item* At(int index) { return m_items.valid(index) ? &m_items[index] : nullptr; }
  const Item* At(int index) const { return m_items.valid(index) ? &m_items[index] : nullptr; }
  // The item at a position known to be good.
  Item& operator[](int index) { return m_items[index]; }

  // The first item equal to the address (CJabberID equality); -1 when none.
  // With active non-zero, a first match that is not active gives -1.
  int Find(const CJabberID& jid, int active);
  // The first item holding the roster id.
  int Find(DWORD id, int active);
  // The first item whose user part equals user exactly.
  int FindByUser(const std::string& user, int active) const;
  // Positions of the items with this bare address, ascending; null when
  // none.
  const std::vector<int>* FindBare(const std::string& bare);

  // The next roster id: counts up from g_id_user and goes on from
  // g_id_user_high after the last id below g_id_special; one outside the
  // roster's ranges is logged and handed out all the same (ids are never
  // reused).
  DWORD NextItemId();
  // Appends an item whose id is already set.
  Item& Append(Item item);
  void Erase(int index);
  // Empties the roster and sets the id counter back to g_id_user.
  void Clear();

 private:
  friend struct RosterPeek;

  void IndexAdd(int index);
  void IndexRebuild();

  StableList<Item> m_items;
  DWORD m_dwItemId = g_id_user;
  // Bare address -> positions, ascending, and roster id -> the first
  // position holding it; stale while m_bIndexDirty (after a removal).
  std::unordered_map<std::string, std::vector<int>> m_byBare;
  std::unordered_map<DWORD, int> m_byId;
  bool m_bIndexDirty = false;
};
