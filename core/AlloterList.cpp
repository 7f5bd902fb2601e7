/*
 * Asks an allocation server for the addresses of the other servers, which the getters then read.
 * QueryServerInfo goes by TCP or HTTP as the model says, and both roads end in ParseInfo. The
 * running query's socket or HTTP client lives on its own stack and is published through m_socket
 * or m_http under m_httpMu, so that Cancel can interrupt it from another thread. The getters for
 * servers take m_listMu, which is not held during network waits. Model and proxy are read without
 * a lock, so they are to be set before the query starts.
 */
#include "core/AlloterList.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <iksemel.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/Crypto.h"
#include "core/ServiceConfig.h"
#include "core/Socket.h"
#include "core/Text.h"
#include "outside/httpora/Httpora.h"
#include "platform/Clock.h"
#include "platform/Random.h"

namespace {

// The operator's gateway of the HTTP layer follows the configuration.
const bool g_gatewayInstalled = [] {
  // The address is looked up each time the resolver is called, not when it is installed.
  HttpSetGatewayResolver([] {
    const ServiceConfig& c = GetServiceConfig();
    return HttpGatewayAddress{c.wapGatewayHost, c.wapGatewayPort};
  });
  return true;
}();

// Limits the connect and the wait for the reply separately, so a TCP query can take about 20 s of
// program-clock time, besides a name look-up.
constexpr uint32_t kReplyWaitMs = 10000;
constexpr uint32_t kWaitSliceMs = 1000;
constexpr size_t kMaxTcpReply = 4096;  // prefix included
constexpr int kHttpTries = 2;
constexpr uint32_t kHttpRetryPauseMs = 500;

const char* const kTextFileMissing = "服务器分配文件不存在！";
const char* const kTextFileBad = "服务器分配文件有误！";
const char* const kTextBadReply = "分配服务器应答数据非法！";
const char* const kTextTimeout = "连接分配服务器超时！";
const char* const kTextConnect = "连接分配服务器失败！";
const char* const kTextFailed = "服务器分配失败！";

// dst must hold 128 bytes: at most 127 are copied and a terminator follows. A null src gives an
// empty string.
void CopyHost(char* dst, const char* src) {
  size_t n = src ? strnlen(src, 127) : 0;
  memcpy(dst, src ? src : "", n);
  dst[n] = '\0';
}

// Waits for a non-blocking connect under way on fd to finish, for up to
// the reply wait of program-clock time; true when it connected.
bool WaitConnected(int fd, const std::atomic<bool>& cancel) {
  Clock& clock = ProgramClock();
  const DWORD begin = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32. The wait is cut into slices so that a cancel is noticed between them.
  while (!cancel.load() && DWORD(GetTickCount() - begin) <= kReplyWaitMs) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, int(clock.RealSliceMs(kWaitSliceMs))) == 1) {
      // A socket also becomes ready when the connect fails; SO_ERROR tells a connection (0) from a
      // refusal.
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      return err == 0;
    }
  }
  return false;
}

// Connects fd to the server without blocking beyond the reply wait; false
// for an address that does not resolve, a refusal, a time-out or a cancel.
bool ConnectWithin(int fd, const AlloterList::tagAddr& target, const std::atomic<bool>& cancel) {
  if (target.port <= 0 || target.port > 0xFFFF) return false;
  char dotted[16];
  in_addr addr{};
  if (!inet_aton(target.host, &addr) &&
      !(Socket::Resolve(target.host, dotted) && inet_aton(dotted, &addr)))
    return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(target.port));
  sa.sin_addr = addr;
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  if (!connected && errno == EINPROGRESS) connected = WaitConnected(fd, cancel);
  // The old flags go back whatever the outcome, so the send and receive that follow find the
  // socket in the mode it had.
  fcntl(fd, F_SETFL, flags);
  return connected;
}

}  // namespace

AlloterList::AlloterList() {
  (void)g_gatewayInstalled;
  const ServiceConfig& c = GetServiceConfig();
  m_strDefaultHost = c.allocHost;
  m_nDefaultPort = c.allocTcpPort;
  m_strKey = c.allocRc4Key;
}

AlloterList::~AlloterList() = default;

AlloterList::AlloterList(const AlloterList& other) { *this = other; }

AlloterList& AlloterList::operator=(const AlloterList& other) {
  // Without this check the same mutex would be passed to the lock twice.
  if (this == &other) return *this;
  // Locks both lists without a deadlock when two threads assign in opposite directions. The state
  // of a running query (m_cancel, m_missingSeen, m_http, m_socket) is not copied, so the copy has
  // no tie to the other object's query.
  std::scoped_lock lock(m_listMu, other.m_listMu);
  m_wProtocolVer = other.m_wProtocolVer;
  m_wPlatform = other.m_wPlatform;
  m_dwClientVer = other.m_dwClientVer;
  m_dwAlloterVer = other.m_dwAlloterVer;
  m_servers = other.m_servers;
  m_dwSessionId = other.m_dwSessionId;
  m_wMessageId = other.m_wMessageId;
  m_xmppServer = other.m_xmppServer;
  m_audioServers = other.m_audioServers;
  m_contentServers = other.m_contentServers;
  m_nevaroServer = other.m_nevaroServer;
  m_cmsServer = other.m_cmsServer;
  m_strAudioGateway = other.m_strAudioGateway;
  m_strContentGateway = other.m_strContentGateway;
  m_nAudioIndex = other.m_nAudioIndex;
  m_nContentIndex = other.m_nContentIndex;
  m_dwSeed = other.m_dwSeed;
  m_strListPath = other.m_strListPath;
  m_nResult = other.m_nResult;
  m_strError = other.m_strError;
  m_nErrorCode = other.m_nErrorCode;
  m_strDomain = other.m_strDomain;
  m_strResource = other.m_strResource;
  m_nTimeOut = other.m_nTimeOut;
  m_nWait = other.m_nWait;
  m_nTime = other.m_nTime;
  m_nModel = other.m_nModel;
  m_nProxyModel = other.m_nProxyModel;
  m_strProxyHost = other.m_strProxyHost;
  m_nProxyPort = other.m_nProxyPort;
  m_strProxyUser = other.m_strProxyUser;
  m_strProxyPassword = other.m_strProxyPassword;
  m_strPlatform = other.m_strPlatform;
  m_strVersion = other.m_strVersion;
  m_strDefaultHost = other.m_strDefaultHost;
  m_nDefaultPort = other.m_nDefaultPort;
  m_strKey = other.m_strKey;
  return *this;
}

void AlloterList::SetModel(TransmitModel model) { m_nModel = model; }

void AlloterList::SetProxy(ProxyModel model, const char* host, int port, const char* user,
                           const char* password) {
  m_nProxyModel = model;
  m_strProxyHost = host ? host : "";
  m_nProxyPort = port;
  m_strProxyUser = user ? user : "";
  m_strProxyPassword = password ? password : "";
}

void AlloterList::SetError(int code, const char* text) {
  m_nErrorCode = code;
  m_strError = text ? text : "";
}

// Marks the answer as lacking a required value, the one failure that QueryByHttp asks again for.
// The 0 lets a caller pass the failure on in one statement.
int AlloterList::Missing() {
  m_missingSeen = true;
  SetError(ERR_MISSING, kTextFailed);
  return 0;
}

void AlloterList::Cancel() {
  // The flag is set before the lock is taken, and a query publishes its socket or client before it
  // checks the flag. So either this call finds the object to interrupt, or the query sees the flag
  // and stops.
  m_cancel = true;
  std::lock_guard<std::mutex> lock(m_httpMu);
  if (m_http) m_http->Reset();
  if (m_socket) m_socket->Shutdown();  // wakes the wait for the answer
}

// Sleeps in pieces of at most 50 ms so that a cancel is noticed soon. False means cancelled, true
// that the full time passed.
bool AlloterList::SleepCancellable(uint32_t ms) {
  Clock& clock = ProgramClock();
  const uint64_t end = clock.NowMs() + ms;
  for (;;) {
    if (Cancelled()) return false;
    uint64_t now = clock.NowMs();
    if (now >= end) return true;
    clock.SleepMs(uint32_t(std::min<uint64_t>(end - now, 50)));
  }
}

// ---------------------------------------------------------------------------
// The query.

int AlloterList::QueryServerInfo() {
  // A cancel belongs to one query; the flag left from an earlier one would end this one at once.
  m_cancel = false;
  int ok = m_nModel == TRANSMIT_TCP ? QueryByTcp() : QueryByHttp();
  // The transports return 0 on a cancel without setting an error, so it is set here. A query that
  // succeeded despite a late cancel keeps its result.
  if (!ok && Cancelled()) SetError(ERR_CONNECT, kTextFailed);
  return ok;
}

// The output is as long as the input, so out needs length bytes. A negative length counts as 0 and
// nothing is written to out.
void AlloterList::RC4Encode(const unsigned char* in, int length, unsigned char* out,
                            int* outLength) const {
  if (length < 0) length = 0;
  if (length > 0) Rc4Crypt(in, size_t(length), out, m_strKey);
  if (outLength) *outLength = length;
}

std::string AlloterList::BuildTcpFrame() const {
  std::string request = "<allot platform='" + m_strPlatform + "' ver='" + m_strVersion + "'/>";
  // The length goes unencoded and counts the body only: a request of 40 bytes gives the prefix 00
  // 00 00 28 and a frame of 44 bytes.
  std::string frame(4 + request.size(), '\0');
  const uint32_t n = uint32_t(request.size());
  PutBE32(reinterpret_cast<unsigned char*>(frame.data()), n);
  int outLen = 0;
  RC4Encode(reinterpret_cast<const unsigned char*>(request.data()), int(n),
            reinterpret_cast<unsigned char*>(&frame[4]), &outLen);
  return frame;
}

int AlloterList::QueryByTcp() {
  Socket sock;
  if (!sock.Create(SOCK_STREAM_TYPE)) {
    SetError(ERR_CONNECT, kTextConnect);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_httpMu);
    m_socket = &sock;
  }
  // Declared after sock and so destroyed before it: on each way out m_socket is cleared while the
  // socket still exists, and Cancel cannot reach a dead one.
  struct Detach {
    AlloterList* self;
    ~Detach() {
      std::lock_guard<std::mutex> lock(self->m_httpMu);
      self->m_socket = nullptr;
    }
  } detach{this};
  if (Cancelled()) return 0;
  tagAddr target;
  {
    std::lock_guard<std::mutex> lock(m_listMu);
    // The default server goes to the end of the list once; the query asks
    // the first entry (the servers of an earlier answer come first).
    bool listed = std::any_of(m_servers.begin(), m_servers.end(), [&](const tagAddr& a) {
      return a.port == m_nDefaultPort && m_strDefaultHost == a.host;
    });
    if (!listed) {
      tagAddr def;
      CopyHost(def.host, m_strDefaultHost.c_str());
      def.port = m_nDefaultPort;
      m_servers.push_back(def);
    }
    // A copy, so the lock can go before the connect. The list has at least the default server
    // here, which makes front() valid.
    target = m_servers.front();
  }
  const std::string frame = BuildTcpFrame();
  Clock& clock = ProgramClock();

  // Connect without blocking beyond the wait; a refused or unreachable
  // server sends nothing, and the wait below runs out.
  bool connected = ConnectWithin(sock.Handle(), target, m_cancel);
  // A request sent only in part is treated like a failed connect: the loop below waits out the
  // time and reports ERR_TIMEOUT.
  if (connected && sock.Send(frame.data(), int(frame.size())) != int(frame.size()))
    connected = false;

  // The reply: the 4-byte length, then that many bytes, across as many
  // segments as they come in, within the wait.
  const DWORD begin = GetTickCount();
  std::string reply;
  size_t need = 4;
  // need starts as the prefix size and grows once the prefix is in: a length of 100 makes it 104.
  // A length of 0 leaves it at 4, which ends the loop and hands ParseInfo an empty body.
  while (reply.size() < need) {
    if (Cancelled()) return 0;
    if (DWORD(GetTickCount() - begin) > kReplyWaitMs) {
      SetError(ERR_TIMEOUT, kTextTimeout);
      return 0;
    }
    if (!connected) {
      // Nothing can arrive, so only the cancel and the time-out are watched, in steps of 50 ms.
      clock.SleepMs(std::min<uint32_t>(kWaitSliceMs, 50));
      continue;
    }
    if (!sock.WaitReadable(clock.RealSliceMs(kWaitSliceMs))) continue;
    char buf[kMaxTcpReply];
    // Asks for no more than is still missing, so the prefix is complete at exactly 4 bytes and
    // nothing after the frame is read.
    const int n = sock.Receive(buf, int(std::min(sizeof buf, need - reply.size())));
    // Checked before n, because the shutdown made by Cancel also ends the receive and would
    // otherwise be reported as a bad reply.
    if (Cancelled()) return 0;
    if (n <= 0) {
      sock.Close();
      SetError(ERR_BAD_REPLY, kTextBadReply);
      return 0;
    }
    reply.append(buf, size_t(n));
    if (need == 4 && reply.size() >= 4) {
      const uint32_t len = GetBE32(reinterpret_cast<const unsigned char*>(reply.data()));
      // The body may have up to 4092 bytes. Testing len before the addition also keeps 4 + len
      // from overflowing.
      if (len > kMaxTcpReply - 4) {
        sock.Close();
        SetError(ERR_BAD_REPLY, kTextBadReply);
        return 0;
      }
      need = 4 + len;
    }
  }
  sock.Close();
  return ParseInfo(reply.data() + 4, int(reply.size() - 4));
}

int AlloterList::QueryByHttp() {
  const ServiceConfig& c = GetServiceConfig();
  const std::string path =
      "/alloter.xml?id=" + UrlEncode("278869@flm") + "&version=" + UrlEncode("1");
  const std::string realHost = c.allocHttpHost + ":" + std::to_string(c.allocHttpPort);
  std::string url;
  // Over WAP the URL names the gateway, and the real server travels in the X-Online-Host header
  // added below.
  if (m_nModel == TRANSMIT_WAP)
    url = "http://" + c.wapGatewayHost + ":" + std::to_string(c.wapGatewayPort) + path;
  else
    url = "http://" + realHost + path;

  CSimpleHttpClient http;
  {
    std::lock_guard<std::mutex> lock(m_httpMu);
    m_http = &http;
  }
  // Works as in QueryByTcp: m_http is cleared before the client on this stack is destroyed.
  struct Detach {
    AlloterList* self;
    ~Detach() {
      std::lock_guard<std::mutex> lock(self->m_httpMu);
      self->m_http = nullptr;
    }
  } detach{this};
  http.SetTimeout(30000);
  http.SetMaxReceive(1 << 20);

  for (int attempt = 0; attempt < kHttpTries; attempt++) {
    if (Cancelled()) return 0;
    http.ClearRequest();
    http.SetURL(url.c_str());
    http.SetType(HTTP_TYPE_GET);
    if (m_nModel == TRANSMIT_WAP) http.AddHeader("X-Online-Host", realHost.c_str());
    if (m_nProxyModel == PROXY_HTTP)
      http.SetProxy(m_strProxyHost.c_str(), m_nProxyPort, m_strProxyUser.c_str(),
                    m_strProxyPassword.c_str());
    // A failed transfer ends the query without a second try; the general text stands in when the
    // client gives none.
    if (!http.Process(nullptr, 0)) {
      if (Cancelled()) return 0;
      m_strError = http.GetLastError();
      if (http.GetStatusCode() != 0) m_nErrorCode = ERR_HTTP;
      m_nResult = 2;
      if (m_strError.empty()) m_strError = kTextFailed;
      return 0;
    }
    // Cleared for each try, so that only a Missing call made for this answer leads to another
    // request.
    m_missingSeen = false;
    if (ParseInfo(http.GetRecv(), http.GetRecvLength())) return 1;
    // Only an answer that lacked a required value is asked again (not one
    // that failed otherwise, whatever code an earlier query left).
    if (!m_missingSeen) return 0;
    http.ResetConnect();
    // The pause falls only between tries, not after the last one; a cancel during it ends the
    // query.
    if (attempt + 1 < kHttpTries && !SleepCancellable(kHttpRetryPauseMs)) return 0;
  }
  if (m_strError.empty()) SetError(ERR_CONNECT, kTextFailed);
  return 0;
}

// ---------------------------------------------------------------------------
// Getters.

void AlloterList::GetXMPPServerInfo(char* host, int& port) const {
  std::lock_guard<std::mutex> lock(m_listMu);
  // As in the other getters, host needs room for 128 bytes, and a null host asks for the port
  // alone.
  if (host) CopyHost(host, m_xmppServer.host);
  port = m_xmppServer.port;
}

namespace {
// The caller must hold m_listMu. An index outside the list returns 0 and leaves host and port as
// they were.
int EntryOf(const std::vector<AlloterList::tagAddr>& list, int index, char* host, int& port) {
  if (index < 0 || size_t(index) >= list.size()) return 0;
  if (host) CopyHost(host, list[size_t(index)].host);
  port = list[size_t(index)].port;
  return 1;
}
}  // namespace

int AlloterList::GetAudioServerInfo(int index, char* host, int& port) const {
  std::lock_guard<std::mutex> lock(m_listMu);
  return EntryOf(m_audioServers, index, host, port);
}

int AlloterList::GetContentInfo(int index, char* host, int& port) const {
  std::lock_guard<std::mutex> lock(m_listMu);
  return EntryOf(m_contentServers, index, host, port);
}

int AlloterList::GetAudioServerInfo(char* host, int& port) const {
  std::lock_guard<std::mutex> lock(m_listMu);
  // Uses the current index, which is range-checked like a caller's, so an empty list gives 0.
  return EntryOf(m_audioServers, m_nAudioIndex, host, port);
}

int AlloterList::GetContentInfo(char* host, int& port) const {
  std::lock_guard<std::mutex> lock(m_listMu);
  return EntryOf(m_contentServers, m_nContentIndex, host, port);
}

void AlloterList::GetCMSServer(char* host, int& port) const {
  std::lock_guard<std::mutex> lock(m_listMu);
  if (host) CopyHost(host, m_cmsServer.host);
  port = m_cmsServer.port;
}

void AlloterList::GetNevaroServer(char* host, int& port) const {
  std::lock_guard<std::mutex> lock(m_listMu);
  if (host) CopyHost(host, m_nevaroServer.host);
  port = m_nevaroServer.port;
}

// Gives the current number and then moves on; after 65535 the count goes back to 0. No lock is
// taken here.
unsigned short AlloterList::GetMessageID() { return m_wMessageId++; }

// count is the number of random bytes, not the buffer size: the hex text takes 2 * count + 1
// bytes, so 16 needs 33. A count of 0 or less writes an empty string.
void AlloterList::GetKey(char* buffer, int count) {
  if (!buffer) return;
  if (count < 0) count = 0;
  std::string bytes(size_t(count), '\0');
  if (count > 0 && !SecureRandom(bytes.data(), bytes.size())) {
    std::random_device rd;  // the system's generator by another road
    for (char& b : bytes) b = char(rd());
  }
  const std::string hex = HexLower(bytes);
  memcpy(buffer, hex.c_str(), hex.size() + 1);
}
