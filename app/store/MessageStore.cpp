#include "app/store/MessageStore.h"

#include <algorithm>
#include <type_traits>

#include "app/store/CommonHelpers.h"

CMessageStore::CMessageStore(UserSource userSource, NameSource nameSource)
    : m_userSource(std::move(userSource)), m_nameSource(std::move(nameSource)) {}

bool CMessageStore::OpenDb(CRecordDB& db, HWND notify) {
  std::string user = m_userSource ? m_userSource() : std::string();
  return db.Open(user.c_str(), notify) != 0;
}

void CMessageStore::Cache(int id, Cached&& record) {
  if (m_cache.count(id) || m_kept.count(id)) return;  // the older copy stays
  if (m_order.size() >= kCapacity) {
    m_cache.erase(m_order.front());
    m_order.pop_front();
  }
  m_order.push_back(id);
  m_cache.emplace(id, std::move(record));
}

namespace {
template <class Map>
typename Map::mapped_type* Lookup(Map& a, Map& b, int id) {
  auto it = a.find(id);
  if (it != a.end()) return &it->second;
  it = b.find(id);
  return it == b.end() ? nullptr : &it->second;
}
}  // namespace

MessageRecord* CMessageStore::Find(int id) {
  Cached* c = Lookup(m_cache, m_kept, id);
  if (!c) return nullptr;
  return std::visit([](auto& r) -> MessageRecord* { return &r; }, *c);
}

ChatMessageRecord* CMessageStore::FindChat(int id) {
  Cached* c = Lookup(m_cache, m_kept, id);
  return c ? std::get_if<ChatMessageRecord>(c) : nullptr;
}

ViewMessageRecord* CMessageStore::FindMedia(int id) {
  Cached* c = Lookup(m_cache, m_kept, id);
  return c ? std::get_if<ViewMessageRecord>(c) : nullptr;
}

std::string CMessageStore::WriteFailureNotice(int rc) {
  return "聊天记录无法保存（" + StoreFailureReason(rc) +
         "）。收到的消息照常显示，数据文件夹恢复可写后会自动补存。";
}

void CMessageStore::ReportFailure(int rc) {
  if (m_failing) return;
  m_failing = true;
  if (m_onWriteFailure) m_onWriteFailure(WriteFailureNotice(rc));
}

bool CMessageStore::Insert(Cached& record, int& id, int& rc) {
  CRecordDB db;
  id = -1;
  bool ok = OpenDb(db);
  if (ok) {
    ok = std::visit(
        [&](auto& r) {
          if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ChatMessageRecord>)
            return db.InsertChatRecord(r, id) != 0;
          else
            return db.InsertMediaRecord(r, id) != 0;
        },
        record);
  }
  rc = ok ? SQLITE_OK : db.LastError();
  if (ok) m_failing = false;
  return ok;
}

bool CMessageStore::StoreKept() {
  while (!m_kept.empty()) {
    auto it = m_kept.begin();
    const int sessionId = it->first;
    Cached record = it->second;
    int row = -1, rc = SQLITE_OK;
    if (!Insert(record, row, rc)) {
      ReportFailure(rc);
      return false;
    }
    // The session id goes on naming it.
    std::visit([sessionId](auto& r) { r.ID = sessionId; }, record);
    m_storedAs[sessionId] = row;
    m_kept.erase(it);
    Cache(sessionId, std::move(record));
  }
  return true;
}

template <class Record>
int CMessageStore::Store(Record& record) {
  // Without a logged-in user there is no history to keep anything for.
  if (!m_userSource || m_userSource().empty()) return -1;
  // Older records that wait go first, so the history keeps its order.
  if (StoreKept()) {
    Cached copy(record);
    int row = -1, rc = SQLITE_OK;
    if (Insert(copy, row, rc)) {
      record.ID = row;
      return row;
    }
    ReportFailure(rc);
  }
  if (m_kept.size() >= kMaxKept) m_kept.erase(m_kept.begin());
  record.ID = m_nextSessionId++;
  m_kept.emplace(record.ID, Cached(record));
  return -1;
}

int CMessageStore::RowOf(int id) const {
  if (id < kSessionIdBase) return id;
  auto it = m_storedAs.find(id);
  return it == m_storedAs.end() ? -1 : it->second;
}

int CMessageStore::AddRecord(ChatMessageRecord& record, int store) {
  // Not stored: kept (record.ID names it) and -1.
  if (store && Store(record) == -1) return -1;
  if (record.ID != -1) Cache(record.ID, Cached(record));
  return record.ID;
}

int CMessageStore::AddMediaRecord(ViewMessageRecord& record, int store) {
  // Not stored: kept (record.ID names it) and -1.
  if (store && Store(record) == -1) return -1;
  if (record.ID != -1) Cache(record.ID, Cached(record));
  return record.ID;
}

int CMessageStore::GetRecord(int id, MessageRecord& record) {
  if (MessageRecord* r = Find(id)) {
    record = *r;
    return 1;
  }
  return ReadRow(id, record, [](CRecordDB& db, int row, auto& r) { return db.GetRecord(row, r); });
}

int CMessageStore::GetChatRecord(int id, ChatMessageRecord& record) {
  if (Find(id)) {
    ChatMessageRecord* r = FindChat(id);
    if (!r) return 0;
    record = *r;
    return 1;
  }
  return ReadRow(id, record, [](CRecordDB& db, int row, auto& r) { return db.GetChatRecord(row, r); });
}

int CMessageStore::GetMediaRecord(int id, ViewMessageRecord& record) {
  if (Find(id)) {
    ViewMessageRecord* r = FindMedia(id);
    if (!r) return 0;
    record = *r;
    return 1;
  }
  return ReadRow(id, record, [](CRecordDB& db, int row, auto& r) { return db.GetMediaRecord(row, r); });
}

int CMessageStore::GetType(int id, int& value) {
  if (MessageRecord* r = Find(id)) {
    value = r->Type;
    return 1;
  }
  const int row = RowOf(id);
  CRecordDB db;
  return row > 0 && OpenDb(db) ? db.GetType(row, value) : 0;
}

int CMessageStore::GetFlag(int id, int& value) {
  if (MessageRecord* r = Find(id)) {
    value = r->Flag;
    return 1;
  }
  const int row = RowOf(id);
  CRecordDB db;
  return row > 0 && OpenDb(db) ? db.GetFlag(row, value) : 0;
}

int CMessageStore::GetDataSize(int id, int& value) {
  if (Find(id)) {
    ViewMessageRecord* r = FindMedia(id);
    if (!r) return 0;
    value = r->DataSize;
    return 1;
  }
  const int row = RowOf(id);
  CRecordDB db;
  return row > 0 && OpenDb(db) ? db.GetDataSize(row, value) : 0;
}

void CMessageStore::SetFlag(int id, int flag) {
  if (MessageRecord* r = Find(id)) r->Flag = flag;
  const int row = RowOf(id);
  CRecordDB db;
  if (row > 0 && OpenDb(db)) db.SetFlag(row, flag);
}

int CMessageStore::SetDataSize(int id, int size) {
  if (FindChat(id)) return 0;
  if (ViewMessageRecord* r = FindMedia(id)) r->DataSize = size;
  const int row = RowOf(id);
  if (row < 0 && Find(id)) return 1;  // kept: stored with it
  CRecordDB db;
  return row > 0 && OpenDb(db) ? db.SetDataSize(row, size) : 0;
}

int CMessageStore::SetFileName(int id, const char* text) {
  if (FindChat(id)) return 0;
  if (ViewMessageRecord* r = FindMedia(id)) r->FileName = text ? text : "";
  const int row = RowOf(id);
  CRecordDB db;
  if (row > 0 && OpenDb(db)) db.SetFileName(row, text ? text : "");
  return 1;
}

void CMessageStore::SetMatter(int id, const char* text) {
  if (ChatMessageRecord* c = FindChat(id)) c->Matter = text ? text : "";
  if (ViewMessageRecord* v = FindMedia(id)) v->Matter = text ? text : "";
  const int row = RowOf(id);
  CRecordDB db;
  if (row > 0 && OpenDb(db)) db.SetMatter(row, text ? text : "");
}

int CMessageStore::FindBySessionMessage(int32_t session, uint16_t message, std::vector<int>& ids) {
  CRecordDB db;
  if (!OpenDb(db)) return 0;
  return db.FindBySessionMessage(session, message, ids);
}

bool CMessageStore::Matches(const MessageRecord& r, const std::string& key, int includeCC, int typeBits) {
  if (!key.empty()) {
    const std::string receiver =
        r.Sender.Server() == g_gateway_chatroom ? r.Receiver.Full() : r.Receiver.Partial();
    if (CRecordDB::StoredSender(r.Sender) != key && receiver != key &&
        !(includeCC && CRecordDB::StoredCC(r.CC) == key))
      return false;
  }
  if ((typeBits & (2 | 4 | 8)) == 0) return true;
  return (typeBits & 2 && r.Type == 1) || (typeBits & 4 && r.Type == 2) || (typeBits & 8 && r.Type == 5);
}

int CMessageStore::Search(const char* jid, int includeCC, const char* text, int& cursor,
                          int lowerId, int limit, HWND notify, int typeBits) {
  // The records of the session's own ids (not stored yet, or stored since
  // and found here under those ids) are the newest: they come first.
  const std::string key = jid && *jid ? CRecordDB::StoredSender(CJabberID(jid)) : std::string();
  std::vector<Cached> mine;
  const auto consider = [&](int id, const Cached& c) {
    if (id < kSessionIdBase || (cursor != -1 && id >= cursor) || (lowerId != -1 && id < lowerId)) return;
    const MessageRecord& r = std::visit([](const auto& m) -> const MessageRecord& { return m; }, c);
    if (!Matches(r, key, includeCC, typeBits)) return;
    if (text && *text) {
      const std::string& message = std::visit([](const auto& m) -> const std::string& { return m.Message; }, c);
      if (message.find(text) == std::string::npos) return;
    }
    mine.push_back(c);
  };
  for (const auto& [id, c] : m_kept) consider(id, c);
  // Those stored since are found in record.db too, unless the range lies
  // above its rows.
  if (lowerId >= kSessionIdBase) {
    for (const auto& [sessionId, row] : m_storedAs) {
      if (const Cached* c = Lookup(m_cache, m_kept, sessionId)) consider(sessionId, *c);
      else {
        ChatMessageRecord chat;
        ViewMessageRecord media;
        if (ReadRow(sessionId, chat, [](CRecordDB& db, int r, auto& m) { return db.GetChatRecord(r, m); }))
          consider(sessionId, Cached(chat));
        else if (ReadRow(sessionId, media, [](CRecordDB& db, int r, auto& m) { return db.GetMediaRecord(r, m); }))
          consider(sessionId, Cached(media));
      }
    }
  }
  const auto id = [](const Cached& c) { return std::visit([](const auto& m) { return int(m.ID); }, c); };
  std::sort(mine.begin(), mine.end(), [&](const Cached& a, const Cached& b) { return id(a) > id(b); });
  if (limit != -1 && mine.size() > size_t(limit)) mine.resize(size_t(limit));
  for (Cached& c : mine) {
    cursor = id(c);
    if (!notify) continue;
    if (auto* media = std::get_if<ViewMessageRecord>(&c))
      SendMessage(notify, WM_RECORD_ROW, 2, reinterpret_cast<LPARAM>(media));
    else
      SendMessage(notify, WM_RECORD_ROW, 1, reinterpret_cast<LPARAM>(&std::get<ChatMessageRecord>(c)));
  }
  const int left = limit == -1 ? -1 : limit - int(mine.size());
  CRecordDB db(notify);
  if (left != 0 && OpenDb(db, notify)) return db.Search(jid, includeCC, text, cursor, lowerId, left, typeBits);
  if (mine.empty() && left != 0) return 0;
  if (notify) SendMessage(notify, WM_RECORD_ROW, 0, 0);
  return 1;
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
  const int row = RowOf(id);
  if (deleteRow) {
    m_kept.erase(id);
    CRecordDB db;
    if (row > 0 && OpenDb(db)) db.DeleteRecord(row);
  }
}

void CMessageStore::Clear(int deleteRows) {
  StoreKept();
  if (deleteRows) {
    CRecordDB db;
    if (OpenDb(db)) db.DeleteUnlocked();
  }
  m_cache.clear();
  m_order.clear();
  m_kept.clear();
  m_storedAs.clear();
  m_failing = false;
  CloseRecordDatabases();
}

void CMessageStore::FillNames(MessageRecord& record) {
  if (!m_nameSource) return;
  if (record.SenderNick.empty()) record.SenderNick = m_nameSource(record.Sender);
  if (record.ReceiverNick.empty()) record.ReceiverNick = m_nameSource(record.Receiver);
  if (!record.CC.empty() && record.CCNick.empty()) record.CCNick = JoinNames(record.CC, m_nameSource);
}
