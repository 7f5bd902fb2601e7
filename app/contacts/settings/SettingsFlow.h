// The settings dialog's decisions, without widgets: its page table, which
// page a menu button shows, and OK's round of validations in page order.
#pragma once

#include <functional>

#include "platform/Types.h"

namespace settings {

constexpr int kPageCount = 8;

struct PageInfo {
  const char* name;  // GBK: list box entry and button text
  UINT templateId;
  UINT buttonMessage;
};
// In page order (validation, the list box and the buttons follow it).
extern const PageInfo kPages[kPageCount];

// The page a menu button message shows; -1 for another message.
int PageOfButtonMessage(UINT message);

// OK: asks each page in order whether it accepts and saved its values
// (validate(i) answers 0) and stops at the first refusal. Returns the
// refusing page's index, or -1 when every page accepted. exists(i) false
// skips a page that has no window.
int ValidatePagesInOrder(const std::function<bool(int)>& exists,
                         const std::function<int(int)>& validate);

}  // namespace settings
