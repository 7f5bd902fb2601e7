// The fake allocation server: the same answer over its three roads.
//
//  * TCP: reads a 4-byte big-endian length and that many RC4 bytes (the
//    request, deciphered and recorded), answers a 4-byte big-endian length
//    and the RC4-enciphered reply document, then closes. TcpMode picks a
//    fault instead.
//  * HTTP: GET /alloter.xml answers the reply document in plain text (a
//    FakeHttpServer: add routes or faults through http()).
//  * UDP: a 12-byte request (recorded) is answered with one datagram, the
//    RC4-enciphered reply document (no length prefix).
//
// The reply documents come from AllocAnswer, written here from the service's
// formats, with the hash puzzle computed by OpenSSL's SHA-1.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/FakeNet.h"
#include "tests/fakes/UdpResponder.h"

namespace fakes {

// RC4 with a fresh key schedule (the program's Rc4Crypt, which has its own
// known-answer tests); enciphers and deciphers.
std::string Rc4(std::string_view data, std::string_view key);
// SHA-1 (Sha1Raw, Sha1Hex): 20 raw bytes, or 40 lower-case hex digits.
std::string Sha1Bytes(std::string_view data);
std::string Sha1HexOf(std::string_view data);
// The puzzle text: the template's three "%d" filled with candidate, min and
// max as signed decimal numbers.
std::string PuzzleText(const std::string& tmpl, uint32_t candidate, uint32_t min, uint32_t max);
// 4-byte big-endian length prefix + bytes.
std::string BigEndianFrame(std::string_view bytes);

// The content of one allocation answer. Empty texts leave their attribute
// or element out, so that tests can build incomplete answers.
struct AllocAnswer {
  // TCP/UDP: root attribute "result" and the "message" child.
  std::string result = "Ok";
  std::string message;  // UTF-8

  uint32_t sessionId = 0x1A2B3C4D;
  std::string xmppServer = "127.0.0.1:5222";  // session@server (TCP) or host/ip+port (HTTP)
  std::string timer = "300";                  // session@timer / host/timeout
  bool withSession = true;

  std::string audioIndex = "0";
  std::string audioIps = "10.0.0.1:7001 10.0.0.2:7002";
  std::string audioGw = "10.0.0.9:7009";
  bool withAudio = true;
  std::string contentIndex = "1";
  std::string contentIps = "10.0.1.1:8001 10.0.1.2:8002";
  std::string contentGw = "10.0.1.9:8009";
  bool withContent = true;

  // The hash puzzle: the seed is written into it (when in [min, max] the
  // client finds it; otherwise nothing matches).
  bool withHash = true;
  uint32_t hashMin = 1000;
  uint32_t hashMax = 1200;
  uint32_t seed = 1100;
  std::string hashOverride;  // non-empty: sent as @hash as it stands

  // TCP only: alloters element ("" leaves it out).
  std::string allotersIps;
  std::string allotersVersion = "7";

  std::string nevaroIp = "127.0.0.1:7500";  // "" leaves the element out
  std::string cmsGw = "127.0.0.1:7600";     // "" leaves the element out

  // HTTP only: host children.
  std::string domain = "mur";
  std::string resource = "win";  // UTF-8
  std::string wait = "15";
  std::string time = "5f5e100";
  bool withHost = true;

  std::string puzzleTemplate;  // "" : the configured template

  // The reply documents (UTF-8 XML).
  std::string TcpXml() const;
  std::string HttpXml() const;
  std::string HashXml() const;
};

class FakeAllocator {
 public:
  enum class TcpMode {
    Normal,     // frame of the answer at once
    Split,      // the frame in three writes, 30 ms apart
    Silent,     // read the request, answer nothing, hold the connection
    Short,      // answer 3 bytes, then close
    CloseOnly,  // close without answering
    Raw,        // send SetTcpRaw's bytes as they stand, then close
  };

  // rc4Key / puzzle template "" : the configured ones (ServiceConfig).
  explicit FakeAllocator(std::string rc4Key = "");
  // The TCP and HTTP roads on these ports (0: ephemeral), as a program that
  // is configured by port numbers needs them.
  FakeAllocator(std::string rc4Key, int tcpPort, int httpPort);
  ~FakeAllocator();

  int tcpPort() const { return tcp_.port(); }
  int httpPort() const { return http_.port(); }
  int udpPort() const { return udp_.port(); }
  FakeHttpServer& http() { return http_; }
  UdpResponder& udp() { return udp_; }
  TcpServer& tcp() { return tcp_; }

  // The answer every road gives (HTTP: unless a route of http() overrides).
  void SetAnswer(const AllocAnswer& answer);
  AllocAnswer Answer() const;
  // On: each answer given issues a session id of its own (random, never 0,
  // never the one issued just before), as a real service does for each
  // login; Answer() then holds the last one issued.
  void SetFreshSessions(bool on);
  void SetTcpMode(TcpMode mode);
  void SetTcpRaw(std::string bytes);
  // Answer HTTP with this status (200: the document).
  void SetHttpStatus(int status);

  // What came: TCP requests deciphered, UDP datagrams raw, HTTP requests.
  std::vector<std::string> TcpRequests() const;
  std::vector<std::string> TcpFrames() const;  // raw frames, prefix included
  int HttpRequestCount() const { return int(http_.RequestCount()); }

  const std::string& key() const { return key_; }

 private:
  void ServeTcp(TcpConn& conn);
  // The answer for one request (a fresh session id when asked); mu_ held.
  const AllocAnswer& NextAnswerLocked();

  std::string key_;
  mutable std::mutex mu_;
  AllocAnswer answer_;
  TcpMode mode_ = TcpMode::Normal;
  std::string raw_;
  int httpStatus_ = 200;
  bool freshSessions_ = false;
  std::vector<std::string> tcpRequests_;
  std::vector<std::string> tcpFrames_;
  FakeHttpServer http_;
  UdpResponder udp_;
  TcpServer tcp_;  // last: accepts once everything above exists
};

}  // namespace fakes
