/*
 * Saves settings by comparing each value with the record's field first, so an unchanged one causes
 * no write. ConfigDbStore forwards writes to a database held open from its constructor to its
 * destructor.
 */
#include "app/contacts/settings/SettingsStore.h"

namespace settings {

void SaveInt(ISettingsStore& store, const char* key, int value, int32_t& field) {
  if (value == field) return;
  store.SetInt(key, value);
  // Keeps the record in step, so saving the same value again writes nothing.
  field = value;
}

void SaveString(ISettingsStore& store, const char* key, const std::string& value,
                std::string& field) {
  if (value == field) return;
  store.SetString(key, value.c_str());
  field = value;
}

ConfigDbStore::ConfigDbStore(const std::string& user) { db_.Open(user.c_str()); }

ConfigDbStore::~ConfigDbStore() { db_.Close(); }

int ConfigDbStore::SetInt(const char* key, int value) { return db_.SetInt(key, value); }

int ConfigDbStore::SetString(const char* key, const char* value) {
  return db_.SetString(key, value);
}

int ConfigDbStore::SetSecret(const char* key, const char* value) { return db_.SetSecret(key, value); }

}  // namespace settings
