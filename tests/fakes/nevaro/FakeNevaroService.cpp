/*
 * Plays the location and social service over HTTP. Serve takes a request from the server's thread,
 * turns the path into a road name, records the deciphered body and picks a step, which Reply turns
 * into bytes. An allocation issues a session and remembers its puzzle seed; later roads are
 * answered only while that session is in the live set, unless a pushed step answers first. Test
 * code scripts answers and reads records from its own threads, so both sides share the state under
 * one mutex. That mutex is not recursive, and Entry takes it, so AllotXml must be called without
 * holding it.
 */
#include "tests/fakes/nevaro/FakeNevaroService.h"

#include <iksemel.h>

#include <cstdio>

#include "core/ServiceConfig.h"
#include "core/Text.h"
#include "platform/Clock.h"
#include "tests/fakes/alloc/FakeAllocator.h"

namespace fakes {

namespace {

const char* const kAllotPath = "/api/mobile/allot.dll";
const char* const kRoadPrefix = "/nv/";

// The table's entries in the service's order: name, element path.
const char* const kTableEntries[] = {
    "map64",   "login",    "keepalive", "unreadflag", "location", "around", "findcity",
    "taglist", "weather",  "portrait",  "photo",      "dict"};
const char* const kCmsEntries[] = {"home", "news", "SNS", "UGC", "config", "bottom"};
const char* const kWebEntries[] = {"location", "myspace", "home", "config",
                                   "usermap",  "profile", "compose"};

std::string XmlEscape(const std::string& s) {
  std::string out;
  AppendXmlEscaped(out, s);
  return out;
}

// An attribute of the root element of a document ("" when missing).
std::string RootAttr(const std::string& xml, const char* name) {
  int err = 0;
  iks* tree = iks_tree(xml.c_str(), xml.size(), &err);
  std::string out;
  if (tree) {
    if (const char* v = iks_find_attrib(tree, name)) out = v;
    iks_delete(tree);
  }
  return out;
}

}  // namespace

FakeNevaroService::FakeNevaroService() : FakeNevaroService(0) {}

FakeNevaroService::FakeNevaroService(int port)
    : key_(GetServiceConfig().nevaroRc4Key),
      http_(port) {
  // Installed in the constructor body, when key_ and the other members Serve reads are already
  // built.
  http_.SetDefault([this](const HttpRequest& rq) { return Serve(rq); });
}

// Stops serving first, while the state that Serve uses still exists.
FakeNevaroService::~FakeNevaroService() { http_.Stop(); }

// Decides the cipher for both directions: Serve deciphers requests by it and Reply enciphers
// answers. A name it does not know counts as enciphered.
bool FakeNevaroService::IsEnciphered(const std::string& name) {
  return name != "allot" && name != "portrait";
}

void FakeNevaroService::SetPhotoAddress(const std::string& url) {
  std::lock_guard<std::mutex> lock(mu_);
  photoAddress_ = url;
}

void FakeNevaroService::SetEntryAddress(const std::string& name, const std::string& address) {
  std::lock_guard<std::mutex> lock(mu_);
  entryAddresses_[name] = address;
}

std::string FakeNevaroService::Entry(const std::string& name) const {
  const std::string base = http_.Url("");
  std::string webHost;
  {
    std::lock_guard<std::mutex> lock(mu_);
    webHost = allot_.webHost;
    if (name == "photo" && !photoAddress_.empty()) return photoAddress_;
    auto set = entryAddresses_.find(name);
    if (set != entryAddresses_.end()) return set->second;
  }
  if (name.rfind("CMS/", 0) == 0 || name.rfind("WEB/", 0) == 0) {
    std::string host = webHost.empty() ? "127.0.0.1" : webHost;
    return "http://" + host + ":" + std::to_string(port()) + "/" + name;
  }
  return base + kRoadPrefix + name;
}

// Builds the document from the settings passed in, but the addresses come from Entry, which reads
// the current state under the lock. The result, timer and session id go in unescaped, so they must
// be valid inside a single-quoted attribute.
std::string FakeNevaroService::AllotXml(const NevaroAllotSettings& s,
                                        const std::string& sessionId) const {
  std::string xml = "<?xml version='1.0' encoding='utf-8'?><allot result='" + s.result + "'";
  if (s.withId) xml += " id='" + sessionId + "'";
  if (!s.timer.empty()) xml += " timer='" + s.timer + "'";
  xml += ">";
  if (!s.message.empty()) xml += "<message>" + XmlEscape(s.message) + "</message>";
  if (s.withHash) {
    // The client gets the range and the digest but not the seed. With the default settings it has
    // to find 333 between 100 and 400 by hashing candidates.
    std::string hash = Sha1HexOf(PuzzleText(GetServiceConfig().puzzleTemplate, s.seed,
                                            s.hashMin, s.hashMax));
    xml += "<hash min='" + std::to_string(s.hashMin) + "' max='" + std::to_string(s.hashMax) +
           "' hash='" + hash + "'/>";
  }
  xml += "<services>";
  auto entry = [&](const std::string& element, const std::string& name) {
    // Compares the full name, so "CMS/home" leaves out the home page of the CMS block and keeps
    // the WEB one.
    if (s.omit == name) return;
    xml += "<" + element + ">" + XmlEscape(Entry(name)) + "</" + element + ">";
  };
  for (const char* e : kTableEntries) entry(e, e);
  xml += "<CMS>";
  for (const char* e : kCmsEntries) entry(e, std::string("CMS/") + e);
  xml += "</CMS><WEB>";
  for (const char* e : kWebEntries) entry(e, std::string("WEB/") + e);
  xml += "</WEB></services></allot>";
  return xml;
}

// A name without a built-in document gives an empty string, which goes out as a 200 with an empty
// body.
std::string FakeNevaroService::DefaultAnswer(const std::string& name) {
  const std::string decl = "<?xml version='1.0' encoding='utf-8'?>";
  if (name == "location")
    return decl +
           "<location x='116.39' y='39.91'><newcell mcc='460' mnc='00' lac='4301' "
           "id='12345'/></location>";
  if (name == "unreadflag")
    return decl +
           "<unreadflag><buddy jid='10002' unread='3'/><buddy jid='10003' unread='1'/>"
           "</unreadflag>";
  if (name == "findcity")
    return decl + U8(u8"<findcity><city name='北京' x='11639' y='3991' zoom='10'/></findcity>");
  if (name == "taglist")
    return decl + U8(u8"<taglist><tag>音乐</tag><tag>旅行</tag></taglist>");
  if (name == "around") return decl + "<around/>";
  if (name == "portrait") return decl + "<portrait result='ok'/>";
  return std::string();
}

// Takes effect with the next allocation. Sessions already issued keep the seed they were given,
// because Serve stores it by session.
void FakeNevaroService::SetAllot(const NevaroAllotSettings& s) {
  std::lock_guard<std::mutex> lock(mu_);
  allot_ = s;
}

NevaroAllotSettings FakeNevaroService::Allot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return allot_;
}

void FakeNevaroService::SetLogin(const NevaroLoginSettings& s) {
  std::lock_guard<std::mutex> lock(mu_);
  login_ = s;
}

void FakeNevaroService::SetAnswer(const std::string& name, const NevaroStep& step) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_[name] = step;
}

void FakeNevaroService::Push(const std::string& name, const NevaroStep& step) {
  std::lock_guard<std::mutex> lock(mu_);
  pushed_[name].push_back(step);
}

// Clears only the live set. Numbering goes on, so after "S2" the next session is "S3", and
// SessionId still returns the expired one.
void FakeNevaroService::ExpireSessions() {
  std::lock_guard<std::mutex> lock(mu_);
  live_.clear();
}

std::string FakeNevaroService::SessionId() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lastSession_;
}

std::vector<NevaroRecord> FakeNevaroService::Records(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (name.empty()) return records_;
  std::vector<NevaroRecord> out;
  for (const NevaroRecord& r : records_)
    if (r.name == name) out.push_back(r);
  return out;
}

size_t FakeNevaroService::Count(const std::string& name) const { return Records(name).size(); }

// Counts again whenever Serve records a request, and returns false if the time runs out first.
// Requests that arrived before the call count too.
bool FakeNevaroService::WaitForCount(const std::string& name, size_t n, int waitMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
    size_t count = 0;
    for (const NevaroRecord& r : records_) count += r.name == name;
    return count >= n;
  });
}

// Needs no lock: it reads only its arguments and the key, which is set at construction. The fault
// fields are passed on for the HTTP server to act out.
HttpReply FakeNevaroService::Reply(const std::string& name, const NevaroStep& step) const {
  HttpReply r;
  r.status = step.status;
  r.headers.emplace_back("Content-Type", "text/xml");
  r.body = (step.raw || !IsEnciphered(name)) ? step.body : Rc4(step.body, key_);
  r.hang = step.hang;
  r.drop = step.drop;
  r.delayMs = step.delayMs;
  r.cutBodyAfter = step.cutBodyAfter;
  return r;
}

// Answers in this order: a pushed step, the allocation, the check for a live session, the login
// puzzle, then the scripted or built-in answer. The lock is dropped before Reply on the paths that
// build an answer from a copied step.
HttpReply FakeNevaroService::Serve(const HttpRequest& rq) {
  std::string name;
  if (rq.path == kAllotPath)
    name = "allot";
  else if (rq.path.rfind(kRoadPrefix, 0) == 0)
    name = rq.path.substr(std::string(kRoadPrefix).size());
  else
    return HttpReply::Status(404);

  NevaroRecord rec;
  rec.name = name;
  rec.sessionId = rq.Query("MURSID");
  rec.body = IsEnciphered(name) ? Rc4(rq.body, key_) : rq.body;
  rec.contentType = rq.Header("Content-Type");
  rec.clockMs = ProgramClock().NowMs();

  std::unique_lock<std::mutex> lock(mu_);
  // Recorded before any decision, so requests refused with 412 show up in Records and WaitForCount
  // as well.
  records_.push_back(rec);
  cv_.notify_all();

  // A one-shot step answers before anything else.
  auto pushed = pushed_.find(name);
  // Skips the session and hash checks, so a pushed login answer goes out even for an expired
  // session. A pushed allocation issues no session and leaves the numbering alone.
  if (pushed != pushed_.end() && !pushed->second.empty()) {
    NevaroStep step = pushed->second.front();
    pushed->second.pop_front();
    lock.unlock();
    return Reply(name, step);
  }

  auto answer = answers_.find(name);
  const bool scripted = answer != answers_.end();
  if (name == "allot") {
    // A scripted allocation also bypasses the session bookkeeping: an id written in its body does
    // not become live.
    if (scripted) {
      NevaroStep step = answer->second;
      lock.unlock();
      return Reply(name, step);
    }
    std::string sid = "S" + std::to_string(++sessions_);
    lastSession_ = sid;
    NevaroAllotSettings s = allot_;
    // Other results still use up a number and become the last session, but later requests that
    // carry the id get 412.
    if (s.result == "Ok" || s.result == "Warn" || s.result == "warn") live_.insert(sid);
    seeds_[sid] = s.seed;
    // Must come before AllotXml, which locks the same mutex again through Entry.
    lock.unlock();
    return Reply(name, NevaroStep::Xml(AllotXml(s, sid)));
  }
  if (!live_.count(rec.sessionId)) return Reply(name, NevaroStep::Status(412));
  // A scripted login comes past here without the puzzle check, though it still needs a live
  // session.
  if (name == "login" && !scripted) {
    char hex[16];
    // Lower-case hex without prefix or padding: seed 333 must come back as "14d", and "14D" or
    // "014d" is refused. Eight digits and the terminator fit the 16 bytes. The seed is present
    // because a session is given one in the same locked step that makes it live.
    std::snprintf(hex, sizeof hex, "%x", seeds_[rec.sessionId]);
    std::string xml = "<?xml version='1.0' encoding='utf-8'?><login ";
    if (RootAttr(rec.body, "hash") != hex) {
      xml += "result='Error' code='9'><message>hash</message></login>";
    } else {
      xml += "result='" + login_.result + "'";
      if (!login_.code.empty()) xml += " code='" + login_.code + "'";
      xml += ">";
      if (!login_.message.empty()) xml += "<message>" + XmlEscape(login_.message) + "</message>";
      xml += "</login>";
    }
    lock.unlock();
    return Reply(name, NevaroStep::Xml(xml));
  }
  // The step is copied under the lock, since SetAnswer may replace the stored one once it is
  // released.
  NevaroStep step =
      scripted ? answer->second : NevaroStep::Xml(DefaultAnswer(name));
  lock.unlock();
  return Reply(name, step);
}

}  // namespace fakes
