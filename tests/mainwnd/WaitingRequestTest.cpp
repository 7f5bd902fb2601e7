// A friend request that comes with the messages that waited for the login,
// through the main window against the fake service: it slides in as every
// item no window shows, in a box of its own while one is free (when all
// five are showing, box 1 takes each newer item); it waits in the pending
// list, where the hot key reaches it, until it is opened or the user logs
// off. After the next login the unread chats and media come back from
// record.db, and a request does not: the service sends a request nobody
// answered again, and then it is offered once, not twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session/PendingMsgList.h"
#include "app/shell/TitleBox.h"
#include "app/store/RecordDB.h"
#include "app/store/Records.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/RecordingWindows.h"
#include "tests/mainwnd/ServiceSite.h"

using namespace mainwndtest;

namespace {

std::string Greeting(const char* from) {
  return std::string("<message from='") + from + "@mur/win' to='10001@mur' type='chat'><body>hi " + from +
         "</body><x xmlns='jabber:x:delay' stamp='20261214T08:00:00'/></message>";
}
std::string Request() {
  return U8(u8"<presence type='subscribe' from='30005@mur/win' to='10001@mur'><status>我是你的同学</status></presence>");
}
// What waited for 10001 in the larger case: three greetings, the service's
// welcome, a stranger's question, the request and a room's invitation.
std::string SevenItems() {
  return Greeting("30001") + Greeting("30002") + Greeting("30003") +
         "<message from='mur' to='10001@mur' type='headline'><body>welcome</body></message>" + Greeting("30004") +
         Request() +
         "<message from='room1@conference.mur' to='10001@mur'><body>come in</body>"
         "<x xmlns='http://jabber.org/protocol/muc#user'><invite from='System'/></x></message>";
}

class WaitingRequest : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    views.Install();
    // No tray on this desktop: every item no window shows slides in.
    SetSystemTrayPresence(0);
  }
  void TearDown() override {
    views.made.clear();
    neighbours::Reset();
    MainWindow::TearDown();
  }
  void LogInAndReceive(const std::string& waiting, int pendingAfter) {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    if (waiting.empty()) return;
    ASSERT_TRUE(site.xmpp.PushTo("10001", waiting));
    ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() >= pendingAfter; }, testsupport::kLongWaitMs))
        << dlg->PendingCount();
  }
  // The showing box that tells of the request, or null.
  CTitleBox* RequestBox() {
    for (int slot = 1; slot <= 5; ++slot) {
      CTitleBox* box = dlg->NoticeSlot(slot);
      if (box && box->m_hWnd && box->IsWindowVisible() && box->View().m_peer.Partial() == "30005@mur") return box;
    }
    return nullptr;
  }
  void HideBoxes() {
    for (int slot = 1; slot <= 5; ++slot)
      if (CTitleBox* box = dlg->NoticeSlot(slot); box && box->m_hWnd) box->OnCancel();
  }
  // Pending entries of the request (registry kind of a service item).
  int RequestEntries() {
    int n = 0;
    const CPendingMsgList& pending = session->Pending();
    for (int i = 0; i < pending.GetCount(); ++i)
      if (pending.GetJidAt(i).Partial() == "30005@mur" && pending.GetTypeAt(i) == kRegistryService) ++n;
    return n;
  }
  // The unread requests record.db holds.
  int StoredUnreadRequests() {
    CRecordDB db;
    if (!db.Open("10001", nullptr)) return -1;
    std::vector<int> ids;
    db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeSystem);
    int n = 0;
    for (int id : ids) {
      ChatMessageRecord r;
      if (db.GetChatRecord(id, r) && r.SubType == kNoticeAddRequest && r.Sender.Partial() == "30005@mur") ++n;
    }
    return n;
  }
  // The words of the unread requests record.db holds.
  std::vector<std::string> StoredRequestWords() {
    CRecordDB db;
    std::vector<std::string> words;
    std::vector<int> ids;
    if (!db.Open("10001", nullptr) || !db.ListByFlagType(ids, kRecordFlagNew, kRecordTypeSystem)) return words;
    for (int id : ids) {
      ChatMessageRecord r;
      if (db.GetChatRecord(id, r) && r.SubType == kNoticeAddRequest && r.Sender.Partial() == "30005@mur")
        words.push_back(r.Message);
    }
    return words;
  }
  RecordingView* Made(const char* partial, int viewKind) {
    for (auto& v : views.made)
      if (v->peer.Partial() == partial && v->viewKind == viewKind) return v.get();
    return nullptr;
  }

  RecordingViews views;
};

}  // namespace

// With a box free, the request has one of its own: the system message's
// caption and "查看详情".
TEST_F(WaitingRequest, WithABoxFreeTheRequestSlidesInBesideTheGreetings) {
  LogInAndReceive(Greeting("30001") + Request() + Greeting("30002"), 3);
  CTitleBox* box = RequestBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->View().m_nKind, kNoticeSystem);
  EXPECT_STREQ(box->View().LinkText(), "查看详情");
  EXPECT_EQ(box->GetWindowTextString(), "系统消息");
  EXPECT_FALSE(box->GetCaptionIconRect().IsRectEmpty());
  SavePicture(*box, "mainwnd_waiting_request");
  EXPECT_EQ(RequestEntries(), 1);
}

TEST_F(WaitingRequest, TheRequestWaitsForTheHotKeyAndAfterTheNextLoginOnlyTheServiceBringsItBack) {
  // Seven items for five boxes: box 1 took each one after the fifth, the
  // invitation last; the request waits in the pending list all the same.
  LogInAndReceive(SevenItems(), 7);
  CTitleBox* first = dlg->NoticeSlot(1);
  ASSERT_TRUE(first->IsWindowVisible());
  EXPECT_EQ(first->View().m_peer.Partial(), "room1@conference.mur");
  for (int slot = 2; slot <= 5; ++slot) EXPECT_TRUE(dlg->NoticeSlot(slot)->IsWindowVisible()) << slot;
  EXPECT_EQ(RequestEntries(), 1);
  EXPECT_EQ(StoredUnreadRequests(), 1);

  // Logged off unopened: the items stay unread in record.db.
  dlg->Logoff(0);
  EXPECT_EQ(dlg->PendingCount(), 0);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  HideBoxes();

  // The next login brings the four unread chats back from record.db, not
  // the service's notices nor the request.
  LogInAndReceive("", 0);
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() == 4; }, testsupport::kLongWaitMs))
      << dlg->PendingCount();
  EXPECT_EQ(RequestEntries(), 0);
  EXPECT_EQ(RequestBox(), nullptr);
  EXPECT_EQ(StoredUnreadRequests(), 1);

  // The service sends the request nobody answered again: it slides in and
  // waits once.
  ASSERT_TRUE(site.xmpp.PushTo("10001", Request()));
  ASSERT_TRUE(PumpUiUntil([&] { return RequestEntries() == 1; }, testsupport::kLongWaitMs));
  EXPECT_NE(RequestBox(), nullptr);
  EXPECT_EQ(dlg->PendingCount(), 5);
  EXPECT_EQ(StoredUnreadRequests(), 1) << "the waiting request of the first login stands for it";

  // The hot key opens the waiting conversations oldest first; the request
  // opens in a service window, and nothing of it waits any more.
  for (int press = 0; press < 5 && !Made("30005@mur", kViewService); ++press) {
    dlg->SendMessage(WM_HOTKEY, WPARAM(kHotKeyId), 0);
    PumpUiEvents();
  }
  EXPECT_NE(Made("30005@mur", kViewService), nullptr);
  EXPECT_EQ(RequestEntries(), 0);
  EXPECT_EQ(StoredUnreadRequests(), 0);  // that one record is read
}

// The service sends the waiting request again without the requester's
// words (a subscribe presence without a status): the one entry keeps the
// words it has, here and in record.db; a repeat with words of its own
// brings them.
TEST_F(WaitingRequest, ARepeatWithoutWordsKeepsTheRequestersWords) {
  LogInAndReceive(Request(), 1);
  ASSERT_EQ(StoredRequestWords(), std::vector<std::string>{"我是你的同学"});
  ASSERT_TRUE(site.xmpp.PushTo("10001", "<presence type='subscribe' from='30005@mur/win' to='10001@mur'/>" +
                                            Greeting("30001")));
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() >= 2; }, testsupport::kLongWaitMs));
  EXPECT_EQ(RequestEntries(), 1);
  EXPECT_EQ(StoredRequestWords(), std::vector<std::string>{"我是你的同学"});
  ASSERT_TRUE(site.xmpp.PushTo("10001", U8(u8"<presence type='subscribe' from='30005@mur/win' to='10001@mur'>"
                                            u8"<status>还记得我吗</status></presence>") +
                                            Greeting("30002")));
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() >= 3; }, testsupport::kLongWaitMs));
  EXPECT_EQ(RequestEntries(), 1);
  EXPECT_EQ(StoredRequestWords(), std::vector<std::string>{"还记得我吗"});
}
