/*
 * Turns keystrokes into a list index. TypeByte assembles bytes into a character, Type extends or
 * restarts the prefix with it, and FindPrefix walks the items circularly through the caller's text
 * callback until one matches.
 */
#include "app/ui/ListSearch.h"

#include "app/ui/UiText.h"
#include "platform/Clock.h"

int FindPrefix(int count, int startAfter, const QString& prefix, const ListItemText& itemText) {
  if (count <= 0 || !itemText) return -1;
  if (startAfter < -1 || startAfter >= count) startAfter = -1;
  for (int k = 1; k <= count; ++k) {
    // With count 5 and startAfter 3 the order is 4, 0, 1, 2, 3, so the start item is tested last.
    const int i = (startAfter + k) % count;
    if (itemText(i).startsWith(prefix, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

int TypeAhead::Type(const QString& ch, int current, int count, const ListItemText& itemText) {
  if (ch.isEmpty()) return -1;
  const uint64_t now = ProgramClock().NowMs();
  const bool fresh = typed_.isEmpty() || now - lastMs_ > kPauseMs;
  lastMs_ = now;
  typed_ = fresh ? ch : typed_ + ch;
  // "aaa": the next item that begins with "a".
  bool sameKey = typed_.size() > 1;
  for (const QChar c : typed_)
    if (c.toCaseFolded() != typed_.at(0).toCaseFolded()) sameKey = false;
  if (sameKey) return FindPrefix(count, current, ch, itemText);
  // A new prefix starts after the current item; a longer one may stay on it.
  return FindPrefix(count, fresh ? current : current - 1, typed_, itemText);
}

int TypeAhead::TypeByte(unsigned char byte, int current, int count, const ListItemText& itemText) {
  if (!pending_.empty()) {
    pending_.push_back(char(byte));
    const QString ch = AnsiToQString(pending_);
    pending_.clear();
    return Type(ch, current, count, itemText);
  }
  if (byte < 0x20 || byte == 0x7F) return -1;
  // A lead byte alone is no character, so it waits in pending_ and the next byte completes it,
  // whatever its value.
  if (byte >= 0x81 && byte <= 0xFE) {
    pending_.push_back(char(byte));
    return -1;
  }
  return Type(AnsiToQString(std::string(1, char(byte))), current, count, itemText);
}

void TypeAhead::Reset() {
  typed_.clear();
  pending_.clear();
  lastMs_ = 0;
}
