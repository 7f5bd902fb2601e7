/*
 * Translates between the service's XML texts and the client's plain structures. The builders make
 * an iksemel tree and serialise it behind a UTF-8 declaration, while the parsers read an answer
 * through the small element helpers and turn its texts into ANSI. Allocation and login answers
 * have parsers of their own that report an error text, and query answers become a list of events
 * and flags for the caller to act on. The host functions at the end bring links and server
 * addresses to one lower-case form so that they can be compared. Nothing here keeps state between
 * calls.
 */
#include "nevaro/NevaroProtocol.h"

#include <iksemel.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <memory>

#include "core/Text.h"
#include "nevaro/NevaroXml.h"

const char* const kNevaroXmlDeclaration = "<?xml version='1.0' encoding='utf-8'?>";
const char* const kNevaroFormatError = "和Nevaro服务器通讯的数据格式不对";
const char* const kNevaroAllotPath = "/api/mobile/allot.dll";

namespace nevaro {

// With a null stack iks_string allocates the text itself, so it has to go back through iks_free.
// When it returns null, only the declaration is left.
std::string Serialise(iks* element) {
  std::string out = kNevaroXmlDeclaration;
  if (char* s = iks_string(nullptr, element)) {
    out += s;
    iks_free(s);
  }
  return out;
}

// A missing attribute and an empty one both give an empty text; callers that must tell them apart
// ask HasAttr first.
std::string Attr(iks* element, const char* name) {
  const char* v = element ? iks_find_attrib(element, name) : nullptr;
  return v ? std::string(v) : std::string();
}

bool HasAttr(iks* element, const char* name) {
  return element && iks_find_attrib(element, name) != nullptr;
}

// Joins the character data directly under the element, since there can be several pieces between
// tags. Text inside nested tags is left out.
std::string Text(iks* element) {
  if (!element) return std::string();
  std::string out;
  for (iks* c = iks_child(element); c; c = iks_next(c)) {
    if (iks_type(c) == IKS_CDATA) out.append(iks_cdata(c), iks_cdata_size(c));
  }
  return out;
}

// Looks at direct children only, is case-sensitive and returns the first match. Accepts a null
// element, so look-ups can be chained.
iks* Child(iks* element, const char* name) {
  if (!element) return nullptr;
  for (iks* c = iks_first_tag(element); c; c = iks_next_tag(c)) {
    if (std::strcmp(iks_name(c), name) == 0) return c;
  }
  return nullptr;
}

// Accepts null, so an attribute look-up can be passed in directly, and stops at the first
// character that is not a digit: "12ab" gives 12.
int Atoi(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    // Capping at INT_MAX + 1 after each digit keeps the product within long long however long the
    // text is, and still lets a negative number reach INT_MIN. "99999999999" is held at 2147483648
    // and ends as 2147483647.
    if (v > (long long)INT_MAX + 1) v = (long long)INT_MAX + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return int(v);
}

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values, which a plain char above 127 can have; hence the
    // casts.
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  }
  return true;
}

}  // namespace nevaro

using namespace nevaro;

// The pointers refer to this object's own members and are valid only as long as it lives.
// IsServiceHost goes through this list, so an address left out of it does not make its host one of
// the service's.
std::vector<const std::string*> NevaroServices::All() const {
  return {&map64,     &login,     &keepalive,  &unreadflag, &location,   &around,
          &findcity,  &taglist,   &weather,    &portrait,   &photo,      &dict,
          &cmsHome,   &cmsNews,   &cmsSNS,     &cmsUGC,     &cmsConfig,  &cmsBottom,
          &webLocation, &webMySpace, &webHome, &webConfig,  &webUserMap, &webProfile,
          &webCompose};
}

namespace {

// Reads one required entry (the text of a child element).
bool Entry(iks* parent, const char* name, std::string& out) {
  // Only a missing element fails; one that is present but empty is accepted and gives an empty
  // address.
  iks* e = Child(parent, name);
  if (!e) return false;
  out = Text(e);
  return true;
}

// Every entry is required. On failure s may be partly filled, which is why ParseNevaroAllot reads
// into a local answer.
bool ReadServices(iks* services, NevaroServices& s) {
  if (!services) return false;
  if (!Entry(services, "map64", s.map64) || !Entry(services, "login", s.login) ||
      !Entry(services, "keepalive", s.keepalive) ||
      !Entry(services, "unreadflag", s.unreadflag) ||
      !Entry(services, "location", s.location) || !Entry(services, "around", s.around) ||
      !Entry(services, "findcity", s.findcity) || !Entry(services, "taglist", s.taglist) ||
      !Entry(services, "weather", s.weather) || !Entry(services, "portrait", s.portrait) ||
      !Entry(services, "photo", s.photo) || !Entry(services, "dict", s.dict))
    return false;
  // "home" and "config" occur in both groups and "location" also at the top level. Reading each
  // from its own parent keeps them apart.
  iks* cms = Child(services, "CMS");
  if (!cms || !Entry(cms, "home", s.cmsHome) || !Entry(cms, "news", s.cmsNews) ||
      !Entry(cms, "SNS", s.cmsSNS) || !Entry(cms, "UGC", s.cmsUGC) ||
      !Entry(cms, "config", s.cmsConfig) || !Entry(cms, "bottom", s.cmsBottom))
    return false;
  iks* web = Child(services, "WEB");
  if (!web || !Entry(web, "location", s.webLocation) || !Entry(web, "myspace", s.webMySpace) ||
      !Entry(web, "home", s.webHome) || !Entry(web, "config", s.webConfig) ||
      !Entry(web, "usermap", s.webUserMap) || !Entry(web, "profile", s.webProfile) ||
      !Entry(web, "compose", s.webCompose))
    return false;
  return true;
}

}  // namespace

bool ParseNevaroAllot(std::string_view body, NevaroAllotAnswer& out, std::string& errorText,
                      const std::atomic<bool>* cancel) {
  IksPtr tree = ParseXml(body);
  iks* root = tree.get();
  // Not XML, or another answer: dropped.
  if (!root || std::strcmp(iks_name(root), "allot") != 0) return false;
  if (!HasAttr(root, "result")) {
    errorText = kNevaroFormatError;
    return false;
  }
  std::string result = Attr(root, "result");
  if (!EqualsNoCase(result, "Ok")) {
    // A "Warn" answer leaves its message in errorText and is then read like "Ok", so a text can
    // accompany a true result.
    errorText = Utf8ToAnsi(Text(Child(root, "message")));
    if (!EqualsNoCase(result, "Warn")) return false;
  }
  NevaroAllotAnswer answer;
  // The session id and the keep-alive time are required: the service always
  // sends them, and without them no login can follow.
  if (!HasAttr(root, "id") || !HasAttr(root, "timer")) {
    errorText = kNevaroFormatError;
    return false;
  }
  answer.sessionId = Attr(root, "id");
  int timer = Atoi(iks_find_attrib(root, "timer"));
  // The keep-alive is timed a minute before the service's limit when there is room for it: 300
  // becomes 240, while 45 stays 45.
  answer.keepAliveSeconds = timer > 60 ? timer - 60 : timer;
  if (iks* hash = Child(root, "hash")) {
    answer.hasSeed = true;
    // A false result from SolveSeed drops the whole answer and leaves errorText as it was.
    if (!SolveSeed(hash, answer.seed, cancel)) return false;
  }
  if (!ReadServices(Child(root, "services"), answer.services)) {
    errorText = kNevaroFormatError;
    return false;
  }
  // out is written only here, so every failure leaves the caller's earlier answer untouched.
  out = std::move(answer);
  return true;
}

// Returns true for "Ok" and "Warn". The code is cleared first and stays 0 unless an "Error" result
// carries one; errorText is not touched when the body is not XML.
bool ParseNevaroLogin(std::string_view body, int& code, std::string& errorText) {
  code = 0;
  IksPtr tree = ParseXml(body);
  iks* root = tree.get();
  if (!root) return false;
  if (!HasAttr(root, "result")) {
    errorText = kNevaroFormatError;
    return false;
  }
  std::string result = Attr(root, "result");
  if (EqualsNoCase(result, "Ok")) return true;
  errorText = Utf8ToAnsi(Text(Child(root, "message")));
  if (EqualsNoCase(result, "Warn")) return true;
  // "Error" gives the service's code; any other result is a refusal without
  // one (the caller counts it as an attempt like any other).
  if (EqualsNoCase(result, "Error")) code = Atoi(iks_find_attrib(root, "code"));
  return false;
}

std::string BuildNevaroAllot(const std::string& user, const std::string& password, int platform,
                             const std::string& version) {
  IksPtr e(iks_new("allot"));
  // The texts arrive as ANSI, but the declaration written by Serialise promises UTF-8, so each is
  // converted before it goes in.
  iks_insert_attrib(e.get(), "jid", AnsiToUtf8(user).c_str());
  iks_insert_attrib(e.get(), "pass", AnsiToUtf8(password).c_str());
  iks_insert_attrib(e.get(), "platform", std::to_string(platform).c_str());
  iks_insert_attrib(e.get(), "ver", AnsiToUtf8(version).c_str());
  iks_insert_attrib(e.get(), "net", "net");
  return Serialise(e.get());
}

std::string BuildNevaroLogin(const std::string& user, const std::string& password,
                             uint32_t seed, bool invisible) {
  char hex[16];
  // Lower-case hexadecimal without prefix or leading zeros: 255 is sent as "ff". A 32-bit seed
  // needs at most eight digits.
  std::snprintf(hex, sizeof hex, "%x", (unsigned)seed);
  IksPtr e(iks_new("login"));
  iks_insert_attrib(e.get(), "jid", AnsiToUtf8(user).c_str());
  iks_insert_attrib(e.get(), "pass", AnsiToUtf8(password).c_str());
  iks_insert_attrib(e.get(), "hash", hex);
  if (invisible) iks_insert_attrib(e.get(), "invisible", "1");
  return Serialise(e.get());
}

// A null jid sends the bare element, otherwise one buddy child names the contact. An empty text is
// not null and still adds the child.
std::string BuildNevaroUnreadFlag(const char* jid) {
  IksPtr e(iks_new("unreadflag"));
  if (jid) {
    iks* buddy = iks_insert(e.get(), "buddy");
    iks_insert_attrib(buddy, "jid", AnsiToUtf8(jid).c_str());
  }
  return Serialise(e.get());
}

std::string BuildNevaroInitLocation() {
  IksPtr e(iks_new("location"));
  iks_insert_attrib(e.get(), "init", "1");
  return Serialise(e.get());
}

std::string BuildNevaroFindCity(const std::string& name) {
  IksPtr e(iks_new("findcity"));
  // The name is inserted as it comes and must already be UTF-8, unlike the texts given to the
  // allocation, login and unread-flag builders.
  iks_insert_attrib(e.get(), "name", name.c_str());
  return Serialise(e.get());
}

// A body that is not XML gives a reply with an empty root; an unknown root gives its name and no
// events. The order of the events is the order in which they were found.
NevaroReply ParseNevaroReply(std::string_view body) {
  NevaroReply reply;
  IksPtr tree = ParseXml(body);
  iks* root = tree.get();
  if (!root) return reply;
  reply.root = iks_name(root);
  auto u = [](iks* e, const char* name) { return Utf8ToAnsi(Attr(e, name)); };

  if (reply.root == "location") {
    // The position and the cell are reported separately, so one answer can give two events: with
    // x, y and a new cell, kLocation comes first and kLocationCell second.
    if (HasAttr(root, "x") && HasAttr(root, "y"))
      reply.events.push_back({NevaroEvent::kLocation, {u(root, "x"), u(root, "y")}});
    // Only the first child tag is examined; a newcell after another tag counts as no new cell.
    iks* first = iks_first_tag(root);
    if (first && std::strcmp(iks_name(first), "newcell") == 0) {
      reply.events.push_back({NevaroEvent::kLocationCell,
                              {u(root, "x"), u(root, "y"), u(first, "mcc"), u(first, "mnc"),
                               u(first, "lac"), u(first, "id")}});
    } else {
      reply.events.push_back({NevaroEvent::kLocationNoCell, {}});
    }
  } else if (reply.root == "unreadflag") {
    for (iks* c = iks_first_tag(root); c; c = iks_next_tag(c)) {
      if (std::strcmp(iks_name(c), "buddy") != 0) continue;
      reply.events.push_back({NevaroEvent::kNewBlog, {u(c, "jid"), u(c, "unread")}});
    }
    // Added even when no contact was listed, so the end is always reported after the last contact.
    reply.events.push_back({NevaroEvent::kNewBlogEnd, {}});
    reply.setsBlogFlag = true;
  } else if (reply.root == "findcity") {
    if (iks* city = Child(root, "city")) {
      NevaroEvent e{NevaroEvent::kCityLocation, {u(city, "name")}};
      // The numbers are x, y and zoom in that order; a missing attribute gives 0.
      e.numbers[0] = Atoi(iks_find_attrib(city, "x"));
      e.numbers[1] = Atoi(iks_find_attrib(city, "y"));
      e.numbers[2] = Atoi(iks_find_attrib(city, "zoom"));
      reply.events.push_back(std::move(e));
    } else {
      reply.events.push_back({NevaroEvent::kNevaroError, {"城市位置未知！"}});
    }
  } else if (reply.root == "taglist") {
    // Every child tag counts as a tag, whatever its name. replacesTags is set even when there are
    // none, so an empty answer differs from a reply that carries no list.
    for (iks* c = iks_first_tag(root); c; c = iks_next_tag(c))
      reply.tags.push_back(Utf8ToAnsi(Text(c)));
    reply.replacesTags = true;
    reply.events.push_back({NevaroEvent::kTagList, {}});
  }
  return reply;
}

// result is changed only when the root is "portrait". A missing result attribute still returns
// true, with an empty text.
bool ParseNevaroPortrait(std::string_view body, std::string& result) {
  IksPtr tree = ParseXml(body);
  iks* root = tree.get();
  if (!root || std::strcmp(iks_name(root), "portrait") != 0) return false;
  result = Utf8ToAnsi(Attr(root, "result"));
  return true;
}

// Gives the bare lower-case host of an http or https link, or an empty text for anything else,
// which the callers take as "do not open". After the scheme and slashes, "me@Maps.:80/a" is cut to
// "me@Maps.:80", then "Maps.:80", then "Maps.", and ends as "maps".
std::string NevaroLinkHost(std::string_view url) {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower((unsigned char)c));
    return out;
  };
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::string();
  std::string scheme = lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::string();
  std::string_view rest = url.substr(colon + 1);
  // Browsers take any run of slashes and backslashes after the scheme.
  size_t start = 0;
  while (start < rest.size() && (rest[start] == '/' || rest[start] == '\\')) ++start;
  rest = rest.substr(start);
  // A backslash ends the host as a slash does, in line with the slash run skipped above. Without
  // any end mark the whole rest is taken.
  size_t end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, end);
  // The host follows the last "@"; text before it is user information, even if it looks like a
  // host.
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority = authority.substr(at + 1);
  std::string_view host = authority;
  // A bracketed IPv6 address contains colons itself, so it is kept up to its bracket: "[::1]:80"
  // gives "[::1]", where cutting at the first colon would leave "[".
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    host = close == std::string_view::npos ? host : host.substr(0, close + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  std::string h = lower(host);
  while (!h.empty() && h.back() == '.') h.pop_back();
  return h;
}

// Takes "host:port" without a scheme and cuts at the last colon: "Maps:8080" gives "maps". Without
// a colon the whole text is the host. Lower case makes it comparable with NevaroLinkHost's result.
std::string NevaroAddressHost(std::string_view address) {
  std::string host(address.substr(0, address.rfind(':')));
  for (char& c : host) c = char(std::tolower((unsigned char)c));
  return host;
}
