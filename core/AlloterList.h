// The allocation client: before every XMPP session it asks the service's
// allocation server for the XMPP, voice, attachment, content-page and
// location servers, the session id and the seed, over TCP (RC4-enciphered
// request, length-prefixed frames) or HTTP (a plain GET, directly, through an
// HTTP proxy or through the operator's gateway). It also keeps a small
// binary list of allocation servers and offers a UDP form of the query.
//
// The XMPP engine owns one object, sets the mode and proxy, runs
// QueryServerInfo on its own thread and reads the results; the main program
// reads the servers, session id, message ids and transfer keys after the
// login. Cancel() (any thread) ends a running query early.
//
// Errors: codes 1000-1006 with the texts below, result 0 ok, 1 warning,
// 2 error. Nothing is reset between queries: a failed query leaves the last
// good answer's servers, session id and seed in place.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Types.h"

struct iks_struct;
typedef struct iks_struct iks;
class CSimpleHttpClient;
class Socket;

// Connection mode: 0 TCP; 2 HTTP through the operator's gateway; any other
// value direct HTTP.
using TransmitModel = int;
constexpr TransmitModel TRANSMIT_TCP = 0;
constexpr TransmitModel TRANSMIT_HTTP = 1;
constexpr TransmitModel TRANSMIT_WAP = 2;

// Proxy mode: 1 an HTTP proxy with host, port, user and password; other
// values no proxy. The proxy applies to the HTTP road only.
using ProxyModel = int;
constexpr ProxyModel PROXY_NONE = 0;
constexpr ProxyModel PROXY_HTTP = 1;

class AlloterList {
 public:
  // An address: NUL-terminated host text (at most 127 bytes) and a port;
  // also the record of the server-list file.
  struct tagAddr {
    char host[128] = {0};
    int port = 0;
  };

  // Error codes.
  static constexpr int ERR_LIST_FILE_MISSING = 1000;  // "服务器分配文件不存在！"
  static constexpr int ERR_LIST_FILE_BAD = 1001;      // "服务器分配文件有误！"
  static constexpr int ERR_BAD_REPLY = 1002;          // "分配服务器应答数据非法！"
  static constexpr int ERR_TIMEOUT = 1003;            // "连接分配服务器超时！"
  static constexpr int ERR_CONNECT = 1004;            // "连接分配服务器失败！" / "服务器分配失败！"
  static constexpr int ERR_MISSING = 1005;            // "服务器分配失败！"
  static constexpr int ERR_HTTP = 1006;               // the HTTP client's text

  AlloterList();
  ~AlloterList();
  AlloterList(const AlloterList& other);
  AlloterList& operator=(const AlloterList& other);

  // Setup.
  void SetModel(TransmitModel model);
  void SetProxy(ProxyModel model, const char* host, int port, const char* user,
                const char* password);

  // The query: 1 when an answer was received and accepted, 0 on failure.
  // Blocks the calling thread (TCP: up to 10 s of the program clock plus the
  // connect; HTTP: up to two requests and a 500 ms pause; plus the seed
  // search).
  int QueryServerInfo();
  // Any thread: a running query (its waits, its HTTP request, its seed
  // search) ends soon with failure. A query started later is not affected.
  void Cancel();

  // Results read by the XMPP library.
  int GetResult() const { return m_nResult; }
  const char* GetError() const { return m_strError.c_str(); }
  int GetErrorCode() const { return m_nErrorCode; }
  void GetXMPPServerInfo(char* host, int& port) const;
  unsigned long GetSessionID() const { return m_dwSessionId; }
  unsigned long GetSeed() const { return m_dwSeed; }
  int GetTimeOut() const { return m_nTimeOut; }

  // Results read by the main program.
  int GetAudioServer() const { return m_nAudioIndex; }
  int GetContentServer() const { return m_nContentIndex; }
  // 1 and the entry when 0 <= index < count; else 0, outputs untouched.
  // host: a buffer of at least 128 bytes.
  int GetAudioServerInfo(int index, char* host, int& port) const;
  int GetContentInfo(int index, char* host, int& port) const;
  // The entry at the chosen index (0 when that index lies outside the list).
  int GetAudioServerInfo(char* host, int& port) const;
  int GetContentInfo(char* host, int& port) const;
  const char* GetAudioGateway() const { return m_strAudioGateway.c_str(); }
  const char* GetContentGateway() const { return m_strContentGateway.c_str(); }
  void GetCMSServer(char* host, int& port) const;
  void GetNevaroServer(char* host, int& port) const;
  // The message id counter: 1000 first, then 1001 ...; wraps 65535 -> 0.
  unsigned short GetMessageID();
  // count random bytes (the system's secure source) as 2 * count lower-case
  // hex digits and a NUL into buffer (2 * count + 1 bytes). Null: nothing.
  void GetKey(char* buffer, int count);
  // From the HTTP answer; nothing in the program reads them.
  const char* GetDomain() const { return m_strDomain.c_str(); }
  const char* GetResource() const { return m_strResource.c_str(); }
  int GetWait() const { return m_nWait; }
  int GetTime() const { return m_nTime; }

  // The server-list file and list editing.
  int Load(const char* path);
  int Save();
  int SaveTo(const char* path);
  void AddServer(const char* host, int port);
  void GetServerAddr(int index, char* host, int& port) const;
  void DeleteServer(int index);
  int GetServerCount() const;
  unsigned short GetProtocolVer() const { return m_wProtocolVer; }
  void SetProtocolVer(unsigned short v) { m_wProtocolVer = v; }
  unsigned short GetPlatform() const { return m_wPlatform; }
  void SetPlatform(unsigned short v) { m_wPlatform = v; }
  unsigned short GetClientVer() const { return uint16_t(m_dwClientVer); }
  void SetClientVer(unsigned short v) { m_dwClientVer = v; }
  unsigned short GetAlloterVer() const { return uint16_t(m_dwAlloterVer); }
  void SetAlloterVer(unsigned short v) { m_dwAlloterVer = v; }
  // The UDP query to every listed server: 1 when an answer from one of them
  // was received and accepted.
  int QueryServerInfoByUDP();

  // Protocol steps (also used by the tests).
  // RC4 with a fresh key schedule from the allocation key; out may be in.
  void RC4Encode(const unsigned char* in, int length, unsigned char* out, int* outLength) const;
  // The request frame of the TCP road: 4-byte big-endian length + RC4 bytes.
  std::string BuildTcpFrame() const;
  // The 12-byte UDP request (big-endian versions).
  std::string BuildUdpRequest() const;
  // Deciphers (TCP model) and parses an answer; runs the TCP or the HTTP
  // reader. 0 when it is not XML (code and text unchanged).
  int ParseInfo(const char* text, int length);
  int ParseUDPInfo(iks* root);  // the TCP reader
  int ParseWAPInfo(iks* root);  // the HTTP reader
  // One address item at text (text runs to the end of the whole attribute):
  // "host:port" when the item (up to the next blank) holds a ':', else 12
  // packed hexadecimal digits (four address bytes, then the port) when at
  // least 12 characters are left; otherwise, or for a host over 127 bytes,
  // the record stays as it was. Returns 1 when the record was read.
  static int GetAddrInfo(const char* text, tagAddr& record);
  // An address list: one record per blank-separated item.
  static std::vector<tagAddr> GetAddrList(const char* text);
  static bool GetShaStr(const char* text, unsigned char bytes[20]);

 private:
  int QueryByTcp();
  int QueryByHttp();
  int GetServerInfo(iks* element, const char* name, int& index, std::vector<tagAddr>& list,
                    std::string& gateway);
  int GetAlloters(iks* root);
  // The location server ("nevaro") and the content gateway ("cms"), each
  // read when its element is there.
  int GetOptionalServers(iks* root);
  int GetSeed(iks* element);
  int GetValue(iks* element, const char* name, std::string& out);
  int Missing();
  void SetError(int code, const char* text);
  bool SleepCancellable(uint32_t ms);
  bool Cancelled() const { return m_cancel.load(); }

  // Members, in the order of the service's object.
  uint16_t m_wProtocolVer = 0;
  uint16_t m_wPlatform = 0;
  uint32_t m_dwClientVer = 0;
  uint32_t m_dwAlloterVer = 0;
  std::vector<tagAddr> m_servers;
  uint32_t m_dwSessionId = 0;
  uint16_t m_wMessageId = 1000;
  tagAddr m_xmppServer;
  std::vector<tagAddr> m_audioServers;
  std::vector<tagAddr> m_contentServers;
  tagAddr m_nevaroServer;
  tagAddr m_cmsServer;
  std::string m_strAudioGateway;
  std::string m_strContentGateway;
  int m_nAudioIndex = 0;
  int m_nContentIndex = 0;
  uint32_t m_dwSeed = 0;
  std::string m_strListPath;
  int m_nResult = 0;
  std::string m_strError;
  int m_nErrorCode = 0;
  std::string m_strDomain;
  std::string m_strResource;
  int m_nTimeOut = 300;
  int m_nWait = 0;
  int m_nTime = 0;
  TransmitModel m_nModel = TRANSMIT_TCP;
  ProxyModel m_nProxyModel = PROXY_NONE;
  std::string m_strProxyHost;
  int m_nProxyPort = 0;
  std::string m_strProxyUser;
  std::string m_strProxyPassword;
  std::string m_strPlatform = "0";
  std::string m_strVersion = "3.14";
  std::string m_strDefaultHost;
  int m_nDefaultPort = 7340;
  std::string m_strKey;

  // Not part of the copied state.
  mutable std::mutex m_listMu;  // the lists and addresses the UI thread reads
  std::atomic<bool> m_cancel{false};
  std::mutex m_httpMu;
  CSimpleHttpClient* m_http = nullptr;  // the running HTTP request, for Cancel
  Socket* m_socket = nullptr;           // the running TCP query's socket, for Cancel
  bool m_missingSeen = false;           // this parse lacked a required value
};
