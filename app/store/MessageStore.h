// The main dialog's front to the message history: record.db of the logged-in
// user plus a cache of the most recently stored records (512), so that the
// conversation windows can show and update the items of the session without
// reading them back. Every database access opens a fresh CRecordDB, runs one
// operation and closes it. UI thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/store/RecordDB.h"

class CMessageStore {
 public:
  static constexpr size_t kCapacity = 512;

  // userSource names the logged-in user (the XMPP client's user name).
  using UserSource = std::function<std::string()>;
  // The display name of a JID, without length limit.
  using NameSource = std::function<std::string(const CJabberID&)>;

  explicit CMessageStore(UserSource userSource = {}, NameSource nameSource = {});
  CMessageStore(const CMessageStore&) = delete;
  CMessageStore& operator=(const CMessageStore&) = delete;

  void SetUserSource(UserSource source) { m_userSource = std::move(source); }
  void SetNameSource(NameSource source) { m_nameSource = std::move(source); }

  // store non-zero: inserts the record (setting its ID). Answers the row id,
  // or -1; a record with an id other than -1 is cached.
  int AddRecord(ChatMessageRecord& record, int store);
  int AddMediaRecord(ViewMessageRecord& record, int store);

  int GetRecord(int id, MessageRecord& record);
  int GetChatRecord(int id, ChatMessageRecord& record);
  int GetMediaRecord(int id, ViewMessageRecord& record);
  int GetType(int id, int& value);
  int GetFlag(int id, int& value);
  int GetDataSize(int id, int& value);

  void SetFlag(int id, int flag);
  int SetDataSize(int id, int size);
  int SetFileName(int id, const char* text);
  void SetMatter(int id, const char* text);

  int FindBySessionMessage(int32_t session, uint16_t message, std::vector<int>& ids);
  int Search(const char* jid, int includeCC, const char* text, int& cursor, int lowerId, int limit,
             HWND notify, int typeBits);
  int SetFlags(const char* jid, int includeCC, int lowestId, int highestId, int flag);

  // Drops the cached copy; with deleteRow also deletes the row (and its voice file).
  void Remove(int id, int deleteRow);
  // deleteRows non-zero: deletes the unlocked rows first. Empties the cache.
  void Clear(int deleteRows);

  // Fills empty display names from the JIDs; names already present stay.
  void FillNames(MessageRecord& record);

  // What the cache holds (for the session views and tests).
  size_t CachedCount() const { return m_cache.size(); }
  bool IsCached(int id) const { return m_cache.count(id) != 0; }

 private:
  using Cached = std::variant<ChatMessageRecord, ViewMessageRecord>;

  bool OpenDb(CRecordDB& db, HWND notify = nullptr);
  void Cache(int id, Cached&& record);
  MessageRecord* Find(int id);
  ChatMessageRecord* FindChat(int id);
  ViewMessageRecord* FindMedia(int id);

  UserSource m_userSource;
  NameSource m_nameSource;
  std::map<int, Cached> m_cache;
  std::deque<int> m_order;  // oldest first
};
