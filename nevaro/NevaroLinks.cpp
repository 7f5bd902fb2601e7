// The service's address table and the links that open its web pages.
#include "nevaro/NevaroClient.h"
#include "platform/Path.h"

using Lock = std::lock_guard<CriticalSection>;

namespace {

std::string Str(const char* s) { return s ? std::string(s) : std::string(); }

// The host of an address-table entry; entries without a scheme are plain
// http addresses.
std::string EntryHost(const std::string& entry) {
  // Without a scheme, NevaroLinkHost would take the text before the first colon as one:
  // "maps:8080/x" would be refused with an empty host. With the prefix it gives "maps".
  if (entry.find("://") == std::string::npos) return NevaroLinkHost("http://" + entry);
  return NevaroLinkHost(entry);
}

}  // namespace

std::string CNevaroClient::GetCommunityHome() const {
  Lock lock(m_cs);
  return m_session.Services().cmsHome;
}

std::string CNevaroClient::GetNewsHome() const {
  Lock lock(m_cs);
  return m_session.Services().cmsNews;
}

std::string CNevaroClient::GetSNS() const {
  Lock lock(m_cs);
  return m_session.Services().cmsSNS;
}

std::string CNevaroClient::GetUGC() const {
  Lock lock(m_cs);
  return m_session.Services().cmsUGC;
}

std::string CNevaroClient::GetCmsConfig() const {
  Lock lock(m_cs);
  return m_session.Services().cmsConfig;
}

std::string CNevaroClient::GetPhotoUrl() const {
  Lock lock(m_cs);
  return m_session.Services().photo;
}

void CNevaroClient::GetMapServerUrl(std::string& url) const {
  Lock lock(m_cs);
  // EntryUrl reads the session id as well as the entry, so both come from one session only while
  // the lock is held.
  url = m_session.EntryUrl(m_session.Services().map64);
}

// The caller holds m_cs, as ExternalLink does; no lock is taken here. The host must come from
// NevaroLinkHost, because the comparison is exact and relies on its lower case. Ports play no
// part: "maps:8080" in the table matches a link to "maps" on another port.
bool CNevaroClient::IsServiceHost(const std::string& host) const {
  if (host.empty()) return false;
  const std::string& server = m_session.ServerAddress();
  if (!server.empty() && host == NevaroAddressHost(server)) return true;
  for (const std::string* entry : m_session.Services().All()) {
    if (!entry->empty() && EntryHost(*entry) == host) return true;
  }
  return false;
}

std::string CNevaroClient::MySpaceLink(const char* jid) const {
  Lock lock(m_cs);
  // "&jid=" continues the query string that EntryUrl has begun with the session id. A null jid
  // leaves the value empty.
  return m_session.EntryUrl(m_session.Services().webMySpace) + "&jid=" + Str(jid);
}

std::string CNevaroClient::UserMapLink(const char* jid) const {
  Lock lock(m_cs);
  return m_session.EntryUrl(m_session.Services().webUserMap) + "&jid=" + Str(jid);
}

// The member pointer picks the page, so one function serves the five pages that show the logged-in
// user's own data. Address, session id and user are read under one lock.
std::string CNevaroClient::OwnPageLink(const std::string NevaroServices::*entry) const {
  Lock lock(m_cs);
  return m_session.EntryUrl(m_session.Services().*entry) + "&jid=" + m_session.User();
}

std::string CNevaroClient::ExternalLink(const char* url) const {
  std::string link = Str(url);
  std::string host = NevaroLinkHost(link);
  if (host.empty()) return std::string();  // not http or https: never opened
  // The host check and the session id share this lock, so the key cannot belong to a later session
  // than the table that was checked.
  Lock lock(m_cs);
  // The session key goes only to the service's own hosts.
  if (IsServiceHost(host)) link += "&MURSID=" + m_session.SessionId();
  return link;
}

// Takes a finished link, so m_cs is already released when the browser starts. An empty link, or
// one that is not http or https, gives 0.
int CNevaroClient::OpenLink(const std::string& url) {
  if (NevaroLinkHost(url).empty()) return 0;
  return OpenWebPage(url) ? 1 : 0;
}

int CNevaroClient::QueryMySpace(const char* jid) { return OpenLink(MySpaceLink(jid)); }
int CNevaroClient::QueryUserMap(const char* jid) { return OpenLink(UserMapLink(jid)); }
int CNevaroClient::QueryMurmora() { return OpenLink(OwnPageLink(&NevaroServices::webHome)); }
int CNevaroClient::QueryConfig() { return OpenLink(OwnPageLink(&NevaroServices::webConfig)); }
int CNevaroClient::ModifyPositon() { return OpenLink(OwnPageLink(&NevaroServices::webLocation)); }
int CNevaroClient::QueryProfile() { return OpenLink(OwnPageLink(&NevaroServices::webProfile)); }
int CNevaroClient::WriteBlog() { return OpenLink(OwnPageLink(&NevaroServices::webCompose)); }
int CNevaroClient::ExcuteLink(const char* url) { return OpenLink(ExternalLink(url)); }
