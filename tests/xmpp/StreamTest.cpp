// The stream layer against a loopback peer: the header bytes, element
// building across reads, stream errors and ends, the receive time-out on the
// test clock, disconnects from another thread, whole writes from several
// threads, the element caps and the SASL answer.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/xmpp/FakeXmppServer.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadState.h"
#include "tests/support/WatchedClock.h"
#include "xmpp/IksStream.h"

namespace parvel {
std::string SaslDigestResponse(const std::string& user, const std::string& realm,
                               const std::string& pass, const std::string& nonce,
                               const std::string& cnonce, const std::string& digestUri);
}

namespace {

using fakes::FakeXmppServer;
using testsupport::WaitFor;
using testsupport::WaitIdle;

// What the stream hook saw.
struct HookLog {
  std::mutex mu;
  std::vector<std::pair<int, std::string>> events;  // type, node text
  int result = 0;                                   // what the hook answers

  static int Hook(void* ud, int type, iks* node) {
    auto* self = static_cast<HookLog*>(ud);
    std::lock_guard<std::mutex> lock(self->mu);
    self->events.emplace_back(type, NodeToString(node));
    if (node) iks_delete(node);
    return type == parvel::IKS_STREAM_ERROR ? parvel::IKS_R_BADXML : self->result;
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(mu);
    return events.size();
  }
  std::vector<std::pair<int, std::string>> Events() {
    std::lock_guard<std::mutex> lock(mu);
    return events;
  }
};

// A parser whose reader runs on its own thread.
struct Reader {
  HookLog log;
  iksparser* prs = parvel::iks_stream_new("jabber:client", &log, HookLog::Hook);
  std::thread thread;
  std::atomic<int> result{-1};

  ~Reader() {
    parvel::iks_disconnect(prs);
    if (thread.joinable()) thread.join();
    parvel::iks_stream_delete(prs);
  }
  void Start(int timeout = -1) {
    thread = std::thread([this, timeout] { result = parvel::iks_recv(prs, timeout); });
  }
  bool Ended(unsigned ms = 5000) { return WaitFor([&] { return result.load() != -1; }, ms); }
};

TEST(StreamHeader, ByteExactWithAndWithoutSessionId) {
  struct Case {
    uint32_t sid, seed;
    const char* expected;
  } cases[] = {
      {0x1A2B, 255,
       "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
       "xmlns='jabber:client' to='mur' version='1.0' id='1a2b' hash='ff'>"},
      {0xDEADBEEF, 0,
       "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
       "xmlns='jabber:client' to='mur' version='1.0' id='deadbeef' hash='0'>"},
      // No session id: no id and no hash, whatever the seed.
      {0, 77,
       "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
       "xmlns='jabber:client' to='mur' version='1.0'>"},
  };
  for (const auto& c : cases) {
    FakeXmppServer server;
    Reader r;
    ASSERT_EQ(parvel::iks_connect_tcp(r.prs, "mur", "127.0.0.1", server.Port(), c.sid, c.seed),
              parvel::IKS_R_OK);
    ASSERT_TRUE(server.WaitForHeader());
    EXPECT_EQ(server.ClientHeader(), c.expected);
    EXPECT_EQ(server.ClientHeader(), FakeXmppServer::ExpectedClientHeader("mur", c.sid, c.seed));
  }
}

TEST(StreamConnect, FailuresGiveTheirCodes) {
  iksparser* prs = parvel::iks_stream_new("jabber:client", nullptr, HookLog::Hook);
  // The broadcast address counts as a failed look-up.
  EXPECT_EQ(parvel::iks_connect_tcp(prs, "mur", "255.255.255.255", 5222, 1, 1), parvel::IKS_R_NODNS);
  EXPECT_EQ(parvel::iks_connect_tcp(prs, "mur", "127.0.0.1", testsupport::FreeLoopbackPort(), 1, 1),
            parvel::IKS_R_NOCONN);
  EXPECT_EQ(parvel::iks_fd(prs), -1);  // nothing left open
  EXPECT_EQ(parvel::iks_connect_async(prs, "127.0.0.1", 1, nullptr, nullptr), parvel::IKS_R_NOTSUPP);
  parvel::iks_stream_delete(prs);
}

class StreamRead : public ::testing::Test {
 protected:
  void SetUp() override {
    server.SetAnswerHeader(false);  // the test writes the server's side itself
    ASSERT_EQ(parvel::iks_connect_tcp(r.prs, "mur", "127.0.0.1", server.Port(), 0, 0),
              parvel::IKS_R_OK);
    ASSERT_TRUE(server.WaitForHeader());
  }
  FakeXmppServer server;
  Reader r;
};

TEST_F(StreamRead, ElementsArriveWholeAndInOrder) {
  r.Start();
  // Header, then three stanzas in one write: each reaches the hook, in order.
  ASSERT_TRUE(server.Push(
      "<?xml version='1.0'?><stream:stream xmlns='jabber:client' id='abc'>"
      "<message from='a@mur' type='chat'><body>one &amp; two</body></message>"
      "<presence from='b@mur'><show>away</show></presence>"
      "<iq type='result' id='x1'/>"));
  ASSERT_TRUE(WaitFor([&] { return r.log.Size() == 4; }));
  auto ev = r.log.Events();
  EXPECT_EQ(ev[0].first, parvel::IKS_STREAM_START);
  EXPECT_NE(ev[0].second.find("id='abc'"), std::string::npos);
  EXPECT_EQ(ev[1], std::make_pair(1, std::string("<message from='a@mur' type='chat'><body>one &amp; "
                                                   "two</body></message>")));
  EXPECT_EQ(ev[2], std::make_pair(1, std::string("<presence from='b@mur'><show>away</show></presence>")));
  EXPECT_EQ(ev[3], std::make_pair(1, std::string("<iq type='result' id='x1'/>")));
}

TEST_F(StreamRead, StanzaFedByteByByteArrivesOnceComplete) {
  r.Start();
  const std::string stanza =
      "<message from='c@mur/res' to='d@mur'><body>\xe4\xbd\xa0\xe5\xa5\xbd</body>"
      "<x xmlns='jabber:x:oob'><url>http://h/a?b=1&amp;c=2</url></x></message>";
  for (size_t i = 0; i < stanza.size(); ++i) {
    ASSERT_TRUE(server.Push(stanza.substr(i, 1)));
    // Let the reader take the byte before the next one, so reads split
    // anywhere.
    if (i % 7 == 0) {
      ASSERT_TRUE(WaitIdle());
    }
    if (i + 1 < stanza.size()) {
      EXPECT_EQ(r.log.Size(), 0u);
    }
  }
  ASSERT_TRUE(WaitFor([&] { return r.log.Size() == 1; }));
  auto ev = r.log.Events();
  EXPECT_EQ(ev[0].first, parvel::IKS_STREAM_NORMAL);
  EXPECT_EQ(ev[0].second, stanza);
}

TEST_F(StreamRead, StreamErrorEndsTheReadWithTwo) {
  r.Start();
  ASSERT_TRUE(server.SendStreamError("system-shutdown"));
  ASSERT_TRUE(r.Ended());
  EXPECT_EQ(r.result.load(), parvel::IKS_R_BADXML);
  auto ev = r.log.Events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].first, parvel::IKS_STREAM_ERROR);
}

TEST_F(StreamRead, ClosingStreamTagGivesStopAndClosedPeerFails) {
  r.Start();
  ASSERT_TRUE(server.Push("<stream:stream xmlns='jabber:client'></stream:stream>"));
  ASSERT_TRUE(WaitFor([&] { return r.log.Size() == 2; }));
  EXPECT_EQ(r.log.Events()[1], std::make_pair(int(parvel::IKS_STREAM_STOP), std::string()));
  EXPECT_EQ(r.result.load(), -1);  // still reading
  server.Drop();
  ASSERT_TRUE(r.Ended());
  EXPECT_EQ(r.result.load(), parvel::IKS_R_RWERR);
}

TEST_F(StreamRead, SilentPeerTimesOutOnTheProgramClock) {
  testsupport::ScopedWatchedClock clock;
  struct Case {
    int timeout;
    uint64_t failsAt;  // the first multiple of 5 s not below the time-out
  } cases[] = {{480000, 480000}, {7000, 10000}};
  for (const auto& c : cases) {
    // The last case's reader counts as waiting for a moment after its wait
    // ended (the clock knows a slicing wait only by its recent slices), and
    // its thread id may come back for this case's reader: once no thread
    // counts, a waiter is this reader, which has read the clock.
    ASSERT_TRUE(WaitFor([&] { return clock.clock().Waiters() == 0; }));
    std::atomic<int> result{-1};
    // A failed wait ends the read, so the reader can be joined.
    testsupport::JoinedThread t([&] { result = parvel::iks_recv(r.prs, c.timeout); },
                                [&] { parvel::iks_disconnect(r.prs); });
    // The test clock stands still until advanced, so a reader that starts
    // its wait any time before the first Advance counts from the same time.
    ASSERT_TRUE(WaitFor([&] { return clock.clock().Waiters() > 0; }));
    ASSERT_TRUE(clock.AdvanceAndSettle(c.failsAt - 1));
    EXPECT_EQ(result.load(), -1) << "gave up early with time-out " << c.timeout;
    clock.Advance(1);
    ASSERT_TRUE(WaitFor([&] { return result.load() != -1; }));
    t.Wait();
    EXPECT_EQ(result.load(), parvel::IKS_R_RWERR);
  }
}

// The element read's time-out runs from the last element, whole or under
// way: whitespace between elements neither restarts it nor ends the read
// early, so a peer that sends only whitespace times out as a silent one.
TEST_F(StreamRead, WhitespaceDoesNotKeepAnElementReadGoing) {
  testsupport::ScopedWatchedClock clock;
  // The first read takes the server's header at once.
  ASSERT_TRUE(server.Push("<stream:stream xmlns='jabber:client'>"));
  constexpr int kTimeout = 10000;
  struct Case {
    const char* name;
    const char* bytes;     // sent half-way through the time-out
    uint64_t failsAt;      // from the start of the read
  } cases[] = {
      {"whitespace", " \n \t ", 10000},
      {"an element under way", "<message from='a@mur'><body>par", 15000},
      {"the rest of it, whole", "t</body></message>", 15000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WaitFor([&] { return clock.clock().Waiters() == 0; }));
    std::atomic<int> result{-1};
    testsupport::JoinedThread t([&] { result = parvel::iks_recv_elements(r.prs, kTimeout); },
                                [&] { parvel::iks_disconnect(r.prs); });
    ASSERT_TRUE(WaitFor([&] { return clock.clock().Waiters() > 0; }));
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(clock.AdvanceAndSettle(kTimeout / 2));
    ASSERT_TRUE(server.Push(c.bytes));
    ASSERT_TRUE(WaitIdle());  // the reader took them and waits again
    ASSERT_TRUE(clock.AdvanceAndSettle(c.failsAt - kTimeout / 2 - 1));
    EXPECT_EQ(result.load(), -1) << "gave up early";
    clock.Advance(1);
    ASSERT_TRUE(WaitFor([&] { return result.load() != -1; }));
    t.Wait();
    EXPECT_EQ(result.load(), parvel::IKS_R_RWERR);
    EXPECT_TRUE(parvel::iks_recv_timed_out(r.prs));
  }
  auto ev = r.log.Events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].second, "<message from='a@mur'><body>part</body></message>");
}

TEST_F(StreamRead, DisconnectFromAnotherThreadEndsTheReadAndTheReaderCloses) {
  r.Start();
  ASSERT_TRUE(server.Push("<stream:stream xmlns='jabber:client'>"));
  ASSERT_TRUE(WaitFor([&] { return r.log.Size() == 1; }));
  int fd = parvel::iks_fd(r.prs);
  ASSERT_GE(fd, 0);
  parvel::iks_disconnect(r.prs);
  ASSERT_TRUE(r.Ended());
  EXPECT_EQ(r.result.load(), parvel::IKS_R_RWERR);
  EXPECT_EQ(parvel::iks_fd(r.prs), -1);
  EXPECT_EQ(parvel::iks_recv(r.prs, 1000), parvel::IKS_R_NOCONN);
  EXPECT_TRUE(server.WaitForClientClose());
  // The parser is usable for a new connection.
  FakeXmppServer other;
  EXPECT_EQ(parvel::iks_connect_tcp(r.prs, "mur", "127.0.0.1", other.Port(), 0, 0), parvel::IKS_R_OK);
  EXPECT_TRUE(other.WaitForHeader());
}

TEST_F(StreamRead, ElementCapsEndTheRead) {
  parvel::iks_set_limits(r.prs, 64 * 1024, 8);
  r.Start();
  ASSERT_TRUE(server.Push("<stream:stream xmlns='jabber:client'><a><b><c><d><e><f><g><h><i>"));
  ASSERT_TRUE(r.Ended());
  EXPECT_EQ(r.result.load(), parvel::IKS_R_NOMEM);

  FakeXmppServer other;
  other.SetAnswerHeader(false);
  Reader big;
  parvel::iks_set_limits(big.prs, 64 * 1024, 8);
  ASSERT_EQ(parvel::iks_connect_tcp(big.prs, "mur", "127.0.0.1", other.Port(), 0, 0), parvel::IKS_R_OK);
  ASSERT_TRUE(other.WaitForHeader());
  big.Start();
  ASSERT_TRUE(other.Push("<stream:stream xmlns='jabber:client'><message><body>"));
  std::string chunk(4096, 'x');
  for (int i = 0; i < 20 && big.result.load() == -1; ++i) other.Push(chunk);
  ASSERT_TRUE(big.Ended());
  EXPECT_EQ(big.result.load(), parvel::IKS_R_NOMEM);
  EXPECT_EQ(big.log.Size(), 1u);  // only the header got through
}

// A stanza of empty child elements costs far more memory than its bytes:
// the number of its elements is capped too. The roster, which grows with
// the user's contacts, has caps of its own: 45,000 contacts with a group
// each (4.6 MB, 90,000 elements) come through, the same items in another
// iq do not, and a roster beyond its own element cap does not either.
TEST(StreamLimits, ElementCountIsCapped) {
  const std::string roster = "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster' version='3'>";
  const std::string other = "<iq type='result' id='x'><query xmlns='jabber:iq:private'>";
  const std::string contact =
      "<item jid='12345678@mur' name='contact 12345678' subscription='both'><group>friends</group></item>";
  struct Case {
    const std::string& open;
    const std::string& child;
    size_t children;
    const char* close;
    int expected;
  } cases[] = {{"<iq>", "<a/>", 20001, "</iq>", parvel::IKS_R_OK},
               {"<iq>", "<a/>", 65535, "</iq>", parvel::IKS_R_OK},
               {"<iq>", "<a/>", 65536, "</iq>", parvel::IKS_R_NOMEM},
               {"<iq>", "<a/>", 1000000, "</iq>", parvel::IKS_R_NOMEM},
               {roster, contact, 45000, "</query></iq>", parvel::IKS_R_OK},
               {other, contact, 45000, "</query></iq>", parvel::IKS_R_NOMEM},
               {roster, "<a/>", parvel::kRosterMaxElements, "</query></iq>", parvel::IKS_R_NOMEM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open + std::to_string(c.children));
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    HookLog log;
    iksparser* prs = parvel::iks_stream_new("jabber:client", &log, HookLog::Hook);
    ASSERT_EQ(parvel::iks_connect_fd(prs, sv[0]), parvel::IKS_R_OK);
    std::atomic<int> result{-1};
    std::thread reader([&] { result = parvel::iks_recv(prs, -1); });
    std::string text = "<stream:stream xmlns='jabber:client'>" + c.open;
    text.reserve(text.size() + c.child.size() * c.children + 16);
    for (size_t i = 0; i < c.children; ++i) text += c.child;
    text += c.close;
    std::thread writer([&] {
      // Never blocked on a full socket: the reader may stop reading early.
      for (size_t at = 0; at < text.size() && result.load() == -1;) {
        ssize_t n = ::send(sv[1], text.data() + at, std::min<size_t>(65536, text.size() - at),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          pollfd p{sv[1], POLLOUT, 0};
          ::poll(&p, 1, 10);
          continue;
        }
        if (n <= 0) break;
        at += size_t(n);
      }
      if (c.expected == parvel::IKS_R_OK) {
        ASSERT_TRUE(WaitFor([&] { return log.Size() == 2; }));
        ::shutdown(sv[1], SHUT_RDWR);
      }
    });
    writer.join();
    reader.join();
    if (c.expected == parvel::IKS_R_NOMEM) {
      EXPECT_EQ(result.load(), parvel::IKS_R_NOMEM);
    }
    EXPECT_EQ(log.Size(), c.expected == parvel::IKS_R_OK ? 2u : 1u);
    parvel::iks_stream_delete(prs);
    ::close(sv[1]);
  }
}

// Several threads writing large stanzas at once: every stanza reaches the
// peer whole (a partial send is completed and writes never interleave).
TEST(StreamWrite, ConcurrentLargeWritesStayWhole) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  HookLog log;
  iksparser* prs = parvel::iks_stream_new("jabber:client", &log, HookLog::Hook);
  ASSERT_EQ(parvel::iks_connect_fd(prs, sv[0]), parvel::IKS_R_OK);

  // The peer parses what arrives with the layer's own reader.
  HookLog peerLog;
  iksparser* peer = parvel::iks_stream_new("jabber:client", &peerLog, HookLog::Hook);
  ASSERT_EQ(parvel::iks_connect_fd(peer, sv[1]), parvel::IKS_R_OK);
  parvel::iks_set_limits(peer, 1 << 20, 8);
  std::atomic<int> peerResult{-1};
  ASSERT_EQ(::write(sv[0], "<stream:stream>", 15), 15);  // the peer parser's stream root
  std::thread reader([&] { peerResult = parvel::iks_recv(peer, -1); });

  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        iks* x = iks_new("message");
        iks_insert_attrib(x, "id", (std::to_string(t) + "-" + std::to_string(i)).c_str());
        std::string body(20000 + t * 1000 + i, static_cast<char>('a' + t));
        iks_insert_cdata(iks_insert(x, "body"), body.c_str(), body.size());
        EXPECT_EQ(parvel::iks_send(prs, x), parvel::IKS_R_OK);
        iks_delete(x);
      }
    });
  }
  bool all = WaitFor([&] { return peerLog.Size() == size_t(kThreads * kEach) + 1; });
  parvel::iks_disconnect(peer);
  ::shutdown(sv[0], SHUT_RDWR);  // frees writers stuck behind a peer that gave up
  for (auto& w : writers) w.join();
  reader.join();
  ASSERT_TRUE(all) << peerLog.Size() << " elements, read result " << peerResult.load();
  auto events = peerLog.Events();
  EXPECT_EQ(events[0].first, parvel::IKS_STREAM_START);
  for (size_t k = 1; k < events.size(); ++k) {
    const auto& [type, text] = events[k];
    ASSERT_EQ(type, parvel::IKS_STREAM_NORMAL);
    iks* x = xmpptest::Xml(text);
    std::string id = iks_find_attrib(x, "id");
    int t = id[0] - '0', i = std::stoi(id.substr(2));
    EXPECT_EQ(std::string(iks_find_cdata(x, "body")),
              std::string(20000 + t * 1000 + i, static_cast<char>('a' + t)));
    iks_delete(x);
  }
  parvel::iks_stream_delete(peer);
  parvel::iks_stream_delete(prs);
}

TEST(StanzaMakers, PresenceAndSubscriptionShapes) {
  struct Case {
    iks* node;
    const char* expected;
  } cases[] = {
      {parvel::iks_make_pres(0, nullptr), "<presence type='unavailable'/>"},
      {parvel::iks_make_pres(1, "hi"), "<presence><status>hi</status></presence>"},
      {parvel::iks_make_pres(2, nullptr), "<presence><show>chat</show></presence>"},
      {parvel::iks_make_pres(3, ""), "<presence><show>away</show><status></status></presence>"},
      {parvel::iks_make_pres(4, nullptr), "<presence><show>xa</show></presence>"},
      {parvel::iks_make_pres(5, nullptr), "<presence><show>dnd</show></presence>"},
      {parvel::iks_make_pres(6, "busy"), "<presence type='invisible'><status>busy</status></presence>"},
      {parvel::iks_make_pres(9, nullptr), "<presence/>"},
      {parvel::iks_make_s10n(8, "a@mur", nullptr, "pw"),
       "<presence type='subscribe' to='a@mur'><subscribepass>pw</subscribepass></presence>"},
      {parvel::iks_make_s10n(9, "a@mur", "ok", nullptr),
       "<presence type='subscribed' to='a@mur'><status>ok</status></presence>"},
      {parvel::iks_make_s10n(10, nullptr, nullptr, nullptr), "<presence type='unsubscribe'/>"},
      {parvel::iks_make_s10n(11, "b@mur", nullptr, nullptr),
       "<presence type='unsubscribed' to='b@mur'/>"},
      {parvel::iks_make_s10n(12, "b@mur", nullptr, nullptr), "<presence type='probe' to='b@mur'/>"},
      {parvel::iks_make_s10n(3, "b@mur", nullptr, nullptr), "<presence to='b@mur'/>"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(NodeToString(c.node), c.expected);
    iks_delete(c.node);
  }
}

// A DIGEST-MD5 challenge gets an RFC 2831 answer; rspauth gets an empty one.
TEST(StreamSasl, ChallengeIsAnswered) {
  FakeXmppServer server;
  server.SetAnswerHeader(false);
  Reader r;
  parvel::iks_set_sasl_auth(r.prs, "10001", "secret");
  ASSERT_EQ(parvel::iks_connect_tcp(r.prs, "mur", "127.0.0.1", server.Port(), 0, 0), parvel::IKS_R_OK);
  ASSERT_TRUE(server.WaitForHeader());
  r.Start();
  std::string challenge = "realm=\"mur\",nonce=\"OA6MG9tEQGm2hh\",qop=\"auth\",charset=utf-8,algorithm=md5-sess";
  char* b64 = iks_base64_encode(challenge.data(), static_cast<int>(challenge.size()));
  server.Push(std::string("<stream:stream xmlns='jabber:client'><challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>") +
              b64 + "</challenge>");
  iks_free(b64);
  ASSERT_TRUE(server.WaitForStanza([](const std::string& s) { return s.find("<response") == 0; }));
  iks* resp = xmpptest::Xml(server.Stanzas().back());
  EXPECT_STREQ(iks_find_attrib(resp, "xmlns"), "urn:ietf:params:xml:ns:xmpp-sasl");
  char* decoded = iks_base64_decode(iks_cdata(iks_child(resp)));
  std::string answer = decoded;
  iks_free(decoded);
  iks_delete(resp);
  size_t c = answer.find("cnonce=\"");
  ASSERT_NE(c, std::string::npos);
  std::string cnonce = answer.substr(c + 8, 32);
  std::string expected = "username=\"10001\",realm=\"mur\",nonce=\"OA6MG9tEQGm2hh\",cnonce=\"" + cnonce +
                         "\",nc=00000001,qop=auth,digest-uri=\"xmpp/mur\",response=" +
                         parvel::SaslDigestResponse("10001", "mur", "secret", "OA6MG9tEQGm2hh", cnonce,
                                                    "xmpp/mur") +
                         ",charset=utf-8";
  EXPECT_EQ(answer, expected);
  // The RFC 2831 example, as a check of the digest itself.
  EXPECT_EQ(parvel::SaslDigestResponse("chris", "elwood.innosoft.com", "secret", "OA6MG9tEQGm2hh",
                                       "OA6MHXh6VqTrRk", "imap/elwood.innosoft.com"),
            "d388dad90d4bbd760a152321f2143af7");

  // The server's rspauth gets an empty response.
  std::string ok = "rspauth=ea40f60335c427b5527b84dbabcdfffd";
  b64 = iks_base64_encode(ok.data(), static_cast<int>(ok.size()));
  size_t before = server.Stanzas().size();
  server.Push(std::string("<challenge xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>") + b64 + "</challenge>");
  iks_free(b64);
  ASSERT_TRUE(WaitFor([&] { return server.Stanzas().size() == before + 1; }));
  EXPECT_EQ(server.Stanzas().back(), "<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
  EXPECT_EQ(r.log.Size(), 1u);  // challenges never reach the stream hook
}

}  // namespace
