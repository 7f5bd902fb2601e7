// The fake location and social service: its allocation step, the login with
// the seed puzzle, the address table and every query's answer, over HTTP/1.1
// on 127.0.0.1.
//
//   fakes::FakeNevaroService nv;
//   client.SetNevaroServer("127.0.0.1", nv.port());
//   client.Connect("10001", "secret");
//   nv.WaitForCount("login", 1);
//
// Roads, by name ("allot" is POST /api/mobile/allot.dll; every other name is
// POST /nv/<name>, and the address table names them with this server's
// address): "allot" and "portrait" are plain XML both ways; "login",
// "keepalive", "unreadflag", "location", "around", "findcity" and "taglist"
// carry RC4 bodies (the service's key) both ways and "?MURSID=<session>".
//
// Each allocation opens a new session ("S1", "S2", ...). A login or query
// whose MURSID is not a live session gets 412 with an empty body. A login
// whose hash is not the puzzle's seed (lower-case hex) is refused with
// result "Error" code 9. Otherwise the road answers the next one-shot step
// pushed for it, or its default answer (see DefaultAnswer).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/fakes/FakeHttpServer.h"

namespace fakes {

// UTF-8 text from a u8 literal.
inline std::string U8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

// One answer of a road.
struct NevaroStep {
  int status = 200;
  std::string body;    // plain XML (UTF-8); enciphered on RC4 roads unless raw
  bool raw = false;    // the body goes out exactly as given
  bool hang = false;   // never answer (silence)
  bool drop = false;   // close without answering
  int delayMs = 0;     // real milliseconds before answering
  long cutBodyAfter = -1;  // announce the whole body, send this many bytes

  static NevaroStep Xml(std::string body) {
    NevaroStep s;
    s.body = std::move(body);
    return s;
  }
  static NevaroStep Status(int status) {
    NevaroStep s;
    s.status = status;
    return s;
  }
  static NevaroStep Silence() {
    NevaroStep s;
    s.hang = true;
    return s;
  }
  static NevaroStep Raw(std::string bytes) {
    NevaroStep s;
    s.body = std::move(bytes);
    s.raw = true;
    return s;
  }
};

// One request the service received.
struct NevaroRecord {
  std::string name;         // road name
  std::string sessionId;    // its MURSID ("" when none)
  std::string body;         // deciphered on RC4 roads
  std::string contentType;
  uint64_t clockMs = 0;     // program clock when it arrived
};

// The allocation answer.
struct NevaroAllotSettings {
  std::string result = "Ok";
  std::string message;          // UTF-8; "" leaves the element out
  std::string timer = "300";    // "" leaves the attribute out
  bool withId = true;
  bool withHash = true;
  uint32_t hashMin = 100;
  uint32_t hashMax = 400;
  uint32_t seed = 333;
  std::string omit;             // an entry left out of the table ("dict", "CMS/home", ...)
  std::string webHost;          // host of the WEB and CMS entries ("" : 127.0.0.1)
};

// The login answer when the session and hash are right.
struct NevaroLoginSettings {
  std::string result = "Ok";
  std::string code;             // "" leaves the attribute out
  std::string message;          // UTF-8
};

class FakeNevaroService {
 public:
  FakeNevaroService();
  // On this port (0: ephemeral).
  explicit FakeNevaroService(int port);
  ~FakeNevaroService();
  FakeNevaroService(const FakeNevaroService&) = delete;
  FakeNevaroService& operator=(const FakeNevaroService&) = delete;

  int port() const { return http_.port(); }
  FakeHttpServer& http() { return http_; }

  // The address-table entry of a road or page ("login", "WEB/myspace",
  // "CMS/home", ...).
  std::string Entry(const std::string& name) const;
  // The photo address of the table: the fake transfer server's (its
  // PhotoUrl()); until set, a road of this fake.
  void SetPhotoAddress(const std::string& url);
  // The address the table names for an entry ("CMS/home" ...), in place of
  // a road or page of this fake: the development service names the pages of
  // its content server so.
  void SetEntryAddress(const std::string& name, const std::string& address);

  void SetAllot(const NevaroAllotSettings& s);
  NevaroAllotSettings Allot() const;
  void SetLogin(const NevaroLoginSettings& s);
  // The default answer of a road, replacing the built-in one.
  void SetAnswer(const std::string& name, const NevaroStep& step);
  // A one-shot answer, used before the default (in push order).
  void Push(const std::string& name, const NevaroStep& step);
  // Ends every session issued so far: their requests get 412.
  void ExpireSessions();
  // The last session issued ("" before any).
  std::string SessionId() const;

  std::vector<NevaroRecord> Records(const std::string& name = "") const;
  size_t Count(const std::string& name) const;
  // Waits (real time) until the road has at least n requests.
  bool WaitForCount(const std::string& name, size_t n, int waitMs = kStateWaitMs) const;

  // The built-in answers (plain UTF-8 XML): "location", "unreadflag",
  // "findcity", "taglist", "around", "portrait"; "keepalive" is empty.
  static std::string DefaultAnswer(const std::string& name);
  // The allocation document for these settings and session.
  std::string AllotXml(const NevaroAllotSettings& s, const std::string& sessionId) const;
  static bool IsEnciphered(const std::string& name);

 private:
  HttpReply Serve(const HttpRequest& rq);
  HttpReply Reply(const std::string& name, const NevaroStep& step) const;

  std::string key_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  NevaroAllotSettings allot_;
  std::string photoAddress_;
  std::map<std::string, std::string> entryAddresses_;
  NevaroLoginSettings login_;
  std::map<std::string, NevaroStep> answers_;
  std::map<std::string, std::deque<NevaroStep>> pushed_;
  std::set<std::string> live_;  // sessions whose requests are answered
  std::map<std::string, uint32_t> seeds_;
  int sessions_ = 0;
  std::string lastSession_;
  std::vector<NevaroRecord> records_;
  FakeHttpServer http_;  // last: serves once everything above exists
};

}  // namespace fakes
