// record.db under load: the insert rate one message at a time (the message
// store opens, inserts and closes for every message) and a batch at a time, and the latency of the
// history dialog's paged query and of a text search, each beside the same
// statement run as bare SQL through sqlite3 on the same file in the same run.
//
// MURMORA_BENCH_RECORDS sets the number of history rows (default 100000;
// 1000000 for the full-size run).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/store/MessageStore.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "platform/QueueDispatcher.h"
#include "platform/Window.h"

namespace {

const char* const kUser = "10001";
const char* const kInsertUser = "10002";
constexpr int kPeers = 100;
constexpr int kPageRows = 48;  // the history dialog's page
constexpr int kRareEvery = 20000;

const char* const kSelect =
    "select ID, Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, FromType, SendDate, Type, "
    "Flag, Lock, SubType, SessionID, MessageID, ServerID, Message, Matter, Key, DataSize, FileName "
    "from record";

struct Fixture {
  std::string dir;
  int rows = 0;
  std::string recordDb;
  std::string insertDb;

  Fixture() {
    const char* env = std::getenv("MURMORA_BENCH_RECORDS");
    rows = env ? std::atoi(env) : 100000;
    if (rows < 1000) rows = 1000;
    std::string tmpl = (std::filesystem::temp_directory_path() / "murmora-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    dir = tmpl;
    SetDataFolder(dir);
    {
      CRecordDB db;
      db.Open(kUser, nullptr);
      CRecordDB other;
      other.Open(kInsertUser, nullptr);
    }
    // The session's connections hold their files to themselves.
    CloseRecordDatabases();
    recordDb = RecordDbPath(kUser);
    insertDb = RecordDbPath(kInsertUser);
    auto start = std::chrono::steady_clock::now();
    Populate();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "record.db: %d rows in %.1f s (one transaction, %.0f rows/s)\n", rows, secs,
                 rows / secs);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Rows as the program stores them: UTF-8 texts, bare JIDs, every 50th a
  // voice message, every kRareEvery-th carrying a rare word.
  void Populate() {
    sqlite3* db = nullptr;
    sqlite3_open(recordDb.c_str(), &db);
    sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into record(Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, "
                       "FromType, SendDate, Type, Flag, Lock, SubType, SessionID, MessageID, ServerID, "
                       "Message, Matter, Key, DataSize, FileName) values(?, ?, ?, ?, '', '', 2, "
                       "'[2024-05-06] 07:08:09', ?, 4, 0, ?, ?, ?, 0, ?, '', '', ?, ?);",
                       -1, &st, nullptr);
    for (int i = 0; i < rows; ++i) {
      std::string peer = std::to_string(20000 + i % kPeers) + "@mur";
      bool incoming = (i / kPeers) % 2 == 0;
      bool voice = i % 50 == 0;
      std::string msg = voice ? "" : std::string(reinterpret_cast<const char*>(u8"今天下午三点开会，记得带上报告。第")) +
                                        std::to_string(i) + (i % kRareEvery == 7 ? reinterpret_cast<const char*>(u8"稀有词") : "") + "条";
      sqlite3_bind_text(st, 1, incoming ? peer.c_str() : "10001@mur", -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, reinterpret_cast<const char*>(u8"张三"), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 3, incoming ? "10001@mur" : peer.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, reinterpret_cast<const char*>(u8"我"), -1, SQLITE_STATIC);
      sqlite3_bind_int(st, 5, voice ? 2 : 1);
      sqlite3_bind_int(st, 6, voice ? 3 : 1);
      sqlite3_bind_int(st, 7, voice ? i : 0);
      sqlite3_bind_int(st, 8, voice ? i % 65536 : 0);
      sqlite3_bind_text(st, 9, msg.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 10, voice ? 2048 : -1);
      if (voice) sqlite3_bind_text(st, 11, "voice.wav", -1, SQLITE_STATIC);
      else sqlite3_bind_null(st, 11);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

// A window that takes the rows as a history window would: a copy each.
class RowSink : public MessageReceiver {
 public:
  RowSink() { m_hwnd = RegisterWindow(this, &m_dispatcher); }
  ~RowSink() override { UnregisterWindow(m_hwnd); }
  LRESULT OnWindowMessage(UINT msg, WPARAM w, LPARAM l) override {
    if (msg != WM_RECORD_ROW) return 0;
    if (w == 1) chat = *reinterpret_cast<ChatMessageRecord*>(l), ++rows;
    else if (w == 2) media = *reinterpret_cast<ViewMessageRecord*>(l), ++rows;
    return 0;
  }
  HWND hwnd() const { return m_hwnd; }
  int rows = 0;

 private:
  QueueDispatcher m_dispatcher;
  HWND m_hwnd = nullptr;
  ChatMessageRecord chat;
  ViewMessageRecord media;
};

// Bare SQL: the same statement, stepping every row and reading every column.
int BareQuery(sqlite3* db, const std::string& sql, const std::string& peer, const std::string& text,
              int cursor) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
  int n = 1;
  if (!peer.empty())
    for (int i = 0; i < 3; ++i) sqlite3_bind_text(st, n++, peer.c_str(), -1, SQLITE_TRANSIENT);
  if (!text.empty()) sqlite3_bind_text(st, n++, ("%" + text + "%").c_str(), -1, SQLITE_TRANSIENT);
  if (cursor != -1) sqlite3_bind_int(st, n++, cursor);
  sqlite3_bind_int(st, n++, kPageRows);
  int rows = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < 21; ++c) benchmark::DoNotOptimize(sqlite3_column_text(st, c));
    ++rows;
  }
  sqlite3_finalize(st);
  return rows;
}

std::string PageSql(bool cursor) {
  return std::string(kSelect) + " where (Sender = ? or Receiver = ? or CC like ?) and Type in (1, 2)" +
         (cursor ? " and ID < ?" : "") + " order by ID desc limit ?";
}
std::string TextSql() {
  return std::string(kSelect) + " where Type in (1, 2) and Message like ? order by ID desc limit ?";
}

// arg 0: the first page; arg 1: a page from the middle of the history.
int PageCursor(int arg) { return arg == 0 ? -1 : Data().rows / 2; }

void BM_HistoryPage_Program(benchmark::State& state) {
  Fixture& f = Data();
  CMessageStore store([] { return std::string(kUser); });
  RowSink sink;
  for (auto _ : state) {
    int cursor = PageCursor(int(state.range(0)));
    store.Search("20042@mur", 1, nullptr, cursor, -1, kPageRows, sink.hwnd(), 2 | 4);
  }
  state.counters["rows"] = double(sink.rows) / double(state.iterations());
  (void)f;
}
BENCHMARK(BM_HistoryPage_Program)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The query path alone, on a handle opened once.
void BM_HistoryPage_OpenHandle(benchmark::State& state) {
  Data();
  RowSink sink;
  CRecordDB db;
  db.Open(kUser, sink.hwnd());
  for (auto _ : state) {
    int cursor = PageCursor(int(state.range(0)));
    db.Search("20042@mur", 1, nullptr, cursor, -1, kPageRows, 2 | 4);
  }
  state.counters["rows"] = double(sink.rows) / double(state.iterations());
}
BENCHMARK(BM_HistoryPage_OpenHandle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What every store operation pays first: opening record.db and checking it.
void BM_OpenClose(benchmark::State& state) {
  Data();
  for (auto _ : state) {
    CRecordDB db;
    benchmark::DoNotOptimize(db.Open(kUser, nullptr));
  }
}
BENCHMARK(BM_OpenClose)->Unit(benchmark::kMicrosecond);

void BM_HistoryPage_Bare(benchmark::State& state) {
  Fixture& f = Data();
  CloseRecordDatabases();  // the store's connection holds the file
  sqlite3* db = nullptr;
  sqlite3_open_v2(f.recordDb.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  int rows = 0;
  int cursor = PageCursor(int(state.range(0)));
  std::string sql = PageSql(cursor != -1);
  for (auto _ : state) rows += BareQuery(db, sql, "20042@mur", "", cursor);
  sqlite3_close(db);
  state.counters["rows"] = double(rows) / double(state.iterations());
}
BENCHMARK(BM_HistoryPage_Bare)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The program's page and the bare statement alternately in every
// iteration, so that the load of the machine weighs on both alike: the
// counter is the program's time over the bare query's (target: 1.5 or
// better).
void BM_HistoryPage_SameRunRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Fixture& f = Data();
  CMessageStore store([] { return std::string(kUser); });
  RowSink sink;
  // The bare statement runs on the store's own connection, which holds the
  // file to itself.
  CRecordDB session;
  session.Open(kUser, nullptr);
  sqlite3* db = recorddb::Borrow(f.recordDb)->Handle();
  const int start = PageCursor(int(state.range(0)));
  const std::string sql = PageSql(start != -1);
  double program = 0, bare = 0;
  bool flip = false;
  for (auto _ : state) {
    auto runProgram = [&] {
      auto t0 = Clock::now();
      int cursor = start;
      store.Search("20042@mur", 1, nullptr, cursor, -1, kPageRows, sink.hwnd(), 2 | 4);
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    auto runBare = [&] {
      auto t0 = Clock::now();
      benchmark::DoNotOptimize(BareQuery(db, sql, "20042@mur", "", start));
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    double p, b;
    if ((flip = !flip)) {
      p = runProgram();
      b = runBare();
    } else {
      b = runBare();
      p = runProgram();
    }
    program += p;
    bare += b;
    state.SetIterationTime(p);
  }
  state.counters["program_over_bare"] = bare > 0 ? program / bare : 0;
}
BENCHMARK(BM_HistoryPage_SameRunRatio)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TextSearch_Program(benchmark::State& state) {
  Data();
  CMessageStore store([] { return std::string(kUser); });
  RowSink sink;
  for (auto _ : state) {
    int cursor = -1;
    store.Search(nullptr, 1, "稀有词", cursor, -1, kPageRows, sink.hwnd(), 2 | 4);
  }
  state.counters["rows"] = double(sink.rows) / double(state.iterations());
}
BENCHMARK(BM_TextSearch_Program)->Unit(benchmark::kMillisecond);

void BM_TextSearch_Bare(benchmark::State& state) {
  Fixture& f = Data();
  CloseRecordDatabases();  // the store's connection holds the file
  sqlite3* db = nullptr;
  sqlite3_open_v2(f.recordDb.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  int rows = 0;
  std::string sql = TextSql();
  for (auto _ : state) rows += BareQuery(db, sql, "", reinterpret_cast<const char*>(u8"稀有词"), -1);
  sqlite3_close(db);
  state.counters["rows"] = double(rows) / double(state.iterations());
}
BENCHMARK(BM_TextSearch_Bare)->Unit(benchmark::kMillisecond);

ChatMessageRecord NewMessage() {
  ChatMessageRecord r;
  r.Sender = CJabberID("20042@mur/pc");
  r.Receiver = CJabberID("10002@mur/win");
  r.SendDate = "[2024-05-06] 07:08:09";
  r.Type = 1;
  r.FromType = 2;
  r.Flag = 2;
  r.SubType = 1;
  r.Message = "今天下午三点开会，记得带上报告。";
  r.DataSize = -1;
  return r;
}

// The message store's way: open, insert, close for every message.
void BM_Insert_Store(benchmark::State& state) {
  Data();
  CMessageStore store([] { return std::string(kInsertUser); });
  ChatMessageRecord r = NewMessage();
  for (auto _ : state) {
    store.AddRecord(r, 1);
    state.PauseTiming();
    store.Clear(0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Insert_Store)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Received messages as the main window hands a burst over: a full batch
// of 1024 in one transaction, with the insert statement kept.
void BM_Insert_StoreBatch(benchmark::State& state) {
  constexpr int kBatch = 1024;
  Data();
  CMessageStore store([] { return std::string(kInsertUser); });
  ChatMessageRecord r = NewMessage();
  for (auto _ : state) {
    store.BeginBatch();
    for (int i = 0; i < kBatch; ++i) store.AddRecord(r, 1);
    store.EndBatch();
    state.PauseTiming();
    store.Clear(0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Insert_StoreBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same burst with a flag update of each record after its insert (a
// voice message shown or played at once): Arg(1) marks every record, Arg(0)
// none. The update's statement is kept, as the insert's is, so marking
// costs a fraction of the insert, not a prepare per message.
void BM_Insert_StoreBatchFlagged(benchmark::State& state) {
  constexpr int kBatch = 1024;
  Data();
  CMessageStore store([] { return std::string(kInsertUser); });
  ChatMessageRecord r = NewMessage();
  for (auto _ : state) {
    store.BeginBatch();
    for (int i = 0; i < kBatch; ++i) {
      const int id = store.AddRecord(r, 1);
      if (state.range(0)) store.SetFlag(id, kRecordFlagShown);
    }
    store.EndBatch();
    state.PauseTiming();
    store.Clear(0);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Insert_StoreBatchFlagged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Insert_BareOpenInsertClose(benchmark::State& state) {
  Fixture& f = Data();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.insertDb.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into record(Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, "
                       "FromType, SendDate, Type, Flag, Lock, SubType, SessionID, MessageID, ServerID, "
                       "Message, Matter, Key, DataSize) values('20042@mur', '', '10002@mur', '', '', '', "
                       "2, '[2024-05-06] 07:08:09', 1, 2, 0, 1, 0, 0, 0, ?, '', '', -1);",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, reinterpret_cast<const char*>(u8"今天下午三点开会，记得带上报告。"), -1,
                      SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Insert_BareOpenInsertClose)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
