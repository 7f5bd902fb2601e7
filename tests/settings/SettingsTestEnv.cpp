#include "tests/settings/SettingsTestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "app/contacts/settings/SettingDlg.h"
#include "app/store/StorePaths.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "platform/Path.h"

namespace settingstest {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "settings_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    InitUiRuntime();
    // The program's own skin, drawn into the program folder by the build.
    SetAppFolder(AnsiPathFromNative(ProgramFolder()));
    g_dialog_skin.Load("Interface\\Dialog.ini");
    CSettingDlg::RegisterTemplates();
  }
  void TearDown() override {
    ShutdownUiRuntime();
    app_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

SettingsFixture::SettingsFixture(int answer) : savedData_(g_data_folder) {
  g_data_folder = AnsiPathFromNative(data.path());
  g_user_record = UserRecord();
  g_user_record.SetDefaults(kUser);
  g_user_record.SetSettingDefaults(GetAppFolder(), g_data_folder);
  settings::SetUserSource([] { return std::string(kUser); });
  SetMessageBoxHandler([this, answer](const MessageBoxRequest& r) {
    boxes.push_back(r);
    return answer;
  });
}

SettingsFixture::~SettingsFixture() {
  SetMessageBoxHandler(nullptr);
  settings::SetUserSource(nullptr);
  g_data_folder = savedData_;
}

void SaveSample(const QImage& image, const std::string& name) {
  const QString dir = QStringLiteral(UI_SAMPLE_DIR "/settings");
  QDir().mkpath(dir);
  image.save(dir + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".png"), "PNG");
}

UserRecord Defaults() {
  UserRecord r;
  r.SetSettingDefaults("/app", "/docs");
  return r;
}

}  // namespace settingstest
