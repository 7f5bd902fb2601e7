// Wire formats of the location and social service: the request bodies, the
// readers of its answers and the table of its addresses. Pure functions, no
// network and no threads; CNevaroClient sends and receives with them.
//
// Bodies are the XML declaration followed by one element serialised with
// single-quoted attributes. Program texts are ANSI (GBK); the wire is UTF-8.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The declaration every XML body starts with.
extern const char* const kNevaroXmlDeclaration;
// Error text of a malformed allocation or login answer.
extern const char* const kNevaroFormatError;
// Path of the service's allocation step.
extern const char* const kNevaroAllotPath;
// The service's code of an expired session: a login refusal's code and a
// queued answer's HTTP status.
constexpr int kNevaroSessionExpired = 412;

// The service's address table, read from the allocation answer's "services"
// element. Every entry is required.
struct NevaroServices {
  std::string map64, login, keepalive, unreadflag, location, around, findcity, taglist,
      weather, portrait, photo, dict;
  // "CMS" entries.
  std::string cmsHome, cmsNews, cmsSNS, cmsUGC, cmsConfig, cmsBottom;
  // "WEB" entries.
  std::string webLocation, webMySpace, webHome, webConfig, webUserMap, webProfile, webCompose;

  // Every address of the table, in table order.
  std::vector<const std::string*> All() const;
};

// What an allocation answer gives.
struct NevaroAllotAnswer {
  std::string sessionId;
  int keepAliveSeconds = 300;
  bool hasSeed = false;
  uint32_t seed = 0;
  NevaroServices services;
};

// Reads an allocation answer (plain XML whose root is "allot"). Returns true
// when it is accepted. errorText is written as the service's answer says: the
// service's message for a "Warn" or refused answer, the format error for a
// malformed one; it is left alone for a plain "Ok" and for a body that is not
// XML or has another root (such a body is dropped).
// cancel (may be null) stops the puzzle's search: the answer is then
// refused without an error text.
bool ParseNevaroAllot(std::string_view body, NevaroAllotAnswer& out, std::string& errorText,
                      const std::atomic<bool>* cancel = nullptr);

// Reads a login answer (root "login"). Returns true when accepted. code gets
// the service's error code of a refusal (0 when it gives none). A body that is
// not XML is refused without touching errorText.
bool ParseNevaroLogin(std::string_view body, int& code, std::string& errorText);

// Request bodies. user, password, version and jids are ANSI and go out as
// UTF-8; the city name goes out unchanged.
std::string BuildNevaroAllot(const std::string& user, const std::string& password, int platform,
                             const std::string& version);
std::string BuildNevaroLogin(const std::string& user, const std::string& password,
                             uint32_t seed, bool invisible);
std::string BuildNevaroUnreadFlag(const char* jid);
std::string BuildNevaroInitLocation();
std::string BuildNevaroFindCity(const std::string& name);

// One listener call an answer produces.
struct NevaroEvent {
  enum Kind {
    kLocation,      // texts: x, y
    kLocationCell,  // texts: x, y, mcc, mnc, lac, id
    kLocationNoCell,
    kNewBlog,       // texts: jid, unread
    kNewBlogEnd,
    kCityLocation,  // texts: name; numbers: x, y, zoom
    kNevaroError,   // texts: text
    kTagList,
    kPortrait,      // texts: result
  };
  Kind kind;
  std::vector<std::string> texts;
  int numbers[3] = {0, 0, 0};
};

// What a queued answer (deciphered) gives.
struct NevaroReply {
  std::string root;               // root element's name; empty when not XML
  std::vector<NevaroEvent> events;
  bool setsBlogFlag = false;      // an unread-blog answer
  bool replacesTags = false;      // a tag-list answer: tags to append
  std::vector<std::string> tags;
};

// Reads a queued answer by its root element: "location", "unreadflag",
// "findcity", "taglist"; any other root (and "around") gives no event.
NevaroReply ParseNevaroReply(std::string_view body);

// Reads a portrait answer (plain XML, root "portrait"). False when the body is
// not that answer.
bool ParseNevaroPortrait(std::string_view body, std::string& result);

// Web links: the host of an http or https address (lower case, without port
// or user part), or empty when the address is not http or https.
std::string NevaroLinkHost(std::string_view url);
// The host of "host:port".
std::string NevaroAddressHost(std::string_view address);
