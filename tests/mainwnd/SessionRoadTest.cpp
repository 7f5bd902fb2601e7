// Roads of a logged-in session through the real main window and its
// contact panel: the blacklist out and back, senders that may not reach
// the user, the question of a protected contact, the own location in the
// presence, a lost connection after a logged-in-elsewhere notice, a dead
// polling session, a refused login, error answers without a text, and the
// signature editor losing the focus.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/chat/ChatWindows.h"
#include "app/contacts/ContactDlg.h"
#include "app/contacts/ContactList.h"
#include "app/contacts/ContactMenus.h"
#include "app/contacts/search/SearchFolder.h"
#include "app/session/ChatHost.h"
#include "app/session/Globals.h"
#include "app/session/PendingMsgList.h"
#include "app/session/ShellHelpers.h"
#include "app/store/RecordDB.h"
#include "app/ui/Controls.h"
#include "app/ui/Menu.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/RecordingWindows.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "core/ServiceConfig.h"
#include "platform/Clock.h"
#include "xmpp/RosterCache.h"
#include "xmpp/RosterCacheFile.h"
#include "xmpp/XMPPTypes.h"

using namespace mainwndtest;

namespace {

std::string Str(const char* s) { return s ? s : ""; }

class SessionRoad : public MainWindow {
 protected:
  void SetUp() override {
    contacts::InstallContactPanel(&g_xmpp_client);
    MainWindow::SetUp();
    views.Install();
    SetSystemTrayPresence(1);
    // The service's blacklist, answered and pushed as the service does.
    site.xmpp.SetIqAnswerer([this](const std::string&, iks* iq) -> std::string {
      iks* query = iks_first_tag(iq);
      if (Str(iks_find_attrib(query, "xmlns")) != "jabber:iq:black") return "";
      const std::string id = Str(iks_find_attrib(iq, "id"));
      std::lock_guard<std::mutex> lock(mu);
      if (Str(iks_find_attrib(iq, "type")) != "set") {
        std::string x = "<iq type='result' id='" + id + "'><query xmlns='jabber:iq:black'>";
        for (const auto& n : blacklist) x += "<item jid='" + n + "@mur'/>";
        return x + "</query></iq>";
      }
      std::string items;
      for (iks* item = iks_first_tag(query); item; item = iks_next_tag(item)) {
        const std::string number = CJabberID(iks_find_attrib(item, "jid")).User();
        const bool remove = Str(iks_find_attrib(item, "action")) == "remove";
        blacklist.erase(std::remove(blacklist.begin(), blacklist.end(), number), blacklist.end());
        if (!remove) blacklist.push_back(number);
        items += "<item jid='" + number + "@mur'" + (remove ? " action='remove'" : "") + "/>";
      }
      return "<iq type='result' id='" + id + "'/><iq type='set' id='blackpush'><query xmlns='jabber:iq:black'>" +
             items + "</query></iq>";
    });
  }
  void TearDown() override {
    SetPopupMenuHandler(nullptr);
    dlg->DetachAll();
    views.made.clear();
    MainWindow::TearDown();
    SetSystemTrayPresence(-1);
    neighbours::Reset();
  }
  void LogIn() {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    // The blacklist the service keeps has arrived.
    ASSERT_TRUE(PumpUiUntil([&] { return Panel().PaneTitleText(2) == "  黑名单(1)"; }, testsupport::kLongWaitMs))
        << Panel().PaneTitleText(2);
  }
  void Inject(const std::string& utf8) { g_xmpp_client.Parse(xmpptest::Xml(utf8)); }
  CContactDlg& Panel() {
    auto* panel = dynamic_cast<CContactDlg*>(neighbours::MainWindow().ContactPanel().GetWnd());
    EXPECT_NE(panel, nullptr);
    return *panel;
  }
  // The tree line of a roster contact (its group opened), or null.
  DWORD IdOfContact(const char* jid) {
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    const int index = roster->Find(jid, 0);
    return index < 0 ? 0 : roster->GetID(index);
  }
  HTREEITEM ContactLine(const char* jid) {
    CContactList* tree = Panel().Tree(0);
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    const int index = roster->Find(jid, 0);
    if (index < 0) return nullptr;
    for (HTREEITEM g = tree->GetRootItem(); g; g = tree->GetNextSiblingItem(g)) tree->Expand(g, TVE_EXPAND);
    PumpUiEvents();
    return tree->Model().FindItemByData(nullptr, roster->GetID(index));
  }
  // Right-clicks the line of a pane's tree as the user does, and picks the
  // command from its menu.
  void RightClick(int pane, HTREEITEM line, UINT command) {
    CContactList* tree = Panel().Tree(pane);
    ASSERT_NE(line, nullptr);
    tree->SelectItem(line);
    CRect rc;
    ASSERT_TRUE(tree->GetItemRect(line, &rc, TRUE));
    SetPopupMenuHandler([command](const PopupMenuRequest&) { return command; });
    const QPoint at = tree->mapTo(dlg.get(), QPoint(rc.left + 10, rc.top + rc.Height() / 2));
    // The user picks the line, then opens its menu.
    QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, at);
    PumpUiEvents();
    QTest::mouseClick(dlg->windowHandle(), Qt::RightButton, {}, at);
    PumpUiEvents();
  }
  size_t Stored(int type) {
    CRecordDB db;
    if (!db.Open("10001", nullptr)) return 0;
    std::vector<int> ids;
    db.ListByFlagType(ids, kRecordFlagNew, type);
    return ids.size();
  }

  RecordingViews views;
  std::mutex mu;
  std::vector<std::string> blacklist{"10009"};
};

}  // namespace

TEST_F(SessionRoad, TheContactsTabsPanelIsTheOneTheOtherWindowsReach) {
  IContactPanel& panel = neighbours::MainWindow().ContactPanel();
  ASSERT_NE(dynamic_cast<CContactDlg*>(panel.GetWnd()), nullptr);
  EXPECT_EQ(panel.GetWnd(), dlg->GetTopPanel()->Tabs().FindTabWindow(101));
  EXPECT_EQ(&dlg->ContactPanel(), &panel);
}

TEST_F(SessionRoad, BlacklistAFriendAndTakeHimBack) {
  BoxRecorder yes([](const MessageBoxRequest&) { return IDYES; });
  LogIn();
  // "移动至黑名单" on 小红: the service's push fills the pane; he stays a
  // friend, in his group, and the group stays open.
  const DWORD id = g_xmpp_client.GetRoster()->GetID(g_xmpp_client.GetRoster()->Find("10002@mur", 0));
  RightClick(0, ContactLine("10002@mur"), contacts::kCmdBlacklist);
  EXPECT_TRUE(yes.Has("确定将 小红 加入到黑名单"));
  ASSERT_TRUE(PumpUiUntil([&] { return Panel().PaneTitleText(2) == "  黑名单(2)"; }, testsupport::kLongWaitMs))
      << Panel().PaneTitleText(2);
  CContactList* friends = Panel().Tree(0);
  HTREEITEM kept = friends->Model().FindItemByData(nullptr, id);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(friends->GetItemState(friends->GetParentItem(kept), TVIS_EXPANDED));
  EXPECT_EQ(friends->GetItemText(friends->GetParentItem(kept)).rfind("朋友 (", 0), 0u);
  SavePicture(*dlg, "mainwnd_blacklist");
  // His messages no longer reach the user.
  const size_t stored = Stored(kRecordTypeChat);
  Inject(U8(u8"<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>放我出来</body></message>"));
  EXPECT_EQ(Stored(kRecordTypeChat), stored);
  EXPECT_EQ(dlg->PendingCount(), 0);
  // "从黑名单中删除": the user opens the blacklist pane, and the entry
  // leaves it again.
  CWnd* caption = Panel().Stack()->GetPaneCaption(2);
  ASSERT_NE(caption, nullptr);
  QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, caption->mapTo(dlg.get(), caption->rect().center()));
  PumpUiEvents();
  SavePicture(*dlg, "mainwnd_blacklist_pane");
  CContactList* blocked = Panel().Tree(2);
  HTREEITEM line = nullptr;
  for (HTREEITEM i = blocked->GetRootItem(); i; i = blocked->GetNextSiblingItem(i))
    if (blocked->GetItemText(i) == "10002") line = i;
  RightClick(2, line, contacts::kCmdUnblacklist);
  ASSERT_TRUE(PumpUiUntil([&] { return Panel().PaneTitleText(2) == "  黑名单(1)"; }, testsupport::kLongWaitMs))
      << Panel().PaneTitleText(2);
  // Taken back, he is where he was, and sees the user's state again.
  EXPECT_NE(friends->Model().FindItemByData(nullptr, id), nullptr);
  EXPECT_EQ(g_xmpp_client.GetRoster()->Find("10002@mur", 1), g_xmpp_client.GetRoster()->Find("10002@mur", 0));
  EXPECT_TRUE(site.xmpp.WaitForStanza("10001", [](const std::string& st) {
    return st.rfind("<presence", 0) == 0 && st.find("10002@mur") != std::string::npos &&
           st.find("unavailable") == std::string::npos;
  }));
}

// A push of many contacts and a push of one, from the service: the contacts
// panel shows each in its group, the many built together.
TEST_F(SessionRoad, PushedContactsAreShownInTheirGroups) {
  LogIn();
  std::string bytes = "<iq type='set' id='many'><query xmlns='jabber:iq:roster' version='2'>";
  for (int i = 0; i < 40; ++i)
    bytes += "<item jid='" + std::to_string(50000000 + i) + "@mur' name='" + U8(u8"同学") + std::to_string(i) +
             "' subscription='both'><group>" + U8(u8"同学") + "</group></item>";
  bytes += "</query></iq><iq type='set' id='one'><query xmlns='jabber:iq:roster' version='3'>"
           "<item jid='60000001@mur' name='one' subscription='both'><group>" + std::string(U8(u8"朋友")) +
           "</group></item></query></iq>";
  ASSERT_TRUE(site.xmpp.PushTo("10001", bytes));
  ASSERT_TRUE(PumpUiUntil([&] { return ContactLine("60000001@mur") && ContactLine("50000039@mur"); },
                          testsupport::kLongWaitMs));
  CContactList* tree = Panel().Tree(0);
  for (int i = 0; i < 40; ++i) {
    HTREEITEM line = ContactLine((std::to_string(50000000 + i) + "@mur").c_str());
    ASSERT_NE(line, nullptr) << i;
    EXPECT_EQ(tree->GetItemText(tree->GetParentItem(line)).rfind("同学", 0), 0u) << i;
  }
  HTREEITEM one = ContactLine("60000001@mur");
  EXPECT_EQ(tree->GetItemText(tree->GetParentItem(one)).rfind("朋友", 0), 0u);
  EXPECT_NE(ContactLine("10002@mur"), nullptr);
}

// Pushes of many new groups in a row: the contacts panel places the new
// lines and leaves the others as they were (the same lines, the caret and
// the open groups), and what it shows is what a whole reload shows.
TEST_F(SessionRoad, PushesOfNewGroupsLeaveTheOtherLinesAsTheyWere) {
  LogIn();
  CContactList* tree = Panel().Tree(0);
  HTREEITEM kept = ContactLine("10002@mur");
  ASSERT_NE(kept, nullptr);
  HTREEITEM keptGroup = tree->GetParentItem(kept);
  tree->SelectItem(kept);
  std::string bytes;
  for (int p = 0; p < 3; ++p) {
    bytes += "<iq type='set' id='push" + std::to_string(p) + "'><query xmlns='jabber:iq:roster'>";
    for (int i = 0; i < 20; ++i) {
      const std::string n = std::to_string(p * 100 + i);
      bytes += "<item jid='" + std::to_string(70000000 + p * 100 + i) + "@mur' name='m" + n +
               "' subscription='both'><group>" + U8(u8"组") + n + "</group></item>";
    }
    bytes += "</query></iq>";
  }
  ASSERT_TRUE(site.xmpp.PushTo("10001", bytes));
  ASSERT_TRUE(PumpUiUntil([&] { return tree->Model().FindItemByData(nullptr, IdOfContact("70000219@mur")); },
                          testsupport::kLongWaitMs));
  EXPECT_TRUE(tree->IsItem(kept));
  EXPECT_EQ(tree->Model().FindItemByData(nullptr, IdOfContact("10002@mur")), kept);
  EXPECT_EQ(tree->GetSelectedItem(), kept);
  EXPECT_TRUE(tree->GetItemState(keptGroup, TVIS_EXPANDED));
  auto dump = [&] {
    std::string out;
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM parent) {
      for (HTREEITEM c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c)) {
        out += tree->GetItemText(c) + "#" + std::to_string(tree->GetItemData(c)) + "\n";
        walk(c);
      }
    };
    walk(TVI_ROOT);
    return out;
  };
  const std::string title = Panel().PaneTitleText(0);
  const std::string pushed = dump();
  Panel().RefreshContacts();
  EXPECT_EQ(dump(), pushed);
  EXPECT_EQ(Panel().PaneTitleText(0), title);
}

// The caret on a contact whose line and the line below it come in one push:
// the caret stays on the contact it was on, as after a push of that
// contact alone.
TEST_F(SessionRoad, APushOfTheCaretLineAndTheLineBelowItKeepsTheCaretOnItsContact) {
  LogIn();
  CContactList* tree = Panel().Tree(0);
  auto push = [&](const char* id) {
    return std::string("<iq type='set' id='") + id + "'><query xmlns='jabber:iq:roster'>" +
           "<item jid='71000001@mur' name='a1' subscription='both'><group>G7</group></item>" +
           "<item jid='71000002@mur' name='a2' subscription='both'><group>G7</group></item></query></iq>";
  };
  ASSERT_TRUE(site.xmpp.PushTo("10001", push("first")));
  ASSERT_TRUE(PumpUiUntil([&] { return ContactLine("71000001@mur") && ContactLine("71000002@mur"); },
                          testsupport::kLongWaitMs));
  HTREEITEM a = ContactLine("71000001@mur");
  HTREEITEM b = ContactLine("71000002@mur");
  ASSERT_EQ(tree->GetNextSiblingItem(a), b);
  ASSERT_LT(IdOfContact("71000001@mur"), IdOfContact("71000002@mur"));
  tree->SelectItem(a);
  ASSERT_TRUE(site.xmpp.PushTo("10001", push("again")));
  ASSERT_TRUE(PumpUiUntil(
      [&] {
        return tree->Model().FindItemByData(nullptr, IdOfContact("71000001@mur")) != a &&
               tree->Model().FindItemByData(nullptr, IdOfContact("71000002@mur")) != b;
      },
      testsupport::kLongWaitMs));
  HTREEITEM caret = tree->GetSelectedItem();
  ASSERT_NE(caret, nullptr);
  EXPECT_EQ(DWORD(tree->GetItemData(caret)), IdOfContact("71000001@mur")) << tree->GetItemText(caret);

  // The caret's contact no longer listed after the push: the caret is on
  // the contact below, which the push brings again, as after a push of
  // each alone.
  const DWORD below = IdOfContact("71000002@mur");
  b = tree->Model().FindItemByData(nullptr, below);
  tree->SelectItem(tree->Model().FindItemByData(nullptr, IdOfContact("71000001@mur")));
  ASSERT_TRUE(site.xmpp.PushTo("10001",
                               "<iq type='set' id='gone'><query xmlns='jabber:iq:roster'>"
                               "<item jid='71000001@mur' name='a1' subscription='none'><group>G7</group></item>"
                               "<item jid='71000002@mur' name='a2' subscription='both'><group>G7</group></item>"
                               "</query></iq>"));
  ASSERT_TRUE(PumpUiUntil([&] { return tree->Model().FindItemByData(nullptr, below) != b; }, testsupport::kLongWaitMs));
  caret = tree->GetSelectedItem();
  ASSERT_NE(caret, nullptr);
  EXPECT_EQ(DWORD(tree->GetItemData(caret)), below) << tree->GetItemText(caret);
}

// Pushes that arrive together reach roster.db in one write, with every
// contact they bring and the last one's version; a push that comes within
// a second of that write waits, and the log-off writes it.
TEST_F(SessionRoad, PushesThatArriveTogetherAreWrittenOnceAndTheLogOffWritesWhatWaits) {
  LogIn();
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const std::string file = rostercache::FilePath(GetDataFolder(), "10001");
  struct Stored {
    uint32_t version = 0;
    std::set<std::string> jids;
  };
  auto stored = [&] {
    Stored out;
    std::string text;
    std::vector<XMPPRosterItem> items;
    if (rostercache::Read(file, GetServiceConfig().rosterDbKey, out.version, text) == rostercache::LoadResult::Ok &&
        rostercache::FromText(text, items))
      for (const XMPPRosterItem& item : items) out.jids.insert(item.jid.Partial());
    return out;
  };
  auto push = [](int version, const std::string& number) {
    return "<iq type='set' id='p" + std::to_string(version) + "'><query xmlns='jabber:iq:roster' version='" +
           std::to_string(version) + "'><item jid='" + number + "@mur' name='n" + number +
           "' subscription='both'><group>" + U8(u8"组") + number + "</group></item></query></iq>";
  };
  // A minute after the login's write.
  ScopedTestClock clock(GetTickCount() + 60000);
  const unsigned writes = roster->GetRosterCacheWrites();
  std::string bytes;
  for (int p = 0; p < 20; ++p) bytes += push(10 + p, std::to_string(80000000 + p));
  ASSERT_TRUE(site.xmpp.PushTo("10001", bytes));
  ASSERT_TRUE(testsupport::AdvanceUntil(
      clock.clock(),
      [&] {
        PumpUiEvents();
        return stored().version == 29;
      },
      10, 10000))
      << "version " << stored().version << ", writes " << roster->GetRosterCacheWrites() - writes;
  EXPECT_EQ(roster->GetRosterCacheWrites(), writes + 1);
  const Stored run = stored();
  EXPECT_EQ(run.jids.size(), 21u);
  for (int p = 0; p < 20; ++p) EXPECT_EQ(run.jids.count(std::to_string(80000000 + p) + "@mur"), 1u) << p;

  ASSERT_TRUE(site.xmpp.PushTo("10001", push(30, "80000099")));
  ASSERT_TRUE(testsupport::AdvanceUntil(
      clock.clock(),
      [&] {
        PumpUiEvents();
        return roster->Find("80000099@mur", 0) >= 0 && g_xmpp_client.GetStanzaBacklog() == 0;
      },
      10, RosterCacheFile::kWriteSpacingMs / 2));
  PumpUiEvents();
  EXPECT_EQ(roster->GetRosterCacheWrites(), writes + 1) << "within a second of the last write";
  EXPECT_EQ(stored().version, 29u);
  dlg->Logoff(0);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();
  const Stored last = stored();
  EXPECT_EQ(last.version, 30u);
  EXPECT_EQ(last.jids.count("80000099@mur"), 1u);
}

TEST_F(SessionRoad, ABlacklistedStrangerLeavesTheStrangers) {
  LogIn();
  Inject(U8(u8"<message from='10003@mur/win' to='10001@mur/win' type='chat'><body>你好</body></message>"));
  ASSERT_EQ(Panel().PaneTitleText(1), "  陌生人(1)");
  Inject("<iq type='set' id='blackpush7'><query xmlns='jabber:iq:black'><item jid='10003@mur'/></query></iq>");
  EXPECT_EQ(Panel().PaneTitleText(1), "  陌生人(0)");
  EXPECT_EQ(Panel().PaneTitleText(2), "  黑名单(2)");
}

// A stranger who wrote and the blacklist are the account's: they leave
// their panes when the session ends, however it ends, and another account
// logged in next in the same program does not see them.
TEST_F(SessionRoad, TheStrangersAndTheBlacklistEndWithTheSession) {
  BoxRecorder boxes;
  site.xmpp.AddAccount("10201", "pw3");
  const struct {
    const char* name;
    std::function<void()> end;
  } ends[] = {
      {"注销", [&] { dlg->SendMessage(WM_COMMAND, ID_TRAY_LOGOFF, 0); }},
      {"a lost connection", [&] { ASSERT_TRUE(site.xmpp.CloseStream("10001")); }},
  };
  for (const auto& end : ends) {
    SCOPED_TRACE(end.name);
    dlg->GetLoginPage()->Form().SetDlgItemText(IDC_LOGIN_NUMBER, "10001");
    LogIn();
    ASSERT_TRUE(site.xmpp.PushTo(
        "10001", U8(u8"<message from='10950@mur/win' to='10001@mur/win' type='chat'><body>你好</body></message>")));
    ASSERT_TRUE(PumpUiUntil([&] { return Panel().PaneTitleText(1) == "  陌生人(1)"; }, testsupport::kLongWaitMs))
        << Panel().PaneTitleText(1);
    end.end();
    ASSERT_TRUE(PumpUiUntil([&] { return !dlg->GetLoginPage()->isHidden(); }, testsupport::kLongWaitMs));
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
    EXPECT_EQ(Panel().PaneTitleText(1), "  陌生人(0)");
    EXPECT_EQ(Panel().Tree(1)->GetRootItem(), nullptr);
    EXPECT_EQ(Panel().PaneTitleText(2), "  黑名单(0)");
    EXPECT_EQ(Panel().Tree(2)->GetRootItem(), nullptr);

    // Another account, in the same program: its own blacklist, no stranger.
    // With a stored account the form offers the stored numbers instead.
    dlg->GetLoginPage()->Form().SetDlgItemText(IDC_LOGIN_NUMBER, "10201");
    TypeLogin("10201", "pw3");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(PumpUiUntil([&] { return Panel().PaneTitleText(2) == "  黑名单(1)"; }, testsupport::kLongWaitMs))
        << Panel().PaneTitleText(2);
    EXPECT_EQ(Panel().PaneTitleText(1), "  陌生人(0)");
    EXPECT_EQ(Panel().Tree(1)->GetRootItem(), nullptr);
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone("10201"));
    PumpUiEvents();
  }
}

TEST_F(SessionRoad, ForgedSendersAreNotChatPartners) {
  LogIn();
  const size_t stored = Stored(kRecordTypeChat);
  struct Case {
    const char* from;
    const char* why;
  } cases[] = {
      {"10001@mur/other", "the user's own address"},
      {"10001@mur", "the user's own bare address"},
      {"10009@mur/win", "a blacklisted user"},
      {"room7@conference.mur", "a room the user is not in, as a chat"},
      {"room7@conference.mur/nick", "a member of a room the user is not in"},
  };
  for (const Case& c : cases) {
    Inject(std::string("<message from='") + c.from + "' to='10001@mur/win' type='chat'><body>forged</body></message>");
    EXPECT_EQ(Stored(kRecordTypeChat), stored) << c.why;
    EXPECT_EQ(dlg->PendingCount(), 0) << c.why;
    EXPECT_TRUE(views.made.empty()) << c.why;
  }
  // A friend still gets through.
  Inject("<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>hi</body></message>");
  EXPECT_EQ(Stored(kRecordTypeChat), stored + 1);
}

TEST_F(SessionRoad, AProtectedContactsQuestionOpensTheAddDialog) {
  LogIn();
  struct Asked {
    int runs = 0, mode = -1;
    std::string number, question;
  } asked;
  class QuestionDialog : public IAddContactDialog {
   public:
    explicit QuestionDialog(Asked* asked) : asked_(asked) {}
    Fields& Texts() override { return texts_; }
    void SetMode(int mode) override { mode_ = mode; }
    void SetPlacement(const RECT*) override {}
    int DoModal() override {
      ++asked_->runs;
      asked_->mode = mode_;
      asked_->number = texts_.number;
      asked_->question = texts_.question;
      return 0;  // the user cancels
    }

   private:
    Asked* asked_;
    Fields texts_;
    int mode_ = -1;
  };
  neighbours::SetAddContactDialogFactory(
      [&] { return std::unique_ptr<IAddContactDialog>(std::make_unique<QuestionDialog>(&asked)); });
  // The service refuses the request: the contact asks a question.
  Inject(U8(u8"<presence type='error' from='10005@mur'><subscribehint>我最喜欢的水果是什么？</subscribehint>"
            u8"<error code='405'/></presence>"));
  ASSERT_TRUE(PumpUiUntil([&] { return asked.runs == 1; }, testsupport::kLongWaitMs));
  EXPECT_EQ(asked.mode, 1);
  EXPECT_EQ(asked.number, "10005");
  EXPECT_EQ(asked.question, "我最喜欢的水果是什么？");
}

TEST_F(SessionRoad, TheOwnLocationTravelsWithItsTimeAndDescription) {
  LogIn();
  Inject(U8(u8"<iq type='set' id='loc1'><query xmlns='mur:nevaro:location'>"
            u8"<location x='1160' y='399' visible='public' time='2026-12-15 08:00' desc='公司'/></query></iq>"));
  EXPECT_TRUE(site.xmpp.WaitForStanza("10001", [](const std::string& s) {
    return s.rfind("<presence", 0) == 0 && s.find("2026-12-15 08:00") != std::string::npos &&
           s.find(reinterpret_cast<const char*>(u8"公司")) != std::string::npos;
  }));
}

// The own presence carries the stored nickname wherever the session sends
// it; only the automatic away (and its end) goes without one.
TEST_F(SessionRoad, TheOwnPresenceCarriesTheStoredNickname) {
  LogIn();
  g_user_record.AutoAway = 1;
  g_user_record.AutoAwayMinute = 1;
  DWORD idleMs = 0;
  SetIdleSource([&] { return idleMs; });
  const std::string nickname = U8(u8"<NICKNAME>小明</NICKNAME>");
  const struct Case {
    const char* name;
    std::function<void()> event;
    bool withNick;
  } cases[] = {
      {"a contact allows the user to see him",
       [&] { Inject("<presence type='subscribed' from='10003@mur/win' to='10001@mur'/>"); }, true},
      {"the own location",
       [&] {
         Inject("<iq type='set' id='loc3'><query xmlns='mur:nevaro:location'>"
                "<location x='1160' y='399' visible='public' time='' desc=''/></query></iq>");
       },
       true},
      {"the automatic away",
       [&] {
         idleMs = 61000;
         dlg->RestartIdleTimer();
         dlg->SendMessage(WM_TIMER, kTimerIdle);
       },
       false},
      {"back from the automatic away",
       [&] {
         idleMs = 0;
         dlg->SendMessage(WM_TIMER, kTimerIdle);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = site.xmpp.Stanzas("10001").size();
    c.event();
    std::string presence;
    ASSERT_TRUE(PumpUiUntil(
        [&] {
          const std::vector<std::string> sent = site.xmpp.Stanzas("10001");
          for (size_t i = before; i < sent.size(); ++i)
            if (sent[i].rfind("<presence", 0) == 0 && sent[i].find("type=") == std::string::npos) presence = sent[i];
          return !presence.empty();
        },
        testsupport::kLongWaitMs));
    EXPECT_EQ(presence.find(nickname) != std::string::npos, c.withNick) << presence;
  }
  SetIdleSource(nullptr);
}

TEST_F(SessionRoad, TheOwnLocationRefillsTheContactsForTheirDistances) {
  LogIn();
  Inject("<presence from='10002@mur/win' to='10001@mur'><location x='1161' y='400'/></presence>");
  const HTREEITEM before = ContactLine("10002@mur");
  ASSERT_NE(before, nullptr);
  Inject(U8(u8"<iq type='set' id='loc2'><query xmlns='mur:nevaro:location'>"
            u8"<location x='1160' y='399' visible='public' time='2026-12-15 08:00' desc='公司'/></query></iq>"));
  // The list was filled again (its lines are new), the friend still in it.
  const HTREEITEM after = ContactLine("10002@mur");
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  int x = 0, y = 0;
  EXPECT_NE(g_xmpp_client.GetNevaroLocation(x, y), 0);
  EXPECT_EQ(x, 1160);
}

// Logged in elsewhere, the notice alone or with the end of the stream in
// the same read: one box, the notice's; the next attempt's failed
// connection and the next session's lost connection are told.
TEST_F(SessionRoad, ALostConnectionAfterLoggingInElsewhereIsToldInTheNextSession) {
  static const char lost[] = "请确定网络是否连通";
  const std::string elsewhere =
      U8(u8"<presence type='unavailable' from='10001@mur/phone'><status>你的号码在别处登录</status></presence>");
  const struct Case {
    const char* name;
    std::string bytes;  // what the service sends, in one write
  } cases[] = {
      {"the notice alone", elsewhere},
      {"the notice and the stream's end", elsewhere + "<stream:error><conflict/></stream:error>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRecorder boxes;
    LogIn();
    ASSERT_TRUE(site.xmpp.PushTo("10001", c.bytes));
    ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("你的号码在别处登录"); }, testsupport::kLongWaitMs));
    ASSERT_TRUE(PumpUiUntil([&] { return !dlg->GetLoginPage()->isHidden(); }, testsupport::kLongWaitMs));
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(boxes.Has(lost));
    // The next attempt's connection fails before it logs in: told, whether
    // or not the stream's end came after the notice.
    boxes.boxes.clear();
    TypeLogin("10001", "secret");
    ::PostMessage(session->ClientHandle(), WM_XMPP_NOTIFY, NotifyConnectionLost, reinterpret_cast<LPARAM>(lost));
    EXPECT_TRUE(PumpUiUntil([&] { return boxes.Has(lost); }, testsupport::kLongWaitMs));
    EXPECT_FALSE(dlg->GetLoginPage()->isHidden());
    EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
    // The next session loses its connection: the user is told.
    boxes.boxes.clear();
    LogIn();
    ::PostMessage(session->ClientHandle(), WM_XMPP_NOTIFY, NotifyConnectionLost, reinterpret_cast<LPARAM>(lost));
    EXPECT_TRUE(PumpUiUntil([&] { return boxes.Has(lost); }, testsupport::kLongWaitMs));
    EXPECT_FALSE(dlg->GetLoginPage()->isHidden());
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
  }
}

TEST_F(SessionRoad, TheKeysGoToThePageInSight) {
  // The window gives the keys back to the widget that had them last: not
  // to a page that went out of sight.
  auto focusName = [&] {
    QWidget* f = dlg->focusWidget();
    return std::string(f ? f->metaObject()->className() : "no focus");
  };
  LogIn();
  EXPECT_EQ(dlg->focusWidget(), Panel().Tree(0)) << focusName();
  // Logged off, the number kept: what the user types is the password.
  dlg->Logoff(0);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();
  CWnd* password = dlg->GetLoginPage()->Form().GetDlgItem(IDC_LOGIN_PASSWORD);
  ASSERT_NE(password, nullptr);
  ASSERT_TRUE(password->isAncestorOf(dlg->focusWidget())) << focusName();
  QTest::keyClicks(dlg->focusWidget(), QStringLiteral("secret"));
  QTest::keyClick(dlg->focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(LoggedIn());
  EXPECT_EQ(dlg->focusWidget(), Panel().Tree(0)) << focusName();
}

TEST_F(SessionRoad, ADeadPollingSessionIsALostConnection) {
  BoxRecorder boxes;
  LogIn();
  ::PostMessage(session->ClientHandle(), WM_XMPP_NOTIFY, NotifyPollTimeout, 0);
  ASSERT_TRUE(PumpUiUntil([&] { return !dlg->GetLoginPage()->isHidden(); }, testsupport::kLongWaitMs));
  EXPECT_TRUE(boxes.Has(kConnectionLostText));
  EXPECT_TRUE(dlg->GetTopPanel()->isHidden());
  EXPECT_EQ(dlg->EndResult(), -1);
}

TEST_F(SessionRoad, ARefusedOrUnreachableLoginReturnsToTheForm) {
  BoxRecorder boxes;
  // A wrong password: the server's text for it.
  TypeLogin("10001", "wrong");
  ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty(); }, testsupport::kLongWaitMs));
  EXPECT_TRUE(boxes.Has("Unauthorized")) << boxes.boxes.front().text;
  EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
  // A fatal error while logging in (the service's SASL failure) and the
  // allocation's HTTP error: back to the form, the program goes on.
  const struct {
    int code;
    const char* text;
  } cases[] = {{NotifyFatalError, "登录验证失败"}, {NotifyAllocHttpError, "allocation: HTTP 502"}};
  for (const auto& c : cases) {
    boxes.boxes.clear();
    TypeLogin("10001", "secret");
    ASSERT_TRUE(dlg->GetLoginPage()->Form().LoginUnderWay());
    ::SendMessage(session->ClientHandle(), WM_XMPP_NOTIFY, WPARAM(c.code), reinterpret_cast<LPARAM>(c.text));
    // The session handles it behind the stanzas taken before it: the
    // running login's auth answer may be one of them.
    EXPECT_TRUE(PumpUiUntil([&] { return boxes.Has(c.text); }, testsupport::kLongWaitMs)) << c.text;
    EXPECT_FALSE(dlg->GetLoginPage()->Form().LoginUnderWay());
    EXPECT_FALSE(dlg->GetLoginPage()->isHidden());
    EXPECT_EQ(dlg->EndResult(), -1) << c.text;
    PumpUiEvents();
  }
}

TEST_F(SessionRoad, ErrorAnswersNeverShowABareNumber) {
  BoxRecorder boxes;
  LogIn();
  PumpUiEvents();
  boxes.boxes.clear();
  // A standard server: a condition, no code, no text: nothing to tell.
  Inject("<iq type='error' id='blacklistinit'><query xmlns='jabber:iq:black'/><error type='cancel'>"
         "<service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
  PumpUiEvents();
  EXPECT_TRUE(boxes.boxes.empty());
  // A code without text: the program's words for the request.
  Inject("<iq type='error' id='Murmora9'><query xmlns='jabber:iq:black'/><error code='503'/></iq>");
  PumpUiEvents();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "黑名单操作失败");
}

TEST_F(SessionRoad, TheSignatureEditorCommitsWhenItLosesTheFocus) {
  LogIn();
  dlg->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
  FunctionVessel& panel = *dlg->GetTopPanel();
  panel.OpenSignatureEditor();
  CEdit* edit = panel.SignatureEditor();
  ASSERT_NE(edit, nullptr);
  edit->SetWindowText("换个心情");
  // The user clicks into the contact list.
  Panel().Tree(0)->setFocus();
  PumpUiEvents();
  EXPECT_FALSE(edit->IsWindowVisible());
  EXPECT_EQ(panel.GetSignature(), "换个心情");
}

TEST_F(SessionRoad, EscapeOnAContactMenuClosesOnlyTheMenu) {
  BoxRecorder boxes;
  LogIn();
  // A real popup menu this time, closed with Escape as the user does.
  SetPopupMenuHandler(nullptr);
  bool escaped = false;
  QTimer::singleShot(200, dlg.get(), [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      escaped = true;
      QTest::keyClick(popup, Qt::Key_Escape);
    }
  });
  QTimer::singleShot(3000, dlg.get(), [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  HTREEITEM line = ContactLine("10002@mur");
  ASSERT_NE(line, nullptr);
  CContactList* tree = Panel().Tree(0);
  CRect rc;
  ASSERT_TRUE(tree->GetItemRect(line, &rc, TRUE));
  QTest::mouseClick(dlg->windowHandle(), Qt::RightButton, {},
                    tree->mapTo(dlg.get(), QPoint(rc.left + 10, rc.top + rc.Height() / 2)));
  PumpUiEvents();
  EXPECT_TRUE(escaped);
  EXPECT_FALSE(boxes.Has("你真的要离开吗？"));
  EXPECT_EQ(dlg->EndResult(), -1);
  // Escape in the window itself still asks, as the main window's cancel.
  BoxRecorder no([](const MessageBoxRequest&) { return IDNO; });
  QTest::keyClick(dlg.get(), Qt::Key_Escape);
  EXPECT_TRUE(no.Has("你真的要离开吗？"));
}

TEST_F(SessionRoad, AutomaticAwayAsksTheDesktopOnlyWhenItsAnswerMatters) {
  LogIn();
  int asked = 0;
  DWORD idleMs = 0;
  SetIdleSource([&] {
    ++asked;
    return idleMs;
  });
  g_user_record.AutoAway = 1;
  g_user_record.AutoAwayMinute = 1;
  auto tick = [&] { dlg->SendMessage(WM_TIMER, kTimerIdle); };
  // Input a moment ago: the checks of the next minute cannot make anyone
  // away, and ask the display nothing.
  dlg->RestartIdleTimer();
  EXPECT_EQ(asked, 1);
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(g_xmpp_client.GetShowState(), 1);
  // A minute without input: the next check asks and goes away; while away
  // every check asks, and the first input brings the user back.
  idleMs = 61000;
  dlg->RestartIdleTimer();
  tick();
  EXPECT_EQ(g_xmpp_client.GetShowState(), 3);
  const int away = asked;
  tick();
  EXPECT_EQ(asked, away + 1);
  idleMs = 0;
  tick();
  EXPECT_EQ(g_xmpp_client.GetShowState(), 1);
  const int back = asked;
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(asked, back);
  SetIdleSource(nullptr);
}

// The idle check wakes the window when its answer can change, on the
// window's own timer: at the moment the last input is a period old (the
// user goes away), then every half second while away (the first input
// brings the user back).
TEST_F(SessionRoad, TheIdleCheckComesWhenTheUserCanBeAway) {
  LogIn();
  DWORD inputAt = GetTickCount();
  SetIdleSource([&] { return GetTickCount() - inputAt; });
  struct Restore {
    ~Restore() { SetIdleSource(nullptr); }
  } restore;
  g_user_record.AutoAway = 1;
  g_user_record.AutoAwayMinute = 1;
  // The last input 59.7 s ago: the check comes in a moment, not a minute.
  inputAt = GetTickCount() - 59700;
  dlg->RestartIdleTimer();
  ASSERT_TRUE(PumpUiUntil([] { return g_xmpp_client.GetShowState() == 3; }, testsupport::kLongWaitMs));
  inputAt = GetTickCount();
  ASSERT_TRUE(PumpUiUntil([] { return g_xmpp_client.GetShowState() == 1; }, testsupport::kLongWaitMs));
}

namespace {
struct ModalAnswer {
  explicit ModalAnswer(ModalHook hook) { SetModalHook(std::move(hook)); }
  ~ModalAnswer() { SetModalHook(nullptr); }
};
}  // namespace

// Accepting a friend request to its end: "同意" answers the request and the
// add dialog's "确定" adds the one who asked to the chosen group and asks
// back; once that is taken back, the contact stands in its group and the
// user is told so.
TEST_F(SessionRoad, AnAcceptedFriendRequestEndsWithTheContactInItsGroup) {
  BoxRecorder boxes;
  LogIn();
  Inject(U8(u8"<presence type='subscribe' from='10003@mur/win' to='10001@mur'><status>我是小绿</status></presence>"));
  // The add dialog, as the program has it; the chat windows ask the
  // session.
  RegisterSearchFolder();
  ASSERT_EQ(&neighbours::ChatHost(), static_cast<IChatHost*>(session.get()));
  // What "同意" does for a request of someone the user does not see.
  neighbours::ChatHost().AnswerFriendRequest(CJabberID("10003@mur/win"), true);
  bool asked = false;
  ModalAnswer hook([&](CDialog& d) {
    if (d.GetDlgItem(1011) == nullptr || d.GetDlgItem(1109) == nullptr) return;  // the add dialog
    asked = true;
    d.SetDlgItemText(1011, "同学");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QWidget* ok = d.GetDlgItem(IDOK);
    QTest::mouseClick(d.windowHandle(), Qt::LeftButton, {}, ok->mapTo(&d, ok->rect().center()));
    if (!d.IsEnded()) {
      ADD_FAILURE() << "确定 did not close the add dialog: " << (boxes.boxes.empty() ? "" : boxes.boxes[0].text);
      d.EndDialog(IDCANCEL);
    }
  });
  neighbours::ChatHost().AddContact(CJabberID("10003@mur/win"));
  ASSERT_TRUE(asked);
  ASSERT_TRUE(site.xmpp.WaitForStanza("10001", [](const std::string& st) {
    return st.rfind("<presence", 0) == 0 && st.find("subscribe'") != std::string::npos &&
           st.find("10003@mur") != std::string::npos;
  }));
  // The one who asked takes the request back.
  ASSERT_TRUE(site.xmpp.AcceptSubscription("10001", "10003"));
  ASSERT_TRUE(PumpUiUntil([&] { return ContactLine("10003@mur") != nullptr; }, 5000)) << "not in any group";
  CContactList* tree = Panel().Tree(0);
  EXPECT_EQ(tree->GetItemText(tree->GetParentItem(ContactLine("10003@mur"))).rfind("同学 (", 0), 0u);
  ASSERT_TRUE(PumpUiUntil([&] {
    CRecordDB db;
    std::vector<int> ids;
    if (!db.Open("10001", nullptr)) return false;
    db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeSystem);
    for (int id : ids) {
      ChatMessageRecord r;
      if (db.GetChatRecord(id, r) && r.Message == "10003 允许你查看他的状态") return true;
    }
    return false;
  }, 5000)) << "nothing is said";
}

// A contact's name shows as long as the roster brought it, and his next
// presence, whose nickname is the same, leaves it so.
TEST_F(SessionRoad, AContactsNameStaysWholeAtHisNextPresence) {
  std::string name, shown;
  for (int i = 0; i < 3; ++i) {
    name += U8(u8"北京中关村软件园张三");
    shown += "北京中关村软件园张三";
  }
  site.xmpp.SetRoster("10001", {{"10002@mur", name, U8(u8"朋友")}}, 1);
  LogIn();
  CContactList* tree = Panel().Tree(0);
  ASSERT_NE(ContactLine("10002@mur"), nullptr);
  EXPECT_EQ(tree->GetItemText(ContactLine("10002@mur")), shown);
  ASSERT_TRUE(site.xmpp.PushTo("10001", "<presence from='10002@mur/win'><vCard><ICON>3</ICON><NICKNAME>" + name +
                                            "</NICKNAME></vCard></presence>"));
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  ASSERT_TRUE(PumpUiUntil([&] { return roster->GetFace(roster->Find("10002@mur", 0)) == 3; },
                          testsupport::kLongWaitMs));
  PumpUiEvents();
  EXPECT_STREQ(roster->GetNick(roster->Find("10002@mur", 0)), shown.c_str());
  EXPECT_EQ(tree->GetItemText(ContactLine("10002@mur")), shown);
}

// "移动好友至" on a contact whose name (set by another client) is longer
// than the program shows: the service keeps the whole name, and the
// contact comes back under the new group.
TEST_F(SessionRoad, MovingAContactToAnotherGroupLeavesHisLongNameWhole) {
  std::string name;
  for (int i = 0; i < 30; ++i) name += U8(u8"北京中关村软件园张三");  // 300 characters
  site.xmpp.SetRoster("10001", {{"10002@mur", name, U8(u8"朋友")}, {"10003@mur", U8(u8"老王"), U8(u8"家人")}}, 1);
  LogIn();
  RightClick(0, ContactLine("10002@mur"), contacts::kCmdMoveContactFirst);  // the first other group: 家人
  auto held = [&] {
    std::vector<fakes::FakeXmppService::Contact> items;
    int version = 0;
    site.xmpp.Roster("10001", &items, &version);
    for (const auto& c : items)
      if (c.jid == "10002@mur") return c;
    return fakes::FakeXmppService::Contact{};
  };
  ASSERT_TRUE(testsupport::WaitFor([&] { return held().group == U8(u8"家人"); }));
  EXPECT_EQ(held().name, name) << "the service's name was cut to " << held().name.size() << " bytes";
  CContactList* tree = Panel().Tree(0);
  ASSERT_TRUE(PumpUiUntil([&] {
    HTREEITEM line = ContactLine("10002@mur");
    return line && tree->GetItemText(tree->GetParentItem(line)).rfind("家人 (", 0) == 0;
  }, testsupport::kLongWaitMs));
}

namespace {

// After 脱机 the contacts stay shown; moving one to another group (its
// menu's "移动好友至", or a drag onto the group) is refused with a word: the
// line stays where it was, nothing goes to the service, and the next
// session shows the contact in his group.
TEST_F(SessionRoad, MovingAContactWhileNotLoggedInIsRefused) {
  site.xmpp.SetRoster("10001", {{"10002@mur", U8(u8"小红"), U8(u8"朋友")}, {"10003@mur", U8(u8"老王"), U8(u8"家人")}}, 1);
  LogIn();
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDYES; });
  dlg->GetTopPanel()->RunCommand(ID_STATUS_OFFLINE);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();
  // The lines stay (the roster's entries went with the session): found by
  // their text.
  CContactList* tree = Panel().Tree(0);
  const auto lineOf = [&](const std::string& name) -> HTREEITEM {
    for (HTREEITEM g = tree->GetRootItem(); g; g = tree->GetNextSiblingItem(g)) {
      tree->Expand(g, TVE_EXPAND);
      for (HTREEITEM c = tree->GetChildItem(g); c; c = tree->GetNextSiblingItem(c))
        if (tree->GetItemText(c) == name) return c;
    }
    return nullptr;
  };
  const auto groupOf = [&](const std::string& name) {
    HTREEITEM line = lineOf(name);
    return line ? tree->GetItemText(tree->GetParentItem(line)) : std::string("(no line)");
  };
  PumpUiEvents();
  ASSERT_EQ(groupOf("小红").rfind("朋友 (", 0), 0u) << groupOf("小红");
  boxes.boxes.clear();
  RightClick(0, lineOf("小红"), contacts::kCmdMoveContactFirst);  // 家人
  EXPECT_TRUE(boxes.Has("尚未登录, 不能移动联系人"));
  boxes.boxes.clear();
  HTREEITEM target = tree->GetParentItem(lineOf("老王"));
  EXPECT_FALSE(tree->OnDrop(lineOf("小红"), target));
  EXPECT_TRUE(boxes.Has("尚未登录, 不能移动联系人"));
  EXPECT_EQ(groupOf("小红").rfind("朋友 (", 0), 0u) << groupOf("小红");

  dlg->GetTopPanel()->RunCommand(ID_STATUS_ONLINE);
  ASSERT_TRUE(PumpUiUntil([&] { return session->RosterLoaded() && ContactLine("10002@mur"); }, testsupport::kLongWaitMs));
  std::vector<fakes::FakeXmppService::Contact> items;
  ASSERT_TRUE(site.xmpp.Roster("10001", &items, nullptr));
  for (const auto& c : items)
    if (c.jid == "10002@mur") EXPECT_EQ(c.group, U8(u8"朋友"));
  EXPECT_EQ(groupOf("小红").rfind("朋友 (", 0), 0u) << groupOf("小红");
}

}  // namespace

namespace {

// A contact's name edited in place while the service's push renames him
// (another client of the account): the push ends the editor, so the name
// it began with never goes out over the pushed one.
TEST_F(SessionRoad, APushedNameEndsTheRenameOfItsContact) {
  LogIn();
  CContactList* tree = Panel().Tree(0);
  HTREEITEM line = ContactLine("10002@mur");
  ASSERT_NE(line, nullptr);
  RightClick(0, line, contacts::kCmdRenameContact);
  ASSERT_NE(tree->GetEditItem(), nullptr);
  site.xmpp.PushRosterItem("10001", {"10002@mur", U8(u8"红红"), U8(u8"朋友")});
  ASSERT_TRUE(PumpUiUntil([&] { return tree->GetItemText(ContactLine("10002@mur")) == "红红"; },
                          testsupport::kLongWaitMs));
  EXPECT_EQ(tree->GetEditItem(), nullptr);
  Sync(site, "renamed");
  std::vector<fakes::FakeXmppService::Contact> items;
  ASSERT_TRUE(site.xmpp.Roster("10001", &items, nullptr));
  for (const auto& c : items)
    if (c.jid == "10002@mur") EXPECT_EQ(c.name, U8(u8"红红"));
}

}  // namespace
