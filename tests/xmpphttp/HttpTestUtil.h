// Helpers of the HTTP transport's tests: a fixture with a client logged in
// over HTTP against the fake gateway, its recording host window and its
// roster listener.
#pragma once

#include <gtest/gtest.h>
#include <iksemel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ServiceConfig.h"
#include "platform/Clock.h"
#include "platform/QueueDispatcher.h"
#include "tests/fakes/xmpphttp/FakeXmppGateway.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WatchedClock.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPClient.h"

namespace httptest {

using xmpptest::Notice;
using xmpptest::U8;

// The host window, on the test's thread; stanzas go to the client's Parse.
using Host = xmpptest::RecordingHost;
using Listener = xmpptest::LoginListener;

// Points the HTTP allocation and the operator's gateway at a port while it
// lives.
struct ConfigGuard {
  explicit ConfigGuard(int port) : saved(GetServiceConfig()) {
    ServiceConfig c = saved;
    c.allocHttpHost = "127.0.0.1";
    c.allocHttpPort = port;
    c.wapGatewayHost = "127.0.0.1";
    c.wapGatewayPort = port;
    SetServiceConfig(c);
  }
  ~ConfigGuard() { SetServiceConfig(saved); }
  ServiceConfig saved;
};

// A client of the fake gateway in HTTP mode (model 1, cap 0), its host and
// its roster listener.
class HttpSessionTest : public ::testing::Test {
 protected:
  HttpSessionTest() : config(gateway.Port()) {
    SetServerAddress(gateway.Address());
    client = std::make_unique<CXMPPClient>();
    host = std::make_unique<Host>(client.get());
    client->Startup("Alloter.cof", host->hwnd());
    client->SetModel(TRANSMIT_HTTP, 0);
    client->GetRoster()->SetListener(&listener);
  }
  ~HttpSessionTest() override {
    // The window goes first: an engine waiting for the host is let go.
    host->Close();
    client.reset();
    host.reset();
  }

  // Runs on a test clock from now on.
  TestClock& UseTestClock() {
    clock = std::make_unique<testsupport::ScopedWatchedClock>();
    return clock->clock();
  }
  uint64_t Now() { return ProgramClock().NowMs(); }

  // The XMPP server the allocation names.
  void SetServerAddress(const std::string& address) {
    fakes::AllocAnswer a;
    a.xmppServer = address;
    gateway.SetAllocAnswer(a);
  }

  XMPPDispatcher* engine() { return client->GetDispatcher(); }
  bool Pump(const std::function<bool()>& pred, unsigned ms = testsupport::kLongWaitMs) { return host->PumpUntil(pred, ms); }
  bool EngineEnded() {
    return Pump([&] { return !engine()->IsRunning(); });
  }
  // Logs in and pumps until the first poll's answer has been read: the
  // engine has begun the wait after it, or has ended. The gateway records a
  // poll when it arrives and answers it after that, so what a test queues
  // or scripts once this returns goes to a later poll.
  bool LogIn() {
    const int before = listener.logins;
    const size_t polls = gateway.Count("/cache.xml");
    const unsigned waits = engine()->GetWaitCount();
    if (client->Login("10001", "secret", "win") != 1) return false;
    return Pump([&] {
      return listener.logins == before + 1 && gateway.Count("/cache.xml") > polls &&
             (engine()->GetWaitCount() > waits || !engine()->IsRunning());
    });
  }

  // Pumps the host until the engine is in a wait it was not in before;
  // returns that wait's end on the program clock (0 when none came, at once
  // when the engine has ended).
  uint64_t NextWait() {
    uint64_t deadline = 0;
    Pump([&] {
      if (!engine()->IsRunning()) return true;
      if (engine()->GetWaitCount() <= waitsSeen) return false;
      deadline = engine()->GetWaitDeadline();
      return deadline != 0;
    });
    waitsSeen = engine()->GetWaitCount();
    return deadline;
  }
  // Moves the test clock to the end of each wait until the next poll has
  // come; returns the clock time of that poll (0 when none came).
  uint64_t RunToNextPoll() {
    const size_t polls = gateway.Count("/cache.xml");
    for (int slice = 0; slice < 20; ++slice) {
      uint64_t deadline = NextWait();
      if (!deadline) return 0;
      if (deadline > Now()) clock->Advance(deadline - Now());
      // The engine either polls and waits again, or begins its next slice.
      if (!Pump([&] { return engine()->GetWaitCount() > waitsSeen || !engine()->IsRunning(); })) return 0;
      if (gateway.Count("/cache.xml") > polls) return gateway.Calls("/cache.xml")[polls].clockMs;
    }
    return 0;
  }

  std::unique_ptr<testsupport::ScopedWatchedClock> clock;
  fakes::FakeXmppGateway gateway;
  ConfigGuard config;
  Listener listener;
  std::unique_ptr<CXMPPClient> client;
  std::unique_ptr<Host> host;
  unsigned waitsSeen = 0;
};

}  // namespace httptest
