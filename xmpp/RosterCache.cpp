#include "xmpp/RosterCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Crypto.h"
#include "core/NameBound.h"
#include "core/Text.h"
#include "platform/Path.h"
#include "xmpp/StanzaUtil.h"

namespace rostercache {

namespace {

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

uint32_t Le32(std::string_view bytes, size_t at) {
  return GetLE32(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

// An attribute as the XML writer writes it: name='value', with &, <, >, '
// and " as entities.
void AppendAttrib(std::string& out, const char* name, std::string_view utf8) {
  out += ' ';
  out += name;
  out += "='";
  AppendXmlEscaped(out, utf8);
  out += '\'';
}

void AppendAttrib(std::string& out, const char* name, const std::string& ansi) {
  AppendAttrib(out, name, std::string_view(WireText(ansi.c_str())));
}

void AppendAttrib(std::string& out, const char* name, int value) {
  AppendAttrib(out, name, std::string_view(std::to_string(value)));
}

}  // namespace

std::string FilePath(const std::string& folder, const std::string& user) {
  if (!IsDigits(user)) return std::string();
  std::string base = folder.empty() ? ProgramFolder() : PathFromWindows(folder);
  return PathJoin(PathJoin(base, user), "roster.db");
}

std::string Encode(uint32_t version, std::string_view text, std::string_view keyText) {
  std::string body = Aes128EcbEncrypt(text, keyText);
  const uint32_t length = static_cast<uint32_t>(body.size());
  std::string out(kHeaderBytes, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  PutLE32(p, version);
  PutLE32(p + 4, length);
  PutLE32(p + 8, version + length);
  out += body;
  return out;
}

uint32_t HeaderVersion(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes) return 0;
  const uint32_t version = Le32(bytes, 0), length = Le32(bytes, 4), check = Le32(bytes, 8);
  return uint32_t(version + length) == check ? version : 0;
}

LoadResult Decode(std::string_view bytes, std::string_view keyText, uint32_t& version,
                  std::string& text) {
  text.clear();
  if (bytes.size() < kHeaderBytes) return LoadResult::ShortHeader;
  version = Le32(bytes, 0);
  const uint32_t length = Le32(bytes, 4);
  if (length < 1 || length > kMaxBodyBytes || length % 16 != 0) return LoadResult::BadLength;
  if (bytes.size() - kHeaderBytes < length) return LoadResult::Truncated;
  std::string plain;
  if (!Aes128EcbDecrypt(bytes.substr(kHeaderBytes, length), keyText, plain))
    return LoadResult::BadLength;
  const size_t end = plain.find('\0');
  if (end != std::string::npos) plain.resize(end);
  text = std::move(plain);
  return LoadResult::Ok;
}

uint32_t ReadVersion(const std::string& path) {
  if (path.empty()) return 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  char header[kHeaderBytes];
  const size_t got = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  return HeaderVersion(std::string_view(header, got));
}

namespace {

// The header and at most the body it announces; false when the file cannot
// be opened.
bool ReadImage(const std::string& path, std::string& bytes) {
  bytes.clear();
  if (path.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Never more than a header and the largest body, whatever the file holds.
  bytes.assign(kHeaderBytes, '\0');
  size_t got = std::fread(bytes.data(), 1, kHeaderBytes, f);
  if (got == kHeaderBytes) {
    const uint32_t length = Le32(bytes, 4);
    if (length >= 1 && length <= kMaxBodyBytes && length % 16 == 0) {
      bytes.resize(kHeaderBytes + length);
      got += std::fread(bytes.data() + kHeaderBytes, 1, length, f);
    }
  }
  std::fclose(f);
  bytes.resize(got);
  return true;
}

}  // namespace

LoadResult Read(const std::string& path, std::string_view keyText, uint32_t& version,
                std::string& text) {
  text.clear();
  std::string bytes;
  if (!ReadImage(path, bytes)) return LoadResult::NoFile;
  return Decode(bytes, keyText, version, text);
}

Contents ReadContents(const std::string& path, std::string_view keyText) {
  Contents out;
  std::string bytes;
  if (!ReadImage(path, bytes)) return out;
  std::string text;
  out.result = Decode(bytes, keyText, out.version, text);
  if (out.result != LoadResult::Ok) return out;
  out.parsed = FromText(text, out.items);
  if (out.parsed) out.loadable = HeaderVersion(bytes);
  return out;
}

bool Write(const std::string& path, uint32_t version, std::string_view text,
           std::string_view keyText, int* error) {
  int failure = 0;
  bool written = false;
  if (path.empty()) {
    failure = ENOENT;
  } else if ((text.size() + 15) / 16 * 16 > kMaxBodyBytes) {
    ::unlink(path.c_str());
    failure = E2BIG;
  } else {
    std::string bytes = Encode(version, text, keyText);
    // A text whose cipher failed would replace the good copy by an empty
    // body: the old file stays, and the write is told as failed.
    if (!text.empty() && bytes.size() == kHeaderBytes) {
      if (error) *error = EIO;
      return false;
    }
    errno = 0;
    written = WriteFileAtomic(path, bytes, 0600);
    // The write's own failure is what errno holds: the clean-up after it
    // (close, removing the temporary file) succeeds and leaves it alone.
    if (!written) failure = errno ? errno : EIO;
  }
  if (error) *error = failure;
  return written;
}

std::string WriteFailureReason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "磁盘已满";
    case EIO:
      return "磁盘读写出错";
    case E2BIG:
      return "联系人列表过大";
    case EACCES:
    case EPERM:
    case EROFS:
      return "数据文件夹不能写入";
    default:
      return std::strerror(error);
  }
}

StoredItem StoredOf(const XMPPRosterItem& item) {
  return StoredItem{item.jid.Partial(), item.nick,    item.group,  item.subscribe, item.mood,
                    item.fixname,       item.face,    item.pickey, item.picignore};
}

void AppendItemText(std::string& out, const StoredItem& item) {
  out += "<item";
  AppendAttrib(out, "jid", item.jid);
  AppendAttrib(out, "nick", item.nick);
  AppendAttrib(out, "fix", item.fix);
  AppendAttrib(out, "group", item.group);
  AppendAttrib(out, "subscribe", item.subscribe);
  AppendAttrib(out, "face", item.face);
  AppendAttrib(out, "sign", item.sign);
  AppendAttrib(out, "pickey", item.pickey);
  AppendAttrib(out, "ignore", item.ignore);
  out += "/>";
}

std::string ToText(const StableList<XMPPRosterItem>& items) {
  // Written straight into the text, as the XML writer would from a tree of
  // the items: a tree of a large roster costs several times the text.
  if (items.empty()) return "<roster/>";
  std::string out = "<roster>";
  out.reserve(size_t(items.size()) * 160);
  for (int i = 0; i < items.size(); ++i) AppendItemText(out, StoredOf(items[i]));
  out += "</roster>";
  return out;
}

bool FromText(const std::string& text, std::vector<XMPPRosterItem>& items) {
  items.clear();
  IksPtr root = ParseXml(text);
  if (!root) return false;
  for (iks* node = iks_first_tag(root.get()); node; node = iks_next_tag(node)) {
    XMPPRosterItem item;
    if (const char* jid = iks_find_attrib(node, "jid")) item.jid = ReceivedText(jid).c_str();
    // An older file may hold a name or group of any length: it loads
    // within the bound. One as long as the bound may be the head of a
    // longer one the service holds, which an edit must not cut.
    if (const char* v = iks_find_attrib(node, "nick")) {
      item.nick = BoundedName(ReceivedText(v));
      if (FillsNameBound(item.nick)) item.maybecut |= XMPPRosterItem::kNickMayBeCut;
    }
    if (const char* v = iks_find_attrib(node, "group")) {
      item.group = BoundedName(ReceivedText(v));
      if (FillsNameBound(item.group)) item.maybecut |= XMPPRosterItem::kGroupMayBeCut;
    }
    if (const char* v = iks_find_attrib(node, "subscribe")) item.subscribe = ReceivedText(v);
    if (const char* v = iks_find_attrib(node, "face")) item.face = std::atoi(v);
    // The reader hands attribute values over as written, entities and all:
    // the signature needs its one decoding like the other texts, or every
    // save and load would escape its '&' once more.
    if (const char* v = iks_find_attrib(node, "sign")) item.mood = BoundedSign(ReceivedText(v));
    if (const char* v = iks_find_attrib(node, "fix")) item.fixname = std::atoi(v);
    if (const char* v = iks_find_attrib(node, "pickey")) item.pickey = std::atoi(v);
    if (const char* v = iks_find_attrib(node, "ignore")) item.picignore = std::atoi(v);
    items.push_back(std::move(item));
  }
  return true;
}

}  // namespace rostercache
