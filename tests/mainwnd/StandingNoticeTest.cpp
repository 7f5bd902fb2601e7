// A friend request nobody answered and a room's invitation, which the
// service sends again at every login, through the real main window and its
// chat windows against the fake service: 系统消息 holds one entry for each
// while it waits, over two logins and a repeat within one session; the
// request refused with "拒绝" is done, and the next request of the same
// user is an entry of its own.
#include <gtest/gtest.h>

#include <string>

#include "app/chat/TranscriptRanges.h"
#include "app/session/PendingMsgList.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "tests/chatservice/ChatServiceWindow.h"
#include "tests/store/StoreTestUtil.h"

using mainwndtest::BoxRecorder;

namespace {

const char* const kRequester = "30005@mur";
const char* const kRoom = "room1@conference.mur";

std::string Request() {
  return U8(u8"<presence type='subscribe' from='30005@mur/win' to='10001@mur'><status>我是你的同学</status></presence>");
}
std::string Invitation() {
  return U8(u8"<message from='room1@conference.mur' to='10001@mur'><body>小红邀请你加入聊天室“一号”</body>"
            u8"<x xmlns='http://jabber.org/protocol/muc#user'><invite from='System'/></x></message>");
}
// A chat of someone whose window the test never opens.
std::string Greeting() {
  return "<message from='30009@mur/win' to='10001@mur' type='chat'><body>hi</body></message>";
}

class StandingNotices : public chatservicetest::ChatServiceWindow {
 protected:
  void LogIn() {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  }
  void LogOff() {
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
  }
  // The service's stanzas, then a chat; once the chat waits, what came
  // before it has been handled.
  void Receive(const std::string& stanzas) {
    const int greeting = LastGreeting();
    ASSERT_TRUE(site.xmpp.PushTo("10001", stanzas + Greeting()));
    ASSERT_TRUE(PumpUiUntil([&] { return LastGreeting() > greeting; }, testsupport::kLongWaitMs));
  }
  // The newest of those chats that wait, -1 when none does.
  int LastGreeting() {
    const CPendingMsgList& pending = session->Pending();
    for (int i = 0; i < pending.GetCount(); ++i)
      if (pending.GetJidAt(i).Partial() == "30009@mur" && pending.GetTypeAt(i) == kRegistryChat)
        return pending.GetLastIdAt(i);
    return -1;
  }
  // Entries of the pending list for that sender and kind.
  int Waiting(const char* partial, int kind) {
    int n = 0;
    const CPendingMsgList& pending = session->Pending();
    for (int i = 0; i < pending.GetCount(); ++i)
      if (pending.GetJidAt(i).Partial() == partial && pending.GetTypeAt(i) == kind) ++n;
    return n;
  }
  // Entries of 系统消息 (system records) from that sender in record.db.
  int Entries(const char* partial) {
    RawDb raw(RecordDbPath("10001"));
    return std::stoi(raw.Text(std::string("select count(*) from record where Type = 5 and Sender = '") + partial + "'"));
  }
};

}  // namespace

TEST_F(StandingNotices, OneEntryEachWhileTheyWaitAndANewRequestAfterTheAnswer) {
  BoxRecorder boxes;
  for (int login = 1; login <= 2; ++login) {
    SCOPED_TRACE(login);
    LogIn();
    Receive(Request() + Invitation());
    EXPECT_EQ(Waiting(kRequester, kRegistryService), 1);
    EXPECT_EQ(Waiting(kRoom, kRegistryService), 1);
    EXPECT_EQ(Entries(kRequester), 1);
    EXPECT_EQ(Entries(kRoom), 1);
    if (login == 1) LogOff();
  }
  // Said again within the session: still one entry, waiting once.
  Receive(Request() + Invitation());
  EXPECT_EQ(Waiting(kRequester, kRegistryService), 1);
  EXPECT_EQ(Waiting(kRoom, kRegistryService), 1);
  EXPECT_EQ(Entries(kRequester), 1);
  EXPECT_EQ(Entries(kRoom), 1);

  // Each click on the tray opens the oldest waiting item (the chats of
  // both logins, then the request) until the request shows in a service
  // window; "拒绝" answers it.
  IMessageView* window = nullptr;
  const auto requestShown = [&] {
    return (window = session->WindowList()->Find(CJabberID(kRequester), kRegistryService, 0)) && window->IsShown();
  };
  while (!requestShown() && Waiting(kRequester, kRegistryService) == 1) {
    const int waiting = dlg->PendingCount();
    SimulateTrayMouse(dlg->m_hWnd, 128, WM_LBUTTONDOWN);
    ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() < waiting; }, testsupport::kLongWaitMs));
  }
  ASSERT_TRUE(PumpUiUntil(requestShown, testsupport::kLongWaitMs));
  CMessageEdit& transcript = static_cast<CMessageView*>(window)->Transcript();
  int refuse = -1;
  for (const TranscriptLink& link : transcript.Links())
    if (link.command == kLinkRejectFriend) refuse = link.start;
  ASSERT_GE(refuse, 0) << "one request with its answer links: " << Text(*static_cast<CMessageView*>(window));
  ASSERT_TRUE(transcript.ClickLinkAt(refuse));
  ASSERT_TRUE(site.xmpp.WaitForStanza("10001", [](const std::string& st) {
    return st.rfind("<presence", 0) == 0 && st.find("unsubscribed") != std::string::npos &&
           st.find("30005@mur") != std::string::npos;
  }));

  // The same user asks again: a new request, an entry of its own.
  ASSERT_EQ(Waiting(kRequester, kRegistryService), 0);
  ASSERT_TRUE(site.xmpp.PushTo("10001", Request()));
  ASSERT_TRUE(PumpUiUntil([&] { return Waiting(kRequester, kRegistryService) == 1; }, testsupport::kLongWaitMs));
  EXPECT_EQ(Entries(kRequester), 2);
  EXPECT_EQ(Entries(kRoom), 1);
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}
