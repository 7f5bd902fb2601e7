// The history window on a real record.db: both modes rendered offscreen,
// the records mode's pages and deletion through the window.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QTest>

#include "app/chat/history/ChatRecordDlg.h"
#include "app/store/MessageStore.h"
#include "app/ui/Menu.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/DialogXP.h"
#include "app/uikit/ListCtrl.h"
#include "app/uikit/TreeCtrl.h"
#include "tests/chat/ChatTestEnv.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ChatHostDouble.h"
#include "tests/support/LongRecords.h"

using namespace chattest;
using namespace history;

namespace {

constexpr const char* kUser = "10001";

class HistoryDlgTest : public ::testing::Test {
 protected:
  // What the windows ask of the session, registered while the test runs.
  testsupport::ChatHostDouble chat;
  void SetUp() override {
    UseFakeControls();
    static bool skin = false;
    if (!skin) skin = DialogSkin().Load("Interface\\Dialog.ini");
    SetDataFolder(dir.path());
    ASSERT_TRUE(EnsureUserFolder(kUser));
    chat.store = &store;
    host.test = this;
    host.store = &store;
  }
  void TearDown() override {
    if (dlg) dlg->DestroyWindow();
    delete dlg;
    PumpUiEvents();
  }
  void Store(int n) {
    for (int i = 0; i < n; ++i) {
      ChatMessageRecord r;
      r.Sender = i % 3 ? "20002@mur" : "10001@mur";
      r.Receiver = i % 3 ? "10001@mur" : "20002@mur";
      r.Type = kRecordTypeChat;
      r.Flag = kRecordFlagShown;
      r.Message = i % 2 ? "周末一起去爬山吗？" : "好的，明天见";
      r.SendDate = "[2026-12-14] 18:" + std::string(i < 10 ? "0" : "") + std::to_string(i % 60) + ":00";
      store.AddRecord(r, 1);
    }
  }
  CChatRecordDlg* Open(bool records) {
    dlg = new CChatRecordDlg(host, nullptr);
    if (records) {
      dlg->m_strPeer = "20002@mur";
      dlg->m_bRecordMode = 1;
    }
    dlg->Reload();
    dlg->MoveWindow(40, 40, 760, 560);
    PumpUiEvents();
    return dlg;
  }
  // The window the shell's factory makes (the one of the whole program).
  // Closed, then opened again as the main menu opens it.
  void Reopen(IChatHistory* shell) {
    dlg->SendMessage(WM_CLOSE, 0, 0);
    shell->ResetState();
    shell->ClearSearch();
    shell->Reload();
    PumpUiEvents();
  }
  IChatHistory* OpenThroughShell() {
    RegisterHistoryDialog(&host);
    IChatHistory* shell = neighbours::CreateChatHistory(nullptr);
    dlg = shell ? dynamic_cast<CChatRecordDlg*>(shell->GetWnd()) : nullptr;
    return shell;
  }
  void Save(const char* name) {
    PumpUiEvents();
    const QImage img = dlg->grab().toImage();
    EXPECT_TRUE(img.save(QString::fromUtf8((SampleDir() + "/" + name).c_str())));
  }

  testsupport::TempDir dir;
  CMessageStore store{[] { return std::string(kUser); }, [](const CJabberID& j) { return j.User(); }};
  CChatRecordDlg* dlg = nullptr;
  // The program's host over a scripted roster: the card and the add-contact
  // flow stay the program's.
  struct TestHost : ClientHistoryHost {
    HistoryDlgTest* test = nullptr;
    CMessageStore* store = nullptr;
    bool empty = false;
    std::string extra;  // the nick of one more contact, when set
    int firstShow = 1;  // 小明's presence
    Snapshot TakeSnapshot() override {
      Snapshot s;
      if (empty) return s;
      if (!extra.empty()) s.roster.push_back({0x103, "20005@mur", "20005@mur", "20005", extra, "新组", "both", 1});
      s.roster.push_back({0x100, "20002@mur", firstShow ? "20002@mur/win" : "20002@mur", "20002", "小明", "同学/大学",
                          "both", firstShow});
      s.roster.push_back({0x101, "20003@mur", "20003@mur/mur-N95", "20003", "阿强", "同事", "to", 3});
      s.roster.push_back({0x102, "20004@mur", "20004@mur", "20004", "来访者", "同事", "from", 0});
      s.strangers = {"50005"};
      s.blacklist = {"60006"};
      s.communities = {{0x1000000, "help@mur", "客服中心", "service"}};
      return s;
    }
    // Presence between two openings as a host without the client's stores
    // finds it: from a snapshot taken again.
    bool RefreshPresence(Snapshot& held, std::vector<size_t>& shows) override {
      return IHistoryHost::RefreshPresence(held, shows);
    }
    void RosterCall(const history::RosterCall& c) override { test->calls.push_back(c); }
    bool IsService(const std::string& j) override { return j == "help@mur"; }
    bool IsGateway(const std::string&) override { return false; }
    std::string NameOf(const CJabberID& j) override { return j.User() == "20002" ? std::string("小明") : j.User(); }
    CMessageStore* Store() override { return store; }
  };
  std::vector<RosterCall> calls;
  TestHost host;
};

TEST_F(HistoryDlgTest, RecordsModePagesSelectsAndDeletes) {
  Store(60);
  Open(true);
  ASSERT_TRUE(dlg->InRecordsMode());
  EXPECT_EQ(dlg->Records()->GetItemCount(), 48);
  EXPECT_EQ(dlg->Records()->GetItemText(0, 0), "小明");
  dlg->OnRecordSelected(0);
  Save("history-records.png");
  dlg->OnNextPage();
  EXPECT_EQ(dlg->Records()->GetItemCount(), 12);
  dlg->Records()->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  dlg->OnDeleteRecords();
  EXPECT_EQ(dlg->Records()->GetItemCount(), 11);
  EXPECT_EQ(dlg->Pager().Loaded(), 59u);
}

// The text of the rows (not selected) lies inside them, clear of the grid
// lines.
void ExpectGlyphsInsideTheirRows(CListCtrl* list, int first, int last) {
  PumpUiEvents();
  const QImage img = list->grab().toImage();
  for (int row = first; row <= last; ++row) {
    RECT rc;
    ASSERT_TRUE(list->GetItemRect(row, &rc));
    int top = INT_MAX, bottom = -1;
    for (int y = std::max(0, int(rc.top) - 2); y < std::min(img.height(), int(rc.bottom) + 2); ++y)
      for (int x = 2; x < std::min(img.width(), 110); ++x)
        if (qGray(img.pixel(x, y)) < 100) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GE(bottom, 0) << "row " << row << " shows no text";
    EXPECT_GT(top, rc.top) << "row " << row;
    EXPECT_LT(bottom, rc.bottom - 1) << "row " << row;
  }
}

// Twelve messages of 4 MB: the list shows their beginnings and the window
// paints, on opening and when the contact is chosen again.
TEST_F(HistoryDlgTest, HugeMessagesShowTheirBeginning) {
  for (int i = 0; i < 12; ++i) {
    ChatMessageRecord r = testsupport::LongChatRecord("20002@mur", "10001@mur", "第" + std::to_string(i) + "段 ", 4 << 20);
    store.AddRecord(r, 1);
  }
  Open(true);
  CListCtrl* list = dlg->Records();
  ASSERT_EQ(list->GetItemCount(), 12);
  EXPECT_EQ(list->GetItemText(11, 4).substr(0, 5), "第0段");
  Save("history-huge-records.png");
  CTreeCtrl* tree = dlg->Tree();
  for (int again = 0; again < 2; ++again) {
    dlg->OnTreeItem(tree->GetSelectedItem());
    ASSERT_EQ(list->GetItemCount(), 12);
    PumpUiEvents();
    EXPECT_FALSE(dlg->grab().isNull());
  }
  ExpectGlyphsInsideTheirRows(list, 1, 3);
}

TEST_F(HistoryDlgTest, ContactsModeListsAndDeletesThroughTheRoster) {
  Open(false);
  ASSERT_FALSE(dlg->InRecordsMode());
  CListCtrl* list = dlg->Contacts();
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(2, 3), "加我为好友");
  Save("history-contacts.png");
  ExpectGlyphsInsideTheirRows(list, 0, 2);
  list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  dlg->OnDeleteContacts();
  EXPECT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(calls, (std::vector<RosterCall>{{RosterCall::kUnsubscribe, "20002@mur/win"},
                                            {RosterCall::kRemove, "20002@mur/win"}}));
}

// Every cell of the contacts list, row by row, "|" between the columns.
std::vector<std::string> ListCells(CListCtrl* list) {
  std::vector<std::string> out;
  for (int r = 0; r < list->GetItemCount(); ++r) {
    std::string row;
    for (int c = 0; c < 4; ++c) row += (c ? "|" : "") + list->GetItemText(r, c);
    out.push_back(row);
  }
  return out;
}

// The contacts list shows each listed entry's name, number, group and
// subscription in roster order; a row deleted leaves the others as they
// were, a roster change shows the new roster, and a reopening in records
// mode on another roster leaves the list it shows to the next search.
TEST_F(HistoryDlgTest, ContactsListShowsTheRosterItWasMadeFrom) {
  Open(false);
  CListCtrl* list = dlg->Contacts();
  const std::vector<std::string> three = {"小明|20002|同学/大学|互为好友", "阿强|20003|同事|我的好友",
                                          "来访者|20004|同事|加我为好友"};
  EXPECT_EQ(ListCells(list), three);
  list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  dlg->OnDeleteContacts();
  EXPECT_EQ(ListCells(list), (std::vector<std::string>{three[0], three[2]}));

  host.extra = "新来的";
  dlg->SendMessage(WM_HISTORY_ROSTER_CHANGED, 0, 0);
  EXPECT_EQ(ListCells(list)[0], "新来的|20005|新组|互为好友");
  EXPECT_EQ(list->GetItemCount(), 4);

  host.extra.clear();
  dlg->m_strPeer = "20002@mur";
  dlg->m_bRecordMode = 1;
  dlg->Reload();
  ASSERT_TRUE(dlg->InRecordsMode());
  dlg->ResetState();
  dlg->Reload();
  ASSERT_FALSE(dlg->InRecordsMode());
  EXPECT_EQ(ListCells(list), three);
}

// The scope list holds the roster the window was opened on, also when the
// user first opens it after a roster change; the find kind changed fills it
// from the roster of now, and a chosen entry opens that contact's records.
TEST_F(HistoryDlgTest, TheScopeListIsTheRosterItWasFilledFrom) {
  Open(false);
  auto* scope = dynamic_cast<CComboBox*>(dlg->GetDlgItem(1072));
  auto* kind = dynamic_cast<CComboBox*>(dlg->GetDlgItem(1071));
  ASSERT_TRUE(scope && kind);
  auto entries = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < scope->GetCount(); ++i) {
      std::string t;
      scope->GetLBText(i, t);
      out.push_back(t);
    }
    return out;
  };
  EXPECT_EQ(scope->GetCurSel(), 0);
  host.extra = "新来的";
  dlg->SendMessage(WM_HISTORY_ROSTER_CHANGED, 0, 0);
  EXPECT_EQ(entries(), (std::vector<std::string>{"全部", "同学/大学", "同事"}));
  EXPECT_EQ(scope->GetCurSel(), 0);

  kind->SetCurSel(0);
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(1071, CBN_SELCHANGE), 0);
  EXPECT_EQ(entries(), (std::vector<std::string>{"全部", "新来的", "小明", "阿强", "来访者"}));
  scope->SetCurSel(3);
  dlg->OnSearch();
  EXPECT_TRUE(dlg->InRecordsMode());
  EXPECT_EQ(dlg->m_strPeer, "20003@mur");
}

}  // namespace

namespace {

TEST_F(HistoryDlgTest, OneWindowForTheShellAndTheChatWindows) {
  Store(3);
  IChatHistory* shell = OpenThroughShell();
  ASSERT_TRUE(shell && dlg);
  // The chat windows' history button, through their host's default.
  chat.OpenHistory(CJabberID("20002@mur/win"));
  EXPECT_EQ(neighbours::CreateChatHistory(nullptr), shell);
  EXPECT_TRUE(dlg->InRecordsMode());
  EXPECT_EQ(dlg->Records()->GetItemCount(), 3);
  // The main window's menu: contacts mode, whatever the search bar showed;
  // a roster change redraws it.
  dynamic_cast<CComboBox*>(dlg->GetDlgItem(1071))->SetCurSel(0);
  shell->ResetState();
  shell->Reload();
  EXPECT_FALSE(dlg->InRecordsMode());
  EXPECT_EQ(dlg->Contacts()->GetItemCount(), 3);
  host.empty = true;
  dlg->SendMessage(WM_HISTORY_ROSTER_CHANGED, 0, 0);
  EXPECT_EQ(dlg->Contacts()->GetItemCount(), 0);
  neighbours::SetChatHistoryFactory(nullptr);
}

}  // namespace

namespace {

// Searched, closed, opened again: from the main menu it comes up as a new
// window does, and on one peer's records with no keyword in the bar.
TEST_F(HistoryDlgTest, OpenedAgainItShowsOneConsistentState) {
  Store(3);
  IChatHistory* shell = OpenThroughShell();
  ASSERT_TRUE(shell && dlg);
  shell->ResetState();
  shell->ClearSearch();
  shell->Reload();
  auto* kind = dynamic_cast<CComboBox*>(dlg->GetDlgItem(1071));
  const int fresh = kind->GetCurSel();
  const int freshRows = dlg->Contacts()->GetItemCount();
  ASSERT_EQ(freshRows, 3);
  const struct {
    int kind;
    const char* keyword;
  } searches[] = {{0, "爬山"}, {1, "阿强"}, {1, "没有这个人"}};
  for (const auto& s : searches) {
    kind->SetCurSel(s.kind);
    dlg->SetDlgItemText(1073, s.keyword);
    dlg->OnSearch();
    dlg->SendMessage(WM_CLOSE, 0, 0);
    ASSERT_FALSE(dlg->IsWindowVisible());
    // The main menu.
    shell->ResetState();
    shell->ClearSearch();
    shell->Reload();
    EXPECT_FALSE(dlg->InRecordsMode()) << s.keyword;
    EXPECT_EQ(kind->GetCurSel(), fresh) << s.keyword;
    EXPECT_EQ(dlg->GetDlgItemTextString(1073), "") << s.keyword;
    EXPECT_EQ(dlg->Contacts()->GetItemCount(), freshRows) << s.keyword;
    // A chat window's history button: all of the peer's records.
    dlg->SetDlgItemText(1073, s.keyword);
    shell->SetPeer("20002@mur", 1);
    shell->Reload();
    EXPECT_TRUE(dlg->InRecordsMode()) << s.keyword;
    EXPECT_EQ(dlg->GetDlgItemTextString(1073), "") << s.keyword;
    EXPECT_EQ(dlg->Records()->GetItemCount(), 3) << s.keyword;
  }
  neighbours::SetChatHistoryFactory(nullptr);
}

TEST_F(HistoryDlgTest, TheContactTreeOpensItOnOnePeerAndCategory) {
  Store(3);
  IChatHistory* shell = OpenThroughShell();
  ASSERT_TRUE(shell && dlg);
  CTreeCtrl* tree = dlg->Tree();
  // A contact's records, its leaf chosen among the contacts.
  shell->SetSearchCategory(0);
  shell->SetPeer("20002@mur", 1);
  shell->Reload();
  EXPECT_TRUE(dlg->InRecordsMode());
  EXPECT_EQ(dlg->Records()->GetItemCount(), 3);
  ASSERT_TRUE(tree->GetSelectedItem());
  EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), "小明");
  // A stranger's, its leaf among the strangers.
  shell->SetSearchCategory(1);
  shell->SetPeer("50005@mur", 1);
  shell->Reload();
  EXPECT_TRUE(dlg->InRecordsMode());
  EXPECT_EQ(dlg->Records()->GetItemCount(), 0);
  ASSERT_TRUE(tree->GetSelectedItem());
  EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), "50005");
  EXPECT_EQ(tree->GetItemText(tree->GetParentItem(tree->GetSelectedItem())), "陌生人");
  // A contact looked for among the blacklist is not found there: no leaf.
  shell->SetSearchCategory(2);
  shell->SetPeer("20002@mur", 1);
  shell->Reload();
  EXPECT_EQ(dlg->Records()->GetItemCount(), 3);
  EXPECT_EQ(tree->GetSelectedItem(), nullptr);
  // Record mode off: the contacts list.
  shell->SetPeer("", 0);
  shell->Reload();
  EXPECT_FALSE(dlg->InRecordsMode());
  neighbours::SetChatHistoryFactory(nullptr);
}

// Opened again on the same roster, the tree and the scope list are those of
// a new window (groups closed but the contacts, nothing chosen, the first
// row at the top); a roster that changed, a contact deleted in the window
// and a roster change while it was open give the tree of the roster.
TEST_F(HistoryDlgTest, OpenedAgainTheTreeIsTheRostersAsANewWindowShowsIt) {
  Store(3);
  IChatHistory* shell = OpenThroughShell();
  ASSERT_TRUE(shell && dlg);
  CTreeCtrl* tree = dlg->Tree();
  auto* scope = dynamic_cast<CComboBox*>(dlg->GetDlgItem(1072));
  ASSERT_TRUE(scope);
  // What the tree shows: the items below the open ones, each with its
  // button (the children of a closed group are made when it first opens).
  auto dump = [&] {
    std::string out;
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM parent, int depth) {
      for (HTREEITEM c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c)) {
        out += std::string(size_t(depth), ' ') + tree->GetItemText(c) + "#" + std::to_string(tree->GetItemData(c)) +
               " " + std::to_string(tree->GetItemState(c, ~0u)) + (tree->ItemHasChildren(c) ? " +" : "") + "\n";
        if (tree->GetItemState(c, TVIS_EXPANDED)) walk(c, depth + 1);
      }
    };
    walk(TVI_ROOT, 0);
    HTREEITEM caret = tree->GetSelectedItem();
    out += "caret " + (caret ? tree->GetItemText(caret) : std::string("-")) + ", top " +
           std::to_string(tree->GetItemRow(tree->GetFirstVisibleItem())) + ", scope " +
           std::to_string(scope->GetCount()) + "/" + std::to_string(scope->GetCurSel());
    return out;
  };
  auto reopen = [&] { Reopen(shell); };
  reopen();
  const std::string fresh = dump();
  // The user opens every group, chooses a contact, scrolls and picks a scope.
  for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemInOrder(i))
    if (tree->ItemHasChildren(i)) tree->Expand(i, TVE_EXPAND);
  ASSERT_NE(dump().find("小明"), std::string::npos);
  for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemInOrder(i))
    if (tree->GetItemText(i) == "阿强") tree->SelectItem(i);
  tree->SetTopRow(3);
  scope->SetCurSel(2);
  ASSERT_NE(dump(), fresh);
  reopen();
  EXPECT_EQ(dump(), fresh);
  EXPECT_EQ(dlg->Contacts()->GetItemCount(), 3);

  // The roster changed meanwhile: its new contact is in the tree and the list.
  // The tree with every group opened, as the user opens them.
  auto opened = [&] {
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemInOrder(i))
      if (tree->ItemHasChildren(i)) tree->Expand(i, TVE_EXPAND);
    return dump();
  };
  host.extra = "新朋友";
  reopen();
  const std::string grown = opened();
  EXPECT_NE(grown.find("新组"), std::string::npos);
  EXPECT_NE(grown.find("新朋友"), std::string::npos);
  EXPECT_EQ(dlg->Contacts()->GetItemCount(), 4);

  // A contact deleted in the window, the roster not changed (yet): the
  // window shows the roster again.
  CListCtrl* list = dlg->Contacts();
  for (int i = 0; i < list->GetItemCount(); ++i)
    if (list->GetItemText(i, 0) == "新朋友") list->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
  dlg->OnDeleteContacts();
  ASSERT_EQ(opened().find("新朋友"), std::string::npos);
  reopen();
  EXPECT_EQ(opened(), grown);

  // A roster change while the window is open redraws the list only; the
  // next opening on that roster shows its tree.
  host.extra.clear();
  dlg->SendMessage(WM_HISTORY_ROSTER_CHANGED, 0, 0);
  EXPECT_EQ(dlg->Contacts()->GetItemCount(), 3);
  reopen();
  EXPECT_EQ(dump(), fresh);
  neighbours::SetChatHistoryFactory(nullptr);
}

// Between two openings contacts came online or went off: the leaves show
// their new state as a new window on that roster would, and a change of
// anything else still gives the tree of the roster.
TEST_F(HistoryDlgTest, OpenedAgainAfterPresenceTheLeavesShowTheNewState) {
  IChatHistory* shell = OpenThroughShell();
  ASSERT_TRUE(shell && dlg);
  CTreeCtrl* tree = dlg->Tree();
  auto reopen = [&] { Reopen(shell); };
  // The icon of that leaf, the groups opened as the user opens them.
  auto imageOf = [&](const std::string& text) {
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemInOrder(i))
      if (tree->ItemHasChildren(i)) tree->ExpandByUser(i, TVE_EXPAND);
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemInOrder(i)) {
      int image = -1, selected = -1;
      if (tree->GetItemText(i) == text && tree->GetItemImage(i, image, selected)) return image;
    }
    return -2;
  };
  reopen();
  const int away = imageOf("阿强"), online = imageOf("小明");
  ASSERT_NE(away, online);
  host.firstShow = 3;  // away, and the resource gone
  reopen();
  EXPECT_EQ(imageOf("小明"), away);
  EXPECT_EQ(imageOf("阿强"), away);
  host.firstShow = 1;
  host.extra = "新朋友";
  reopen();
  EXPECT_EQ(imageOf("小明"), online);
  EXPECT_NE(imageOf("新朋友"), -2);
  neighbours::SetChatHistoryFactory(nullptr);
}

TEST_F(HistoryDlgTest, TheContactCardOfARowComesFromTheMainWindow) {
  testsupport::RecordingMainWindow main;
  RegisterHistoryDialog(&host);
  Open(false);
  CListCtrl* list = dlg->Contacts();
  ASSERT_EQ(list->GetItemCount(), 3);
  // "用户信息" from the row's menu: the full JID at the menu's point, not
  // placed to the left.
  list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  SetPopupMenuHandler([](const PopupMenuRequest&) { return kCmdContactCard; });
  dlg->OnContactMenu(1, POINT{321, 123});
  PumpUiEvents();
  SetPopupMenuHandler(nullptr);
  ASSERT_EQ(main.cards.size(), 1u);
  EXPECT_EQ(main.cards[0].jid, "20003@mur/mur-N95");
  ASSERT_TRUE(main.cards[0].hasPoint);
  EXPECT_EQ(main.cards[0].point.x, 321);
  EXPECT_EQ(main.cards[0].point.y, 123);
  EXPECT_EQ(main.cards[0].leftOf, 0);
  // A double click on a row.
  RECT row;
  ASSERT_TRUE(list->GetItemRect(0, &row));
  QTest::mouseDClick(list, Qt::LeftButton, {}, QPoint(row.left + 20, (row.top + row.bottom) / 2));
  PumpUiEvents();
  ASSERT_EQ(main.cards.size(), 2u);
  EXPECT_EQ(main.cards[1].jid, "20002@mur/win");
  EXPECT_EQ(main.cards[1].leftOf, 0);
  neighbours::SetChatHistoryFactory(nullptr);
}

}  // namespace

// The whole tree opened from the keyboard ('*' on the contacts root) shows
// every group's contacts, nested groups too; opened again for a contact of
// a nested group never opened, that contact is chosen; a roster change
// while the window is open leaves the groups opened afterwards whole.
TEST_F(HistoryDlgTest, GroupsMadeLateShowWhatTheWholeTreeShows) {
  IChatHistory* shell = OpenThroughShell();
  ASSERT_TRUE(shell && dlg);
  shell->ResetState();
  shell->Reload();
  PumpUiEvents();
  CTreeCtrl* tree = dlg->Tree();
  auto names = [&] {
    std::string out;
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextItemInOrder(i))
      if (!tree->ItemHasChildren(i)) out += tree->GetItemText(i) + ",";
    return out;
  };
  tree->SelectItem(tree->GetRootItem());
  EXPECT_TRUE(tree->HandleKeyDown(0x6A));
  const std::string all = names();
  EXPECT_NE(all.find("小明"), std::string::npos) << all;
  EXPECT_NE(all.find("阿强"), std::string::npos) << all;

  // Reopened for 小明 (同学/大学): the tree put back, his leaf chosen.
  dlg->SendMessage(WM_CLOSE, 0, 0);
  shell->ResetState();
  dlg->m_strPeer = "20002@mur";
  dlg->m_bRecordMode = 1;
  shell->Reload();
  PumpUiEvents();
  ASSERT_TRUE(tree->GetSelectedItem());
  EXPECT_EQ(tree->GetItemText(tree->GetSelectedItem()), "小明");
  EXPECT_EQ(tree->GetItemText(tree->GetParentItem(tree->GetSelectedItem())), "大学");

  // A new contact while the window shows its contacts: the list has it.
  Reopen(shell);
  host.extra = "新朋友";
  dlg->SendMessage(WM_USER + 109, 0, 0);
  PumpUiEvents();
  EXPECT_EQ(dlg->Contacts()->GetItemCount(), 4);
  tree->SelectItem(tree->GetRootItem());
  EXPECT_TRUE(tree->HandleKeyDown(0x6A));
  EXPECT_EQ(names(), all);
  Reopen(shell);
  tree->SelectItem(tree->GetRootItem());
  EXPECT_TRUE(tree->HandleKeyDown(0x6A));
  EXPECT_NE(names().find("新朋友"), std::string::npos);
}
