#include "app/contacts/settings/SettingsFlow.h"

namespace settings {

const PageInfo kPages[kPageCount] = {
    {"个人信息", 153, 9008}, {"身份验证", 164, 9009}, {"综合设置", 189, 9010},
    {"提 示 音", 190, 9011}, {"消息设置", 192, 9012}, {"文件传输", 209, 9015},
    {"状态转换", 193, 9013}, {"更改密码", 188, 9014},
};

int PageOfButtonMessage(UINT message) {
  for (int i = 0; i < kPageCount; ++i)
    if (kPages[i].buttonMessage == message) return i;
  return -1;
}

int ValidatePagesInOrder(const std::function<bool(int)>& exists,
                         const std::function<int(int)>& validate) {
  for (int i = 0; i < kPageCount; ++i) {
    if (!exists(i)) continue;
    if (validate(i) != 0) return i;
  }
  return -1;
}

}  // namespace settings
