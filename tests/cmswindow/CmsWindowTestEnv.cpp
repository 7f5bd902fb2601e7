#include "tests/cmswindow/CmsWindowTestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <memory>

#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/DialogXP.h"

namespace cmswtest {
namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "cmswindow_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    InitUiRuntime();
    SetAppFolder(UI_SKIN_DIR);
    SetAppTitle("Zavi");
    g_dialog_skin.Load("Interface\\Dialog.ini");
  }
  void TearDown() override {
    g_dialog_skin.Clear();
    ShutdownUiRuntime();
    app_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

bool RecordingSession::IsServiceHost(const std::string& host) {
  for (const std::string& h : serviceHosts)
    if (h == host) return true;
  return false;
}

void RecordingPeers::OpenGroupChat(const std::vector<std::string>& jids) {
  std::string all;
  for (const std::string& jid : jids) all += (all.empty() ? "" : ";") + jid;
  events.push_back("group " + all);
}

BoundHost::BoundHost() { SetCmsHost(&session, &peers); }
BoundHost::~BoundHost() { SetCmsHost(nullptr, nullptr); }

BoxRecorder::BoxRecorder(int a) : answer(a) {
  SetMessageBoxHandler([this](const MessageBoxRequest& r) {
    boxes.push_back(r);
    return answer;
  });
}

BoxRecorder::~BoxRecorder() { SetMessageBoxHandler(nullptr); }

bool PumpUntil(const std::function<bool()>& pred, unsigned timeoutMs) {
  return PumpUiUntil(pred, timeoutMs);
}

QImage Grab(CWnd& wnd) { return wnd.grab().toImage().convertToFormat(QImage::Format_RGB32); }

void SaveSample(const QImage& image, const std::string& name) {
  QDir().mkpath(QStringLiteral(UI_SAMPLE_DIR));
  image.save(QStringLiteral(UI_SAMPLE_DIR) + QLatin1Char('/') + QString::fromUtf8(name.c_str()) +
             QStringLiteral(".png"));
}

}  // namespace cmswtest
