// A flood of presences through the logged-in main window, sent by the fake
// service over its socket: strangers' presences with photo numbers and a
// contact going off and on again and again. What the flood leaves behind is
// counted: photo requests and cache entries, slide-in notices, windows,
// pending entries and stored records.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "app/session/Globals.h"
#include "app/session/PendingMsgList.h"
#include "app/session/PictureManage.h"
#include "app/shell/TitleBox.h"
#include "app/store/RecordDB.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"

using namespace mainwndtest;

namespace {

constexpr int kFlood = 400;

std::string Stranger(int i) { return std::to_string(40000001 + i); }

std::string StrangerPresence(int i) {
  return "<presence from='" + Stranger(i) + "@mur/win' to='10001@mur/win'><vCard xmlns='vcard-temp'><NICKNAME>" +
         U8(u8"路人") + std::to_string(i) + "</NICKNAME><ICON>3</ICON><SIGN>" + U8(u8"签名") +
         "</SIGN><PIC>5</PIC></vCard></presence>";
}

std::string ContactPresence(bool on, int pic) {
  if (!on) return "<presence from='10002@mur/win' to='10001@mur/win' type='unavailable'/>";
  return "<presence from='10002@mur/win' to='10001@mur/win'><vCard xmlns='vcard-temp'><ICON>2</ICON><PIC>" +
         std::to_string(pic) + "</PIC></vCard></presence>";
}

class PresenceFlood : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    SetSoundPlayer([](const std::string&, DWORD) { return true; });
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    ASSERT_NE(session->Photos(), nullptr);
    // Contacts coming online slide in a notice each.
    g_user_record.OnLine = 1;
  }
  void TearDown() override {
    SetSoundPlayer({});
    MainWindow::TearDown();
  }
  static int StoredRecords() {
    CRecordDB db;
    if (!db.Open("10001", nullptr)) return -1;
    std::vector<int> ids;
    db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeSystem);
    const int system = int(ids.size());
    ids.clear();
    db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeChat);
    return system + int(ids.size());
  }
  int VisibleNotices() {
    int n = 0;
    for (int slot = 1; slot <= 5; ++slot)
      if (CTitleBox* box = dlg->NoticeSlot(slot); box && box->m_hWnd && box->IsWindowVisible()) ++n;
    return n;
  }
  bool ContactOnlineWithPhoto(int pic) {
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    const int index = roster->Find("10002@mur", 0);
    return index >= 0 && roster->GetShow(index) != 0 && roster->GetPicKey(index) == pic;
  }
};

TEST_F(PresenceFlood, LeavesNoPhotoRequestsNoticesOrWindowsBeyondItsBounds) {
  PumpUiEvents();
  const int queued = session->Photos()->QueueLength();
  const size_t cached = session->Photos()->CacheEntries().size();
  const int records = StoredRecords();
  const int pending = session->Pending().GetCount();
  const qsizetype windows = QApplication::topLevelWidgets().size();

  std::string bytes;
  for (int i = 0; i < kFlood; ++i) bytes += StrangerPresence(i);
  // The contact goes off and on; its photo number grows once, to 7.
  for (int i = 0; i < kFlood; ++i) bytes += ContactPresence(i % 2 == 1, 7);
  ASSERT_TRUE(site.xmpp.PushTo("10001", bytes));
  ASSERT_TRUE(PumpUiUntil([&] { return ContactOnlineWithPhoto(7); }, testsupport::kLongWaitMs));
  PumpUiEvents();

  // The contact's grown photo is fetched in its three sizes; the strangers'
  // photos are not fetched ahead.
  EXPECT_EQ(session->Photos()->QueueLength(), queued + 3);
  EXPECT_EQ(session->Photos()->CacheEntries().size(), cached + 3);
  EXPECT_TRUE(session->Photos()->IsQueued("10002", 48));
  EXPECT_FALSE(session->Photos()->IsQueued(Stranger(0), 48));
  // Notices slide in at their five places; the flood opens no window of its
  // own beyond them, stores nothing and leaves nothing pending.
  EXPECT_LE(VisibleNotices(), 5);
  EXPECT_GE(VisibleNotices(), 1);
  EXPECT_LE(QApplication::topLevelWidgets().size(), windows + 5);
  EXPECT_EQ(StoredRecords(), records);
  EXPECT_EQ(session->Pending().GetCount(), pending);

  // A stranger's photo still comes when a window shows it.
  session->Photos()->GetPicture(Stranger(0) + "@mur", 48, 5, dlg->m_hWnd);
  EXPECT_TRUE(session->Photos()->IsQueued(Stranger(0), 48));
}

}  // namespace
