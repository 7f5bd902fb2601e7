// The history window's pages: the newest page and a page 10,000 pages back
// (480,000 rows older), side by side in one run, each read the way the
// window reads it (record.db opened, 48 rows below the id cursor, copied
// into the pager). The id cursor walks the primary key, so the two should
// cost about the same.
//
// MURMORA_BENCH_RECORDS sets the number of rows (default 1000000).

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/chat/history/HistoryLogic.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"

namespace {

const char* const kUser = "10001";
constexpr int kPeers = 100;
constexpr int kPagesBack = 10000;

struct Fixture {
  std::string dir;
  int rows = 0;

  Fixture() {
    const char* env = std::getenv("MURMORA_BENCH_RECORDS");
    rows = env ? std::atoi(env) : 1000000;
    if (rows < (kPagesBack + 2) * history::kPageSize) rows = (kPagesBack + 2) * history::kPageSize;
    std::string tmpl = (std::filesystem::temp_directory_path() / "murmora-history-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::exit(1);
    dir = tmpl;
    SetDataFolder(dir);
    {
      CRecordDB db;
      db.Open(kUser, nullptr);
    }
    CloseRecordDatabases();  // the session's connection holds the file
    sqlite3* db = nullptr;
    sqlite3_open(RecordDbPath(kUser).c_str(), &db);
    sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into record(Sender, SenderNick, Receiver, ReceiverNick, CC, CCNick, FromType, "
                       "SendDate, Type, Flag, Lock, SubType, SessionID, MessageID, ServerID, Message, Matter, Key, "
                       "DataSize, FileName) values(?, '', '10001@mur', '', '', '', 2, '[2024-05-06] 07:08:09', 1, "
                       "4, 0, 0, 0, 0, 0, ?, '', '', -1, null);",
                       -1, &st, nullptr);
    for (int i = 0; i < rows; ++i) {
      const std::string peer = std::to_string(20000 + i % kPeers) + "@mur";
      const std::string text = "message " + std::to_string(i);
      sqlite3_bind_text(st, 1, peer.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

class PagerDb : public CRecordDB {
 public:
  explicit PagerDb(history::RecordPager& p) : pager(p) {}
  history::RecordPager& pager;

 protected:
  void OnChatRow(ChatMessageRecord& r) override { pager.AddRow(r); }
  void OnMediaRow(ViewMessageRecord& r) override { pager.AddRow(r); }
  void OnSearchEnd() override { pager.EndLoad(); }
};

// arg 0: the newest page; arg 1: the page 10,000 pages back.
void BM_HistoryPage(benchmark::State& state) {
  Fixture& f = Data();
  const int start = state.range(0) == 0 ? -1 : f.rows + 1 - kPagesBack * history::kPageSize;
  history::RecordPager pager;
  int firstCursor = start;
  pager.SetLoader([&](int& cursor) {
    cursor = firstCursor;
    PagerDb db(pager);
    if (!db.Open(kUser, nullptr)) return;
    const history::Query q = history::QueryFor("", false);
    db.Search(nullptr, 1, nullptr, cursor, -1, history::kPageSize, q.typeBits);
  });
  size_t rows = 0;
  for (auto _ : state) {
    pager.Reset(true);
    pager.Load();
    rows += pager.GetView().rows.size();
  }
  state.counters["rows"] = double(rows) / double(state.iterations());
}
BENCHMARK(BM_HistoryPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
