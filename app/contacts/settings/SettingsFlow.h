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
inline constexpr PageInfo kPages[kPageCount] = {
    {"个人信息", 153, 9008}, {"身份验证", 164, 9009}, {"综合设置", 189, 9010},
    {"提 示 音", 190, 9011}, {"消息设置", 192, 9012}, {"文件传输", 209, 9015},
    {"状态转换", 193, 9013}, {"更改密码", 188, 9014},
};

// The page a menu button message shows; -1 for another message.
int PageOfButtonMessage(UINT message);

// OK: asks each page in order whether it accepts and saved its values
// (validate(i) answers 0) and stops at the first refusal. Returns the
// refusing page's index, or -1 when every page accepted. exists(i) false
// skips a page that has no window.
int ValidatePagesInOrder(const std::function<bool(int)>& exists,
                         const std::function<int(int)>& validate);

}  // namespace settings
