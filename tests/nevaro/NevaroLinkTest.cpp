// The service's web pages: the address each link operation opens, captured
// instead of starting a browser.
#include <gtest/gtest.h>

#include "nevaro/NevaroClient.h"
#include "platform/Path.h"
#include "tests/fakes/nevaro/FakeNevaroService.h"
#include "tests/nevaro/NevaroTestSupport.h"

namespace {

// Runs the client's link operations against a fake service and compares the addresses they would
// open. The opener is a plain function without an object, so Capture leaves each address in
// g_opened, with g_mu guarding it. The fixture installs Capture before a test and takes it out
// afterwards; Opened empties the list, runs one operation and returns what was added.
std::mutex g_mu;
std::vector<std::string> g_opened;

bool Capture(const std::string& url) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_opened.push_back(url);
  // Reports the page as opened, which lets the operation return 1.
  return true;
}

class NevaroLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWebPageOpener(&Capture);
    fakes::NevaroAllotSettings s;
    s.webHost = "localhost";  // the web pages live on another host of the service
    // Must come before Connect, because the client learns the web addresses during login.
    nv.SetAllot(s);
    client.SetNevaroServer("127.0.0.1", nv.port());
    client.SetListener(&listener);
  }
  // The opener is shared by the whole process, so tests that run later must not find Capture still
  // installed.
  void TearDown() override { SetWebPageOpener(nullptr); }

  // What one operation opened ("" when nothing).
  std::string Opened(const std::function<int()>& op, int expect = 1) {
    {
      // Released before the operation runs: Capture takes the same mutex and would otherwise
      // block.
      std::lock_guard<std::mutex> lock(g_mu);
      g_opened.clear();
    }
    EXPECT_EQ(op(), expect);
    std::lock_guard<std::mutex> lock(g_mu);
    EXPECT_LE(g_opened.size(), 1u);
    return g_opened.empty() ? std::string() : g_opened[0];
  }

  // Members are destroyed in reverse order, so the client goes before the listener and the service
  // it uses.
  fakes::FakeNevaroService nv;
  nevarotest::RecordingListener listener;
  CNevaroClient client;
};

}  // namespace

TEST_F(NevaroLinks, EachPage) {
  // Before the session the table is empty: nothing opens.
  EXPECT_EQ(Opened([&] { return client.QueryMySpace("10002"); }, 0), "");
  EXPECT_EQ(Opened([&] { return client.WriteBlog(); }, 0), "");

  ASSERT_EQ(client.Connect("10001", "secret"), 1);
  ASSERT_TRUE(listener.WaitFor("OnLogin"));
  // The pages that take an argument carry its jid; the others carry the jid of the login, 10001.
  const std::string key = "?MURSID=S1";
  EXPECT_EQ(Opened([&] { return client.QueryMySpace("10002"); }),
            nv.Entry("WEB/myspace") + key + "&jid=10002");
  EXPECT_EQ(Opened([&] { return client.QueryUserMap("10003"); }),
            nv.Entry("WEB/usermap") + key + "&jid=10003");
  EXPECT_EQ(Opened([&] { return client.QueryMurmora(); }),
            nv.Entry("WEB/home") + key + "&jid=10001");
  EXPECT_EQ(Opened([&] { return client.QueryConfig(); }),
            nv.Entry("WEB/config") + key + "&jid=10001");
  EXPECT_EQ(Opened([&] { return client.ModifyPositon(); }),
            nv.Entry("WEB/location") + key + "&jid=10001");
  EXPECT_EQ(Opened([&] { return client.QueryProfile(); }),
            nv.Entry("WEB/profile") + key + "&jid=10001");
  EXPECT_EQ(Opened([&] { return client.WriteBlog(); }),
            nv.Entry("WEB/compose") + key + "&jid=10001");
  EXPECT_EQ(nv.Entry("WEB/compose").rfind("http://localhost:", 0), 0u);

  std::string map;
  client.GetMapServerUrl(map);
  // The map address gets the session key but no jid; the addresses below come back as the service
  // gave them, without a key.
  EXPECT_EQ(map, nv.Entry("map64") + key);
  EXPECT_EQ(client.GetCommunityHome(), nv.Entry("CMS/home"));
  EXPECT_EQ(client.GetNewsHome(), nv.Entry("CMS/news"));
  EXPECT_EQ(client.GetSNS(), nv.Entry("CMS/SNS"));
  EXPECT_EQ(client.GetUGC(), nv.Entry("CMS/UGC"));
  EXPECT_EQ(client.GetCmsConfig(), nv.Entry("CMS/config"));
  EXPECT_EQ(client.GetPhotoUrl(), nv.Entry("photo"));
}

TEST_F(NevaroLinks, TheSessionKeyGoesOnlyToTheServicesHosts) {
  ASSERT_EQ(client.Connect("10001", "secret"), 1);
  ASSERT_TRUE(listener.WaitFor("OnLogin"));
  struct Case {
    std::string url;
    std::string opened;  // "" : not opened
  } cases[] = {
      // Hosts the service named: the key is appended, '&' even without '?'.
      {"http://localhost:1/blog/7", "http://localhost:1/blog/7&MURSID=S1"},
      {"http://LOCALHOST/a?b=1", "http://LOCALHOST/a?b=1&MURSID=S1"},
      {"https://127.0.0.1/x", "https://127.0.0.1/x&MURSID=S1"},
      // Anyone else's: opened without it.
      {"http://peer.example/page?x=1", "http://peer.example/page?x=1"},
      {"http://localhost.peer.example/", "http://localhost.peer.example/"},
      {"http://localhost@peer.example/", "http://localhost@peer.example/"},
      {"http://127.0.0.2/", "http://127.0.0.2/"},
      // Not a web address: never opened.
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"ftp://localhost/x", ""},
      {"localhost/x", ""},
      {"http://localhost/\x01x", ""},
  };
  for (const Case& c : cases) {
    // An empty expected address also means the operation has to return 0.
    EXPECT_EQ(Opened([&] { return client.ExcuteLink(c.url.c_str()); }, c.opened.empty() ? 0 : 1),
              c.opened)
        << c.url;
  }
  EXPECT_EQ(Opened([&] { return client.ExcuteLink(nullptr); }, 0), "");
}
