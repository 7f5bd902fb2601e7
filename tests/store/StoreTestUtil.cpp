/*
 * Gives each storage test folders of its own and the means to inspect or damage the files in them.
 * The fixture redirects the data, documents and XDG folders before a test and puts the
 * process-wide settings back afterwards. RawDb looks at a database file apart from the stores, and
 * the damage helpers use it to find the page they then overwrite in the closed file. RowCollector
 * registers as a window and keeps the rows sent to it. Helpers report failure through marker
 * texts, an empty string or a zero mode, so a test has to check the answer.
 */
#include "tests/store/StoreTestUtil.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/store/RecordDB.h"
#include "app/store/Sqlite.h"
#include "app/store/StorePaths.h"
#include "tests/support/TestSupport.h"

void StoreTest::SetUp() {
  ASSERT_FALSE(m_dir.path().empty());
  SetDataFolder(m_dir.File("data"));
  SetDocumentsFolder(m_dir.File("docs"));
  SetSqliteBusyTimeoutMs(50);
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Whether the variable existed is kept apart from its text, since an unset variable must be
  // unset again and not restored as an empty one. The text is copied before setenv, which may
  // invalidate the pointer getenv gave.
  m_hadXdg = xdg != nullptr;
  if (xdg) m_oldXdg = xdg;
  setenv("XDG_CONFIG_HOME", m_dir.File("xdg").c_str(), 1);
  // The held messages of a test stay in its own folder.
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  m_hadRun = run != nullptr;
  if (run) m_oldRun = run;
  // The folder must exist before the variable names it, and it is open to its owner only, as a
  // runtime folder is expected to be.
  mkdir(m_dir.File("run").c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", m_dir.File("run").c_str(), 1);
}

void StoreTest::TearDown() {
  // The connections are closed while the test's folders are still in place; m_dir is destroyed
  // only after this method.
  CloseRecordDatabases();
  if (m_hadXdg) setenv("XDG_CONFIG_HOME", m_oldXdg.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  if (m_hadRun) setenv("XDG_RUNTIME_DIR", m_oldRun.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  SetDocumentsFolder(std::string());
  SetSqliteBusyTimeoutMs(2000);
  SetDataFolder(std::string());
}

std::string StoreTest::UserFile(const std::string& user, const std::string& name) const {
  return GetDataFolder() + "/" + user + "/" + name;
}

RawDb::RawDb(const std::string& path) {
  // The session's connection holds record.db to itself: it is given back
  // first, as at log-off, so this one can look (the stores open it again at
  // their next use).
  CloseRecordDatabases();
  sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
}

RawDb::~RawDb() { sqlite3_close_v2(m_db); }

int RawDb::Exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

std::string RawDb::Text(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  // Only the first statement of the text is compiled, so a script of several belongs in Exec.
  if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return "<error>";
  std::string r;
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    // SQL NULL arrives as a null pointer, from which a std::string must not be built.
    r = t ? std::string(reinterpret_cast<const char*>(t)) : "<null>";
  } else {
    r = rc == SQLITE_DONE ? "<none>" : "<error>";
  }
  sqlite3_finalize(st);
  return r;
}

std::vector<std::string> RawDb::Column(const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  // SQL that does not compile gives the single element "<error>", which differs from the empty
  // list of a query without rows.
  if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {"<error>"};
  while (sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out.push_back(t ? std::string(reinterpret_cast<const char*>(t)) : "<null>");
  }
  sqlite3_finalize(st);
  return out;
}

unsigned FileMode(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  // The mask drops the file type and the special bits: a regular file with mode 0100600 gives
  // 0600.
  return st.st_mode & 0777;
}

RowCollector::RowCollector() { m_hwnd = RegisterWindow(this, &m_dispatcher); }

RowCollector::~RowCollector() { UnregisterWindow(m_hwnd); }

// wParam tells what lParam points to: 1 a chat record, 2 a media record, and any other value
// counts as an end. The records are copied, so the collector does not depend on the sender's
// object afterwards. Both kinds add to order, which keeps their interleaving that the two separate
// lists lose.
LRESULT RowCollector::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_RECORD_ROW) return 0;
  if (wParam == 1) {
    chats.push_back(*reinterpret_cast<ChatMessageRecord*>(lParam));
    order.push_back(chats.back().ID);
  } else if (wParam == 2) {
    medias.push_back(*reinterpret_cast<ViewMessageRecord*>(lParam));
    order.push_back(medias.back().ID);
  } else {
    ++ends;
  }
  return 0;
}

std::string DamageRecordTable(const std::string& path) { return DamageTable(path, "record"); }

std::string DamageTable(const std::string& path, const std::string& table) {
  int rootPage = 0, pageSize = 0;
  {
    // The inner scope closes this connection before the file is read and rewritten as plain bytes.
    RawDb raw(path);
    rootPage = std::atoi(raw.Text("select rootpage from sqlite_master where name = '" + table + "'").c_str());
    pageSize = std::atoi(raw.Text("pragma page_size").c_str());
  }
  if (rootPage < 2 || pageSize <= 0) return std::string();
  std::string bytes = testsupport::ReadFile(path);
  if (bytes.size() < size_t(rootPage) * size_t(pageSize)) return std::string();
  // Pages count from 1: with root page 3 and a page size of 4096, bytes 8192 to 12287 are
  // overwritten.
  std::fill(bytes.begin() + (rootPage - 1) * pageSize, bytes.begin() + rootPage * pageSize, '\xff');
  return testsupport::WriteFile(path, bytes) ? bytes : std::string();
}

std::string DamageLastPage(const std::string& path) {
  int pageSize = 0;
  {
    RawDb raw(path);
    pageSize = std::atoi(raw.Text("pragma page_size").c_str());
  }
  std::string bytes = testsupport::ReadFile(path);
  // At least two pages are required, so that the last one is not page 1 with the header. A file of
  // three 4096-byte pages loses bytes 8192 to 12287.
  if (pageSize <= 0 || bytes.size() < 2 * size_t(pageSize)) return std::string();
  std::fill(bytes.end() - pageSize, bytes.end(), '\xff');
  return testsupport::WriteFile(path, bytes) ? bytes : std::string();
}

std::vector<std::string> BadFiles(const std::string& folder, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string f = e.path().filename().string();
    // rfind with position 0 tests for a prefix. A journal moved aside along with its database is
    // left out, so each damaged file counts once.
    if (f.rfind(name + ".bad-", 0) == 0 && f.find("-journal") == std::string::npos) out.push_back(e.path().string());
  }
  return out;
}
