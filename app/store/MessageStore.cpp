#include "app/store/MessageStore.h"

#include <algorithm>
#include <type_traits>

#include "app/store/CommonHelpers.h"
#include "app/store/StorePaths.h"
#include "platform/Clock.h"

// The held file on the store's own connection, which also collects the
// rows a search of it delivers (newest first).
class CMessageStore::HeldFile : public CRecordDB {
 public:
  std::vector<Cached> rows;

 protected:
  void OnChatRow(ChatMessageRecord& r) override { rows.emplace_back(r); }
  void OnMediaRow(ViewMessageRecord& r) override { rows.emplace_back(r); }
  void OnSearchEnd() override {}
};

CMessageStore::CMessageStore(UserSource userSource, NameSource nameSource)
    : m_userSource(std::move(userSource)), m_nameSource(std::move(nameSource)) {}

CMessageStore::~CMessageStore() {
  if (m_batch || m_batchTx || !m_kept.empty()) Flush();
}

CMessageStore::HeldFile* CMessageStore::Held() {
  if (m_held) return m_held.get();
  const std::string user = m_userSource ? m_userSource() : std::string();
  auto held = std::make_unique<HeldFile>();
  if (!held->OpenHeld(user.c_str())) return nullptr;
  m_held = std::move(held);
  return m_held.get();
}

void CMessageStore::CloseHeld() { m_held.reset(); }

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
typename Map::mapped_type* Lookup(Map& a, Map& b, Map& c, int id) {
  for (Map* m : {&a, &b, &c}) {
    auto it = m->find(id);
    if (it != m->end()) return &it->second;
  }
  return nullptr;
}
}  // namespace

MessageRecord* CMessageStore::Find(int id) {
  Cached* c = Lookup(m_cache, m_kept, m_uncommitted, id);
  if (!c) return nullptr;
  return std::visit([](auto& r) -> MessageRecord* { return &r; }, *c);
}

ChatMessageRecord* CMessageStore::FindChat(int id) {
  Cached* c = Lookup(m_cache, m_kept, m_uncommitted, id);
  return c ? std::get_if<ChatMessageRecord>(c) : nullptr;
}

ViewMessageRecord* CMessageStore::FindMedia(int id) {
  Cached* c = Lookup(m_cache, m_kept, m_uncommitted, id);
  return c ? std::get_if<ViewMessageRecord>(c) : nullptr;
}

std::string CMessageStore::WriteFailureNotice(int rc) {
  // Until then they wait in memory, and from the end of the session in the
  // runtime folder, which the desktop empties when the user leaves it.
  return "聊天记录无法保存（" + StoreFailureReason(rc) +
         "）。收到的消息照常显示，数据文件夹恢复可写后会自动补存。"
         "在此之前，这些消息只暂存在内存和系统的临时文件夹中，电脑重新启动或退出桌面登录后可能会丢失。";
}

std::string CMessageStore::KeptFullNotice(int rc) {
  return "聊天记录仍无法保存（" + StoreFailureReason(rc) + "），已有 " + std::to_string(kMaxKept) +
         " 条消息等待保存。之后收到的消息照常显示，但不再保存到聊天记录中。";
}

std::string CMessageStore::RunLostNotice(size_t count) {
  return "之前有 " + std::to_string(count) + " 条消息没能保存到聊天记录中，已经丢失。";
}

std::string CMessageStore::LossRunEndedNotice(size_t count, bool stored) {
  if (stored) return "聊天记录又能保存了：" + RunLostNotice(count) + "现在收到的消息照常保存到聊天记录中。";
  return "聊天记录仍无法保存，但收到的消息又能暂存了：" + RunLostNotice(count) +
         "现在收到的消息先暂存起来，数据文件夹恢复可写后会自动补存。";
}

std::string CMessageStore::LostNotice(int rc, size_t count) {
  return "聊天记录仍无法保存（" + StoreFailureReason(rc) + "），临时文件也无法写入：有 " +
         std::to_string(count) + " 条消息没能保存到聊天记录中，已经丢失。";
}

void CMessageStore::ReportFailure(int rc) {
  // Tried again once the interval has passed, not at every message.
  m_retryAt = ProgramClock().NowMs() + kRetryIntervalMs;
  if (m_failing) return;
  m_failing = true;
  if (m_onWriteFailure) m_onWriteFailure(WriteFailureNotice(rc));
}

bool CMessageStore::Insert(Cached& record, int& id, int& rc, int asId) {
  CRecordDB db;
  id = -1;
  bool ok = OpenDb(db);
  if (ok) {
    ok = std::visit(
        [&](auto& r) {
          if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ChatMessageRecord>)
            return (asId > 0 ? db.InsertChatRecordAs(r, asId, id) : db.InsertChatRecord(r, id)) != 0;
          else
            return (asId > 0 ? db.InsertMediaRecordAs(r, asId, id) : db.InsertMediaRecord(r, id)) != 0;
        },
        record);
  }
  rc = ok ? SQLITE_OK : db.LastError();
  if (ok) Succeeded();
  else m_lastError = rc;
  return ok;
}

void CMessageStore::Succeeded() {
  m_failing = false;
  m_retryAt = 0;
}

bool CMessageStore::InsertInBatch(Cached& record, int& id, int& rc) {
  CRecordDB db;
  id = -1;
  if (!OpenDb(db)) {
    rc = m_lastError = db.LastError();
    KeepUncommitted();
    return false;
  }
  if (m_batchTx && !db.InTransaction()) KeepUncommitted();  // the connection was replaced
  if (!m_batchTx) {
    if (!db.Begin()) {
      rc = m_lastError = db.LastError();
      return false;
    }
    m_batchTx = true;
  }
  const bool ok = std::visit(
      [&](auto& r) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ChatMessageRecord>)
          return db.InsertChatRecord(r, id) != 0;
        else
          return db.InsertMediaRecord(r, id) != 0;
      },
      record);
  if (!ok) {
    rc = m_lastError = db.LastError();
    // What the transaction holds still goes in when it can; what it held
    // is kept when it was rolled back.
    if (db.InTransaction()) CommitBatch();
    else KeepUncommitted();
    return false;
  }
  rc = SQLITE_OK;
  if (!db.InTransaction()) {
    // A damaged file was replaced meanwhile: this record went into the new
    // one on its own; the transaction's records went with the old one.
    KeepUncommitted();
    Succeeded();
    return true;
  }
  std::visit([id](auto& r) { r.ID = id; }, record);
  m_uncommitted.emplace(id, record);
  if (m_uncommitted.size() >= kMaxBatch) CommitBatch();
  return true;
}

void CMessageStore::KeepUncommitted() {
  m_batchTx = false;
  for (auto& [id, record] : m_uncommitted) m_kept.emplace(id, std::move(record));
  if (!m_uncommitted.empty()) ReportFailure(m_lastError == SQLITE_OK ? SQLITE_ABORT : m_lastError);
  m_uncommitted.clear();
}

bool CMessageStore::CommitBatch() {
  if (!m_batchTx) return true;
  CRecordDB db;
  if (!OpenDb(db) || !db.Commit()) {
    m_lastError = db.LastError();
    KeepUncommitted();
    return false;
  }
  m_batchTx = false;
  std::map<int, Cached> done;
  done.swap(m_uncommitted);
  for (auto& [id, record] : done) Cache(id, std::move(record));
  Succeeded();
  return true;
}

bool CMessageStore::BeginBatch() {
  if (m_batch) return false;
  m_batch = true;
  return true;
}

void CMessageStore::EndBatch() {
  m_batch = false;
  CommitBatch();
  if (!m_kept.empty()) CatchUp(false);
}

void CMessageStore::Flush() {
  m_batch = false;
  CommitBatch();
  CatchUp(true);
}

bool CMessageStore::CatchUp(bool now) {
  if (!now && m_retryAt != 0 && ProgramClock().NowMs() < m_retryAt) return false;
  return TakeBack(now) && StoreKept();
}

namespace {

// Inserts a record of either kind as a new row (its row in row).
bool InsertNew(CRecordDB& db, std::variant<ChatMessageRecord, ViewMessageRecord> record, int& row) {
  row = -1;
  return std::visit(
      [&](auto& r) {
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ChatMessageRecord>)
          return db.InsertChatRecord(r, row) != 0;
        else
          return db.InsertMediaRecord(r, row) != 0;
      },
      record);
}

}  // namespace

bool CMessageStore::SaveHeld(std::map<int, int>* rows) {
  if (m_kept.empty()) return true;
  HeldFile* held = Held();
  if (!held || !held->Begin()) return false;
  for (const auto& [id, record] : m_kept) {
    int row = -1;
    if (!InsertNew(*held, record, row)) {
      held->Rollback();
      return false;
    }
    if (rows) (*rows)[id] = row;
  }
  return held->Commit() != 0;
}

bool CMessageStore::MoveKeptToHeld() {
  std::map<int, int> rows;
  if (!SaveHeld(&rows)) return false;
  // They keep their ids, stay readable (from the cache, then from the held
  // file), and the held file goes into record.db before anything newer.
  m_spilled.insert(rows.begin(), rows.end());
  std::map<int, Cached> moved;
  moved.swap(m_kept);
  for (auto& [id, record] : moved) Cache(id, std::move(record));
  m_heldDone = false;
  return true;
}

std::map<int, int> CMessageStore::SpilledByHeldRow() const {
  std::map<int, int> ids;
  for (const auto& [id, heldRow] : m_spilled) ids[heldRow] = id;
  return ids;
}

void CMessageStore::AdoptHeld(CRecordDB& held) {
  if (m_heldAdopted) return;
  std::vector<int> rows;
  if (!held.ListIds(rows)) return;
  m_heldAdopted = true;
  const std::map<int, int> spilledAt = SpilledByHeldRow();
  for (const int row : rows)
    if (!spilledAt.count(row)) m_spilled[m_nextSessionId++] = row;
}

bool CMessageStore::TakeBack(bool now) {
  if (m_heldDone || m_batchTx) return true;
  const std::string user = m_userSource ? m_userSource() : std::string();
  if (user.empty()) return true;
  const std::string path = HeldRecordsPath(user);
  if (path.empty() || !PathExists(path)) {
    m_heldDone = true;
    return true;
  }
  // A held file another program holds is not waited for: the records
  // newer than it go on (they are not held up by it), and it is tried again
  // later.
  if (!now && m_heldRetryAt != 0 && ProgramClock().NowMs() < m_heldRetryAt) return true;
  HeldFile* held = Held();
  if (!held) {
    m_heldRetryAt = ProgramClock().NowMs() + kRetryIntervalMs;
    return true;
  }
  m_heldRetryAt = 0;
  CRecordDB db;
  if (!OpenDb(db) || !db.Begin()) {
    ReportFailure(m_lastError = db.LastError());
    AdoptHeld(*held);
    return false;
  }
  // The rows go across as they are stored there: a room sender is escaped
  // once, in both files, and a name keeps its length.
  std::vector<std::pair<int, int>> rows;
  const int copied = db.CopyRecordsFrom(*held, rows);
  if (!copied) {
    m_lastError = db.LastError();
    db.Rollback();
    ReportFailure(m_lastError);
    AdoptHeld(*held);
    return false;
  }
  if (!db.Commit()) {
    ReportFailure(m_lastError = db.LastError());
    AdoptHeld(*held);
    return false;
  }
  Succeeded();
  // The session ids of those spilled now name their rows in record.db.
  const std::map<int, int> spilledAt = SpilledByHeldRow();
  for (const auto& [heldRow, row] : rows)
    if (auto it = spilledAt.find(heldRow); it != spilledAt.end()) m_storedAs[it->second] = row;
  m_spilled.clear();
  m_heldAdopted = false;
  m_heldDone = true;
  CloseHeld();
  // Deleted while held, where the held file would not let them go: they
  // go now.
  for (const int id : m_removedHeld)
    if (const int row = RowOf(id); row > 0) db.DeleteRecord(row);
  m_removedHeld.clear();
  // A file that could not be read to its end is kept beside.
  if (copied != 1) {
    MoveAside(path);
    return true;
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) RemoveFile(path + suffix);
  return true;
}

bool CMessageStore::WillBeStored(int id) const {
  if (m_spilled.count(id)) return !m_removedHeld.count(id);
  return m_kept.count(id) != 0 || RowOf(id) > 0;
}

bool CMessageStore::StoreKept() {
  while (!m_kept.empty()) {
    auto it = m_kept.begin();
    const int sessionId = it->first;
    Cached record = it->second;
    int row = -1, rc = SQLITE_OK;
    // A row of a transaction that did not last goes back under its ID.
    const int asId = sessionId < kSessionIdBase ? sessionId : -1;
    bool ok = Insert(record, row, rc, asId);
    if (!ok && asId > 0 && rc == SQLITE_CONSTRAINT) ok = Insert(record, row, rc, -1);
    if (!ok) {
      ReportFailure(rc);
      return false;
    }
    // The id it was given goes on naming it.
    std::visit([sessionId](auto& r) { r.ID = sessionId; }, record);
    if (row != sessionId) m_storedAs[sessionId] = row;
    m_kept.erase(it);
    Cache(sessionId, std::move(record));
  }
  return true;
}

template <class Record>
int CMessageStore::Store(Record& record) {
  // Without a logged-in user there is no history to keep anything for.
  if (!m_userSource || m_userSource().empty()) return -1;
  // Older records that wait go first, so the history keeps its order;
  // while record.db refuses them, this one waits with them.
  if (CatchUp(false)) {
    Cached copy(record);
    int row = -1, rc = SQLITE_OK;
    if (m_batch ? InsertInBatch(copy, row, rc) : Insert(copy, row, rc)) {
      record.ID = row;
      EndLossRun(true);
      return row;
    }
    ReportFailure(rc);
  }
  record.ID = m_nextSessionId++;
  if (m_kept.size() >= kMaxKept && !SpillKept()) {
    // Nowhere to put them either: shown and read while the cache holds it,
    // no longer kept to be stored. The user is told when such a run of
    // losses begins, and how many it lost once it ends.
    if (m_lostInRun++ == 0 && m_onWriteFailure) m_onWriteFailure(KeptFullNotice(m_lastError));
    Cache(record.ID, Cached(record));
    return -1;
  }
  EndLossRun(false);
  m_kept.emplace(record.ID, Cached(record));
  return -1;
}

bool CMessageStore::SpillKept() {
  // A held file that refused them (its folder full, say) is tried again
  // once the interval has passed, not at every message: each try writes
  // every kept record.
  const uint64_t now = ProgramClock().NowMs();
  if (m_spillRetryAt != 0 && now < m_spillRetryAt) return false;
  if (MoveKeptToHeld()) {
    m_spillRetryAt = 0;
    return true;
  }
  m_spillRetryAt = now + kRetryIntervalMs;
  return false;
}

void CMessageStore::EndLossRun(bool stored) {
  if (m_lostInRun == 0) return;
  const size_t lost = m_lostInRun;
  m_lostInRun = 0;
  if (m_onWriteFailure) m_onWriteFailure(LossRunEndedNotice(lost, stored));
}

int CMessageStore::RowOf(int id) const {
  if (auto it = m_storedAs.find(id); it != m_storedAs.end()) return it->second;
  if (id >= kSessionIdBase || m_kept.count(id) || m_spilled.count(id)) return -1;
  return id;
}

template <class Op>
int CMessageStore::OnRow(int id, Op op) {
  if (auto it = m_spilled.find(id); it != m_spilled.end()) {
    HeldFile* held = Held();
    return held ? op(*held, it->second) : 0;
  }
  const int row = RowOf(id);
  CRecordDB db;
  return row > 0 && OpenDb(db) ? op(db, row) : 0;
}

bool CMessageStore::IsStandingNotice(const ChatMessageRecord& r) {
  if (r.Type != kRecordTypeSystem || r.FromType == kFromTypeRoom) return false;
  if (r.SubType == kNoticeAddRequest) return true;
  return r.SubType == kNoticeInfo && r.Sender.Server() == g_gateway_chatroom && !r.Sender.User().empty() &&
         r.Sender.Resource().empty();
}

int CMessageStore::WaitingNotice(const ChatMessageRecord& record) {
  const std::string sender = CRecordDB::StoredSender(record.Sender);
  const auto waits = [&](const ChatMessageRecord& c) {
    return c.Type == record.Type && c.SubType == record.SubType && c.Flag == kRecordFlagNew &&
           CRecordDB::StoredSender(c.Sender) == sender;
  };
  int newest = -1;
  // What is held here is as the session left it (a flag it set may not
  // have reached the file).
  for (const auto* held : {&m_cache, &m_kept, &m_uncommitted})
    for (const auto& [id, c] : *held)
      if (const auto* chat = std::get_if<ChatMessageRecord>(&c); chat && waits(*chat)) newest = std::max(newest, id);
  CRecordDB db;
  std::vector<int> rows;
  if (!OpenDb(db) || !db.FindNotices(record.Sender, record.Type, record.SubType, kRecordFlagNew, rows)) return newest;
  for (const int row : rows) {
    // A row stored from a kept record goes by the id the session gave it.
    int id = row;
    for (const auto& [name, stored] : m_storedAs)
      if (stored == row) {
        id = name;
        break;
      }
    if (Find(id)) continue;  // its copy here decided above
    return std::max(newest, id);
  }
  return newest;
}

bool CMessageStore::KeepWaitingNotice(ChatMessageRecord& record) {
  const int id = WaitingNotice(record);
  ChatMessageRecord earlier;
  if (id < 0 || !GetChatRecord(id, earlier)) return false;
  // A repeat without words (a subscribe presence may come without a
  // status) keeps the words the entry has: the requester's answer to the
  // verification question, say.
  if (!record.Message.empty() && earlier.Message != record.Message) {
    earlier.Message = record.Message;
    if (ChatMessageRecord* c = FindChat(id)) c->Message = record.Message;
    OnRow(id, [&](CRecordDB& db, int row) { return db.SetMessage(row, record.Message.c_str()); });
  }
  record = earlier;
  record.ID = id;
  if (!m_uncommitted.count(id)) Cache(id, Cached(record));
  return true;
}

int CMessageStore::AddRecord(ChatMessageRecord& record, int store) {
  // The service says again what still waits for the user: one entry.
  // Answered as a store is: the row, or -1 for one not stored yet.
  if (store && record.Flag == kRecordFlagNew && IsStandingNotice(record) && KeepWaitingNotice(record))
    return RowOf(record.ID) > 0 ? record.ID : -1;
  // Not stored: kept (record.ID names it) and -1.
  if (store && Store(record) == -1) return -1;
  if (record.ID != -1 && !m_uncommitted.count(record.ID)) Cache(record.ID, Cached(record));
  return record.ID;
}

int CMessageStore::AddMediaRecord(ViewMessageRecord& record, int store) {
  // Not stored: kept (record.ID names it) and -1.
  if (store && Store(record) == -1) return -1;
  if (record.ID != -1 && !m_uncommitted.count(record.ID)) Cache(record.ID, Cached(record));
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
  return OnRow(id, [&](CRecordDB& db, int row) { return db.GetType(row, value); });
}

int CMessageStore::GetFlag(int id, int& value) {
  if (MessageRecord* r = Find(id)) {
    value = r->Flag;
    return 1;
  }
  return OnRow(id, [&](CRecordDB& db, int row) { return db.GetFlag(row, value); });
}

int CMessageStore::GetDataSize(int id, int& value) {
  if (Find(id)) {
    ViewMessageRecord* r = FindMedia(id);
    if (!r) return 0;
    value = r->DataSize;
    return 1;
  }
  return OnRow(id, [&](CRecordDB& db, int row) { return db.GetDataSize(row, value); });
}

void CMessageStore::SetFlag(int id, int flag) {
  if (MessageRecord* r = Find(id)) r->Flag = flag;
  OnRow(id, [&](CRecordDB& db, int row) { return db.SetFlag(row, flag); });
}

int CMessageStore::SetDataSize(int id, int size) {
  if (FindChat(id)) return 0;
  if (ViewMessageRecord* r = FindMedia(id)) r->DataSize = size;
  // Kept (stored with it), or past the bound and only cached.
  if (RowOf(id) < 0 && !m_spilled.count(id) && Find(id)) return 1;
  return OnRow(id, [&](CRecordDB& db, int row) { return db.SetDataSize(row, size); });
}

int CMessageStore::SetFileName(int id, const char* text) {
  if (FindChat(id)) return 0;
  if (ViewMessageRecord* r = FindMedia(id)) r->FileName = text ? text : "";
  OnRow(id, [&](CRecordDB& db, int row) { return db.SetFileName(row, text ? text : ""); });
  return 1;
}

void CMessageStore::SetMatter(int id, const char* text) {
  if (ChatMessageRecord* c = FindChat(id)) c->Matter = text ? text : "";
  if (ViewMessageRecord* v = FindMedia(id)) v->Matter = text ? text : "";
  OnRow(id, [&](CRecordDB& db, int row) { return db.SetMatter(row, text ? text : ""); });
}

void CMessageStore::SetSendFailed(int id, const char* reason) {
  if (MessageRecord* r = Find(id)) r->FromType = kFromTypeError;
  if (ChatMessageRecord* c = FindChat(id)) c->Matter = reason ? reason : "";
  if (ViewMessageRecord* v = FindMedia(id)) v->Matter = reason ? reason : "";
  OnRow(id, [&](CRecordDB& db, int row) { return db.SetSendFailed(row, reason ? reason : ""); });
}

int CMessageStore::FindBySessionMessage(int32_t session, uint16_t message, std::vector<int>& ids) {
  ids.clear();
  CRecordDB db;
  const bool opened = OpenDb(db);
  if (opened) db.FindBySessionMessage(session, message, ids);
  // A row stored from a kept record goes by the id the session gave it.
  for (int& id : ids)
    for (const auto& [name, row] : m_storedAs)
      if (row == id) {
        id = name;
        break;
      }
  // Those in the held file, by the ids the session gave them.
  bool heldRead = m_spilled.empty();
  if (!m_spilled.empty()) {
    if (HeldFile* held = Held()) {
      std::vector<int> heldRows;
      held->FindBySessionMessage(session, message, heldRows);
      const std::map<int, int> spilledAt = SpilledByHeldRow();
      for (const int heldRow : heldRows)
        if (auto it = spilledAt.find(heldRow); it != spilledAt.end() && !m_removedHeld.count(it->second))
          ids.push_back(it->second);
      heldRead = true;
    }
  }
  // Those in neither file: kept, or past the bound and only cached.
  const auto add = [&](int id, const Cached& c) {
    const auto* media = std::get_if<ViewMessageRecord>(&c);
    if (media && media->SessionID == session && media->MessageID == message && RowOf(id) < 0 &&
        !m_spilled.count(id))
      ids.push_back(id);
  };
  for (const auto& [id, c] : m_kept) add(id, c);
  for (const auto& [id, c] : m_cache)
    if (id >= kSessionIdBase) add(id, c);
  return (opened && heldRead) || !ids.empty() ? 1 : 0;
}

bool CMessageStore::Matches(const MessageRecord& r, const std::string& key, int includeCC, int typeBits) {
  if (!key.empty()) {
    const std::string receiver =
        r.Sender.Server() == g_gateway_chatroom ? r.Receiver.Full() : r.Receiver.Partial();
    if (CRecordDB::StoredSender(r.Sender) != key && receiver != key &&
        !(includeCC && CRecordDB::StoredCC(r.CC) == key))
      return false;
  }
  if ((typeBits & (kTypeBitsChat | kTypeBitsMedia | kTypeBitsSystem)) == 0) return true;
  return (typeBits & kTypeBitsChat && r.Type == kRecordTypeChat) ||
         (typeBits & kTypeBitsMedia && r.Type == kRecordTypeMedia) ||
         (typeBits & kTypeBitsSystem && r.Type == kRecordTypeSystem);
}

int CMessageStore::Search(const char* jid, int includeCC, const char* text, int& cursor,
                          int lowerId, int limit, HWND notify, int typeBits) {
  // The records of the session's own ids (not stored yet, or stored since
  // and found here under those ids) are the newest: they come first.
  const std::string key = jid && *jid ? CRecordDB::StoredSender(CJabberID(jid)) : std::string();
  std::vector<Cached> mine;
  const auto consider = [&](int id, const Cached& c) {
    if ((cursor != -1 && id >= cursor) || (lowerId != -1 && id < lowerId)) return;
    const MessageRecord& r = std::visit([](const auto& m) -> const MessageRecord& { return m; }, c);
    if (!Matches(r, key, includeCC, typeBits)) return;
    if (text && *text) {
      const std::string& message = std::visit([](const auto& m) -> const std::string& { return m.Message; }, c);
      if (message.find(text) == std::string::npos) return;
    }
    mine.push_back(c);
  };
  for (const auto& [id, c] : m_kept) consider(id, c);
  // Past the bound: only cached (or spilled to the held file and cached).
  for (const auto& [id, c] : m_cache)
    if (id >= kSessionIdBase && RowOf(id) < 0) consider(id, c);
  // Spilled to the held file and no longer cached: the held file is asked
  // as record.db is, and its rows come under the session's ids.
  if (!m_spilled.empty()) {
    if (HeldFile* held = Held()) {
      held->rows.clear();
      int heldCursor = -1;
      held->Search(jid, includeCC, text, heldCursor, -1, -1, typeBits);
      const std::map<int, int> spilledAt = SpilledByHeldRow();
      for (Cached& c : held->rows) {
        const int heldRow = std::visit([](const auto& m) { return int(m.ID); }, c);
        auto it = spilledAt.find(heldRow);
        if (it == spilledAt.end() || m_cache.count(it->second) || m_removedHeld.count(it->second)) continue;
        const int id = it->second;
        if ((cursor != -1 && id >= cursor) || (lowerId != -1 && id < lowerId)) continue;
        std::visit([id](auto& m) { m.ID = id; }, c);
        mine.push_back(std::move(c));
      }
      held->rows.clear();
    }
  }
  // Those stored since are found in record.db too, unless the range lies
  // above its rows.
  if (lowerId >= kSessionIdBase) {
    for (const auto& [sessionId, row] : m_storedAs) {
      if (sessionId < kSessionIdBase) continue;
      if (const Cached* c = Lookup(m_cache, m_kept, m_uncommitted, sessionId)) consider(sessionId, *c);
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
      SendMessage(notify, WM_RECORD_ROW, kRecordTypeMedia, reinterpret_cast<LPARAM>(media));
    else
      SendMessage(notify, WM_RECORD_ROW, kRecordTypeChat, reinterpret_cast<LPARAM>(&std::get<ChatMessageRecord>(c)));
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
  if (!deleteRow) return;
  m_kept.erase(id);
  m_uncommitted.erase(id);
  if (auto it = m_spilled.find(id); it != m_spilled.end()) {
    // Held: it goes from the held file (with its voice file). Where that
    // file will not let it go now, it goes from record.db once it is there.
    HeldFile* held = Held();
    if (held && held->DeleteRecord(it->second)) m_spilled.erase(it);
    else m_removedHeld.insert(id);
    return;
  }
  CRecordDB db;
  if (row > 0 && OpenDb(db)) db.DeleteRecord(row);
}

CMessageStore::Losses CMessageStore::KeepWaiting() {
  Flush();
  Losses losses;
  // Counted as the end of the session counts them (Clear).
  losses.lost = m_lostInRun;
  if (!m_kept.empty() && !MoveKeptToHeld()) {
    losses.waiting = m_kept.size();
    losses.rc = m_lastError;
  }
  return losses;
}

void CMessageStore::Clear(int deleteRows) {
  // The session ends: what waits is tried once more, whenever it was last.
  Flush();
  // What the disk still refuses waits in the held file for a later session;
  // where that cannot be written either, it is gone, and the user is told,
  // in one count with a run of losses that has not ended yet.
  // Where what waits is not lost, the run's count is said alone: the disk
  // may take writes again by now.
  const bool held = SaveHeld();
  if (m_onWriteFailure) {
    if (!held) m_onWriteFailure(LostNotice(m_lastError, m_lostInRun + m_kept.size()));
    else if (m_lostInRun) m_onWriteFailure(RunLostNotice(m_lostInRun));
  }
  m_lostInRun = 0;
  // Deleted while the held file would not let them go: tried once more,
  // before the ids that name them go.
  if (!m_removedHeld.empty())
    if (HeldFile* held = Held())
      for (const int id : m_removedHeld)
        if (auto it = m_spilled.find(id); it != m_spilled.end()) held->DeleteRecord(it->second);
  if (deleteRows) {
    CRecordDB db;
    if (OpenDb(db)) db.DeleteUnlocked();
  }
  m_cache.clear();
  m_order.clear();
  m_kept.clear();
  m_storedAs.clear();
  m_spilled.clear();
  m_uncommitted.clear();
  m_batchTx = false;
  m_failing = false;
  m_spillRetryAt = 0;
  m_retryAt = 0;
  m_heldRetryAt = 0;
  m_heldDone = false;
  m_heldAdopted = false;
  m_removedHeld.clear();
  CloseHeld();
  CloseRecordDatabases();
}

void CMessageStore::FillNames(MessageRecord& record) {
  if (!m_nameSource) return;
  if (record.SenderNick.empty()) record.SenderNick = m_nameSource(record.Sender);
  if (record.ReceiverNick.empty()) record.ReceiverNick = m_nameSource(record.Receiver);
  if (!record.CC.empty() && record.CCNick.empty()) record.CCNick = JoinNames(record.CC, m_nameSource);
}
