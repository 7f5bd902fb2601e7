// The host-window protocol: posted and sent codes, stanzas freed when the
// host is gone, texts handed over as copies.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/support/ThreadState.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/XMPPNotify.h"

namespace {

using xmpptest::RecordingHost;
using xmpptest::Xml;

// Counts iksemel's allocations while installed, to see that nodes are freed.
std::atomic<long> g_live{0};
void* CountingMalloc(size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) return nullptr;
  ++g_live;
  return static_cast<char*>(p) + 16;
}
void CountingFree(void* p) {
  if (!p) return;
  --g_live;
  std::free(static_cast<char*>(p) - 16);
}
struct CountIksMemory {
  CountIksMemory() {
    g_live = 0;
    iks_set_mem_funcs(CountingMalloc, CountingFree);
  }
  ~CountIksMemory() { iks_set_mem_funcs(std::malloc, std::free); }
};

TEST(Notify, NothingGoesOutWithoutALiveWindow) {
  XMPPNotifier n;
  EXPECT_FALSE(n.HasWindow());
  EXPECT_FALSE(n.Post(NotifyClosed));
  EXPECT_FALSE(n.PostText(NotifyConnectionLost, "x"));
  EXPECT_EQ(n.Send(NotifyRegistered), 0);
  RecordingHost host;
  n.SetWindow(host.hwnd());
  EXPECT_TRUE(n.HasWindow());
  host.Close();
  EXPECT_FALSE(n.HasWindow());
  EXPECT_FALSE(n.Post(NotifyConnected));
}

TEST(Notify, StanzaIsFreedWhenTheHostIsGoneOrDiesBeforeDelivery) {
  CountIksMemory count;
  XMPPNotifier n;
  {
    // No window at all.
    EXPECT_FALSE(n.PostStanza(Xml("<message><body>a</body></message>")));
    EXPECT_EQ(g_live.load(), 0);
  }
  {
    // The window dies with the stanza still queued.
    RecordingHost host;
    n.SetWindow(host.hwnd());
    EXPECT_TRUE(n.PostStanza(Xml("<message><body>b</body></message>")));
    EXPECT_GT(g_live.load(), 0);
    host.Close();
    EXPECT_EQ(g_live.load(), 0);
    EXPECT_TRUE(host.Notices().empty());
  }
  {
    // Delivered: the host owns and frees it.
    RecordingHost host;
    n.SetWindow(host.hwnd());
    EXPECT_TRUE(n.PostStanza(Xml("<message><body>c</body></message>")));
    ASSERT_TRUE(host.PumpUntil([&] { return host.Count(NotifyStanza) == 1; }));
    EXPECT_EQ(host.Notices()[0].stanza, "<message><body>c</body></message>");
    EXPECT_EQ(g_live.load(), 0);
  }
}

TEST(Notify, TextsAreCopiesThatStayUnchanged) {
  RecordingHost host;
  XMPPNotifier n;
  n.SetWindow(host.hwnd());
  std::string text = "连接被拒绝或者服务器应答数据非法";
  ASSERT_TRUE(n.PostText(NotifyConnectionLost, text));
  text = "overwritten";
  ASSERT_TRUE(n.PostText(NotifyFatalError, text));
  ASSERT_TRUE(host.PumpUntil([&] { return host.Notices().size() == 2; }));
  EXPECT_EQ(host.Notices()[0].text, "连接被拒绝或者服务器应答数据非法");
  EXPECT_EQ(host.Notices()[1].text, "overwritten");
}

TEST(Notify, SynchronousCodesWaitForTheHostOrCallDirectly) {
  RecordingHost host;
  XMPPNotifier n;
  n.SetWindow(host.hwnd());
  // On the host's own thread: a direct call, handled before Send returns.
  EXPECT_EQ(n.Send(NotifyRegistered), 1);
  EXPECT_EQ(host.Codes(), std::vector<int>{NotifyRegistered});

  // From another thread: the sender waits until the host's loop handles it.
  RegisterInfo info{"13800000000", "r123", 30};
  std::atomic<int> done{0};
  std::atomic<pid_t> tid{0};
  // A failed wait withdraws what the engine waits for, so it can be joined.
  testsupport::JoinedThread engine([&] {
    tid = testsupport::ThisThreadId();
    n.Send(NotifyRegisterInfo, reinterpret_cast<LPARAM>(&info));
    int a = 5, b = 5;
    n.SendWaitQuery(&a, &b);
    done = 1;
  }, [&] { n.CancelSends(true); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return tid.load() != 0; }));
  ASSERT_TRUE(testsupport::WaitBlocked(tid));
  EXPECT_EQ(done.load(), 0);  // blocked until the host pumps
  ASSERT_TRUE(host.PumpUntil([&] { return done.load() == 1; }));
  engine.Wait();
  auto notices = host.Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].code, NotifyRegisterInfo);
  EXPECT_EQ(notices[1].text, "r123");
}

TEST(Notify, WaitQueryStartsBothIntsAtZero) {
  XMPPNotifier n;
  int a = 7, b = 9;
  n.SendWaitQuery(&a, &b);  // no window: nothing asked, both reset
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

}  // namespace

namespace {

// A host that puts each stanza aside, with its hold, to handle it later.
class KeepingHost : public MessageReceiver {
 public:
  explicit KeepingHost(XMPPNotifier& n) : n_(n) { hwnd_ = RegisterWindow(this, &loop_); }
  ~KeepingHost() override { UnregisterWindow(hwnd_); }
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != WM_XMPP_NOTIFY || wParam != NotifyStanza) return 0;
    iks* node = reinterpret_cast<iks*>(lParam);
    if (keep) kept.push_back(n_.TakeStanzaHold(node));
    iks_delete(node);
    return 0;
  }
  XMPPNotifier& n_;
  QueueDispatcher loop_;
  HWND hwnd_ = nullptr;
  bool keep = true;
  std::vector<std::shared_ptr<void>> kept;
};

// A stanza's hold goes once its message is handled, unless the host takes
// it along; one never delivered lets it go too.
TEST(Notify, AHostThatPutsStanzasAsideKeepsThemCountedUntilItLetsGo) {
  XMPPNotifier n;
  KeepingHost host(n);
  n.SetWindow(host.hwnd_);
  auto hold = std::make_shared<int>(1);
  std::weak_ptr<int> taken = hold;
  ASSERT_TRUE(n.PostStanza(iks_new("a"), std::move(hold)));
  host.loop_.PumpPending();
  ASSERT_EQ(host.kept.size(), 1u);
  EXPECT_FALSE(taken.expired()) << "handled later: still counted";
  host.kept.clear();
  EXPECT_TRUE(taken.expired());

  host.keep = false;
  hold = std::make_shared<int>(2);
  std::weak_ptr<int> handled = hold;
  ASSERT_TRUE(n.PostStanza(iks_new("b"), std::move(hold)));
  host.loop_.PumpPending();
  EXPECT_TRUE(handled.expired()) << "handled at once: no longer counted";
  EXPECT_EQ(n.TakeStanzaHold(nullptr), nullptr);

  hold = std::make_shared<int>(3);
  std::weak_ptr<int> undelivered = hold;
  ASSERT_TRUE(n.PostStanza(iks_new("c"), std::move(hold)));
  UnregisterWindow(host.hwnd_);
  host.hwnd_ = nullptr;
  EXPECT_TRUE(undelivered.expired()) << "freed undelivered: no longer counted";
}

}  // namespace
