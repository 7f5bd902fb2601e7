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
  // The change reaches the service only while logged in.
  virtual bool LoggedIn() { return true; }
};

// The refusal of a change while not logged in (after 脱机, while a login
// runs): the service would never hear of it.
inline constexpr const char* kPasswordOfflineText = "尚未登录, 密码不能更改";

struct PasswordForm {
  int change = 0;
  std::string oldPassword, newPassword, again;
};

// The refusal text, or empty when the page accepts (also when nothing is
// to change or the user answered No). A change asked for while not logged
// in is refused before anything else.
std::string ApplyPasswordForm(const PasswordForm& form, IPasswordServices& services);

}  // namespace settings
