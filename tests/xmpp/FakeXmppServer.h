// A scripted XMPP server of the service on 127.0.0.1 (ephemeral port).
//
// It accepts one client connection after another. On each it reads the
// client's stream header and keeps it for the test to check byte for byte,
// answers with its own header (with or without a stream id, or not at all),
// checks a jabber:iq:auth request against the account (the digest over the
// stream id and the password, or the clear password when it sent no id) and
// answers it, records every stanza the client sends, and lets the test push
// stanzas, send a stream error, close the stream, drop the connection or
// stay silent. It builds its own replies and never calls the client's code.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fakes {

class FakeXmppServer {
 public:
  enum class AuthVerdict { None, Accepted, Refused };

  FakeXmppServer();
  ~FakeXmppServer();
  FakeXmppServer(const FakeXmppServer&) = delete;
  FakeXmppServer& operator=(const FakeXmppServer&) = delete;

  int Port() const { return port_; }

  // Script (set before the client connects).
  void SetAccount(const std::string& user, const std::string& password);
  // The id of the server's stream header; nullopt sends a header without id.
  void SetStreamId(std::optional<std::string> id);
  // false: the server never answers (not even the header).
  void SetAnswerHeader(bool answer);
  // false: auth requests are recorded but not answered.
  void SetAnswerAuth(bool answer);

  // The exact header a client should send for these values.
  static std::string ExpectedClientHeader(const std::string& to, uint32_t sessionId, uint32_t seed);

  // Waits (real time, bounded) for the n-th connection (1-based) / its header
  // / an auth verdict / a recorded stanza matching pred.
  bool WaitForConnections(int n, unsigned ms = 5000);
  bool WaitForHeader(unsigned ms = 5000);
  bool WaitForAuth(unsigned ms = 5000);
  bool WaitForStanza(const std::function<bool(const std::string&)>& pred, unsigned ms = 5000);
  // The client closed its side of the current connection.
  bool WaitForClientClose(unsigned ms = 5000);

  // Actions on the current connection (from the test thread).
  bool Push(const std::string& bytes);
  bool SendStreamError();
  bool CloseStream();  // the closing stream tag
  void Drop();         // closes the socket

  // Observations.
  int Connections() const;
  std::string ClientHeader() const;  // of the current connection
  AuthVerdict Verdict() const;
  std::string AuthRequest() const;  // the last auth request as received
  std::vector<std::string> Stanzas() const;  // top-level elements received

 private:
  void AcceptLoop();
  void Serve(int fd);
  void OnElement(const std::string& name, const std::string& text, const std::string& authUser,
                 const std::string& authResource, const std::string& digest,
                 const std::string& password, bool hasDigest, bool hasPassword);
  bool SendLocked(const std::string& bytes);
  bool WaitUntil(const std::function<bool()>& pred, unsigned ms);

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  int clientFd_ = -1;
  int connections_ = 0;
  bool clientClosed_ = false;
  std::string user_ = "10001", password_ = "secret";
  std::optional<std::string> streamId_ = std::string("3f2c9a");
  bool answerHeader_ = true;
  bool answerAuth_ = true;
  std::string header_;
  bool headerDone_ = false;
  AuthVerdict verdict_ = AuthVerdict::None;
  std::string authRequest_;
  std::vector<std::string> stanzas_;

  friend struct FakeXmppParser;
};

}  // namespace fakes
