// Pieces of the HTTP polling transport shared by the engine thread and the
// upload thread: where a request goes (the server, the operator's gateway,
// a proxy), the envelope that carries stanzas, and an event whose waits end
// at a fixed time of the program clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/AlloterList.h"
#include "outside/httpora/Httpora.h"

// The road of every request of one HTTP session.
struct HttpRoute {
  TransmitModel model = TRANSMIT_HTTP;
  ProxyModel proxyKind = PROXY_NONE;
  std::string proxyHost;
  int proxyPort = 0;
  std::string proxyUser;
  std::string proxyPassword;
  std::string server;  // "host:port" of the XMPP server

  // Sets http up for one request of pathAndQuery (query values already
  // percent-encoded): "http://" + the server, or the operator's gateway in
  // model 2 with X-Online-Host naming the server (onlineHost adds that
  // header in model 1 too), the type, Content-Type "text/xml" for raw
  // posts, and the proxy when the kind is 1. Headers of an earlier request
  // are dropped. The URL may carry the password: it is never logged.
  void Prepare(CWininetHttpClient& http, const std::string& pathAndQuery, int type,
               bool onlineHost = false) const;
};

// "<jabber>" + stanza + "</jabber>".
std::string MakeEnvelope(const std::string& stanza);

// An auto-reset event whose waits end at an absolute time of the program
// clock, so that a clock moved on while a waiter is about to wait is never
// missed.
class ClockEvent {
 public:
  ClockEvent() = default;
  ClockEvent(const ClockEvent&) = delete;
  ClockEvent& operator=(const ClockEvent&) = delete;

  void Set();
  void Reset();
  // true when the event was set (it is then reset); false once the program
  // clock reached deadlineMs.
  bool WaitUntil(uint64_t deadlineMs);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};
