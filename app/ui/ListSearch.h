// Finding items of a list by the beginning of their text, as list boxes and
// list views do.
//
// FindPrefix is the list box's prefix search (LB_FINDSTRING): case aside,
// from the item after startAfter down to the end, then from the top back to
// startAfter (-1: the whole list from the first item). An empty text
// matches every item.
//
// TypeAhead turns characters typed into a list into the item to select:
// characters typed without a pause longer than kPauseMs (on the program
// clock) add up to one prefix, searched from the current item on; a new
// prefix is searched from the item after the current one; the same
// character typed again and again steps through the items that begin with
// it. A typed text that no item begins with selects nothing.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

using ListItemText = std::function<QString(int index)>;

int FindPrefix(int count, int startAfter, const QString& prefix, const ListItemText& itemText);

class TypeAhead {
 public:
  static constexpr uint64_t kPauseMs = 1000;

  // One typed character (Unicode): the index to select, -1 for none.
  int Type(const QString& ch, int current, int count, const ListItemText& itemText);
  // One byte of a typed GBK character (WM_CHAR of an ANSI window): the lead
  // byte of a double-byte character waits for its trail byte (-1). Control
  // characters are not searched for.
  int TypeByte(unsigned char byte, int current, int count, const ListItemText& itemText);
  // Forgets what was typed.
  void Reset();
  const QString& Typed() const { return typed_; }

 private:
  QString typed_;
  uint64_t lastMs_ = 0;
  std::string pending_;  // a lead byte waiting for its trail byte
};
