#include "tests/mainwnd/MainWndEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <memory>

#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "tests/support/MenuPicture.h"

namespace mainwndtest {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "mainwnd_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InitUiRuntime();
    SetAppTitle("Zavi");
    SetAppFolder(AnsiPathFromNative(UI_SKIN_DIR));
    SetSkinFolderName("Image");
    g_dialog_skin.Load("Interface\\Dialog.ini");
    QDir().mkpath(QStringLiteral(UI_SAMPLE_DIR));
  }
  void TearDown() override {
    g_dialog_skin.Clear();
    ShutdownUiRuntime();
    app_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

BoxRecorder::BoxRecorder(std::function<int(const MessageBoxRequest&)> answer) : answer_(std::move(answer)) {
  SetMessageBoxHandler([this](const MessageBoxRequest& r) {
    boxes.push_back(r);
    return answer_ ? answer_(r) : IDOK;
  });
}

BoxRecorder::~BoxRecorder() { SetMessageBoxHandler({}); }

bool BoxRecorder::Has(const std::string& text) const {
  for (const auto& b : boxes)
    if (b.text == text) return true;
  return false;
}

QImage SavePicture(QWidget& w, const std::string& name) {
  QImage image = w.grab().toImage();
  image.save(QStringLiteral(UI_SAMPLE_DIR "/") + QString::fromStdString(name) + QStringLiteral(".png"));
  return image;
}

QImage SaveMenuPicture(const CMenu& menu, const std::string& name) {
  QImage image = testsupport::GrabMenuAsShown(menu);
  image.save(QStringLiteral(UI_SAMPLE_DIR "/") + QString::fromStdString(name) + QStringLiteral(".png"));
  return image;
}

}  // namespace mainwndtest
