// One scripted user of the development service: an XMPP client of its own
// on loopback (stream header, jabber:iq:auth digest, first presence), whose
// received stanzas go to a handler. The service routes for it as for any
// client, so that presence, messages, subscriptions and rooms reach the
// other users exactly as the service delivers them.
//
// Threads: one reader thread per client, started by Start() and joined by
// Stop() (or the destructor); the handler runs on it. Send() may be called
// from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <iksemel.h>

namespace fakes {
class TcpConn;
}

namespace devservice {

class ScriptedClient {
 public:
  // The node is the client's to read only during the call.
  using Handler = std::function<void(ScriptedClient&, iks* node)>;

  ScriptedClient(std::string user, std::string password, std::string resource);
  ~ScriptedClient();
  ScriptedClient(const ScriptedClient&) = delete;
  ScriptedClient& operator=(const ScriptedClient&) = delete;

  // Connects to the XMPP service on 127.0.0.1:port and logs in; once logged
  // in, sends `presence` (its first presence, UTF-8 XML) and calls onReady.
  // False when the connection is refused.
  bool Start(int port, std::string presence, Handler onStanza, std::function<void(ScriptedClient&)> onReady);
  void Stop();

  bool Send(const std::string& xml);
  bool LoggedIn() const { return loggedIn_.load(); }
  const std::string& user() const { return user_; }
  // "user@mur/resource".
  std::string FullJid() const;

 private:
  static int StreamHook(void* self, int type, iks* node);
  int OnNode(int type, iks* node);
  void Run();

  std::string user_, password_, resource_;
  std::string presence_;
  Handler onStanza_;
  std::function<void(ScriptedClient&)> onReady_;
  std::unique_ptr<fakes::TcpConn> conn_;
  std::mutex sendMu_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> loggedIn_{false};
  std::thread reader_;
};

// Escapes a UTF-8 text for XML character data or attribute values.
std::string XmlEscape(const std::string& text);

}  // namespace devservice
