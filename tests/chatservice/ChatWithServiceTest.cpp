// End to end: the demo user logs in to the fake service, opens the chat
// with the scripted friend by the command line's address, sends a text with
// an emoticon, and the friend's answer appears in the transcript and in
// record.db; opened again, the window shows the recent history.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTextDocument>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/chat/InfoCenterDlg.h"
#include "app/session/MessageViewList.h"
#include "app/store/RecordDB.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "tests/chatservice/ChatServiceWindow.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"

using namespace mainwndtest;

namespace {

using ChatWithService = chatservicetest::ChatServiceWindow;

TEST_F(ChatWithService, TextGoesOutAndTheAnswerComesBack) {
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));

  CMessageView* view = OpenChat();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetKind(), 1);
  EXPECT_EQ(view->HeaderName(), "小红(10002)");
  const std::string code = ChatEmoticons().GetCount() > 0 ? ChatEmoticons().GetShortcut(0) : std::string();
  view->Input().SetSel(0, -1);
  view->Input().ReplaceSel(("明天一起爬山？" + code).c_str(), 1);
  view->SendInput();
  std::string left;
  view->Input().GetText(left);
  EXPECT_EQ(left, "");
  // The service relays it to the friend as UTF-8.
  const std::string body = U8(u8"明天一起爬山？");
  ASSERT_TRUE(PumpUiUntil(
      [&] {
        for (const std::string& s : site.xmpp.Stanzas("10001"))
          if (s.find("<message") != std::string::npos && s.find("10002@mur") != std::string::npos &&
              s.find(body) != std::string::npos)
            return true;
        return false;
      },
      10000));

  // The friend answers.
  ASSERT_TRUE(site.xmpp.PushTo(
      "10001", U8(u8"<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>好啊，八点见！</body></message>")));
  ASSERT_TRUE(PumpUiUntil([&] { return Text(*view).find("好啊，八点见！") != std::string::npos; }, testsupport::kLongWaitMs));
  EXPECT_LT(Text(*view).find("明天一起爬山？"), Text(*view).find("好啊，八点见！"));
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;

  // Both are in record.db: the own text as sent, the answer read.
  CRecordDB db;
  ASSERT_TRUE(db.Open("10001", nullptr));
  std::vector<int> own, answers;
  db.ListByFlagType(own, kRecordFlagOwn, kRecordTypeChat);
  ASSERT_EQ(own.size(), 1u);
  ChatMessageRecord r;
  ASSERT_TRUE(db.GetChatRecord(own[0], r));
  EXPECT_EQ(r.Message, "明天一起爬山？" + code);
  EXPECT_EQ(r.Receiver.Partial(), "10002@mur");
  EXPECT_EQ(r.FromType, kFromTypeChat);
  db.ListByFlagType(answers, kRecordFlagShown, kRecordTypeChat);
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(db.GetChatRecord(answers[0], r));
  EXPECT_EQ(r.Message, "好啊，八点见！");
  EXPECT_EQ(r.Sender.Partial(), "10002@mur");
  db.Close();
  SavePicture(*CWnd::FromHandle(view->GetFrame()), "chat-window-service");

  // Closed and opened again: the recent history is there.
  QPointer<QWidget> frame(CWnd::FromHandle(view->GetFrame()));
  PostMessage(view->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatClose, 0);
  ASSERT_TRUE(PumpUiUntil([&] { return frame.isNull(); }, testsupport::kLongWaitMs));
  CMessageView* again = OpenChat();
  ASSERT_NE(again, nullptr);
  const std::string text = Text(*again);
  EXPECT_NE(text.find("查看与此联系人的全部对话记录"), std::string::npos);
  EXPECT_NE(text.find("好啊，八点见！"), std::string::npos);
  EXPECT_NE(text.find("明天一起爬山？"), std::string::npos);
}

}  // namespace
