/*
 * Keeps the list of login accounts in one encrypted file and in memory, with the account in use
 * held apart as m_current. The file is a run of records, each a four-byte little-endian length
 * followed by AES-128-ECB ciphertext: a format number, a count, then number, password and flags
 * for each account. Load fills the list and takes its first entry as current, so Save and Select
 * put the current account in front before the file is written. An older layout, recognised by its
 * first record, is read by LoadLegacy and replaced by the current one at the next write. Damage
 * met while reading is remembered until a write succeeds.
 */
#include "app/store/AutoLoginDB.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/store/StorePaths.h"
#include "core/Crypto.h"
#include "core/ServiceConfig.h"
#include "platform/Path.h"
#include "platform/Types.h"

namespace {

// Takes the pointer by reference and nulls it, so a later ReadRecord or WriteRecord on the same
// file returns 0 instead of using a closed stream.
void CloseFile(FILE*& file) {
  if (file) std::fclose(file);
  file = nullptr;
}

std::string_view KeyView(const char* key) { return std::string_view(key, std::strlen(key)); }

// Load tells the layouts apart by this record: a number above zero means the current one, anything
// else the older one.
const char* const kFormatCurrent = "100";

}  // namespace

// A negative length means a C string and encrypts its NUL as well: "abc" with -1 gives four bytes
// of plain text. A null text counts as empty, while a null key fails with out left empty.
int AesEncryptString(const char* text, int length, std::string& out, int& outLength,
                     const char* key) {
  out.clear();
  outLength = 0;
  if (!key) return 0;
  if (!text) text = "";
  size_t n = length < 0 ? std::strlen(text) + 1 : size_t(length);
  out = Aes128EcbEncrypt(std::string_view(text, n), KeyView(key));
  outLength = int(out.size());
  return 1;
}

int AesDecryptString(const char* bytes, int length, std::string& out, int& outLength,
                     const char* key) {
  out.clear();
  outLength = 0;
  if (!key || !bytes) return 0;
  // Counting stops at the first zero byte, which ciphertext may contain, so binary input needs its
  // real length.
  size_t n = length < 0 ? std::strlen(bytes) : size_t(length);
  std::string plain;
  if (!Aes128EcbDecrypt(std::string_view(bytes, n), KeyView(key), plain)) return 0;
  out = plain.substr(0, plain.find('\0'));
  outLength = int(out.size());
  return 1;
}

CAutoLoginDB::CAutoLoginDB() : CAutoLoginDB(AutoLoginDbPath()) {}

CAutoLoginDB::CAutoLoginDB(const std::string& path) : m_path(path) { ResetKey(); }

// LoadLegacy replaces m_key with a key read from the file, so each load and each write starts by
// returning to the configured one.
void CAutoLoginDB::ResetKey() { m_key = GetServiceConfig().autoLoginKey.substr(0, kMaxKey); }

std::string CAutoLoginDB::GetNumber(int index) const {
  if (index < 0 || index >= int(m_list.size())) return std::string();
  return m_list[size_t(index)].Number;
}

// Returns 1 with the file still open, or 0 with it closed and nulled, so callers can leave at once
// on failure. On failure text keeps its old value.
int CAutoLoginDB::ReadRecord(FILE*& file, std::string& text) {
  if (!file) return 0;
  unsigned char head[4];
  if (std::fread(head, 1, 4, file) != 4) {
    CloseFile(file);
    return 0;
  }
  uint32_t n = GetLE32(head);
  if (n == 0) {
    text.clear();
    return 1;
  }
  // AES works in blocks of 16 bytes, so a length of 32 goes on and 20 is refused. Testing before
  // the buffer is allocated keeps a damaged length from asking for gigabytes.
  if (n > kMaxRecord || n % 16 != 0) {  // outside the format: a damaged record
    CloseFile(file);
    return 0;
  }
  std::string cipher(n, '\0');
  if (std::fread(cipher.data(), 1, n, file) != n) {
    CloseFile(file);
    return 0;
  }
  std::string plain;
  size_t end;
  // WriteRecord encrypts a NUL with every text, so plain text without one counts as damage too.
  if (!Aes128EcbDecrypt(cipher, m_key, plain) || (end = plain.find('\0')) == std::string::npos) {
    CloseFile(file);
    return 0;
  }
  text.assign(plain, 0, end);
  return 1;
}

// An empty text still becomes a record holding its encrypted NUL, not a zero length. Like
// ReadRecord, a failure closes and nulls the file.
int CAutoLoginDB::WriteRecord(FILE*& file, const std::string& text) {
  if (!file) return 0;
  std::string plain(text.c_str());  // the text ends at its NUL, which is written too
  plain.push_back('\0');
  if (plain.size() > kMaxRecord) {  // would not fit the format
    CloseFile(file);
    return 0;
  }
  std::string cipher = Aes128EcbEncrypt(plain, m_key);
  unsigned char head[4];
  PutLE32(head, uint32_t(cipher.size()));
  if (std::fwrite(head, 1, 4, file) != 4 ||
      std::fwrite(cipher.data(), 1, cipher.size(), file) != cipher.size()) {
    CloseFile(file);
    return 0;
  }
  return 1;
}

// Returns 1 only for a complete file in the current layout. A missing, damaged or older file gives
// 0, even though LoadLegacy may have filled the list. After damage the accounts read so far stay
// in m_list, and m_current is not updated.
int CAutoLoginDB::Load() {
  m_list.clear();
  m_bDamaged = false;
  ResetKey();
  FILE* file = std::fopen(NativePath(m_path).c_str(), "rb");
  if (!file) return 0;
  std::string text;
  if (!ReadRecord(file, text)) return NoteDamage();
  m_format = std::atoi(text.c_str());
  if (m_format <= 0) {
    CloseFile(file);
    LoadLegacy();
    return 0;
  }
  if (!ReadRecord(file, text)) return NoteDamage();
  int count = std::atoi(text.c_str());
  for (int i = 0; i < count; ++i) {
    AutoLoginAccount a;
    std::string flags;
    if (!ReadRecord(file, a.Number) || !ReadRecord(file, a.Password) || !ReadRecord(file, flags))
      return NoteDamage();
    // Bit 0 is Remember, bit 1 AutoLogin, bit 2 Invisible: 5 means remembered and invisible,
    // without automatic login. WriteList packs them the same way.
    int bits = std::atoi(flags.c_str());
    a.Remember = bits & 1;
    a.AutoLogin = (bits >> 1) & 1;
    a.Invisible = (bits >> 2) & 1;
    m_list.push_back(a);
  }
  CloseFile(file);
  // A file without accounts leaves no current account.
  m_current = m_list.empty() ? AutoLoginAccount() : m_list.front();
  return 1;
}

void CAutoLoginDB::LoadLegacy() {
  m_list.clear();
  m_bDamaged = false;
  FILE* file = std::fopen(NativePath(m_path).c_str(), "rb");
  if (!file) return;
  ResetKey();
  std::string text;
  if (!ReadRecord(file, text)) {
    NoteDamage();
    return;
  }
  // From here ReadRecord decrypts with this key, so the first record must be read before any
  // other.
  m_key = text.substr(0, kMaxKey);  // the key of the rest of the file
  std::string number, password, flags;
  if (!ReadRecord(file, number) || !ReadRecord(file, password) || !ReadRecord(file, flags)) {
    NoteDamage();
    return;
  }
  int bits = std::atoi(flags.c_str());
  m_current.Number = number;
  m_current.Password = password;
  m_current.Remember = bits & 1;
  m_current.AutoLogin = (bits >> 1) & 1;
  m_current.Invisible = (bits >> 2) & 1;
  // Only this account has a password and flags in the older layout; the numbers that follow get an
  // entry with default values. It is added before the count is read, so later damage does not lose
  // it.
  m_list.push_back(m_current);
  if (!ReadRecord(file, text)) {
    NoteDamage();
    return;
  }
  int count = std::atoi(text.c_str());
  for (int i = 0; i < count; ++i) {
    if (!ReadRecord(file, number)) {
      NoteDamage();
      return;
    }
    // The list of numbers may repeat one already held, such as the current account; a second entry
    // would lack its password.
    bool known = std::any_of(m_list.begin(), m_list.end(),
                             [&](const AutoLoginAccount& a) { return a.Number == number; });
    if (!known) {
      AutoLoginAccount a;
      a.Number = number;
      m_list.push_back(a);
    }
  }
  CloseFile(file);
}

// Moves the current account to the front, where Load looks for it: A, B, C with C current becomes
// C, A, B. An unknown number is added.
int CAutoLoginDB::Save() {
  auto it = std::find_if(m_list.begin(), m_list.end(),
                         [&](const AutoLoginAccount& a) { return a.Number == m_current.Number; });
  if (it != m_list.end()) m_list.erase(it);
  m_list.insert(m_list.begin(), m_current);
  return WriteList();
}

// Writes only what the current account has withdrawn: a stored Remember or AutoLogin may be
// cleared, but nothing is switched on, added or reordered. With nothing to clear it returns 1
// without touching the file.
int CAutoLoginDB::SaveRemovals() {
  auto it = std::find_if(m_list.begin(), m_list.end(),
                         [&](const AutoLoginAccount& a) { return a.Number == m_current.Number; });
  if (it == m_list.end()) return 1;
  bool changed = false;
  if (it->Remember && !m_current.Remember) {
    it->Remember = 0;
    it->Password.clear();
    // Automatic login goes with the forgotten password, whatever m_current.AutoLogin says.
    it->AutoLogin = 0;
    changed = true;
  }
  if (it->AutoLogin && !m_current.AutoLogin) {
    it->AutoLogin = 0;
    changed = true;
  }
  return changed ? WriteList() : 1;
}

int CAutoLoginDB::WriteList() {
  ResetKey();
  // The records are built in memory and the file replaced at once, so a
  // failed save never loses the stored accounts.
  char* image = nullptr;
  size_t imageSize = 0;
  FILE* file = open_memstream(&image, &imageSize);
  if (!file) return 0;

  bool ok = WriteRecord(file, kFormatCurrent) && WriteRecord(file, std::to_string(m_list.size()));
  for (size_t i = 0; ok && i < m_list.size(); ++i) {
    const AutoLoginAccount& a = m_list[i];
    int bits = (a.Remember ? 1 : 0) + (a.AutoLogin ? 2 : 0) + (a.Invisible ? 4 : 0);
    // The password of an account not remembered is written as an empty text, keeping three records
    // per account as Load expects.
    ok = WriteRecord(file, a.Number) && WriteRecord(file, a.Remember ? a.Password : std::string()) &&
         WriteRecord(file, std::to_string(bits));
  }
  // A failed WriteRecord has already closed the stream and nulled file. Closing also completes
  // image and imageSize, so they are read only afterwards; the buffer is ours to free either way.
  if (file && std::fclose(file) != 0) ok = false;
  const std::string bytes = ok && image ? std::string(image, imageSize) : std::string();
  std::free(image);
  // A damaged file may still hold accounts that a later version or the
  // user can recover: it is kept beside the new one, never overwritten.
  if (ok && m_bDamaged && PathExists(m_path)) ok = MoveAside(m_path);
  // Mode 0600: the file holds passwords.
  if (ok) ok = WriteFileAtomic(NativePath(m_path), bytes, 0600);
  if (ok) RestrictToOwner(m_path);
  // Cleared only once the new file is written, so a failed save still remembers the damage.
  if (ok) m_bDamaged = false;
  return ok ? 1 : 0;
}

// Returns 0 so that Load can pass it on as its own result.
int CAutoLoginDB::NoteDamage() {
  // An empty file holds nothing worth keeping.
  m_bDamaged = FileSizeOf(m_path) > 0;
  return 0;
}

// Switches to the number and saves at once, which puts it first in the file even when it was not
// stored before. A null number counts as empty.
int CAutoLoginDB::Select(const char* number) {
  m_current.Number = number ? number : "";
  auto it = std::find_if(m_list.begin(), m_list.end(),
                         [&](const AutoLoginAccount& a) { return a.Number == m_current.Number; });
  if (it != m_list.end()) {
    m_current.Remember = it->Remember;
    m_current.AutoLogin = it->AutoLogin;
    m_current.Invisible = it->Invisible;
    m_current.Password = it->Remember ? it->Password : std::string();
  } else {
    // A number not stored starts from nothing: it never inherits the
    // previous account's password or automatic login.
    m_current.Password.clear();
    m_current.Remember = 0;
    m_current.AutoLogin = 0;
    m_current.Invisible = 0;
  }
  return Save();
}
