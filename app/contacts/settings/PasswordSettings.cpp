/*
 * Decides a password change check by check: the first one that fails ends it, and only a form that
 * passes them all can reach SendChange.
 */
#include "app/contacts/settings/PasswordSettings.h"

namespace settings {

std::string ApplyPasswordForm(const PasswordForm& form, IPasswordServices& services) {
  if (!form.change) return std::string();
  if (!services.LoggedIn()) return kPasswordOfflineText;
  if (!services.ConfirmChange()) return std::string();
  const std::string current = services.CurrentPassword();
  if (form.oldPassword != current) return "旧密码不对";
  if (form.newPassword.empty()) return "新密码不可以为空";
  if (form.newPassword != form.again) return "新密码和确认新密码不一样";
  // An unchanged password is accepted without a request.
  if (form.newPassword != form.oldPassword) services.SendChange(form.oldPassword, form.newPassword);
  return std::string();
}

}  // namespace settings
