/*
 * Plays a scripted login server that follows one current connection at a time. Serve takes the
 * client's header off the byte stream and feeds the rest to a parser, which passes finished
 * elements through Complete to OnElement, where they are recorded and auth requests are judged.
 * The script, the records and the current connection share one mutex, and the handler signals the
 * condition variable after changing them so that the bounded waits look again. A newer connection
 * replaces the current one and resets its header, verdict and close state.
 */
#include "tests/fakes/xmpp/FakeXmppServer.h"

#include <iksemel.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "tests/fakes/xmpp/XmppWire.h"

namespace fakes {

// Hands a complete element of the client to OnElement, with the fields of
// an auth request.
void FakeXmppServer::Complete(iks* x) {
  char* text = iks_string(nullptr, x);
  // With no stack given, iks_string returns heap text that has to go back through iks_free; a null
  // result becomes an empty string.
  std::string s = text ? text : "";
  iks_free(text);
  iks* query = iks_find(x, "query");
  const char* xmlns = query ? iks_find_attrib(query, "xmlns") : nullptr;
  bool isAuth = std::strcmp(iks_name(x), "iq") == 0 && xmlns && std::strcmp(xmlns, "jabber:iq:auth") == 0;
  if (!isAuth) {
    OnElement(s, false, "", "", "", false, false);
    return;
  }
  const char* user = iks_find_cdata(query, "username");
  const char* digest = iks_find_cdata(query, "digest");
  const char* pass = iks_find_cdata(query, "password");
  // The two flags tell a missing element from an empty one, since both arrive as an empty string
  // in the text arguments.
  OnElement(s, true, user ? user : "", digest ? digest : "", pass ? pass : "",
            iks_find(query, "digest") != nullptr, iks_find(query, "password") != nullptr);
}

FakeXmppServer::FakeXmppServer() : server_([this](TcpConn& conn) { Serve(conn); }) {}

// The handler uses the mutex, the condition variable and the records, so it is stopped while they
// still exist.
FakeXmppServer::~FakeXmppServer() { server_.Stop(); }

std::string FakeXmppServer::Address() const { return "127.0.0.1:" + std::to_string(Port()); }

void FakeXmppServer::SetAccount(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(mu_);
  user_ = user;
  password_ = password;
}
void FakeXmppServer::SetStreamId(std::optional<std::string> id) {
  std::lock_guard<std::mutex> lock(mu_);
  streamId_ = std::move(id);
}
void FakeXmppServer::SetAnswerHeader(bool answer) {
  std::lock_guard<std::mutex> lock(mu_);
  answerHeader_ = answer;
}
void FakeXmppServer::SetReading(bool reading) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    reading_ = reading;
  }
  // Wakes a paused Serve loop at once instead of at the end of its 20 ms wait.
  cv_.notify_all();
}
void FakeXmppServer::SetAnswerAuth(bool answer) {
  std::lock_guard<std::mutex> lock(mu_);
  answerAuth_ = answer;
}

std::string FakeXmppServer::ExpectedClientHeader(const std::string& to, uint32_t sessionId,
                                                 uint32_t seed) {
  std::string h =
      "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
      "xmlns='jabber:client' to='" + to + "' version='1.0'";
  // Session id 0 stands for a header without the two attributes. Both numbers are written in
  // lower-case hex without padding: 255 and 16 give id 'ff' and hash '10'.
  if (sessionId != 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " id='%x' hash='%x'", sessionId, seed);
    h += buf;
  }
  return h + ">";
}

std::string FakeXmppServer::Digest(const std::string& streamId, const std::string& password) {
  std::string data = streamId + password;
  unsigned char md[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  char hex[2 * SHA_DIGEST_LENGTH + 1];
  // Each call writes two digits and a terminator, and the next call overwrites that terminator.
  // The 20 bytes of a SHA-1 give 40 characters.
  for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
  return std::string(hex, 2 * SHA_DIGEST_LENGTH);
}

void FakeXmppServer::Serve(TcpConn& conn) {
  {
    // Header, verdict and close state start afresh for each connection, so the waits speak of the
    // newest one. The recorded stanzas and the last auth request are kept across connections.
    std::lock_guard<std::mutex> lock(mu_);
    current_ = &conn;
    ++connections_;
    clientClosed_ = false;
    dropped_ = false;
    header_.clear();
    headerDone_ = false;
    verdict_ = AuthVerdict::None;
  }
  cv_.notify_all();
  // Takes the mutex itself, so it must not be called with the mutex held. It turns false when a
  // newer connection has taken over, after Drop, or when the server stops.
  auto live = [&] {
    std::lock_guard<std::mutex> lock(mu_);
    return current_ == &conn && !dropped_ && !server_.Stopping();
  };
  ClientElementReader parser([this](iks* x) { Complete(x); });
  std::string pending;
  bool headerDone = false;
  while (live()) {
    {
      // A server that stopped reading leaves the client's bytes where they
      // are: its socket's buffers fill, and then the client's.
      std::unique_lock<std::mutex> lock(mu_);
      if (!reading_) {
        cv_.wait_for(lock, std::chrono::milliseconds(20));
        continue;
      }
    }
    std::string data = conn.ReadSome(20);
    if (data.empty()) {
      // An empty read alone does not end the connection; the loop just checks its conditions
      // again.
      if (conn.PeerClosed()) {
        {
          std::lock_guard<std::mutex> lock(mu_);
          if (current_ == &conn) clientClosed_ = true;
        }
        cv_.notify_all();
        break;
      }
      continue;
    }
    if (!headerDone) {
      std::string header;
      // pending carries an incomplete header from one read to the next. Once the header is whole,
      // data holds what followed it and goes on to the parser below.
      if (!TakeClientHeader(pending, data, &header, &data)) continue;
      headerDone = true;
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Stored and answered under one lock, so a test woken by WaitForHeader finds the answer
        // already handed to the connection.
        header_ = header;
        headerDone_ = true;
        if (answerHeader_) SendLocked(ServerStreamHeader(streamId_ ? &*streamId_ : nullptr));
      }
      cv_.notify_all();
    }
    if (!data.empty()) parser.Feed(data);
  }
  std::lock_guard<std::mutex> lock(mu_);
  // The pointer must not outlive conn, but a newer connection's pointer must stay.
  if (current_ == &conn) current_ = nullptr;
}

void FakeXmppServer::OnElement(const std::string& text, bool isAuth, const std::string& user,
                               const std::string& digest, const std::string& password,
                               bool hasDigest, bool hasPassword) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stanzas_.push_back(text);
    if (isAuth) {
      authRequest_ = text;
      bool ok = user == user_;
      // With a stream id just the digest may be present, without one just the clear password; a
      // request carrying both is refused in either case.
      if (streamId_)
        ok = ok && hasDigest && !hasPassword && digest == Digest(*streamId_, password_);
      else
        ok = ok && hasPassword && !hasDigest && password == password_;
      // Set even when no answer goes out, so WaitForAuth also works with answers switched off.
      verdict_ = ok ? AuthVerdict::Accepted : AuthVerdict::Refused;
      if (answerHeader_ && answerAuth_) {
        SendLocked(ok ? "<iq type='result' id='auth'/>"
                      : "<iq type='error' id='auth'><error code='401'>Unauthorized</error></iq>");
      }
    }
  }
  cv_.notify_all();
}

// The caller holds the mutex. Returns false without a connection or after Drop.
bool FakeXmppServer::SendLocked(const std::string& bytes) {
  return current_ && !dropped_ && current_->Send(bytes);
}

bool FakeXmppServer::Push(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  return SendLocked(bytes);
}

bool FakeXmppServer::SendStreamError(const std::string& condition) {
  return Push("<stream:error><" + condition + " xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>");
}

bool FakeXmppServer::CloseStream() { return Push("</stream:stream>"); }

void FakeXmppServer::Drop() {
  // Serve clears current_ under this same mutex, so the connection cannot go away between the test
  // and the shutdown.
  std::lock_guard<std::mutex> lock(mu_);
  if (current_) current_->Shutdown();  // the handler ends and the server closes it
  dropped_ = true;
}

// The predicate runs with the mutex held, so it must read the fields directly: a call to
// Connections() or Push() from it would deadlock.
bool FakeXmppServer::WaitUntil(const std::function<bool()>& pred, int ms) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

bool FakeXmppServer::WaitForConnections(int n, int ms) {
  return WaitUntil([&] { return connections_ >= n; }, ms);
}
bool FakeXmppServer::WaitForHeader(int ms) {
  return WaitUntil([&] { return headerDone_; }, ms);
}
bool FakeXmppServer::WaitForAuth(int ms) {
  return WaitUntil([&] { return verdict_ != AuthVerdict::None; }, ms);
}
bool FakeXmppServer::WaitForStanza(const std::function<bool(const std::string&)>& pred, int ms) {
  return WaitUntil(
      [&] {
        // Looks through the whole record, so a stanza received before the call, even on an earlier
        // connection, satisfies the wait.
        for (const auto& s : stanzas_)
          if (pred(s)) return true;
        return false;
      },
      ms);
}
bool FakeXmppServer::WaitForClientClose(int ms) {
  return WaitUntil([&] { return clientClosed_; }, ms);
}

int FakeXmppServer::Connections() const {
  std::lock_guard<std::mutex> lock(mu_);
  return connections_;
}
std::string FakeXmppServer::ClientHeader() const {
  std::lock_guard<std::mutex> lock(mu_);
  return header_;
}
FakeXmppServer::AuthVerdict FakeXmppServer::Verdict() const {
  std::lock_guard<std::mutex> lock(mu_);
  return verdict_;
}
std::string FakeXmppServer::AuthRequest() const {
  std::lock_guard<std::mutex> lock(mu_);
  return authRequest_;
}
std::vector<std::string> FakeXmppServer::Stanzas() const {
  std::lock_guard<std::mutex> lock(mu_);
  return stanzas_;
}

}  // namespace fakes
