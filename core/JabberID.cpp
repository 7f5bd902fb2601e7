/*
 * Splits an ID text into user, server and resource, then joins and compares those parts. Text
 * enters through Parse, called by the one-text constructor and the assignment; the three-part
 * constructor and the setters store their parts unsplit. Partial and Full rebuild the text from
 * whatever the parts hold, and a comparison with a text first parses it into a temporary ID.
 */
#include "core/JabberID.h"

#include <cstring>

#include "core/Text.h"

const char* const g_gateway_service = "mur";
const char* const g_gateway_msn = "msn.mur";
const char* const g_gateway_yahoo = "yahoo.mur";
const char* const g_gateway_qq = "qq.mur";
const char* const g_gateway_icq = "icq.mur";
const char* const g_gateway_chatroom = "conference.mur";
const char* const g_gateway_search = "jud.mur";
const char* const g_gateway_sms = "sms.mur";
const char* const g_sms_validate = "smsvalidate.mur";
const char* const g_gateway_version = "version.mur";
const char* const g_subscribe_from = "from";
const char* const g_subscribe_to = "to";
const char* const g_subscribe_both = "both";
const char* const g_subscribe_none = "none";
const char* const g_subscribe_remove = "remove";

CJabberID::CJabberID(const char* user, const char* server, const char* resource) {
  AssignString(user, m_user);
  AssignString(server, m_server);
  AssignString(resource, m_resource);
}

CJabberID::CJabberID(const char* text) { Parse(text); }

CJabberID& CJabberID::operator=(const char* text) {
  // Parse returns at once on null and touches no part, so without this Clear assigning null would
  // keep the old ID.
  Clear();
  Parse(text);
  return *this;
}

// "user@server/resource": the resource is everything after the first '/',
// the user everything before the first '@' of what precedes it. Nothing else
// is checked; any text parses.
void CJabberID::Parse(const char* text) {
  if (!text) return;
  const size_t len = std::strlen(text);
  const char* slash = static_cast<const char*>(std::memchr(text, '/', len));
  const size_t bareLen = slash ? size_t(slash - text) : len;
  if (slash)
    m_resource.assign(slash + 1, len - bareLen - 1);
  else
    m_resource.clear();
  // The search stops at bareLen, so an '@' inside the resource does not count. For "user@mur/home"
  // len is 13 and bareLen 8; the '@' at 4 gives a 4-byte user and a server of 8 - 4 - 1 = 3 bytes.
  const char* at = static_cast<const char*>(std::memchr(text, '@', bareLen));
  if (at) {
    m_user.assign(text, size_t(at - text));
    m_server.assign(at + 1, bareLen - size_t(at - text) - 1);
  } else {
    m_user.clear();
    m_server.assign(text, bareLen);
  }
}

std::string CJabberID::Partial() const {
  if (m_user.empty()) return m_server;
  std::string out;
  out.reserve(m_user.size() + 1 + m_server.size());
  out.append(m_user).append(1, '@').append(m_server);
  return out;
}

std::string CJabberID::Full() const {
  if (m_resource.empty()) return Partial();
  std::string out;
  out.reserve(m_user.size() + m_server.size() + m_resource.size() + 2);
  if (!m_user.empty()) out.append(m_user).append(1, '@');
  out.append(m_server).append(1, '/').append(m_resource);
  return out;
}

void CJabberID::SetUser(const char* user) { AssignString(user, m_user); }
void CJabberID::SetServer(const char* server) { AssignString(server, m_server); }
void CJabberID::SetResource(const char* resource) { AssignString(resource, m_resource); }

void CJabberID::Clear() {
  m_user.clear();
  m_server.clear();
  m_resource.clear();
}

int operator==(const CJabberID& a, const CJabberID& b) {
  if (a.m_user != b.m_user || a.m_server != b.m_server) return 0;
  if (a.m_server != g_gateway_chatroom && (a.m_resource.empty() || b.m_resource.empty())) return 1;
  return a.m_resource == b.m_resource ? 1 : 0;
}

int operator==(const CJabberID& a, const char* b) { return a == CJabberID(b) ? 1 : 0; }

int operator==(const char* a, const CJabberID& b) { return CJabberID(a) == b ? 1 : 0; }
