// INI profile files. A read parses the file once and keeps it while the
// file stays the same (its identity, size and change time); a write
// rebuilds it line by line, touching only the lines it changes, and
// replaces it atomically.

#include "platform/Profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Path.h"

namespace {

// Serialises read-modify-write cycles of the process, so two threads that
// write different keys of one file both land.
std::mutex g_writeMu;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Case-insensitive for ASCII letters only. The two bytes of a GBK character
// compare exactly: its second byte may fall in 'A'..'Z' or 'a'..'z', and
// folding it would make two different characters equal.
bool NameEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (IsLeadByte(x) && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool HasLineBreak(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

enum class Kind { Other, Section, Key };

struct Line {
  std::string text;  // without its line end
  std::string eol;   // "\r\n", "\n" or "" (last line without one)
  Kind kind = Kind::Other;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed
};

void Classify(Line& line) {
  line.kind = Kind::Other;
  line.name.clear();
  line.value.clear();
  const std::string& t = line.text;
  size_t b = 0;
  while (b < t.size() && IsBlank(t[b])) ++b;
  if (b == t.size()) return;
  if (t[b] == '[') {
    // The last ']' closes the name: a GBK character of the name may end in
    // the byte of ']'.
    size_t close = t.rfind(']');
    if (close == std::string::npos || close <= b) return;
    line.kind = Kind::Section;
    line.name = Trim(t.substr(b + 1, close - b - 1));
    return;
  }
  if (t[b] == ';') return;  // comment
  size_t eq = t.find('=', b);
  if (eq == std::string::npos) return;
  std::string key = Trim(t.substr(b, eq - b));
  if (key.empty()) return;
  line.kind = Kind::Key;
  line.name = key;
  line.value = Trim(t.substr(eq + 1));
}

class IniDocument {
 public:
  // False when the file could not be read (a missing file reads as empty).
  bool Load(const std::string& file) {
    std::string text;
    if (!ReadWholeFile(file, &text)) {
      lines_.clear();
      return false;
    }
    Parse(text);
    return true;
  }

  void Parse(const std::string& text) {
    lines_.clear();
    bom_.clear();
    size_t pos = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
      bom_ = text.substr(0, 3);
      pos = 3;
    }
    size_t firstLf = text.find('\n', pos);
    eol_ = (firstLf != std::string::npos && firstLf > pos && text[firstLf - 1] == '\r') ||
                   firstLf == std::string::npos
               ? "\r\n"
               : "\n";
    while (pos < text.size()) {
      size_t lf = text.find('\n', pos);
      Line line;
      if (lf == std::string::npos) {
        line.text = text.substr(pos);
        pos = text.size();
      } else {
        size_t end = lf;
        if (end > pos && text[end - 1] == '\r') --end;
        line.text = text.substr(pos, end - pos);
        line.eol = text.substr(end, lf + 1 - end);
        pos = lf + 1;
      }
      Classify(line);
      lines_.push_back(std::move(line));
    }
  }

  std::string Serialize() const {
    std::string out = bom_;
    for (const Line& l : lines_) out += l.text + l.eol;
    return out;
  }

  // Index of the first key line named key in a section named section, or -1.
  long FindKey(const std::string& section, const std::string& key) const {
    bool in = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const Line& l = lines_[i];
      if (l.kind == Kind::Section) in = NameEquals(l.name, section);
      else if (in && l.kind == Kind::Key && NameEquals(l.name, key)) return long(i);
    }
    return -1;
  }

  std::vector<std::string> SectionNames() const {
    std::vector<std::string> names;
    for (const Line& l : lines_)
      if (l.kind == Kind::Section) AddUnique(&names, l.name);
    return names;
  }

  std::vector<std::string> KeyNames(const std::string& section) const {
    std::vector<std::string> names;
    bool in = false;
    for (const Line& l : lines_) {
      if (l.kind == Kind::Section) in = NameEquals(l.name, section);
      else if (in && l.kind == Kind::Key) AddUnique(&names, l.name);
    }
    return names;
  }

  const Line& At(long i) const { return lines_[size_t(i)]; }

  // Sets the key's value: the first key line of that name changes, or a new
  // line goes after the last key of the first section of that name, or a new
  // section goes at the end of the file.
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    long at = FindKey(section, key);
    if (at >= 0) {
      Line& l = lines_[size_t(at)];
      l.text = l.name + "=" + value;
      Classify(l);
      return;
    }
    long header = -1;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].kind == Kind::Section && NameEquals(lines_[i].name, section)) {
        header = long(i);
        break;
      }
    }
    if (header < 0) {
      Insert(lines_.size(), "[" + section + "]");
      Insert(lines_.size(), key + "=" + value);
      return;
    }
    size_t insertAt = size_t(header) + 1;
    for (size_t i = insertAt; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
      if (lines_[i].kind == Kind::Key) insertAt = i + 1;
    Insert(insertAt, key + "=" + value);
  }

  // Removes every line of the key in sections of that name; false when there
  // was none.
  bool RemoveKey(const std::string& section, const std::string& key) {
    bool in = false, removed = false;
    std::vector<Line> kept;
    kept.reserve(lines_.size());
    for (Line& l : lines_) {
      if (l.kind == Kind::Section) in = NameEquals(l.name, section);
      if (in && l.kind == Kind::Key && NameEquals(l.name, key)) {
        removed = true;
        continue;
      }
      kept.push_back(std::move(l));
    }
    lines_.swap(kept);
    return removed;
  }

  // Removes every section of that name with all its lines (up to the next
  // section header); false when there was none.
  bool RemoveSection(const std::string& section) {
    bool in = false, removed = false;
    std::vector<Line> kept;
    kept.reserve(lines_.size());
    for (Line& l : lines_) {
      if (l.kind == Kind::Section) {
        in = NameEquals(l.name, section);
        removed = removed || in;
      }
      if (!in) kept.push_back(std::move(l));
    }
    lines_.swap(kept);
    // The line before the removed part may have been the last of the file
    // without a line end: nothing to mend, the part followed it.
    return removed;
  }

 private:
  static void AddUnique(std::vector<std::string>* names, const std::string& n) {
    for (const auto& have : *names)
      if (NameEquals(have, n)) return;
    names->push_back(n);
  }

  void Insert(size_t at, const std::string& text) {
    // The line before the new one needs a line end, and so does the new one
    // unless it is the last line after a last line that had none.
    Line line;
    line.text = text;
    line.eol = eol_;
    if (at > 0 && lines_[at - 1].eol.empty()) {
      lines_[at - 1].eol = eol_;
      if (at == lines_.size()) line.eol.clear();
    }
    Classify(line);
    lines_.insert(lines_.begin() + long(at), std::move(line));
  }

  std::string bom_;
  std::string eol_ = "\r\n";
  std::vector<Line> lines_;
};

// A value enclosed in a pair of matching quotes reads without them.
std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// Copies at most size-1 bytes and the NUL, never splitting a GBK character.
DWORD CopyOut(const std::string& s, char* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  size_t n = s.size();
  if (n > size - 1) {
    n = 0;
    while (n < s.size()) {
      size_t step = IsLeadByte(static_cast<unsigned char>(s[n])) && n + 1 < s.size() ? 2 : 1;
      if (n + step > size - 1) break;
      n += step;
    }
  }
  std::memcpy(buf, s.data(), n);
  buf[n] = '\0';
  return DWORD(n);
}

// A list of names, each ended by a NUL, the list by a second NUL. When it
// does not fit, it is cut and still ends with two NULs; the count is then
// size-2, as the Windows function answers.
DWORD CopyList(const std::vector<std::string>& names, char* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  if (size == 1) {
    buf[0] = '\0';
    return 0;
  }
  size_t pos = 0;
  for (const auto& n : names) {
    if (pos + n.size() + 1 > size - 1) {
      // The names so far may already fill the buffer up to its last byte
      // or its last two: then nothing more of this one fits.
      const size_t room = pos < size - 2 ? std::min(n.size(), size_t(size - 2 - pos)) : 0;
      std::memcpy(buf + pos, n.data(), room);
      buf[size - 2] = '\0';
      buf[size - 1] = '\0';
      return size - 2;
    }
    std::memcpy(buf + pos, n.data(), n.size());
    pos += n.size();
    buf[pos++] = '\0';
  }
  buf[pos] = '\0';
  if (pos == 0) buf[1] = '\0';
  return DWORD(pos);
}

// Windows' string-to-integer rules: blanks, a sign, a 0x / 0o / 0b prefix,
// digits up to the first that does not belong; the value wraps at 32 bits.
UINT ParseProfileInt(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (IsBlank(s[i]) || s[i] == '\r' || s[i] == '\n')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  unsigned base = 10;
  if (i + 1 < s.size() && s[i] == '0') {
    char p = s[i + 1];
    if (p == 'x' || p == 'X') base = 16;
    else if (p == 'o' || p == 'O') base = 8;
    else if (p == 'b' || p == 'B') base = 2;
    if (base != 10) i += 2;
  }
  uint32_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    unsigned d;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else break;
    if (d >= base) break;
    v = v * base + d;
  }
  return negative ? UINT(0u - v) : UINT(v);
}

// Parsed files by name. An entry serves while the file's device, inode,
// size and change time are those it was read with. A file changed within the
// last two seconds is not kept: a second change in the same tick of the file
// system's clock could leave all four as they were.
class DocumentCache {
 public:
  std::shared_ptr<const IniDocument> Get(const std::string& file) {
    struct stat st {};
    const bool present = ::stat(file.c_str(), &st) == 0;
    if (present) {
      std::lock_guard<std::mutex> lock(mu_);
      auto it = entries_.find(file);
      if (it != entries_.end() && Same(it->second.st, st)) return it->second.doc;
    }
    auto doc = std::make_shared<IniDocument>();
    doc->Load(file);
    std::lock_guard<std::mutex> lock(mu_);
    if (present && st.st_ctime < std::time(nullptr) - 2) {
      if (entries_.size() >= kMaxEntries) entries_.clear();
      entries_[file] = Entry{st, doc};
    } else {
      entries_.erase(file);
    }
    return doc;
  }
  void Forget(const std::string& file) {
    std::lock_guard<std::mutex> lock(mu_);
    entries_.erase(file);
  }

 private:
  static constexpr size_t kMaxEntries = 64;
  struct Entry {
    struct stat st;
    std::shared_ptr<const IniDocument> doc;
  };
  static bool Same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
  }
  std::mutex mu_;
  std::map<std::string, Entry> entries_;
};

DocumentCache& Documents() {
  static DocumentCache* cache = new DocumentCache;  // used until the process ends
  return *cache;
}

// The parsed file (empty when missing or unreadable).
std::shared_ptr<const IniDocument> Read(const char* file) {
  if (!file) return std::make_shared<IniDocument>();
  return Documents().Get(file);
}

}  // namespace

DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                              DWORD size, const char* file) {
  if (!buf || size == 0) return 0;
  const std::shared_ptr<const IniDocument> parsed = Read(file);
  const IniDocument& doc = *parsed;
  if (!section) return CopyList(doc.SectionNames(), buf, size);
  std::string sec = Trim(section);
  if (!key) return CopyList(doc.KeyNames(sec), buf, size);
  long at = doc.FindKey(sec, Trim(key));
  if (at >= 0) return CopyOut(Unquote(doc.At(at).value), buf, size);
  // The default loses its trailing blanks, as the Windows function cuts them.
  std::string d = def ? def : "";
  while (!d.empty() && IsBlank(d.back())) d.pop_back();
  return CopyOut(d, buf, size);
}

UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
  if (!section || !key || !file) return UINT(def);
  const std::shared_ptr<const IniDocument> parsed = Read(file);
  const IniDocument& doc = *parsed;
  long at = doc.FindKey(Trim(section), Trim(key));
  if (at < 0) return UINT(def);
  std::string v = Unquote(doc.At(at).value);
  if (v.empty()) return UINT(def);
  return ParseProfileInt(v);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  if (!file || !file[0]) return FALSE;
  if (!section) return (!key && !value) ? TRUE : FALSE;  // a flush: nothing is cached
  // A line break in a name or value would write lines that read back as
  // other keys or sections; a key with '=' or a leading '[' or ';' would not
  // read back as itself. Such writes are refused.
  if (HasLineBreak(section)) return FALSE;
  std::string sec = Trim(section);
  std::string k;
  if (key) {
    if (HasLineBreak(key)) return FALSE;
    k = Trim(key);
    if (k.empty() || k.find('=') != std::string::npos || k[0] == '[' || k[0] == ';') return FALSE;
  }
  if (value && HasLineBreak(value)) return FALSE;

  std::lock_guard<std::mutex> lock(g_writeMu);
  Documents().Forget(file);
  IniDocument doc;
  bool existed = doc.Load(file);
  if (!existed && FileExists(file)) return FALSE;  // there but unreadable
  std::string before = existed ? doc.Serialize() : std::string();
  if (!key) {
    if (!doc.RemoveSection(sec)) return TRUE;
  } else if (!value) {
    if (!doc.RemoveKey(sec, k)) return TRUE;
  } else {
    doc.Set(sec, k, value);
  }
  std::string after = doc.Serialize();
  if (existed && after == before) return TRUE;
  return WriteFileAtomic(file, after, 0644) ? TRUE : FALSE;
}

std::string ProfileGetString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& def) {
  const std::shared_ptr<const IniDocument> parsed = Read(file.c_str());
  const IniDocument& doc = *parsed;
  long at = doc.FindKey(Trim(section), Trim(key));
  return at >= 0 ? Unquote(doc.At(at).value) : def;
}

std::vector<std::string> ProfileSectionNames(const std::string& file) {
  const std::shared_ptr<const IniDocument> parsed = Read(file.c_str());
  const IniDocument& doc = *parsed;
  return doc.SectionNames();
}

std::vector<std::string> ProfileKeyNames(const std::string& file, const std::string& section) {
  const std::shared_ptr<const IniDocument> parsed = Read(file.c_str());
  const IniDocument& doc = *parsed;
  return doc.KeyNames(Trim(section));
}
