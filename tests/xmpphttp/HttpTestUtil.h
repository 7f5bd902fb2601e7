// Helpers of the HTTP transport's tests: a host window that records the
// library's notifications and answers its questions, and a fixture with a
// client logged in over HTTP against the fake gateway.
#pragma once

#include <gtest/gtest.h>
#include <iksemel.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ServiceConfig.h"
#include "platform/Clock.h"
#include "platform/QueueDispatcher.h"
#include "tests/fakes/xmpphttp/FakeXmppGateway.h"
#include "tests/support/TestSupport.h"
#include "tests/xmpp/NullRosterListener.h"
#include "tests/xmpp/XmppTestUtil.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPClient.h"

namespace httptest {

using xmpptest::Notice;
using xmpptest::U8;

// The host window, on the test's thread. Stanzas go to the client's Parse.
// WM_XMPP_WAITQUERY is answered with `unattended` in the first int.
// NotifyRegisterInfo keeps the record and runs onRegisterInfo (still inside
// the synchronous call); NotifyRegistered keeps the user and password the
// engine holds at that moment.
class Host : public MessageReceiver, public xmpptest::NoticeLog {
 public:
  explicit Host(CXMPPClient* client) : client_(client) { hwnd_ = RegisterWindow(this, &loop_); }
  ~Host() override { Close(); }

  HWND hwnd() const { return hwnd_; }
  QueueDispatcher& loop() { return loop_; }
  void Close() {
    if (hwnd_) UnregisterWindow(hwnd_);
    hwnd_ = nullptr;
  }

  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_XMPP_WAITQUERY) {
      ++waitQueries;
      *reinterpret_cast<int*>(wParam) = unattended;
      return 0;
    }
    if (msg != WM_XMPP_NOTIFY) return 0;
    Notice n{static_cast<int>(wParam), {}, {}};
    switch (n.code) {
      case NotifyStanza: {
        iks* node = reinterpret_cast<iks*>(lParam);
        n.stanza = NodeToString(node);
        Add(n);
        client_->Parse(node);
        return 0;
      }
      case NotifyFatalError:
      case NotifyWarning:
      case NotifyConnectionLost:
      case NotifyAllocHttpError:
      case NotifyRegisterError:
        n.text = reinterpret_cast<const char*>(lParam);
        break;
      case NotifyRegisterInfo: {
        const auto* info = reinterpret_cast<const RegisterInfo*>(lParam);
        n.text = info->randid;
        {
          std::lock_guard<std::mutex> lock(mu_);
          registerInfos.push_back(*info);
        }
        Add(n);
        if (onRegisterInfo) onRegisterInfo();
        return 1;
      }
      case NotifyRegistered: {
        std::lock_guard<std::mutex> lock(mu_);
        registeredUser = client_->GetUser();
        registeredPassword = client_->GetPassword();
        break;
      }
      default:
        break;
    }
    Add(n);
    return 1;
  }

  // The text of the last notice with that code ("" when none).
  std::string LastText(int code) {
    std::string t;
    for (const auto& n : Notices())
      if (n.code == code) t = n.text;
    return t;
  }
  std::vector<std::string> Stanzas() {
    std::vector<std::string> s;
    for (const auto& n : Notices())
      if (n.code == NotifyStanza) s.push_back(n.stanza);
    return s;
  }
  bool PumpUntil(const std::function<bool()>& pred, unsigned ms = 5000) { return loop_.PumpUntil(pred, ms); }

  int unattended = 0;
  int waitQueries = 0;
  std::function<void()> onRegisterInfo;
  std::vector<RegisterInfo> registerInfos;
  std::string registeredUser, registeredPassword;

 private:
  void Add(const Notice& n) {
    std::lock_guard<std::mutex> lock(mu_);
    notices_.push_back(n);
  }

  CXMPPClient* client_;
  QueueDispatcher loop_;
  HWND hwnd_ = nullptr;
};

struct Listener : xmpptest::NullRosterListener {
  int logins = 0;
  std::vector<int> errors;
  void OnLogin() override { ++logins; }
  void OnLoginError(int code, const char*, const char*) override { errors.push_back(code); }
};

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
    clock = std::make_unique<ScopedTestClock>();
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
  bool Pump(const std::function<bool()>& pred, unsigned ms = 5000) { return host->PumpUntil(pred, ms); }
  bool EngineEnded() {
    return Pump([&] { return !engine()->IsRunning(); });
  }
  bool LogIn() {
    const int before = listener.logins;
    const size_t polls = gateway.Count("/cache.xml");
    if (client->Login("10001", "secret", "win") != 1) return false;
    return Pump([&] { return listener.logins == before + 1 && gateway.Count("/cache.xml") > polls; });
  }

  // Pumps the host until the engine is in a wait it was not in before;
  // returns that wait's end on the program clock (0 when none came).
  uint64_t NextWait() {
    uint64_t deadline = 0;
    bool ok = Pump([&] {
      if (engine()->GetWaitCount() <= waitsSeen) return false;
      deadline = engine()->GetWaitDeadline();
      return deadline != 0;
    });
    waitsSeen = engine()->GetWaitCount();
    return ok ? deadline : 0;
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

  std::unique_ptr<ScopedTestClock> clock;
  fakes::FakeXmppGateway gateway;
  ConfigGuard config;
  Listener listener;
  std::unique_ptr<CXMPPClient> client;
  std::unique_ptr<Host> host;
  unsigned waitsSeen = 0;
};

}  // namespace httptest
