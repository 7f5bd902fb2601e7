// The control factory: in-process creators and a registration file of
// "{clsid}=<library path>" lines, each library loaded once and kept loaded
// (its controls' code must outlive every instance).

#include "platform/ControlFactory.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/Path.h"

bool CLSID::operator==(const CLSID& o) const {
  return Data1 == o.Data1 && Data2 == o.Data2 && Data3 == o.Data3 &&
         std::memcmp(Data4, o.Data4, sizeof Data4) == 0;
}

std::string ClsidToString(const CLSID& id) {
  // The text takes 38 characters (32 hex digits, 4 dashes, 2 braces) and the terminator one more,
  // so 40 bytes hold it.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                unsigned(id.Data1), unsigned(id.Data2), unsigned(id.Data3), id.Data4[0],
                id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                id.Data4[7]);
  return buf;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly the given number of digits, most significant first: "1F" gives 1, then 1 * 16 + 15
// = 31. It does not check the length of s, so the caller must know that pos + digits lies inside
// it. On a bad digit *out keeps its value.
bool ParseHex(const std::string& s, size_t pos, size_t digits, uint64_t* out) {
  uint64_t v = 0;
  for (size_t i = 0; i < digits; ++i) {
    int d = HexDigit(s[pos + i]);
    if (d < 0) return false;
    v = (v << 4) | uint64_t(d);
  }
  *out = v;
  return true;
}

}  // namespace

// Takes the 38-character form only, with no blanks around it, in either letter case. The length
// test comes first because the fixed indexes after it, here and in ParseHex, rely on it. The
// result is built in a local, so *out is unchanged on failure.
bool ClsidFromString(const std::string& text, CLSID* out) {
  // {01234567-89AB-CDEF-0123-456789ABCDEF}
  if (!out || text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-')
    return false;
  CLSID id{};
  uint64_t v;
  if (!ParseHex(text, 1, 8, &v)) return false;
  id.Data1 = uint32_t(v);
  if (!ParseHex(text, 10, 4, &v)) return false;
  id.Data2 = uint16_t(v);
  if (!ParseHex(text, 15, 4, &v)) return false;
  id.Data3 = uint16_t(v);
  // Offsets of the eight byte pairs: two before the dash at 24, six after it.
  static const size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ParseHex(text, bytePos[i], 2, &v)) return false;
    id.Data4[i] = uint8_t(v);
  }
  *out = id;
  return true;
}

namespace {

// The process-wide state; mu guards every member.
struct Factory {
  std::mutex mu;
  std::string registryFile;  // empty: the default beside the program
  std::vector<std::pair<CLSID, ControlCreateFn>> creators;
  std::map<std::string, ControlCreateFn> libraries;  // loaded, by path
};

Factory& Fac() {
  static Factory* f = new Factory;  // never destroyed: libraries stay loaded
  return *f;
}

// The caller holds f.mu, which is not recursive, so this must not lock it again.
std::string RegistryFileLocked(Factory& f) {
  return f.registryFile.empty() ? PathJoin(ProgramFolder(), "controls.reg") : f.registryFile;
}

// One line of the file. Only text is written back; clsid and library count only when isEntry is
// true.
struct RegLine {
  std::string text;
  bool isEntry = false;
  CLSID clsid{};
  std::string library;
};

// Lines of the registration file; lines that are no entry (blank lines,
// comments) are kept as they are.
std::vector<RegLine> ReadRegistry(const std::string& file) {
  std::vector<RegLine> lines;
  std::string text;
  // A file that cannot be read gives no lines, so a first registration starts from an empty list.
  if (!ReadWholeFile(file, &text)) return lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string::npos) lf = text.size();
    RegLine l;
    l.text = text.substr(pos, lf - pos);
    // Text is kept without its line end, so a rewritten file has plain LF ends.
    if (!l.text.empty() && l.text.back() == '\r') l.text.pop_back();
    size_t eq = l.text.find('=');
    // The split is at the first '=', so a library path may itself contain one. A class id with
    // nothing after the '=' is no entry.
    if (eq != std::string::npos && ClsidFromString(l.text.substr(0, eq), &l.clsid) &&
        eq + 1 < l.text.size()) {
      l.isEntry = true;
      l.library = l.text.substr(eq + 1);
    }
    lines.push_back(std::move(l));
    pos = lf + 1;
  }
  return lines;
}

bool WriteRegistry(const std::string& file, const std::vector<RegLine>& lines) {
  std::string text;
  for (const auto& l : lines) text += l.text + "\n";
  size_t slash = file.rfind('/');
  // A bare file name, or one directly under the root, has no folder to create.
  if (slash != std::string::npos && slash > 0) CreateDirectories(file.substr(0, slash));
  return WriteFileAtomic(file, text, 0644);
}

// Loads a library once; later calls answer from the table. dlopen runs the
// library's initialisers, which may register creators, so it runs without
// the factory's lock.
ControlCreateFn LoadLibrary(Factory& f, const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(f.mu);
    auto it = f.libraries.find(path);
    if (it != f.libraries.end()) return it->second;
  }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // A failed load is not put in the table, so the next request for this path tries again.
  if (!handle) return nullptr;
  auto fn = reinterpret_cast<ControlCreateFn>(::dlsym(handle, "MurmoraCreateControl"));
  if (!fn) {
    ::dlclose(handle);
    return nullptr;
  }
  // Never closed: instances and their code must outlive any unregistration.
  std::lock_guard<std::mutex> lock(f.mu);
  // Two threads may both miss the table and load the same path; emplace then keeps the first
  // pointer and ignores the second.
  f.libraries.emplace(path, fn);
  return fn;
}

}  // namespace

void SetControlRegistryFile(const std::string& path) {
  Factory& f = Fac();
  std::lock_guard<std::mutex> lock(f.mu);
  f.registryFile = path;
}

std::string ControlRegistryFile() {
  Factory& f = Fac();
  std::lock_guard<std::mutex> lock(f.mu);
  return RegistryFileLocked(f);
}

HRESULT RegisterControlClass(const CLSID& clsid, const std::string& libraryPath) {
  // A line break in the path would split the entry into two lines when the file is read again.
  if (libraryPath.empty() || libraryPath.find_first_of("\r\n") != std::string::npos)
    return E_INVALIDARG;
  Factory& f = Fac();
  // Held from the read to the write, so two threads changing the registration cannot lose each
  // other's lines.
  std::lock_guard<std::mutex> lock(f.mu);
  std::string file = RegistryFileLocked(f);
  std::vector<RegLine> lines = ReadRegistry(file);
  std::string entry = ClsidToString(clsid) + "=" + libraryPath;
  bool placed = false;
  std::vector<RegLine> out;
  for (auto& l : lines) {
    if (l.isEntry && l.clsid == clsid) {
      if (placed) continue;  // one entry per class
      // The first entry of the class is replaced where it stands, so the order of the file stays;
      // later duplicates are dropped. Only text needs the new value, since WriteRegistry uses
      // nothing else.
      l.text = entry;
      placed = true;
    }
    out.push_back(std::move(l));
  }
  if (!placed) out.push_back(RegLine{entry, true, clsid, libraryPath});
  return WriteRegistry(file, out) ? S_OK : E_FAIL;
}

HRESULT UnregisterControlClass(const CLSID& clsid) {
  Factory& f = Fac();
  std::lock_guard<std::mutex> lock(f.mu);
  std::string file = RegistryFileLocked(f);
  std::vector<RegLine> lines = ReadRegistry(file);
  std::vector<RegLine> out;
  bool removed = false;
  for (auto& l : lines) {
    if (l.isEntry && l.clsid == clsid) {
      removed = true;
      continue;
    }
    out.push_back(std::move(l));
  }
  // With nothing removed the file is not rewritten, nor created if it was missing.
  if (!removed) return S_FALSE;
  return WriteRegistry(file, out) ? S_OK : E_FAIL;
}

void RegisterControlCreator(const CLSID& clsid, ControlCreateFn fn) {
  Factory& f = Fac();
  std::lock_guard<std::mutex> lock(f.mu);
  for (auto it = f.creators.begin(); it != f.creators.end(); ++it) {
    if (it->first == clsid) {
      if (fn) it->second = fn;
      else f.creators.erase(it);
      // Leaving at once matters after the erase, which made the iterator invalid. It also
      // suffices, as the table never holds a class twice.
      return;
    }
  }
  if (fn) f.creators.emplace_back(clsid, fn);
}

// Looks for an in-process creator first, then for the first matching line of the registration
// file. That file is read anew on each call that finds no creator, so a changed line takes effect
// without a restart.
HRESULT CreateControl(const CLSID& clsid, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Factory& f = Fac();
  ControlCreateFn fn = nullptr;
  std::string library;
  {
    std::lock_guard<std::mutex> lock(f.mu);
    for (auto& [id, creator] : f.creators)
      if (id == clsid) fn = creator;
    if (!fn) {
      std::string file = RegistryFileLocked(f);
      for (const auto& l : ReadRegistry(file))
        if (l.isEntry && l.clsid == clsid) {
          library = l.library;
          break;
        }
      if (library.empty()) return REGDB_E_CLASSNOTREG;
      // A relative library path names a file beside the registration file.
      if (library[0] != '/') {
        // With "/opt/app/controls.reg", "libx.so" becomes "/opt/app/libx.so". The joined path
        // contains a slash, so dlopen opens that very file instead of searching the system's
        // library folders.
        size_t slash = file.rfind('/');
        library = PathJoin(slash == std::string::npos ? "." : file.substr(0, slash), library);
      }
    }
  }
  // The lock is released by now: LoadLibrary takes it itself, and a creator may call back into the
  // factory.
  if (!fn) fn = LoadLibrary(f, library);
  if (!fn) return E_FAIL;
  HRESULT hr = fn(&clsid, &iid, out);
  // A creator that reports success without an instance counts as failed, so a caller that sees
  // success can use *out.
  if (SUCCEEDED(hr) && !*out) return E_FAIL;
  if (FAILED(hr)) *out = nullptr;
  return hr;
}
