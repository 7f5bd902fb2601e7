// What a session leaves behind, through the main window the program builds:
// two accounts in a row in one program (each piece of state the first
// session made is gone at its log-off and never reaches the second), the
// history window's 删除 after such a change, 上线 after 脱机 and the
// account's lock, the exit road and SIGTERM while the history can keep
// messages nowhere, and two runs in a row on one data folder.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/chat/history/ChatRecordDlg.h"
#include "app/session/ChatHost.h"
#include "app/session/Neighbours.h"
#include "app/shell/TitleBox.h"
#include "app/store/AccountLock.h"
#include "app/store/RecordDB.h"
#include "app/uikit/ListCtrl.h"
#include "app/uikit/TreeCtrl.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/RecordingWindows.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/store/FailingDisk.h"
#include "tests/support/xmpp/XmppTestSupport.h"

using namespace mainwndtest;

namespace {

// Whether a box whose text holds part (GBK) was shown.
bool Told(const BoxRecorder& boxes, const std::string& part) {
  for (const MessageBoxRequest& b : boxes.boxes)
    if (b.text.find(part) != std::string::npos) return true;
  return false;
}

// Rows of a user's record.db, read from outside the program.
int StoredRows(const std::string& user) {
  CloseRecordDatabases();
  const std::string path = RecordDbPath(user);
  if (!PathExists(path)) return 0;
  sqlite3* db = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(NativePath(path).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from record", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      rows = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

// The search's windows: criteria that always say OK, and a results window
// that shows its rows.
class ShownResults : public ISearchResults {
 public:
  CWnd* GetWnd() override { return &wnd; }
  int DoModal(int) override { return 1; }
  void Create(int) override {
    wnd.CreateEx(0, "results", WS_POPUP, RECT{0, 0, 60, 60}, nullptr, 0);
    wnd.ShowWindow(SW_SHOWNOACTIVATE);
  }
  bool IsVisible() override { return wnd.m_hWnd && wnd.IsWindowVisible(); }
  void FormatContactSearchResults(const VcardInfo& hit) override { rows.push_back(hit.jid); }
  CWnd wnd;
  std::vector<std::string> rows;
};
class OkCriteria : public ISearchCriteria {
 public:
  void ResetCriteria() override {}
  int DoModal() override { return 1; }
  int GetSearchKind() override { return 1; }
};

class Boundaries : public MainWindow {
 protected:
  void SetUp() override {
    // The held file of these accounts is the test's own.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) oldRun_ = run, hadRun_ = true;
    setenv("XDG_RUNTIME_DIR", runDir.path().c_str(), 1);
    site.xmpp.SetRoster("10002", {{"10001@mur", U8(u8"小明"), U8(u8"朋友")}}, 1);
    SetChatEmoticons(&emoticons);
    RegisterChatWindows();
    MainWindow::SetUp();
    views.Install();
    neighbours::SetContactCardFactory([this] { return std::unique_ptr<IContactCard>(new RecordingCard(&cardLog)); });
    neighbours::SetSearchCriteriaFactory([] { return std::unique_ptr<ISearchCriteria>(new OkCriteria); });
    neighbours::SetSearchResultsFactory([this] {
      auto made = std::make_unique<ShownResults>();
      results = made.get();
      return std::unique_ptr<ISearchResults>(std::move(made));
    });
  }
  void TearDown() override {
    if (dlg) dlg->DetachAll();
    views.made.clear();
    MainWindow::TearDown();
    SetChatEmoticons(nullptr);
    neighbours::Reset();
    if (hadRun_) setenv("XDG_RUNTIME_DIR", oldRun_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }
  // The program ends and starts again on the same folder: a new session
  // and main window, shown.
  void Restart() {
    dlg->DetachAll();
    dlg.reset();
    session.reset();
    session = std::make_unique<Session>(GetDataFolder());
    dlg = std::make_unique<CMurmoraDlg>(*session);
    program::BindMainWindow(dlg.get(), session.get());
    ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
    dlg->ShowWindow(SW_SHOW);
    PumpUiEvents();
  }
  void LogIn(const char* number, const char* password) {
    // With a stored account the form offers the stored numbers instead.
    dlg->GetLoginPage()->Form().SetDlgItemText(IDC_LOGIN_NUMBER, number);
    TypeLogin(number, password);
    ASSERT_TRUE(LoggedIn()) << number;
    ASSERT_TRUE(site.xmpp.WaitForAvailable(number)) << number;
  }
  void LogOff(const char* number) {
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone(number)) << number;
    PumpUiEvents();
  }
  // A chat message from `from` to the logged-in user, as the client reads it.
  void Receive(const std::string& from, const std::string& to, const char8_t* body) {
    g_xmpp_client.Parse(xmpptest::Xml("<message from='" + from + "@mur/win' to='" + to +
                                      "@mur/win' type='chat'><body>" + U8(body) + "</body></message>"));
  }
  CChatRecordDlg* History() {
    const HWND wnd = neighbours::ChatHistoryWindow();
    return wnd ? dynamic_cast<CChatRecordDlg*>(CWnd::FromHandle(wnd)) : nullptr;
  }
  // The peer's records in the history window, as a chat window's
  // "聊天记录" opens them.
  CChatRecordDlg& OpenHistoryOf(const char* peer) {
    neighbours::ChatHost().OpenHistory(CJabberID(peer));
    CChatRecordDlg* h = History();
    EXPECT_NE(h, nullptr);
    return *h;
  }
  // The history window as the main menu's 查看聊天记录 opens it.
  CChatRecordDlg& OpenHistoryFromMenu() {
    dlg->OpenHistory();
    PumpUiEvents();
    CChatRecordDlg* h = History();
    EXPECT_TRUE(h && h->IsWindowVisible());
    return *h;
  }
  std::string TrayTip() {
    const NOTIFYICONDATA* tray = FindTrayIcon(dlg->m_hWnd, 128);
    return tray ? std::string(tray->szTip) : std::string("<none>");
  }
  static int Rows(CChatRecordDlg& h) { return h.Records() ? h.Records()->GetItemCount() : -1; }

  testsupport::TempDir runDir;
  std::string oldRun_;
  bool hadRun_ = false;
  BrowManage emoticons;
  RecordingViews views;
  std::vector<std::string> cardLog;
  ShownResults* results = nullptr;  // owned by the main window
};

// Two accounts in a row in one program: what the first session made, where
// it must be gone at the log-off, and that the second does not find it.
TEST_F(Boundaries, NothingOfOneAccountsSessionReachesTheNext) {
  BoxRecorder boxes;
  struct Row {
    const char* name;
    std::function<void()> make;         // while 10001 is logged in
    std::function<bool()> held;         // the state exists
    std::function<bool()> gone;         // checked at the log-off and in the next session
    bool nextToo = true;                // false: the next session sets it anew
  };
  const std::vector<Row> rows = {
      {"history window: rows, pages, peer",
       [&] {
         Receive("10002", "10001", u8"给小明的");
         OpenHistoryOf("10002@mur");
       },
       [&] {
         CChatRecordDlg* h = History();
         return h && h->IsWindowVisible() && Rows(*h) == 1 && h->Pager().Loaded() == 1 && !h->m_strPeer.empty();
       },
       [&] {
         CChatRecordDlg* h = History();
         return h && !h->IsWindowVisible() && Rows(*h) == 0 && h->Pager().Loaded() == 0 && h->m_strPeer.empty() &&
                h->Contacts()->GetItemCount() == 0;
       }},
      {"contact card",
       [&] { dlg->ShowContactCard("10002@mur", nullptr, 0); },
       [&] {
         return PumpUiUntil([&] { return dlg->ContactCard() && dlg->ContactCard()->GetWnd()->IsWindowVisible(); },
                            testsupport::kLongWaitMs);
       },
       [&] { return !dlg->ContactCard()->GetWnd()->IsWindowVisible(); }},
      {"search results",
       [&] {
         dlg->FindContact();
         session->OnSearchItem({.jid = "100200@mur", .nick = "x", .sex = 0, .age = 24});
       },
       [&] { return results && results->IsVisible() && results->rows.size() == 1; },
       [&] { return results && !results->wnd.m_hWnd; }},
      {"slide-in of a received message",
       [&] {
         g_user_record.MsgPromptType = 1;
         g_user_record.SubMsgPromptType = 2;
         Receive("10002", "10001", u8"滑出来");
       },
       [&] { return dlg->NoticeSlot(1)->m_hWnd && dlg->NoticeSlot(1)->IsWindowVisible(); },
       [&] { return !dlg->NoticeSlot(1)->IsWindowVisible() && dlg->NoticeSlot(1)->Count() == 0; }},
      {"pending conversations", [] {}, [&] { return dlg->PendingCount() > 0; },
       [&] { return dlg->PendingCount() == 0; }},
      {"records the store holds for the session", [] {},
       [&] { return session->MessageStore().CachedCount() > 0; },
       [&] { return session->MessageStore().CachedCount() == 0; }},
      {"the session's login answers", [] {}, [&] { return session->RosterLoaded(); },
       [&] { return !session->RosterLoaded(); }, false},
      {"the tray's tip naming the account", [] {}, [&] { return TrayTip() == "Zavi(10001)"; },
       [&] { return TrayTip() != "Zavi(10001)"; }},
      {"the account's lock", [] {}, [&] { return dlg->ClaimedAccount() == "10001"; },
       [&] {
         AccountLock other;
         return dlg->ClaimedAccount() != "10001" && other.Take("10001") == AccountLock::kTaken;
       }},
  };

  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  for (const Row& r : rows) {
    r.make();
    PumpUiEvents();
    EXPECT_TRUE(r.held()) << r.name;
  }
  ASSERT_NO_FATAL_FAILURE(LogOff("10001"));
  for (const Row& r : rows) EXPECT_TRUE(r.gone()) << "at the log-off: " << r.name;
  ASSERT_NO_FATAL_FAILURE(LogIn("10002", "pw2"));
  for (const Row& r : rows)
    if (r.nextToo) {
      EXPECT_TRUE(r.gone()) << "in the next account's session: " << r.name;
    }
  SavePicture(*dlg, "boundaries_next_account");
}

// The history window opened by the next account shows that account's
// records, and its 删除 removes them from that account's record.db only.
TEST_F(Boundaries, TheNextAccountsHistoryDeletesOnlyItsOwnRecords) {
  BoxRecorder boxes;
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  Receive("10002", "10001", u8"一");
  Receive("10002", "10001", u8"二");
  CChatRecordDlg& first = OpenHistoryOf("10002@mur");
  ASSERT_EQ(Rows(first), 2);
  ASSERT_NO_FATAL_FAILURE(LogOff("10001"));
  const int firstAccountRows = StoredRows("10001");
  ASSERT_EQ(firstAccountRows, 2);

  ASSERT_NO_FATAL_FAILURE(LogIn("10002", "pw2"));
  Receive("10001", "10002", u8"三");
  ASSERT_EQ(History(), &first) << "one history window for the program's life";
  EXPECT_FALSE(first.IsWindowVisible());
  CChatRecordDlg& next = OpenHistoryOf("10001@mur");
  ASSERT_TRUE(next.IsWindowVisible());
  ASSERT_EQ(Rows(next), 1);
  EXPECT_NE(next.Records()->GetItemText(0, 4).find("三"), std::string::npos) << next.Records()->GetItemText(0, 4);
  SavePicture(next, "boundaries_history_next_account");
  next.Records()->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  next.OnDeleteRecords();
  EXPECT_EQ(Rows(next), 0);
  ASSERT_NO_FATAL_FAILURE(LogOff("10002"));
  EXPECT_EQ(StoredRows("10002"), 0);
  EXPECT_EQ(StoredRows("10001"), firstAccountRows);
}

// 上线 after 脱机 logs in only once this program holds the account again;
// the lock goes at the log-off.
TEST_F(Boundaries, GoingOnlineAgainTakesTheAccountsLockFirst) {
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDYES; });
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  FunctionVessel& panel = *dlg->GetTopPanel();
  panel.RunCommand(ID_STATUS_OFFLINE);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  AccountLock otherProgram;
  ASSERT_EQ(otherProgram.Take("10001"), AccountLock::kTaken) << "脱机 lets the account go";

  boxes.boxes.clear();
  panel.RunCommand(ID_STATUS_ONLINE);
  EXPECT_TRUE(boxes.Has("Zavi号 10001 已经在本机的另一个Zavi中登录，请在那里使用。"));
  EXPECT_EQ(panel.GetShowState(), 0);
  EXPECT_FALSE(site.xmpp.WaitForLogin("10001", 300));
  EXPECT_EQ(g_xmpp_client.GetMurState(), 0);

  otherProgram.Release();
  panel.RunCommand(ID_STATUS_ONLINE);
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  EXPECT_EQ(dlg->ClaimedAccount(), "10001");
  int holder = 0;
  EXPECT_EQ(otherProgram.Take("10001", &holder), AccountLock::kHeld);
  ASSERT_NO_FATAL_FAILURE(LogOff("10001"));
  EXPECT_EQ(otherProgram.Take("10001"), AccountLock::kTaken);
}

// Messages that neither record.db nor the held file takes: the exit road
// says how many before leaving and lets the user stay; SIGTERM writes it to
// the standard error.
TEST_F(Boundaries, LeavingWithMessagesThatCannotBeKeptIsTold) {
  static const char kQuestion[] = "你真的要离开吗？";
  const std::string kLoss = "有 20 条消息没能保存到聊天记录中";
  const struct Case {
    const char* name;
    bool stay;    // the answer to the loss: stay
    bool signal;  // SIGTERM instead of the menu
  } cases[] = {
      {"the user stays, frees the disk, leaves", true, false},
      {"the user leaves anyway", false, false},
      {"SIGTERM", false, true},
  };
  bool leave = true;
  BoxRecorder boxes([&](const MessageBoxRequest& b) {
    if (b.text == kQuestion) return IDYES;
    if (b.text.find(kLoss) != std::string::npos) return leave ? IDYES : IDNO;
    return IDOK;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Restart());
    ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
    const int before = StoredRows("10001");
    auto disk = std::make_unique<FailingDisk>();
    disk->FailWrites(SQLITE_FULL);
    for (int i = 0; i < 20; ++i) Receive("10002", "10001", u8"满");
    ASSERT_EQ(session->MessageStore().KeptCount(), 20u);

    boxes.boxes.clear();
    if (c.signal) {
      testing::internal::CaptureStderr();
      dlg->ExitNow();
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_NE(err.find(U8(u8"有 20 条消息没能保存到聊天记录中，已经丢失")), std::string::npos) << err;
    } else {
      if (c.stay) {
        leave = false;
        dlg->Logoff(1);
        ASSERT_TRUE(Told(boxes, kLoss)) << "the count is told before leaving";
        EXPECT_EQ(dlg->EndResult(), -1);
        EXPECT_FALSE(dlg->ExitRequested());
        EXPECT_EQ(g_xmpp_client.GetMurState(), 2);
        EXPECT_EQ(session->MessageStore().KeptCount(), 20u) << "nothing is lost by asking";
        // The disk has room again: the exit keeps them, and asks nothing more.
        disk->Heal();
        boxes.boxes.clear();
      }
      leave = true;
      dlg->Logoff(1);
      EXPECT_TRUE(boxes.Has(kQuestion));
      EXPECT_EQ(Told(boxes, kLoss), !c.stay);
      EXPECT_TRUE(dlg->ExitRequested());
    }
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
    disk.reset();
    EXPECT_EQ(StoredRows("10001"), before + (c.stay ? 20 : 0));
  }
}

// Two runs in a row on one data folder: what the first could not store
// goes into the history in the second, whose windows start empty.
TEST_F(Boundaries, TheNextRunOnTheFolderStoresWhatTheFirstHeld) {
  BoxRecorder boxes;
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  ASSERT_EQ(StoredRows("10001"), 0);
  {
    // record.db refuses, the held file in the runtime folder takes them.
    FailingDisk disk;
    disk.OnlyFilesNamed("record.db");
    disk.FailWrites(SQLITE_FULL);
    for (const char8_t* body : {u8"甲", u8"乙", u8"丙"}) Receive("10002", "10001", body);
    ASSERT_EQ(session->MessageStore().KeptCount(), 3u);
    dlg->ExitNow();
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
  }
  EXPECT_EQ(StoredRows("10001"), 0);
  EXPECT_TRUE(PathExists(HeldRecordsPath("10001")));
  ASSERT_NO_FATAL_FAILURE(Restart());
  EXPECT_EQ(dlg->ClaimedAccount(), "") << "no lock before a login";
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  EXPECT_EQ(StoredRows("10001"), 3);
  EXPECT_FALSE(PathExists(HeldRecordsPath("10001")));
  CChatRecordDlg& h = OpenHistoryOf("10002@mur");
  EXPECT_EQ(Rows(h), 3);
}

}  // namespace

namespace {

// The leaf of that text anywhere below item's children (depth first), each
// closed group opened on the way as the user opens it.
HTREEITEM LeafNamed(CTreeCtrl& tree, HTREEITEM parent, const std::string& text) {
  for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c)) {
    if (!tree.ItemHasChildren(c) && tree.GetItemText(c) == text) return c;
    if (tree.ItemHasChildren(c) && !tree.GetItemState(c, TVIS_EXPANDED)) tree.ExpandByUser(c, TVE_EXPAND);
    if (HTREEITEM hit = LeafNamed(tree, c, text)) return hit;
  }
  return nullptr;
}
int ImageOf(CTreeCtrl& tree, HTREEITEM item) {
  int image = -1, selected = -1;
  tree.GetItemImage(item, image, selected);
  return image;
}
int RowOfNumber(CListCtrl& list, const std::string& number) {
  for (int i = 0; i < list.GetItemCount(); ++i)
    if (list.GetItemText(i, 1) == number) return i;
  return -1;
}

// What the service sends, as the client reads it, and what it shows.
void InjectStanza(const std::string& utf8) {
  g_xmpp_client.Parse(xmpptest::Xml(utf8));
  PumpUiEvents();
}

}  // namespace

// 查看聊天记录 again and again from the main menu while the roster changes
// between two openings (presence and a resource, a contact added, one
// removed, another account): each opening shows the roster as it is then,
// and acts on the addresses it holds then.
TEST_F(Boundaries, EveryHistoryOpeningShowsTheRosterAsItIsThen) {
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  auto item = [](const char* number, const char8_t* nick, const char* subscription) {
    return "<item jid='" + std::string(number) + "@mur' name='" + U8(nick) + "' subscription='" + subscription +
           "'><group>" + U8(u8"同学") + "</group></item>";
  };
  auto push = [&](const std::string& items) {
    InjectStanza("<iq type='set'><query xmlns='jabber:iq:roster'>" + items + "</query></iq>");
  };
  push(item("30001", u8"阿明", "both") + item("30002", u8"小雅", "both"));
  InjectStanza("<presence from='30001@mur/pc'/>");
  CChatRecordDlg* h = &OpenHistoryFromMenu();
  CTreeCtrl* tree = h->Tree();
  HTREEITEM ming = LeafNamed(*tree, TVI_ROOT, "阿明"), ya = LeafNamed(*tree, TVI_ROOT, "小雅");
  ASSERT_TRUE(ming && ya);
  const int online = ImageOf(*tree, ming), offline = ImageOf(*tree, ya);
  ASSERT_NE(online, offline);
  h->ShowWindow(SW_HIDE);

  // Presence alone: 阿明 off and back on another resource, 小雅 on.
  InjectStanza("<presence from='30001@mur/pc' type='unavailable'/>");
  InjectStanza("<presence from='30001@mur/phone'/>");
  InjectStanza("<presence from='30002@mur/pc'/>");
  InjectStanza("<presence from='30002@mur/pc' type='unavailable'/>");
  InjectStanza("<presence from='30002@mur/pad'/>");
  h = &OpenHistoryFromMenu();
  tree = h->Tree();
  ming = LeafNamed(*tree, TVI_ROOT, "阿明");
  ya = LeafNamed(*tree, TVI_ROOT, "小雅");
  ASSERT_TRUE(ming && ya);
  EXPECT_EQ(ImageOf(*tree, ming), online);
  EXPECT_EQ(ImageOf(*tree, ya), online);
  InjectStanza("<presence from='30001@mur/phone' type='unavailable'/>");
  h->ShowWindow(SW_HIDE);
  h = &OpenHistoryFromMenu();
  tree = h->Tree();
  EXPECT_EQ(ImageOf(*tree, LeafNamed(*tree, TVI_ROOT, "阿明")), offline);
  EXPECT_EQ(ImageOf(*tree, LeafNamed(*tree, TVI_ROOT, "小雅")), online);
  // The contacts list's 取消订阅 goes to the address the roster holds now.
  CListCtrl* contacts = h->Contacts();
  const int yaRow = RowOfNumber(*contacts, "30002");
  ASSERT_GE(yaRow, 0);
  h->RunContactCommand(history::kCmdUnsubscribe, yaRow);
  auto sentTo = [&](const std::string& to) {
    for (const std::string& s : site.xmpp.Stanzas("10001"))
      if (s.find("unsubscribe") != std::string::npos && s.find("'" + to + "'") != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(PumpUiUntil([&] { return sentTo("30002@mur/pad"); }, testsupport::kLongWaitMs));
  EXPECT_FALSE(sentTo("30002@mur/pc"));
  h->ShowWindow(SW_HIDE);

  // A contact added and one removed.
  push(item("30003", u8"阿强", "both"));
  push("<item jid='30001@mur' subscription='remove'/>");
  h = &OpenHistoryFromMenu();
  tree = h->Tree();
  EXPECT_EQ(LeafNamed(*tree, TVI_ROOT, "阿明"), nullptr);
  EXPECT_NE(LeafNamed(*tree, TVI_ROOT, "阿强"), nullptr);
  EXPECT_EQ(RowOfNumber(*h->Contacts(), "30001"), -1);
  EXPECT_GE(RowOfNumber(*h->Contacts(), "30003"), 0);

  // Another account: its own roster only.
  ASSERT_NO_FATAL_FAILURE(LogOff("10001"));
  ASSERT_NO_FATAL_FAILURE(LogIn("10002", "pw2"));
  h = &OpenHistoryFromMenu();
  tree = h->Tree();
  EXPECT_EQ(LeafNamed(*tree, TVI_ROOT, "小雅"), nullptr);
  EXPECT_EQ(LeafNamed(*tree, TVI_ROOT, "阿强"), nullptr);
  EXPECT_NE(LeafNamed(*tree, TVI_ROOT, "小明"), nullptr);
}

// 查看聊天记录 on a roster of several groups: a closed group shows its button
// and, opened from the keyboard or as a click opens it, its contacts with
// their presence as it is then and without those deleted in the window
// meanwhile; opened for one contact of a group not opened yet, the window
// shows that contact chosen.
TEST_F(Boundaries, HistoryGroupsShowTheirContactsAsTheyAreWhenOpened) {
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  auto item = [](const char* number, const char8_t* nick, const char8_t* group) {
    return "<item jid='" + std::string(number) + "@mur' name='" + U8(nick) + "' subscription='both'><group>" +
           U8(group) + "</group></item>";
  };
  InjectStanza("<iq type='set'><query xmlns='jabber:iq:roster'>" + item("30001", u8"阿明", u8"同学") +
         item("30002", u8"小雅", u8"同学") + item("30003", u8"阿强", u8"同事") + item("30004", u8"老王", u8"同事") +
         item("30005", u8"小李", u8"老乡") + item("30006", u8"老张", u8"老乡") + item("30007", u8"阿姨", u8"家人") +
         "</query></iq>");
  InjectStanza("<presence from='30001@mur/pc'/>");
  auto child = [](CTreeCtrl& tree, HTREEITEM parent, const std::string& text) -> HTREEITEM {
    for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c))
      if (tree.GetItemText(c) == text) return c;
    return nullptr;
  };
  CChatRecordDlg* h = &OpenHistoryFromMenu();
  CTreeCtrl* tree = h->Tree();
  const HTREEITEM contacts = tree->GetRootItem();
  for (const char* group : {"同学", "同事", "老乡", "家人"}) {
    const HTREEITEM g = child(*tree, contacts, group);
    ASSERT_TRUE(g) << group;
    EXPECT_TRUE(tree->ItemHasChildren(g)) << group;
    EXPECT_FALSE(tree->GetItemState(g, TVIS_EXPANDED)) << group;
  }
  const int online = ImageOf(*tree, LeafNamed(*tree, contacts, "阿明"));
  const int offline = ImageOf(*tree, LeafNamed(*tree, contacts, "小雅"));
  ASSERT_NE(online, offline);
  h->ShowWindow(SW_HIDE);

  // 阿强 comes online while the window is hidden; his group opens from the
  // keyboard afterwards.
  InjectStanza("<presence from='30003@mur/pc'/>");
  h = &OpenHistoryFromMenu();
  tree = h->Tree();
  const HTREEITEM colleagues = child(*tree, contacts, "同事");
  ASSERT_TRUE(colleagues);
  tree->SelectItem(colleagues);
  EXPECT_TRUE(tree->HandleKeyDown(VK_RIGHT));
  EXPECT_TRUE(tree->GetItemState(colleagues, TVIS_EXPANDED));
  ASSERT_TRUE(child(*tree, colleagues, "阿强") && child(*tree, colleagues, "老王"));
  EXPECT_EQ(ImageOf(*tree, child(*tree, colleagues, "阿强")), online);
  EXPECT_EQ(ImageOf(*tree, child(*tree, colleagues, "老王")), offline);
  EXPECT_TRUE(tree->HandleKeyDown(VK_RIGHT));
  EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), "阿强");

  // 小李 deleted in the contacts list before his group was opened: opened
  // as a click opens it, the group shows 老张 alone.
  CListCtrl* list = h->Contacts();
  const int liRow = RowOfNumber(*list, "30005");
  ASSERT_GE(liRow, 0);
  list->SetItemState(liRow, LVIS_SELECTED, LVIS_SELECTED);
  h->OnDeleteContacts();
  const HTREEITEM townsfolk = child(*tree, contacts, "老乡");
  ASSERT_TRUE(townsfolk);
  EXPECT_TRUE(tree->ItemHasChildren(townsfolk));
  EXPECT_TRUE(tree->ExpandByUser(townsfolk, TVE_EXPAND));
  EXPECT_EQ(child(*tree, townsfolk, "小李"), nullptr);
  EXPECT_NE(child(*tree, townsfolk, "老张"), nullptr);
  h->ShowWindow(SW_HIDE);

  // Opened for 阿姨, whose group was never opened: she is the one chosen.
  h = &OpenHistoryOf("30007@mur");
  tree = h->Tree();
  const HTREEITEM chosen = tree->GetSelectedItem();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(tree->GetItemText(chosen), "阿姨");
  EXPECT_EQ(tree->GetItemText(tree->GetParentItem(chosen)), "家人");
  EXPECT_TRUE(tree->GetItemState(tree->GetParentItem(chosen), TVIS_EXPANDED));
}
