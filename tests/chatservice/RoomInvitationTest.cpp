// The service's invitation into a room the user is not in, through the
// real main window and its chat windows: it waits as a system notice, the
// tray's click opens it in a service window; a chat from that room's
// address is still refused.
#include <gtest/gtest.h>

#include <string>

#include "app/session/PendingMsgList.h"
#include "app/store/RecordDB.h"
#include "tests/chatservice/ChatServiceWindow.h"

using namespace mainwndtest;

namespace {

class RoomInvitation : public chatservicetest::ChatServiceWindow {
 protected:
  void Login() {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  }
  // System notices still unread in record.db.
  std::vector<ChatMessageRecord> Notices() {
    CRecordDB db;
    std::vector<ChatMessageRecord> out;
    if (!db.Open("10001", nullptr)) return out;
    std::vector<int> ids;
    db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeSystem);
    for (int id : ids) {
      ChatMessageRecord r;
      if (db.GetChatRecord(id, r)) out.push_back(r);
    }
    return out;
  }
};

}  // namespace

TEST_F(RoomInvitation, IsASystemNoticeThatTheTrayOpensWhileAChatFromTheRoomIsRefused) {
  BoxRecorder boxes;
  Login();
  const CJabberID room("room7@conference.mur");
  // A chat from a room the user is not in goes nowhere, also when it dresses
  // as an invitation.
  ASSERT_TRUE(site.xmpp.PushTo("10001",
                               "<message from='room7@conference.mur/eve' to='10001@mur/win' type='chat'>"
                               "<body>forged</body></message>"));
  ASSERT_TRUE(site.xmpp.PushTo("10001",
                               "<message from='room7@conference.mur/eve' to='10001@mur/win'><body>forged</body>"
                               "<x xmlns='http://jabber.org/protocol/muc#user'><invite from='System'/></x></message>"));
  // The service's invitation into that room.
  ASSERT_TRUE(site.xmpp.PushTo(
      "10001", std::string("<message from='room7@conference.mur' to='10001@mur/win'><body>") +
                   U8(u8"小红邀请你加入聊天室“七号”") +
                   "</body><x xmlns='http://jabber.org/protocol/muc#user'><invite from='System'/></x></message>"));
  // Handled in order: once the invitation is stored, the forged ones were
  // handled before it.
  ASSERT_TRUE(PumpUiUntil([&] {
    for (const ChatMessageRecord& r : Notices())
      if (r.Message == "小红邀请你加入聊天室“七号”") return true;
    return false;
  }, 10000));
  EXPECT_EQ(dlg->PendingCount(), 1);
  EXPECT_EQ(session->Pending().GetTypeAt(0), kRegistryService);
  EXPECT_EQ(session->Pending().GetJidAt(0).Partial(), "room7@conference.mur");
  const std::vector<ChatMessageRecord> stored = Notices();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Message, "小红邀请你加入聊天室“七号”");
  EXPECT_EQ(stored[0].SubType, kNoticeInfo);
  EXPECT_EQ(session->WindowList()->Find(room, kRegistryChat, 0), nullptr);

  // The tray's click opens it in a service window.
  SimulateTrayMouse(dlg->m_hWnd, 128, WM_LBUTTONDOWN);
  IMessageView* window = nullptr;
  ASSERT_TRUE(PumpUiUntil(
      [&] { return (window = session->WindowList()->Find(room, kRegistryService, 1)) && window->IsShown(); }, 10000));
  auto* view = static_cast<CMessageView*>(window);
  EXPECT_EQ(view->GetKind(), kViewService);
  ASSERT_TRUE(PumpUiUntil([&] { return Text(*view).find("小红邀请你加入聊天室“七号”") != std::string::npos; }, 10000))
      << Text(*view);
  EXPECT_EQ(Text(*view).find("forged"), std::string::npos);
  EXPECT_EQ(dlg->PendingCount(), 0);
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
  SavePicture(*CWnd::FromHandle(view->GetFrame()), "chat-window-room-invitation");
}
