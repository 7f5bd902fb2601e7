/*
 * Builds the GBK paths of the stored files and does the file operations on them, converting a path
 * to UTF-8 as it goes to a system call. The paths are joined afresh at each call from the data
 * folder, so SetDataFolder has to come first. EnsureUserFolder makes the folder that the user's
 * database, key and media paths lie in, though not Media itself. HeldRecordsPath instead uses a
 * private runtime folder, whose path stays in native form until it is joined.
 */
#include "app/store/StorePaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/Text.h"
#include "platform/Path.h"

namespace {
std::string g_documents_override;

std::string& DataFolderRef() {
  static std::string folder;
  return folder;
}

bool MakeFolder(const std::string& ansiPath, mode_t mode) {
  std::string native = NativePath(ansiPath);
  if (mkdir(native.c_str(), mode) == 0) return true;
  // mkdir also fails when the path is already there; a folder, or a link to one, then counts as
  // made and keeps its mode.
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& ansiPath) {
  if (ansiPath.empty()) return false;
  // Starts at 1 to skip a leading slash: for /a/b/c it makes /a and /a/b here, and the result of
  // the last step decides. A GBK trail byte is never a slash, so no character is split.
  for (size_t pos = 1; pos < ansiPath.size(); ++pos) {
    if (ansiPath[pos] == '/') MakeFolder(ansiPath.substr(0, pos), 0755);
  }
  return MakeFolder(ansiPath, 0755);
}
}  // namespace

bool IsSafeUserName(const char* user) {
  if (!user || !*user) return false;
  std::string u(user);
  if (u == "." || u == "..") return false;
  // Unsigned, so that GBK bytes from 0x80 up do not compare as negative and fall below 0x20.
  for (unsigned char c : u) {
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

void SetDataFolder(const std::string& gbkFolder) { DataFolderRef() = gbkFolder; }

const std::string& GetDataFolder() { return DataFolderRef(); }

std::string UserFolderPath(const std::string& user) { return PathJoin(GetDataFolder(), user); }

bool EnsureUserFolder(const std::string& user) {
  if (!IsSafeUserName(user.c_str())) return false;
  struct stat st;
  if (stat(NativePath(UserFolderPath(user)).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  if (!GetDataFolder().empty()) MakeFolders(GetDataFolder());
  return MakeFolder(UserFolderPath(user), 0700);
}

namespace {
// A folder (not a link) of this user that nobody else may enter.
bool IsPrivateFolder(const std::string& native) {
  struct stat st {};
  if (native.empty() || ::lstat(native.c_str(), &st) != 0) return false;
  // The mask 077 covers group and others: mode 0700 gives 0 and passes, 0750 gives 050 and does
  // not.
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// The native path of the private runtime folder; empty when none.
std::string RuntimeFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg == '/' && IsPrivateFolder(xdg)) return xdg;
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp == '/' ? tmp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += "/zavi-run-" + std::to_string(unsigned(::getuid()));
  ::mkdir(folder.c_str(), 0700);
  // The result of mkdir is not needed: a folder already there is checked the same way. Permissions
  // are taken off only after the owner is known, and the last check looks at the outcome.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return IsPrivateFolder(folder) ? folder : std::string();
}
}  // namespace

std::string HeldRecordsPath(const std::string& user) {
  if (!IsSafeUserName(user.c_str())) return {};
  const std::string folder = RuntimeFolder();
  if (folder.empty()) return {};
  return PathJoin(Utf8ToAnsi(folder), "zavi-held-" + user + ".db");
}

std::string RecordDbPath(const std::string& user) {
  return PathJoin(UserFolderPath(user), "record.db");
}
std::string ConfigDbPath(const std::string& user) {
  return PathJoin(UserFolderPath(user), "config.db");
}
std::string SecretKeyPath(const std::string& user) {
  return PathJoin(UserFolderPath(user), "secret.key");
}
std::string AutoLoginDbPath() { return PathJoin(GetDataFolder(), "AutoLogin.db"); }

// Session -5 with message 7 gives Media/-5_7; the longest such name has 17 characters and fits the
// buffer.
std::string VoiceFilePath(const std::string& user, int32_t session, uint16_t message) {
  char name[32];
  std::snprintf(name, sizeof name, "%d_%d", session, int(message));
  return PathJoin(PathJoin(UserFolderPath(user), "Media"), name);
}

std::string VoiceNameOf(const std::string& fileName) {
  return IsPlainFileName(fileName, 64) ? fileName : std::string();
}

std::string VoiceFilePath(const std::string& user, int32_t session, uint16_t message,
                          const std::string& fileName) {
  const std::string name = VoiceNameOf(fileName);
  if (name.empty()) return VoiceFilePath(user, session, message);
  return PathJoin(PathJoin(UserFolderPath(user), "Media"), name);
}

std::string DocumentsFolder() {
  if (!g_documents_override.empty()) return g_documents_override;
  const char* xdg = std::getenv("XDG_DOCUMENTS_DIR");
  if (xdg && *xdg == '/') return Utf8ToAnsi(xdg);
  const char* home = std::getenv("HOME");
  if (home && *home) return PathJoin(Utf8ToAnsi(home), "Documents");
  return std::string();
}

void SetDocumentsFolder(const std::string& folder) { g_documents_override = folder; }

std::string NativePath(const std::string& ansiPath) { return AnsiToUtf8(ansiPath); }

bool PathExists(const std::string& path) {
  struct stat st;
  return stat(NativePath(path).c_str(), &st) == 0;
}

int64_t FileSizeOf(const std::string& path) {
  struct stat st;
  if (stat(NativePath(path).c_str(), &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool CreatePrivateFile(const std::string& path) {
  // O_EXCL makes the test for an existing file and the creation one step.
  int fd = open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

void RestrictToOwner(const std::string& path) {
  std::string native = NativePath(path);
  struct stat st;
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (st.st_uid != geteuid()) return;
  // Only the owner's bits are kept: 0644 becomes 0600.
  if ((st.st_mode & 077) != 0) chmod(native.c_str(), st.st_mode & 0700);
}

bool MoveAside(const std::string& path, std::string* movedTo) {
  char stamp[32];
  time_t now = time(nullptr);
  struct tm tmv;
  localtime_r(&now, &tmv);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tmv);
  std::string target = path + ".bad-" + stamp;
  // A second move within the same second gets -1, -2 and so on after the time.
  for (int n = 1; PathExists(target) && n < 1000; ++n)
    target = path + ".bad-" + stamp + "-" + std::to_string(n);
  if (rename(NativePath(path).c_str(), NativePath(target).c_str()) != 0) return false;
  // SQLite finds these files by the database's name, so they take the new name with it; left
  // behind, they would be matched to the new database. A failure here does not change the answer.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    if (PathExists(path + suffix))
      rename(NativePath(path + suffix).c_str(), NativePath(target + suffix).c_str());
  }
  if (movedTo) *movedTo = target;
  return true;
}

bool RemoveFile(const std::string& path) { return unlink(NativePath(path).c_str()) == 0; }
