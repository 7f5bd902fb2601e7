/*
 * Holds the values a login needs behind one mutex. Setters replace a value under the lock and the
 * getters here return copies made under it, so a caller can go on using its copy while another
 * thread changes the setting.
 */
#include "xmpp/SessionSettings.h"

namespace {
// Building a std::string from a null pointer is undefined, so null becomes empty text here.
std::string Text(const char* s) { return s ? s : ""; }
}  // namespace

void SessionSettings::SetUser(const char* user) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_login.user = Text(user);
}

void SessionSettings::SetPassword(const char* password) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_login.password = Text(password);
}

void SessionSettings::SetResource(const char* resource) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_login.resource = Text(resource);
}

LoginValues SessionSettings::Login() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_login;
}

bool SessionSettings::HasUser() const {
  std::lock_guard<std::mutex> lock(m_mu);
  // False after SetUser was given null or empty text.
  return !m_login.user.empty();
}

void SessionSettings::SetProxy(ProxyModel kind, const char* host, int port, const char* user,
                               const char* password) {
  // One lock spans all five fields, so Proxy never returns one proxy's host with another's port.
  std::lock_guard<std::mutex> lock(m_mu);
  m_proxy.kind = kind;
  m_proxy.host = Text(host);
  m_proxy.port = port;
  m_proxy.user = Text(user);
  m_proxy.password = Text(password);
}

ProxySettings SessionSettings::Proxy() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_proxy;
}

void SessionSettings::SetConfigPath(const char* path) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_configPath = Text(path);
}

std::string SessionSettings::ConfigPath() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_configPath;
}

void SessionSettings::SetStreamId(const std::string& id) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_streamId = id;
}

std::string SessionSettings::StreamId() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_streamId;
}
