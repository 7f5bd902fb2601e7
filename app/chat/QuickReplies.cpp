/*
 * Turns a list of replies into length-prefixed bytes and back, and reads or rewrites the file that
 * holds them. Texts change between GBK and UTF-8 only in the two byte conversions, so callers see
 * GBK throughout. Each save replaces the whole file.
 */
#include "app/chat/QuickReplies.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/store/StorePaths.h"
#include "app/ui/UiText.h"
#include "core/Text.h"

std::vector<std::string> ParseQuickReplies(std::string_view bytes) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p + 4 <= bytes.size()) {
    const uint32_t n = uint32_t(uint8_t(bytes[p])) | uint32_t(uint8_t(bytes[p + 1])) << 8 |
                       uint32_t(uint8_t(bytes[p + 2])) << 16 | uint32_t(uint8_t(bytes[p + 3])) << 24;
    p += 4;
    // p never exceeds the size here, so the subtraction cannot wrap, whatever length the file
    // claims.
    if (n > bytes.size() - p) break;
    out.push_back(Utf8ToAnsi(bytes.substr(p, n)));
    p += n;
  }
  return out;
}

std::string SerializeQuickReplies(const std::vector<std::string>& replies) {
  std::string out;
  for (const std::string& r : replies) {
    const std::string u = AnsiToUtf8(r);
    // Counted after the conversion: "增加" is 4 bytes in GBK but 6 in UTF-8, so its prefix is 06 00
    // 00 00.
    const uint32_t n = uint32_t(u.size());
    for (int i = 0; i < 4; ++i) out += char((n >> (8 * i)) & 0xFF);
    out += u;
  }
  return out;
}

std::string QuickRevertPath(const std::string& user) {
  if (!IsSafeUserName(user.c_str())) return std::string();
  return UserFolderPath(user) + "/QuickRevert.ini";
}

std::vector<std::string> LoadQuickReplies(const std::string& path) {
  std::ifstream in(NativePathFromAnsi(path), std::ios::binary);
  if (!in) return {};
  std::stringstream s;
  s << in.rdbuf();
  return ParseQuickReplies(s.str());
}

bool SaveQuickReplies(const std::string& path, const std::vector<std::string>& replies) {
  if (path.empty()) return false;
  std::error_code ec;
  const std::string native = NativePathFromAnsi(path);
  std::filesystem::create_directories(std::filesystem::path(native).parent_path(), ec);
  std::ofstream out(native, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string bytes = SerializeQuickReplies(replies);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes the buffer, so a write error that appears only then still makes the result
  // false.
  out.close();
  return bool(out);
}
