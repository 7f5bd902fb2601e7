// A member leaving a room the user is in, through the real main window, its
// room window and the private chat with that member: the private chat
// closes, and asks first while it plays a voice message.
#include <gtest/gtest.h>

#include <QPointer>

#include "app/chat/InfoCenterDlg.h"
#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/session/Neighbours.h"
#include "tests/chatservice/ChatServiceWindow.h"

using namespace mainwndtest;

namespace {

// A table of cases runs against one room that is entered once: in each, bob joins, his private
// chat is opened, the voice channel is optionally taken for it, and bob leaves. The test then
// compares whether the question was asked and whether the chat's frame is gone. Each case clears
// up its chat and the voice channel so that the next can start afresh.
constexpr const char* kQuestion = "正在播放语音信息，关闭窗口将停止播放!您要关闭该窗口吗?";

class RoomMemberLeave : public chatservicetest::ChatServiceWindow {
 protected:
  void SetUp() override {
    rooms::InstallRoomPanel(&g_xmpp_client);
    fakes::FakeXmppService::RoomSetup room;
    room.jid = "room8@conference.mur";
    room.name = "eight";
    site.xmpp.AddRoom(room);
    ChatServiceWindow::SetUp();
  }
  void TearDown() override {
    // An assertion may end the test while a chat still holds the voice channel, so it is released
    // here, while the session is still there.
    session->Voice().Free();
    ChatServiceWindow::TearDown();
  }
  void Occupant(const std::string& nick, bool present) {
    // A failed assertion here returns from this helper only; the test goes on and stops at its
    // next wait for bob.
    ASSERT_TRUE(site.xmpp.PushTo("10001", "<presence from='room8@conference.mur/" + nick + "' to='10001@mur/win'" +
                                              (present ? "" : " type='unavailable'") +
                                              "><x xmlns='http://jabber.org/protocol/muc#user'><item "
                                              "affiliation='member' role='participant'/></x></presence>"));
  }
};

}  // namespace

TEST_F(RoomMemberLeave, ThePrivateChatClosesAndAsksFirstWhileItPlays) {
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
  ASSERT_EQ(rooms->BrowseRooms(), 1);
  ASSERT_TRUE(PumpUiUntil([&] { return rooms->Find(CJabberID("room8@conference.mur")) >= 0; }, 10000));
  ASSERT_EQ(rooms->EnterRoom("room8@conference.mur", "", 0, "me"), 1);
  const CJabberID room("room8@conference.mur");
  IMessageView* roomWindow = nullptr;
  ASSERT_TRUE(PumpUiUntil([&] { return (roomWindow = session->WindowList()->Find(room, kRegistryChat, 1)) != nullptr; }, 10000));
  ASSERT_EQ(static_cast<CMessageView*>(roomWindow)->GetKind(), kViewRoom);

  const struct {
    const char* why;
    bool playing;
    int answer;
    bool asked, closed;
  } cases[] = {
      {"idle: closed at once", false, IDYES, false, true},
      {"playing, 是: closed", true, IDYES, true, true},
      {"playing, 否: stays open", true, IDNO, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Every box is answered with the case's own reply, and a recorder per case keeps an earlier
    // question from counting in a later one.
    BoxRecorder boxes([&](const MessageBoxRequest&) { return c.answer; });
    Occupant("bob", true);
    const CJabberID member("room8@conference.mur/bob");
    ASSERT_TRUE(PumpUiUntil([&] { return rooms->FindMember(rooms->Find(room), "bob") >= 0; }, 10000));
    // The private chat with bob, as the member list opens it.
    IMessageView* chat = neighbours::CreateChatWindow(member, kViewPrivate, -1, -1, nullptr);
    ASSERT_NE(chat, nullptr);
    chat->SetPeer(g_jid);
    ASSERT_EQ(session->WindowList()->Find(member, kRegistryChat, 1), chat);
    QPointer<QWidget> frame(CWnd::FromHandle(chat->GetFrame()));
    // Taking the channel for the chat's window is what stands for playing; no sound is needed.
    if (c.playing) session->Voice().Take(static_cast<CMessageView*>(chat)->m_hWnd);

    Occupant("bob", false);
    // The chat leaves the window list in every case, even when the answer is no and its frame
    // stays open.
    ASSERT_TRUE(PumpUiUntil([&] { return session->WindowList()->Find(member, kRegistryChat, 1) == nullptr; }, 10000));
    // This ends on whichever comes first, the frame's end or a box. With the answer yes the box is
    // recorded before the frame closes, so the remaining events are pumped before anything is
    // checked.
    PumpUiUntil([&] { return frame.isNull() || !boxes.boxes.empty(); }, 3000);
    PumpUiEvents();
    EXPECT_EQ(boxes.Has(kQuestion), c.asked);
    EXPECT_EQ(frame.isNull(), c.closed);
    // The voice channel is handed over.
    if (c.playing && c.closed) {
      EXPECT_TRUE(session->Voice().IsFree());
    }
    if (frame) {
      // Only a chat that stayed open gets here. The channel is freed before closing, or the
      // question could come again, be answered no once more, and leave the wait below to time out.
      session->Voice().Free();
      ::SendMessage(chat->GetFrame(), WM_CLOSE, 0, 0);
      ASSERT_TRUE(PumpUiUntil([&] { return frame.isNull(); }, 10000));
    }
    session->Voice().Free();
  }
}
