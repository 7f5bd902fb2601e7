/*
 * Renders one AllocAnswer as XML and serves it over TCP, HTTP and UDP. Each road takes mu_, gets
 * the answer through NextAnswerLocked and renders it with TcpXml or HttpXml before letting go, so
 * a setter affects the requests that take the lock after it. TCP and UDP encipher the document
 * with key_; TCP also frames it and can spoil the exchange as mode_ asks.
 */
#include "tests/fakes/alloc/FakeAllocator.h"

#include "core/Crypto.h"
#include "core/ServiceConfig.h"
#include "platform/Random.h"
#include "platform/Types.h"

namespace fakes {

std::string Rc4(std::string_view data, std::string_view key) { return Rc4Crypt(data, key); }

std::string Sha1Bytes(std::string_view data) { return Sha1Raw(data); }

std::string Sha1HexOf(std::string_view data) { return Sha1Hex(data); }

// Fills only the first three "%d"; a fourth one and other percent signs are copied as they stand.
// The cast to int32_t turns values above 0x7FFFFFFF negative, so 0xFFFFFFFF is written as -1. The
// template "%d/%d/%d" with 1100, 1000 and 1200 gives "1100/1000/1200".
std::string PuzzleText(const std::string& tmpl, uint32_t candidate, uint32_t min, uint32_t max) {
  const int32_t values[3] = {int32_t(candidate), int32_t(min), int32_t(max)};
  std::string out;
  int next = 0;
  for (size_t i = 0; i < tmpl.size(); i++) {
    if (tmpl[i] == '%' && i + 1 < tmpl.size() && tmpl[i + 1] == 'd' && next < 3) {
      out += std::to_string(values[next++]);
      i++;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

// The prefix counts the payload but not itself: five bytes give 00 00 00 05 and a frame of nine
// bytes.
std::string BigEndianFrame(std::string_view bytes) {
  std::string out(4, '\0');
  PutBE32(reinterpret_cast<unsigned char*>(out.data()), uint32_t(bytes.size()));
  out.append(bytes);
  return out;
}

// ---------------------------------------------------------------------------

namespace {
// The value is not escaped, so well-formed XML needs values without apostrophes, ampersands or
// angle brackets.
std::string Attr(const char* name, const std::string& value) {
  return " " + std::string(name) + "='" + value + "'";
}
// Lower case without leading zeros: 0x1A2B3C4D becomes "1a2b3c4d" and 0 becomes "0".
std::string HexOf(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%x", v);
  return buf;
}
std::string ServerElement(const char* name, const std::string& index, const std::string& ips,
                          const std::string& gw) {
  std::string e = "<" + std::string(name);
  if (!index.empty()) e += Attr("i", index);
  if (!ips.empty()) e += Attr("ip", ips);
  if (!gw.empty()) e += Attr("gw", gw);
  return e + "/>";
}
}  // namespace

// Works the puzzle from its solution: the seed goes into the hashed text, but only the bounds and
// the digest are sent, so the client has to search. With the defaults, counting up from 1000
// reaches the seed 1100 at the 101st candidate.
std::string AllocAnswer::HashXml() const {
  if (!withHash) return "";
  std::string tmpl = puzzleTemplate.empty() ? GetServiceConfig().puzzleTemplate : puzzleTemplate;
  std::string hash = hashOverride.empty() ? Sha1HexOf(PuzzleText(tmpl, seed, hashMin, hashMax))
                                          : hashOverride;
  return "<hash" + Attr("min", std::to_string(hashMin)) + Attr("max", std::to_string(hashMax)) +
         Attr("hash", hash) + "/>";
}

std::string AllocAnswer::TcpXml() const {
  std::string x = "<alloter";
  if (!result.empty()) x += Attr("result", result);
  x += ">";
  if (!message.empty()) x += "<message>" + message + "</message>";
  if (withSession) {
    x += "<session" + Attr("id", HexOf(sessionId));
    if (!xmppServer.empty()) x += Attr("server", xmppServer);
    if (!timer.empty()) x += Attr("timer", timer);
    x += "/>";
  }
  if (withAudio) x += ServerElement("a", audioIndex, audioIps, audioGw);
  if (withContent) x += ServerElement("c", contentIndex, contentIps, contentGw);
  x += HashXml();
  if (!allotersIps.empty())
    x += "<alloters" + Attr("version", allotersVersion) + Attr("ip", allotersIps) + "/>";
  if (!nevaroIp.empty()) x += "<nevaro" + Attr("ip", nevaroIp) + "/>";
  if (!cmsGw.empty()) x += "<cms" + Attr("gw", cmsGw) + "/>";
  return x + "</alloter>";
}

std::string AllocAnswer::HttpXml() const {
  std::string x = "<alloter>";
  if (withHost) {
    std::string host = xmppServer, port;
    size_t colon = xmppServer.find(':');
    if (colon != std::string::npos) {
      host = xmppServer.substr(0, colon);
      port = xmppServer.substr(colon + 1);
    }
    x += "<host>";
    x += "<ip>" + host + "</ip>";
    x += "<port>" + port + "</port>";
    x += "<domain>" + domain + "</domain>";
    x += "<resource>" + resource + "</resource>";
    if (!timer.empty()) x += "<timeout>" + timer + "</timeout>";
    x += "<wait>" + wait + "</wait>";
    x += "<time>" + time + "</time>";
    // The hash sits inside host here, whereas TcpXml puts it under the root, so withHost = false
    // drops the puzzle from the HTTP document too.
    x += HashXml();
    x += "</host>";
  }
  if (withSession) x += "<session" + Attr("id", HexOf(sessionId)) + "/>";
  if (withAudio) x += ServerElement("a", audioIndex, audioIps, audioGw);
  if (withContent) x += ServerElement("c", contentIndex, contentIps, contentGw);
  if (!nevaroIp.empty()) x += "<nevaro" + Attr("ip", nevaroIp) + "/>";
  if (!cmsGw.empty()) x += "<cms" + Attr("gw", cmsGw) + "/>";
  return x + "</alloter>";
}

// ---------------------------------------------------------------------------

FakeAllocator::FakeAllocator(std::string rc4Key) : FakeAllocator(std::move(rc4Key), 0, 0) {}

FakeAllocator::FakeAllocator(std::string rc4Key, int tcpPort, int httpPort)
    : key_(rc4Key.empty() ? GetServiceConfig().allocRc4Key : rc4Key),
      http_(httpPort),
      tcp_([this](TcpConn& c) { ServeTcp(c); }, tcpPort) {
  http_.On("GET", "/alloter.xml", [this](const HttpRequest&) {
    std::lock_guard<std::mutex> lock(mu_);
    // Returns before NextAnswerLocked, so an error reply does not use up a fresh session id.
    if (httpStatus_ != 200) return HttpReply::Text(httpStatus_, "error");
    return HttpReply::Text(200, NextAnswerLocked().HttpXml(), "text/xml");
  });
  // The responder's thread is already running at this point; a datagram that arrives before the
  // handler is set is recorded but gets no reply.
  udp_.SetHandler([this](const std::string&) {
    std::lock_guard<std::mutex> lock(mu_);
    return std::vector<UdpReply>{{Rc4(NextAnswerLocked().TcpXml(), key_)}};
  });
}

// The servers stop while mu_, key_ and answer_, which their callbacks use, still exist.
FakeAllocator::~FakeAllocator() {
  tcp_.Stop();
  udp_.Stop();
  http_.Stop();
}

void FakeAllocator::SetAnswer(const AllocAnswer& answer) {
  std::lock_guard<std::mutex> lock(mu_);
  answer_ = answer;
}

AllocAnswer FakeAllocator::Answer() const {
  std::lock_guard<std::mutex> lock(mu_);
  return answer_;
}

void FakeAllocator::SetFreshSessions(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  freshSessions_ = on;
}

// Stores the new id in answer_ itself, which lets the next call rule it out. The result refers to
// answer_, so a caller must finish rendering it before releasing mu_.
const AllocAnswer& FakeAllocator::NextAnswerLocked() {
  if (freshSessions_) {
    // Zero makes the loop draw at least once; it draws again on a zero or on the id issued last.
    uint32_t id = 0;
    while (id == 0 || id == answer_.sessionId) id = SecureRandom32();
    answer_.sessionId = id;
  }
  return answer_;
}

void FakeAllocator::SetTcpMode(TcpMode mode) {
  std::lock_guard<std::mutex> lock(mu_);
  mode_ = mode;
}

// Also switches the mode. The bytes stay in raw_ when SetTcpMode picks another mode, so going back
// to Raw sends them again.
void FakeAllocator::SetTcpRaw(std::string bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  mode_ = TcpMode::Raw;
  raw_ = std::move(bytes);
}

void FakeAllocator::SetHttpStatus(int status) {
  std::lock_guard<std::mutex> lock(mu_);
  httpStatus_ = status;
}

std::vector<std::string> FakeAllocator::TcpRequests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return tcpRequests_;
}

std::vector<std::string> FakeAllocator::TcpFrames() const {
  std::lock_guard<std::mutex> lock(mu_);
  return tcpFrames_;
}

void FakeAllocator::ServeTcp(TcpConn& conn) {
  TcpMode mode;
  std::string raw, reply;
  {
    // Mode, raw bytes and reply are taken under one lock, so the connection is served from one
    // consistent state. Setters called during the reads below affect later connections only.
    std::lock_guard<std::mutex> lock(mu_);
    mode = mode_;
    raw = raw_;
    reply = NextAnswerLocked().TcpXml();
  }
  if (mode == TcpMode::CloseOnly) return;
  std::string prefix;
  if (!conn.ReadExact(4, prefix)) return;
  uint32_t n = GetBE32(reinterpret_cast<const unsigned char*>(prefix.data()));
  std::string cipher;
  // A declared length above 65536 or a body cut short ends the connection with nothing recorded
  // and nothing sent.
  if (n > 65536 || !conn.ReadExact(n, cipher)) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    tcpFrames_.push_back(prefix + cipher);
    tcpRequests_.push_back(Rc4(cipher, key_));
  }
  std::string frame = BigEndianFrame(Rc4(reply, key_));
  switch (mode) {
    case TcpMode::Normal:
      conn.Send(frame);
      break;
    case TcpMode::Split: {
      // The length and a few bytes, then the middle, then the rest.
      size_t a = std::min<size_t>(6, frame.size());
      // The first piece is the prefix and two enciphered bytes. A 100-byte frame gives a = 6 and b
      // = 56, hence pieces of 6, 50 and 44 bytes; the min calls keep both cuts inside a short
      // frame.
      size_t b = std::min(frame.size(), a + frame.size() / 2);
      conn.Send(frame.substr(0, a));
      SleepRealMs(30);
      conn.Send(frame.substr(a, b - a));
      SleepRealMs(30);
      conn.Send(frame.substr(b));
      break;
    }
    case TcpMode::Silent:
      conn.WaitPeerClosed(60000);
      return;
    // Three bytes end the answer inside the 4-byte length prefix, so the client never learns the
    // length.
    case TcpMode::Short:
      conn.Send(frame.substr(0, 3));
      break;
    case TcpMode::Raw:
      conn.Send(raw);
      break;
    case TcpMode::CloseOnly:
      break;
  }
  conn.ShutdownWrite();
  conn.WaitPeerClosed(2000);
}

}  // namespace fakes
