// What one engine is told before a login and what its login keeps: the
// user, password and resource, the proxy, the path of the allocation
// configuration, and the stream id of the session (the server's stream id
// over TCP, the sid of the HTTP login).
//
// Threads: the host's thread sets the values; the engine thread and the
// upload thread read copies of them. The Text getters hand out the stored
// text itself, for the host's thread only (valid until the value changes).
// Lock: m_mu guards every value; nothing is called while it is held.
#pragma once

#include <mutex>
#include <string>

#include "core/AlloterList.h"

struct LoginValues {
  std::string user, password, resource;
};

struct ProxySettings {
  ProxyModel kind{};
  std::string host;
  int port = 0;
  std::string user, password;
};

class SessionSettings {
 public:
  // Null texts are stored as empty texts.
  void SetUser(const char* user);
  void SetPassword(const char* password);
  void SetResource(const char* resource);
  LoginValues Login() const;
  bool HasUser() const;
  // The stored texts (host's thread).
  const char* UserText() const { return m_login.user.c_str(); }
  const char* PasswordText() const { return m_login.password.c_str(); }
  const char* ResourceText() const { return m_login.resource.c_str(); }

  void SetProxy(ProxyModel kind, const char* host, int port, const char* user, const char* password);
  ProxySettings Proxy() const;

  void SetConfigPath(const char* path);
  std::string ConfigPath() const;

  void SetStreamId(const std::string& id);
  std::string StreamId() const;

 private:
  mutable std::mutex m_mu;
  LoginValues m_login;
  ProxySettings m_proxy;
  std::string m_configPath = "Alloter.cof";
  std::string m_streamId;
};
