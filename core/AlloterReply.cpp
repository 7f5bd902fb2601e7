// The allocation answer: deciphering, the two readers, addresses and the
// seed puzzle.
#include <iksemel.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/AlloterList.h"
#include "core/SeedPuzzle.h"
#include "core/Xml.h"
#include "core/Text.h"

namespace {

int AtoI(const char* s) { return s ? int(strtol(s, nullptr, 10)) : 0; }
// Goes through a 64-bit value so that numbers above the signed 32-bit range survive, up to
// 4294967295.
uint32_t AtoU32(const char* s) { return s ? uint32_t(strtoll(s, nullptr, 10)) : 0; }
uint32_t HexWhole(const char* s) { return s ? uint32_t(HexToInt(s, int(strlen(s)))) : 0; }
std::string FromUtf8(const char* s) { return s ? Utf8ToAnsi(std::string_view(s)) : std::string(); }

// The text inside an element ("" when it has none).
std::string InnerText(iks* x) {
  // Joins the direct text children in order, since the text may be split over several nodes; text
  // inside nested elements is left out.
  std::string out;
  for (iks* c = iks_child(x); c; c = iks_next(c))
    if (iks_type(c) == IKS_CDATA) out.append(iks_cdata(c), iks_cdata_size(c));
  return out;
}

}  // namespace

// The model set for the query decides both steps: a TCP answer is deciphered and goes to
// ParseUDPInfo, while an answer in any other model is taken as plain XML for ParseWAPInfo. The
// work is done on a copy, so the caller's buffer stays as received. The readers store values as
// they meet them, and the iks pointers they use are valid only while root lives here.
int AlloterList::ParseInfo(const char* text, int length) {
  if (!text || length <= 0) return 0;
  std::string plain(text, size_t(length));
  if (m_nModel == TRANSMIT_TCP) {
    int outLen = 0;
    RC4Encode(reinterpret_cast<const unsigned char*>(plain.data()), length,
              reinterpret_cast<unsigned char*>(plain.data()), &outLen);
  }
  IksPtr root = ParseXml(plain);
  if (!root) return 0;
  return m_nModel == TRANSMIT_TCP ? ParseUDPInfo(root.get()) : ParseWAPInfo(root.get());
}

int AlloterList::GetValue(iks* element, const char* name, std::string& out) {
  iks* child = iks_find(element, name);
  if (!child) return Missing();
  out = InnerText(child);
  return 1;
}

int AlloterList::ParseUDPInfo(iks* root) {
  const char* result = iks_find_attrib(root, "result");
  if (!result) return Missing();
  const std::string resultText = FromUtf8(result);
  if (resultText == "Ok") {
    m_nResult = 0;
  } else {
    // The message text replaces the stored error for a warning and for a refusal, and a missing
    // message clears it. A warning still carries usable servers, so reading goes on; any result
    // other than "Ok" or "Warn" stops here.
    iks* message = iks_find(root, "message");
    m_strError = message ? FromUtf8(InnerText(message).c_str()) : std::string();
    if (resultText == "Warn") {
      m_nResult = 1;
    } else {
      m_nResult = 2;
      return 0;
    }
  }

  iks* session = iks_find(root, "session");
  if (!session) return Missing();
  const char* id = iks_find_attrib(session, "id");
  if (!id) return Missing();
  m_dwSessionId = HexWhole(id);
  const char* server = iks_find_attrib(session, "server");
  if (!server) return Missing();
  {
    std::lock_guard<std::mutex> lock(m_listMu);
    // The outcome is not checked: an address in neither form leaves the previous XMPP server in
    // place.
    GetAddrInfo(server, m_xmppServer);
  }
  const char* timer = iks_find_attrib(session, "timer");
  if (!timer) return Missing();
  m_nTimeOut = AtoI(timer);

  if (!GetServerInfo(root, "a", m_nAudioIndex, m_audioServers, m_strAudioGateway)) return 0;
  if (!GetServerInfo(root, "c", m_nContentIndex, m_contentServers, m_strContentGateway)) return 0;
  if (!GetSeed(root)) return 0;
  if (!GetAlloters(root)) return 0;
  return GetOptionalServers(root);
}

int AlloterList::ParseWAPInfo(iks* root) {
  m_nResult = 0;
  iks* host = iks_find(root, "host");
  if (!host) return Missing();
  std::string v;
  if (!GetValue(host, "ip", v)) return 0;
  {
    std::lock_guard<std::mutex> lock(m_listMu);
    // A longer host is cut to 127 bytes here, whereas GetAddrInfo refuses it. Clearing the buffer
    // first removes the tail of a longer earlier name.
    memset(m_xmppServer.host, 0, sizeof m_xmppServer.host);
    memcpy(m_xmppServer.host, v.data(), std::min<size_t>(v.size(), 127));
    m_xmppServer.host[127] = '\0';
  }
  if (!GetValue(host, "port", v)) return 0;
  {
    std::lock_guard<std::mutex> lock(m_listMu);
    m_xmppServer.port = AtoI(v.c_str());
  }
  if (!GetValue(host, "domain", v)) return 0;
  m_strDomain = FromUtf8(v.c_str());
  if (!GetValue(host, "resource", v)) return 0;
  m_strResource = FromUtf8(v.c_str());
  if (!GetValue(host, "timeout", v)) return 0;
  m_nTimeOut = AtoI(v.c_str());
  if (!GetValue(host, "wait", v)) return 0;
  m_nWait = AtoI(v.c_str());
  if (!GetValue(host, "time", v)) return 0;
  // Hexadecimal, unlike the decimal timeout and wait.
  m_nTime = int(HexWhole(v.c_str()));
  // The hash element is looked up under host here, but under the root in a TCP answer. A cancelled
  // search returns before the session id and the server lists are touched.
  if (!GetSeed(host)) return 0;

  iks* session = iks_find(root, "session");
  if (!session) return Missing();
  const char* id = iks_find_attrib(session, "id");
  if (!id) return Missing();
  m_dwSessionId = HexWhole(id);

  if (!GetServerInfo(root, "a", m_nAudioIndex, m_audioServers, m_strAudioGateway)) return 0;
  if (!GetServerInfo(root, "c", m_nContentIndex, m_contentServers, m_strContentGateway)) return 0;
  return GetOptionalServers(root);
}

// An absent element is no failure and keeps the earlier address, but one that is present must have
// its attribute.
int AlloterList::GetOptionalServers(iks* root) {
  if (iks* nevaro = iks_find(root, "nevaro")) {
    const char* ip = iks_find_attrib(nevaro, "ip");
    if (!ip) return Missing();
    std::lock_guard<std::mutex> lock(m_listMu);
    GetAddrInfo(ip, m_nevaroServer);
  }
  if (iks* cms = iks_find(root, "cms")) {
    const char* gw = iks_find_attrib(cms, "gw");
    if (!gw) return Missing();
    std::lock_guard<std::mutex> lock(m_listMu);
    GetAddrInfo(gw, m_cmsServer);
  }
  return 1;
}

int AlloterList::GetServerInfo(iks* root, const char* name, int& index,
                               std::vector<tagAddr>& list, std::string& gateway) {
  iks* element = iks_find(root, name);
  if (!element) return Missing();
  // An absent "i" gives index 0.
  index = AtoI(iks_find_attrib(element, "i"));  // not compared with the list
  std::vector<tagAddr> fresh = GetAddrList(iks_find_attrib(element, "ip"));
  // Without a "gw" attribute the gateway becomes empty; one that GetAddrInfo cannot read becomes
  // ":0", from the blank record.
  std::string gw;
  if (const char* g = iks_find_attrib(element, "gw")) {
    tagAddr a;
    GetAddrInfo(g, a);
    gw = std::string(a.host) + ":" + std::to_string(a.port);
  }
  // Parsing is finished before the lock is taken, so readers wait only for the swap. The old
  // entries, now in fresh, are freed after the lock is released.
  std::lock_guard<std::mutex> lock(m_listMu);
  list.swap(fresh);
  gateway = gw;
  return 1;
}

int AlloterList::GetAlloters(iks* root) {
  iks* element = iks_find(root, "alloters");
  // The list is optional, but an element without "ip" replaces the known servers with an empty
  // list.
  if (!element) return 1;
  m_dwAlloterVer = AtoU32(iks_find_attrib(element, "version"));
  std::vector<tagAddr> fresh = GetAddrList(iks_find_attrib(element, "ip"));
  std::lock_guard<std::mutex> lock(m_listMu);
  m_servers.swap(fresh);
  return 1;
}

// Fails only when the search is cancelled, and the seed then keeps its value; every other path
// returns 1.
int AlloterList::GetSeed(iks* element) {
  iks* hash = iks_find(element, "hash");
  if (!hash) return 1;  // the seed keeps its value
  const uint32_t min = AtoU32(iks_find_attrib(hash, "min"));
  const uint32_t max = AtoU32(iks_find_attrib(hash, "max"));
  unsigned char bytes[20];
  // An empty range has nothing to search, so min itself becomes the seed.
  if (min > max) {
    m_dwSeed = min;
    return 1;
  }
  if (!GetShaStr(iks_find_attrib(hash, "hash"), bytes)) {
    // A hash of another length matches no candidate: the search would end
    // one above max.
    m_dwSeed = max + 1;
    return 1;
  }
  const SeedPuzzle puzzle;
  // Runs on the calling thread and may take long; m_cancel lets Cancel() on another thread end it.
  SeedPuzzle::Result r = puzzle.Solve(min, max, bytes, &m_cancel);
  if (r.cancelled) return 0;
  m_dwSeed = r.seed;
  return 1;
}

bool AlloterList::GetShaStr(const char* text, unsigned char bytes[20]) {
  return Sha1FromHex(text, bytes);
}

int AlloterList::GetAddrInfo(const char* text, tagAddr& record) {
  if (!text) return 0;
  const char* blank = strchr(text, ' ');
  const size_t itemLen = blank ? size_t(blank - text) : strlen(text);
  // The search is bounded by the item, so a colon in a later item does not turn a packed address
  // into a host name.
  const char* colon = static_cast<const char*>(memchr(text, ':', itemLen));
  if (colon) {
    const size_t hostLen = size_t(colon - text);
    if (hostLen > 127) return 0;
    memset(record.host, 0, sizeof record.host);
    memcpy(record.host, text, hostLen);
    record.port = AtoI(colon + 1);
    return 1;
  }
  if (strnlen(text, 12) >= 12) {
    char dotted[16];
    snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", HexToInt(text, 2) & 0xFF,
             HexToInt(text + 2, 2) & 0xFF, HexToInt(text + 4, 2) & 0xFF,
             HexToInt(text + 6, 2) & 0xFF);
    memset(record.host, 0, sizeof record.host);
    memcpy(record.host, dotted, strlen(dotted));
    record.port = HexToInt(text + 8, 4) & 0xFFFF;
    return 1;
  }
  return 0;
}

std::vector<AlloterList::tagAddr> AlloterList::GetAddrList(const char* text) {
  std::vector<tagAddr> list;
  if (!text) return list;
  const char* p = text;
  while (*p) {
    tagAddr a;  // an item in neither form stays an empty entry
    GetAddrInfo(p, a);
    // Unreadable items are added too, so that later entries keep the positions that the server's
    // index counts by.
    list.push_back(a);
    const char* blank = strchr(p, ' ');
    if (!blank) break;
    // After a trailing blank this reaches the NUL and the loop ends without an extra entry.
    p = blank + 1;
  }
  return list;
}
