/*
 * Plays an HTTP/1.1 server, or an HTTP proxy, for tests. Each connection's thread runs Serve,
 * which parses a request, records it, gets a reply from Answer and has SendReply write it or act
 * out its fault, then reads the next request while SendReply returns true. Routes, default
 * handler, proxy login, recorded requests and the answered count are shared with the test's thread
 * under mu_; cv_ wakes the waiting methods when one of the two counts grows. Recording comes
 * before answering, so a test can see a request whose handler is still blocked.
 */
#include "tests/fakes/FakeHttpServer.h"

#include <openssl/evp.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "core/Text.h"

namespace fakes {

namespace {

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  return s.substr(i);
}

// Value of name in an &-separated list of name=value pairs.
std::string FindPair(const std::string& list, const std::string& name, bool plus) {
  size_t pos = 0;
  // The list is split before anything is decoded, so an escaped %26 or %3D inside a value does not
  // break it up. With <= a list that ends in '&' gives one last empty item, for which
  // substr(size()) is still valid.
  while (pos <= list.size()) {
    size_t amp = list.find('&', pos);
    std::string item = list.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    size_t eq = item.find('=');
    std::string key = PercentDecode(item.substr(0, eq), plus);
    if (key == name) return eq == std::string::npos ? "" : PercentDecode(item.substr(eq + 1), plus);
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return "";
}

// Reads a chunked body; false on a malformed or cut body.
bool ReadChunked(TcpConn& conn, std::string& body) {
  for (;;) {
    std::string line;
    if (!conn.ReadUntil("\r\n", line, kWaitMs, 4096)) return false;
    // strtoul stops at the first character that is no hex digit, so the line end and a chunk
    // extension drop out: "1a;x=1" gives 26.
    size_t size = strtoul(line.c_str(), nullptr, 16);
    if (size == 0) {
      std::string trailer;
      // Trailers end with an empty line.
      for (;;) {
        trailer.clear();
        if (!conn.ReadUntil("\r\n", trailer, kWaitMs, 8192)) return false;
        if (trailer == "\r\n") return true;
      }
    }
    if (!conn.ReadExact(size, body)) return false;
    std::string crlf;
    if (!conn.ReadExact(2, crlf) || crlf != "\r\n") return false;
  }
}

}  // namespace

std::string PercentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    // Both digits must lie inside s, so a cut escape such as "%4" at the end is copied as it
    // stands. "%41" gives hi 4 and lo 1, which makes 4 * 16 + 1 = 65, 'A'.
    const int hi = c == '%' && i + 2 < s.size() ? HexDigitValue(s[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigitValue(s[i + 2]) : -1;
    if (lo >= 0) {
      out += char(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a closing
  // NUL, hence the + 1. For 5 bytes that is 4 * 2 + 1 = 9, and the returned length 8 then cuts off
  // the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(size_t(n));
  return out;
}

std::string StatusReason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

std::string HttpRequest::Header(const std::string& name) const {
  for (const auto& h : headers)
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return h.second;
  return "";
}

bool HttpRequest::HasHeader(const std::string& name) const {
  for (const auto& h : headers)
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
  return false;
}

std::string HttpRequest::Query(const std::string& name) const {
  return FindPair(query, name, false);
}

std::string HttpRequest::Form(const std::string& name) const { return FindPair(body, name, true); }

std::string HttpRequest::TargetHostPort() const {
  if (!absoluteTarget) return "";
  size_t s = target.find("://");
  size_t start = s + 3;
  size_t end = target.find('/', start);
  return target.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

HttpReply HttpReply::Text(int status, std::string body, std::string contentType) {
  HttpReply r;
  r.status = status;
  r.body = std::move(body);
  if (!contentType.empty()) r.headers.emplace_back("Content-Type", contentType);
  return r;
}

HttpReply HttpReply::Status(int status) {
  HttpReply r;
  r.status = status;
  return r;
}

HttpReply HttpReply::Redirect(int status, std::string location) {
  HttpReply r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

HttpReply& HttpReply::Header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

// ---------------------------------------------------------------------------

FakeHttpServer::FakeHttpServer(int port) : server_([this](TcpConn& c) { Serve(c); }, port) {}

// Joins the connection threads while mu_, cv_ and the routes they use still exist.
FakeHttpServer::~FakeHttpServer() { server_.Stop(); }

std::string FakeHttpServer::Url(const std::string& pathAndQuery) const {
  return "http://" + HostPort() + pathAndQuery;
}

std::string FakeHttpServer::HostPort() const { return "127.0.0.1:" + std::to_string(port()); }

void FakeHttpServer::On(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  routes_[{method, path}] = std::move(handler);
}

void FakeHttpServer::SetDefault(Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  default_ = std::move(handler);
}

void FakeHttpServer::RequireProxyAuth(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(mu_);
  proxyUser_ = user;
  proxyPassword_ = password;
}

std::vector<HttpRequest> FakeHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

size_t FakeHttpServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_.size();
}

bool FakeHttpServer::WaitForRequests(size_t n, int waitMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(waitMs),
                      [&] { return requests_.size() >= n; });
}

bool FakeHttpServer::WaitForAnswered(size_t n, int waitMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return answered_ >= n; });
}

HttpReply FakeHttpServer::Answer(const HttpRequest& rq) {
  // The handler is copied under the lock but called after it is released: it may block, and it may
  // call Requests or On, which lock mu_ themselves.
  Handler h;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!proxyUser_.empty()) {
      // User "u" with password "p" gives "Basic dTpw". The check comes before the routes, so a
      // refused request reaches no handler.
      std::string want = "Basic " + Base64Encode(proxyUser_ + ":" + proxyPassword_);
      if (rq.Header("Proxy-Authorization") != want) {
        HttpReply r = HttpReply::Text(407, "proxy authentication required");
        r.Header("Proxy-Authenticate", "Basic realm=\"fake\"");
        return r;
      }
    }
    // A route for the exact method beats one for "*". The path is compared without its query and
    // with escapes undecoded.
    auto it = routes_.find({rq.method, rq.path});
    if (it == routes_.end()) it = routes_.find({"*", rq.path});
    if (it != routes_.end())
      h = it->second;
    else
      h = default_;
  }
  if (!h) return HttpReply::Text(404, "not found");
  return h(rq);
}

void FakeHttpServer::Serve(TcpConn& conn) {
  int connNo = ++connCounter_;
  while (!server_.Stopping()) {
    HttpRequest rq;
    rq.connection = connNo;
    std::string head;
    // Between requests a kept connection may idle; it ends when the client
    // closes it or the server stops.
    if (!conn.ReadUntil("\r\n\r\n", head, 30000, 1 << 16)) return;
    size_t eol = head.find("\r\n");
    std::string line = head.substr(0, eol);
    size_t sp1 = line.find(' ');
    size_t sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return;
    rq.method = line.substr(0, sp1);
    rq.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    rq.version = line.substr(sp2 + 1);
    size_t pos = eol + 2;
    // The head ends in an empty line, where e == pos stops the loop. After "GET / HTTP/1.1" eol is
    // 14, so the first header starts at 16.
    while (pos < head.size()) {
      size_t e = head.find("\r\n", pos);
      if (e == std::string::npos || e == pos) break;
      std::string h = head.substr(pos, e - pos);
      size_t colon = h.find(':');
      if (colon != std::string::npos)
        rq.headers.emplace_back(Trim(h.substr(0, colon)), Trim(h.substr(colon + 1)));
      pos = e + 2;
    }
    std::string pathQuery = rq.target;
    if (rq.target.find("://") != std::string::npos) {
      rq.absoluteTarget = true;
      size_t slash = rq.target.find('/', rq.target.find("://") + 3);
      pathQuery = slash == std::string::npos ? "/" : rq.target.substr(slash);
    }
    size_t q = pathQuery.find('?');
    rq.path = pathQuery.substr(0, q);
    if (q != std::string::npos) rq.query = pathQuery.substr(q + 1);

    // Chunked framing goes before a Content-Length. With neither header the body is empty, and the
    // bytes that follow are read as the next request.
    if (strcasecmp(rq.Header("Transfer-Encoding").c_str(), "chunked") == 0) {
      rq.chunkedBody = true;
      if (!ReadChunked(conn, rq.body)) return;
    } else if (rq.HasHeader("Content-Length")) {
      size_t len = strtoul(rq.Header("Content-Length").c_str(), nullptr, 10);
      // Such a client may hold its body back until it gets this interim reply, so it must go out
      // before the body is read.
      if (strcasecmp(rq.Header("Expect").c_str(), "100-continue") == 0)
        conn.Send("HTTP/1.1 100 Continue\r\n\r\n");
      if (!conn.ReadExact(len, rq.body)) return;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(rq);
    }
    cv_.notify_all();
    HttpReply reply = Answer(rq);
    const bool sent = SendReply(conn, rq, reply);
    {
      // Counted whether or not the reply went out, so WaitForAnswered also returns after a drop, a
      // reset or a lost client.
      std::lock_guard<std::mutex> lock(mu_);
      ++answered_;
    }
    cv_.notify_all();
    if (!sent) return;
  }
}

// True means the connection can carry another request; false makes Serve return, which closes it
// if that has not happened yet.
bool FakeHttpServer::SendReply(TcpConn& conn, const HttpRequest& rq, const HttpReply& r) {
  SleepRealMs(r.delayMs);
  if (r.drop) {
    conn.Close();
    return false;
  }
  if (r.reset) {
    conn.Abort();
    return false;
  }
  if (r.hang) {
    // Silent until the client gives up or the server stops.
    while (!server_.Stopping() && !conn.WaitPeerClosed(50)) {
    }
    return false;
  }
  // A reply without a length ends at the close, and a cut one leaves the client short, so neither
  // can be followed by another on this connection.
  bool close = r.close || r.noContentLength || r.cutBodyAfter >= 0 ||
               strcasecmp(rq.Header("Connection").c_str(), "close") == 0;
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " +
                     (r.reason.empty() ? StatusReason(r.status) : r.reason) + "\r\n";
  for (const auto& h : r.headers) head += h.first + ": " + h.second + "\r\n";
  bool headOnly = rq.method == "HEAD" || r.status == 204 || r.status == 304;
  if (r.chunked)
    head += "Transfer-Encoding: chunked\r\n";
  else if (!r.noContentLength)
    head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  if (close) head += "Connection: close\r\n";
  head += "\r\n";
  if (!conn.Send(head)) return false;
  if (headOnly) return !close;

  std::string body = r.body;
  // A Content-Length was built from the whole r.body: with 10 bytes and cutBodyAfter 4 the head
  // says 10 and 4 are sent. A cut at or past the end sends the whole body and just closes.
  bool cut = r.cutBodyAfter >= 0 && size_t(r.cutBodyAfter) < body.size();
  if (cut) body.resize(size_t(r.cutBodyAfter));
  bool stall = r.stallAfter >= 0 && size_t(r.stallAfter) < body.size();
  if (stall) body.resize(size_t(r.stallAfter));
  // Split into parts.
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t n : r.parts) {
    if (at >= body.size()) break;
    // The last piece is trimmed to what is left: a 10-byte body with parts 3 and 20 goes out as 3
    // and 7, with parts 3 and 4 as 3, 4 and 3.
    n = std::min(n, body.size() - at);
    parts.push_back(body.substr(at, n));
    at += n;
  }
  if (at < body.size()) parts.push_back(body.substr(at));
  // Repeating needs chunks, since a Content-Length would be exceeded, and a body, since without
  // one the loop would spin sending nothing.
  bool again = r.endless && r.chunked && !body.empty();
  do {
    for (size_t i = 0; i < parts.size(); i++) {
      if (i > 0) SleepRealMs(r.partDelayMs);
      std::string out = parts[i];
      if (r.chunked) {
        char size[32];
        snprintf(size, sizeof size, "%zx\r\n", out.size());
        out = size + out + "\r\n";
      }
      if (!conn.Send(out)) return false;
    }
  } while (again && !server_.Stopping());
  if (again) return false;
  if (cut) {
    conn.Close();
    return false;
  }
  if (stall) {
    while (!server_.Stopping() && !conn.WaitPeerClosed(50)) {
    }
    return false;
  }
  if (r.chunked && !conn.Send("0\r\n\r\n")) return false;
  // The half-close shows the client the end while the wait still reads, up to 1000 ms. Closing
  // with unread input could send an RST and lose reply bytes still on their way.
  if (close) {
    conn.ShutdownWrite();
    conn.WaitPeerClosed(1000);
    return false;
  }
  return true;
}

}  // namespace fakes
