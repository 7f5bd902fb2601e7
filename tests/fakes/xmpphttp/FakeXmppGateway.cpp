/*
 * Plays the HTTP side of an XMPP service from a script that tests set and may change while it
 * serves. OnRequest records a request, wakes WaitFor, then picks the answer by path. A login that
 * matches the account hands out sid_, and polls and uploads must carry it in their sid query or
 * get 401. Script and records are shared under mu_, which is not recursive, so OnRequest gives it
 * up before it calls Login, Poll or Upload, which lock it themselves.
 */
#include "tests/fakes/xmpphttp/FakeXmppGateway.h"

#include <chrono>

#include "platform/Clock.h"

namespace fakes {

namespace {

HttpReply XmlReply(const std::string& body) { return HttpReply::Text(200, body, "text/xml"); }

const char* const kPortalPage =
    "<html><head><title>Welcome</title></head><body>Please sign in to the network.</body></html>";

}  // namespace

FakeXmppGateway::FakeXmppGateway() {
  http_.SetDefault([this](const HttpRequest& rq) { return OnRequest(rq); });
}

// The handler reaches the members through this, so serving is stopped before any of them is
// destroyed.
FakeXmppGateway::~FakeXmppGateway() { http_.Stop(); }

// ---- script ----

void FakeXmppGateway::SetAllocAnswer(const AllocAnswer& answer) {
  std::lock_guard<std::mutex> lock(mu_);
  alloc_ = answer;
}

void FakeXmppGateway::SetAllocHang(bool hang) {
  std::lock_guard<std::mutex> lock(mu_);
  allocHang_ = hang;
}

void FakeXmppGateway::SetAccount(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(mu_);
  user_ = user;
  password_ = password;
}

void FakeXmppGateway::SetLoginMode(LoginMode mode) {
  std::lock_guard<std::mutex> lock(mu_);
  loginMode_ = mode;
}

// Also switches the mode to Raw, so no SetLoginMode call is needed; a later SetLoginMode ends it
// but keeps the body.
void FakeXmppGateway::SetLoginRaw(const std::string& body) {
  std::lock_guard<std::mutex> lock(mu_);
  loginMode_ = LoginMode::Raw;
  loginRaw_ = body;
}

void FakeXmppGateway::SetSid(const std::string& sid) {
  std::lock_guard<std::mutex> lock(mu_);
  sid_ = sid;
}

void FakeXmppGateway::SetPollMode(PollMode mode) {
  std::lock_guard<std::mutex> lock(mu_);
  pollMode_ = mode;
}

// Replaces what is left of an earlier script, while Queue below adds to what is already waiting.
void FakeXmppGateway::ScriptPolls(const std::vector<PollMode>& modes) {
  std::lock_guard<std::mutex> lock(mu_);
  pollScript_.assign(modes.begin(), modes.end());
}

void FakeXmppGateway::Queue(const std::string& stanzas) {
  std::lock_guard<std::mutex> lock(mu_);
  queued_ += stanzas;
}

void FakeXmppGateway::FailUploads(int n) {
  std::lock_guard<std::mutex> lock(mu_);
  failUploads_ = n;
}

void FakeXmppGateway::ScriptRegistration(const std::vector<HttpReply>& replies) {
  std::lock_guard<std::mutex> lock(mu_);
  registration_.assign(replies.begin(), replies.end());
}

void FakeXmppGateway::SetMobileAnswer(const std::string& body) {
  std::lock_guard<std::mutex> lock(mu_);
  mobileAnswer_ = body;
}

// The values go into the XML as they are, so a caller passes text that is already escaped.
std::string FakeXmppGateway::RegStartedIq(const std::string& randid, const std::string& mobile,
                                          const std::string& wait) {
  return "<iq type='result' from='rub.mur'><query xmlns='jabber:iq:preregister'><randid>" + randid +
         "</randid><validate mobile='" + mobile + "' wait='" + wait + "'/></query></iq>";
}

std::string FakeXmppGateway::RegAccountIq(const std::string& user, const std::string& password) {
  return "<iq type='result' from='rub.mur'><query xmlns='jabber:iq:preregister'><username>" + user +
         "</username><password>" + password + "</password></query></iq>";
}

std::string FakeXmppGateway::RegErrorIq(const std::string& code, const std::string& text,
                                        const std::string& user, const std::string& wait) {
  std::string q = "<error code='" + code + "'>" + text + "</error>";
  // An empty user or wait leaves its element out altogether instead of sending an empty one.
  if (!user.empty()) q += "<username>" + user + "</username>";
  if (!wait.empty()) q += "<validate wait='" + wait + "'/>";
  return "<iq type='error' from='rub.mur'><query xmlns='jabber:iq:preregister'>" + q + "</query></iq>";
}

HttpReply FakeXmppGateway::RegAnswer(const std::string& iq) { return XmlReply("<answer>" + iq + "</answer>"); }

// ---- observations ----

std::vector<FakeXmppGateway::Call> FakeXmppGateway::Calls(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<Call> out;
  // Copies made under the lock, so a test can read them while the server goes on recording.
  for (const auto& c : calls_)
    if (c.request.path == path) out.push_back(c);
  return out;
}

size_t FakeXmppGateway::Count(const std::string& path) const { return Calls(path).size(); }

bool FakeXmppGateway::WaitFor(const std::string& path, size_t n, int ms) const {
  std::unique_lock<std::mutex> lock(mu_);
  // The wait releases mu_, which lets OnRequest add a call, and the count is made afresh at each
  // wake. Count() would lock mu_ a second time, so the loop is written out here. The result is
  // false when ms runs out with fewer than n.
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    size_t count = 0;
    for (const auto& c : calls_) count += c.request.path == path;
    return count >= n;
  });
}

std::vector<std::string> FakeXmppGateway::Uploads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return uploads_;
}

// ---- serving ----

HttpReply FakeXmppGateway::OnRequest(const HttpRequest& rq) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.push_back(Call{rq, ProgramClock().NowMs()});
  }
  cv_.notify_all();
  if (rq.path == "/alloter.xml") {
    std::lock_guard<std::mutex> lock(mu_);
    if (allocHang_) {
      HttpReply r;
      r.hang = true;
      return r;
    }
    return XmlReply(alloc_.HttpXml());
  }
  if (rq.path == "/login-sid.xml") return Login(rq);
  if (rq.path == "/cache.xml") return Poll(rq);
  if (rq.path == "/raw.xml") return Upload(rq);
  if (rq.path == "/logout-sid.xml") return XmlReply("<logout/>");
  if (rq.path == "/pub/preregister.xml") {
    std::lock_guard<std::mutex> lock(mu_);
    if (registration_.empty()) return HttpReply::Status(404);
    // Copied before pop_front, which destroys the element that front refers to.
    HttpReply r = registration_.front();
    registration_.pop_front();
    return r;
  }
  if (rq.path == "/pub/getmobile.xml") {
    std::lock_guard<std::mutex> lock(mu_);
    return XmlReply(mobileAnswer_);
  }
  return HttpReply::Status(404);
}

HttpReply FakeXmppGateway::Login(const HttpRequest& rq) {
  std::lock_guard<std::mutex> lock(mu_);
  HttpReply r;
  // These three modes answer before the account is looked at, so even a wrong password gets them.
  switch (loginMode_) {
    case LoginMode::ServerError:
      return HttpReply::Status(500);
    case LoginMode::Hang:
      r.hang = true;
      return r;
    case LoginMode::Raw:
      return XmlReply(loginRaw_);
    default:
      break;
  }
  const std::string jid = rq.Query("jid");
  // "10001@mur/win" gives "10001". Without an '@' find returns npos and the whole jid is the user.
  const std::string user = jid.substr(0, jid.find('@'));
  if (user != user_ || rq.Query("pass") != password_)
    return XmlReply(
        "<jabber><iq type='error' id='auth'><error code='401'>Unauthorized</error></iq></jabber>");
  if (loginMode_ == LoginMode::SidOnly) return XmlReply("<login><sid>" + sid_ + "</sid></login>");
  return XmlReply("<login><sid>" + sid_ + "</sid><iq type='result' id='auth'/></login>");
}

HttpReply FakeXmppGateway::Poll(const HttpRequest& rq) {
  std::lock_guard<std::mutex> lock(mu_);
  // Checked before the script, so a poll with a wrong sid uses up no scripted mode.
  if (rq.Query("sid") != sid_) return HttpReply::Status(401);
  PollMode mode = pollMode_;
  // A scripted mode serves one poll: after ScriptPolls({Drop}) the next poll is dropped and the
  // one after it follows pollMode_.
  if (!pollScript_.empty()) {
    mode = pollScript_.front();
    pollScript_.pop_front();
  }
  HttpReply r;
  // The modes that return from here leave queued_ alone, so its stanzas wait for the next poll
  // that gets an envelope.
  switch (mode) {
    case PollMode::ServerError:
      return HttpReply::Status(500);
    case PollMode::Drop:
      r.drop = true;
      return r;
    case PollMode::Hang:
      r.hang = true;
      return r;
    case PollMode::NotEnvelope:
      return HttpReply::Text(200, kPortalPage, "text/html");
    case PollMode::SelfClosing:
      if (queued_.empty()) return XmlReply("<jabber/>");
      // With stanzas waiting, SelfClosing answers as Envelope does.
      break;
    case PollMode::Envelope:
      break;
  }
  std::string body = "<jabber>" + queued_ + "</jabber>";
  // Each queued stanza goes out in one envelope only.
  queued_.clear();
  return XmlReply(body);
}

HttpReply FakeXmppGateway::Upload(const HttpRequest& rq) {
  std::lock_guard<std::mutex> lock(mu_);
  if (rq.Query("sid") != sid_) return HttpReply::Status(401);
  // After FailUploads(2) two uploads with the right sid get 500 and the third is taken. The failed
  // ones show in Calls() but not in Uploads().
  if (failUploads_ > 0) {
    --failUploads_;
    return HttpReply::Status(500);
  }
  uploads_.push_back(rq.body);
  return XmlReply("<ok/>");
}

}  // namespace fakes
