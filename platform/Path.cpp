#include "platform/Path.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

extern char** environ;

namespace {

// True when the bytes are well-formed UTF-8 (plain ASCII included).
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    if (c < 0x80) n = 0;
    else if (c >= 0xC2 && c <= 0xDF) n = 1;
    else if (c >= 0xE0 && c <= 0xEF) n = 2;
    else if (c >= 0xF0 && c <= 0xF4) n = 3;
    else return false;
    if (i + n >= s.size() && n > 0) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

}  // namespace

std::string PathFromWindows(const std::string& p) {
  std::string out = p;
  // A path is either UTF-8 (file-system names) or GBK (the program's own
  // texts). In GBK the second byte of a character may be 0x5C, the code of
  // '\\', and must stay; UTF-8 never has 0x5C inside a character. A GBK text
  // with such a character is never well-formed UTF-8, so the test decides.
  if (IsUtf8(p)) {
    for (char& c : out)
      if (c == '\\') c = '/';
    return out;
  }
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < out.size()) {
      ++i;  // lead byte: the next byte belongs to the character
    } else if (c == '\\') {
      out[i] = '/';
    }
  }
  return out;
}

bool IsPlainFileName(const std::string& name, size_t maxBytes) {
  if (name.empty() || name.size() > maxBytes || name == "." || name.find("..") != std::string::npos) return false;
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string PathJoin(const std::string& a, const std::string& b) {
  std::string left = PathFromWindows(a);
  std::string right = PathFromWindows(b);
  if (left.empty()) return right;
  if (right.empty()) return left;
  while (left.size() > 1 && left.back() == '/') left.pop_back();
  size_t skip = 0;
  while (skip < right.size() && right[skip] == '/') ++skip;
  right.erase(0, skip);
  if (right.empty()) return left;
  if (left == "/") return left + right;
  return left + "/" + right;
}

std::string ProgramFolder() {
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string exe(buf.data(), size_t(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return exe.substr(0, slash);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return DirectoryExists(path);
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  out->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      out->clear();
      return false;
    }
    if (n == 0) break;
    out->append(buf, size_t(n));
  }
  ::close(fd);
  return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, unsigned newFileMode) {
  if (path.empty()) return false;
  // Write through a symbolic link to the file it names, as an in-place
  // write would.
  std::string target = path;
  char resolved[PATH_MAX];
  struct stat lst;
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) &&
      ::realpath(path.c_str(), resolved))
    target = resolved;

  mode_t mode = mode_t(newFileMode & 07777);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 07777;
  }

  std::string tmpl = target + ".tmpXXXXXX";
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmpl.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmpl.c_str());
  return ok;
}

// ---------------------------------------------------------------------------
// Web pages

namespace {

std::mutex g_openerMu;
WebPageOpener g_opener = nullptr;
std::vector<pid_t> g_children;  // started openers not yet reaped

// Collects openers that have ended, so none stays a zombie for long. No
// thread waits for them: xdg-open may live as long as the browser.
void ReapChildrenLocked() {
  for (size_t i = 0; i < g_children.size();) {
    int status;
    pid_t r = ::waitpid(g_children[i], &status, WNOHANG);
    if (r == g_children[i] || (r < 0 && errno == ECHILD)) {
      g_children.erase(g_children.begin() + long(i));
    } else {
      ++i;
    }
  }
}

bool SpawnXdgOpen(const std::string& url) {
  std::lock_guard<std::mutex> lock(g_openerMu);
  ReapChildrenLocked();
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The browser inherits none of our descriptors but the standard three, and
  // reads nothing from our input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  std::string program = "xdg-open";
  std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  g_children.push_back(pid);
  return true;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= s.size()) return false;
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(const std::string& url) {
  size_t rest;
  if (StartsWithNoCase(url, "http://")) rest = 7;
  else if (StartsWithNoCase(url, "https://")) rest = 8;
  else return false;
  // A host must follow the scheme.
  if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') return false;
  for (char ch : url) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool OpenWebPage(const std::string& url) {
  if (!IsWebAddress(url)) return false;
  WebPageOpener opener;
  {
    std::lock_guard<std::mutex> lock(g_openerMu);
    opener = g_opener;
  }
  if (opener) return opener(url);
  return SpawnXdgOpen(url);
}

void SetWebPageOpener(WebPageOpener opener) {
  std::lock_guard<std::mutex> lock(g_openerMu);
  g_opener = opener;
}

// ---------------------------------------------------------------------------
// Autostart

namespace {

std::string AutostartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return PathJoin(config, "autostart");
  const char* home = std::getenv("HOME");
  if (!home || !home[0]) return {};
  return PathJoin(PathJoin(home, ".config"), "autostart");
}

bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '/') return false;
  }
  return true;
}

bool HasControl(const std::string& s) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string AutostartFile(const std::string& name) {
  std::string folder = AutostartFolder();
  if (folder.empty() || !IsPlainName(name)) return {};
  return PathJoin(folder, name + ".desktop");
}

// The command as one quoted argument of a desktop entry's Exec key: quoting
// first ('"', '`', '$' and '\\' escaped), then the key's own escaping ('\\'
// doubled) and '%' doubled so it is no field code.
std::string ExecValue(const std::string& command) {
  std::string quoted = "\"";
  for (char c : command) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out;
}

// True when the entry file exists and the desktop would run it (no
// "Hidden=true", which is how a desktop marks an entry the user turned off).
bool EntryActive(const std::string& file) {
  std::string text;
  if (!ReadWholeFile(file, &text)) return false;
  size_t pos = 0;
  bool inEntry = false;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
    } else if (inEntry) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) {
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        if (key == "Hidden" && value.rfind("true", 0) == 0) return false;
      }
    }
    pos = end + 1;
  }
  return true;
}

}  // namespace

bool SetAutostart(const std::string& name, const std::string& command, bool enable) {
  std::string file = AutostartFile(name);
  if (file.empty()) return false;
  if (!enable) {
    if (::unlink(file.c_str()) == 0 || errno == ENOENT) return true;
    return false;
  }
  // An entry that is there already is left as it is, whatever it runs.
  if (EntryActive(file)) return true;
  if (command.empty() || HasControl(command)) return false;
  std::string folder = file.substr(0, file.rfind('/'));
  if (!CreateDirectories(folder)) return false;
  std::string entry = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" +
                      ExecValue(command) + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return WriteFileAtomic(file, entry, 0644);
}

bool IsAutostart(const std::string& name) {
  std::string file = AutostartFile(name);
  return !file.empty() && EntryActive(file);
}
