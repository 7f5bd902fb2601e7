// Stanzas injected into the logged-in client's Parse, as the service would
// send them: the own vCard, unsubscriptions, the version check, automatic
// replies and room errors, with what reaches record.db, the boxes and the
// service.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/PendingMsgList.h"
#include "app/store/RecordDB.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/support/xmpp/XmppTestSupport.h"

using namespace mainwndtest;

namespace {

class Injected : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->GetNickName() == "小明"; }, 5000));
  }
  void Inject(const std::string& utf8) { g_xmpp_client.Parse(xmpptest::Xml(utf8)); }
  // The unread records of a type in record.db, oldest first.
  std::vector<ChatMessageRecord> Stored(int type) {
    CRecordDB db;
    std::vector<ChatMessageRecord> out;
    if (!db.Open("10001", nullptr)) return out;
    std::vector<int> ids;
    db.ListByFlagType(ids, 2, type);
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
      ChatMessageRecord r;
      if (db.GetChatRecord(id, r)) out.push_back(r);
    }
    return out;
  }
  // Available presences the user has sent (no type attribute).
  size_t OwnPresences() {
    size_t n = 0;
    for (const auto& s : site.xmpp.Stanzas("10001"))
      if (s.rfind("<presence", 0) == 0 && s.find(" type=") == std::string::npos) ++n;
    return n;
  }
  size_t SentTo(const std::string& to) {
    size_t n = 0;
    for (const auto& s : site.xmpp.Stanzas("10001"))
      if (s.rfind("<message", 0) == 0 && s.find("to='" + to) != std::string::npos) ++n;
    return n;
  }
};

std::string OwnVcard(const std::string& signPart) {
  return U8(u8"<iq type='result' from='10001@mur' id='vc'><vCard xmlns='vcard-temp'>"
            u8"<NICKNAME>小明</NICKNAME><SEX>0</SEX><AGE>20</AGE><ICON>3</ICON>") +
         signPart + "</vCard></iq>";
}

}  // namespace

TEST_F(Injected, OwnVcardSendsOnePresenceAndKeepsTheSignatureDecodedOnce) {
  // The login's own vCard sent exactly one available presence.
  ASSERT_TRUE(PumpUiUntil([&] { return OwnPresences() >= 1; }, 3000));
  PumpUiEvents();
  EXPECT_EQ(OwnPresences(), 1u);
  // Later own vCards send none, and a signature holding "&" and "<" stays
  // as written however often it comes back.
  for (int i = 0; i < 2; ++i) {
    Inject(OwnVcard(U8(u8"<SIGN>x&amp;y &lt;云&gt;</SIGN>")));
    EXPECT_EQ(g_user_record.Sign, "x&y <云>") << i;
    EXPECT_EQ(dlg->GetTopPanel()->GetSignature(), "x&y <云>") << i;
  }
  EXPECT_EQ(g_user_record.Nick, "小明");
  PumpUiEvents();
  EXPECT_EQ(OwnPresences(), 1u);
  // Another user's card leaves the own record alone.
  Inject(U8(u8"<iq type='result' from='10002@mur' id='vc2'><vCard xmlns='vcard-temp'>"
            u8"<NICKNAME>别人</NICKNAME><SIGN>theirs</SIGN></vCard></iq>"));
  EXPECT_EQ(g_user_record.Nick, "小明");
  EXPECT_EQ(g_user_record.Sign, "x&y <云>");
}

TEST_F(Injected, UnsubscribedTexts) {
  struct Case {
    const char* status;  // UTF-8 on the wire; nullptr: no status
    const char* text;
  } cases[] = {
      {"Not Found", "用户(30005)不存在"},
      {"Autoreply", "30005已经成功被删除"},
      {nullptr, "30005拒绝了你的请求或已经把你从他/她的好友列表中删除了！你将不会看到任何他/她的状态！"},
      {"refuse", "30005拒绝了你的请求或已经把你从他/她的好友列表中删除了！你将不会看到任何他/她的状态！"},
      {"go away", "go away"},
  };
  size_t seen = Stored(5).size();
  for (const auto& c : cases) {
    std::string stanza = "<presence type='unsubscribed' from='30005@mur'>";
    if (c.status) stanza += std::string("<status>") + c.status + "</status>";
    Inject(stanza + "</presence>");
    const auto notices = Stored(5);
    ASSERT_EQ(notices.size(), seen + 1) << (c.status ? c.status : "(none)");
    seen = notices.size();
    EXPECT_EQ(notices.back().Message, c.text);
    EXPECT_EQ(notices.back().SubType, 8);
    EXPECT_EQ(notices.back().SenderNick, "系统信息");
  }
}

TEST_F(Injected, VersionCheckMinorMajorForce) {
  auto check = [&](const char* action) {
    Inject(std::string("<iq type='result' from='version.mur' id='v'><query xmlns='mur:version:check'>"
                       "<update action='") +
           action + "' ver='2.5' url='http://127.0.0.1:1/zavi'/></query></iq>");
  };
  {
    // "minor": a system notice, no box.
    BoxRecorder boxes;
    check("minor");
    PumpUiEvents();
    EXPECT_TRUE(boxes.boxes.empty());
    const auto notices = Stored(5);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().Message, "系统已经有了更新的版本(2.5)\r\n当前版本仍可继续使用，新版本请到官方网站下载。");
    EXPECT_EQ(notices.back().SubType, 10);
  }
  struct Case {
    const char* action;
    const char* text;
    bool leaves;
  } cases[] = {
      {"major", "现在最新版本是2.5\r\n现在去下载新版本吗?", false},
      {"force", "由于服务升级，当前版本已经不能继续使用，现在去官方网站下载新版本吗?", true},
  };
  for (const auto& c : cases) {
    // "No" to the download; the box opens after Parse returns, never in it.
    BoxRecorder boxes([](const MessageBoxRequest&) { return IDNO; });
    check(c.action);
    EXPECT_TRUE(boxes.boxes.empty()) << c.action;
    ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty(); }, 3000)) << c.action;
    EXPECT_EQ(boxes.boxes[0].text, c.text);
    EXPECT_EQ(boxes.boxes[0].caption, "Zavi提示");
    // "force" goes on to leave the program, which asks first.
    EXPECT_EQ(boxes.Has("你真的要离开吗？"), c.leaves) << c.action;
  }
}

TEST_F(Injected, AutoReplyAnswersContactsButNotStrangersNorAnAutoReply) {
  g_user_record.AutoRevertContents = {"我去吃饭了", "开会中"};
  dlg->GetTopPanel()->RunCommand(ID_AUTOREPLY_FIRST + 1);
  ASSERT_EQ(dlg->ChosenAutoReply(), 1);
  ASSERT_TRUE(PumpUiUntil([&] { return g_xmpp_client.GetShowState() == 3; }, 3000));
  // A contact gets the chosen text.
  Inject("<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>hi</body></message>");
  EXPECT_TRUE(site.xmpp.WaitForStanza("10001", [](const std::string& s) {
    return s.rfind("<message", 0) == 0 && s.find("to='10002@mur/win'") != std::string::npos &&
           s.find(U8(u8"开会中")) != std::string::npos;
  }));
  const size_t replies = SentTo("10002@mur");
  EXPECT_EQ(replies, 1u);
  // A contact away with the same text sending it is another automatic
  // reply: answering it would loop.
  Inject(U8(u8"<presence from='10002@mur/win'><show>away</show><status>开会中</status></presence>"));
  Inject(U8(u8"<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>开会中</body></message>"));
  // A stranger gets nothing.
  Inject("<message from='30009@mur/win' to='10001@mur/win' type='chat'><body>hello</body></message>");
  // A later ordinary message still does; the service has seen all before it.
  Inject("<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>still there?</body></message>");
  EXPECT_TRUE(PumpUiUntil([&] { return SentTo("10002@mur") >= 2; }, 3000));
  EXPECT_EQ(SentTo("10002@mur"), 2u);
  EXPECT_EQ(SentTo("30009@mur"), 0u);
}

TEST_F(Injected, RoomErrorCodes) {
  // 407 and 409 are the room's own notices, for its window only, never kept
  // in record.db; other codes are a system line kept like a chat message.
  struct Case {
    int code;
    bool roomNotice;
  } cases[] = {{407, true}, {409, true}, {403, false}, {404, false}};
  for (const auto& c : cases) {
    const size_t rows = Stored(1).size();
    dlg->OnRoomError("room7@conference.mur", "me", "id", c.code, "refused");
    const auto now = Stored(1);
    ASSERT_EQ(now.size(), rows + (c.roomNotice ? 0 : 1)) << c.code;
    if (c.roomNotice) continue;
    EXPECT_EQ(now.back().Message, "refused");
    EXPECT_EQ(now.back().SubType, 10);
    EXPECT_EQ(now.back().SenderNick, "系统提示");
    EXPECT_EQ(now.back().Sender.Partial(), "room7@conference.mur");
  }
}
