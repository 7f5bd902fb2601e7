// Received chat messages per second, from the socket to the roster
// listener: a logged-in client of the fake service gets a burst of 10,000
// (and of 1,000) chat messages, which travel through the engine's receive loop, the host
// window's queue, CXMPPClient::Parse and the roster's message handling to
// OnMessage.
//
// The engine hands a burst to the host in full batches, each ending its
// hold-back early, so a burst is not held back by time. The measurement
// installs a clock that keeps real time but skips sleeps, so that no other
// pause of the road weighs on it.
//
// Beside the rate, each run gives the CPU seconds of the whole process (the
// engine's thread, the fake service's and the listener's) for one burst:
// bin/login_bench sets the program's own cost for 1,000 messages beside it.

#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "core/ServiceConfig.h"
#include "platform/Clock.h"
#include "platform/QueueDispatcher.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeXmppService.h"
#include "tests/support/xmpp/NullRosterListener.h"
#include "xmpp/XMPPClient.h"

namespace {


// Real time, no sleeping.
class NoPauseClock : public Clock {
 public:
  uint64_t NowMs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
  void SleepMs(uint32_t) override { std::this_thread::yield(); }
  uint32_t RealSliceMs(uint32_t ms) override { return ms; }
};

struct CountingListener : xmpptest::NullRosterListener {
  int logins = 0;
  long messages = 0;
  long bytes = 0;
  void OnLogin() override { ++logins; }
  void OnMessage(const ReceivedMessage& m) override {
    ++messages;
    bytes += static_cast<long>(m.body.size());
  }
};

// The host window: hands every stanza to the client's Parse on the
// benchmark's thread.
class Host : public MessageReceiver {
 public:
  explicit Host(CXMPPClient* client) : client_(client) { hwnd_ = RegisterWindow(this, &loop_); }
  ~Host() override { UnregisterWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  QueueDispatcher& loop() { return loop_; }
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != WM_XMPP_NOTIFY) return 0;
    if (wParam == NotifyStanza) client_->Parse(reinterpret_cast<iks*>(lParam));
    return 1;
  }

 private:
  CXMPPClient* client_;
  QueueDispatcher loop_;
  HWND hwnd_ = nullptr;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::string Burst(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += "<message type='chat' from='10002@mur/win' to='10001@mur/win' id='b" + std::to_string(i) +
             "'><body>\xe4\xbd\xa0\xe5\xa5\xbd, message " + std::to_string(i) +
             " &amp; a few more words</body></message>";
  }
  return bytes;
}

void BM_ReceivedChatMessages(benchmark::State& state) {
  NoPauseClock clock;
  SetProgramClock(&clock);
  fakes::FakeAllocator alloc;
  fakes::FakeXmppService service;
  service.AddAccount("10001", "secret");
  fakes::AllocAnswer answer;
  answer.xmppServer = service.Address();
  alloc.SetAnswer(answer);
  ServiceConfig saved = GetServiceConfig();
  ServiceConfig config = saved;
  config.allocHost = "127.0.0.1";
  config.allocTcpPort = alloc.tcpPort();
  SetServiceConfig(config);
  {
    CountingListener listener;
    auto client = std::make_unique<CXMPPClient>();
    Host host(client.get());
    client->Startup("Alloter.cof", host.hwnd());
    client->GetRoster()->SetListener(&listener);
    client->Login("10001", "secret", "win");
    host.loop().PumpUntil([&] { return listener.logins == 1; }, 10000);
    if (listener.logins != 1) state.SkipWithError("no login");
    const int count = int(state.range(0));
    const std::string burst = Burst(count);
    long total = 0;
    double cpu = 0;
    for (auto _ : state) {
      listener.messages = 0;
      const double before = ProcessCpuSeconds();
      service.PushTo("10001", burst);
      host.loop().PumpUntil([&] { return listener.messages >= count; }, 120000);
      cpu += ProcessCpuSeconds() - before;
      if (listener.messages < count) state.SkipWithError("burst not delivered");
      total += listener.messages;
    }
    state.SetItemsProcessed(total);
    state.counters["cpu_per_burst_s"] = cpu / double(state.iterations());
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    client.reset();
  }
  SetServiceConfig(saved);
  SetProgramClock(nullptr);
}
BENCHMARK(BM_ReceivedChatMessages)->Arg(10000)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
