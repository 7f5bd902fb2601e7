// A private message from a member of a chat room the user is in, through
// the main window against the fake service: it is stored and shown as from
// that member of that room (the room's name beside the nickname), in the
// room's private chat window, never as a conversation with a contact who
// has the same name, and files nobody as a stranger; a chat message from
// the room's own address is the room's; a private message from the user's
// own address in a room the user is in (the room's address with the user's
// own nickname) is nobody's line; the members of a room the user is not in
// say nothing to the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTextEdit>

#include "app/chat/MessageView.h"
#include "app/chat/history/ChatRecordDlg.h"
#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/contacts/rooms/ChatRoomMemberList.h"
#include "app/contacts/rooms/RoomViewPane.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/shell/FunctionVessel.h"
#include "app/shell/TitleBox.h"
#include "app/store/RecordDB.h"
#include "tests/chatservice/ChatServiceWindow.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"

using namespace mainwndtest;

namespace {

constexpr const char* kRoom = "xianliao@conference.mur";

class RoomPrivateChat : public chatservicetest::ChatServiceWindow {
 protected:
  void SetUp() override {
    rooms::InstallRoomPanel(&g_xmpp_client);
    ChatServiceWindow::SetUp();
    site.xmpp.AddRoom({kRoom, U8(u8"闲聊茶馆"), U8(u8"休闲"), "", 50, ""});
    // A contact of the user goes by the name the member has in the room.
    site.xmpp.SetRoster("10001", {{"10002@mur", U8(u8"小红"), U8(u8"朋友")}, {"10003@mur", U8(u8"小雅"), U8(u8"朋友")}},
                        2);
  }
  void LogIn() {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    ASSERT_TRUE(PumpUiUntil([] { return g_xmpp_client.GetChatRoom()->Find(kRoom) >= 0; }, testsupport::kLongWaitMs));
    g_user_record.SubMsgPromptType = 2;  // a slide-in, and the tray icon
  }
  // The service delivers a chat message from `from` (UTF-8).
  void Deliver(const std::string& from, const char8_t* body) {
    ASSERT_TRUE(site.xmpp.PushTo("10001", "<message from='" + from + "' to='10001@mur/win' type='chat'><body>" +
                                              U8(body) + "</body></message>"));
  }
  // The newest stored chat record of this flag from the sender.
  static bool Stored(const CJabberID& sender, ChatMessageRecord& out, int flag = kRecordFlagNew) {
    CRecordDB db;
    if (!db.Open("10001", nullptr)) return false;
    std::vector<int> ids;
    db.ListByFlagType(ids, flag, kRecordTypeChat);
    int best = -1;
    for (int id : ids) {
      ChatMessageRecord r;
      if (id > best && db.GetChatRecord(id, r) && r.Sender.Full() == sender.Full()) {
        best = id;
        out = r;
      }
    }
    return best >= 0;
  }
  CMessageView* WindowOf(const CJabberID& jid) {
    return static_cast<CMessageView*>(session->WindowList()->Find(jid, kRegistryChat, 1));
  }
  // The user enters the room with nick: its window opens.
  CMessageView* EnterRoom(const char* nick) {
    XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
    EXPECT_EQ(rooms->EnterRoom(kRoom, "", 0, nick), 1);
    CMessageView* view = nullptr;
    PumpUiUntil([&] { return (view = WindowOf(CJabberID(kRoom))) != nullptr && rooms->GetCurEnterCount() == 1; },
                testsupport::kLongWaitMs);
    return view;
  }
  // The user closes the chat with jid.
  void CloseWindowOf(const CJabberID& jid) {
    CMessageView* open = WindowOf(jid);
    if (!open) return;
    ::PostMessage(open->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatClose, 0);
    ASSERT_TRUE(PumpUiUntil([&] { return WindowOf(jid) == nullptr; }, testsupport::kLongWaitMs));
  }
  // The user clicks the link of the slide-in that tells of the message
  // (of the newest from `from`, when given).
  void ClickSlideIn(const CJabberID* from = nullptr) {
    CTitleBox* box = from ? nullptr : dlg->NoticeSlot(1);
    for (int slot = 1; from && slot <= 5; ++slot)
      if (CTitleBox* b = dlg->NoticeSlot(slot); b && b->Phase() != 0 && b->View().m_peer.Full() == from->Full())
        box = b;
    ASSERT_TRUE(box && box->IsWindowVisible());
    CTitleBoxView& view = box->View();
    view.repaint();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(view.width() - 14, view.height() - 10));
    PumpUiEvents();
  }
};

}  // namespace

TEST_F(RoomPrivateChat, AMembersMessageIsFromThatMemberOfThatRoom) {
  BoxRecorder boxes;
  LogIn();
  ASSERT_NE(EnterRoom("新手用户"), nullptr);
  const CJabberID member((std::string(kRoom) + "/小雅").c_str());
  const std::string name = "小雅(闲聊茶馆)";
  const struct Road {
    const char* name;
    std::function<void()> open;
  } roads[] = {
      {"the tray icon", [&] { dlg->SendMessage(WM_TRAY_NOTIFY, 128, WM_LBUTTONDOWN); }},
      {"the slide-in's reply", [&] { ClickSlideIn(); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    Deliver(std::string(kRoom) + "/" + U8(u8"小雅"), u8"悄悄告诉你");
    ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() > 0; }, testsupport::kLongWaitMs));
    ChatMessageRecord r;
    ASSERT_TRUE(Stored(member, r));
    EXPECT_EQ(r.Sender.Full(), member.Full());
    EXPECT_EQ(r.SenderNick, name);
    EXPECT_EQ(r.Message, "悄悄告诉你");

    road.open();
    CMessageView* view = nullptr;
    ASSERT_TRUE(PumpUiUntil([&] { return (view = WindowOf(member)) != nullptr && view->IsShown(); }, 10000));
    EXPECT_EQ(view->GetKind(), kViewPrivate);
    EXPECT_EQ(QStringToAnsi(view->window()->windowTitle()), name);
    EXPECT_EQ(view->HeaderName(), name);
    EXPECT_NE(Text(*view).find(name), std::string::npos) << Text(*view);
    EXPECT_NE(Text(*view).find("悄悄告诉你"), std::string::npos);
    // Nothing opened as a conversation with the contact of that name.
    EXPECT_EQ(WindowOf(CJabberID("10003@mur")), nullptr);
    EXPECT_EQ(dlg->PendingCount(), 0);
    SavePicture(*view->window(), "mainwnd_room_private_chat");
    CloseWindowOf(member);
  }
}

// What the user answers in that window is kept as said to that member of
// that room.
TEST_F(RoomPrivateChat, AnAnswerIsKeptAsSaidToThatMemberOfThatRoom) {
  BoxRecorder boxes;
  LogIn();
  ASSERT_NE(EnterRoom("新手用户"), nullptr);
  const CJabberID member((std::string(kRoom) + "/小雅").c_str());
  Deliver(std::string(kRoom) + "/" + U8(u8"小雅"), u8"在吗");
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() > 0; }, testsupport::kLongWaitMs));
  dlg->SendMessage(WM_TRAY_NOTIFY, 128, WM_LBUTTONDOWN);
  CMessageView* view = nullptr;
  ASSERT_TRUE(PumpUiUntil([&] { return (view = WindowOf(member)) != nullptr && view->IsShown(); }, 10000));
  view->Input().SetFocus();
  QInputMethodEvent typed;
  typed.setCommitString(QString::fromUtf8(U8(u8"在")));
  QApplication::sendEvent(view->Input().Editor(), &typed);
  QTest::keyClick(view->Input().Editor(), Qt::Key_Return);
  ASSERT_TRUE(site.xmpp.WaitForStanza("10001", [](const std::string& s) {
    return s.find("<message") != std::string::npos && s.find(U8(u8"xianliao@conference.mur/小雅")) != std::string::npos;
  }));
  // The history keeps the room as the receiver (its column holds no member
  // for what the user sends); the name says which member of it.
  ChatMessageRecord own;
  ASSERT_TRUE(PumpUiUntil([&] { return Stored(CJabberID("10001@mur"), own, kRecordFlagOwn); }, 10000));
  EXPECT_EQ(own.Receiver.Partial(), kRoom);
  EXPECT_EQ(own.ReceiverNick, "小雅(闲聊茶馆)");
  EXPECT_EQ(own.Message, "在");
}

// A chat message from the room's own address (no member) is the room's: it
// is stored and shown under the room's name alone.
TEST_F(RoomPrivateChat, AMessageFromTheRoomsOwnAddressIsTheRooms) {
  BoxRecorder boxes;
  LogIn();
  const CJabberID room(kRoom);
  Deliver(kRoom, u8"本聊天室今晚维护");
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() > 0; }, testsupport::kLongWaitMs));
  ChatMessageRecord r;
  ASSERT_TRUE(Stored(room, r));
  EXPECT_EQ(r.Sender.Full(), kRoom);
  EXPECT_EQ(r.SenderNick, "闲聊茶馆");
  ClickSlideIn();
  CMessageView* view = nullptr;
  ASSERT_TRUE(PumpUiUntil([&] { return (view = WindowOf(room)) != nullptr && view->IsShown(); }, 10000));
  EXPECT_EQ(QStringToAnsi(view->window()->windowTitle()), "闲聊茶馆");
  EXPECT_EQ(view->HeaderName(), "闲聊茶馆");
  EXPECT_NE(Text(*view).find("本聊天室今晚维护"), std::string::npos) << Text(*view);
}

// A private chat with a member opens with the records that opened it: no
// earlier conversation (the member's side alone, as it is kept) and no link
// to the history, which would be the room's. Whichever road opens it.
TEST_F(RoomPrivateChat, APrivateChatOpensWithTheRecordsThatOpenedItAlone) {
  BoxRecorder boxes;
  LogIn();
  ASSERT_NE(EnterRoom("新手用户"), nullptr);
  const CJabberID member((std::string(kRoom) + "/小雅").c_str());
  // An earlier exchange, read and answered.
  Deliver(std::string(kRoom) + "/" + U8(u8"小雅"), u8"昨天的话");
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() > 0; }, testsupport::kLongWaitMs));
  dlg->SendMessage(WM_TRAY_NOTIFY, 128, WM_LBUTTONDOWN);
  CMessageView* view = nullptr;
  ASSERT_TRUE(PumpUiUntil([&] { return (view = WindowOf(member)) != nullptr && view->IsShown(); }, 10000));
  CloseWindowOf(member);

  const struct Road {
    const char* name;
    const char8_t* body;
    const char* shown;
    std::function<void()> open;
  } roads[] = {
      {"the tray icon", u8"今天的第一句", "今天的第一句", [&] { dlg->SendMessage(WM_TRAY_NOTIFY, 128, WM_LBUTTONDOWN); }},
      {"the slide-in's reply", u8"今天的第二句", "今天的第二句", [&] { ClickSlideIn(); }},
  };
  std::vector<std::string> before = {"昨天的话"};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    Deliver(std::string(kRoom) + "/" + U8(u8"小雅"), road.body);
    ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() > 0; }, testsupport::kLongWaitMs));
    road.open();
    ASSERT_TRUE(PumpUiUntil([&] { return (view = WindowOf(member)) != nullptr && view->IsShown(); }, 10000));
    const std::string text = Text(*view);
    EXPECT_NE(text.find(road.shown), std::string::npos) << text;
    for (const std::string& earlier : before) EXPECT_EQ(text.find(earlier), std::string::npos) << text;
    EXPECT_EQ(text.find("单击此处"), std::string::npos) << text;
    EXPECT_EQ(text.find("查看与此联系人的全部对话记录"), std::string::npos) << text;
    EXPECT_EQ(dlg->PendingCount(), 0);
    before.push_back(road.shown);
    CloseWindowOf(member);
  }
}

namespace {

// The user in the room, with the room's window open.
class RoomPrivateChatInRoom : public RoomPrivateChat {
 protected:
  // The member's row in the room window's member list (GBK nick).
  static HTREEITEM MemberRow(CMessageView& room, const std::string& nick) {
    auto* pane = dynamic_cast<rooms::RoomViewPane*>(room.RoomPane());
    CChatRoomMemberList* list = pane ? pane->Members() : nullptr;
    if (!list) return nullptr;
    for (HTREEITEM i = list->GetRootItem(); i; i = list->GetNextItemInOrder(i))
      if (list->GetItemText(i) == nick) return i;
    return nullptr;
  }
  // The user double-clicks the member's row (a private chat).
  void DoubleClickMember(CMessageView& room, const std::string& nick) {
    CChatRoomMemberList* list = dynamic_cast<rooms::RoomViewPane*>(room.RoomPane())->Members();
    CRect row;
    ASSERT_TRUE(list->GetItemRect(MemberRow(room, nick), &row, TRUE));
    QWidget* top = list->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    QTest::mouseDClick(top->windowHandle(), Qt::LeftButton, {},
                       list->mapTo(top, QPoint(row.left + 10, row.CenterPoint().y)));
    PumpUiEvents();
  }
};

}  // namespace

// A service that hands the user's own private message back (from the user's
// own nickname in the room): the room's window shows no line of it, nothing
// is stored or waits, no slide-in tells of it. A member's private message
// still comes.
TEST_F(RoomPrivateChatInRoom, APrivateMessageFromTheOwnRoomAddressIsNobodysLine) {
  BoxRecorder boxes;
  LogIn();
  CMessageView* room = EnterRoom("新手用户");
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(room->GetKind(), kViewRoom);
  const CJabberID own((std::string(kRoom) + "/新手用户").c_str());

  Deliver(std::string(kRoom) + "/" + U8(u8"新手用户"), u8"给小雅的悄悄话");
  // A member's private message after it: once it is here, the first one
  // was handled.
  const CJabberID member((std::string(kRoom) + "/小雅").c_str());
  Deliver(std::string(kRoom) + "/" + U8(u8"小雅"), u8"收到了");
  ChatMessageRecord r;
  ASSERT_TRUE(PumpUiUntil([&] { return Text(*room).find("收到了") != std::string::npos || Stored(member, r); },
                          testsupport::kLongWaitMs));

  EXPECT_EQ(Text(*room).find("给小雅的悄悄话"), std::string::npos) << Text(*room);
  EXPECT_EQ(Text(*room).find("新手用户(闲聊茶馆)"), std::string::npos) << Text(*room);
  EXPECT_FALSE(Stored(own, r));
  EXPECT_EQ(WindowOf(own), nullptr);
  for (int i = 0; i < session->Pending().GetCount(); ++i)
    EXPECT_NE(session->Pending().GetJidAt(i).Full(), own.Full());
  for (int slot = 1; slot <= 5; ++slot)
    if (CTitleBox* box = dlg->NoticeSlot(slot); box && box->Phase() != 0)
      EXPECT_NE(box->View().m_peer.Full(), own.Full()) << slot;
}

// A member's private message while the user is in the room with its window
// open: it is shown where a private exchange with that member is (the
// member's private chat, opened by the tray icon, the slide-in's reply or
// the room's member list, or already open), never among the room's public
// lines nor in another
// member's private chat; until then it is stored and waits as a one-to-one
// message does.
TEST_F(RoomPrivateChatInRoom, AMembersPrivateMessageIsShownInThePrivateChatNeverInTheRoom) {
  BoxRecorder boxes;
  LogIn();
  CMessageView* room = EnterRoom("新手用户");
  ASSERT_NE(room, nullptr);
  ASSERT_TRUE(PumpUiUntil([&] { return room->IsShown(); }, testsupport::kLongWaitMs));
  // 小雅 is in the room too.
  ASSERT_TRUE(site.xmpp.PushTo("10001", U8(u8"<presence from='xianliao@conference.mur/小雅' to='10001@mur/win'>"
                                          u8"<x xmlns='http://jabber.org/protocol/muc#user'>"
                                          u8"<item affiliation='member' role='participant'/></x></presence>")));
  ASSERT_TRUE(PumpUiUntil([&] { return MemberRow(*room, "小雅") != nullptr; }, testsupport::kLongWaitMs));
  const CJabberID xiaoya((std::string(kRoom) + "/小雅").c_str()), xiaohong((std::string(kRoom) + "/小红").c_str());
  // Another member's private chat is open already.
  Deliver(std::string(kRoom) + "/" + U8(u8"小红"), u8"我是小红");
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() > 0 || Text(*room).find("我是小红") != std::string::npos; },
                          testsupport::kLongWaitMs));
  EXPECT_EQ(Text(*room).find("我是小红"), std::string::npos) << Text(*room);
  dlg->SendMessage(WM_TRAY_NOTIFY, 128, WM_LBUTTONDOWN);
  CMessageView* other = nullptr;
  ASSERT_TRUE(PumpUiUntil([&] { return (other = WindowOf(xiaohong)) != nullptr && other->IsShown(); }, 10000));

  const struct Road {
    const char* name;
    const char8_t* body;
    const char* shown;
    bool waits;  // no window shows it: it waits, unread
    std::function<void()> open;
  } roads[] = {
      {"the tray icon", u8"第一句悄悄话", "第一句悄悄话", true, [&] { dlg->SendMessage(WM_TRAY_NOTIFY, 128, WM_LBUTTONDOWN); }},
      {"the open private chat", u8"第二句悄悄话", "第二句悄悄话", false, [] {}},
      {"the slide-in's reply", u8"第三句悄悄话", "第三句悄悄话", true, [&] { ClickSlideIn(&xiaoya); }},
      {"the room's member list (悄悄话)", u8"第四句悄悄话", "第四句悄悄话", true, [&] { DoubleClickMember(*room, "小雅"); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    if (road.waits) {
      // The user closed the private chat.
      if (CMessageView* open = WindowOf(xiaoya)) {
        ::PostMessage(open->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatClose, 0);
        ASSERT_TRUE(PumpUiUntil([&] { return WindowOf(xiaoya) == nullptr; }, testsupport::kLongWaitMs));
      }
    }
    Deliver(std::string(kRoom) + "/" + U8(u8"小雅"), road.body);
    ASSERT_TRUE(PumpUiUntil(
        [&] {
          CMessageView* v = WindowOf(xiaoya);
          return dlg->PendingCount() > 0 || Text(*room).find(road.shown) != std::string::npos ||
                 (v && Text(*v).find(road.shown) != std::string::npos);
        },
        testsupport::kLongWaitMs));
    EXPECT_EQ(Text(*room).find(road.shown), std::string::npos) << Text(*room);
    if (road.waits) {
      ChatMessageRecord r;
      ASSERT_TRUE(Stored(xiaoya, r));
      EXPECT_EQ(r.Message, road.shown);
      ASSERT_EQ(session->Pending().GetCount(), 1);
      EXPECT_EQ(session->Pending().GetJidAt(0).Full(), xiaoya.Full());
      // A slide-in of its own tells of it, not another member's.
      bool told = false;
      for (int slot = 1; slot <= 5; ++slot)
        if (CTitleBox* b = dlg->NoticeSlot(slot); b && b->Phase() != 0 && b->View().m_peer.Full() == xiaoya.Full())
          told = true;
      EXPECT_TRUE(told);
    }
    road.open();
    CMessageView* view = nullptr;
    ASSERT_TRUE(PumpUiUntil(
        [&] {
          return (view = WindowOf(xiaoya)) != nullptr && view->IsShown() && Text(*view).find(road.shown) != std::string::npos;
        },
        10000))
        << (view ? Text(*view) : std::string("no window")) << " / pending " << dlg->PendingCount();
    EXPECT_EQ(view->GetKind(), kViewPrivate);
    EXPECT_EQ(dlg->PendingCount(), 0);
    EXPECT_EQ(Text(*room).find(road.shown), std::string::npos) << Text(*room);
    EXPECT_EQ(Text(*other).find(road.shown), std::string::npos) << Text(*other);
  }
}

// While away with a chosen automatic reply: a contact gets its one reply;
// a message from the user's own address in the room (a service hands the
// user's own private message back so) gets none, nor does an error the
// service hands back from the contact's address with the words it could
// not deliver: the reply would come back, be answered again, and so on
// without end.
TEST_F(RoomPrivateChatInRoom, TheAutomaticReplyAnswersNothingThatBringsItBack) {
  BoxRecorder boxes;
  LogIn();
  ASSERT_NE(EnterRoom("新手用户"), nullptr);
  g_user_record.AutoRevertContents = {"我去吃饭了", "开会中"};
  dlg->GetTopPanel()->RunCommand(ID_AUTOREPLY_FIRST + 1);
  ASSERT_TRUE(PumpUiUntil([&] { return g_xmpp_client.GetShowState() == 3; }, testsupport::kLongWaitMs));
  const auto sentTo = [&](const std::string& to) {
    size_t n = 0;
    for (const std::string& st : site.xmpp.Stanzas("10001"))
      if (st.rfind("<message", 0) == 0 && st.find("to='" + to + "'") != std::string::npos &&
          st.find(U8(u8"开会中")) != std::string::npos)
        ++n;
    return n;
  };
  const std::string own = std::string(kRoom) + "/" + U8(u8"新手用户");
  Deliver(own, u8"给小雅的悄悄话");
  ASSERT_TRUE(site.xmpp.PushTo(
      "10001", U8(u8"<message from='10002@mur/win' to='10001@mur/win' type='error'><body>开会中</body>"
                  u8"<error code='503' type='cancel'><service-unavailable "
                  u8"xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>")));
  Deliver("10002@mur/win", u8"在吗");
  // Another contact's message last: once its reply is out, those before
  // were handled (and an answer to them would have gone before).
  Deliver("10003@mur/win", u8"你好");
  ASSERT_TRUE(PumpUiUntil([&] { return sentTo("10003@mur/win") > 0; }, testsupport::kLongWaitMs));
  EXPECT_EQ(sentTo(own), 0u);
  EXPECT_EQ(sentTo("10002@mur/win"), 1u);
  EXPECT_EQ(sentTo("10003@mur/win"), 1u);
}

// A member's private message waits (no private chat with him is open) while
// the room's window shows; the same member then says something in public.
// His public line is the room's: the private message still waits for the
// user, unread, and opens in the private chat.
TEST_F(RoomPrivateChatInRoom, AMembersPublicLineLeavesHisPrivateMessageWaiting) {
  BoxRecorder boxes;
  LogIn();
  CMessageView* room = EnterRoom("新手用户");
  ASSERT_NE(room, nullptr);
  ASSERT_TRUE(PumpUiUntil([&] { return room->IsShown(); }, testsupport::kLongWaitMs));
  const CJabberID xiaoya((std::string(kRoom) + "/小雅").c_str());
  Deliver(std::string(kRoom) + "/" + U8(u8"小雅"), u8"只告诉你一个人");
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() > 0; }, testsupport::kLongWaitMs));
  ASSERT_EQ(session->Pending().GetJidAt(0).Full(), xiaoya.Full());

  ASSERT_TRUE(site.xmpp.PushTo("10001", U8(u8"<message from='xianliao@conference.mur/小雅' to='10001@mur/win' "
                                          u8"type='groupchat'><body>大家晚上好</body></message>")));
  ASSERT_TRUE(PumpUiUntil([&] { return Text(*room).find("大家晚上好") != std::string::npos; },
                          testsupport::kLongWaitMs));

  // Still waiting, still unread.
  EXPECT_EQ(dlg->PendingCount(), 1);
  ChatMessageRecord r;
  EXPECT_TRUE(Stored(xiaoya, r)) << "the private message was marked read without being shown";
  dlg->SendMessage(WM_TRAY_NOTIFY, 128, WM_LBUTTONDOWN);
  CMessageView* view = nullptr;
  EXPECT_TRUE(PumpUiUntil(
      [&] {
        return (view = WindowOf(xiaoya)) != nullptr && view->IsShown() &&
               Text(*view).find("只告诉你一个人") != std::string::npos;
      },
      10000))
      << (view ? Text(*view) : std::string("no private chat opened"));
}

// The members of a room the user never entered, or has left, are nobody the
// user talks to: their private messages leave no record, nothing waits for
// them and no slide-in tells of them. A contact's message after them is
// stored and waits as ever.
TEST_F(RoomPrivateChat, TheMembersOfARoomTheUserIsNotInSayNothing) {
  BoxRecorder boxes;
  LogIn();
  const struct Row {
    const char* name;
    std::function<void()> before;
    const char8_t* body;
  } rows[] = {
      {"never entered", [] {}, u8"你好，陌生人"},
      {"entered, then left",
       [&] {
         ASSERT_NE(EnterRoom("新手用户"), nullptr);
         // The user closes the room's window: out of the room.
         CloseWindowOf(CJabberID(kRoom));
         ASSERT_FALSE(g_xmpp_client.GetChatRoom()->IsEntered(g_xmpp_client.GetChatRoom()->Find(kRoom)));
       },
       u8"你走了吗"},
  };
  const CJabberID member((std::string(kRoom) + "/阿明").c_str());
  const std::string contactLine[] = {"联系人的第一句", "联系人的第二句"};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.before();
    if (HasFatalFailure()) return;
    Deliver(std::string(kRoom) + "/" + U8(u8"阿明"), row.body);
    // A contact's message after it: once it is stored, the member's was
    // handled.
    Deliver("10002@mur/win", n == 0 ? u8"联系人的第一句" : u8"联系人的第二句");
    ChatMessageRecord r;
    ASSERT_TRUE(PumpUiUntil([&] { return Stored(CJabberID("10002@mur"), r) && r.Message == contactLine[n]; },
                            testsupport::kLongWaitMs));
    ++n;
    EXPECT_FALSE(Stored(member, r)) << r.Message;
    for (int i = 0; i < session->Pending().GetCount(); ++i)
      EXPECT_NE(session->Pending().GetJidAt(i).Full(), member.Full());
    for (int slot = 1; slot <= 5; ++slot)
      if (CTitleBox* box = dlg->NoticeSlot(slot); box && box->Phase() != 0)
        EXPECT_NE(box->View().m_peer.Full(), member.Full()) << slot;
    EXPECT_EQ(WindowOf(member), nullptr);
  }
}

// A member's private message, the user in the room, files nobody as a
// stranger, also when the room's own address stands in the roster as a
// contact not yet subscribed: the strangers hold no room (whose 陌生人 leaf
// in the history window would show the room's name and open nobody's
// records).
TEST_F(RoomPrivateChat, AMembersPrivateMessageFilesNoStranger) {
  BoxRecorder boxes;
  const struct Row {
    const char* name;
    std::vector<fakes::FakeXmppService::Contact> roster;
  } rows[] = {
      {"the room is no contact", {{"10002@mur", U8(u8"小红"), U8(u8"朋友")}}},
      {"the room's address a contact not yet subscribed",
       {{"10002@mur", U8(u8"小红"), U8(u8"朋友")}, {kRoom, U8(u8"闲聊茶馆"), U8(u8"朋友"), "none"}}},
  };
  int version = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    site.xmpp.SetRoster("10001", row.roster, ++version);
    LogIn();
    ASSERT_NE(EnterRoom("新手用户"), nullptr);
    const CJabberID member((std::string(kRoom) + "/小雅").c_str());
    Deliver(std::string(kRoom) + "/" + U8(u8"小雅"), u8"悄悄告诉你");
    ChatMessageRecord r;
    ASSERT_TRUE(PumpUiUntil([&] { return Stored(member, r); }, testsupport::kLongWaitMs));
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    EXPECT_EQ(roster->GetStrangerSize(), 0);
    for (int i = 0; i < roster->GetStrangerSize(); ++i) ADD_FAILURE() << "stranger " << roster->GetStrangerMember(i);
    // The history window as the main menu opens it: its 陌生人 hold nobody.
    dlg->GetTopPanel()->SendMessage(WM_COMMAND, ID_MENU_HISTORY, 0);
    CChatRecordDlg* history = nullptr;
    ASSERT_TRUE(PumpUiUntil(
        [&] {
          const HWND wnd = neighbours::ChatHistoryWindow();
          history = wnd ? dynamic_cast<CChatRecordDlg*>(CWnd::FromHandle(wnd)) : nullptr;
          return history && history->IsWindowVisible();
        },
        10000));
    CTreeCtrl* tree = history->Tree();
    ASSERT_NE(tree, nullptr);
    HTREEITEM strangers = nullptr;
    for (HTREEITEM i = tree->GetRootItem(); i; i = tree->GetNextSiblingItem(i))
      if (tree->GetItemText(i) == "陌生人") strangers = i;
    ASSERT_NE(strangers, nullptr);
    if (tree->ItemHasChildren(strangers)) tree->ExpandByUser(strangers, TVE_EXPAND);
    for (HTREEITEM c = tree->GetChildItem(strangers); c; c = tree->GetNextSiblingItem(c))
      ADD_FAILURE() << "a 陌生人 leaf: " << tree->GetItemText(c);
    history->ShowWindow(SW_HIDE);
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
  }
}
