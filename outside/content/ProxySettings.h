// The HTTP proxy of the transfer libraries (Content and Vuzozadu): ProxyModel
// 1 with a host sets it, anything else removes it.
#pragma once

#include "outside/httpora/Httpora.h"

namespace content {

inline void ApplyProxy(httpora::RequestSettings& s, int kind, const char* host, int port,
                       const char* user, const char* password) {
  s.useProxy = kind == 1 && host && *host;
  s.proxyHost = s.useProxy ? host : "";
  s.proxyPort = s.useProxy ? port : 0;
  s.proxyUser = s.useProxy && user ? user : "";
  s.proxyPassword = s.useProxy && password ? password : "";
}

}  // namespace content
