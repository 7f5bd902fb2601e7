/*
 * Plays the server end of an XMPP login on loopback so a test can script replies and inspect what
 * the client sent. One background thread accepts a client, reads its stream header as raw text,
 * then feeds the remaining bytes to an iksemel parser that hands finished top-level elements back
 * to be recorded and, for auth requests, judged. The test thread changes the script, pushes bytes
 * and waits on a condition variable; one mutex guards the state the two threads share. Script
 * setters belong before the client connects, because replies go out as soon as input arrives.
 */
#include "FakeXmppServer.h"

#include <arpa/inet.h>
#include <iksemel.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace fakes {

namespace {

std::string Sha1Hex(const std::string& data) {
  unsigned char md[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  // Two digits per byte plus a terminator: the last snprintf starts at offset 38 and writes its
  // NUL at 40, the final slot of 41.
  char hex[2 * SHA_DIGEST_LENGTH + 1];
  for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
  return std::string(hex, 2 * SHA_DIGEST_LENGTH);
}

}  // namespace

// Builds each top-level element the client sends (after its header) into a
// DOM node with iksemel's SAX parser.
struct FakeXmppParser {
  FakeXmppServer* server;
  iksparser* prs = nullptr;
  iks* current = nullptr;

  explicit FakeXmppParser(FakeXmppServer* s) : server(s) {
    prs = iks_sax_new(this, &FakeXmppParser::Tag, &FakeXmppParser::CData);
  }
  ~FakeXmppParser() {
    // An element still open when the connection ends was never completed, so its whole tree is
    // freed from the root here.
    if (current) iks_delete(iks_root(current));
    iks_parser_delete(prs);
  }

  static int Tag(void* ud, char* name, char** atts, int type) {
    auto* self = static_cast<FakeXmppParser*>(ud);
    if (type == IKS_OPEN || type == IKS_SINGLE) {
      // Outside an element, a stream opening is not built into a node, or later stanzas would
      // become its children and never complete as top-level elements.
      if (!self->current && std::strcmp(name, "stream:stream") == 0) return IKS_OK;
      iks* x = self->current ? iks_insert(self->current, name) : iks_new(name);
      // Attributes come as name, value pairs ended by a null pointer; the list itself may be null.
      for (int i = 0; atts && atts[i]; i += 2) iks_insert_attrib(x, atts[i], atts[i + 1]);
      self->current = x;
    }
    if (type == IKS_CLOSE || type == IKS_SINGLE) {
      iks* x = self->current;
      if (!x) return IKS_OK;  // the client closed its stream
      if (iks* parent = iks_parent(x)) {
        self->current = parent;
        return IKS_OK;
      }
      // Cleared before the tree is deleted, so the destructor cannot free it a second time.
      self->current = nullptr;
      self->Complete(x);
      iks_delete(x);
    }
    return IKS_OK;
  }
  static int CData(void* ud, char* data, size_t len) {
    auto* self = static_cast<FakeXmppParser*>(ud);
    if (self->current) iks_insert_cdata(self->current, data, len);
    return IKS_OK;
  }

  void Complete(iks* x) {
    // The recorded text is serialised again from the tree, so tests compare iksemel's form, not
    // the raw bytes. The string is heap memory owned by the caller.
    char* text = iks_string(nullptr, x);
    std::string s = text ? text : "";
    iks_free(text);
    const char* name = iks_name(x);
    iks* query = iks_find(x, "query");
    bool isAuth = std::strcmp(name, "iq") == 0 && query &&
                  iks_find_attrib(query, "xmlns") &&
                  std::strcmp(iks_find_attrib(query, "xmlns"), "jabber:iq:auth") == 0;
    if (!isAuth) {
      server->OnElement(name, s, "", "", "", "", false, false);
      return;
    }
    const char* user = iks_find_cdata(query, "username");
    const char* res = iks_find_cdata(query, "resource");
    const char* digest = iks_find_cdata(query, "digest");
    const char* pass = iks_find_cdata(query, "password");
    // The two flags report that the child exists, even when it is empty: <password/> gives an
    // empty string but hasPassword true.
    server->OnElement(name, s, user ? user : "", res ? res : "", digest ? digest : "",
                      pass ? pass : "", iks_find(query, "digest") != nullptr,
                      iks_find(query, "password") != nullptr);
  }
};

FakeXmppServer::FakeXmppServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
  sa.sin_port = 0;
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  ::listen(listenFd_, 8);
  socklen_t len = sizeof sa;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  // Started last, because the loop uses the listening socket straight away.
  thread_ = std::thread([this] { AcceptLoop(); });
}

FakeXmppServer::~FakeXmppServer() {
  // The thread's loops test this flag between 20 ms polls, so the join is short. Sockets are
  // closed after the join because the thread still polls them.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  Drop();
  ::close(listenFd_);
}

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
void FakeXmppServer::SetAnswerAuth(bool answer) {
  std::lock_guard<std::mutex> lock(mu_);
  answerAuth_ = answer;
}

std::string FakeXmppServer::ExpectedClientHeader(const std::string& to, uint32_t sessionId,
                                                 uint32_t seed) {
  std::string h =
      "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
      "xmlns='jabber:client' to='" + to + "' version='1.0'";
  if (sessionId != 0) {
    char buf[64];
    // Both values are lower-case hex without padding: seed 1100 becomes hash='44c'. A session id
    // of 0 leaves out both attributes.
    std::snprintf(buf, sizeof buf, " id='%x' hash='%x'", sessionId, seed);
    h += buf;
  }
  return h + ">";
}

void FakeXmppServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Serve can return with the old socket still open, so it is closed here; after Drop the
      // value is -1 and nothing is closed twice. The per-connection state is reset, while stanzas_
      // and authRequest_ carry over.
      if (clientFd_ >= 0) ::close(clientFd_);
      clientFd_ = fd;
      ++connections_;
      clientClosed_ = false;
      header_.clear();
      headerDone_ = false;
      verdict_ = AuthVerdict::None;
    }
    cv_.notify_all();
    Serve(fd);
  }
}

void FakeXmppServer::Serve(int fd) {
  FakeXmppParser parser(this);
  std::string pending;
  char buf[4096];
  while (!stop_) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (clientFd_ != fd) return;  // dropped by the test
    }
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, 20);
    if (n <= 0) {
      // A new client waiting means this one is done with (a new login).
      pollfd l{listenFd_, POLLIN, 0};
      // Checked only when the current client has sent nothing for 20 ms, so its waiting data is
      // read first.
      if (::poll(&l, 1, 0) > 0) return;
      continue;
    }
    ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r <= 0) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Set for an orderly close and for a read error alike.
        clientClosed_ = true;
      }
      cv_.notify_all();
      // Nothing more to read; wait until the test drops it or a new client comes.
      while (!stop_) {
        {
          std::lock_guard<std::mutex> lock(mu_);
          if (clientFd_ != fd) return;
        }
        pollfd l{listenFd_, POLLIN, 0};
        if (::poll(&l, 1, 20) > 0) return;
      }
      return;
    }
    std::string data(buf, static_cast<size_t>(r));
    bool headerDone;
    {
      std::lock_guard<std::mutex> lock(mu_);
      headerDone = headerDone_;
    }
    if (!headerDone) {
      // The header may arrive in pieces, so bytes collect until its '>' is found. The search
      // starts at the stream tag because the XML declaration has a '>' of its own. Anything behind
      // the header, such as the start of an <iq>, goes on to the parser.
      pending += data;
      size_t start = pending.find("<stream:stream");
      size_t end = start == std::string::npos ? std::string::npos : pending.find('>', start);
      if (end == std::string::npos) continue;
      std::string header = pending.substr(0, end + 1);
      data = pending.substr(end + 1);
      pending.clear();
      {
        std::lock_guard<std::mutex> lock(mu_);
        header_ = header;
        headerDone_ = true;
        if (answerHeader_) {
          std::string reply =
              "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
              "xmlns='jabber:client' from='mur'";
          if (streamId_) reply += " id='" + *streamId_ + "'";
          reply += ">";
          // Sent under the same lock that sets headerDone_, so a test woken by WaitForHeader
          // cannot push bytes ahead of this reply.
          SendLocked(reply);
        }
      }
      cv_.notify_all();
    }
    // Must run without mu_ held: parsing calls OnElement, which locks it.
    if (!data.empty()) iks_parse(parser.prs, data.data(), data.size(), 0);
  }
}

void FakeXmppServer::OnElement(const std::string& name, const std::string& text,
                               const std::string& authUser, const std::string& authResource,
                               const std::string& digest, const std::string& password,
                               bool hasDigest, bool hasPassword) {
  std::lock_guard<std::mutex> lock(mu_);
  stanzas_.push_back(text);
  if (hasDigest || hasPassword) {
    authRequest_ = text;
    bool ok = authUser == user_;
    // With an id, only a digest is accepted: id 3f2c9a and password secret need the lower-case
    // SHA-1 hex of "3f2c9asecret". Without one, only the clear password is.
    if (streamId_)
      ok = ok && hasDigest && !hasPassword && digest == Sha1Hex(*streamId_ + password_);
    else
      ok = ok && hasPassword && password == password_;
    // The verdict is kept even when no answer is sent, so WaitForAuth also works with a silent
    // server.
    verdict_ = ok ? AuthVerdict::Accepted : AuthVerdict::Refused;
    if (answerHeader_ && answerAuth_) {
      if (ok)
        SendLocked("<iq type='result' id='auth'/>");
      else
        SendLocked("<iq type='error' id='auth'><error code='401'>Unauthorized</error></iq>");
    }
  }
  cv_.notify_all();
}

// The caller holds mu_. Partial sends are continued, and MSG_NOSIGNAL turns a vanished client into
// a false result instead of a SIGPIPE. After a failure, part of the bytes may already be out.
bool FakeXmppServer::SendLocked(const std::string& bytes) {
  if (clientFd_ < 0) return false;
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = ::send(clientFd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

bool FakeXmppServer::Push(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  return SendLocked(bytes);
}

bool FakeXmppServer::SendStreamError() {
  return Push("<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>");
}

// Sends the tag alone; the socket stays open until Drop.
bool FakeXmppServer::CloseStream() { return Push("</stream:stream>"); }

void FakeXmppServer::Drop() {
  std::lock_guard<std::mutex> lock(mu_);
  if (clientFd_ >= 0) {
    ::shutdown(clientFd_, SHUT_RDWR);
    ::close(clientFd_);
  }
  // Tells Serve to leave this connection and makes later sends fail.
  clientFd_ = -1;
}

// The predicate runs with mu_ held, so it must read fields directly; calling a public getter would
// lock the mutex twice. On time-out the result is the predicate's last value.
bool FakeXmppServer::WaitUntil(const std::function<bool()>& pred, unsigned ms) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

// The count is never reset, so waiting for 2 also succeeds after a third connection.
bool FakeXmppServer::WaitForConnections(int n, unsigned ms) {
  return WaitUntil([&] { return connections_ >= n; }, ms);
}
bool FakeXmppServer::WaitForHeader(unsigned ms) {
  return WaitUntil([&] { return headerDone_; }, ms);
}
bool FakeXmppServer::WaitForAuth(unsigned ms) {
  return WaitUntil([&] { return verdict_ != AuthVerdict::None; }, ms);
}
bool FakeXmppServer::WaitForStanza(const std::function<bool(const std::string&)>& pred,
                                   unsigned ms) {
  return WaitUntil(
      [&] {
        // Searches from the first stanza recorded, including those of earlier connections, so a
        // repeated login can match an old one.
        for (const auto& s : stanzas_)
          if (pred(s)) return true;
        return false;
      },
      ms);
}
bool FakeXmppServer::WaitForClientClose(unsigned ms) {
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
// Returns a copy, which the test can walk while the server thread keeps appending.
std::vector<std::string> FakeXmppServer::Stanzas() const {
  std::lock_guard<std::mutex> lock(mu_);
  return stanzas_;
}

}  // namespace fakes
