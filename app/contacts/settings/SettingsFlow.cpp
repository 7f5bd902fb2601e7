/*
 * Looks pages up in kPages and runs OK's validation round through callbacks, so neither needs a
 * window.
 */
#include "app/contacts/settings/SettingsFlow.h"

namespace settings {

int PageOfButtonMessage(UINT message) {
  for (int i = 0; i < kPageCount; ++i)
    if (kPages[i].buttonMessage == message) return i;
  return -1;
}

int ValidatePagesInOrder(const std::function<bool(int)>& exists,
                         const std::function<int(int)>& validate) {
  for (int i = 0; i < kPageCount; ++i) {
    // A skipped page counts as accepted.
    if (!exists(i)) continue;
    if (validate(i) != 0) return i;
  }
  return -1;
}

}  // namespace settings
