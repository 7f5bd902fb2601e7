/*
 * Collects what the setters of both client kinds are given in a RequestSettings and runs it
 * through an httpora::Transfer, on the calling thread or on the request's own. The asynchronous
 * Run passes events through AsyncSink to whatever Receiver() yields at that moment; OnTerminate
 * then makes the last call or settles who frees the request. Receiver and ownership flags are
 * shared between threads under m_mu, but the settings and the body are not, so they must be
 * complete before Start.
 */
#include "outside/httpora/Httpora.h"

#include <strings.h>

#include <system_error>
#include <thread>
#include <utility>

#include "outside/httpora/Transfer.h"

// ---------------------------------------------------------------------------
// The operator's gateway.

namespace {
std::mutex g_gatewayMu;
HttpGatewayAddress g_gateway;
std::function<HttpGatewayAddress()> g_gatewayResolver;

std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

void AddHeaderTo(httpora::RequestSettings& s, const char* name, const char* value) {
  if (!name || !*name) return;
  s.headers.emplace_back(name, Text(value));
}

void SetProxyOf(httpora::RequestSettings& s, const char* host, int port, const char* user,
                const char* password) {
  s.useProxy = host && *host;
  s.proxyHost = Text(host);
  s.proxyPort = port;
  s.proxyUser = Text(user);
  s.proxyPassword = Text(password);
}

void AddFormField(httpora::RequestSettings& s, const char* name, const char* value, bool isFile) {
  if (!name) return;
  s.form.push_back({name, Text(value), isFile});
}
}  // namespace

void HttpSetGateway(const std::string& host, int port) {
  std::lock_guard<std::mutex> lock(g_gatewayMu);
  g_gateway = {host, port};
  // Drops the resolver, which would otherwise keep winning over the address just set.
  g_gatewayResolver = nullptr;
}

void HttpSetGatewayResolver(std::function<HttpGatewayAddress()> resolver) {
  std::lock_guard<std::mutex> lock(g_gatewayMu);
  g_gatewayResolver = std::move(resolver);
}

HttpGatewayAddress HttpGetGateway() {
  std::function<HttpGatewayAddress()> resolver;
  {
    std::lock_guard<std::mutex> lock(g_gatewayMu);
    if (!g_gatewayResolver) return g_gateway;
    // Copied so that it runs after the lock is released: a resolver that itself calls
    // HttpSetGateway would otherwise deadlock on this non-recursive mutex.
    resolver = g_gatewayResolver;
  }
  return resolver();
}

// ---------------------------------------------------------------------------
// Synchronous client.

CWininetHttpClient::CWininetHttpClient() : m_transfer(std::make_unique<httpora::Transfer>()) {}

CWininetHttpClient::~CWininetHttpClient() = default;

CWininetHttpClient::CWininetHttpClient(const CWininetHttpClient& other)
    : m_settings(other.m_settings), m_transfer(std::make_unique<httpora::Transfer>()) {}

CWininetHttpClient& CWininetHttpClient::operator=(const CWininetHttpClient& other) {
  if (this != &other) m_settings = other.m_settings;
  return *this;
}

void CWininetHttpClient::SetURL(const char* url) { m_settings.url = Text(url); }
void CWininetHttpClient::SetType(int type) { m_settings.type = type; }
void CWininetHttpClient::AddHeader(const char* name, const char* value) {
  AddHeaderTo(m_settings, name, value);
}
void CWininetHttpClient::SetProxy(const char* host, int port, const char* user,
                                  const char* password) {
  SetProxyOf(m_settings, host, port, user, password);
}
void CWininetHttpClient::AddPostArguments(const char* name, const char* value, int isFile) {
  AddFormField(m_settings, name, value, isFile != 0);
}
void CWininetHttpClient::AddPostArguments(const char* name, long value) {
  AddFormField(m_settings, name, std::to_string(value).c_str(), false);
}
void CWininetHttpClient::SetWap(int wap) { m_settings.wap = wap; }
void CWininetHttpClient::SetTimeout(uint32_t ms) { m_settings.timeoutMs = ms; }
void CWininetHttpClient::SetMaxReceive(size_t bytes) { m_settings.maxReceive = bytes; }
void CWininetHttpClient::ClearRequest() {
  m_settings.headers.clear();
  m_settings.form.clear();
}

void CWininetHttpClient::ResetConnect() { m_transfer->DropConnections(); }
void CWininetHttpClient::Reset() { m_transfer->Abort(); }

int CWininetHttpClient::Run(const char* body, size_t length) {
  m_recv.clear();
  httpora::Transfer::Result r =
      m_transfer->Perform(m_settings, body, length, nullptr, &m_recv);
  m_status = r.status;
  m_lastError = r.error;
  // A complete reply with status 404 yields 0 here, yet m_status and m_recv still hold it for the
  // caller.
  return r.replied && r.status < 400 ? 1 : 0;
}

int CSimpleHttpClient::Process(const char* body, int length) {
  return Run(body, body && length > 0 ? size_t(length) : 0);
}

// ---------------------------------------------------------------------------
// Asynchronous request.

namespace {
// Feeds the transfer's progress to the receiver.
class AsyncSink : public httpora::Transfer::Sink {
 public:
  using Get = std::function<CHttpResponse*()>;
  AsyncSink(CWininetAsynHttpClient* req, Get get) : req_(req), get_(std::move(get)) {}
  void OnHeaders(int status, int64_t length) override {
    // Lengths that do not fit below 0x7FFFFFFF are reported as unknown: an announced 3000000000
    // arrives as 0, just as -1 does.
    if (CHttpResponse* r = get_())
      r->OnBeginRecvBody(length > 0 && length < 0x7FFFFFFF ? int(length) : 0, req_);
  }
  void OnData(const char* data, size_t length) override {
    if (CHttpResponse* r = get_()) r->OnRecvData(data, int(length), req_);
  }

 private:
  CWininetAsynHttpClient* req_;
  Get get_;
};
}  // namespace

CWininetAsynHttpClient::CWininetAsynHttpClient()
    : m_transfer(std::make_unique<httpora::Transfer>()) {}

CWininetAsynHttpClient::~CWininetAsynHttpClient() {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    // Set before the thread is stopped: Receiver() then yields null, and OnTerminate returns early
    // instead of freeing or announcing an object already being destroyed.
    m_destroying = true;
    m_response = nullptr;
  }
  if (IsRunning()) {
    m_transfer->Abort();
    Terminate();
  }
}

void CWininetAsynHttpClient::SetURL(const char* url) { m_settings.url = Text(url); }
void CWininetAsynHttpClient::SetType(int type) { m_settings.type = type; }
void CWininetAsynHttpClient::AddHeader(const char* name, const char* value) {
  AddHeaderTo(m_settings, name, value);
}
void CWininetAsynHttpClient::SetProxy(const char* host, int port, const char* user,
                                      const char* password) {
  SetProxyOf(m_settings, host, port, user, password);
}
void CWininetAsynHttpClient::AddPostArguments(const char* name, const char* value, int isFile) {
  AddFormField(m_settings, name, value, isFile != 0);
}
void CWininetAsynHttpClient::AddPostArguments(const char* name, long value) {
  AddFormField(m_settings, name, std::to_string(value).c_str(), false);
}
void CWininetAsynHttpClient::SetTimeout(uint32_t ms) { m_settings.timeoutMs = ms; }
void CWininetAsynHttpClient::SetMaxReceive(size_t bytes) { m_settings.maxReceive = bytes; }

const char* CWininetAsynHttpClient::GetSendBody(int* length) const {
  if (length) *length = m_hasBody ? int(m_sendBody.size()) : 0;
  return m_hasBody ? m_sendBody.data() : nullptr;
}

void CWininetAsynHttpClient::SetSendBody(const char* body, int length, int copy) {
  if (!body || length < 0) {
    m_sendBody.clear();
    m_hasBody = false;
    return;
  }
  m_sendBody.assign(body, size_t(length));
  // Keeps a zero-length body apart from no body: after length 0 GetSendBody returns a non-null
  // pointer, after a null body it returns null.
  m_hasBody = true;
}

void CWininetAsynHttpClient::Reset() {
  bool destroy = false;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_reset = true;
    // Orphaned means OnTerminate has already run and left the freeing to this call; the delete
    // waits until the lock, a member of the object, is released.
    destroy = m_orphaned;
    m_orphaned = false;
    // Under the lock: the request's thread may free the object as soon as
    // the lock is free.
    m_transfer->Abort();
  }
  if (destroy) delete this;  // ended while detached: it is ours to free
}

bool CWininetAsynHttpClient::SetResponse(CHttpResponse* response) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_response = response;
  if (response) {
    m_detachedWhileRunning = false;
    return false;
  }
  // m_active stays true from Run until OnTerminate takes its decision under this same lock, so a
  // detach within that span is seen there.
  bool running = m_active || IsRunning();
  if (running) m_detachedWhileRunning = true;
  return running;
}

bool CWininetAsynHttpClient::Abandon() {
  // Detach and reset happen in one hold of the lock, so OnTerminate finds both and frees the
  // request at once, with no orphaned state in between.
  std::lock_guard<std::mutex> lock(m_mu);
  m_response = nullptr;
  m_reset = true;
  m_transfer->Abort();
  bool running = m_active || IsRunning();
  if (running) m_detachedWhileRunning = true;
  return running;
}

std::string CWininetAsynHttpClient::GetLastErrorText() const {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_lastError;
}

// The lock is released before the caller uses the pointer. A callback may therefore call Reset or
// SetResponse on its own request without deadlock, but a callback already under way is not held
// back by a detach.
CHttpResponse* CWininetAsynHttpClient::Receiver() {
  std::lock_guard<std::mutex> lock(m_mu);
  if (m_reset || m_destroying) return nullptr;
  return m_response;
}

void CWininetAsynHttpClient::OnStopRequested() { m_transfer->Abort(); }

DWORD CWininetAsynHttpClient::Run() {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_active = true;
    m_orphaned = false;
    m_lastError.clear();
  }
  m_status = 0;
  std::string body;
  AsyncSink sink(this, [this] { return Receiver(); });
  // The predicate lets the transfer learn of a reset or a stop request from the flags themselves,
  // besides the Abort calls.
  httpora::Transfer::Result r = m_transfer->Perform(
      m_settings, m_hasBody ? m_sendBody.data() : nullptr, m_hasBody ? m_sendBody.size() : 0,
      &sink, &body, [this] { return m_reset.load() || StopRequested(); });
  m_status = r.replied ? r.status : 0;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_lastError = r.replied ? std::string() : r.error;
  }
  if (r.replied) {
    if (CHttpResponse* rec = Receiver()) rec->OnEndRecvBody(this);
    // Asked again because OnEndRecvBody may have detached or reset the request. A 404 is delivered
    // here as well, since only a missing reply skips this block.
    if (CHttpResponse* rec = Receiver()) rec->OnUrlReturn(r.status, body.c_str(), int(body.size()), this);
  }
  return 0;
}

// Decides under the lock what becomes of the finished request. A receiver gets OnInternetStop and
// with it the object. Detached and reset, the object is deleted here; detached but not yet reset,
// it is marked orphaned and waits for Reset. With destruction under way, or with no receiver and
// no detach during the run, it is left alone for its owner.
void CWininetAsynHttpClient::OnTerminate() {
  CHttpResponse* receiver = nullptr;
  bool destroy = false;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_active = false;
    if (m_destroying) return;
    receiver = m_response;
    if (!receiver && m_detachedWhileRunning) {
      // Given up while running: freed now, or by the Reset still to come.
      m_detachedWhileRunning = false;
      if (m_reset)
        destroy = true;
      else
        m_orphaned = true;
    }
  }
  if (destroy) {
    delete this;
    return;
  }
  if (!receiver) return;
  // The last call comes on a thread of its own, so that its receiver may
  // delete the request from any thread (a window that is sent the request
  // and frees it on its own thread) without waiting for this thread, which
  // ends now. From here on nothing of the request is touched.
  try {
    std::thread([receiver, self = this] { receiver->OnInternetStop(self); }).detach();
  } catch (const std::system_error&) {
    // No thread could be created, so the call is made on this one and the receiver still gets its
    // final notice.
    receiver->OnInternetStop(this);
  }
}

void HttpGet::SetWap(int wap) { m_settings.wap = wap; }

void HttpGet::PostData(const char* url, const char* body, int length, const char* contentType) {
  m_settings.url = Text(url);
  m_settings.type = HTTP_TYPE_POST;
  if (contentType && *contentType) {
    // Names are compared without regard to case, so a "content-type" added earlier is overwritten
    // rather than sent as a second line.
    bool replaced = false;
    for (auto& h : m_settings.headers)
      if (strcasecmp(h.first.c_str(), "Content-Type") == 0) {
        h.second = contentType;
        replaced = true;
      }
    if (!replaced) m_settings.headers.emplace_back("Content-Type", contentType);
  }
  // A null body becomes an empty one, not a missing one: m_hasBody turns true and the size is 0,
  // whatever length was passed.
  SetSendBody(body ? body : "", body ? length : 0, 1);
}

void HttpGet::GetData(const char* url) {
  m_settings.url = Text(url);
  m_settings.type = HTTP_TYPE_GET;
}
