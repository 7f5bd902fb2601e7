// Whole sessions against the fake service on loopback: the allocation
// server and the XMPP service, and clients that log in to them, each with a
// host window on the test's thread that hands the library's stanzas to its
// client's Parse.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RoomTestUtil.h"
#include "core/ServiceConfig.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeXmppService.h"
#include "tests/support/TestSupport.h"
#include "xmpp/XMPPClient.h"

namespace roomtest {

using xmpptest::AllocConfigGuard;

// The allocation server and the XMPP service.
struct FakeServiceSite {
  FakeServiceSite() : config(alloc.tcpPort()) {
    fakes::AllocAnswer a;
    a.xmppServer = xmpp.Address();
    alloc.SetAnswer(a);
  }
  fakes::FakeAllocator alloc;
  fakes::FakeXmppService xmpp;
  AllocConfigGuard config;
};

// One logged-in client with its host window.
template <typename RosterListener>
struct ServiceClient {
  ServiceClient() {
    client = std::make_unique<CXMPPClient>();
    host = std::make_unique<xmpptest::RecordingHost>(client.get());
    client->Startup("Alloter.cof", host->hwnd());
    client->GetRoster()->SetListener(&roster);
    client->GetChatRoom()->SetListener(&rooms);
  }
  ~ServiceClient() {
    client.reset();  // stops and joins the engine
    host.reset();
  }
  XMPPChatRoom* Rooms() { return client->GetChatRoom(); }

  std::unique_ptr<CXMPPClient> client;
  std::unique_ptr<xmpptest::RecordingHost> host;
  RosterListener roster;
  RecordingRoomListener rooms;
};

// Pumps every host loop until pred holds (real time, bounded).
inline bool PumpAll(const std::vector<xmpptest::RecordingHost*>& hosts, const std::function<bool()>& pred,
                    int ms = 5000) {
  return testsupport::WaitFor(
      [&] {
        for (auto* h : hosts) h->loop().PumpPending();
        return pred();
      },
      unsigned(ms));
}

inline bool Has(const std::vector<std::string>& calls, const std::string& call) {
  for (const auto& c : calls)
    if (c == call) return true;
  return false;
}

}  // namespace roomtest
