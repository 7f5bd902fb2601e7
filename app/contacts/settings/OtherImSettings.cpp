/*
 * Keeps a working copy of the other-network accounts apart from the user record. CopyAccounts
 * fills the copy, ShowAccount and StoreAccount read and change it by network name, and
 * SaveAccounts writes the differences to the store and the record. Neither is touched before
 * SaveAccounts, so dropping the object drops the edits.
 */
#include "app/contacts/settings/OtherImSettings.h"

namespace settings {

const char* OtherImSettings::NetworkName(int index) {
  return index >= 0 && index < 3 ? kOtherImNetworks[index] : nullptr;
}

void OtherImSettings::CopyAccounts(const UserRecord& record) { accounts_ = record.OtherAccounts; }

OtherImSettings::Fields OtherImSettings::ShowAccount(const std::string& name) const {
  Fields f;
  for (const auto& a : accounts_) {
    if (a.Name != name) continue;
    f.account = a.Account;
    f.password = a.Password;
    f.autoLogin = a.AutoLogin;
    break;
  }
  return f;
}

void OtherImSettings::StoreAccount(const std::string& name, const Fields& f) {
  for (auto& a : accounts_) {
    if (a.Name != name) continue;
    a.Account = f.account;
    a.Password = f.password;
    a.AutoLogin = f.autoLogin;
    return;
  }
  accounts_.push_back(OtherImAccount{name, f.account, f.password, f.autoLogin});
}

void OtherImSettings::SaveAccounts(ISettingsStore& store, UserRecord& record) const {
  for (size_t i = 0; i < accounts_.size(); ++i) {
    const OtherImAccount& a = accounts_[i];
    // An entry the record lacks starts blank, so only non-empty texts and a non-zero flag count as
    // differences and get written.
    if (i >= record.OtherAccounts.size()) record.OtherAccounts.push_back(OtherImAccount{a.Name, "", "", 0});
    OtherImAccount& r = record.OtherAccounts[i];
    // The record's own name goes into the key; the copy's name serves only when that one is empty.
    const std::string base = r.Name.empty() ? a.Name : r.Name;
    if (a.Account != r.Account) {
      store.SetString((base + config_key::AccountSuffix).c_str(), a.Account.c_str());
      r.Account = a.Account;
    }
    if (a.Password != r.Password) {
      store.SetSecret((base + config_key::PasswordSuffix).c_str(), a.Password.c_str());
      r.Password = a.Password;
    }
    if (a.AutoLogin != r.AutoLogin) {
      store.SetInt((base + config_key::AutoLoginSuffix).c_str(), a.AutoLogin);
      r.AutoLogin = a.AutoLogin;
    }
  }
}

}  // namespace settings
