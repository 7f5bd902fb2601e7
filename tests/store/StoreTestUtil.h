// Shared helpers of the storage tests: a data folder (and a runtime folder)
// per test, a raw SQLite
// connection to look at files from outside, and a window that collects the
// rows a history search delivers.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "app/store/Records.h"
#include "platform/QueueDispatcher.h"
#include "platform/Window.h"
#include "tests/support/TestSupport.h"

// A UTF-8 literal as a plain std::string (u8"" is char8_t in C++20).
inline std::string U8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

// A new chat message from peer@mur/pc to the user's own address.
inline ChatMessageRecord ChatToUser(const std::string& user, const std::string& text) {
  ChatMessageRecord r;
  r.Sender = CJabberID("peer@mur/pc");
  r.Receiver = CJabberID((user + "@mur/win").c_str());
  r.Type = kRecordTypeChat;
  r.Flag = kRecordFlagNew;
  r.SubType = kChatSubTypeText;
  r.Message = text;
  r.DataSize = -1;
  return r;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string UserFile(const std::string& user, const std::string& name) const;
  // The program folder the settings' default sounds are under.
  std::string AppFolder() const { return m_dir.File("app"); }

  testsupport::TempDir m_dir;
  std::string m_oldXdg;
  bool m_hadXdg = false;
  std::string m_oldRun;  // XDG_RUNTIME_DIR, set to the test's run/ meanwhile
  bool m_hadRun = false;
};

// A second connection on a database file, outside the stores; this
// thread's session connections to record.db are closed first.
class RawDb {
 public:
  explicit RawDb(const std::string& path);
  ~RawDb();
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  // Runs SQL; answers the SQLite result.
  int Exec(const std::string& sql);
  // The first column of the first row as text ("<null>" for NULL, "<none>"
  // without a row, "<error>" on failure).
  std::string Text(const std::string& sql);
  std::vector<std::string> Column(const std::string& sql);
  sqlite3* handle() { return m_db; }

 private:
  sqlite3* m_db = nullptr;
};

// File permission bits (0 when missing).
unsigned FileMode(const std::string& path);

// Damages the history table of a closed record.db (its first page filled
// with 0xff) while the file's header and settings stay sound: it opens,
// and the first statement that reaches the table meets the damage.
// Answers the file's bytes afterwards ("" when it could not be done).
std::string DamageRecordTable(const std::string& path);
// The same for another table of the file (sqlite_sequence, say).
std::string DamageTable(const std::string& path, const std::string& table);
// Damages the last page of a closed file: of a history written in ID order,
// the page of its newest records, so that a scan reads the rows before it
// and the highest ID cannot be read. Answers the bytes, as above.
std::string DamageLastPage(const std::string& path);
// The files a damaged file of that name was moved aside to in folder.
std::vector<std::string> BadFiles(const std::string& folder, const std::string& name);

// Collects WM_RECORD_ROW deliveries.
class RowCollector : public MessageReceiver {
 public:
  RowCollector();
  ~RowCollector() override;
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  HWND hwnd() const { return m_hwnd; }

  std::vector<ChatMessageRecord> chats;
  std::vector<ViewMessageRecord> medias;
  std::vector<int> order;  // ids in delivery order
  int ends = 0;

 private:
  QueueDispatcher m_dispatcher;
  HWND m_hwnd = nullptr;
};
