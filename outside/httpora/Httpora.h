// Httpora: the program's one HTTP client layer (on libcurl).
//
// libcurl is loaded by the first request, on that request's thread, not
// with the program (outside/httpora/CurlLibrary.h); without it every
// request fails with an error text that says so.
//
// Two ways to run a request:
//
//  * Synchronous: CSimpleHttpClient (base CWininetHttpClient). Set the request
//    up in this order, then run it on the calling thread:
//        CSimpleHttpClient http;
//        http.SetURL("http://127.0.0.1:7380/alloter.xml?id=1");
//        http.SetType(HTTP_TYPE_GET);
//        http.AddHeader("X-Online-Host", "host:7380");          // optional
//        http.SetProxy("proxy", 8080, "user", "password");       // optional
//        http.AddPostArguments("name", "text", 0);               // form posts
//        if (http.Process(nullptr, 0)) use(http.GetRecv());
//        else report(http.GetStatusCode(), http.GetLastError());
//    The settings stay for the next Process (a retry); SetURL, SetType and
//    the other setters replace them one by one, ClearRequest() drops headers
//    and form arguments. ResetConnect() and Reset() may be called from any
//    other thread while Process runs: the request then ends at once with
//    failure ("aborted").
//
//  * Asynchronous: HttpGet (base CWininetAsynHttpClient, base Thread of
//    platform/Thread.h). Allocate it with new, set a receiver, prepare the
//    request, start it with Thread::Start(); the request runs on its own
//    thread and calls the receiver (a CHttpResponse) from that thread:
//        auto* req = new HttpGet;
//        req->SetResponse(this);
//        req->SetWap(model);                 // 2: through the operator's gateway
//        req->PostData(url, body, len, "text/xml");   // or SetURL + GET
//        req->Start();
//    Callback order for one request (all on the request's thread):
//        OnBeginRecvBody(length)    once the reply's headers are in (length:
//                                   Content-Length, 0 when not announced)
//        OnRecvData(part)...        each part of the body as it arrives
//        OnEndRecvBody()            the body is complete
//        OnUrlReturn(status, body)  the whole body, NUL-terminated, with the
//                                   final HTTP status (after redirects),
//                                   error statuses (404, 500 ...) included
//        OnInternetStop()           ALWAYS, last, exactly once per Start.
//    When no complete reply came (refused, time-out, cut short, aborted) only
//    the callbacks that happened before the failure come, never OnUrlReturn,
//    and then OnInternetStop. OnInternetStop comes after the request's
//    thread has let go of the object (IsRunning() is already 0), on a
//    short-lived thread of the library that touches nothing of the request
//    afterwards: its receiver owns the request from then on and may delete
//    it there, or hand it to another thread that deletes it (even while
//    OnInternetStop waits for that thread), or Start it again.
//
//    Reset() (any thread) abandons the request: the transfer stops, IsReset()
//    turns non-zero and stays so; OnInternetStop still comes (no other
//    callback comes once the request is reset).
//    To give a running request up for good (its receiver goes away), call
//    Abandon() from any thread, or SetResponse(nullptr) and then Reset(), in
//    that order: no callback comes after that (except one already under
//    way on the request's thread), and the library deletes the request
//    itself when its thread has ended. Abandon() returns false when the
//    request was not running or its OnInternetStop was already being
//    delivered: then the caller (or that callback's receiver) still owns it.
//    After Abandon() returned true, never touch the request again.
//    Deleting a request that is running (without detaching first) stops and
//    joins its thread; no callback comes after the destructor began.
//
// Common rules:
//  * Redirects are followed (at most 10; http and https only).
//  * The environment's proxy settings (http_proxy, no_proxy, ...) are never
//    used; only a proxy set with SetProxy.
//  * Time-out: a request with no progress (nothing sent or received) for
//    SetTimeout ms of program-clock time (platform/Clock.h) fails; default
//    60000 ms. Connecting is bounded by the same value.
//  * URLs are used as given: callers percent-encode their query values
//    (UrlEncode of core/Text.h). A URL without "scheme://" gets "http://".
//  * Gateway mode (SetWap(2)): the request goes to the operator's gateway
//    (HttpSetGateway) and the header X-Online-Host names the URL's host:port.
//    Any other value sends directly.
//  * No caching; no cookies kept between requests.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Thread.h"

// The failure text of a request whose reply outgrew SetMaxReceive.
inline constexpr const char* kHttpReplyTooLarge = "reply too large";

// Request kinds.
enum HttpType : int {
  HTTP_TYPE_GET = 0,   // GET
  HTTP_TYPE_POST = 1,  // POST of a raw body (Process's body / PostData)
  HTTP_TYPE_FORM = 3,  // form POST of the AddPostArguments fields
};

// The operator's gateway used by SetWap(2). The allocation library installs
// the configured address at load; a resolver is asked at every request.
struct HttpGatewayAddress {
  std::string host;
  int port = 0;
};
void HttpSetGateway(const std::string& host, int port);
void HttpSetGatewayResolver(std::function<HttpGatewayAddress()> resolver);
HttpGatewayAddress HttpGetGateway();

namespace httpora {
class Transfer;  // the libcurl engine behind both client kinds

// Everything that describes one request; shared by both client kinds.
struct RequestSettings {
  std::string url;
  int type = HTTP_TYPE_GET;
  std::vector<std::pair<std::string, std::string>> headers;
  struct FormField {
    std::string name;
    std::string value;
    bool isFile = false;  // value is a path; the file is sent (multipart)
  };
  std::vector<FormField> form;
  bool useProxy = false;
  std::string proxyHost;
  int proxyPort = 0;
  std::string proxyUser;
  std::string proxyPassword;
  int wap = 0;
  uint32_t timeoutMs = 60000;
  size_t maxReceive = 0;  // 0: no limit
};
}  // namespace httpora

// ---------------------------------------------------------------------------
// Synchronous client.
class CWininetHttpClient {
 public:
  CWininetHttpClient();
  virtual ~CWininetHttpClient();
  // Copies the request settings; the connection and the results are not
  // copied.
  CWininetHttpClient(const CWininetHttpClient& other);
  CWininetHttpClient& operator=(const CWininetHttpClient& other);

  void SetURL(const char* url);
  void SetType(int type);
  // Adds a header (a repeated name adds another line). A null or empty value
  // removes a header libcurl would send by itself (e.g. "Content-Type").
  void AddHeader(const char* name, const char* value);
  // An HTTP proxy with Basic (or other) authentication; null or empty user
  // sends no credentials. A null or empty host removes the proxy.
  void SetProxy(const char* host, int port, const char* user, const char* password);
  // Form fields for HTTP_TYPE_FORM (sent urlencoded; multipart when a field
  // is a file: isFile non-zero and value a path).
  void AddPostArguments(const char* name, const char* value, int isFile = 0);
  void AddPostArguments(const char* name, long value);
  // 2 sends through the operator's gateway (see above); other values direct.
  void SetWap(int wap);
  // No-progress time-out, program-clock milliseconds (0: the default).
  void SetTimeout(uint32_t ms);
  // Bodies longer than this fail the request (kHttpReplyTooLarge) as soon
  // as they are announced or have grown past it; 0: no limit.
  void SetMaxReceive(size_t bytes);
  // Drops headers and form arguments (URL, type, proxy and limits stay).
  void ClearRequest();

  // The HTTP status of the last reply (after redirects); 0 when none came.
  int GetStatusCode() const { return m_status; }
  // Text of the last failure ("" after a success).
  const char* GetLastError() const { return m_lastError.c_str(); }

  // Closes the kept connection; a request running on another thread ends
  // at once with failure. Any thread.
  void ResetConnect();
  // Aborts a request running on another thread (it fails with "aborted").
  // Any thread.
  void Reset();

 protected:
  // Runs the request with body (may be null) on the calling thread; fills
  // m_status, m_recv, m_lastError. Non-zero for a reply with a status below
  // 400.
  int Run(const char* body, size_t length);

  httpora::RequestSettings m_settings;
  int m_status = 0;
  std::string m_recv;
  std::string m_lastError;

 private:
  std::unique_ptr<httpora::Transfer> m_transfer;
};

class CSimpleHttpClient : public CWininetHttpClient {
 public:
  CSimpleHttpClient() = default;
  CSimpleHttpClient(const CSimpleHttpClient& other) = default;
  CSimpleHttpClient& operator=(const CSimpleHttpClient& other) = default;
  ~CSimpleHttpClient() override = default;

  // Runs the request and blocks until it ends. body/length: the raw body of
  // HTTP_TYPE_POST (ignored for GET and form posts). Non-zero when a reply
  // with a status below 400 arrived; 0 otherwise (GetStatusCode() tells an
  // HTTP error from no reply at all, GetLastError() says why).
  int Process(const char* body, int length);
  // The last reply's body, NUL-terminated ("" when none); also kept for an
  // error status.
  const char* GetRecv() const { return m_recv.c_str(); }
  int GetRecvLength() const { return int(m_recv.size()); }
};

// ---------------------------------------------------------------------------
// Asynchronous request.
class CWininetAsynHttpClient;

// Receiver of an asynchronous request's events; see the order above. Every
// call comes on the request's thread. The defaults do nothing.
class CHttpResponse {
 public:
  CHttpResponse() = default;
  virtual ~CHttpResponse() = default;
  // The whole reply: final status, body (NUL-terminated, length bytes).
  virtual void OnUrlReturn(int status, const char* body, int length,
                           CWininetAsynHttpClient* request) {}
  // The reply's headers are in; length as announced (0 when unknown).
  virtual void OnBeginRecvBody(int length, CWininetAsynHttpClient* request) {}
  // One part of the body.
  virtual void OnRecvData(const char* data, int length, CWininetAsynHttpClient* request) {}
  // The body is complete.
  virtual void OnEndRecvBody(CWininetAsynHttpClient* request) {}
  // Last call for the request; the receiver owns it from now on.
  virtual void OnInternetStop(CWininetAsynHttpClient* request) {}
};

class CWininetAsynHttpClient : public Thread {
 public:
  CWininetAsynHttpClient();
  ~CWininetAsynHttpClient() override;

  void SetURL(const char* url);
  void SetType(int type);
  void AddHeader(const char* name, const char* value);
  void SetProxy(const char* host, int port, const char* user, const char* password);
  void AddPostArguments(const char* name, const char* value, int isFile = 0);
  void AddPostArguments(const char* name, long value);
  void SetTimeout(uint32_t ms);
  void SetMaxReceive(size_t bytes);

  // The prepared body (null and 0 when there is none). The pointer stays
  // valid until the body is replaced.
  const char* GetSendBody(int* length) const;
  // Replaces the body with a copy of body (copy non-zero) or takes the bytes
  // as they are (copy 0 still copies: the library never keeps a caller's
  // pointer).
  void SetSendBody(const char* body, int length, int copy = 1);

  // See the header comment. Any thread.
  void Reset();
  int IsReset() const { return m_reset.load() ? 1 : 0; }
  // Sets the receiver; null detaches (see the header comment). Returns true
  // when the request was running and is now detached.
  bool SetResponse(CHttpResponse* response);
  // SetResponse(nullptr) + Reset() in one step; true when the library now
  // owns the request and deletes it when its thread ends.
  bool Abandon();

  // The final status of the last run (0 when no reply came).
  int GetStatusCode() const { return m_status.load(); }
  // The failure text of the last run ("" when a reply came).
  std::string GetLastErrorText() const;

 protected:
  DWORD Run() override;
  void OnTerminate() override;
  void OnStopRequested() override;

  httpora::RequestSettings m_settings;
  std::string m_sendBody;
  bool m_hasBody = false;

 private:
  // The receiver to call now; null when detached or reset.
  CHttpResponse* Receiver();

  mutable std::mutex m_mu;  // guards the fields below and m_lastError
  CHttpResponse* m_response = nullptr;
  bool m_active = false;                 // Run began; the final call not decided
  bool m_detachedWhileRunning = false;   // detached during this run
  bool m_orphaned = false;               // ended detached, not yet reset
  bool m_destroying = false;
  std::string m_lastError;
  std::atomic<bool> m_reset{false};
  std::atomic<int> m_status{0};
  std::unique_ptr<httpora::Transfer> m_transfer;
};

class HttpGet : public CWininetAsynHttpClient {
 public:
  HttpGet() = default;
  ~HttpGet() override = default;

  // 2: through the operator's gateway; other values: direct.
  void SetWap(int wap);
  // Prepares a POST of body to url (contentType null: no Content-Type
  // header). A url of "host:port" alone posts to "/".
  void PostData(const char* url, const char* body, int length, const char* contentType);
  // Prepares a GET of url.
  void GetData(const char* url);
};
