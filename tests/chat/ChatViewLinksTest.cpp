// The message view's own links ("清除" and the recipient line of the
// combined window), copying a link, the friend request's automatic add,
// the contact card through the main window, removing a recipient, the
// header's picture with the photo service, service numbers forced to the
// small window, and a window bound twice.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>
#include <map>

#include "app/chat/ChatWindows.h"
#include "app/chat/InfoCenterDlg.h"
#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/PendingMsgList.h"
#include "app/session/PhotoCache.h"
#include "app/session/PictureManage.h"
#include "app/store/MessageStore.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "tests/chat/TranscriptFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ChatHostDouble.h"

using namespace chattest;

namespace {

// Writes the window as shown to ui-samples/<name>.png.
QImage SavePng(QWidget& w, const std::string& name) {
  // Waiting events are handled first, so that layout and painting still queued are done before the
  // picture is taken.
  PumpUiEvents();
  const QImage image = w.grab().toImage();
  EXPECT_TRUE(image.save(QString::fromUtf8((SampleDir() + "/" + name + ".png").c_str())));
  return image;
}

// A contact panel that counts what the view asks of it.
class CountingPanel final : public IContactPanel {
 public:
  CWnd* GetWnd() override { return nullptr; }
  void RefreshContacts() override {}
  void UpdateContact(DWORD) override {}
  void SelectContact(const std::string&) override {}
  void RemoveChecked(DWORD) override {}
  void RedrawContacts(int) override { ++redraws; }
  void ClearChecked() override { ++cleared; }
  // The ids are kept in order of arrival, so a test can compare the whole list, duplicates
  // included.
  BOOL AddChecked(DWORD id) override {
    checked.push_back(id);
    return TRUE;
  }
  void ClearContacts() override {}
  void RefreshServices() override {}
  void RefreshBlacklist() override {}
  void AddStranger(const CJabberID&) override {}
  void RemoveStranger(const CJabberID&) override {}
  int cleared = 0, redraws = 0;
  std::vector<DWORD> checked;
};

// What the fixture's host answers about one user. An empty subscription stands for a user who is
// not in the roster, even though the map has an entry.
struct RosterEntry {
  int face, show, picKey;
  std::string subscription;
};

// Each test gets its own data folder, message store, host and main window. The host's callbacks
// read the fixture's members at the time of the call, so a test changes an answer by changing
// roster, and reads what the windows asked for from added, answers and panel.
class ChatViewTest : public ::testing::Test {
 protected:
  // The program's objects, the user's settings among them, for the test.
  ScopedShellGlobals globals;
  // What the windows ask of the session, registered while the test runs.
  testsupport::ChatHostDouble host;
  void SetUp() override {
    PrepareChatWindows();
    // The data folder has to be set before the user's folder is made inside it. The assertion
    // stops the test here rather than letting it run without a place for its records.
    SetDataFolder(dir.path());
    ASSERT_TRUE(EnsureUserFolder("10001"));
    testsupport::ChatHostDouble& s = host;
    UseSkinFaces(host);
    s.connectionState = [] { return 2; };
    s.ownJid = [] { return CJabberID("10001@mur"); };
    s.store = &store;
    // Only 20002 has a name; everyone else is shown by number. This lets one test cover both
    // forms.
    s.displayName = [](const CJabberID& j) { return j.User() == "20002" ? std::string("小明") : j.User(); };
    s.rosterState = [this](const CJabberID& j, int* face, int* show, int* key) {
      auto it = roster.find(j.User());
      // On false the three outputs stay untouched, so a caller must not read them.
      if (it == roster.end() || it->second.subscription.empty()) return false;
      *face = it->second.face;
      *show = it->second.show;
      *key = it->second.picKey;
      return true;
    };
    s.subscription = [this](const CJabberID& j) {
      auto it = roster.find(j.User());
      return it == roster.end() ? std::string() : it->second.subscription;
    };
    s.addContact = [this](const CJabberID& j) { added.push_back(j.Full()); };
    // The sign tells the answer and the number tells the sender: accepting 30000 is kept as
    // "+30000", refusing 39999 as "-39999".
    s.answerFriendRequest = [this](const CJabberID& j, bool yes) { answers.push_back((yes ? "+" : "-") + j.User()); };
    // The panel of the main window's contacts tab.
    program = std::make_unique<RecordingMainWindow>();
    program->contactPanel = &panel;
  }
  void TearDown() override {
    // Windows a test has already closed are skipped: either the QPointer is null or the handle is
    // gone. The events are then pumped while the main window and its panel still exist, because
    // closing views may still call on them.
    for (QPointer<CInfoCenterDlg>& d : windows)
      if (d && d->m_hWnd) d->DestroyWindow();
    PumpUiEvents();
    program.reset();
    neighbours::Reset();
  }

  // Opens and shows a conversation frame for the logged-in account 10001. The first and last
  // record ids pick stored records to show, and most tests leave them at -1. The caller does not
  // delete the result: destroying the window leads to that, and the QPointer in windows turns null
  // by itself.
  CInfoCenterDlg* Open(const char* peer, int kind, int first = -1, int last = -1) {
    auto* dlg = new CInfoCenterDlg(CJabberID(peer), kind, first, last, nullptr);
    EXPECT_TRUE(dlg->CreateFrame());
    dlg->View().SetPeer(CJabberID("10001@mur"));
    dlg->View().OpenConversation(CJabberID(peer));
    dlg->MoveWindow(60, 60, 560, 470);
    dlg->ShowWindow(SW_SHOW);
    PumpUiEvents();
    windows.emplace_back(dlg);
    return dlg;
  }

  // Stores a new friend request from the sender and returns its record id. The tests load it back
  // from the store before showing it, so the links they click belong to a record as it was saved.
  int StoreRequest(const char* sender) {
    ChatMessageRecord r;
    r.Sender = sender;
    r.Receiver = "10001@mur";
    r.Type = kRecordTypeSystem;
    r.SubType = kNoticeAddRequest;
    r.FromType = kFromTypeChat;
    r.Flag = kRecordFlagNew;
    r.Message = "加个好友吧";
    r.SendDate = "[2026-12-14] 18:00:00";
    // Done before AddRecord, so that the names it fills in are part of the stored record.
    store.FillNames(r);
    return store.AddRecord(r, 1);
  }

  static CPoint Centre(const CLinkList& links, int id) {
    RECT rc{};
    links.GetItemRect(id, &rc);
    return CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  }
  // Packs a point as mouse messages carry it, with y in the high word and x in the low one: (20,
  // 300) becomes 0x012C0014. The mask keeps a negative x from spilling into y.
  static LPARAM At(CPoint p) { return LPARAM((p.y << 16) | (p.x & 0xFFFF)); }

  // Declared before the store, so it is destroyed after it and the folder outlives the object that
  // works in it.
  testsupport::TempDir dir;
  CMessageStore store{[] { return std::string("10001"); }, [](const CJabberID& j) { return j.User(); }};
  std::map<std::string, RosterEntry> roster;
  std::vector<std::string> added, answers;
  CountingPanel panel;
  std::unique_ptr<RecordingMainWindow> program;
  std::vector<QPointer<CInfoCenterDlg>> windows;
};

// Drives the links with raw mouse messages at the centre of their rectangles, so hit testing is
// covered as well as the actions behind them.
TEST_F(ChatViewTest, CombinedWindowClearsAndCopiesItsLinks) {
  CInfoCenterDlg* dlg = Open("10001@mur", 0);
  CMessageView& v = dlg->View();
  const CLinkList& links = v.Links();
  EXPECT_STREQ(links.GetItemText(IDC_LINK_CLEAR), "清除");
  EXPECT_STREQ(links.GetItemText(IDC_LINK_RECIPIENTS), "接收人：");
  v.AddRecipient(CJabberID("20002@mur"));
  v.AddRecipient(CJabberID("20003@mur"));
  // The line is rebuilt from the recipients' display names, joined by a semicolon and a space.
  // 20003 has no name in this fixture and appears as a number.
  v.UpdateRecipientText();
  EXPECT_STREQ(links.GetItemText(IDC_LINK_RECIPIENTS), "接收人：小明; 20003");
  // The row sits between the transcript and the toolbar, clear after the line.
  RECT line{}, clear{};
  links.GetItemRect(IDC_LINK_RECIPIENTS, &line);
  links.GetItemRect(IDC_LINK_CLEAR, &clear);
  EXPECT_GE(line.top, v.Layout().transcript.bottom);
  EXPECT_LE(line.bottom, v.Layout().toolbar.top);
  EXPECT_GT(clear.left, line.right);
  SavePng(*dlg, "chat-window-combined");

  // A click on the line does nothing; a double click copies it.
  v.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(Centre(links, IDC_LINK_RECIPIENTS)));
  // Had the press reached the neighbouring clear link, the count would already be 0.
  EXPECT_EQ(v.Recipients().Count(), 2u);
  v.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(Centre(links, IDC_LINK_RECIPIENTS)));
  EXPECT_EQ(QStringToAnsi(QGuiApplication::clipboard()->text()), "接收人：小明; 20003");
  // "清除" empties the recipients, the line and the panel's ticks.
  v.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(Centre(links, IDC_LINK_CLEAR)));
  EXPECT_EQ(v.Recipients().Count(), 0u);
  EXPECT_STREQ(links.GetItemText(IDC_LINK_RECIPIENTS), "接收人：");
  // The view finds this panel through the main window that SetUp made, so the count also proves
  // that path.
  EXPECT_EQ(panel.cleared, 1);
  std::string to, cc;
  v.GetRecipients(to, cc);
  EXPECT_EQ(to, "");
  // The clear link is copied as well, which shows that the double click copies the text of the
  // link under it and not always the recipient line.
  v.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(Centre(links, IDC_LINK_CLEAR)));
  EXPECT_EQ(QStringToAnsi(QGuiApplication::clipboard()->text()), "清除");
}

// Works through the IMessageView interface. GetRecipients puts the first recipient in one string
// and the others in the second, so removing the middle one of three leaves exactly one in each.
TEST_F(ChatViewTest, TheContactPanelRemovesOneRecipient) {
  CInfoCenterDlg* dlg = Open("10001@mur", 0);
  IMessageView& v = dlg->View();
  for (const char* j : {"20002@mur", "20003@mur", "20004@mur"}) v.AddRecipient(CJabberID(j));
  v.RemoveRecipient(CJabberID("20003@mur"));
  v.RemoveRecipient(CJabberID("20009@mur"));  // not a recipient: nothing
  std::string to, cc;
  dlg->View().GetRecipients(to, cc);
  EXPECT_EQ(to, "20002@mur");
  EXPECT_EQ(cc, "20004@mur");
}

// With AutoAdd on, accepting adds the sender back unless the subscription is already "to" or
// "both". With it off nothing is added, even for a stranger. The request itself is answered in
// every case.
TEST_F(ChatViewTest, AcceptingAFriendRequestAddsTheSenderBack) {
  struct Case {
    const char* name;
    int autoAdd;
    const char* subscription;  // "" : not in the roster
    bool expectAdd;
  } cases[] = {
      {"stranger", 1, "", true},    {"none", 1, "none", true},  {"from", 1, "from", true},
      {"to", 1, "to", false},       {"both", 1, "both", false}, {"AutoAdd off", 0, "", false},
  };
  CInfoCenterDlg* dlg = Open("10001@mur", 0);
  CMessageEdit& t = dlg->View().Transcript();
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own number, 30000 to 30005, so that no roster entry or request of an
    // earlier case can affect it.
    const std::string user = std::to_string(30000 + n++);
    roster[user] = RosterEntry{0, 1, 0, c.subscription};
    g_user_record.AutoAdd = c.autoAdd;
    ChatMessageRecord r;
    ASSERT_TRUE(store.GetChatRecord(StoreRequest((user + "@mur").c_str()), r));
    dlg->View().AddHistoryItem(r);
    int start = -1, end = -1;
    ASSERT_TRUE(t.FindLinkRange(r.ID, kLinkAcceptFriend, start, end)) << c.name;
    // Emptied just before the click, so the comparison below sees only what this click added.
    added.clear();
    EXPECT_TRUE(t.ClickLinkAt(start)) << c.name;
    EXPECT_FALSE(t.ClickLinkAt(start)) << c.name;  // plain text after the first click
    EXPECT_EQ(added, c.expectAdd ? std::vector<std::string>{user + "@mur"} : std::vector<std::string>{}) << c.name;
  }
  // Every case clicked twice, yet there is one answer for each: the second click sent nothing.
  EXPECT_EQ(answers.size(), std::size(cases));
  // Refusing never adds.
  g_user_record.AutoAdd = 1;
  // The sender is a stranger and AutoAdd is on, the very setting in which accepting would add. The
  // empty list is therefore due to the refusal.
  ChatMessageRecord r;
  ASSERT_TRUE(store.GetChatRecord(StoreRequest("39999@mur"), r));
  dlg->View().AddHistoryItem(r);
  int start = -1, end = -1;
  ASSERT_TRUE(t.FindLinkRange(r.ID, kLinkRejectFriend, start, end));
  added.clear();
  t.ClickLinkAt(start);
  EXPECT_TRUE(added.empty());
  EXPECT_EQ(answers.back(), "-39999");
}

// The card requests are read from this test's own main window, not from the one SetUp made. A
// request's card keeps the sender's full JID with its resource, while the participant list strips
// it.
TEST_F(ChatViewTest, TheContactCardOpensThroughTheMainWindow) {
  RecordingMainWindow main;
  CInfoCenterDlg* dlg = Open("10001@mur", 0);
  CMessageEdit& t = dlg->View().Transcript();
  ChatMessageRecord r;
  ASSERT_TRUE(store.GetChatRecord(StoreRequest("30003@mur/home"), r));
  dlg->View().AddHistoryItem(r);
  int start = -1, end = -1;
  ASSERT_TRUE(t.FindLinkRange(r.ID, kLinkFriendDetails, start, end));
  t.ClickLinkAt(start);
  ASSERT_EQ(main.cards.size(), 1u);
  EXPECT_EQ(main.cards[0].jid, "30003@mur/home");
  CRect rc;
  dlg->View().GetWindowRect(&rc);
  // The card is asked for at the top left corner of the view, in screen coordinates, with the flag
  // that puts it to the left of that point.
  EXPECT_EQ(main.cards[0].point.x, rc.left);
  EXPECT_EQ(main.cards[0].point.y, rc.top);
  EXPECT_EQ(main.cards[0].leftOf, 1);
  // The participant list's "用户资料" asks for the member's bare JID.
  CInfoCenterDlg* group = Open("10001@mur", 2);
  group->View().AddRecipient(CJabberID("20002@mur/pc"));
  // The command acts on the selected item, so the member must be selected first. The group window
  // has just this one recipient, which the root item stands for.
  group->View().Members().SelectItem(group->View().Members().GetRootItem());
  group->View().Members().RunCommand(ID_MEMBER_CARD);
  ASSERT_EQ(main.cards.size(), 2u);
  EXPECT_EQ(main.cards[1].jid, "20002@mur");
  EXPECT_EQ(main.cards[1].leftOf, 0);
}

// Clicking reply makes the sender the only recipient and brings the panel's ticks into line. The
// roster id 77 marks a contact, and 0 means the sender has none.
TEST_F(ChatViewTest, AReplyTicksTheSenderInTheContactPanel) {
  host.rosterId = [](const CJabberID& j) -> DWORD { return j.User() == "20002" ? 77 : 0; };
  CInfoCenterDlg* dlg = Open("10001@mur", 0);
  CMessageView& v = dlg->View();
  // A recipient from before the reply, so the checks below show that the reply replaces the list
  // instead of adding to it.
  v.AddRecipient(CJabberID("20009@mur"));
  auto received = [&](const char* sender) {
    ChatMessageRecord r;
    r.Sender = sender;
    r.Receiver = "10001@mur";
    r.Type = kRecordTypeChat;
    r.FromType = kFromTypeChat;
    r.Flag = kRecordFlagShown;
    r.Message = "在吗？";
    r.SendDate = "[2026-12-14] 18:00:00";
    store.FillNames(r);
    // The store hands out the id. It has to be in the record before the view gets it, because the
    // links are later looked up by that id.
    r.ID = store.AddRecord(r, 1);
    v.AddHistoryItem(r);
    return r.ID;
  };
  struct Case {
    const char* sender;
    std::vector<DWORD> ticked;
  };
  const Case cases[] = {
      {"20002@mur/pc", {77}},  // a contact: ticked, then the panel redrawn
      {"30003@mur", {}},       // a stranger: only the recipient
  };
  for (const Case& c : cases) {
    panel.checked.clear();
    // The panel's counters run on through all cases, so each case compares with the values just
    // before its click.
    const int cleared = panel.cleared, redraws = panel.redraws;
    const int id = received(c.sender);
    int start = -1, end = -1;
    ASSERT_TRUE(v.Transcript().FindLinkRange(id, kLinkReply, start, end)) << c.sender;
    v.Transcript().ClickLinkAt(start);
    EXPECT_EQ(panel.checked, c.ticked) << c.sender;
    EXPECT_EQ(panel.cleared, cleared + 1) << c.sender;
    EXPECT_EQ(panel.redraws, redraws + 1) << c.sender;
    // In the second case this also shows that the first case's sender was replaced.
    ASSERT_EQ(v.Recipients().Count(), 1u) << c.sender;
    EXPECT_EQ(v.Recipients().Items()[0], CJabberID(c.sender)) << c.sender;
  }
}

// Clicks the name and then the picture with Qt mouse events. Both must ask for the same card, with
// the full JID and at the view's top left corner, so two equal entries are expected.
TEST_F(ChatViewTest, TheHeaderOpensThePartnersCard) {
  RecordingMainWindow main;
  CInfoCenterDlg* dlg = Open("20002@mur/pc", 1);
  CMessageView& v = dlg->View();
  CRect rc;
  v.GetWindowRect(&rc);
  // The name (a link) and the picture at the header's left end.
  const RECT header = v.Layout().header;
  const CPoint name = Centre(v.Links(), IDC_LINK_PEER);
  // Ten pixels in from the left edge and halfway down falls on the picture, not on the name.
  const CPoint picture(header.left + 10, (header.top + header.bottom) / 2);
  for (CPoint at : {name, picture}) {
    QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(at.x, at.y));
  }
  ASSERT_EQ(main.cards.size(), 2u);
  for (const auto& card : main.cards) {
    EXPECT_EQ(card.jid, "20002@mur/pc");
    EXPECT_EQ(card.point.x, rc.left);
    EXPECT_EQ(card.point.y, rc.top);
  }
  // A room member whose number the room did not reveal shows none.
  CInfoCenterDlg* member = Open("talk@conference.mur/阿花", kViewPrivate);
  const RECT h2 = member->View().Layout().header;
  QTest::mouseClick(&member->View(), Qt::LeftButton, Qt::NoModifier, QPoint(h2.left + 10, (h2.top + h2.bottom) / 2));
  // Still the two cards from before, so the click on the member's picture asked for nothing.
  EXPECT_EQ(main.cards.size(), 2u);
}

TEST_F(ChatViewTest, ChatWindowsCarryTheProgramsIcons) {
  CInfoCenterDlg* dlg = Open("20002@mur", 1);
  const QIcon icon = dlg->windowIcon();
  ASSERT_FALSE(icon.isNull());
  // Both sizes must be there as separate images; with just one, the other would have to be scaled.
  const QList<QSize> sizes = icon.availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

// Counts how often the host is told that nothing waits any more. That takes two things together:
// the last view is gone and the pending list is empty.
TEST_F(ChatViewTest, TheLastViewGoneStopsTheTrayWhenNothingWaits) {
  int stops = 0;
  host.pendingEmptied = [&] { ++stops; };
  QPointer<CInfoCenterDlg> a(Open("20002@mur", 1));
  QPointer<CInfoCenterDlg> b(Open("20003@mur", 1));
  // Something still waits to be read: the tray keeps calling.
  host.pending.AddJid(CJabberID("20004@mur"), 5, kRegistryChat);
  a->DestroyWindow();
  // The object may outlive DestroyWindow for a few events, so the test pumps until the QPointer is
  // null before it reads the counter.
  ASSERT_TRUE(PumpUiUntil([&] { return a.isNull(); }, testsupport::kLongWaitMs));
  EXPECT_EQ(stops, 0);
  // Emptied before the second window closes, because the list is looked at when the last view
  // goes.
  host.pending.Clear();
  b->DestroyWindow();
  ASSERT_TRUE(PumpUiUntil([&] { return b.isNull(); }, testsupport::kLongWaitMs));
  EXPECT_EQ(stops, 1);
}

// The record's Key holds the page's address. Clicking the link must pass it to the host unchanged
// and minimise the chat window.
TEST_F(ChatViewTest, AContentPageLinkOpensInTheMainWindow) {
  std::vector<std::string> pages;
  host.openContentPage = [&](const std::string& a) { pages.push_back(a); };
  CInfoCenterDlg* dlg = Open("20002@mur", 1);
  ChatMessageRecord r;
  r.Sender = "20002@mur";
  r.Receiver = "10001@mur";
  r.Type = kRecordTypeChat;
  r.Flag = kRecordFlagShown;
  r.Message = "新活动";
  r.Key = "http://cms.zavi.example/page/7";
  r.DataSize = 1;
  r.SendDate = "[2026-12-14] 18:00:00";
  r.ID = store.AddRecord(r, 1);
  dlg->View().AddHistoryItem(r);
  CMessageEdit& t = dlg->View().Transcript();
  int start = -1, end = -1;
  ASSERT_TRUE(t.FindLinkRange(r.ID, kLinkContentPage, start, end));
  t.ClickLinkAt(start);
  EXPECT_EQ(pages, std::vector<std::string>{"http://cms.zavi.example/page/7"});
  // Minimising may take some events to arrive, so the state is waited for and not read at once.
  EXPECT_TRUE(PumpUiUntil([&] { return dlg->IsIconic(); }, testsupport::kLongWaitMs));
}

// Both windows are requested with kind 1. The service number comes back as kind 6 and is
// registered under the service registry, while the ordinary contact keeps the kind that was asked
// for.
TEST_F(ChatViewTest, ServiceNumbersGetTheSmallWindow) {
  // Registers the creator that CreateChatWindow below depends on.
  RegisterChatWindows();
  host.isServiceMember = [](const CJabberID& j) { return j.User() == "20001"; };
  IMessageView* service = neighbours::CreateChatWindow(CJabberID("20001@mur"), 1, -1, -1, nullptr);
  IMessageView* friendly = neighbours::CreateChatWindow(CJabberID("20002@mur"), 1, -1, -1, nullptr);
  ASSERT_TRUE(service && friendly);
  // These windows were not made by Open, so they are added to the list by hand for TearDown to
  // close.
  windows.emplace_back(static_cast<CInfoCenterDlg*>(CWnd::FromHandle(service->GetFrame())));
  windows.emplace_back(static_cast<CInfoCenterDlg*>(CWnd::FromHandle(friendly->GetFrame())));
  EXPECT_EQ(static_cast<CMessageView*>(service)->GetKind(), 6);
  EXPECT_EQ(host.windows.Find(CJabberID("20001@mur"), kRegistryService, 1), service);
  EXPECT_EQ(static_cast<CMessageView*>(friendly)->GetKind(), 1);
}

// Open already binds the partner once and shows the three stored records. Binding again must leave
// three items, not six.
TEST_F(ChatViewTest, BindingTheSamePartnerTwiceShowsItsRecordsOnce) {
  g_user_record.ShowRecord = 0;
  std::vector<int> ids;
  for (int i = 0; i < 3; ++i) {
    ChatMessageRecord r;
    r.Sender = "20002@mur";
    r.Receiver = "10001@mur";
    r.Type = kRecordTypeChat;
    r.Flag = kRecordFlagShown;
    r.Message = "第" + std::to_string(i) + "条";
    r.SendDate = "[2026-12-14] 18:00:00";
    ids.push_back(store.AddRecord(r, 1));
  }
  CInfoCenterDlg* chat = Open("20002@mur", 1, ids.front(), ids.back());
  chat->View().OpenConversation(CJabberID("20002@mur"));
  EXPECT_EQ(chat->View().Transcript().Items().size(), 3u);
  // The header joins the display name and the number, with the number in brackets.
  EXPECT_EQ(chat->View().HeaderName(), "小明(20002)");
}

// A photo service with nothing to download from, whose cache holds one
// 16-pixel and one 96-pixel photo of a user.
class CachedPhotos {
 public:
  // Writes the photos and their index into a fresh folder, then starts the photo service on it.
  // The version must equal the picture key in the roster for the photo to be found.
  CachedPhotos(const std::string& user, int version, QColor colour) {
    {
      // The inner block ends this cache object before the service opens the same folder.
      PhotoCache cache(dir.path());
      std::vector<PhotoCacheEntry> entries;
      for (int size : {16, 96}) {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        PhotoCacheEntry e;
        // The length recorded is that of the encoded PNG, matching the file written just below.
        e.length = int32_t(png.size());
        e.state = kPhotoDone;
        e.key = PhotoCache::MakeKey(user, size, version);
        e.fileName = cache.PhotoFileName(user, size);
        EXPECT_TRUE(testsupport::WriteFile(e.fileName, png.toStdString()));
        entries.push_back(e);
      }
      // The index is written last, when both photo files it lists are in place.
      EXPECT_TRUE(testsupport::WriteFile(cache.Folder() + "index.dat", PhotoCache::SerializeIndex(entries)));
    }
    photos = std::make_unique<CPictureManage>(dir.path(), &source);
  }
  struct Offline final : PhotoSource {
    bool IsOnline() override { return false; }
    std::string PhotoUrl() override { return {}; }
    std::string SessionKey() override { return {}; }
  };
  testsupport::TempDir dir;
  // Declared before photos, so it is destroyed after the service that keeps a pointer to it.
  Offline source;
  std::unique_ptr<CPictureManage> photos;
};

// Checks which face, overlay and photo the header picks. A contact who is offline gets face 24,
// the last of the 25, and one outside the list gets face 0, as 99 does. Overlay -1 means none. A
// photo needs a picture key other than 0 and a contact who is not offline.
TEST_F(ChatViewTest, HeaderPictureFollowsRosterAndPresence) {
  struct Case {
    const char* name;
    bool listed;
    int face, show, key;
    int expectFace, expectOverlay;
    bool expectPhoto;
  } cases[] = {
      {"not in the roster", false, 5, 1, 3, 0, -1, false},
      {"offline: grey face, no photo", true, 5, 0, 3, 24, -1, false},
      {"away with a photo", true, 5, 3, 3, 5, 0, true},
      {"busy without a photo", true, 5, 5, 0, 5, 1, false},
      {"face past the list", true, 99, 1, 0, 0, -1, false},
  };
  CInfoCenterDlg* dlg = Open("20002@mur", 1);
  for (const Case& c : cases) {
    // The roster changes with no notice to the window, so the picture must be worked out afresh at
    // each call.
    roster.clear();
    if (c.listed) roster["20002"] = RosterEntry{c.face, c.show, c.key, "both"};
    const ChatPicture p = dlg->View().PeerPicture();
    EXPECT_EQ(p.look.face, c.expectFace) << c.name;
    EXPECT_EQ(p.look.overlay, c.expectOverlay) << c.name;
    EXPECT_EQ(p.look.photo, c.expectPhoto) << c.name;
    EXPECT_EQ(p.user, "20002") << c.name;
  }
  // A room member: its icon and picture, as present; the photo of its real
  // user when the room revealed it.
  std::string real = "30003";
  host.roomMemberImage = [](const CJabberID& j, int* icon, int* image) {
    // Only this one member is known to the room. For anyone else the lookup fails, and the header
    // falls back to face 0 without a photo.
    if (j.Resource() != "阿强") return false;
    *icon = 7;
    *image = 2;
    return true;
  };
  // The name is captured by reference, so clearing it further down makes the same open window see
  // a member whose user is no longer revealed.
  host.roomMemberUser = [&real](const CJabberID&) { return real; };
  CInfoCenterDlg* member = Open("room1@conference.mur/阿强", 4);
  ChatPicture p = member->View().PeerPicture();
  EXPECT_EQ(p.look.face, 7);
  EXPECT_EQ(p.look.overlay, -1);
  EXPECT_TRUE(p.look.photo);
  EXPECT_EQ(p.user, "30003");
  // The key is the image number the room gave for the member, not one from the roster.
  EXPECT_EQ(p.picKey, 2);
  real.clear();
  EXPECT_FALSE(member->View().PeerPicture().look.photo);
  CInfoCenterDlg* gone = Open("room1@conference.mur/走了", 4);
  p = gone->View().PeerPicture();
  EXPECT_EQ(p.look.face, 0);
  EXPECT_FALSE(p.look.photo);
}

// Checks the painted pixels themselves. The cached photos are one plain colour, so a single point
// in each place is enough to tell a photo from a face.
TEST_F(ChatViewTest, HeaderShowsTheCachedPhotoWithThePresenceOverlay) {
  CachedPhotos cached("20002", 3, QColor(200, 30, 40));
  host.photos = cached.photos.get();
  host.mood = [](const CJabberID&) { return std::string("周末爬山去"); };
  // Face 2, away, and picture key 3, the same version the photos were cached under.
  roster["20002"] = RosterEntry{2, 3, 3, "both"};
  g_user_record.Face = 4;
  CInfoCenterDlg* dlg = Open("20002@mur", 1);
  dlg->View().SendMessage(WM_PHOTO_READY, 0, 0);  // a repaint, nothing else
  PumpUiEvents();
  const QImage shot = SavePng(dlg->View(), "chat-window-header-photo");
  // The photo fills the 16-pixel place at the header's left.
  const RECT h = dlg->View().Layout().header;
  // The point lies in the upper left part of the small picture, where the photo's colour stays
  // visible although the contact is away and has an overlay.
  const int x = h.left + 4 + 4, y = (h.top + h.bottom) / 2 - 4;
  EXPECT_EQ(QColor(shot.pixel(x, y)), QColor(200, 30, 40));
  // And the 96-pixel one the frame at the right.
  const RECT big = dlg->View().Layout().bigPicture;
  EXPECT_EQ(QColor(shot.pixel((big.left + big.right) / 2, (big.top + big.bottom) / 2)), QColor(200, 30, 40));
  SavePng(*dlg, "chat-window-single-photo");
  // Offline: the grey face, never the photo.
  roster["20002"].show = 0;
  dlg->View().Invalidate();
  PumpUiEvents();
  const QImage offline = dlg->View().grab().toImage();
  EXPECT_NE(QColor(offline.pixel(x, y)), QColor(200, 30, 40));
}

}  // namespace
