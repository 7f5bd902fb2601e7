/*
 * Keeps roster entries in arrival order and finds them through two hash maps, one by bare address
 * and one by id. Appending extends the maps at once, while erasing only marks them stale, and the
 * next indexed look-up rebuilds both. FindByUser walks the list instead, so it works whatever
 * state the maps are in.
 */
#include "xmpp/RosterStore.h"

#include "xmpp/ParvelLog.h"
#include "xmpp/XMPPFunctions.h"

bool RosterStore::Inactive(const std::string& subscribe) {
  return subscribe == g_subscribe_none || subscribe == g_subscribe_from ||
         subscribe == g_subscribe_remove;
}

void RosterStore::IndexAdd(int index) {
  if (m_bIndexDirty) return;  // the next look-up rebuilds it whole
  const Item& item = m_items[index];
  m_byBare[item.jid.Partial()].push_back(index);
  m_byId.emplace(item.id, index);  // an id already held keeps its first index
}

void RosterStore::IndexRebuild() {
  m_byBare.clear();
  m_byId.clear();
  m_bIndexDirty = false;
  m_byId.reserve(size_t(m_items.size()));
  for (int i = 0; i < m_items.size(); ++i) {
    m_byBare[m_items[i].jid.Partial()].push_back(i);
    // Walking upwards and never overwriting leaves the lowest position for an id held twice, as
    // IndexAdd does.
    m_byId.emplace(m_items[i].id, i);
  }
}

const std::vector<int>* RosterStore::FindBare(const std::string& bare) {
  if (m_bIndexDirty) IndexRebuild();
  auto it = m_byBare.find(bare);
  if (it == m_byBare.end() || it->second.empty()) return nullptr;
  return &it->second;
}

int RosterStore::Find(const CJabberID& jid, int active) {
  // The bare address only narrows the search; full address equality then picks among the
  // candidates.
  const std::vector<int>* candidates = FindBare(jid.Partial());
  if (!candidates) return -1;
  for (int i : *candidates) {
    if (m_items[i].jid == jid) return active && Inactive(m_items[i].subscribe) ? -1 : i;
  }
  return -1;
}

int RosterStore::Find(DWORD id, int active) {
  if (m_bIndexDirty) IndexRebuild();
  const auto it = m_byId.find(id);
  if (it == m_byId.end()) return -1;
  const int i = it->second;
  return active && Inactive(m_items[i].subscribe) ? -1 : i;
}

int RosterStore::FindByUser(const std::string& user, int active) const {
  for (int i = 0; i < m_items.size(); ++i)
    if (m_items[i].jid.User() == user) return active && Inactive(m_items[i].subscribe) ? -1 : i;
  return -1;
}

DWORD RosterStore::NextItemId() {
  // The first range ends where the special entries begin; the roster goes
  // on in its high range (XMPPIds.h).
  if (m_dwItemId == g_id_special) m_dwItemId = g_id_user_high;
  // Steps of one make sure the equality test above cannot jump past g_id_special.
  const DWORD id = m_dwItemId++;
  if (!IsRosterId(id)) ParvelLog(" m_dwItemId loop one circle id %d ", int(id));
  return id;
}

RosterStore::Item& RosterStore::Append(Item item) {
  Item& added = m_items.push_back(std::move(item));
  // The item must be in the list first, because IndexAdd reads it back by position.
  IndexAdd(m_items.size() - 1);
  return added;
}

void RosterStore::Erase(int index) {
  m_items.erase(index);
  // Erasing position 2 turns 3 into 2, so stored positions can no longer be used.
  m_bIndexDirty = true;
}

void RosterStore::Clear() {
  m_items.clear();
  m_byBare.clear();
  m_byId.clear();
  m_bIndexDirty = false;
  m_dwItemId = g_id_user;
}
