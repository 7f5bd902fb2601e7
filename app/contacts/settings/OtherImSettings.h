// The other-network accounts page's decisions, without widgets: the page's
// copy of the accounts, switching networks, and what is saved (passwords
// protected).
#pragma once

#include <string>
#include <vector>

#include "app/contacts/settings/SettingsStore.h"

namespace settings {

class OtherImSettings {
 public:
  // The list shows "MSN", "YAHOO", "QQ"; the names in the keys are the
  // program's network names.
  static const char* NetworkName(int index);  // null out of range

  void CopyAccounts(const UserRecord& record);
  // The fields shown for the network (empty when it has no entry).
  struct Fields {
    std::string account, password;
    int autoLogin = 0;
  };
  Fields ShowAccount(const std::string& name) const;
  void StoreAccount(const std::string& name, const Fields& fields);
  // Writes each account, password (protected) and flag that differs from
  // the record's entry of the same position, and puts it into the record.
  void SaveAccounts(ISettingsStore& store, UserRecord& record) const;
  const std::vector<OtherImAccount>& Accounts() const { return accounts_; }

 private:
  std::vector<OtherImAccount> accounts_;
};

}  // namespace settings
