// The password page's decisions, without widgets: the order of its checks
// and what a confirmed change sends. The new password is stored only when
// the service confirms the change (the main window's answer handler saves
// the stored account then), so an unanswered change leaves it as it was.
#pragma once

#include <string>

namespace settings {

class IPasswordServices {
 public:
  virtual ~IPasswordServices() = default;
  // "确定需要更改密码" with Yes and No: true for Yes.
  virtual bool ConfirmChange() = 0;
  // The password the client logged in with.
  virtual std::string CurrentPassword() = 0;
  // Sends the change; the stored account takes the new password in memory
  // only, for the answer handler to save or undo.
  virtual void SendChange(const std::string& oldPassword, const std::string& newPassword) = 0;
};

struct PasswordForm {
  int change = 0;
  std::string oldPassword, newPassword, again;
};

// The refusal text, or empty when the page accepts (also when nothing is
// to change or the user answered No).
std::string ApplyPasswordForm(const PasswordForm& form, IPasswordServices& services);

}  // namespace settings
