// Stanzas injected into the logged-in client's Parse, as the service would
// send them: the own vCard, unsubscriptions, the version check, automatic
// replies and room errors, with what reaches record.db, the boxes and the
// service.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "app/session/Globals.h"
#include "app/session/MediaLibraries.h"
#include "app/session/PendingMsgList.h"
#include "app/store/ConfigDB.h"
#include "app/store/RecordDB.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/RecordingWindows.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/shell/TitleBox.h"
#include "platform/Clock.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/support/xmpp/XmppTestSupport.h"

using namespace mainwndtest;

namespace {

class Injected : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    views.Install();
    neighbours::SetContactCardFactory([this] { return std::unique_ptr<IContactCard>(new RecordingCard(&cardLog)); });
    SetSoundPlayer([this](const std::string& path, DWORD) {
      if (!path.empty()) sounds.push_back(path);
      return true;
    });
    fakes::FakeXmppService::RoomSetup room;
    room.jid = "room7@conference.mur";
    room.name = "seven";
    room.moderated = "yes";
    site.xmpp.AddRoom(room);
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->GetNickName() == "小明"; }, testsupport::kLongWaitMs));
  }
  void TearDown() override {
    dlg->DetachAll();
    views.made.clear();
    SetSoundPlayer({});
    MainWindow::TearDown();
    neighbours::Reset();
  }
  void Inject(const std::string& utf8) { g_xmpp_client.Parse(xmpptest::Xml(utf8)); }
  // Stanzas the user has sent that start with head and hold part.
  size_t Sent(const std::string& head, const std::string& part) {
    size_t n = 0;
    for (const auto& st : site.xmpp.Stanzas("10001"))
      if (st.rfind(head, 0) == 0 && st.find(part) != std::string::npos) ++n;
    return n;
  }
  RecordingViews views;
  std::vector<std::string> cardLog;
  std::vector<std::string> sounds;
  // The unread records of a type in record.db, oldest first.
  std::vector<ChatMessageRecord> Stored(int type) {
    CRecordDB db;
    std::vector<ChatMessageRecord> out;
    if (!db.Open("10001", nullptr)) return out;
    std::vector<int> ids;
    db.ListByFlagType(ids, kRecordFlagNew, type);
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
  ASSERT_TRUE(PumpUiUntil([&] { return OwnPresences() >= 1; }, testsupport::kLongWaitMs));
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

// vCards that carry the user's number from another server (a gateway, a
// room, another domain) are somebody else's: the own profile, its stored
// row and what the program publishes from it stay the user's.
TEST_F(Injected, AVcardOfTheUsersNumberElsewhereLeavesTheOwnProfile) {
  const std::string nick = g_user_record.Nick, description = g_user_record.Description;
  ASSERT_EQ(nick, "小明");
  for (const char* from : {"10001@msn.mur", "10001@conference.mur", "10001@other.mur/x"}) {
    SCOPED_TRACE(from);
    Inject(std::string("<iq type='result' id='f1' from='") + from +
           "'><vCard xmlns='vcard-temp'><NICKNAME>FORGED-NICK</NICKNAME><ICON>9</ICON><SIGN>FORGED-SIGN</SIGN>"
           "<PIC ignore='0'>99</PIC></vCard></iq>");
    PumpUiEvents();
    EXPECT_EQ(g_user_record.Nick, nick);
    EXPECT_EQ(g_user_record.Description, description);
    EXPECT_NE(g_user_record.PicKey, 99);
    EXPECT_EQ(dlg->GetTopPanel()->GetNickName(), nick);
  }
  CConfigDB config;
  ASSERT_TRUE(config.Open("10001"));
  ContactInfo stored;
  config.LoadContact("10001", stored);
  config.Close();
  EXPECT_EQ(stored.Nick, nick);
  // The next signature edit publishes the user's own vCard and presence.
  FunctionVessel& panel = *dlg->GetTopPanel();
  panel.OpenSignatureEditor();
  panel.SignatureEditor()->SetWindowText("edited");
  panel.CommitSignature();
  Sync(site, "signed");
  size_t vcards = 0;
  for (const std::string& st : site.xmpp.Stanzas("10001")) {
    EXPECT_EQ(st.find("FORGED"), std::string::npos) << st;
    if (st.find("vcard-temp") != std::string::npos && st.find("edited") != std::string::npos) ++vcards;
  }
  EXPECT_EQ(vcards, 1u);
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
  size_t seen = Stored(kRecordTypeSystem).size();
  for (const auto& c : cases) {
    std::string stanza = "<presence type='unsubscribed' from='30005@mur'>";
    if (c.status) stanza += std::string("<status>") + c.status + "</status>";
    Inject(stanza + "</presence>");
    const auto notices = Stored(kRecordTypeSystem);
    ASSERT_EQ(notices.size(), seen + 1) << (c.status ? c.status : "(none)");
    seen = notices.size();
    EXPECT_EQ(notices.back().Message, c.text);
    EXPECT_EQ(notices.back().SubType, kNoticeRemoved);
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
    const auto notices = Stored(kRecordTypeSystem);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().Message, "系统已经有了更新的版本(2.5)\r\n当前版本仍可继续使用，新版本请到官方网站下载。");
    EXPECT_EQ(notices.back().SubType, kNoticeInfo);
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
    ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty(); }, testsupport::kLongWaitMs)) << c.action;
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
  ASSERT_TRUE(PumpUiUntil([&] { return g_xmpp_client.GetShowState() == 3; }, testsupport::kLongWaitMs));
  // A contact gets the chosen text.
  Inject("<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>hi</body></message>");
  EXPECT_TRUE(site.xmpp.WaitForStanza("10001", [](const std::string& s) {
    return s.rfind("<message", 0) == 0 && s.find("to='10002@mur/win'") != std::string::npos &&
           s.find(U8(u8"开会中")) != std::string::npos;
  }));
  const size_t replies = SentTo("10002@mur");
  EXPECT_EQ(replies, 1u);
  // The contact has the reply: while the user stays away with that text,
  // a later message gets none.
  Inject("<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>still there?</body></message>");
  // Another text chosen: a contact away with that same text sending it is
  // another automatic reply: answering it would loop.
  dlg->GetTopPanel()->RunCommand(ID_AUTOREPLY_FIRST);
  ASSERT_EQ(dlg->ChosenAutoReply(), 0);
  Inject(U8(u8"<presence from='10002@mur/win'><show>away</show><status>我去吃饭了</status></presence>"));
  Inject(U8(u8"<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>我去吃饭了</body></message>"));
  // A stranger gets nothing.
  Inject("<message from='30009@mur/win' to='10001@mur/win' type='chat'><body>hello</body></message>");
  // A later ordinary message gets the new text; the service has seen all
  // before it.
  Inject("<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>are you there?</body></message>");
  EXPECT_TRUE(PumpUiUntil([&] { return SentTo("10002@mur") >= 2; }, testsupport::kLongWaitMs));
  EXPECT_EQ(SentTo("10002@mur"), 2u);
  EXPECT_EQ(Sent("<message", U8(u8"我去吃饭了")), 1u);
  EXPECT_EQ(SentTo("30009@mur"), 0u);
}

// A sender the program takes as an empty address (no server) is not the
// user, whatever number it names (the user's own too): its record never
// carries the user's own nickname.
TEST_F(Injected, AnEmptySendersRecordNeverTakesTheOwnName) {
  const struct Case {
    const char* from;
    const char* name;
  } cases[] = {{"100200@/win", "100200"}, {"/win", "系统信息"}, {"10001@/win", "10001"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    const size_t rows = Stored(kRecordTypeChat).size();
    Inject(std::string("<message from='") + c.from + "' to='10001@mur/win' type='chat'><body>hi</body></message>");
    const auto now = Stored(kRecordTypeChat);
    ASSERT_EQ(now.size(), rows + 1);
    EXPECT_NE(now.back().SenderNick, "小明");
    EXPECT_EQ(now.back().SenderNick, c.name);
  }
  // The own number is the user.
  EXPECT_EQ(session->DisplayName(CJabberID("10001@mur/win")), "小明");
}

TEST_F(Injected, RoomErrorCodes) {
  // 407 and 409 are the room's own notices, for its window only, never kept
  // in record.db; other codes are a system line kept like a chat message.
  struct Case {
    int code;
    bool roomNotice;
  } cases[] = {{407, true}, {409, true}, {403, false}, {404, false}};
  for (const auto& c : cases) {
    const size_t rows = Stored(kRecordTypeChat).size();
    session->OnRoomError("room7@conference.mur", "me", "id", c.code, "refused");
    const auto now = Stored(kRecordTypeChat);
    ASSERT_EQ(now.size(), rows + (c.roomNotice ? 0 : 1)) << c.code;
    if (c.roomNotice) continue;
    EXPECT_EQ(now.back().Message, "refused");
    EXPECT_EQ(now.back().SubType, kNoticeInfo);
    EXPECT_EQ(now.back().SenderNick, "系统提示");
    EXPECT_EQ(now.back().Sender.Partial(), "room7@conference.mur");
  }
}

namespace {
std::string Occupant(const std::string& nick, bool present) {
  return "<presence from='room7@conference.mur/" + nick + "' to='10001@mur/win'" +
         (present ? "" : " type='unavailable'") +
         "><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='member' role='participant'/></x>"
         "</presence>";
}
}  // namespace

TEST_F(Injected, SubscribeRequestByValidateTypeAndAutoAdd) {
  struct Case {
    int validate, autoAdd;
    bool subscribed, subscribeBack, added, unsubscribed;
    int noticeSubType;  // 0: no notice
    const char* notice;
  } cases[] = {
      {0, 1, true, true, true, false, 0, ""},
      {0, 0, true, false, false, false, kNoticeInfo, " 加你为联系人"},
      {1, 1, false, false, false, false, kNoticeAddRequest, "hello"},
      {3, 0, false, false, false, false, kNoticeAddRequest, "hello"},
      {2, 1, false, false, false, true, 0, ""},
      {7, 1, false, false, false, false, 0, ""},
  };
  int number = 30100;
  for (const Case& c : cases) {
    const std::string user = std::to_string(++number), jid = user + "@mur";
    SCOPED_TRACE(testing::Message() << "ValidateType " << c.validate << " AutoAdd " << c.autoAdd);
    g_user_record.ValidateType = c.validate;
    g_user_record.AutoAdd = c.autoAdd;
    const size_t notices = Stored(kRecordTypeSystem).size();
    Inject("<presence type='subscribe' from='" + jid + "' to='10001@mur'><status>hello</status></presence>");
    Sync(site, "after " + user);
    auto presence = [&](const char* type) {
      size_t n = 0;
      for (const auto& st : site.xmpp.Stanzas("10001"))
        if (st.rfind("<presence", 0) == 0 && st.find("to='" + jid + "'") != std::string::npos &&
            st.find(std::string("type='") + type + "'") != std::string::npos)
          ++n;
      return n > 0;
    };
    EXPECT_EQ(presence("subscribed"), c.subscribed);
    EXPECT_EQ(presence("subscribe"), c.subscribeBack);
    EXPECT_EQ(Sent("<iq", "jid='" + jid + "'") > 0, c.added);
    EXPECT_EQ(presence("unsubscribed"), c.unsubscribed);
    const auto now = Stored(kRecordTypeSystem);
    ASSERT_EQ(now.size(), notices + (c.noticeSubType ? 1 : 0));
    if (!c.noticeSubType) continue;
    EXPECT_EQ(now.back().SubType, c.noticeSubType);
    EXPECT_EQ(now.back().Sender.User(), user);
    EXPECT_EQ(now.back().SenderNick, "系统信息");
    EXPECT_EQ(now.back().Message, c.noticeSubType == kNoticeInfo ? user + c.notice : std::string(c.notice));
  }
}

TEST_F(Injected, OwnVcardSignBlocks) {
  struct Case {
    const char* sign;       // what the vCard carries (UTF-8)
    const char* signature;  // the stored signature
    const char* kept;       // a text the stored vCard still holds ("" none)
    const char* gone;       // a text it no longer holds
  } cases[] = {
      {"<SIGN>first</SIGN><DESC>d</DESC><SIGN>second</SIGN>", "first", "<SIGN>first</SIGN>", "second"},
      {"<SIGN/><DESC>d</DESC>", "", "<DESC>d</DESC>", "<SIGN/>"},
      {"<SIGN/><SIGN>only</SIGN>", "only", "<SIGN>only</SIGN>", "<SIGN/>"},
      {"<DESC>none</DESC>", "", "<DESC>none</DESC>", "<SIGN"},
  };
  ASSERT_TRUE(PumpUiUntil([&] { return OwnPresences() >= 1; }, testsupport::kLongWaitMs));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sign);
    Inject(OwnVcard(c.sign));
    EXPECT_EQ(g_user_record.Sign, c.signature);
    EXPECT_NE(g_user_record.Description.find(c.kept), std::string::npos) << g_user_record.Description;
    EXPECT_EQ(g_user_record.Description.find(c.gone), std::string::npos) << g_user_record.Description;
  }
  Sync(site, "vcards");
  EXPECT_EQ(OwnPresences(), 1u);  // only the login's first vCard sent one
}

TEST_F(MainWindow, InvisibleLoginSendsShowSixOnce) {
  BoxRecorder boxes;
  CLogginDlg& form = dlg->GetLoginPage()->Form();
  auto* invisible = dynamic_cast<CButton*>(form.GetDlgItem(IDC_LOGIN_INVISIBLE));
  ASSERT_NE(invisible, nullptr);
  // Typing a number resets the check boxes: the box is ticked after it.
  form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "10001");
  form.SetDlgItemText(IDC_LOGIN_PASSWORD, "secret");
  invisible->SetCheck(1);
  form.OnOK();
  ASSERT_TRUE(LoggedIn());
  const bool sent = site.xmpp.WaitForStanza(
      "10001", [](const std::string& s) { return s.rfind("<presence", 0) == 0 && s.find("invisible") != std::string::npos; });
  ASSERT_TRUE(sent);
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->GetShowState() == 6; }, testsupport::kLongWaitMs));
  Sync(site, "invisible");
  size_t invisibleSent = 0, available = 0;
  for (const auto& s : site.xmpp.Stanzas("10001")) {
    if (s.rfind("<presence", 0) != 0) continue;
    if (s.find("invisible") != std::string::npos) ++invisibleSent;
    else if (s.find(" type=") == std::string::npos) ++available;
  }
  EXPECT_EQ(invisibleSent, 1u);
  EXPECT_EQ(available, 0u);
  EXPECT_EQ(dlg->GetTrayIndex(), 6);
}

TEST_F(Injected, PresenceCommandTable) {
  g_user_record.AutoRevertContents = {"吃饭"};
  struct Case {
    UINT command;
    const char* sent;  // a text the published presence holds; nullptr: nothing published
    int shown, tray, chosen;
  } cases[] = {
      {ID_STATUS_ONLINE, nullptr, 1, 0, -1},  // already online
      {ID_STATUS_BUSY, "<show>dnd</show>", 5, 3, -1},
      {ID_STATUS_BUSY, nullptr, 5, 3, -1},
      {ID_STATUS_INVISIBLE, "type='invisible'", 6, 6, -1},
      {ID_STATUS_AWAY, "<show>away</show>", 3, 2, -1},
      {ID_AUTOREPLY_FIRST, nullptr, 3, 2, 0},  // already away: only the label
      {ID_STATUS_AWAY, nullptr, 3, 2, -1},
      {ID_STATUS_ONLINE, "<presence", 1, 0, -1},
  };
  FunctionVessel& panel = *dlg->GetTopPanel();
  int step = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << step << " command " << c.command);
    Sync(site, "before " + std::to_string(step));
    const size_t before = site.xmpp.Stanzas("10001").size();
    panel.RunCommand(c.command);
    Sync(site, "after " + std::to_string(step));
    const auto all = site.xmpp.Stanzas("10001");
    std::vector<std::string> presences;
    for (size_t i = before; i < all.size(); ++i)
      if (all[i].rfind("<presence", 0) == 0) presences.push_back(all[i]);
    if (c.sent) {
      ASSERT_EQ(presences.size(), 1u);
      EXPECT_NE(presences[0].find(c.sent), std::string::npos) << presences[0];
    } else {
      EXPECT_TRUE(presences.empty());
    }
    EXPECT_EQ(panel.GetShowState(), c.shown);
    EXPECT_EQ(dlg->GetTrayIndex(), c.tray);
    EXPECT_EQ(dlg->ChosenAutoReply(), c.chosen);
    ++step;
  }
}

TEST_F(Injected, DoNotDisturbIsSilentButStillPrompts) {
  const std::string wave = dir.path() + "/msg.wav";
  std::ofstream(wave) << "RIFF";
  g_user_record.SoundPrompt = 1;
  g_user_record.MsgPrompt = wave;
  g_user_record.MsgPromptType = 1;
  g_user_record.SubMsgPromptType = 2;
  dlg->GetTopPanel()->RunCommand(ID_STATUS_BUSY);
  ASSERT_EQ(g_xmpp_client.GetShowState(), 5);
  sounds.clear();
  Inject(U8(u8"<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>在吗</body></message>"));
  EXPECT_TRUE(sounds.empty());
  EXPECT_EQ(dlg->PendingCount(), 1);
  CTitleBox* box = dlg->NoticeSlot(1);
  EXPECT_TRUE(box && box->m_hWnd && box->IsWindowVisible());
  // Back online the next message sounds (whatever sounded at the login is
  // long past).
  ScopedTestClock later(GetTickCount() + 60000);
  dlg->GetTopPanel()->RunCommand(ID_STATUS_ONLINE);
  Inject(U8(u8"<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>喂</body></message>"));
  EXPECT_EQ(sounds.size(), 1u);
}

TEST_F(Injected, RoomMembersAndAMutedMember) {
  XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
  ASSERT_TRUE(PumpUiUntil([&] { return rooms->Find("room7@conference.mur") >= 0; }, testsupport::kLongWaitMs));
  sounds.clear();
  const int ri = rooms->Find("room7@conference.mur");
  // A member before the own entry opens nothing.
  Inject(Occupant("bob", true));
  EXPECT_TRUE(views.made.empty());
  // The own entry opens the room's window once.
  ASSERT_EQ(rooms->EnterRoom("room7@conference.mur", "", 0, "me"), 1);
  ASSERT_TRUE(PumpUiUntil([&] { return !views.made.empty(); }, testsupport::kLongWaitMs));
  RecordingView& window = *views.made[0];
  const int kind = std::string(rooms->GetType(ri)) == "yes" ? kViewRoomOpen : kViewRoom;
  EXPECT_EQ(window.viewKind, kind);
  EXPECT_EQ(window.peer.Full(), "room7@conference.mur");
  Inject(Occupant("bob", true));
  Inject(Occupant("bob", false));
  Inject(Occupant("me", true));
  Inject(Occupant("carol", true));
  Inject(Occupant("bob", true));
  EXPECT_EQ(views.made.size(), 1u);
  EXPECT_EQ(window.calls, (std::vector<std::string>{"open room7@conference.mur", "peer room7@conference.mur/me",
                                                    "member+ me", "member+ bob", "member- bob", "member+ me",
                                                    "member+ carol", "member+ bob"}));
  // A muted member's words leave no trace; another member's reach the window.
  rooms->SetRoomMemberShield(ri, rooms->FindMember(ri, "bob"), 1);
  window.calls.clear();
  const size_t rows = Stored(kRecordTypeChat).size();
  Inject("<message type='groupchat' from='room7@conference.mur/bob' to='10001@mur/win'><body>muted</body></message>");
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(dlg->PendingCount(), 0);
  Inject("<message type='groupchat' from='room7@conference.mur/carol' to='10001@mur/win'><body>heard</body></message>");
  EXPECT_EQ(window.calls, std::vector<std::string>{"add heard"});
  EXPECT_EQ(Stored(kRecordTypeChat).size(), rows);  // room messages are never stored
  EXPECT_TRUE(sounds.empty());
}

TEST_F(Injected, ContactCardPlacedThenFilledByTheVcard) {
  // A contact to the left of a point: hidden, placed, no mood line (offline).
  const POINT at{500, 100};
  dlg->ShowContactCard("10002@mur", &at, 1);
  ASSERT_EQ(cardLog, std::vector<std::string>{"create 240x210"});
  CWnd* card = dlg->ContactCard()->GetWnd();
  EXPECT_FALSE(card->IsWindowVisible());
  // One mood line when the contact is online with a mood.
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find("10002@mur", 0);
  ASSERT_GE(index, 0);
  const bool mood = roster->GetShow(index) != 0 && roster->GetMood(index) && *roster->GetMood(index);
  ASSERT_TRUE(PumpUiUntil([&] { return cardLog.size() >= 3; }, testsupport::kLongWaitMs));
  CRect r;
  card->GetWindowRect(&r);
  EXPECT_EQ(r, CRect(258, 100, 498, mood ? 310 : 296));
  EXPECT_EQ(cardLog[1].rfind("user 10002@mur " + std::string("小红"), 0), 0u) << cardLog[1];
  EXPECT_EQ(cardLog[2], "show");
  EXPECT_TRUE(card->IsWindowVisible());
  // The own card from a click on the avatar: beside the main window (no
  // room on its left), one mood line for the signature.
  cardLog.clear();
  FunctionVessel& panel = *dlg->GetTopPanel();
  const CRect avatar = panel.AvatarFrame();
  panel.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(avatar.CenterPoint().x, avatar.CenterPoint().y));
  EXPECT_FALSE(card->IsWindowVisible());
  ASSERT_TRUE(PumpUiUntil([&] { return cardLog.size() >= 2; }, testsupport::kLongWaitMs));
  EXPECT_EQ(cardLog[0].rfind("user 10001@mur/win " + std::string("小明"), 0), 0u) << cardLog[0];
  EXPECT_EQ(cardLog[1], "show");
  CRect main;
  dlg->GetWindowRect(&main);
  CPoint top(avatar.left, avatar.top);
  panel.ClientToScreen(&top);
  card->GetWindowRect(&r);
  EXPECT_EQ(r, CRect(main.right + 2, top.y, main.right + 242, top.y + 210));
  // The session's card goes with it.
  dlg->Logoff(0);
  EXPECT_FALSE(card->IsWindowVisible());
}

TEST_F(Injected, NickRefreshTakesTheNextVcard) {
  XMPPRoster* roster = g_xmpp_client.GetRoster();
  const int index = roster->Find("10002@mur", 1);
  ASSERT_GE(index, 0);
  const bool fixed = roster->GetFixName(index) != 0;
  const std::string before = roster->GetNick(index);
  fakes::FakeXmppService::VCard renamed;
  renamed.nick = U8(u8"新名字");
  site.xmpp.SetVCard("10002", renamed);
  dlg->SetNickRefreshPending("10002@mur");
  roster->GetVcard("10002@mur");
  // A vCard of somebody else answers before it (a chat's look-up): it
  // renames nobody, and the name still waits for its own contact's.
  Inject(U8(u8"<iq type='result' from='10003@mur' id='vc3'><vCard xmlns='vcard-temp'>"
            u8"<NICKNAME>路人</NICKNAME></vCard></iq>"));
  EXPECT_EQ(std::string(roster->GetNick(roster->Find("10002@mur", 1))), before);
  const std::string expected = fixed ? before : std::string("新名字");
  EXPECT_TRUE(PumpUiUntil([&] { return std::string(roster->GetNick(roster->Find("10002@mur", 1))) == expected; }, testsupport::kLongWaitMs))
      << roster->GetNick(roster->Find("10002@mur", 1));
  Sync(site, "renamed");
  PumpUiEvents();
  // The flag is spent: the own profile takes the next own vCard.
  Inject(OwnVcard(U8(u8"<SIGN>later</SIGN>")));
  EXPECT_EQ(g_user_record.Sign, "later");
}

// A server without the blacklist and the subscription protection answers
// the program's own queries at login with errors; the room service answers
// its room list with one. The user asked for none of them: no box, no
// notice. An error of a room the user acts on still speaks.
namespace {
// The unread chat rows of the user in record.db.
size_t UnreadRows() {
  CRecordDB db;
  std::vector<int> ids;
  if (db.Open("10001", nullptr)) db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeChat);
  return ids.size();
}
}  // namespace

TEST_F(MainWindow, ErrorsToTheProgramsOwnLoginQueriesAreNotShown) {
  BoxRecorder boxes;
  fakes::FakeXmppService::RoomSetup room;
  room.jid = "room7@conference.mur";
  room.name = "seven";
  site.xmpp.AddRoom(room);
  // A standard server: the query comes back with the condition.
  std::atomic<int> refused{0};
  site.xmpp.SetIqAnswerer([&](const std::string&, iks* iq) -> std::string {
    auto str = [](const char* p) { return std::string(p ? p : ""); };
    const std::string ns = str(iks_find_attrib(iks_first_tag(iq), "xmlns"));
    if (ns != "jabber:iq:black" && ns != "mur:protect:subscribe") return "";
    ++refused;
    return "<iq type='error' id='" + str(iks_find_attrib(iq, "id")) + "'><query xmlns='" + ns +
           "'/><error code='503' type='cancel'><service-unavailable "
           "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
  });
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  // The room list comes after the blacklist's and the setting's answers.
  ASSERT_TRUE(PumpUiUntil([] { return g_xmpp_client.GetChatRoom()->GetSize() > 0; }, 5000));
  EXPECT_EQ(refused, 2);
  g_xmpp_client.Parse(xmpptest::Xml(
      "<iq type='error' from='conference.mur' id='Murmora5'><error type='cancel'>"
      "<service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"));
  PumpUiEvents();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
  EXPECT_EQ(UnreadRows(), 0u);
  // Asked by the user later, the same errors are told.
  g_xmpp_client.Parse(xmpptest::Xml("<iq type='error' id='Murmora9'><query xmlns='jabber:iq:black'/>"
                                    "<error code='503'/></iq>"));
  ASSERT_TRUE(PumpUiUntil([&] { return !boxes.boxes.empty(); }, 5000));
  EXPECT_EQ(boxes.boxes[0].text, "黑名单操作失败");
  session->OnRoomError("room7@conference.mur", "me", "id", 403, "refused");
  EXPECT_EQ(UnreadRows(), 1u);
}

// "另存为" of a received file: the chooser opens in the receive folder,
// made when missing, with the name it is given.
TEST_F(Injected, TheSaveChooserStartsInTheReceiveFolder) {
  ASSERT_NE(media::Host().Attachments(), nullptr);  // the session's media run
  g_user_record.FileSavePath = dir.path() + "/收到的文件";
  FileDialogRequest asked;
  SetFileDialogHandler([&](const FileDialogRequest& r) {
    asked = r;
    return std::vector<std::string>{};
  });
  EXPECT_EQ(media::Host().ChooseSavePath("旅行清单.txt"), "");
  SetFileDialogHandler(nullptr);
  EXPECT_TRUE(asked.save);
  EXPECT_EQ(asked.initialDir, g_user_record.FileSavePath);
  EXPECT_EQ(asked.initialFile, "旅行清单.txt");
  EXPECT_TRUE(PathExists(g_user_record.FileSavePath));
}
