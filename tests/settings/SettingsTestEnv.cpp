/*
 * Gives each settings test a clean application state and restores the surroundings afterwards. The
 * fixture's constructor builds the shell globals, moves the data folder to a temporary one, and
 * resets the user record. The dialog templates are registered by the environment, apart from any
 * fixture.
 */
#include "tests/settings/SettingsTestEnv.h"

#include <gtest/gtest.h>

#include "app/contacts/settings/SettingDlg.h"
#include "app/session/Globals.h"
#include "app/store/StorePaths.h"
#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "tests/support/qt/QtTestEnv.h"
#include "xmpp/XMPPClient.h"

namespace settingstest {

[[maybe_unused]] ::testing::Environment* const g_env = testsupport::AddQtTestEnvironment(
    {.name = "settings_tests", .setUp = [] { CSettingDlg::RegisterTemplates(); }});

SettingsFixture::SettingsFixture(int answer) : savedData_(GetDataFolder()) {
  // The program's client, logged in as the test's user.
  BuildShellGlobals();
  g_xmpp_client.SetUser(kUser);
  // The folder is switched before the record gets its defaults, which are derived from
  // GetDataFolder.
  SetDataFolder(AnsiPathFromNative(data.path()));
  g_user_record = UserRecord();
  g_user_record.SetDefaults(kUser);
  g_user_record.SetSettingDefaults(GetAppFolder(), GetDataFolder());
  // The handler writes into this fixture, so the destructor removes it before boxes is gone.
  SetMessageBoxHandler([this, answer](const MessageBoxRequest& r) {
    boxes.push_back(r);
    return answer;
  });
}

SettingsFixture::~SettingsFixture() {
  SetMessageBoxHandler(nullptr);
  SetDataFolder(savedData_);
  DestroyShellGlobals();
}

void SaveSample(const QImage& image, const std::string& name) {
  testsupport::SaveSample(image, "settings/" + name);
}

UserRecord Defaults() {
  UserRecord r;
  r.SetSettingDefaults("/app", "/docs");
  return r;
}

}  // namespace settingstest
