/*
 * Parses the emoticon table into entries, decodes an entry's picture when it is first drawn, steps
 * its animation and turns codes in text into names. Load runs ReadTable and then gives each entry
 * a slot. The text getters check an index against the entries, the picture methods against the
 * slots, so after ReadTable alone, or after Clear, the texts still answer while drawing and
 * animation do nothing. DrawEmoticon, Tick, StepsLeft and ResetFrame share the frame and tick
 * count kept in the slot.
 */
#include "app/chat/BrowManage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/chat/EmoticonText.h"
#include "app/ui/Gdi.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "controls/include/IPictureObject.h"
#include "controls/picture/PictureFrames.h"
#include "core/Text.h"

namespace {

constexpr size_t kLineBuffer = 1024;  // lines of at most 1022 bytes and their line feed
constexpr size_t kMaxToken = 255;
constexpr size_t kMaxFolder = 259;

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next token of a line: runs to a blank, tab, CR or LF; cut at 255 bytes.
std::string NextToken(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  while (*p && !IsSeparator(*p)) ++p;
  // By now p is past the whole token, so the bytes cut off below are dropped and not read as the
  // next token.
  std::string token(start, size_t(p - start));
  if (token.size() > kMaxToken) {  // cut, never inside a double-byte character
    size_t cut = 0;
    while (cut < token.size()) {
      const size_t step = IsGbkLeadByte(static_cast<unsigned char>(token[cut])) ? 2 : 1;
      // With 254 single bytes and then a double-byte character, cut stands at 254 and 254 + 2
      // exceeds 255, so the token ends at 254 bytes.
      if (cut + step > kMaxToken) break;
      cut += step;
    }
    token.resize(cut);
  }
  return token;
}

// Where no number starts, p stays in front of the odd text, so the calls after it give 0 too: "60
// x 24" reads as 60, 0, 0.
int NextNumber(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  if (end == p) return 0;
  p = end;
  return int(v);
}

}  // namespace

BrowManage::BrowManage() = default;
BrowManage::~BrowManage() = default;

int BrowManage::ReadTable(const char* path) {
  if (!path) return 0;
  const std::string native = ResolveProgramPath(path);
  FILE* f = native.empty() ? nullptr : std::fopen(native.c_str(), "r");
  if (!f) return 0;
  char line[kLineBuffer];
  if (!std::fgets(line, sizeof line, f)) {
    std::fclose(f);
    return 0;
  }
  const char* p = line;
  readLimit_ = NextNumber(p);
  cellWidth_ = NextNumber(p);
  cellHeight_ = NextNumber(p);
  int read = 0;
  while (std::fgets(line, sizeof line, f)) {
    const char* q = line;
    Entry e;
    e.file = NextToken(q);
    e.shortcut = NextToken(q);
    e.tip = NextToken(q);
    // Grows in step with entries_, so an index into Shortcuts() is also an entry index;
    // EmoticonCodesToNames relies on this when it calls GetTip.
    shortcuts_.push_back(e.shortcut);
    entries_.push_back(std::move(e));
    ++read;
    // Tested after the entry is stored, which is why a limit of 0 still reads one line. A blank
    // line counts as an entry with three empty texts.
    if (read >= readLimit_) break;
  }
  if (read < readLimit_) readLimit_ = read;
  std::fclose(f);
  return 1;
}

int BrowManage::Load(const char* path, const char* folder) {
  if (!ReadTable(path)) {
    ShowMessageBox(nullptr, "装载表情配置信息出错", "Zavi", MB_OK | MB_ICONWARNING);
    return 0;
  }
  folder_ = folder ? folder : "";
  if (folder_.size() > kMaxFolder) folder_.resize(kMaxFolder);
  // Slots already there keep their pictures and frames; new ones start unloaded.
  slots_.resize(entries_.size());
  return 1;
}

const char* BrowManage::GetFileName(int i) const {
  return i >= 0 && i < GetCount() ? entries_[size_t(i)].file.c_str() : nullptr;
}
const char* BrowManage::GetShortcut(int i) const {
  return i >= 0 && i < GetCount() ? entries_[size_t(i)].shortcut.c_str() : nullptr;
}
const char* BrowManage::GetTip(int i) const {
  return i >= 0 && i < GetCount() ? entries_[size_t(i)].tip.c_str() : nullptr;
}

// Table order decides here, not length: with "/a" listed before "/ab", the text "/abc" gives the
// entry of "/a". EmoticonCodesToNames would take "/ab".
int BrowManage::FindShortcutAt(const char* text) const {
  if (!text) return -1;
  const std::string_view t(text);
  for (int i = 0; i < GetCount(); ++i)
    if (FindOnCharBoundary(t, entries_[size_t(i)].shortcut) == 0) return i;
  return -1;
}

std::string BrowManage::PicturePath(int i) const {
  if (i < 0 || i >= GetCount()) return std::string();
  return folder_ + "\\" + entries_[size_t(i)].file;
}

IPictureObject* BrowManage::CreatePictureControl(int i) {
  if (!InSlots(i)) return nullptr;
  IPictureObject* control = nullptr;
  if (FAILED(CreateControl(CLSID_PictureObject, IID_IPictureObject, reinterpret_cast<void**>(&control))) ||
      !control) {
    ShowMessageBox(nullptr, "缺少显示动漫表情的控件", "Zavi", MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  const std::string gbk = PicturePath(i);
  const std::string native = ResolveProgramPath(gbk);
  // When the path does not resolve, one is made from the GBK text itself, so LoadPicture still has
  // something to try.
  const std::u16string path = native.empty() ? AnsiToWide(NativePathFromAnsi(gbk)) : Utf8ToWide(native);
  if (FAILED(control->LoadPicture(path))) {
    // Gives back the one reference taken above, as the caller gets null.
    control->Release();
    ShowMessageBox(nullptr, "装载动漫表情失败", "Zavi", MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  return control;
}

// Does not check the index; DrawEmoticon does so before calling.
void BrowManage::LoadImage(int i) {
  Slot& s = slots_[size_t(i)];
  // Set before the attempt, so a picture that fails is not looked up and decoded again at every
  // paint.
  s.loaded = true;
  const std::string native = ResolveProgramPath(PicturePath(i));
  if (!native.empty()) s.picture = picture::LoadPictureFrames(QString::fromUtf8(native.c_str()));
}

void BrowManage::DrawEmoticon(CDC* dc, int i, POINT at) {
  if (!InSlots(i) || !dc) return;
  if (!slots_[size_t(i)].loaded) LoadImage(i);
  if (const QImage* img = GetImage(i)) dc->DrawImage(at.x, at.y, *img);
}

const QImage* BrowManage::GetImage(int i) const {
  if (!InSlots(i)) return nullptr;
  const Slot& s = slots_[size_t(i)];
  if (s.Count() == 0) return nullptr;
  return &s.picture->frames[s.frame < s.Count() ? s.frame : 0];
}

int BrowManage::Tick(int i) {
  if (!InSlots(i)) return 0;
  Slot& s = slots_[size_t(i)];
  const uint32_t count = s.Count();
  // Also covers a slot without a picture, whose count is 0, so the code below may use s.picture.
  if (count <= 1) return 0;
  if (s.frame >= count) s.frame = 0;
  ++s.ticks;
  uint32_t delay = s.frame < s.picture->steps.size() ? s.picture->steps[s.frame] : 1;
  if (delay == 0) delay = 1;
  // A first frame with a delay of 3 gives 0 on two calls; the third moves to the next frame,
  // clears the ticks and gives 1.
  if (s.ticks < delay) return 0;
  s.frame = (s.frame + 1) % count;
  s.ticks = 0;
  return 1;
}

uint32_t BrowManage::StepsLeft(int i) const {
  if (!InSlots(i)) return 0;
  const Slot& s = slots_[size_t(i)];
  const uint32_t count = s.Count();
  if (count <= 1) return 0;
  const uint32_t frame = s.frame >= count ? 0 : s.frame;
  const uint32_t delay = std::max<uint32_t>(1, frame < s.picture->steps.size() ? s.picture->steps[frame] : 1);
  // Follows the delay rules of Tick: with a delay of 3 and 1 tick taken it gives 2, as the second
  // Tick from now changes the frame. The result is at least 1 here because 0 tells the caller that
  // no change will come.
  return s.ticks < delay ? delay - s.ticks : 1;
}

int BrowManage::ResetFrame(int i) {
  if (!InSlots(i)) return 0;
  Slot& s = slots_[size_t(i)];
  // A picture still on its first frame keeps the ticks it has and reports no change, so the caller
  // need not redraw it.
  if (s.Count() == 0 || s.frame == 0) return 0;
  s.frame = 0;
  s.ticks = 0;
  return 1;
}

void BrowManage::Clear() { slots_.clear(); }

int BrowManage::FrameCount(int i) const { return InSlots(i) ? int(slots_[size_t(i)].Count()) : 0; }
int BrowManage::CurrentFrame(int i) const { return InSlots(i) ? int(slots_[size_t(i)].frame) : 0; }
bool BrowManage::IsLoaded(int i) const { return InSlots(i) && slots_[size_t(i)].loaded; }

std::string EmoticonCodesToNames(const BrowManage& table, const std::string& text) {
  const std::vector<std::string>& codes = table.Shortcuts();
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    int hit = -1;
    size_t length = 0;
    for (size_t k = 0; k < codes.size(); ++k) {
      const std::string& code = codes[k];
      // The strict comparison keeps the first of equal codes and never matches an empty one, which
      // would not move i on. With "/a" and "/ab" in the table and the tip "y" on the latter,
      // "/abc" becomes "[y]c".
      if (code.size() > length && text.compare(i, code.size(), code) == 0) {
        hit = int(k);
        length = code.size();
      }
    }
    const char* tip = hit >= 0 ? table.GetTip(hit) : nullptr;
    // A code without a tip falls through to the copy of a single character, and the search goes on
    // right behind that character.
    if (tip && *tip) {
      out += '[';
      out += tip;
      out += ']';
      i += length;
      continue;
    }
    // One character, never half of a double-byte one.
    const size_t n = (uint8_t(text[i]) >= 0x81 && i + 1 < text.size()) ? 2 : 1;
    out.append(text, i, n);
    i += n;
  }
  return out;
}
