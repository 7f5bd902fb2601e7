// The service's XMPP server as seen over HTTP polling, scripted, on
// FakeHttpServer (127.0.0.1, ephemeral port). The same server plays the
// HTTP allocation endpoint, the operator's gateway and an HTTP proxy (see
// FakeHttpServer), so one object is the whole service of an HTTP login:
//
//   GET  /alloter.xml          the allocation answer (AllocAnswer::HttpXml)
//   GET  /login-sid.xml        jid=user@domain/resource&pass=password:
//                              a sid (with or without the auth answer), a
//                              refusal, garbage or a fault (LoginMode)
//   GET  /cache.xml?sid=       the stanzas queued for the session as one
//                              envelope, or a fault (PollMode, a script)
//   POST /raw.xml?sid=         one envelope; recorded when taken, or failed
//                              on demand
//   GET  /logout-sid.xml       recorded
//   POST /pub/preregister.xml  the registration component: answers from a
//                              script, in order
//   GET  /pub/getmobile.xml    the mobile look-up: a fixed answer
//
// Every request is recorded with the program-clock time of its arrival, so
// that tests running on a test clock can measure the spacing of polls. It
// builds its own bytes and never calls the client's code.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/alloc/FakeAllocator.h"

namespace fakes {

class FakeXmppGateway {
 public:
  enum class LoginMode {
    SidWithIq,    // <login><sid/><iq type='result' id='auth'/></login>
    SidOnly,      // <login><sid/></login>
    Raw,          // the body of SetLoginRaw, status 200
    ServerError,  // 500
    Hang,         // no answer until the client goes
  };
  enum class PollMode {
    Envelope,     // "<jabber>" + queued stanzas + "</jabber>"
    SelfClosing,  // "<jabber/>" when nothing is queued
    NotEnvelope,  // an HTML page (a proxy's or a portal's)
    ServerError,  // 500
    Drop,         // the connection closes without an answer
    Hang,         // no answer until the client goes
  };

  // One recorded request.
  struct Call {
    HttpRequest request;
    uint64_t clockMs = 0;  // program clock at arrival
  };

  FakeXmppGateway();
  ~FakeXmppGateway();
  FakeXmppGateway(const FakeXmppGateway&) = delete;
  FakeXmppGateway& operator=(const FakeXmppGateway&) = delete;

  FakeHttpServer& http() { return http_; }
  int Port() const { return http_.port(); }
  std::string Address() const { return http_.HostPort(); }

  // Script.
  void SetAllocAnswer(const AllocAnswer& answer);
  void SetAllocHang(bool hang);
  // The account a login must name (UTF-8, after percent-decoding); another
  // password is refused with an auth error iq and no sid.
  void SetAccount(const std::string& user, const std::string& password);
  void SetLoginMode(LoginMode mode);
  void SetLoginRaw(const std::string& body);
  void SetSid(const std::string& sid);
  // The answer of polls (after the scripted ones).
  void SetPollMode(PollMode mode);
  // Answers of the next polls, one each, before the poll mode applies.
  void ScriptPolls(const std::vector<PollMode>& modes);
  // Stanzas (UTF-8 XML) for the session's next envelope.
  void Queue(const std::string& stanzas);
  // The next n uploads are answered 500 (and not taken).
  void FailUploads(int n);
  // The registration component's answers, one per POST, in order; a POST
  // after the last gets 404.
  void ScriptRegistration(const std::vector<HttpReply>& replies);
  void SetMobileAnswer(const std::string& body);

  // Registration answers: the component's iq ...
  static std::string RegStartedIq(const std::string& randid, const std::string& mobile,
                                  const std::string& wait);
  static std::string RegAccountIq(const std::string& user, const std::string& password);
  // code, text, and optionally the username and the validate wait.
  static std::string RegErrorIq(const std::string& code, const std::string& text,
                                const std::string& user = "", const std::string& wait = "");
  // ... inside the answer document of the HTTP road.
  static HttpReply RegAnswer(const std::string& iq);

  // Observations.
  std::vector<Call> Calls(const std::string& path) const;
  size_t Count(const std::string& path) const;
  // Waits (real time) until at least n requests of path came.
  bool WaitFor(const std::string& path, size_t n, int ms = kStateWaitMs) const;
  // The envelopes taken by /raw.xml, in order.
  std::vector<std::string> Uploads() const;

 private:
  HttpReply OnRequest(const HttpRequest& rq);
  HttpReply Login(const HttpRequest& rq);
  HttpReply Poll(const HttpRequest& rq);
  HttpReply Upload(const HttpRequest& rq);

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<Call> calls_;
  AllocAnswer alloc_;
  bool allocHang_ = false;
  std::string user_ = "10001", password_ = "secret";
  LoginMode loginMode_ = LoginMode::SidWithIq;
  std::string loginRaw_;
  std::string sid_ = "5e55a7";
  PollMode pollMode_ = PollMode::Envelope;
  std::deque<PollMode> pollScript_;
  std::string queued_;
  int failUploads_ = 0;
  std::vector<std::string> uploads_;
  std::deque<HttpReply> registration_;
  std::string mobileAnswer_;
  FakeHttpServer http_;  // last: serves once everything above exists
};

}  // namespace fakes
