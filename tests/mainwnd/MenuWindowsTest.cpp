// The windows the main menu, the panel's buttons and the roster reach
// through the shell's interfaces: the history dialog (made once, reset and
// reloaded on every open, told of roster changes), the search dialogs (the
// online search, the criteria and their results, the answers routed to the
// visible results) and the settings dialog.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/FunctionVessel.h"
#include "app/shell/Globals.h"
#include "app/shell/MurmoraDlg.h"
#include "app/shell/Neighbours.h"
#include "app/store/StorePaths.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/support/TestSupport.h"

using namespace mainwndtest;

namespace {

// What the fakes were asked, in order.
std::vector<std::string> g_calls;

class RecordingWnd : public CWnd {
 public:
  int rosterChanges = 0;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_HISTORY_ROSTER_CHANGED) ++rosterChanges;
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class FakeHistory : public IChatHistory {
 public:
  FakeHistory() { wnd.CreateEx(0, "history", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0); }
  CWnd* GetWnd() override { return &wnd; }
  void ResetState() override { g_calls.push_back("history.reset"); }
  void ClearSearch() override { g_calls.push_back("history.clearSearch"); }
  void Reload() override { g_calls.push_back("history.reload"); }
  RecordingWnd wnd;
};

class FakeResults : public ISearchResults {
 public:
  CWnd* GetWnd() override { return nullptr; }
  int DoModal(int mode) override {
    g_calls.push_back("results.modal " + std::to_string(mode));
    return 1;
  }
  void Create(int mode) override {
    visible = true;
    g_calls.push_back("results.create " + std::to_string(mode));
  }
  bool IsVisible() override { return visible; }
  void FormatContactSearchResults(const std::string& jid, const std::string& nick, int, int, int,
                                  const std::string&) override {
    g_calls.push_back("row " + jid + " " + nick);
  }
  bool visible = false;
};

class FakeCriteria : public ISearchCriteria {
 public:
  explicit FakeCriteria(const int* answer) : answer_(answer) {}
  void ResetCriteria() override { g_calls.push_back("criteria.reset"); }
  int DoModal() override {
    g_calls.push_back("criteria.modal");
    return *answer_;
  }
  int GetSearchKind() override { return 1; }

 private:
  const int* answer_;  // the test's answer, read at each run
};

class FakeSettings : public ISettingsDialog {
 public:
  int DoModal() override {
    g_calls.push_back("settings.modal");
    return 0;
  }
};

class MenuWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    BuildShellGlobals();
    g_data_folder = dir.path();
    neighbours::SetChatHistoryFactory([this](CWnd*) -> IChatHistory* {
      g_calls.push_back("history.make");
      if (!history) history = std::make_unique<FakeHistory>();
      return history.get();
    });
    neighbours::SetSearchResultsFactory([] { return std::unique_ptr<ISearchResults>(new FakeResults); });
    neighbours::SetSearchCriteriaFactory(
        [this] { return std::unique_ptr<ISearchCriteria>(new FakeCriteria(&criteriaAnswer)); });
    neighbours::SetSettingsDialogFactory([] { return std::unique_ptr<ISettingsDialog>(new FakeSettings); });
    dlg = std::make_unique<CMurmoraDlg>(g_data_folder);
    g_main_dialog = dlg.get();
    ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
  }
  void TearDown() override {
    if (dlg) dlg->DetachAll();
    dlg.reset();
    g_main_dialog = nullptr;
    history.reset();
    neighbours::Reset();
    DestroyShellGlobals();
  }
  void Menu(UINT id) { dlg->GetTopPanel()->SendMessage(WM_COMMAND, id, 0); }

  testsupport::TempDir dir;
  std::unique_ptr<CMurmoraDlg> dlg;
  std::unique_ptr<FakeHistory> history;
  int criteriaAnswer = 1;
};

TEST_F(MenuWindows, HistoryOpensResetAndReloadedEveryTime) {
  Menu(ID_MENU_HISTORY);
  Menu(ID_MENU_HISTORY);
  const std::vector<std::string> once = {"history.make", "history.reset", "history.clearSearch", "history.reload"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(g_calls, twice);
}

TEST_F(MenuWindows, RosterChangesReachTheHistoryOnlyOnceItExists) {
  dlg->OnRosterItem(nullptr, 0);
  Menu(ID_MENU_HISTORY);
  ASSERT_TRUE(history);
  dlg->OnRosterItem("100200@mur", 7);
  dlg->OnRosterItem(nullptr, 0);
  EXPECT_EQ(history->wnd.rosterChanges, 2);
}

TEST_F(MenuWindows, OnlineSearchAndSettings) {
  Menu(ID_MENU_FIND_ONLINE);
  Menu(ID_STATUS_SETTINGS);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"results.modal -1", "settings.modal"}));
}

TEST_F(MenuWindows, CriteriaThenResultsTakeTheAnswers) {
  struct Case {
    int answer;
    std::vector<std::string> calls;
  } cases[] = {
      {0, {"criteria.reset", "criteria.modal"}},
      {1, {"criteria.reset", "criteria.modal", "results.create 1", "row 100200@mur 小雅"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    g_calls.clear();
    criteriaAnswer = c.answer;
    dlg->FindContact();
    dlg->OnSearchItem("100200@mur", "小雅", 0, 24, 0, 0, 0, "");
    EXPECT_EQ(g_calls, c.calls);
  }
}

TEST_F(MenuWindows, PendingSearchVcardGoesToTheResults) {
  bool pending = true;
  dlg->SetSearchVcardFlag(&pending);
  dlg->FindOnline();
  g_calls.clear();
  dlg->OnVcard("100705@mur", "", 2, 19, 0, 0, 0, 0, "", "", nullptr, 0, 0);
  EXPECT_FALSE(pending);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"row 100705@mur "}));
  dlg->SetSearchVcardFlag(nullptr);
}

}  // namespace
