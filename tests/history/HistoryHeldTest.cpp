// The history window while record.db refuses writes and the messages of
// the session have spilled to the held file (past the store's bound): it
// pages through every one of them, and one deleted there stays deleted
// when the disk takes writes again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <set>

#include "app/chat/history/ChatRecordDlg.h"
#include "app/store/MessageStore.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/DialogXP.h"
#include "app/uikit/ListCtrl.h"
#include "platform/Clock.h"
#include "tests/chat/ChatTestEnv.h"
#include "tests/store/FailingDisk.h"
#include "tests/support/ChatHostDouble.h"
#include "tests/support/TestSupport.h"

using namespace chattest;
using namespace history;

namespace {

// The store's first callback answers this name, and EnsureUserFolder and HeldRecordsPath take it
// too. The three must agree, or the test would look for the held file in the wrong place.
constexpr const char* kUser = "10001";
const int kMessages = int(CMessageStore::kMaxKept) + 100;

// Owns the whole set-up: temp folder, environment, store, failing disk and dialog. If an ASSERT in
// SetUp fails, gtest skips the test body but still runs TearDown, which therefore copes with a
// null dlg and disk.
class HistoryHeldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFakeControls();
    static bool skin = false;
    if (!skin) skin = DialogSkin().Load("Interface\\Dialog.ini");
    SetDataFolder(dir.path());
    ASSERT_TRUE(EnsureUserFolder(kUser));
    // The held file stays in the test's folder.
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string, because the setenv below may invalidate the pointer that getenv
    // answered.
    if (run) oldRun = run;
    mkdir(dir.File("run").c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.File("run").c_str(), 1);
    chat.store = &store;
    host.store = &store;
    disk = std::make_unique<FailingDisk>();
    // Only record.db fails. The held file must still take writes, or nothing could spill.
    disk->OnlyFilesNamed("record.db");
  }
  void TearDown() override {
    if (dlg) dlg->DestroyWindow();
    delete dlg;
    PumpUiEvents();
    store.Clear(0);
    disk.reset();
    // dir is a member and outlives this method, so the databases are closed while their folder is
    // still in place.
    CloseRecordDatabases();
    if (oldRun.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", oldRun.c_str(), 1);
    SetDataFolder(std::string());
  }
  // All records carry the same date, so only the text tells them apart: "m" and the number, in the
  // order they are added.
  ChatMessageRecord Message(int i) {
    ChatMessageRecord r;
    r.Sender = "20002@mur/pc";
    r.Receiver = "10001@mur/win";
    r.Type = kRecordTypeChat;
    r.Flag = kRecordFlagShown;
    r.Message = "m" + std::to_string(i);
    r.SendDate = "[2026-12-14] 18:00:00";
    return r;
  }
  // A new dialog each time, so paging starts at the first page with nothing kept from an earlier
  // walk. The peer is a bare JID while the records' Sender has a resource, and they must match all
  // the same.
  CChatRecordDlg* Open() {
    delete dlg;
    dlg = new CChatRecordDlg(host, nullptr);
    dlg->m_strPeer = "20002@mur";
    dlg->m_bRecordMode = 1;
    dlg->Reload();
    dlg->MoveWindow(40, 40, 760, 560);
    PumpUiEvents();
    return dlg;
  }
  // Pages to the end; answers every message the window showed.
  std::multiset<std::string> ShowAll() {
    // A multiset keeps duplicates, so a message shown on two pages raises the count instead of
    // vanishing.
    std::multiset<std::string> shown;
    for (;;) {
      for (int row = 0; row < dlg->Records()->GetItemCount(); ++row)
        if (const Record* r = dlg->Pager().RowRecord(row)) shown.insert(MessageOf(*r));
      if (!NextPage()) return shown;
    }
  }
  // The next page, when there is one.
  bool NextPage() {
    // OnNextPage gives no result, but the pager keeps its page number when nothing follows. An
    // unchanged number thus means the end.
    const int page = dlg->Pager().Page();
    dlg->OnNextPage();
    return dlg->Pager().Page() != page;
  }
  static std::string MessageOf(const Record& r) {
    if (const auto* c = std::get_if<ChatMessageRecord>(&r)) return c->Message;
    return std::get<ViewMessageRecord>(r).Message;
  }

  // Declared first and so destroyed last, after the store and the disk that work in it.
  testsupport::TempDir dir;
  std::string oldRun;
  testsupport::ChatHostDouble chat;
  ScopedTestClock clock;
  std::unique_ptr<FailingDisk> disk;
  CMessageStore store{[] { return std::string(kUser); }, [](const CJabberID& j) { return j.User(); }};
  CChatRecordDlg* dlg = nullptr;
  struct TestHost : ClientHistoryHost {
    CMessageStore* store = nullptr;
    Snapshot TakeSnapshot() override {
      Snapshot s;
      s.roster.push_back({0x100, "20002@mur", "20002@mur/win", "20002", "小明", "同学/大学", "both", 1});
      return s;
    }
    void RosterCall(const history::RosterCall&) override {}
    bool IsService(const std::string&) override { return false; }
    bool IsGateway(const std::string&) override { return false; }
    std::string NameOf(const CJabberID& j) override { return j.User(); }
    CMessageStore* Store() override { return store; }
  };
  TestHost host;
};

TEST_F(HistoryHeldTest, EverySpilledMessageIsShownAndOneDeletedThereStaysDeleted) {
  // Written while the disk still works, so the window has to join a row of record.db with the held
  // ones.
  ChatMessageRecord first = Message(-1);
  ASSERT_GT(store.AddRecord(first, 1), 0);
  disk->FailWrites(SQLITE_FULL);
  for (int i = 0; i < kMessages; ++i) {
    ChatMessageRecord r = Message(i);
    // -1 means that record.db didn't take the message; the store still holds it.
    ASSERT_EQ(store.AddRecord(r, 1), -1);
  }
  ASSERT_TRUE(PathExists(HeldRecordsPath(kUser)));
  Open();
  std::multiset<std::string> shown = ShowAll();
  ASSERT_EQ(shown.size(), size_t(kMessages + 1));
  // The total alone could hide one message lost and another shown twice, so each text is counted.
  for (int i = -1; i < kMessages; ++i) ASSERT_EQ(shown.count("m" + std::to_string(i)), 1u) << i;

  // The oldest spilled message, long gone from the store's cache: on the
  // last page, deleted there.
  Open();
  while (NextPage()) {
  }
  const int rows = dlg->Records()->GetItemCount();
  // Rows run from newest to oldest: the last is "m-1" from record.db, and the one before it is
  // "m0", the first that was held.
  ASSERT_GE(rows, 2);
  ASSERT_EQ(MessageOf(*dlg->Pager().RowRecord(rows - 2)), "m0");
  // Clears whatever the dialog selected itself, so that exactly one row is deleted.
  for (int row = 0; row < rows; ++row) dlg->Records()->SetItemState(row, 0, LVIS_SELECTED);
  dlg->Records()->SetItemState(rows - 2, LVIS_SELECTED, LVIS_SELECTED);
  dlg->OnDeleteRecords();
  EXPECT_EQ(dlg->Records()->GetItemCount(), rows - 1);

  // The disk takes writes again: everything goes in but the deleted one.
  disk->Heal();
  // Healing the disk isn't enough: the store waits out its retry interval, so the clock is moved
  // on by it and the next AddRecord triggers the retry.
  clock.Advance(CMessageStore::kRetryIntervalMs);
  ChatMessageRecord after = Message(kMessages);
  ASSERT_GT(store.AddRecord(after, 1), 0);
  ASSERT_FALSE(PathExists(HeldRecordsPath(kUser)));
  Open();
  shown = ShowAll();
  // The same total as before: "m0" is gone and the message added after the healing takes its place
  // in the count.
  EXPECT_EQ(shown.size(), size_t(kMessages + 1));
  EXPECT_EQ(shown.count("m0"), 0u);
  EXPECT_EQ(shown.count("m1"), 1u);
  EXPECT_EQ(shown.count("m" + std::to_string(kMessages)), 1u);
}

}  // namespace
