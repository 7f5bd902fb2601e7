// What the settings tests share: the application with the UI runtime and
// the program's skin, a fresh data folder per test with the user "10001",
// recorded message boxes, and a store that records what a page writes.
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/contacts/settings/SettingsStore.h"
#include "app/ui/Services.h"
#include "tests/support/TestSupport.h"

namespace settingstest {

inline constexpr const char* kUser = "10001";

// A data folder for the test, the user's record at its defaults, the pages
// writing the user's config.db; message boxes answered with `answer` and
// recorded.
class SettingsFixture {
 public:
  explicit SettingsFixture(int answer = IDOK);
  ~SettingsFixture();
  std::vector<MessageBoxRequest> boxes;
  testsupport::TempDir data;

 private:
  std::string savedData_;
};

class RecordingStore : public settings::ISettingsStore {
 public:
  int SetInt(const char* key, int value) override {
    writes.emplace_back(key, std::to_string(value));
    return 1;
  }
  int SetString(const char* key, const char* value) override {
    writes.emplace_back(key, value);
    return 1;
  }
  int SetSecret(const char* key, const char* value) override {
    writes.emplace_back(key, std::string("secret:") + value);
    return 1;
  }
  std::vector<std::pair<std::string, std::string>> writes;
};

void SaveSample(const QImage& image, const std::string& name);

// A record with every setting at its default (program folder "/app",
// documents "/docs").
UserRecord Defaults();

}  // namespace settingstest
