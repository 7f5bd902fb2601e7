// The service's XMPP server, scripted, on the loopback toolkit (127.0.0.1,
// ephemeral port).
//
// Every connection it accepts (a login; a new login is a new connection):
// it reads the client's stream header and keeps it for the test to check
// byte for byte, answers with its own header (with or without a stream id,
// or not at all), checks a jabber:iq:auth request against the account (the
// SHA-1 digest over the stream id and the password, or the clear password
// when it sent no id) and answers it, records every element the client
// sends, and lets the test push stanzas, send a stream error, close the
// stream, drop the connection or stay silent. It builds its own bytes and
// never calls the client's code. With FakeAllocator (tests/fakes/alloc) it
// makes the whole service a login needs.
#pragma once

#include <iksemel.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/FakeNet.h"

namespace fakes {

class FakeXmppServer {
 public:
  enum class AuthVerdict { None, Accepted, Refused };

  FakeXmppServer();
  ~FakeXmppServer();
  FakeXmppServer(const FakeXmppServer&) = delete;
  FakeXmppServer& operator=(const FakeXmppServer&) = delete;

  int Port() const { return server_.port(); }
  // "127.0.0.1:port", the form of the allocation answer.
  std::string Address() const;

  // Script (set before the client connects).
  void SetAccount(const std::string& user, const std::string& password);  // UTF-8
  // The id of the server's stream header; nullopt sends a header without id.
  void SetStreamId(std::optional<std::string> id);
  // false: the server never answers anything (not even the header).
  void SetAnswerHeader(bool answer);
  // false: auth requests are recorded but not answered.
  void SetAnswerAuth(bool answer);
  // false: the server stops reading what the client sends (any time).
  void SetReading(bool reading);

  // The exact header a client sends for these values.
  static std::string ExpectedClientHeader(const std::string& to, uint32_t sessionId, uint32_t seed);
  // The digest a client sends: SHA-1 hex of stream id + password.
  static std::string Digest(const std::string& streamId, const std::string& password);

  // Bounded waits (real time).
  bool WaitForConnections(int n, int ms = kStateWaitMs);
  bool WaitForHeader(int ms = kStateWaitMs);  // of the current connection
  bool WaitForAuth(int ms = kStateWaitMs);    // a verdict on the current connection
  bool WaitForStanza(const std::function<bool(const std::string&)>& pred, int ms = kStateWaitMs);
  bool WaitForClientClose(int ms = kStateWaitMs);  // the current connection's client closed

  // Actions on the current connection.
  bool Push(const std::string& bytes);
  // A stream error with the condition ("conflict", "system-shutdown", ...).
  bool SendStreamError(const std::string& condition);
  bool CloseStream();  // the closing stream tag
  void Drop();         // closes the connection

  // Observations.
  int Connections() const;
  std::string ClientHeader() const;
  AuthVerdict Verdict() const;
  std::string AuthRequest() const;            // the last auth request, serialised
  std::vector<std::string> Stanzas() const;   // every element received, serialised

 private:
  void Serve(TcpConn& conn);
  void Complete(iks* x);
  void OnElement(const std::string& text, bool isAuth, const std::string& user,
                 const std::string& digest, const std::string& password, bool hasDigest,
                 bool hasPassword);
  bool SendLocked(const std::string& bytes);
  bool WaitUntil(const std::function<bool()>& pred, int ms);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  TcpConn* current_ = nullptr;
  int connections_ = 0;
  bool clientClosed_ = false;
  bool dropped_ = false;
  std::string user_ = "10001", password_ = "secret";
  std::optional<std::string> streamId_ = std::string("3f2c9a");
  bool answerHeader_ = true;
  bool answerAuth_ = true;
  bool reading_ = true;
  std::string header_;
  bool headerDone_ = false;
  AuthVerdict verdict_ = AuthVerdict::None;
  std::string authRequest_;
  std::vector<std::string> stanzas_;
  TcpServer server_;  // last: accepts once everything above exists
};

}  // namespace fakes
