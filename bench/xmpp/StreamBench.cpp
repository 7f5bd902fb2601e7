// Received stanzas per second: a recorded stream of 10,000 mixed stanzas
// through the library's stream layer and CXMPPClient::Parse, beside
// iksemel's bare SAX parser (and iksemel's own stream parser) on the same
// bytes, fed in the same 4095-byte reads.

#include <benchmark/benchmark.h>
#include <iksemel.h>

#include <chrono>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/QueueDispatcher.h"
#include "platform/Window.h"
#include "xmpp/IksStream.h"
#include "xmpp/XMPPClient.h"

namespace {

// Measures how fast a generated XMPP stream is parsed along several routes: the parvel stream
// layer with CXMPPClient::Parse, iksemel's SAX parser, iksemel's stream parser, and the connection
// engine reading from a socket. The first three take the bytes from memory, through a small
// transport or a plain loop. The engine route uses a writer thread, a reader thread and a message
// loop on the benchmark's own thread. The two ratio benchmarks run a pair of routes in the same
// iteration and sum the seconds of each, so they compare totals and not single passes.
constexpr int kStanzas = 10000;
constexpr size_t kRead = 4095;

// A deterministic recording of what a busy session receives.
const std::string& Recording() {
  // Built once, on the first call, and shared from then on; the initialisation of a local static
  // is thread-safe, which matters because the engine's writer thread calls this too. The stream
  // element is never closed, so the end of the recording has to be signalled by the transport.
  static const std::string bytes = [] {
    std::string s =
        "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
        "xmlns='jabber:client' from='mur' id='3f2c9a'>";
    for (int i = 0; i < kStanzas; ++i) {
      // Senders cycle through 10000 to 10499: stanza 1234 comes from 10234.
      std::string n = std::to_string(10000 + i % 500);
      // Eight kinds in rotation, 1,250 of each in 10,000 stanzas.
      switch (i % 8) {
        case 0:
          s += "<message from='" + n + "@mur/win' to='10001@mur' type='chat' id='m" + std::to_string(i) +
               "'><body>\xe4\xbd\xa0\xe5\xa5\xbd, see you at 8 &amp; bring the map</body>"
               "<x xmlns='jabber:x:event'><composing/></x></message>";
          break;
        case 1:
          s += "<presence from='" + n + "@mur/win'><show>away</show><status>\xe5\xbf\x99</status>"
               "<vCard><ICON>3</ICON><SIGN>hello</SIGN><NICKNAME>n" + n + "</NICKNAME>"
               "<PIC ignore='0'>12</PIC></vCard><location x='116' y='39' time='20080101T08:05:09'/>"
               "</presence>";
          break;
        case 2:
          s += "<message from='room" + std::to_string(i % 7) + "@conference.mur/nick" + n +
               "' type='groupchat'><body>room talk " + std::to_string(i) + "</body></message>";
          break;
        case 3:
          s += "<presence from='room1@conference.mur/nick" + n + "'><vcard><icon>2</icon></vcard>"
               "<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='member' "
               "role='participant' jid='" + n + "@mur/win'/></x></presence>";
          break;
        case 4:
          s += "<iq type='set' id='push" + std::to_string(i) + "' from='mur'><query xmlns='jabber:iq:roster'>"
               "<item jid='" + n + "@mur' name='friend " + n + "' subscription='both'>"
               "<group>\xe6\x9c\x8b\xe5\x8f\x8b</group></item></query></iq>";
          break;
        case 5:
          // As 1000 is a multiple of 8, i = 5, 1005, 2005 and so on all land in this case: 10
          // directory answers against 1,240 vCard results.
          if (i % 1000 == 5) {  // the directory answer: once in a while
            s += "<iq type='result' from='mur' id='Murmora" + std::to_string(i) + "'>"
                 "<item xmlns='jabber:iq:browse'><service type='robot' name='blog' jid='blog.mur'>"
                 "<actions><action type='web' url='http://b/?a=1&amp;b=2'/></actions></service>"
                 "<service type='hidden' name='cms' jid='cms.mur'/></item></iq>";
          } else {
            s += "<iq type='result' from='" + n + "@mur' id='Murmora" + std::to_string(i) + "'>"
                 "<vCard xmlns='vcard-temp'><NICKNAME>n" + n + "</NICKNAME><SEX>1</SEX><AGE>20</AGE>"
                 "<ICON>4</ICON><SIGN>\xe4\xbd\xa0\xe5\xa5\xbd</SIGN><PIC ignore='0'>3</PIC></vCard></iq>";
          }
          break;
        case 6:
          s += "<presence type='subscribe' from='" + n + "@mur'><status>add me</status>"
               "<subscribepass>42</subscribepass></presence>";
          break;
        default:
          s += "<presence type='unavailable' from='" + n + "@mur/win'/>";
          break;
      }
    }
    return s;
  }();
  return bytes;
}

// A transport that reads the recording from memory.
struct MemoryConn {
  // Borrowed from Recording(), which outlives the connections; only the MemoryConn itself is freed
  // on close.
  const std::string* data;
  size_t pos;
};
// The address and port are ignored. A new connection starts at position 0, so reconnecting the
// same parser replays the whole recording.
int MemConnect(iksparser*, void** sock, const char*, int) {
  *sock = new MemoryConn{&Recording(), 0};
  return 0;
}
int MemSend(void*, const char*, size_t) { return 0; }
// Hands out at most len bytes and advances the position, so the last read may be shorter. The
// negative result at the end is what stops iks_recv, which the callers start with a timeout of -1.
int MemRecv(void* sock, char* buf, size_t len, int) {
  auto* c = static_cast<MemoryConn*>(sock);
  if (c->pos >= c->data->size()) return -1;  // the end of the recording
  size_t n = std::min(len, c->data->size() - c->pos);
  std::memcpy(buf, c->data->data() + c->pos, n);
  c->pos += n;
  return static_cast<int>(n);
}
void MemClose(void* sock) { delete static_cast<MemoryConn*>(sock); }
const parvel::ikstransport kMemory = {0, MemConnect, MemSend, MemRecv, MemClose, nullptr};

class ParsingClient : public CXMPPClient {
 public:
  int count = 0;
  // Ownership splits here: a normal stanza is passed on to Parse and not deleted afterwards, while
  // a node of another type, such as the stream's opening, is freed on the spot. The count rises
  // only after Parse has returned, so it stands for stanzas handled.
  static int Hook(void* ud, int type, iks* node) {
    auto* self = static_cast<ParsingClient*>(ud);
    if (type == parvel::IKS_STREAM_NORMAL) {
      self->Parse(node);
      ++self->count;
    } else if (node) {
      iks_delete(node);
    }
    return 0;
  }
};

void BM_StreamLayerAndParse(benchmark::State& state) {
  ParsingClient client;
  iksparser* prs = parvel::iks_stream_new("jabber:client", &client, ParsingClient::Hook);
  for (auto _ : state) {
    // The client and parser live across iterations, so the count must restart for the check below
    // to hold.
    client.count = 0;
    parvel::iks_connect_with(prs, "recording", 0, "mur", &kMemory, 0, 0);
    parvel::iks_recv(prs, -1);
    parvel::iks_disconnect(prs);
    if (client.count != kStanzas) state.SkipWithError("stanzas lost");
  }
  parvel::iks_stream_delete(prs);
  state.SetItemsProcessed(state.iterations() * kStanzas);
  state.SetBytesProcessed(state.iterations() * int64_t(Recording().size()));
}
BENCHMARK(BM_StreamLayerAndParse)->Unit(benchmark::kMillisecond);

// Handlers that do nothing but let the parser go on, leaving the cost of tokenizing alone.
int NoTag(void*, char*, char**, int) { return IKS_OK; }
int NoCData(void*, char*, size_t) { return IKS_OK; }

void BM_IksemelBareSax(benchmark::State& state) {
  const std::string& bytes = Recording();
  for (auto _ : state) {
    // A new parser for each pass, since the recording leaves its root element open and a second
    // stream header would not be a valid continuation.
    iksparser* prs = iks_sax_new(nullptr, NoTag, NoCData);
    // Cuts the input as the other routes read it: 10,000 bytes would go in as 4095, 4095 and 1810.
    for (size_t pos = 0; pos < bytes.size(); pos += kRead)
      iks_parse(prs, bytes.data() + pos, std::min(kRead, bytes.size() - pos), 0);
    iks_parser_delete(prs);
  }
  state.SetItemsProcessed(state.iterations() * kStanzas);
  state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_IksemelBareSax)->Unit(benchmark::kMillisecond);

// Frees the node at once, so the benchmark pays for building and releasing the tree but keeps
// nothing.
int IksStreamHook(void* ud, int type, iks* node) {
  if (node) iks_delete(node);
  ++*static_cast<int*>(ud);
  return IKS_OK;
}

// iksemel's own stream parser (the DOM built, nothing routed), for scale.
void BM_IksemelStreamParser(benchmark::State& state) {
  const std::string& bytes = Recording();
  for (auto _ : state) {
    int count = 0;
    // The leading :: selects iksemel's own function and not the parvel one of the same name; it
    // takes a non-const namespace string, hence the cast.
    iksparser* prs = ::iks_stream_new(const_cast<char*>("jabber:client"), &count, IksStreamHook);
    for (size_t pos = 0; pos < bytes.size(); pos += kRead)
      iks_parse(prs, bytes.data() + pos, std::min(kRead, bytes.size() - pos), 0);
    iks_parser_delete(prs);
  }
  state.SetItemsProcessed(state.iterations() * kStanzas);
}
BENCHMARK(BM_IksemelStreamParser)->Unit(benchmark::kMillisecond);

// Both pipelines in every iteration, alternating: the ratio of their rates
// measured side by side, so that the load of the machine weighs on both
// alike. The target: ratio >= 0.5.
void BM_SameRunRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& bytes = Recording();
  ParsingClient client;
  iksparser* prs = parvel::iks_stream_new("jabber:client", &client, ParsingClient::Hook);
  double ours = 0, bare = 0;
  bool flip = false;
  for (auto _ : state) {
    auto runOurs = [&] {
      auto t0 = Clock::now();
      // Connecting and disconnecting are inside the timed span, as creating and deleting the SAX
      // parser are in the other lambda.
      parvel::iks_connect_with(prs, "recording", 0, "mur", &kMemory, 0, 0);
      parvel::iks_recv(prs, -1);
      parvel::iks_disconnect(prs);
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    auto runBare = [&] {
      auto t0 = Clock::now();
      iksparser* sax = iks_sax_new(nullptr, NoTag, NoCData);
      for (size_t pos = 0; pos < bytes.size(); pos += kRead)
        iks_parse(sax, bytes.data() + pos, std::min(kRead, bytes.size() - pos), 0);
      iks_parser_delete(sax);
      return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    double o, b;
    // The first iteration runs ours first, the second runs the bare parser first, and so on, so
    // neither route always profits from caches the other has warmed.
    if ((flip = !flip)) {
      o = runOurs();
      b = runBare();
    } else {
      b = runBare();
      o = runOurs();
    }
    ours += o;
    bare += b;
    // Only our route is reported as the iteration's time; the bare parser's time enters just the
    // ratio.
    state.SetIterationTime(o);
  }
  parvel::iks_stream_delete(prs);
  state.SetItemsProcessed(state.iterations() * kStanzas);
  // Rates are the inverse of times, so the bare time goes on top: 30 ms bare against 50 ms ours
  // gives 0.6.
  state.counters["ratio_to_bare_sax"] = bare / ours;
}
BENCHMARK(BM_SameRunRatio)->UseManualTime()->Unit(benchmark::kMillisecond);

// The engine end to end, with real time: the recording written into a
// socket, read by the connection engine on its own thread, held back and
// posted to a host window whose handler hands each stanza to
// CXMPPClient::Parse, until the last one is handled; beside the same
// stanzas through the stream layer and Parse alone, in the same run. The
// burst goes out in full batches, each ending its hold-back early, and the
// last batch waits only for the burst's end (10 ms without a stanza): the
// engine's time is the reading, the hand-over and the host's handling.
class BenchEngine : public XMPPDispatcher {
 public:
  void BeginSession() { m_poster.Begin(); }
  void EndSession() { m_poster.Cancel(); }
};

class CountingHost : public MessageReceiver {
 public:
  CXMPPClient parser;
  int handled = 0;
  // Runs on the thread that pumps the loop, so handled needs no lock. Counting after Parse means
  // the last stanza is fully processed before the wait in RunEngine can end.
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_XMPP_NOTIFY && wParam == NotifyStanza) {
      parser.Parse(reinterpret_cast<iks*>(lParam));
      ++handled;
    }
    return 0;
  }
};

// Returns the seconds from the start of reading to the last handled stanza, or 0 if the sockets
// could not be made or the stanzas did not all arrive in time.
double RunEngine(BenchEngine& engine, CountingHost& host, QueueDispatcher& loop) {
  using Clock = std::chrono::steady_clock;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 0;
  host.handled = 0;
  // The session is opened before the reader thread starts and ended after it has been joined.
  engine.BeginSession();
  parvel::iks_connect_fd(engine.GetParser(), sv[0]);
  auto t0 = Clock::now();
  std::thread reader([&] { parvel::iks_recv(engine.GetParser(), -1); });
  // Writing needs its own thread: a socket buffer is limited, so write blocks until the reader
  // drains it, while this thread has to pump the loop. A short write moves on by n bytes only.
  std::thread writer([&] {
    const std::string& bytes = Recording();
    for (size_t at = 0; at < bytes.size();) {
      ssize_t n = ::write(sv[1], bytes.data() + at, std::min<size_t>(kRead, bytes.size() - at));
      if (n <= 0) break;
      at += size_t(n);
    }
  });
  // Gives up after 30 seconds, so lost stanzas end in a failed run and not in a hang.
  loop.PumpUntil([&] { return host.handled >= kStanzas; }, 30000);
  // Taken before the threads are joined, so the teardown is not counted.
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  // The order matters: the writer must finish before the shutdown cuts the socket, the shutdown
  // wakes the reader from its blocking read, and the parser is disconnected only once the reader
  // no longer uses it.
  writer.join();
  ::shutdown(sv[1], SHUT_RDWR);
  reader.join();
  parvel::iks_disconnect(engine.GetParser());
  ::close(sv[1]);
  engine.EndSession();
  return host.handled >= kStanzas ? secs : 0;
}

void BM_EngineToHostRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  QueueDispatcher loop;
  CountingHost host;
  HWND hwnd = RegisterWindow(&host, &loop);
  BenchEngine engine;
  engine.SetNotifyWnd(hwnd);
  ParsingClient client;
  iksparser* prs = parvel::iks_stream_new("jabber:client", &client, ParsingClient::Hook);
  double engineSecs = 0, aloneSecs = 0;
  for (auto _ : state) {
    double e = RunEngine(engine, host, loop);
    // Leaving the loop keeps the failed run's 0 out of both sums.
    if (e == 0) {
      state.SkipWithError("stanzas lost");
      break;
    }
    auto t0 = Clock::now();
    parvel::iks_connect_with(prs, "recording", 0, "mur", &kMemory, 0, 0);
    parvel::iks_recv(prs, -1);
    parvel::iks_disconnect(prs);
    aloneSecs += std::chrono::duration<double>(Clock::now() - t0).count();
    engineSecs += e;
    state.SetIterationTime(e);
  }
  parvel::iks_stream_delete(prs);
  // The engine lets go of the window handle before it is unregistered, so it is not left pointing
  // at a window that is gone.
  engine.SetNotifyWnd(nullptr);
  UnregisterWindow(hwnd);
  state.SetItemsProcessed(state.iterations() * kStanzas);
  // Parse alone at 40 ms against the engine at 50 ms gives 0.8; the test avoids dividing by zero
  // when the first run already failed.
  state.counters["ratio_to_parse_alone"] = engineSecs > 0 ? aloneSecs / engineSecs : 0;
}
BENCHMARK(BM_EngineToHostRatio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
