// roster.db: the roster's side of the cache file (format in RosterCache.h).
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/Crypto.h"
#include "core/ServiceConfig.h"
#include "platform/Clock.h"
#include "xmpp/ParvelLog.h"
#include "xmpp/RosterCache.h"
#include "xmpp/RosterCacheFile.h"
#include "xmpp/XMPPRoster.h"

RosterCacheFile::RosterCacheFile(RosterLink& link, RosterStore& store)
    : m_link(link), m_store(store), m_strKey(GetServiceConfig().rosterDbKey) {}

void RosterCacheFile::SetFolder(const char* folder) {
  m_szRosterFile = rostercache::FilePath(folder ? folder : "", m_link.Channel()->GetUser());
  if (m_szRosterFile.empty()) ParvelLog("no roster file for this user");
}

int RosterCacheFile::FileVersion() const {
  return static_cast<int>(rostercache::LoadableVersion(m_szRosterFile, m_strKey));
}

void RosterCacheFile::MarkChanged() {
  m_bCacheChanged = true;
  FlushIfDue();
}

void RosterCacheFile::MarkPushed() {
  m_bCacheChanged = true;
  if (m_bRunWaiting) return;
  m_bRunWaiting = true;
  m_tRunStart = ProgramClock().NowMs();
}

void RosterCacheFile::EndRun() {
  if (!m_bRunWaiting) return;
  m_bRunWaiting = false;
  FlushIfDue();
}

void RosterCacheFile::FlushIfDue() {
  if (!m_bCacheChanged) return;
  const uint64_t now = ProgramClock().NowMs();
  if (m_bRunWaiting && now - m_tRunStart < kWriteSpacingMs) return;
  if (m_bCacheWritten && now - m_tCacheWrite < kWriteSpacingMs) return;
  Flush();
}

void RosterCacheFile::Flush() {
  if (!m_bCacheChanged) return;
  Save(m_nRosterVersion);
}

int RosterCacheFile::Save(int version) {
  // Whatever was waiting is in this write (or lost with it).
  m_bCacheChanged = false;
  m_bRunWaiting = false;
  m_bCacheWritten = true;
  m_tCacheWrite = ProgramClock().NowMs();
  if (m_szRosterFile.empty()) return 0;
  ++m_nCacheWrites;
  const std::string text = rostercache::ToText(m_store.Items());
  int error = 0;
  const bool written =
      rostercache::Write(m_szRosterFile, static_cast<uint32_t>(version), text, m_strKey, &error);
  // The spacing counts from the end of the write: a write of a large roster
  // that takes most of a second would otherwise be followed at once by the
  // next, and the writes would follow each other for the whole login.
  m_tCacheWrite = ProgramClock().NowMs();
  if (!written) {
    const std::string reason = rostercache::WriteFailureReason(error);
    ParvelLog("roster file not written: %s", reason.c_str());
    m_link.SetLastError("联系人缓存无法保存（" + reason + "）");
    return 0;
  }
  return 1;
}

int RosterCacheFile::Load() {
  if (m_szRosterFile.empty()) return 0;
  uint32_t version = 0;
  std::string text;
  const rostercache::LoadResult result = rostercache::Read(m_szRosterFile, m_strKey, version, text);
  std::vector<XMPPRosterItem> items;
  bool ok = result == rostercache::LoadResult::Ok;
  if (!ok) {
    ParvelLog("FAIL to open roster file");
  } else if (!rostercache::FromText(text, items)) {
    ParvelLog("FAIL to parse roster data");
    ok = false;
  }
  if (!ok) {
    // A cache that cannot be read is dropped, and with it its version, so
    // that the next download asks for the whole roster instead of being
    // told again that nothing changed.
    if (result != rostercache::LoadResult::NoFile) ::unlink(m_szRosterFile.c_str());
    m_nRosterVersion = 0;
    return 0;
  }
  m_nRosterVersion = static_cast<int>(version);
  for (XMPPRosterItem& item : items) {
    item.id = m_store.NextItemId();
    m_store.Append(std::move(item));
  }
  return 1;
}

void XMPPRoster::AESEnCode(const char* in, int length, char* out, int& outLength, const char* key) {
  if (!key || !in || !out) return;
  const size_t len = length < 0 ? std::strlen(in) + 1 : static_cast<size_t>(length);
  const std::string cipher = Aes128EcbEncrypt(std::string_view(in, len), key);
  std::memcpy(out, cipher.data(), cipher.size());
  outLength = static_cast<int>(cipher.size());
}

void XMPPRoster::AESDecode(const char* in, int length, char* out, int& outLength, const char* key) {
  if (!key || !in || !out) return;
  const size_t len = length < 0 ? std::strlen(in) : static_cast<size_t>(length);
  std::string padded(in, len);
  padded.resize((len + 15) / 16 * 16, '\0');
  std::string plain;
  if (!Aes128EcbDecrypt(padded, key, plain)) return;
  std::memcpy(out, plain.data(), plain.size());
  outLength = static_cast<int>(strnlen(plain.data(), plain.size()));
}
