// Where the HTTP transport's requests go, its envelope and its clock event.

#include "xmpp/HttpTransport.h"

#include <algorithm>

#include "core/ServiceConfig.h"
#include "platform/Clock.h"

void HttpRoute::Prepare(CWininetHttpClient& http, const std::string& pathAndQuery, int type,
                        bool onlineHost) const {
  http.ClearRequest();
  std::string target = server;
  if (model == TRANSMIT_WAP) {
    const ServiceConfig& c = GetServiceConfig();
    target = c.wapGatewayHost + ":" + std::to_string(c.wapGatewayPort);
  }
  http.SetURL(("http://" + target + pathAndQuery).c_str());
  http.SetType(type);
  if (model == TRANSMIT_WAP || onlineHost) http.AddHeader("X-Online-Host", server.c_str());
  if (type == HTTP_TYPE_POST) http.AddHeader("Content-Type", "text/xml");
  if (proxyKind == PROXY_HTTP)
    http.SetProxy(proxyHost.c_str(), proxyPort, proxyUser.c_str(), proxyPassword.c_str());
  else
    http.SetProxy(nullptr, 0, nullptr, nullptr);
}

std::string MakeEnvelope(const std::string& stanza) { return "<jabber>" + stanza + "</jabber>"; }

void ClockEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    set_ = true;
  }
  cv_.notify_all();
}

void ClockEvent::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  set_ = false;
}

bool ClockEvent::WaitUntil(uint64_t deadlineMs) {
  std::unique_lock<std::mutex> lock(mu_);
  Clock& clock = ProgramClock();
  uint64_t now = clock.NowMs();
  if (!set_ && now < deadlineMs) {
    // The predicate reads the deadline itself: a clock moved on between the
    // look at the time above and the wait is still seen.
    WaitOnClock(lock, cv_, uint32_t(std::min<uint64_t>(deadlineMs - now, 0x7FFFFFFE)),
                [&] { return set_ || ProgramClock().NowMs() >= deadlineMs; });
  }
  if (!set_) return false;
  set_ = false;
  return true;
}
