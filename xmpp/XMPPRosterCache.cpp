// roster.db: the roster's side of the cache file (format in RosterCache.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "core/Crypto.h"
#include "core/ServiceConfig.h"
#include "platform/Clock.h"
#include "xmpp/ParvelLog.h"
#include "xmpp/RosterCache.h"
#include "xmpp/RosterCacheFile.h"
#include "xmpp/XMPPRoster.h"

namespace {

// The hash of what the file keeps of one contact. Two different values
// that gave the same hash would leave an old piece in the file: with 64
// bits that does not happen in practice, and the next change of the piece
// writes it again.
uint64_t StoredHash(const XMPPRosterItem& item) {
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull + (h >> 29); };
  const auto text = [&mix](std::string_view t) {
    mix(std::hash<std::string_view>{}(t));
    mix(t.size());
  };
  text(item.jid.Partial());
  text(item.nick);
  text(item.group);
  text(item.subscribe);
  text(item.mood);
  mix(uint64_t(uint32_t(item.fixname)) << 32 | uint32_t(item.face));
  mix(uint64_t(uint32_t(item.pickey)) << 32 | uint32_t(item.picignore));
  return h;
}

}  // namespace

RosterCacheFile::RosterCacheFile(RosterLink& link, RosterStore& store)
    : m_link(link), m_store(store), m_strKey(GetServiceConfig().rosterDbKey), m_writer(m_strKey) {}

void RosterCacheFile::SetFolder(const char* folder) {
  Forget();
  m_szRosterFile = rostercache::FilePath(folder ? folder : "", m_link.Channel()->GetUser());
  if (m_szRosterFile.empty()) ParvelLog("no roster file for this user");
}

int RosterCacheFile::FileVersion() {
  m_writer.Wait();
  TakeOutcome();
  m_readStamp = StampOf(m_szRosterFile);
  m_read = rostercache::ReadContents(m_szRosterFile, m_strKey);
  m_bReadKept = true;
  return static_cast<int>(m_read.loadable);
}

RosterCacheFile::FileStamp RosterCacheFile::StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.dev = uint64_t(st.st_dev);
  stamp.ino = uint64_t(st.st_ino);
  stamp.size = uint64_t(st.st_size);
  stamp.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.ctimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

rostercache::Contents RosterCacheFile::TakeContents() {
  rostercache::Contents contents;
  if (m_bReadKept && StampOf(m_szRosterFile) == m_readStamp)
    contents = std::move(m_read);
  else
    contents = rostercache::ReadContents(m_szRosterFile, m_strKey);
  DropRead();
  return contents;
}

int RosterCacheFile::TakeOutcome() {
  int error = 0;
  if (!m_writer.TakeOutcome(error) || error == 0) return 0;
  const std::string reason = rostercache::WriteFailureReason(error);
  ParvelLog("roster file not written: %s", reason.c_str());
  m_link.SetLastError("联系人缓存无法保存（" + reason + "）");
  return error;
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
  TakeOutcome();
  if (!m_bCacheChanged) return;
  const uint64_t now = ProgramClock().NowMs();
  if (m_bRunWaiting && now - m_tRunStart < kWriteSpacingMs) return;
  if (m_bCacheWritten && now - m_tCacheWrite < kWriteSpacingMs) return;
  // Handed over; nothing waits for the write.
  Save(m_nRosterVersion);
}

void RosterCacheFile::Flush() {
  if (m_bCacheChanged) Save(m_nRosterVersion);
  m_writer.Wait();
  TakeOutcome();
}

void RosterCacheFile::Forget() {
  Flush();
  m_writer.Forget();
  m_pieceHash.clear();
  m_pieceHash.shrink_to_fit();
  DropRead();
}

void RosterCacheFile::DropRead() {
  m_bReadKept = false;
  m_read = {};
}

int RosterCacheFile::Save(int version) {
  TakeOutcome();
  // Whatever was waiting is in this write (or lost with it).
  m_bCacheChanged = false;
  m_bRunWaiting = false;
  m_bCacheWritten = true;
  m_tCacheWrite = ProgramClock().NowMs();
  // What FileVersion read is no longer the file.
  DropRead();
  if (m_szRosterFile.empty()) return 0;
  ++m_nCacheWrites;
  // Only the pieces whose stored values changed since the last write are
  // copied for the writer; it keeps the text of the others.
  constexpr int kPiece = RosterCacheWriter::kItemsPerPiece;
  const StableList<XMPPRosterItem>& items = m_store.Items();
  const int pieces = (items.size() + kPiece - 1) / kPiece;
  const size_t known = m_pieceHash.size();
  m_pieceHash.resize(size_t(pieces));
  std::vector<RosterCacheWriter::Piece> changed;
  for (int p = 0; p < pieces; ++p) {
    const int first = p * kPiece, end = std::min(items.size(), first + kPiece);
    uint64_t h = uint64_t(end - first);
    for (int i = first; i < end; ++i) h = h * 0x9E3779B97F4A7C15ull + StoredHash(items[i]);
    if (size_t(p) < known && m_pieceHash[size_t(p)] == h) continue;
    m_pieceHash[size_t(p)] = h;
    RosterCacheWriter::Piece& piece = changed.emplace_back();
    piece.index = p;
    piece.items.reserve(size_t(end - first));
    for (int i = first; i < end; ++i) piece.items.push_back(rostercache::StoredOf(items[i]));
  }
  m_writer.Write(m_szRosterFile, static_cast<uint32_t>(version), pieces, std::move(changed));
  // The spacing counts from the hand-over: the writer merges what comes
  // while it writes, so writes never queue up behind each other.
  return 1;
}

int RosterCacheFile::SaveNow(int version) {
  if (!Save(version)) return 0;
  m_writer.Wait();
  return TakeOutcome() == 0 ? 1 : 0;
}

int RosterCacheFile::Load() {
  if (m_szRosterFile.empty()) return 0;
  m_writer.Wait();
  TakeOutcome();
  rostercache::Contents contents = TakeContents();
  const rostercache::LoadResult result = contents.result;
  bool ok = result == rostercache::LoadResult::Ok;
  if (!ok) {
    ParvelLog("FAIL to open roster file");
  } else if (!contents.parsed) {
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
  m_nRosterVersion = static_cast<int>(contents.version);
  for (XMPPRosterItem& item : contents.items) {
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
