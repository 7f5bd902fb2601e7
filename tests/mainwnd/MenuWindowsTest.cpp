// The windows the main menu, the panel's buttons and the roster reach
// through the shell's interfaces: the history dialog (made once, reset and
// reloaded on every open, told of roster changes), the search dialogs (the
// online search, the criteria and their results, the answers routed to the
// visible results) and the settings dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/FunctionVessel.h"
#include "app/session/Globals.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/program/ProgramBinding.h"
#include "app/session/Neighbours.h"
#include "app/store/StorePaths.h"
#include "app/shell/LoginWnd.h"
#include "app/ui/Menu.h"
#include "app/ui/Services.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "app/ui/UiRuntime.h"
#include "tests/support/TestSupport.h"

using namespace mainwndtest;

namespace {

// What the fakes were asked, in order.
std::vector<std::string> g_calls;

// A real window that counts the roster notice and still hands each message on to CWnd, so it
// otherwise behaves as a plain window.
class RecordingWnd : public CWnd {
 public:
  int rosterChanges = 0;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_HISTORY_ROSTER_CHANGED) ++rosterChanges;
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// Logs each call in g_calls and owns a live window from construction on, so that messages posted
// or sent to the history have somewhere to arrive.
class FakeHistory : public IChatHistory {
 public:
  FakeHistory() { wnd.CreateEx(0, "history", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0); }
  CWnd* GetWnd() override { return &wnd; }
  void ResetState() override { g_calls.push_back("history.reset"); }
  void ClearSearch() override { g_calls.push_back("history.clearSearch"); }
  void Reload() override { g_calls.push_back("history.reload"); }
  RecordingWnd wnd;
};

// Stands for the search results in both forms. The modal run returns at once and leaves visible
// false; only Create sets it.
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
  // Only the address and the nick are logged. With an empty nick the entry ends in the separating
  // space, as in "row 100705@mur ".
  void FormatContactSearchResults(const VcardInfo& hit) override {
    g_calls.push_back("row " + hit.jid + " " + hit.nick);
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
  // The order matters: the data folder is set before Session is built from it, and the session
  // exists before the dialog that is constructed on it. The factories are in place before the
  // window is created, so whatever it asks for is a fake.
  void SetUp() override {
    g_calls.clear();
    BuildShellGlobals();
    SetDataFolder(dir.path());
    // The fixture owns the fake and the factory lends out a raw pointer. Each request is logged,
    // but a second one gets the same object back, with its counter intact.
    neighbours::SetChatHistoryFactory([this](CWnd*) -> IChatHistory* {
      g_calls.push_back("history.make");
      if (!history) history = std::make_unique<FakeHistory>();
      return history.get();
    });
    neighbours::SetSearchResultsFactory([] { return std::unique_ptr<ISearchResults>(new FakeResults); });
    neighbours::SetSearchCriteriaFactory(
        [this] { return std::unique_ptr<ISearchCriteria>(new FakeCriteria(&criteriaAnswer)); });
    neighbours::SetSettingsDialogFactory([] { return std::unique_ptr<ISettingsDialog>(new FakeSettings); });
    session = std::make_unique<Session>(GetDataFolder());
    dlg = std::make_unique<CMurmoraDlg>(*session);
    program::BindMainWindow(dlg.get(), session.get());
    ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
  }
  // Takes things down in the reverse direction: the dialog goes before the session it was
  // constructed on, and the history fake outlives both. The factories capture this fixture, so
  // Reset drops them before it is destroyed.
  void TearDown() override {
    if (dlg) dlg->DetachAll();
    dlg.reset();
    session.reset();
    program::BindMainWindow(nullptr, nullptr);
    history.reset();
    neighbours::Reset();
    DestroyShellGlobals();
  }
  // Sends the command as a menu choice would. SendMessage returns only after the panel has handled
  // it, so g_calls can be checked straight away.
  void Menu(UINT id) { dlg->GetTopPanel()->SendMessage(WM_COMMAND, id, 0); }

  testsupport::TempDir dir;
  std::unique_ptr<Session> session;
  std::unique_ptr<CMurmoraDlg> dlg;
  std::unique_ptr<FakeHistory> history;
  int criteriaAnswer = 1;
};

// Comparing whole vectors fixes the order as well as the calls: two openings must give eight
// entries, the same four twice. "history.make" is among them each time because the factory is
// asked on each opening.
TEST_F(MenuWindows, HistoryOpensResetAndReloadedEveryTime) {
  Menu(ID_MENU_HISTORY);
  Menu(ID_MENU_HISTORY);
  const std::vector<std::string> once = {"history.make", "history.reset", "history.clearSearch", "history.reload"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(g_calls, twice);
}

// The first notice comes while no history exists. It must neither create one nor be kept for
// later: after the opening, one new item brings the count to 1.
TEST_F(MenuWindows, RosterChangesReachTheHistoryOnlyOnceItExists) {
  session->OnRosterItem(nullptr, 0);
  PumpUiEvents();
  Menu(ID_MENU_HISTORY);
  ASSERT_TRUE(history);
  session->OnRosterItem("100200@mur", 7);
  ASSERT_TRUE(PumpUiUntil([&] { return history->wnd.rosterChanges == 1; }, testsupport::kLongWaitMs));
  // Items pushed together are told once, after the stanzas of their slice.
  session->OnRosterItem("100201@mur", 8);
  session->OnRosterItem(nullptr, 0);
  // Still 1 right after two more calls shows that the notice waits for the event loop. It then
  // goes to 2, not 3, and the extra pumping below would bring out a straggler.
  EXPECT_EQ(history->wnd.rosterChanges, 1);
  ASSERT_TRUE(PumpUiUntil([&] { return history->wnd.rosterChanges == 2; }, testsupport::kLongWaitMs));
  PumpUiEvents();
  EXPECT_EQ(history->wnd.rosterChanges, 2);
}

TEST_F(MenuWindows, RosterChangesReachAHistoryOpenedByAnotherWindow) {
  // The contact panel (or a chat window) opens the dialog before the main
  // menu ever has; it still belongs to the main window.
  CWnd* parent = nullptr;
  // Replaces the fixture's factory to catch the parent it is given; this one logs nothing.
  neighbours::SetChatHistoryFactory([&](CWnd* p) -> IChatHistory* {
    parent = p;
    if (!history) history = std::make_unique<FakeHistory>();
    return history.get();
  });
  neighbours::SetMainWindow(dlg.get());
  // No parent is passed here, yet the factory must receive the main window as one.
  ASSERT_NE(neighbours::CreateChatHistory(nullptr), nullptr);
  EXPECT_EQ(parent, dlg.get());
  session->OnRosterItem("100200@mur", 7);
  EXPECT_TRUE(PumpUiUntil([&] { return history->wnd.rosterChanges == 1; }, testsupport::kLongWaitMs));
  // Once the dialog is gone nothing is sent.
  history->wnd.DestroyWindow();
  // DestroyWindow ends the window but not the C++ object, so the counter can still be read and
  // must stay at 1.
  session->OnRosterItem(nullptr, 0);
  PumpUiEvents();
  EXPECT_EQ(history->wnd.rosterChanges, 1);
}

// The online search runs the results modally with mode -1, without asking for criteria first.
TEST_F(MenuWindows, OnlineSearchAndSettings) {
  Menu(ID_MENU_FIND_ONLINE);
  Menu(ID_STATUS_SETTINGS);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"results.modal -1", "settings.modal"}));
}

// The same search hit is delivered in both cases. With answer 0 no results window is made and the
// row goes nowhere; with answer 1 the results are created and take it. The 0 case comes first,
// since the other leaves a fake that reports itself visible.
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
    session->OnSearchItem({.jid = "100200@mur", .nick = "小雅", .sex = 0, .age = 24});
    EXPECT_EQ(g_calls, c.calls);
  }
}

// The session holds a pointer to the flag and clears it when the vCard is taken. The pointer is
// withdrawn at the end, before the local variable goes out of scope.
TEST_F(MenuWindows, PendingSearchVcardGoesToTheResults) {
  bool pending = true;
  session->SetSearchVcardFlag(&pending);
  dlg->FindOnline();
  // Drops the "results.modal -1" entry of the opening, so that only the row is left to compare.
  g_calls.clear();
  session->OnVcard({.jid = "100705@mur", .sex = 2, .age = 19, .published = 0, .image = 0}, nullptr);
  EXPECT_FALSE(pending);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"row 100705@mur "}));
  session->SetSearchVcardFlag(nullptr);
}

}  // namespace

namespace {

TEST_F(MenuWindows, MainMenuTable) {
  // The menu offers every command of resource 205.
  std::vector<UINT> offered;
  // Takes the place of the popup and returns 0, meaning nothing chosen, so opening the menu runs
  // no command. It writes to a local of this test and is removed right after use.
  SetPopupMenuHandler([&](const PopupMenuRequest& r) -> UINT {
    offered = MenuCommands(*r.menu);
    SaveMenuPicture(*r.menu, "mainwnd_main_menu");
    return 0;
  });
  dlg->GetTopPanel()->SendMessage(kMsgMenuButton, 0, 0);
  SetPopupMenuHandler({});
  for (UINT id : {ID_MENU_POSITION, ID_MENU_MYSPACE, ID_MENU_HOME, ID_MENU_FRIENDS, ID_MENU_FIND_ONLINE,
                  ID_MENU_HISTORY, ID_MENU_LOGOFF, ID_MENU_HELP, ID_MENU_ABOUT, ID_MENU_EXIT})
    EXPECT_NE(std::find(offered.begin(), offered.end(), id), offered.end()) << id;

  std::vector<std::string> helpPages;
  // Installed before the table runs, so the single page expected further down also proves that
  // none of the table's commands opened help.
  SetHelpOpener([&](const std::string& page) {
    helpPages.push_back(page);
    return true;
  });
  // Logged off: the commands run, the two bottom buttons do nothing.
  struct Case {
    UINT id;
    bool message;  // sent as the button's own message rather than a command
    std::vector<std::string> calls;
    // Compared for real only when message is true; for commands the loop supplies 0 itself.
    LRESULT answer;
    const char* box;  // a question asked ("" none)
  } cases[] = {
      {ID_MENU_FIND_ONLINE, false, {"results.modal -1"}, 0, ""},
      {ID_MENU_HISTORY, false, {"history.make", "history.reset", "history.clearSearch", "history.reload"}, 0, ""},
      {ID_STATUS_SETTINGS, false, {"settings.modal"}, 0, ""},
      {kMsgSettings, true, {}, 0, ""},
      {kMsgAdd, true, {}, LRESULT(-1), ""},
      {ID_MENU_LOGOFF, false, {}, 0, ""},
      {ID_MENU_EXIT, false, {}, 0, "你真的要离开吗？"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    g_calls.clear();
    // A fresh recorder for each case, so the box count starts at zero. Answering "No" keeps the
    // exit command from ending the dialog the later cases still need.
    BoxRecorder boxes([](const MessageBoxRequest&) { return IDNO; });
    const LRESULT answer = c.message ? dlg->GetTopPanel()->SendMessage(c.id, 0, 0) : 0;
    if (!c.message) Menu(c.id);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(answer, c.answer);
    // An empty box text has a zero first character, so the case expects no box; any other text
    // expects exactly one.
    EXPECT_EQ(boxes.boxes.size(), *c.box ? 1u : 0u);
    if (*c.box) EXPECT_EQ(boxes.boxes[0].text, c.box);
  }
  EXPECT_TRUE(dlg->GetLoginPage()->IsWindowVisible());  // the log-off left the login page up
  EXPECT_EQ(dlg->EndResult(), -1);                       // "No" to leaving
  // Help opens the program's help page.
  Menu(ID_MENU_HELP);
  SetHelpOpener({});
  ASSERT_EQ(helpPages.size(), 1u);
  EXPECT_NE(helpPages[0].find("zavi.html"), std::string::npos);
  // F1 in the main window asks for the same help.
  helpPages.clear();
  SetHelpOpener([&](const std::string& page) {
    helpPages.push_back(page);
    return true;
  });
  dlg->SendMessage(WM_HELP, 0, 0);
  SetHelpOpener({});
  EXPECT_EQ(helpPages.size(), 1u);
}

// The handler corrects the rectangle in place through the LPARAM. The first one, 50 by 100, grows
// to the minimum size with its top left corner kept at 100,100.
TEST_F(MenuWindows, SizingKeepsTheMainWindowInBounds) {
  const CRect work = GetWorkArea();
  RECT r{100, 100, 150, 200};
  dlg->SendMessage(kMsgSizing, shell::kSizeBottomRight, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(CRect(r), CRect(100, 100, 100 + kMainMinWidth, 100 + kMainMinHeight));
  // 50 too wide and 50 too high: both excesses are cut to the work area's size, and the corner
  // stays at 0,0 even though the left edge is the one dragged.
  r = RECT{0, 0, work.Width() + 50, work.Height() + 50};
  dlg->SendMessage(kMsgSizing, shell::kSizeLeft, reinterpret_cast<LPARAM>(&r));
  EXPECT_EQ(CRect(r), CRect(0, 0, work.Width(), work.Height()));
}

TEST_F(MenuWindows, PanelTooltips) {
  FunctionVessel& panel = *dlg->GetTopPanel();
  panel.MoveWindow(0, 0, 280, 500);
  panel.SetSignature("a&b");
  panel.grab();  // painted: the areas are known
  const CRect sign = panel.SignArea();
  ASSERT_FALSE(sign.IsRectEmpty());
  // The signature's centre gives its tool id, 4001; a point outside the tool areas gives -1.
  EXPECT_EQ(panel.OnToolHitTest(sign.CenterPoint(), nullptr), 4001);
  EXPECT_EQ(panel.OnToolHitTest(CPoint(1, 300), nullptr), -1);
  // The signature's ampersand comes back doubled, because a tooltip takes a single one as a prefix
  // mark. An empty signature gives the prompt instead. With TTF_IDISHWND the id is a window
  // handle, so 4001 no longer means the signature and the request is left alone.
  struct Case {
    const char* signature;
    UINT_PTR id;
    UINT flags;
    const char* text;  // nullptr: not answered
  } cases[] = {
      {"a&b", 4001, 0, "a\r&&b"},
      {"", 4001, 0, "<请输入个人信息>"},
      {"a&b", 0, 0, "点击修改位置"},
      {"a&b", 4001, TTF_IDISHWND, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    panel.SetSignature(c.signature);
    // Zeroed, so a text pointer still null after the message means the panel did not answer.
    NMTTDISPINFOA a{};
    a.hdr.idFrom = c.id;
    a.hdr.code = TTN_NEEDTEXTA;
    a.uFlags = c.flags;
    panel.SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&a));
    if (c.text) EXPECT_STREQ(a.lpszText, c.text);
    else EXPECT_EQ(a.lpszText, nullptr);
  }
  // The wide form of the request must be answered too, with the same text as the narrow one for id
  // 0, here in UTF-16.
  NMTTDISPINFOW w{};
  w.hdr.idFrom = 0;
  w.hdr.code = TTN_NEEDTEXTW;
  panel.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&w));
  ASSERT_NE(w.lpszText, nullptr);
  EXPECT_EQ(std::u16string(w.lpszText), u"点击修改位置");
}

}  // namespace
