// The history window as the main menu opens it in a logged-in session: its
// two lists have rows higher than their 12-pixel font, in both modes, so
// that the grid lines clear the glyphs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include "app/chat/history/ChatRecordDlg.h"
#include "app/shell/FunctionVessel.h"
#include "app/uikit/ListCtrl.h"
#include "tests/chatservice/ChatServiceWindow.h"

using namespace mainwndtest;

namespace {

// One friend message is pushed into a logged-in session, the history window is opened through the
// panel's menu command, and its contact list and then its record list are measured. The fixture
// keeps the window it finds in a guarded pointer, so TearDown can remove it even when an assertion
// ends the test early.
class HistoryWindow : public chatservicetest::ChatServiceWindow {
 protected:
  void TearDown() override {
    // The guarded pointer reads null once the window object is gone, so if DestroyWindow has
    // already deleted it, the delete below gets null and does not free it twice.
    if (shown) shown->DestroyWindow();
    delete shown.data();
    ChatServiceWindow::TearDown();
  }
  CChatRecordDlg* Visible() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = dynamic_cast<CChatRecordDlg*>(w); d && d->isVisible()) return d;
    return nullptr;
  }
  QPointer<CChatRecordDlg> shown;
};

}  // namespace

TEST_F(HistoryWindow, BothListsHaveRowsWithRoomForTheirFont) {
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  ASSERT_TRUE(site.xmpp.PushTo("10001", std::string("<message from='10002@mur/win' to='10001@mur/win' type='chat'>"
                                                   "<body>") +
                                            U8(u8"周末一起去爬山吗？") + "</body></message>"));
  // The message must have been taken in before the window opens, since the contact list is
  // expected to hold exactly its sender.
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() == 1; }, 10000));

  dlg->GetTopPanel()->SendMessage(WM_COMMAND, ID_MENU_HISTORY, 0);
  ASSERT_TRUE(PumpUiUntil([&] { return (shown = Visible()) != nullptr; }, 10000));
  shown->MoveWindow(40, 40, 760, 560);
  PumpUiEvents();
  ASSERT_FALSE(shown->InRecordsMode());
  auto* contacts = dynamic_cast<CListCtrlEx*>(shown->Contacts());
  ASSERT_NE(contacts, nullptr);
  EXPECT_GT(contacts->GetRowHeight(), 12);
  ASSERT_EQ(contacts->GetItemCount(), 1);
  EXPECT_EQ(contacts->GetItemText(0, 0), "小红");
  SavePicture(*shown, "mainwnd-history-contacts");

  // The friend's records.
  shown->m_strPeer = "10002@mur";
  shown->m_bRecordMode = 1;
  // Peer and mode are both set before the reload, so that it works from the new pair.
  shown->Reload();
  PumpUiEvents();
  ASSERT_TRUE(shown->InRecordsMode());
  auto* records = dynamic_cast<CListCtrlEx*>(shown->Records());
  ASSERT_NE(records, nullptr);
  EXPECT_GT(records->GetRowHeight(), 12);
  ASSERT_EQ(records->GetItemCount(), 1);
  shown->OnRecordSelected(0);
  SavePicture(*shown, "mainwnd-history-records");
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}
