#include "app/store/MessageStore.h"

#include <algorithm>

#include "app/store/CommonHelpers.h"

CMessageStore::CMessageStore(UserSource userSource, NameSource nameSource)
    : m_userSource(std::move(userSource)), m_nameSource(std::move(nameSource)) {}

bool CMessageStore::OpenDb(CRecordDB& db, HWND notify) {
  std::string user = m_userSource ? m_userSource() : std::string();
  return db.Open(user.c_str(), notify) != 0;
}

void CMessageStore::Cache(int id, Cached&& record) {
  if (m_cache.count(id)) return;  // the older copy stays
  if (m_order.size() >= kCapacity) {
    m_cache.erase(m_order.front());
    m_order.pop_front();
  }
  m_order.push_back(id);
  m_cache.emplace(id, std::move(record));
}

MessageRecord* CMessageStore::Find(int id) {
  auto it = m_cache.find(id);
  if (it == m_cache.end()) return nullptr;
  return std::visit([](auto& r) -> MessageRecord* { return &r; }, it->second);
}

ChatMessageRecord* CMessageStore::FindChat(int id) {
  auto it = m_cache.find(id);
  return it == m_cache.end() ? nullptr : std::get_if<ChatMessageRecord>(&it->second);
}

ViewMessageRecord* CMessageStore::FindMedia(int id) {
  auto it = m_cache.find(id);
  return it == m_cache.end() ? nullptr : std::get_if<ViewMessageRecord>(&it->second);
}

int CMessageStore::AddRecord(ChatMessageRecord& record, int store) {
  int id = record.ID;
  if (store) {
    CRecordDB db;
    if (!OpenDb(db) || !db.InsertChatRecord(record, id)) return -1;
  }
  if (id != -1) Cache(id, Cached(record));
  return id;
}

int CMessageStore::AddMediaRecord(ViewMessageRecord& record, int store) {
  int id = record.ID;
  if (store) {
    CRecordDB db;
    if (!OpenDb(db) || !db.InsertMediaRecord(record, id)) return -1;
  }
  if (id != -1) Cache(id, Cached(record));
  return id;
}

int CMessageStore::GetRecord(int id, MessageRecord& record) {
  if (MessageRecord* r = Find(id)) {
    record = *r;
    return 1;
  }
  CRecordDB db;
  return OpenDb(db) ? db.GetRecord(id, record) : 0;
}

int CMessageStore::GetChatRecord(int id, ChatMessageRecord& record) {
  if (m_cache.count(id)) {
    ChatMessageRecord* r = FindChat(id);
    if (!r) return 0;
    record = *r;
    return 1;
  }
  CRecordDB db;
  return OpenDb(db) ? db.GetChatRecord(id, record) : 0;
}

int CMessageStore::GetMediaRecord(int id, ViewMessageRecord& record) {
  if (m_cache.count(id)) {
    ViewMessageRecord* r = FindMedia(id);
    if (!r) return 0;
    record = *r;
    return 1;
  }
  CRecordDB db;
  return OpenDb(db) ? db.GetMediaRecord(id, record) : 0;
}

int CMessageStore::GetType(int id, int& value) {
  if (MessageRecord* r = Find(id)) {
    value = r->Type;
    return 1;
  }
  CRecordDB db;
  return OpenDb(db) ? db.GetType(id, value) : 0;
}

int CMessageStore::GetFlag(int id, int& value) {
  if (MessageRecord* r = Find(id)) {
    value = r->Flag;
    return 1;
  }
  CRecordDB db;
  return OpenDb(db) ? db.GetFlag(id, value) : 0;
}

int CMessageStore::GetDataSize(int id, int& value) {
  if (m_cache.count(id)) {
    ViewMessageRecord* r = FindMedia(id);
    if (!r) return 0;
    value = r->DataSize;
    return 1;
  }
  CRecordDB db;
  return OpenDb(db) ? db.GetDataSize(id, value) : 0;
}

void CMessageStore::SetFlag(int id, int flag) {
  if (MessageRecord* r = Find(id)) r->Flag = flag;
  CRecordDB db;
  if (OpenDb(db)) db.SetFlag(id, flag);
}

int CMessageStore::SetDataSize(int id, int size) {
  if (FindChat(id)) return 0;
  if (ViewMessageRecord* r = FindMedia(id)) r->DataSize = size;
  CRecordDB db;
  return OpenDb(db) ? db.SetDataSize(id, size) : 0;
}

int CMessageStore::SetFileName(int id, const char* text) {
  if (FindChat(id)) return 0;
  if (ViewMessageRecord* r = FindMedia(id)) r->FileName = text ? text : "";
  CRecordDB db;
  if (OpenDb(db)) db.SetFileName(id, text ? text : "");
  return 1;
}

void CMessageStore::SetMatter(int id, const char* text) {
  if (ChatMessageRecord* c = FindChat(id)) c->Matter = text ? text : "";
  if (ViewMessageRecord* v = FindMedia(id)) v->Matter = text ? text : "";
  CRecordDB db;
  if (OpenDb(db)) db.SetMatter(id, text ? text : "");
}

int CMessageStore::FindBySessionMessage(int32_t session, uint16_t message, std::vector<int>& ids) {
  CRecordDB db;
  if (!OpenDb(db)) return 0;
  return db.FindBySessionMessage(session, message, ids);
}

int CMessageStore::Search(const char* jid, int includeCC, const char* text, int& cursor,
                          int lowerId, int limit, HWND notify, int typeBits) {
  CRecordDB db(notify);
  if (!OpenDb(db, notify)) return 0;
  return db.Search(jid, includeCC, text, cursor, lowerId, limit, typeBits);
}

int CMessageStore::SetFlags(const char* jid, int includeCC, int lowestId, int highestId, int flag) {
  CRecordDB db;
  if (!OpenDb(db)) return 0;
  return db.SetFlags(jid, includeCC, lowestId, highestId, flag);
}

void CMessageStore::Remove(int id, int deleteRow) {
  if (m_cache.erase(id)) {
    auto it = std::find(m_order.begin(), m_order.end(), id);
    if (it != m_order.end()) m_order.erase(it);
  }
  if (deleteRow) {
    CRecordDB db;
    if (OpenDb(db)) db.DeleteRecord(id);
  }
}

void CMessageStore::Clear(int deleteRows) {
  if (deleteRows) {
    CRecordDB db;
    if (OpenDb(db)) db.DeleteUnlocked();
  }
  m_cache.clear();
  m_order.clear();
}

void CMessageStore::FillNames(MessageRecord& record) {
  if (!m_nameSource) return;
  if (record.SenderNick.empty()) record.SenderNick = m_nameSource(record.Sender);
  if (record.ReceiverNick.empty()) record.ReceiverNick = m_nameSource(record.Receiver);
  if (!record.CC.empty() && record.CCNick.empty()) record.CCNick = JoinNames(record.CC, m_nameSource);
}
