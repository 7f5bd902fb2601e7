// Where the settings pages save: the user's config.db, behind a small
// interface so the pages' decisions are tested on a real database or a
// recording one alike.
#pragma once

#include <memory>
#include <string>

#include "app/store/ConfigDB.h"
#include "app/store/Records.h"

namespace settings {

class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  virtual int SetInt(const char* key, int value) = 0;
  virtual int SetString(const char* key, const char* value) = 0;
  // A secret (an other-network password): stored protected.
  virtual int SetSecret(const char* key, const char* value) = 0;
};

// Writes the value only when it differs from the record's field, then
// updates the field.
void SaveInt(ISettingsStore& store, const char* key, int value, int32_t& field);
void SaveString(ISettingsStore& store, const char* key, const std::string& value,
                std::string& field);

// config.db of a user, open for one page's save.
class ConfigDbStore : public ISettingsStore {
 public:
  // Opens the user's database; Ok() false when it cannot be opened.
  explicit ConfigDbStore(const std::string& user);
  ~ConfigDbStore() override;
  bool Ok() const { return db_.IsOpen(); }
  int SetInt(const char* key, int value) override;
  int SetString(const char* key, const char* value) override;
  int SetSecret(const char* key, const char* value) override;
  CConfigDB& Db() { return db_; }

 private:
  CConfigDB db_;
};

}  // namespace settings
