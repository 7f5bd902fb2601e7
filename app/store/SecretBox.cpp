/*
 * Encrypts short texts with AES-256-GCM under a random key kept in a file, and opens them again.
 * The stored form is a prefix followed by the hex of nonce, ciphertext and tag, in that order.
 * Protecting creates the key file when there is none; opening never does, since a new key could
 * not open an older text.
 */
#include "app/store/SecretBox.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/store/StorePaths.h"
#include "core/Crypto.h"
#include "core/Text.h"
#include "platform/Random.h"

namespace {

constexpr size_t kKeyLen = 32;
constexpr size_t kNonceLen = 12;
constexpr size_t kTagLen = 16;
constexpr std::string_view kPrefix = "MZP1:";

// A read may return fewer bytes than asked, so it goes on until len is reached; end of file before
// that is a failure.
bool ReadAll(int fd, unsigned char* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = read(fd, buf + got, len - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* buf, size_t len) {
  size_t put = 0;
  while (put < len) {
    ssize_t n = write(fd, buf + put, len - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    put += size_t(n);
  }
  return true;
}

// Reads an existing key file. It must be a regular file of ours holding
// exactly the key; permissions wider than the owner's are taken back.
bool ReadKey(const std::string& native, unsigned char* key) {
  int fd = open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // The checks use the open descriptor, so they hold for the very file that is read below, even if
  // the path is renamed meanwhile.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
            st.st_size == off_t(kKeyLen);
  if (ok && (st.st_mode & 077) != 0) fchmod(fd, 0600);
  ok = ok && ReadAll(fd, key, kKeyLen);
  close(fd);
  return ok;
}

// Writes the key under a temporary name first, so no reader finds a half-written key at the final
// path. When the link cannot be made, the answer depends on whether a usable key is there by now.
bool CreateKey(const std::string& native, unsigned char* key) {
  if (!SecureRandom(key, kKeyLen)) return false;
  // Beside the final path, because link() cannot cross file systems.
  std::string tmp = native + ".XXXXXX";
  int fd = mkstemp(tmp.data());  // mode 0600
  if (fd < 0) return false;
  // The bytes are flushed before the file gets its final name.
  bool ok = WriteAll(fd, key, kKeyLen) && fsync(fd) == 0;
  close(fd);
  // link() does not replace: when another writer was first, its key wins.
  bool linked = ok && link(tmp.c_str(), native.c_str()) == 0;
  unlink(tmp.c_str());
  if (linked) return true;
  return ReadKey(native, key);
}

bool GetKey(const std::string& keyPath, bool create, unsigned char* key) {
  std::string native = NativePath(keyPath);
  if (ReadKey(native, key)) return true;
  struct stat st;
  // Anything already at the path, even a dangling link, is left in place: replacing a key would
  // make every text encrypted under it unreadable.
  if (!create || lstat(native.c_str(), &st) == 0) return false;
  return CreateKey(native, key);
}

// Two digits make one byte: "1f" gives 1 * 16 + 15 = 31. On a bad digit out is left partly filled,
// so it counts only when the answer is true.
bool HexDecode(std::string_view hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.resize(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = HexDigitValue(hex[2 * i]), lo = HexDigitValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = char(hi * 16 + lo);
  }
  return true;
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

}  // namespace

bool ProtectSecret(const std::string& keyPath, std::string_view plain, std::string& stored) {
  unsigned char key[kKeyLen];
  if (!GetKey(keyPath, true, key)) return false;
  unsigned char nonce[kNonceLen];
  // A new nonce for each call: GCM loses its protection when one repeats under the same key.
  if (!SecureRandom(nonce, sizeof nonce)) return false;
  Ctx ctx(EVP_CIPHER_CTX_new());
  // GCM adds no padding, so a 5-byte text takes 12 + 5 + 16 = 33 bytes, stored as 66 hex digits
  // after the prefix.
  std::string buf(kNonceLen + plain.size() + kTagLen, '\0');
  auto* out = reinterpret_cast<unsigned char*>(buf.data());
  std::memcpy(out, nonce, kNonceLen);
  int len = 0, fin = 0;
  // The order matters: the tag can be fetched only after the final step.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out + kNonceLen, &len,
                              reinterpret_cast<const unsigned char*>(plain.data()),
                              int(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), out + kNonceLen + len, &fin) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagLen),
                                out + kNonceLen + plain.size()) == 1;
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) return false;
  stored = std::string(kPrefix) + HexLower(buf);
  return true;
}

bool UnprotectSecret(const std::string& keyPath, std::string_view stored, std::string& plain) {
  if (stored.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string raw;
  // At least 28 bytes are needed, or the subtraction for textLen would wrap around; exactly 28 is
  // an empty text.
  if (!HexDecode(stored.substr(kPrefix.size()), raw) || raw.size() < kNonceLen + kTagLen)
    return false;
  unsigned char key[kKeyLen];
  if (!GetKey(keyPath, false, key)) return false;
  const auto* in = reinterpret_cast<const unsigned char*>(raw.data());
  size_t textLen = raw.size() - kNonceLen - kTagLen;
  std::string out(textLen, '\0');
  unsigned char tag[kTagLen];
  std::memcpy(tag, in + kNonceLen + textLen, kTagLen);
  Ctx ctx(EVP_CIPHER_CTX_new());
  int len = 0, fin = 0;
  // The final step compares the tag, so it must be set before. Until that succeeds the decrypted
  // bytes are unverified, which is why they stay in out and plain is untouched on failure.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, in) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                              in + kNonceLen, int(textLen)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagLen), tag) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len,
                                &fin) == 1;
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) return false;
  plain = std::move(out);
  return true;
}

// Text without the prefix comes back as it is, and so does text that cannot be opened; the caller
// is not told which case it was.
std::string UnprotectOrPlain(const std::string& keyPath, std::string_view stored) {
  std::string plain;
  if (UnprotectSecret(keyPath, stored, plain)) return plain;
  return std::string(stored);
}
