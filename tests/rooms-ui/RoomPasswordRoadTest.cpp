// A password-protected room on a whole session: the service refuses the
// entry for want of the password, the rooms tab says so and asks for it (no
// notice with nothing to answer slides in), and the room is entered with what
// the user typed; a wrong one is told and asked for again, and cancelling
// ends the road.
#include <gtest/gtest.h>

#include <QTest>

#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/contacts/rooms/GroupChatDialogs.h"
#include "app/session/Neighbours.h"
#include "app/shell/TitleBox.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"
#include "xmpp/XMPPChatRoom.h"

using namespace mainwndtest;

namespace {

struct ModalScope {
  explicit ModalScope(ModalHook hook) { SetModalHook(std::move(hook)); }
  ~ModalScope() { SetModalHook(nullptr); }
};

class RoomPasswordRoad : public MainWindow {
 protected:
  void SetUp() override {
    // The rooms tab is made with the main window.
    rooms::InstallRoomPanel(&g_xmpp_client);
    MainWindow::SetUp();
    fakes::FakeXmppService::RoomSetup room;
    room.jid = "secret@conference.mur";
    room.name = U8(u8"私密小屋");
    room.password = "1234";
    site.xmpp.AddRoom(room);
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  }
  void TearDown() override {
    MainWindow::TearDown();
    rooms::InstallRoomPanel(nullptr);
    neighbours::Reset();
  }
  bool Entered() {
    XMPPChatRoom* rooms = g_xmpp_client.GetChatRoom();
    return rooms->GetCurEnterCount() > 0;
  }
  bool AnyNotice() {
    for (int slot = 1; slot <= 5; ++slot)
      if (CTitleBox* box = dlg->NoticeSlot(slot); box && box->m_hWnd && box->IsWindowVisible()) return true;
    return false;
  }
};

TEST_F(RoomPasswordRoad, TheRoomAsksForItsPasswordAndIsEnteredWithIt) {
  BoxRecorder boxes;
  std::vector<std::string> asked;
  int round = 0;
  ModalScope hook([&](CDialog& d) {
    auto* ask = dynamic_cast<CCreateGroupChat*>(&d);
    if (!ask) return;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ask));
    ++round;
    asked.push_back(ask->GetDlgItemTextString(CCreateGroupChat::IDC_ROOM) + "@" +
                    ask->GetDlgItemTextString(CCreateGroupChat::IDC_SERVER));
    CWnd* password = ask->GetDlgItem(CCreateGroupChat::IDC_PASSWORD);
    EXPECT_TRUE(password->hasFocus() || QApplication::focusWidget() == password);
    if (round == 1) SavePicture(*ask, "room_password_ask");
    ask->SetDlgItemText(CCreateGroupChat::IDC_PASSWORD, round == 1 ? "9999" : "1234");
    CWnd* join = ask->GetDlgItem(IDOK);
    QTest::mouseClick(ask->windowHandle(), Qt::LeftButton, {}, join->mapTo(ask, join->rect().center()));
    if (!ask->IsEnded()) {
      ADD_FAILURE() << "加入 did not close the question";
      ask->EndDialog(IDCANCEL);
    }
  });
  // What a double click on the room in the rooms tab does.
  ASSERT_EQ(g_xmpp_client.GetChatRoom()->EnterRoom("secret@conference.mur", nullptr, 0, U8(u8"小明")), 1);
  ASSERT_TRUE(PumpUiUntil([&] { return Entered(); }, testsupport::kLongWaitMs)) << "rounds " << round;
  EXPECT_EQ(round, 2) << "a wrong password is asked for again";
  EXPECT_EQ(asked, (std::vector<std::string>{"secret@conference.mur", "secret@conference.mur"}));
  EXPECT_FALSE(AnyNotice()) << "no slide-in offers a reply to the refusal";
  // Each refusal is told before the question.
  ASSERT_EQ(boxes.boxes.size(), 2u);
  for (const auto& b : boxes.boxes) {
    EXPECT_EQ(b.text, "聊天室有密码保护，请输入正确的密码");
    EXPECT_EQ(b.caption, "Zavi");
  }
}

TEST_F(RoomPasswordRoad, CancellingTheQuestionEndsTheRoad) {
  BoxRecorder boxes;
  int round = 0;
  ModalScope hook([&](CDialog& d) {
    if (auto* ask = dynamic_cast<CCreateGroupChat*>(&d)) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(ask));
      ++round;
      CWnd* cancel = ask->GetDlgItem(IDCANCEL);
      QTest::mouseClick(ask->windowHandle(), Qt::LeftButton, {}, cancel->mapTo(ask, cancel->rect().center()));
      if (!ask->IsEnded()) ask->EndDialog(IDCANCEL);
    }
  });
  ASSERT_EQ(g_xmpp_client.GetChatRoom()->EnterRoom("secret@conference.mur", nullptr, 0, U8(u8"小明")), 1);
  ASSERT_TRUE(PumpUiUntil([&] { return round == 1; }, testsupport::kLongWaitMs));
  PumpUiEvents();
  EXPECT_FALSE(Entered());
  EXPECT_EQ(round, 1);
  EXPECT_FALSE(AnyNotice());
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

}  // namespace
