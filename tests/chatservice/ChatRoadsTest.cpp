// Roads through the real main window and its chat windows against the fake
// service: a two-line message typed with Ctrl+Enter, a file the friend
// sends, received under its own name, opened again from record.db after
// the session's transfers are gone, and long messages, stored whole, shown
// whole or, when hostile, bounded, in the chat window and the history pane.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/chat/ChatWindows.h"
#include "app/chat/InfoCenterDlg.h"
#include "app/chat/history/ChatRecordDlg.h"
#include "app/shell/FunctionVessel.h"
#include "app/chat/TranscriptRanges.h"
#include "app/chat/TranscriptWriter.h"
#include "app/session/Globals.h"
#include "app/session/MediaLibraries.h"
#include "app/program/MediaServices.h"
#include "app/session/MessageViewList.h"
#include "app/store/RecordDB.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/chatservice/ChatServiceWindow.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/support/MediaHostDouble.h"

using namespace mainwndtest;

namespace {

class ChatRoads : public chatservicetest::ChatServiceWindow {
 protected:
  void SetUp() override {
    fakes::AllocAnswer a;
    a.xmppServer = site.xmpp.Address();
    a.nevaroIp = "";
    a.contentIndex = "0";
    a.contentIps = "127.0.0.1:" + std::to_string(transfers.port());
    a.contentGw = a.contentIps;
    a.audioIndex = "0";
    a.audioIps = a.contentIps;
    a.audioGw = a.contentIps;
    site.alloc.SetAnswer(a);
    ChatServiceWindow::SetUp();
  }
  void Login() {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  }
  bool Sent(const std::string& utf8) {
    for (const std::string& s : site.xmpp.Stanzas("10001"))
      if (s.find("<message") != std::string::npos && s.find(utf8) != std::string::npos) return true;
    return false;
  }
  static int LinkOf(CMessageEdit& t, int command) {
    for (const TranscriptLink& l : t.Links())
      if (l.command == command) return l.start;
    return -1;
  }

  fakes::FakeTransferServer transfers;
};

TEST_F(ChatRoads, CtrlEnterBreaksTheLineAndEnterSendsBoth) {
  BoxRecorder boxes;
  Login();
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  QTextEdit* input = view->Input().Editor();
  ASSERT_NE(input, nullptr);
  view->Input().SetFocus();
  QTest::keyClicks(input, QStringLiteral("first line"));
  QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClicks(input, QStringLiteral("second line"));
  std::string text;
  view->Input().GetText(text);
  EXPECT_EQ(text, "first line\r\nsecond line");
  PumpUiEvents();
  EXPECT_FALSE(Sent("first line"));  // Ctrl+Enter sends nothing
  QTest::keyClick(input, Qt::Key_Return);
  ASSERT_TRUE(PumpUiUntil([&] { return Sent("second line"); }, testsupport::kLongWaitMs));
  view->Input().GetText(text);
  EXPECT_EQ(text, "");
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}

// A lost connection tells which texts may never have arrived: those the
// server said nothing after. They are told as not confirmed (not as failed:
// they may have arrived), with the reason, and each comes back into its
// conversation's input box; a text the server answered after stays sent.
TEST_F(ChatRoads, ATextTheServerNeverAnsweredIsToldAsNotConfirmedAndComesBack) {
  BoxRecorder boxes;
  Login();
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  auto send = [&](const char* text) {
    session->SetLastSendTick(0);  // not held back by the flood rule
    view->Input().SetSel(0, -1);
    view->Input().ReplaceSel(text, 1);
    view->SendInput();
  };
  send("answered");
  ASSERT_TRUE(PumpUiUntil([&] { return Sent("answered"); }, testsupport::kLongWaitMs));
  ASSERT_TRUE(site.xmpp.PushTo(
      "10001", U8(u8"<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>收到</body></message>")));
  ASSERT_TRUE(PumpUiUntil([&] { return Text(*view).find("收到") != std::string::npos; }, testsupport::kLongWaitMs));
  send("swallowed");
  ASSERT_TRUE(PumpUiUntil([&] { return Sent("swallowed"); }, testsupport::kLongWaitMs));
  send("lost too");
  ASSERT_TRUE(PumpUiUntil([&] { return Sent("lost too"); }, testsupport::kLongWaitMs));
  // Typed meanwhile, not sent.
  view->Input().ReplaceSel("still typing", 1);

  // The connection ends without a word from the server since.
  ASSERT_TRUE(site.xmpp.CloseStream("10001"));
  ASSERT_TRUE(PumpUiUntil([&] { return !dlg->GetLoginPage()->isHidden(); }, testsupport::kLongWaitMs));
  ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("请确定网络是否连通"); }, testsupport::kLongWaitMs));

  std::map<std::string, ChatMessageRecord> own;
  {
    CRecordDB db;
    ASSERT_TRUE(db.Open("10001", nullptr));
    std::vector<int> ids;
    db.ListByFlagType(ids, kRecordFlagOwn, 1);
    for (int id : ids) {
      ChatMessageRecord r;
      if (db.GetChatRecord(id, r)) own[r.Message] = r;
    }
  }
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own["answered"].FromType, 2);
  EXPECT_EQ(own["answered"].Matter, "");
  // Written to the connection, never answered: they may have arrived, and
  // are kept as sent, not confirmed, with the reason.
  for (const char* text : {"swallowed", "lost too"}) {
    EXPECT_EQ(own[text].FromType, 2) << text;
    EXPECT_EQ(own[text].Matter, "请确定网络是否连通") << text;
  }

  // Opened again in the next session: the failures are in the recent
  // history, the texts wait in the input box before what was typed.
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();
  Login();
  CMessageView* again = OpenChat();
  ASSERT_NE(again, nullptr);
  std::string input;
  again->Input().GetText(input);
  EXPECT_EQ(input, "swallowed\r\nlost too\r\nstill typing");
  EXPECT_NE(Text(*again).find(std::string("消息 \"swallowed \"") + kUnconfirmedSendText), std::string::npos)
      << Text(*again);
  EXPECT_EQ(Text(*again).find("发送失败"), std::string::npos) << Text(*again);
  EXPECT_EQ(Text(*again).find("消息 \"answered\""), std::string::npos);
  SavePicture(*CWnd::FromHandle(again->GetFrame()), "chat-window-lost-texts");
}

// The service ends the stream because the number logged in elsewhere: the
// texts it said nothing after are not confirmed, as when the connection is
// lost (the reason is the login elsewhere), and come back into the input
// box; one box tells the user.
TEST_F(ChatRoads, TextsUnansweredAtALoginElsewhereAreNotConfirmedAndComeBack) {
  BoxRecorder boxes;
  Login();
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  // Whatever the service sent at the login has been read.
  ASSERT_TRUE(site.xmpp.PushTo(
      "10001", U8(u8"<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>在吗</body></message>")));
  ASSERT_TRUE(PumpUiUntil([&] { return Text(*view).find("在吗") != std::string::npos; }, testsupport::kLongWaitMs));
  session->SetLastSendTick(0);
  view->Input().SetSel(0, -1);
  view->Input().ReplaceSel("swallowed", 1);
  view->SendInput();
  ASSERT_TRUE(PumpUiUntil([&] { return Sent("swallowed"); }, testsupport::kLongWaitMs));

  ASSERT_TRUE(site.xmpp.SendLoginElsewhere("10001"));
  ASSERT_TRUE(PumpUiUntil([&] { return !dlg->GetLoginPage()->isHidden(); }, testsupport::kLongWaitMs));
  ASSERT_TRUE(PumpUiUntil([&] { return boxes.Has("你已经在其他地方上线了"); }, testsupport::kLongWaitMs));
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();
  EXPECT_EQ(boxes.boxes.size(), 1u);

  ChatMessageRecord sent;
  {
    CRecordDB db;
    ASSERT_TRUE(db.Open("10001", nullptr));
    std::vector<int> ids;
    db.ListByFlagType(ids, kRecordFlagOwn, 1);
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(db.GetChatRecord(ids[0], sent));
  }
  EXPECT_EQ(sent.Message, "swallowed");
  EXPECT_EQ(sent.FromType, 2);
  EXPECT_EQ(sent.Matter, "你已经在其他地方上线了");

  // The next session: the text waits in the input box, told as not
  // confirmed in the recent history.
  Login();
  CMessageView* again = OpenChat();
  ASSERT_NE(again, nullptr);
  std::string input;
  again->Input().GetText(input);
  EXPECT_EQ(input, "swallowed");
  EXPECT_NE(Text(*again).find(std::string("消息 \"swallowed \"") + kUnconfirmedSendText), std::string::npos)
      << Text(*again);
}

TEST_F(ChatRoads, AReceivedFileKeepsItsNameAndOpensAfterARestart) {
  BoxRecorder boxes;
  Login();
  const std::string folder = dir.path() + "/收到的文件";
  g_user_record.FileSavePath = folder;
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  const std::string key = "5a175a175a175a17";
  const std::string body = U8(u8"护照、相机、雨伞。\n");
  transfers.Put("content", 0x5A17, 0x9C40, key, U8(u8"旅行清单.txt"), body);
  const std::string url = "http://127.0.0.1:" + std::to_string(transfers.port()) +
                          "/content.dll?s=0&amp;session=23063&amp;message=40000&amp;key=" + key;
  ASSERT_TRUE(site.xmpp.PushTo(
      "10001", std::string("<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>") +
                   U8(u8"给你一个文件") + "</body><x xmlns='jabber:x:oob'><url>" + url +
                   "</url><desc type='c' server='0' session='23063' message='40000' key='" + key + "' length='" +
                   std::to_string(body.size()) + "'/></x></message>"));
  CMessageEdit& t = view->Transcript();
  ASSERT_TRUE(PumpUiUntil([&] { return LinkOf(t, kLinkTransfer) >= 0; }, testsupport::kLongWaitMs));
  EXPECT_TRUE(t.ClickLinkAt(LinkOf(t, kLinkTransfer)));
  const std::string placed = folder + "/旅行清单.txt";
  ASSERT_TRUE(PumpUiUntil([&] { return PathExists(placed) && !view->HasLoadingAttachment(); }, testsupport::kLongWaitMs));
  std::ifstream in(NativePath(placed), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), body);
  EXPECT_FALSE(PathExists(folder + "/5a17_9c40"));

  // record.db holds where it lies.
  CRecordDB db;
  ASSERT_TRUE(db.Open("10001", nullptr));
  std::vector<int> ids;
  ASSERT_TRUE(PumpUiUntil([&] {
    ids.clear();
    ViewMessageRecord r;
    session->MessageStore().FindBySessionMessage(0x5A17, 0x9C40, ids);
    return ids.size() == 1 && db.GetMediaRecord(ids[0], r) && r.FileName == placed;
  }, 10000));
  db.Close();

  // The window closed, the session's transfers gone (as after a restart):
  // the conversation opened again shows the file, which opens.
  QPointer<QWidget> frame(CWnd::FromHandle(view->GetFrame()));
  PostMessage(view->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatClose, 0);
  ASSERT_TRUE(PumpUiUntil([&] { return frame.isNull(); }, testsupport::kLongWaitMs));
  shell::StopMediaLibraries();
  shell::StartMediaLibraries(session.get(), "10001");
  media::IMediaHost* program = &media::Host();
  std::vector<std::string> opened;
  // The program's media, with the desktop's opening watched.
  testsupport::MediaHostDouble watched;
  watched.inner = program;
  watched.openPath = [&](const std::string& p) {
    opened.push_back(p);
    return true;
  };
  CMessageView* again = OpenChat();
  ASSERT_NE(again, nullptr);
  CMessageEdit& t2 = again->Transcript();
  ASSERT_GE(LinkOf(t2, kLinkOpenFile), 0);
  EXPECT_TRUE(t2.ClickLinkAt(LinkOf(t2, kLinkOpenFile)));
  EXPECT_TRUE(t2.ClickLinkAt(LinkOf(t2, kLinkOpenFolder)));
  EXPECT_EQ(opened, (std::vector<std::string>{placed, folder}));
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
  SavePicture(*CWnd::FromHandle(again->GetFrame()), "chat-window-received-file");
}

// Long messages from a friend, in the chat window and in the history pane:
// an ordinary long one shows whole; of a hostile one (one word of a
// megabyte, a megabyte of characters GBK lacks) the head shows with the
// notice, the window still answers, and record.db keeps what came whole.
TEST_F(ChatRoads, LongMessagesShowWholeAndHostileOnesTheirHead) {
  BoxRecorder boxes;
  Login();
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  std::string words = "m1 ";
  while (words.size() < 5000) words += "words ";
  std::string outside = "m3 ";
  while (outside.size() < (1u << 20)) outside += U8(u8"\u0905");  // Devanagari: no GBK form
  struct Case {
    const char* name;
    std::string utf8;  // the body as it travels
    std::string shown;  // what the transcript shows of it (GBK), before any notice
    bool cut;
  };
  const Case cases[] = {
      {"5,000 characters of words", words, words, false},
      {"one word of a megabyte", "m2 " + std::string(1 << 20, 'w'), "m2 " + std::string(1 << 16, 'w'), true},
      {"a megabyte outside GBK", outside, "m3 " + std::string(1 << 15, '?'), true},
  };
  const std::string cut = std::string(kBodyCutNotice).substr(2);
  auto text = [](CMessageView& v) { return v.Transcript().TextOfRange(0, v.Transcript().GetTextLength() + 1); };
  auto check = [&](const Case& c, const std::string& shown, const char* where) {
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.name << where;
    EXPECT_EQ(shown.find(cut) != std::string::npos, c.cut) << c.name << where;
    EXPECT_LT(shown.size(), c.cut ? kMaxShownBodyCost + 300 : c.utf8.size() + 300) << c.name << where;
  };
  for (const Case& c : cases) {
    view->ClearTranscript();
    ASSERT_TRUE(site.xmpp.PushTo("10001", "<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>" +
                                              c.utf8 + "</body></message>"));
    ASSERT_TRUE(PumpUiUntil([&] { return text(*view).find(c.shown.substr(0, 3)) != std::string::npos; }, 20000))
        << c.name;
    check(c, text(*view), " (chat window)");
  }
  CWnd* frame = CWnd::FromHandle(view->GetFrame());
  frame->MoveWindow(60, 60, 560, 470);
  PumpUiEvents();
  SavePicture(*frame, "chat-window-huge-body");

  // The window still answers: the next message shows whole after them.
  ASSERT_TRUE(site.xmpp.PushTo(
      "10001", U8(u8"<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>收到了吗？</body></message>")));
  ASSERT_TRUE(PumpUiUntil([&] { return text(*view).find("收到了吗？") != std::string::npos; }, 10000));

  // The history pane shows each record as the chat window did.
  dlg->GetTopPanel()->SendMessage(WM_COMMAND, ID_MENU_HISTORY, 0);
  QPointer<CChatRecordDlg> opened;
  ASSERT_TRUE(PumpUiUntil(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = dynamic_cast<CChatRecordDlg*>(w); d && d->isVisible()) opened = d;
        return opened != nullptr;
      },
      10000));
  CChatRecordDlg& history = *opened;
  history.MoveWindow(40, 40, 760, 560);
  history.m_strPeer = "10002@mur";
  history.m_bRecordMode = 1;
  history.Reload();
  PumpUiEvents();
  CListCtrl* records = history.Records();
  ASSERT_NE(records, nullptr);
  std::map<std::string, std::string> shownInHistory;  // by case
  int wordsRow = -1;
  for (int row = 0; row < records->GetItemCount(); ++row) {
    history.OnRecordSelected(row);
    const std::string shown = text(history.View());
    for (const Case& c : cases)
      if (shown.find(c.shown.substr(0, 3)) != std::string::npos) shownInHistory[c.name] = shown;
    if (shown.find(words.substr(0, 3)) != std::string::npos) wordsRow = row;
  }
  for (const Case& c : cases) {
    ASSERT_EQ(shownInHistory.count(c.name), 1u) << c.name;
    check(c, shownInHistory[c.name], " (history)");
  }
  for (int row = 0; row < records->GetItemCount(); ++row)
    records->SetItemState(row, row == wordsRow ? LVIS_SELECTED | LVIS_FOCUSED : 0, LVIS_SELECTED | LVIS_FOCUSED);
  history.OnRecordSelected(wordsRow);
  PumpUiEvents();
  // The record is read from its beginning.
  EXPECT_EQ(history.View().Transcript().Editor()->verticalScrollBar()->value(), 0);
  SavePicture(history, "history-huge-body");
  history.DestroyWindow();
  delete opened.data();

  // record.db keeps the messages whole (what GBK lacks as '?').
  CRecordDB db;
  ASSERT_TRUE(db.Open("10001", nullptr));
  std::vector<int> ids;
  db.ListByFlagType(ids, kRecordFlagShown, kRecordTypeChat);
  std::set<std::string> stored;
  for (int id : ids) {
    ChatMessageRecord r;
    if (db.GetChatRecord(id, r)) stored.insert(r.Message);
  }
  EXPECT_EQ(stored.count(words), 1u);
  EXPECT_EQ(stored.count("m2 " + std::string(1 << 20, 'w')), 1u);
  EXPECT_EQ(stored.count("m3 " + std::string((outside.size() - 3) / 3, '?')), 1u);
  db.Close();
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}

TEST_F(ChatRoads, AReceivedVoiceMessageShowsItsLength) {
  BoxRecorder boxes;
  Login();
  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  const std::string key = "5a175a175a175a17";
  transfers.Put("voice", 0x5A17, 0x9C41, key, "", std::string(14 * 150, 'v'));  // 150 frames: 3 s
  auto notice = [&](char kind, const char* length) {
    const std::string url = "http://127.0.0.1:" + std::to_string(transfers.port()) +
                            "/audio.dll?s=0&amp;session=23063&amp;message=40001&amp;key=" + key;
    return std::string("<message from='10002@mur/win' to='10001@mur/win' type='chat'>") +
           (kind == 'a' ? std::string("<body>") + U8(u8"音频消息") + "</body>" : std::string()) +
           "<x xmlns='jabber:x:oob'><url>" + url + "</url><desc type='" + kind +
           "' server='0' session='23063' message='40001' key='" + key + "'" + length + "/></x></message>";
  };
  ASSERT_TRUE(site.xmpp.PushTo("10001", notice('a', "")));
  ASSERT_TRUE(site.xmpp.PushTo("10001", notice('e', " length='3000'")));
  // Fetched once complete: its length shows without playing it.
  auto text = [&] { return QStringToAnsi(view->Transcript().Document()->toPlainText()); };
  ASSERT_TRUE(PumpUiUntil([&] { return text().find("(3.00秒)") != std::string::npos; }, testsupport::kLongWaitMs)) << text();
  EXPECT_EQ(text().find("(0.00秒)"), std::string::npos);
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}

}  // namespace
