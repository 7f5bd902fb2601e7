// A loopback HTTP/1.1 server for the tests, with fault injection.
//
//   fakes::FakeHttpServer http;
//   http.On("GET", "/alloter.xml", [](const fakes::HttpRequest& rq) {
//     return fakes::HttpReply::Text(200, "<alloter/>");
//   });
//   client.SetURL(http.Url("/alloter.xml?id=1").c_str());
//   ... http.Requests()[0].Query("id") == "1"
//
// It reads requests (Content-Length or chunked bodies), keeps connections
// alive between requests unless a reply says otherwise, records every
// request, and answers from routes (method and path; "*" matches any
// method) or the default handler (404 when none). It also serves as an HTTP
// proxy: a request whose target is an absolute URI ("http://host:port/x") is
// routed by its path and recorded with absoluteTarget set; RequireProxyAuth
// makes it answer 407 until the right Proxy-Authorization comes.
//
// Handlers run on the connection's thread; they may block (bounded) or use
// HttpReply's fault fields. See FakeNet.h for the rules every fake keeps.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/fakes/FakeNet.h"

namespace fakes {

struct HttpRequest {
  std::string method;
  std::string target;   // as sent: "/a?b=1" or "http://host:1/a?b=1"
  std::string path;     // "/a" (percent-escapes kept)
  std::string query;    // "b=1" (without '?'; escapes kept)
  std::string version;  // "HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool absoluteTarget = false;  // came as a proxy request
  bool chunkedBody = false;     // the body came chunked
  int connection = 0;           // 1-based number of the connection it came on

  // First header of that name (case-insensitive); "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // A query parameter, percent-decoded ('+' stays '+'); "" when absent.
  std::string Query(const std::string& name) const;
  // A field of an application/x-www-form-urlencoded body, decoded ('+' is a
  // blank); "" when absent.
  std::string Form(const std::string& name) const;
  // "host:port" of an absolute target ("" otherwise).
  std::string TargetHostPort() const;
};

struct HttpReply {
  int status = 200;
  std::string reason;  // "" : the standard phrase
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Faults (applied in this order):
  int delayMs = 0;            // wait before anything is sent
  bool drop = false;          // close the connection without answering
  bool reset = false;         // close with RST without answering
  bool hang = false;          // never answer; hold until the client goes or
                              // the server stops
  bool chunked = false;       // Transfer-Encoding: chunked
  std::vector<size_t> parts;  // body split: chunk sizes (chunked) or write
                              // sizes; empty: one part; the rest is one more
  int partDelayMs = 0;        // pause between parts
  long cutBodyAfter = -1;     // >= 0: announce the whole body, send only this
                              // many body bytes, then close
  long stallAfter = -1;       // >= 0: send this many body bytes, then stay
                              // silent until the client goes or the server
                              // stops
  bool noContentLength = false;  // neither length nor chunks: the body ends
                                 // when the connection closes
  bool close = false;         // Connection: close after this reply
  bool endless = false;       // chunked: the body's parts are sent again and
                              // again until the client goes or the server
                              // stops (a reply that never ends)

  static HttpReply Text(int status, std::string body,
                        std::string contentType = "text/plain; charset=utf-8");
  static HttpReply Status(int status);                 // empty body
  static HttpReply Redirect(int status, std::string location);
  HttpReply& Header(std::string name, std::string value);
};

class FakeHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  // port 0: an ephemeral port; another: that port (see TcpServer).
  explicit FakeHttpServer(int port = 0);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return server_.port(); }
  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& pathAndQuery = "/") const;
  std::string HostPort() const;

  // Routes; a later route for the same method and path replaces the
  // earlier one. Thread-safe.
  void On(const std::string& method, const std::string& path, Handler handler);
  void SetDefault(Handler handler);
  // Requests without "Proxy-Authorization: Basic base64(user:password)"
  // get 407 with "Proxy-Authenticate: Basic realm=\"fake\"". Empty user:
  // no check.
  void RequireProxyAuth(const std::string& user, const std::string& password);

  // Every complete request so far, in arrival order (407 rounds included).
  std::vector<HttpRequest> Requests() const;
  size_t RequestCount() const;
  // Waits until at least n requests were read.
  bool WaitForRequests(size_t n, int waitMs = kStateWaitMs) const;
  // Waits until the server is done with at least n requests: the reply
  // written whole (its delays included), or given up because it was to
  // fail or the client went away.
  bool WaitForAnswered(size_t n, int waitMs = kStateWaitMs) const;
  int Connections() const { return server_.Accepted(); }

  void Stop() { server_.Stop(); }

 private:
  void Serve(TcpConn& conn);
  HttpReply Answer(const HttpRequest& rq);
  bool SendReply(TcpConn& conn, const HttpRequest& rq, const HttpReply& reply);

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  Handler default_;
  std::string proxyUser_, proxyPassword_;
  std::vector<HttpRequest> requests_;
  size_t answered_ = 0;
  std::atomic<int> connCounter_{0};
  TcpServer server_;  // last: starts after the members above exist
};

// Helpers the fakes share.
std::string PercentDecode(std::string_view s, bool plusIsSpace);
std::string Base64Encode(std::string_view bytes);
std::string StatusReason(int status);

}  // namespace fakes
