// Conversations with received records that no visible window shows yet, in
// arrival order. A JID entry stands for one sender and registry kind (every
// service record gets an entry of its own); a group entry for one
// multi-recipient window. Each entry keeps the ids of its own stored
// records: removing an entry marks exactly those read, never a record of
// another conversation that arrived in between, and an unstored record
// (id 0 or -1) widens nothing. UI thread only; no lock.
#pragma once

#include <functional>
#include <vector>

#include "core/JabberID.h"

class IMessageView;

struct PendingMsgEntry {
  IMessageView* window = nullptr;  // group entry; null for a JID entry
  CJabberID jid;                   // JID entry; empty for a group entry
  int first = -1;                  // lowest stored record id, -1 when none
  int last = -1;                   // highest stored record id, -1 when none
  int kind = -1;                   // registry kind of a JID entry
  std::vector<int> ids;            // the stored records, in arrival order
};

class CPendingMsgList {
 public:
  // Marks one stored record read (kRecordFlagShown in the message store).
  using ReadMarker = std::function<void(int id)>;

  CPendingMsgList() = default;
  CPendingMsgList(const CPendingMsgList&) = delete;
  CPendingMsgList& operator=(const CPendingMsgList&) = delete;

  void SetReadMarker(ReadMarker marker) { m_markRead = std::move(marker); }

  // Ignored without a window.
  void AddSession(IMessageView* window, int id);
  // kRegistryService always appends; other kinds widen an entry with an equal JID and kind.
  void AddJid(const CJabberID& jid, int id, int kind);

  // Each marks the first matching entry's records read and removes it; no
  // match does nothing.
  void RemoveBySession(IMessageView* window);
  void RemoveByJid(const CJabberID& jid, int kind);
  void RemoveByPair(int first, int last);
  // Removes every entry; the records stay unread.
  void Clear();
  // Drops the group entry of a destroyed window; its records stay unread.
  void ForgetWindow(IMessageView* window);

  int GetCount() const { return static_cast<int>(m_entries.size()); }
  // Out of range: null, an empty JID, -1, -1, -1.
  IMessageView* GetWindowAt(int i) const;
  CJabberID GetJidAt(int i) const;
  int GetTypeAt(int i) const;
  int GetFirstIdAt(int i) const;
  int GetLastIdAt(int i) const;
  // Index of the first entry with an equal JID and kind, or -1.
  int FindJid(const CJabberID& jid, int kind) const;

 private:
  static void AddId(PendingMsgEntry& entry, int id);
  const PendingMsgEntry* At(int i) const;
  void MarkAndErase(std::vector<PendingMsgEntry>::iterator it);

  std::vector<PendingMsgEntry> m_entries;
  ReadMarker m_markRead;
};
