/*
 * Keeps the entries in one vector, ordered by their first arrival, and finds them by linear
 * search. The Add methods widen a matching entry in place or append a new one, with AddId keeping
 * ids, first and last in step. The Remove methods pass their match to MarkAndErase, which reports
 * its ids to the read marker; Clear and ForgetWindow bypass the marker.
 */
#include "app/session/PendingMsgList.h"

#include <algorithm>

#include "app/session/MessageViewList.h"

void CPendingMsgList::AddId(PendingMsgEntry& entry, int id) {
  if (id <= 0) return;
  if (std::find(entry.ids.begin(), entry.ids.end(), id) != entry.ids.end()) return;
  entry.ids.push_back(id);
  // Ids 7, 5 and 9 in turn give first 5 and last 9. The -1 in first must be tested before taking
  // the minimum, or it would win for good; the maximum works from -1 as it stands.
  entry.first = entry.first < 0 ? id : std::min(entry.first, id);
  entry.last = std::max(entry.last, id);
}

void CPendingMsgList::AddSession(IMessageView* window, int id) {
  if (!window) return;
  for (PendingMsgEntry& e : m_entries) {
    if (e.window == window) {
      AddId(e, id);
      return;
    }
  }
  PendingMsgEntry entry;
  entry.window = window;
  AddId(entry, id);
  m_entries.push_back(std::move(entry));
}

void CPendingMsgList::AddJid(const CJabberID& jid, int id, int kind) {
  if (kind != kRegistryService) {
    for (PendingMsgEntry& e : m_entries) {
      if (!e.window && e.kind == kind && e.jid == jid) {
        AddId(e, id);
        return;
      }
    }
  }
  PendingMsgEntry entry;
  entry.jid = jid;
  entry.kind = kind;
  // With an id of 0 or below the entry is still appended, with first and last left at -1.
  AddId(entry, id);
  m_entries.push_back(std::move(entry));
}

void CPendingMsgList::MarkAndErase(std::vector<PendingMsgEntry>::iterator it) {
  // The ids are moved out because erase destroys the entry. The marker runs last and on a local
  // list, so it finds the entry already gone and can change m_entries without upsetting the loop.
  const std::vector<int> ids = std::move(it->ids);
  m_entries.erase(it);
  if (m_markRead) {
    for (int id : ids) m_markRead(id);
  }
}

void CPendingMsgList::RemoveBySession(IMessageView* window) {
  if (!window) return;
  auto it = std::find_if(m_entries.begin(), m_entries.end(),
                         [&](const PendingMsgEntry& e) { return e.window == window; });
  if (it != m_entries.end()) MarkAndErase(it);
}

// Service entries can share a JID and kind; one call takes only the oldest of them.
void CPendingMsgList::RemoveByJid(const CJabberID& jid, int kind) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const PendingMsgEntry& e) {
    return !e.window && e.kind == kind && e.jid == jid;
  });
  if (it != m_entries.end()) MarkAndErase(it);
}

void CPendingMsgList::RemoveByPair(int first, int last) {
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const PendingMsgEntry& e) {
    return e.first == first && e.last == last;
  });
  if (it != m_entries.end()) MarkAndErase(it);
}

void CPendingMsgList::Clear() { m_entries.clear(); }

void CPendingMsgList::ForgetWindow(IMessageView* window) {
  if (!window) return;
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [&](const PendingMsgEntry& e) { return e.window == window; }),
                  m_entries.end());
}

// The pointer goes stale once an entry is added or removed, so the getters copy from it at once.
const PendingMsgEntry* CPendingMsgList::At(int i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return &m_entries[static_cast<size_t>(i)];
}

IMessageView* CPendingMsgList::GetWindowAt(int i) const {
  const PendingMsgEntry* e = At(i);
  return e ? e->window : nullptr;
}
CJabberID CPendingMsgList::GetJidAt(int i) const {
  const PendingMsgEntry* e = At(i);
  return e ? e->jid : CJabberID();
}
int CPendingMsgList::GetTypeAt(int i) const {
  const PendingMsgEntry* e = At(i);
  return e ? e->kind : -1;
}
int CPendingMsgList::GetFirstIdAt(int i) const {
  const PendingMsgEntry* e = At(i);
  return e ? e->first : -1;
}
int CPendingMsgList::GetLastIdAt(int i) const {
  const PendingMsgEntry* e = At(i);
  return e ? e->last : -1;
}

int CPendingMsgList::FindJid(const CJabberID& jid, int kind) const {
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const PendingMsgEntry& e = m_entries[i];
    if (!e.window && e.kind == kind && e.jid == jid) return static_cast<int>(i);
  }
  return -1;
}
