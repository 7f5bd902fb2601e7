// The development service with the demo user logged in through the XMPP
// library, as zavi logs in: the shared fixture of the service's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "tests/roster/RosterTestUtil.h"
#include "tests/rooms/RoomTestUtil.h"
#include "tests/support/TestSupport.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "tools/devservice/DevConfig.h"
#include "tools/devservice/DevService.h"
#include "xmpp/XMPPChatRoom.h"

namespace devservicetest {

using devservice::DevConfig;
using devservice::DevService;

// Starts the service, makes a client that finds it through the allocation port, and records what
// the client reports as strings in listener.calls. A test builds a DemoSession, checks started,
// calls LogIn(), then acts through client and waits with PumpUntil() or Logged(). Recorded calls
// stay until a test clears them, so an old one can satisfy a new wait.
inline bool Has(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// The service with the demo user logged in through the XMPP library.
class DemoSession {
 public:
  explicit DemoSession(DevConfig config = Quiet())
      : site(config, [this](const std::string& line) { Log(line); }) {
    std::string error;
    started = site.Start(&error);
    EXPECT_TRUE(started) << error;
    // Made after Start(), which settles the port: a kept port that is taken gives way to another.
    guard = std::make_unique<xmpptest::AllocConfigGuard>(site.AllocTcpPort());
    EXPECT_TRUE(CreateDirectories(data.path() + "/" + config.demoUser));
    client = std::make_unique<CXMPPClient>();
    host = std::make_unique<xmpptest::RecordingHost>(client.get());
    client->Startup("Alloter.cof", host->hwnd());
    client->GetRoster()->SetListener(&listener);
    client->GetChatRoom()->SetListener(&rooms);
  }
  ~DemoSession() {
    // Members would go in reverse order, host first. Resetting the client first keeps the window
    // it was given at Startup() alive until the client is gone.
    client.reset();
    host.reset();
    site.Stop();
  }
  static DevConfig Quiet() {
    DevConfig c;
    c.roomTalkSeconds = 0;
    return c;
  }

  // Logs in, downloads the roster and sends the first presence (show 1
  // available, 6 invisible).
  bool LogIn(int show = 1) {
    // A result of 1 is not yet a login: a wrong password also returns 1 and is reported later
    // through OnLoginError.
    if (client->Login(site.world().demoUser.c_str(), site.world().demoPassword.c_str(), "win") != 1) return false;
    if (!PumpUntil("OnLogin()")) return false;
    if (client->GetRoster()->DownloadRoster(data.path().c_str()) != 1) return false;
    if (!PumpUntil("OnRosterLoaded()")) return false;
    return client->SetPresence(1, show, "", "", nullptr, 0, 0) == 1;
  }
  bool PumpUntil(const std::string& call, unsigned ms = 5000) {
    return host->PumpUntil([&] { return Has(listener.calls, call); }, ms);
  }
  bool PumpUntil(const std::function<bool()>& pred, unsigned ms = 5000) { return host->PumpUntil(pred, ms); }
  // Returns a copy, so callers can loop over it without holding logMu.
  std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> lock(logMu);
    return log;
  }
  // Matches the start of a line: "login 100100" also finds a longer line.
  bool Logged(const std::string& prefix) {
    return testsupport::WaitFor([&] {
      for (const auto& l : LogLines())
        if (l.rfind(prefix, 0) == 0) return true;
      return false;
    });
  }

  void Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMu);
    log.push_back(line);
  }

  // logMu and log stand before site because its log callback uses them: they are built earlier and
  // destroyed later.
  std::mutex logMu;
  std::vector<std::string> log;
  DevService site;
  bool started = false;
  std::unique_ptr<xmpptest::AllocConfigGuard> guard;
  testsupport::TempDir data;
  rostertest::RecordingListener listener;
  roomtest::RecordingRoomListener rooms;
  std::unique_ptr<CXMPPClient> client;
  std::unique_ptr<xmpptest::RecordingHost> host;
};

}  // namespace devservicetest
