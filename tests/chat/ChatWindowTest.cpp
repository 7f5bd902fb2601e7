// The chat window and its message view on a real record.db in a temporary
// data folder: show requests, flashing, closing, registration, sending with
// the flood rule, history on opening, links, keys, the emoticon animation's
// timer, and rendered samples.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QTextDocument>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/chat/InfoCenterDlg.h"
#include "app/chat/AttachmentTransfers.h"
#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/VoiceState.h"
#include "app/store/MessageStore.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "controls/include/IPictureObject.h"
#include "platform/Clock.h"
#include "tests/chat/TranscriptFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ChatHostDouble.h"

using namespace chattest;

namespace {

constexpr const char* kUser = "10001";

struct SentMessage {
  std::string to, cc, body;
  int subtype;
};

class ChatWindowTest : public ::testing::Test {
 protected:
  // The program's objects, the user's settings among them, for the test.
  ScopedShellGlobals globals;
  // What the windows ask of the session, registered while the test runs.
  testsupport::ChatHostDouble host;
  void SetUp() override {
    PrepareChatWindows();
    g_user_record.ShowRecord = 1;
    g_user_record.AutoDelete = 1;
    g_user_record.DateDisplay = 1;
    SetDataFolder(dir.path());
    ASSERT_TRUE(EnsureUserFolder(kUser));
    SetProgramClock(&clock);
    testsupport::ChatHostDouble& s = host;
    s.connectionState = [this] { return state; };
    s.ownJid = [] { return CJabberID("10001@mur"); };
    s.sendMessage = [this](const std::string& to, const std::string& cc, int subtype, const std::string& body,
                           std::string* error) {
      sent.push_back({to, cc, body, subtype});
      if (!accept && error) *error = "connection lost";
      return accept ? 1 : 0;
    };
    s.answerFriendRequest = [this](const CJabberID& j, bool yes) { answers.push_back((yes ? "+" : "-") + j.User()); };
    s.store = &store;
    s.voice = &voice;
    s.displayName = [](const CJabberID& j) { return j.User() == "20002" ? std::string("小明") : j.User(); };
    s.mood = [](const CJabberID&) { return std::string("周末爬山去"); };
    s.openHistory = [this](const CJabberID& j) { opened.push_back("history:" + j.Full()); };
    s.openContentPage = [this](const std::string& a) { opened.push_back("page:" + a); };
    cards.log = &opened;
    neighbours::SetMainWindow(&cards);
    UseSkinFaces(host);
    s.openWebPage = [this](const std::string& u) {
      opened.push_back("web:" + u);
      return true;
    };
    s.serviceHosts = [] { return std::vector<std::string>{"space.zavi.example"}; };
    s.sessionId = [] { return std::string("77"); };
  }
  void TearDown() override {
    for (QPointer<CInfoCenterDlg>& d : windows)
      if (d && d->m_hWnd) d->DestroyWindow();
    PumpUiEvents();
    neighbours::SetMainWindow(nullptr);
    SetProgramClock(nullptr);
  }

  CInfoCenterDlg* Open(const char* peer, int kind, int first = -1, int last = -1, bool show = true) {
    auto* dlg = new CInfoCenterDlg(CJabberID(peer), kind, first, last, nullptr);
    EXPECT_TRUE(dlg->CreateFrame());
    dlg->View().SetPeer(CJabberID("10001@mur"));
    dlg->View().OpenConversation(CJabberID(peer));
    if (show) dlg->ShowWindow(SW_SHOW);
    windows.emplace_back(dlg);
    return dlg;
  }

  int Store(const char* sender, const char* text, int flag = kRecordFlagNew, int subType = 0) {
    ChatMessageRecord r;
    r.Sender = sender;
    r.Receiver = "10001@mur";
    r.Type = kRecordTypeChat;
    r.FromType = kFromTypeChat;
    r.Flag = flag;
    r.SubType = subType;
    r.Message = text;
    r.SendDate = "[2026-12-14] 18:00:00";
    store.FillNames(r);
    return store.AddRecord(r, 1);
  }

  static std::string Text(CMessageEdit& e) { return QStringToAnsi(e.Document()->toPlainText()); }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
  void Type(CMessageView& v, const char* text) {
    v.Input().SetSel(0, -1);
    v.Input().ReplaceSel(text, 1);
  }

  testsupport::TempDir dir;
  TestClock clock{100000};
  CMessageStore store{[] { return std::string(kUser); }, [](const CJabberID& j) { return j.User(); }};
  // The session's voice channel.
  VoiceState voice;
  int state = 2;
  bool accept = true;
  std::vector<SentMessage> sent;
  std::vector<std::string> answers;
  std::vector<std::string> opened;
  std::vector<QPointer<CInfoCenterDlg>> windows;
  // The main window's contact card, logged beside the other services.
  struct CardsToLog final : IMainWindow {
    std::vector<std::string>* log = nullptr;
    void ShowContactCard(const std::string& jid, const POINT*, int) override { log->push_back("card:" + jid); }
    void SetNickRefreshPending(const std::string&) override {}
  } cards;
};

TEST_F(ChatWindowTest, RegistrationFollowsTheKind) {
  CInfoCenterDlg* single = Open("20002@mur", 1);
  CInfoCenterDlg* service = Open("8000@mur", 6);
  CInfoCenterDlg* group = Open("10001@mur", 2);
  EXPECT_EQ(host.windows.Find(CJabberID("20002@mur"), kRegistryChat, 1), &single->View());
  EXPECT_EQ(host.windows.Find(CJabberID("8000@mur"), kRegistryService, 1), &service->View());
  EXPECT_EQ(host.windows.Find(CJabberID("10001@mur"), kRegistryChat, 1), nullptr);
  (void)group;
  // The small frame has no input area and never sends.
  EXPECT_FALSE(service->View().Input().IsWindowVisible());
  Type(service->View(), "hi");
  service->View().SendInput();
  EXPECT_TRUE(sent.empty());
  // Closing unregisters and deletes the window.
  QPointer<CInfoCenterDlg> gone(single);
  single->PostMessage(WM_CHAT_SHOW, kChatShowClose, 0);
  PumpUiUntil([&] { return gone.isNull(); }, 2000);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(host.windows.Find(CJabberID("20002@mur"), kRegistryChat, 1), nullptr);
}

TEST_F(ChatWindowTest, ShowRequestsRaiseMarkReadAndFlash) {
  CInfoCenterDlg* dlg = Open("20002@mur", 1, -1, -1, false);
  ChatMessageRecord r;
  const int id = Store("20002@mur", "在吗");
  ASSERT_TRUE(store.GetChatRecord(id, r));
  dlg->View().AddHistoryItem(r);
  EXPECT_EQ(dlg->View().QueuedRecords(), std::vector<int>{id});
  int flag = 0;
  store.GetFlag(id, flag);
  EXPECT_EQ(flag, kRecordFlagNew);
  dlg->OnShowRequest(kChatShowRaise, 0);  // hidden: shown, queued records read
  EXPECT_TRUE(dlg->IsWindowVisible());
  store.GetFlag(id, flag);
  EXPECT_EQ(flag, kRecordFlagShown);
  // Visible but not active: it flashes for 31 ticks of 500 ms.
  dlg->OnShowRequest(kChatShowRaise, 0);
  if (GetActiveWindow() != dlg) {
    EXPECT_TRUE(dlg->Flash().Active());
    clock.Advance(500 * 20);
    PumpUiEvents();
    dlg->OnShowRequest(kChatShowRaise, 0);  // already flashing: not restarted
    clock.Advance(500 * 11);
    PumpUiEvents();
    EXPECT_FALSE(dlg->Flash().Active());
  }
  dlg->OnShowRequest(kChatShowHide, 0);
  EXPECT_FALSE(dlg->IsWindowVisible());
}

TEST_F(ChatWindowTest, CloseAsksWhileTheVoiceChannelIsOwned) {
  CInfoCenterDlg* dlg = Open("20002@mur", 1);
  voice.Take(dlg->View().m_hWnd);
  QPointer<CInfoCenterDlg> alive(dlg);
  std::vector<std::string> questions;
  int answer = IDNO;
  SetMessageBoxHandler([&](const MessageBoxRequest& r) {
    questions.push_back(r.text);
    return answer;
  });
  dlg->OnShowRequest(kChatShowClose, 0);
  EXPECT_TRUE(dlg->m_hWnd != nullptr);
  EXPECT_TRUE(voice.IsOwner(dlg->View().m_hWnd));
  answer = IDYES;
  dlg->OnShowRequest(kChatShowClose, 0);
  SetMessageBoxHandler(nullptr);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_EQ(questions[0], "正在播放语音信息，关闭窗口将停止播放!您要关闭该窗口吗?");
  EXPECT_TRUE(voice.IsFree());
  PumpUiUntil([&] { return alive.isNull(); }, 2000);
  EXPECT_TRUE(alive.isNull());
  // At log-off the registry lets go first: the window closes without asking.
  CInfoCenterDlg* other = Open("20003@mur", 1);
  voice.Take(other->View().m_hWnd);
  QPointer<CInfoCenterDlg> second(other);
  questions.clear();
  SetMessageBoxHandler([&](const MessageBoxRequest& r) {
    questions.push_back(r.text);
    return IDNO;
  });
  host.windows.CloseAll();
  PumpUiUntil([&] { return second.isNull(); }, 2000);
  SetMessageBoxHandler(nullptr);
  EXPECT_TRUE(second.isNull());
  EXPECT_TRUE(questions.empty());
}

TEST_F(ChatWindowTest, SendingStoresShowsAndKeepsTheFloodRule) {
  CInfoCenterDlg* a = Open("20002@mur", 1);
  CInfoCenterDlg* b = Open("20003@mur", 1);
  const std::string code = ChatEmoticons().GetShortcut(0);
  Type(a->View(), ("你好" + code).c_str());
  a->View().SendInput();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, "20002@mur");
  EXPECT_EQ(sent[0].body, "你好" + code);
  EXPECT_EQ(sent[0].subtype, 2);
  std::string left;
  a->View().Input().GetText(left);
  EXPECT_EQ(left, "");
  ASSERT_EQ(a->View().Transcript().Items().size(), 1u);
  const int id = a->View().Transcript().Items()[0].id;
  ChatMessageRecord stored;
  CMessageStore fresh{[] { return std::string(kUser); }};
  ASSERT_TRUE(fresh.GetChatRecord(id, stored));  // read back from record.db
  EXPECT_EQ(stored.Flag, kRecordFlagOwn);
  EXPECT_EQ(stored.Message, "你好" + code);
  // 999 ms later from another window: refused, the text stays.
  clock.Advance(999);
  Type(b->View(), "慢一点");
  b->View().SendInput();
  EXPECT_EQ(sent.size(), 1u);
  b->View().Input().GetText(left);
  EXPECT_EQ(left, "慢一点");
  EXPECT_NE(Text(b->View().Transcript()).find("对不起，你说话太快了"), std::string::npos);
  clock.Advance(1);
  b->View().SendInput();
  EXPECT_EQ(sent.size(), 2u);
  // Empty input and no recipient are refused with their notices.
  std::vector<std::string> boxes;
  SetMessageBoxHandler([&](const MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return IDOK;
  });
  a->View().SendInput();
  CInfoCenterDlg* combined = Open("10001@mur", 0);
  Type(combined->View(), "x");
  combined->View().SendInput();
  SetMessageBoxHandler(nullptr);
  EXPECT_EQ(boxes, (std::vector<std::string>{"消息不能为空", "接收者不能为空"}));
  // Logged out: nothing is sent.
  state = 0;
  clock.Advance(5000);
  Type(a->View(), "离线");
  a->View().SendInput();
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(ChatWindowTest, RefusedSendsAreFailedRecordsAndRoomsAreNotStored) {
  CInfoCenterDlg* a = Open("20002@mur", 1);
  accept = false;
  Type(a->View(), "发不出去");
  a->View().SendInput();
  ASSERT_EQ(a->View().Transcript().Items().size(), 1u);
  const std::string text = Text(a->View().Transcript());
  EXPECT_NE(text.find("发送失败"), std::string::npos);
  EXPECT_NE(text.find("connection lost"), std::string::npos);
  ChatMessageRecord stored;
  ASSERT_TRUE(store.GetChatRecord(a->View().Transcript().Items()[0].id, stored));
  EXPECT_EQ(stored.FromType, kFromTypeError);
  EXPECT_EQ(stored.Matter, "connection lost");
  // A room's own message waits for the echo and is never stored.
  accept = true;
  clock.Advance(2000);
  CInfoCenterDlg* room = Open("room1@conference.mur", 3);
  Type(room->View(), "大家好");
  room->View().SendInput();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].subtype, 3);
  EXPECT_TRUE(room->View().Transcript().Items().empty());
}

TEST_F(ChatWindowTest, HistoryOnOpening) {
  for (int i = 1; i <= 15; ++i) Store("20002@mur", ("第" + std::to_string(i) + "条").c_str(), kRecordFlagShown);
  Store("20009@mur", "别人的");
  CInfoCenterDlg* a = Open("20002@mur", 1);
  std::string t = Text(a->View().Transcript());
  EXPECT_EQ(Count(t, "查看与此联系人的全部对话记录"), 1u);
  EXPECT_EQ(a->View().Transcript().Items().size(), 10u);
  EXPECT_EQ(a->View().Transcript().Items().front().id, 6);
  EXPECT_EQ(t.find("别人的"), std::string::npos);
  // Opened for records 12 to 14: ten earlier ones, a separator, those three.
  a->DestroyWindow();
  CInfoCenterDlg* b = Open("20002@mur", 1, 12, 14);
  std::vector<int> ids;
  for (const TranscriptItem& it : b->View().Transcript().Items()) ids.push_back(it.id);
  EXPECT_EQ(ids, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  // Without ShowRecord: just those records, no history line.
  b->DestroyWindow();
  g_user_record.ShowRecord = 0;
  CInfoCenterDlg* c = Open("20002@mur", 1, 12, 14);
  ids.clear();
  for (const TranscriptItem& it : c->View().Transcript().Items()) ids.push_back(it.id);
  EXPECT_EQ(ids, (std::vector<int>{12, 13, 14}));
  EXPECT_EQ(Text(c->View().Transcript()).find("查看与此联系人"), std::string::npos);
  EXPECT_EQ(c->View().HeaderName(), "小明(20002)");
  EXPECT_EQ(c->View().MoodText(), "周末爬山去");
}

TEST_F(ChatWindowTest, LinksActThroughTheServices) {
  CInfoCenterDlg* a = Open("20002@mur", 1);
  CMessageEdit& t = a->View().Transcript();
  const int request = Store("30003@mur", "我是阿强", kRecordFlagNew, 6);
  ChatMessageRecord r;
  store.GetChatRecord(request, r);
  a->View().AddHistoryItem(r);
  auto linkOf = [&](int command) {
    for (const TranscriptLink& l : t.Links())
      if (l.command == command) return l.start;
    return -1;
  };
  const int agree = linkOf(kLinkAcceptFriend);
  ASSERT_GE(agree, 0);
  EXPECT_TRUE(t.ClickLinkAt(agree));
  EXPECT_FALSE(t.ClickLinkAt(agree));  // plain text after the first click
  EXPECT_EQ(answers, std::vector<std::string>{"+30003"});
  int flag = 0;
  store.GetFlag(request, flag);
  EXPECT_EQ(flag, kRecordFlagShown);
  t.ClickLinkAt(linkOf(kLinkFriendDetails));
  // A web link of the service carries the session; a foreign one does not;
  // an address typed in a message opens as it stands.
  ChatMessageRecord web = r;
  web.SubType = 0;
  web.ID = Store("20002@mur", "看这里 http://evil.example/x");
  web.Message = "看这里 http://evil.example/x";
  web.Key = "http://space.zavi.example/blog";
  web.DataSize = 0;
  a->View().AddHistoryItem(web);
  t.ClickLinkAt(linkOf(kLinkWebAddress));
  t.ClickLinkAt(TranscriptFixture::Find(t, "http://evil"));
  t.AddHistoryLink();
  t.ClickLinkAt(linkOf(kLinkHistory));
  EXPECT_EQ(opened, (std::vector<std::string>{"card:30003@mur", "web:http://space.zavi.example/blog?&MUR=10001&MURSID=77",
                                              "web:http://evil.example/x", "history:20002@mur"}));
  // Bound to the location client, a message's link goes to its link service;
  // anything but http and https goes nowhere.
  std::vector<std::string> service;
  host.openServiceLink = [&](const std::string& u) { service.push_back(u); };
  t.ClickLinkAt(linkOf(kLinkWebAddress));
  ChatMessageRecord bad = web;
  bad.ID = Store("20002@mur", "x");
  bad.Message = "x";
  bad.Key = "javascript:alert(1)";
  a->View().AddHistoryItem(bad);
  t.ClickLinkAt(t.Links().back().start);
  EXPECT_EQ(service, std::vector<std::string>{"http://space.zavi.example/blog"});
}

TEST_F(ChatWindowTest, KeysSendOnlyWhileLoggedIn) {
  CInfoCenterDlg* a = Open("20002@mur", 1);
  Type(a->View(), "回车发送");
  MSG m{};
  m.hwnd = a->View().Input().m_hWnd;
  m.message = WM_KEYDOWN;
  m.wParam = VK_RETURN;
  state = 0;
  EXPECT_FALSE(a->View().PreTranslateMessage(&m));
  EXPECT_TRUE(sent.empty());
  state = 2;
  EXPECT_TRUE(a->View().PreTranslateMessage(&m));
  EXPECT_EQ(sent.size(), 1u);
  m.wParam = VK_ESCAPE;
  EXPECT_TRUE(a->View().PreTranslateMessage(&m));
  // A picked emoticon goes into the input box.
  a->View().SendMessage(WM_USER + 103, 3, 0);
  std::string text;
  a->View().Input().GetText(text);
  EXPECT_EQ(text, ChatEmoticons().GetShortcut(3));
  // A quick reply that would pass 1024 characters is refused.
  std::vector<std::string> boxes;
  SetMessageBoxHandler([&](const MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return IDOK;
  });
  const std::string longText(1022, 'x');
  a->View().SendMessage(WM_USER + 111, 0, reinterpret_cast<LPARAM>(longText.c_str()));
  SetMessageBoxHandler(nullptr);
  EXPECT_EQ(boxes, std::vector<std::string>{"文本消息最长不可以超过1024中文(1024英文字母)"});
  a->View().Input().GetText(text);
  EXPECT_EQ(text, ChatEmoticons().GetShortcut(3));
  a->View().SendMessage(WM_USER + 111, 0, reinterpret_cast<LPARAM>("好的"));
  a->View().Input().GetText(text);
  EXPECT_EQ(text, std::string(ChatEmoticons().GetShortcut(3)) + "好的");
  // Recipients of the combined window.
  CInfoCenterDlg* c = Open("10001@mur", 0);
  EXPECT_EQ(c->View().AddRecipient(CJabberID("20002@mur")), 1);
  EXPECT_EQ(c->View().AddRecipient(CJabberID("20002@mur")), 1);
  c->View().UpdateRecipientText();
  EXPECT_EQ(c->View().RecipientLine(), "接收人：小明");
}

TEST_F(ChatWindowTest, TheShellReachesTheWindowsThroughItsInterfaces) {
  RegisterChatWindows();
  Store("20002@mur", "来自小明", kRecordFlagShown);
  IMessageView* view = neighbours::CreateChatWindow(CJabberID("20002@mur"), 1, -1, -1, nullptr);
  ASSERT_NE(view, nullptr);
  windows.emplace_back(static_cast<CInfoCenterDlg*>(CWnd::FromHandle(view->GetFrame())));
  EXPECT_EQ(host.windows.Find(CJabberID("20002@mur"), kRegistryChat, 1), view);
  EXPECT_NE(Text(static_cast<CMessageView*>(view)->Transcript()).find("来自小明"), std::string::npos);
  PostMessage(view->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatShow, 0);
  PumpUiUntil([&] { return view->IsShown(); }, 2000);
  EXPECT_TRUE(view->IsShown());
  // The slide-in's transcript.
  RecorderWnd host;
  ITranscript* t = neighbours::CreateTranscript(&host, CRect(0, 0, 200, 80), 3001);
  ASSERT_NE(t, nullptr);
  t->SetTextColours(RGB(90, 85, 90), RGB(90, 85, 90));
  t->AppendText("新消息", RGB(90, 85, 90), 1, 0, 95);
  EXPECT_EQ(Text(*static_cast<CMessageEdit*>(t->GetWnd())), "新消息");
  neighbours::Reset();
}

TEST_F(ChatWindowTest, SmallFramesOfferOnlyWhatTheyCanRobotsAsMuchAsContacts) {
  BoxRecorder boxes;
  // Whether the caption has a maximise button anywhere.
  auto maximisable = [](CInfoCenterDlg* d) {
    RECT bar;
    d->GetTitleBarRect(&bar);
    for (int y = bar.top; y < bar.bottom; ++y)
      for (int x = bar.left; x < bar.right; ++x)
        if (d->HitTestCaption(x, y) == HTMAXBUTTON) return true;
    return false;
  };
  // A read-only room and a service window: no maximise button, and Enter is
  // passed on instead of asking for a message.
  for (int kind : {5, 6}) {
    CInfoCenterDlg* d = Open("茶馆@conference.mur", kind);
    EXPECT_FALSE(maximisable(d)) << kind;
    EXPECT_EQ(d->GetStyle() & WS_MAXIMIZEBOX, 0u) << kind;
    MSG m{};
    m.hwnd = d->View().Transcript().m_hWnd;
    m.message = WM_KEYDOWN;
    m.wParam = VK_RETURN;
    EXPECT_FALSE(d->View().PreTranslateMessage(&m)) << kind;
    PumpUiEvents();
    EXPECT_TRUE(d->grab().toImage().save(
        QString::fromUtf8((SampleDir() + "/chat-window-small-" + std::to_string(kind) + ".png").c_str())));
  }
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(maximisable(Open("20002@mur", 1)));

  // A robot of the service directory talks in a one-to-one window like a
  // contact: attachments, and voice by its button (the busy one while
  // another window holds the channel) and by F2.
  CInfoCenterDlg* robot = Open("30000@mur", 1);
  const ButtonVessel& bar = robot->View().Toolbar();
  for (int busy : {1, 0}) {
    robot->View().SetAudioBusy(busy);
    ASSERT_NE(bar.Find(IDC_BTN_ATTACH), nullptr);
    EXPECT_NE(bar.Find(IDC_BTN_ATTACH)->state, 0) << busy;
    EXPECT_NE(bar.Find(busy ? IDC_BTN_VOICE_BUSY : IDC_BTN_VOICE)->state, 0) << busy;
    EXPECT_EQ(bar.Find(busy ? IDC_BTN_VOICE : IDC_BTN_VOICE_BUSY)->state, 0) << busy;
  }
  ASSERT_NE(bar.Find(IDC_BTN_SEND), nullptr);
  EXPECT_NE(bar.Find(IDC_BTN_EMOTICON)->state, 0);
  MSG f2{};
  f2.hwnd = robot->View().Input().m_hWnd;
  f2.message = WM_KEYDOWN;
  f2.wParam = VK_F2;
  EXPECT_TRUE(robot->View().PreTranslateMessage(&f2));
  robot->MoveWindow(60, 60, 560, 470);
  PumpUiEvents();
  EXPECT_TRUE(robot->grab().toImage().save(QString::fromUtf8((SampleDir() + "/chat-window-robot.png").c_str())));
  // A contact's window keeps both.
  CInfoCenterDlg* friendly = Open("20002@mur", 1);
  EXPECT_NE(friendly->View().Toolbar().Find(IDC_BTN_ATTACH)->state, 0);
}

TEST_F(ChatWindowTest, AQuoteIsHeldToTheInputLimit) {
  const int small = Store("20002@mur", "明天见", kRecordFlagShown);
  const int huge = Store("20002@mur", std::string(1 << 20, 'q').c_str(), kRecordFlagShown);
  CInfoCenterDlg* d = Open("20002@mur", 1);
  BoxRecorder boxes;
  d->View().SendMessage(WM_QUOTE_RECORD, 0, huge);
  std::string text;
  d->View().Input().GetText(text);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(boxes.Has("文本消息最长不可以超过1024中文(1024英文字母)"));
  d->View().SendMessage(WM_QUOTE_RECORD, 0, small);
  d->View().Input().GetText(text);
  EXPECT_EQ(text, "明天见");
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(ChatWindowTest, AResizedTranscriptStaysAtItsEnd) {
  for (int i = 0; i < 30; ++i)
    Store("20002@mur", "周末一起去爬山吗？我们可以早上七点在学校门口集合，然后坐车去山脚下。", kRecordFlagShown);
  CInfoCenterDlg* d = Open("20002@mur", 1);
  d->MoveWindow(60, 60, 560, 470);
  PumpUiEvents();
  QScrollBar* bar = d->View().Transcript().Editor()->verticalScrollBar();
  ASSERT_TRUE(PumpUiUntil([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 5000));
  // Narrower and shorter, then wider: each time at the end again.
  for (const CRect& r : {CRect(60, 60, 460, 420), CRect(60, 60, 860, 620)}) {
    d->MoveWindow(r);
    EXPECT_TRUE(PumpUiUntil([&] { return bar->value() == bar->maximum(); }, 5000)) << r.Width();
  }
  // A transcript the user scrolled up stays where it was.
  bar->setValue(0);
  d->MoveWindow(60, 60, 500, 450);
  PumpUiEvents();
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(ChatWindowTest, EmoticonsAnimateOnlyWhileAnAnimatedOneIsOnScreen) {
  // The probe: whether the control's 10 ms timer runs (it is killed when it
  // does).
  auto ticking = [](CMessageEdit& e) { return uiinternal::KillWindowTimer(&e, 1000); };
  auto settle = [this] {
    for (int i = 0; i < 5; ++i) {
      clock.Advance(20);
      PumpUiEvents();
    }
  };
  const std::string smile = std::string("你好") + ChatEmoticons().GetShortcut(2);
  Store("20002@mur", smile.c_str(), kRecordFlagShown);
  Store("20003@mur", "没有表情", kRecordFlagShown);

  // A hidden window with a picture, and a shown one without any: no timer.
  CInfoCenterDlg* hidden = Open("20002@mur", 1, -1, -1, false);
  CInfoCenterDlg* plain = Open("20003@mur", 1);
  settle();
  ASSERT_GT(hidden->View().Transcript().HeldObjectCount(), 0u);
  for (CInfoCenterDlg* d : {hidden, plain}) {
    EXPECT_FALSE(ticking(d->View().Transcript()));
    EXPECT_FALSE(ticking(d->View().Input()));
  }

  // Shown, the picture animates; hidden again, the timer stops at once.
  hidden->ShowWindow(SW_SHOW);
  const int before = Stats().repaints;
  EXPECT_TRUE(PumpUiUntil(
      [&] {
        clock.Advance(10);
        return Stats().repaints > before + 3;
      },
      10000));
  hidden->ShowWindow(SW_HIDE);
  EXPECT_FALSE(ticking(hidden->View().Transcript()));

  // Scrolled out of sight, it rests at the next tick.
  hidden->ShowWindow(SW_SHOW);
  for (int i = 0; i < 40; ++i) Store("20002@mur", "一行又一行的文字", kRecordFlagShown);
  CMessageEdit& t = hidden->View().Transcript();
  for (int i = 0; i < 40; ++i) {
    ChatMessageRecord r;
    r.ID = 1000 + i;
    r.Type = kRecordTypeChat;
    r.Sender = "20002@mur";
    r.Message = "一行又一行的文字";
    t.AddItem(r);
  }
  settle();
  QScrollBar* bar = t.Editor()->verticalScrollBar();
  bar->setValue(bar->maximum());
  settle();
  EXPECT_FALSE(ticking(t));

  // Pictures that do not move need no timer either.
  Stats().staticPictures = true;
  CInfoCenterDlg* still = Open("20004@mur", 1);
  ChatMessageRecord r;
  r.ID = 2000;
  r.Type = kRecordTypeChat;
  r.Sender = "20004@mur";
  r.Message = smile;
  still->View().AddHistoryItem(r);
  settle();
  ASSERT_GT(still->View().Transcript().HeldObjectCount(), 0u);
  EXPECT_FALSE(ticking(still->View().Transcript()));
}

// The pictures move in the 10 ms steps of one clock, and the program wakes
// only when a frame on screen is due: pictures whose frames stay 70 ms wake
// it once per frame, one of them or twenty-one, whenever they came and in
// whichever window; a faster one adds the wake-ups of its own frames.
TEST_F(ChatWindowTest, AnimatedPicturesShareOneClock) {
  Stats().frameSteps = 7;
  const std::string smile = std::string("你好") + ChatEmoticons().GetShortcut(2);
  Store("20002@mur", smile.c_str(), kRecordFlagShown);
  CInfoCenterDlg* a = Open("20002@mur", 1);
  CInfoCenterDlg* b = Open("20003@mur", 1);
  // Whatever opening the windows set going ends first.
  bool ok = false;
  testsupport::RunWindowTimers(clock, 20000, &ok);
  ASSERT_TRUE(ok);
  ASSERT_GT(a->View().Transcript().HeldObjectCount(), 0u);
  // One picture: 100 frames in 700 steps, a wake-up each.
  EXPECT_EQ(testsupport::RunWindowTimers(clock, 7000), 100u);

  for (int i = 0; i < 20; ++i) {
    clock.Advance(13);
    ChatMessageRecord r;
    r.ID = 100 + i;
    r.Type = kRecordTypeChat;
    r.Sender = i % 2 ? "20002@mur" : "20003@mur";
    r.Message = smile;
    (i % 2 ? a : b)->View().Transcript().AddItem(r);
    PumpUiEvents();
  }
  testsupport::RunWindowTimers(clock, 1000);
  const int64_t changes = Stats().frameChanges[7];
  EXPECT_EQ(testsupport::RunWindowTimers(clock, 7000), 100u);
  EXPECT_EQ(Stats().frameChanges[7] - changes, 21 * 100);

  Stats().frameSteps = 3;
  ChatMessageRecord r;
  r.ID = 500;
  r.Type = kRecordTypeChat;
  r.Sender = "20002@mur";
  r.Message = smile;
  a->View().Transcript().AddItem(r);
  testsupport::RunWindowTimers(clock, 1000);
  // In 210 steps: 30 frames of the slow ones, 70 of the fast one, 10 of
  // them at the same steps.
  EXPECT_EQ(testsupport::RunWindowTimers(clock, 2100), 90u);
}

TEST_F(ChatWindowTest, RendersOneToOneAndMultiRecipientWindows) {
  for (int i = 1; i <= 3; ++i) Store("20002@mur", i == 2 ? "好的，明天见" : "周末一起去爬山吗？", kRecordFlagShown);
  CInfoCenterDlg* a = Open("20002@mur", 1);
  a->MoveWindow(60, 60, 560, 470);
  Type(a->View(), ("带上相机" + std::string(ChatEmoticons().GetShortcut(15))).c_str());
  a->View().SendInput();
  Type(a->View(), "几点出发？");
  PumpUiEvents();
  const QImage one = a->grab().toImage();
  EXPECT_TRUE(one.save(QString::fromUtf8((SampleDir() + "/chat-window-single.png").c_str())));
  CInfoCenterDlg* g = Open("10001@mur", 2);
  g->View().AddRecipient(CJabberID("20002@mur"));
  g->View().AddRecipient(CJabberID("20003@mur"));
  g->View().UpdateRecipientText();
  g->MoveWindow(80, 80, 560, 470);
  PumpUiEvents();
  const QImage multi = g->grab().toImage();
  EXPECT_TRUE(multi.save(QString::fromUtf8((SampleDir() + "/chat-window-multi.png").c_str())));
}

}  // namespace
