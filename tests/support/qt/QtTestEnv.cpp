/*
 * Sets up Qt and the window layer once around all tests of a program, and gives the tests helpers
 * for pictures, timers, message boxes and typed keys. SetUp builds from the bottom up: platform
 * choice, QApplication, runtime, skin, then the test folder's own hook; TearDown undoes this in
 * reverse. The picture folder is shared state behind Samples(), which SetUp may replace before
 * SampleDir() first creates it. The timer and box helpers need the window layer's runtime.
 */
#include "tests/support/qt/QtTestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <memory>

#include "app/ui/Controls.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/DialogXP.h"
#include "tests/support/TestSupport.h"

namespace testsupport {
namespace {

std::string& Samples() {
  static std::string dir = QT_TEST_SAMPLE_DIR;
  return dir;
}

class QtTestEnvironment : public ::testing::Environment {
 public:
  explicit QtTestEnvironment(QtTestSetup setup) : setup_(std::move(setup)) {}

  void SetUp() override {
    // Set here, not by ctest alone, so that a test program run by hand
    // never reaches for the user's display.
    qputenv("QT_QPA_PLATFORM", setup_.platform);
    if (!setup_.samples.empty()) Samples() = setup_.samples;
    SampleDir();
    // QApplication keeps referring to argc_ and argv_, so they are members that outlive app_.
    argv_[0] = const_cast<char*>(setup_.name);
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setQuitOnLastWindowClosed(false);
    if (setup_.uiRuntime) {
      InitUiRuntime();
      // As the program's start sets them.
      SetAppTitle("Zavi");
      SetSkinFolderName("Image");
      SetAppFolder(setup_.appFolder.empty() ? BuildSkinFolder() : setup_.appFolder);
      // The dialogs' frame skin, as the program's start registers it.
      dialogSkin_ = std::make_unique<CDialogXPSkin>();
      // With dialogSkin off, an unloaded skin object is still registered below.
      if (setup_.dialogSkin) dialogSkin_->Load("Interface\\Dialog.ini");
      SetDialogSkin(dialogSkin_.get());
    } else {
      InstallFontSubstitutes();
    }
    if (setup_.setUp) setup_.setUp();
  }

  void TearDown() override {
    if (setup_.tearDown) setup_.tearDown();
    if (setup_.uiRuntime) {
      // The pointer is withdrawn before the skin it points to is destroyed.
      SetDialogSkin(nullptr);
      dialogSkin_.reset();
      ShutdownUiRuntime();
    }
    app_.reset();
  }

 private:
  QtTestSetup setup_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<CDialogXPSkin> dialogSkin_;
};

}  // namespace

::testing::Environment* AddQtTestEnvironment(QtTestSetup setup) {
  // GoogleTest takes ownership of the environment and deletes it.
  return ::testing::AddGlobalTestEnvironment(new QtTestEnvironment(std::move(setup)));
}

std::string BuildSkinFolder() { return AnsiPathFromNative(QT_TEST_SKIN_DIR); }

std::string SampleDir(const std::string& sub) {
  const std::string dir = sub.empty() ? Samples() : Samples() + "/" + sub;
  QDir().mkpath(QString::fromStdString(dir));
  return dir;
}

void SaveSample(const QImage& image, const std::string& name) {
  const QString path = QString::fromStdString(SampleDir() + "/" + name + ".png");
  // A name such as "settings/page" needs its sub-folder made first, which SampleDir() alone did
  // not do.
  QDir().mkpath(QFileInfo(path).absolutePath());
  image.save(path, "PNG");
}

QImage SaveSample(QWidget& widget, const std::string& name) {
  QImage image = widget.grab().toImage();
  SaveSample(image, name);
  return image;
}

QImage Grab(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

uint64_t RunWindowTimers(TestClock& clock, uint64_t forMs, bool* ok) {
  // With the clock at 1000, forMs 100 and wake-ups due at 1040, 1080 and 1120, the clock stops at
  // 1040 and 1080, then ends at 1100, and 2 is returned.
  const uint64_t end = clock.NowMs() + forMs;
  const uint64_t start = TimerWakeups();
  if (ok) *ok = true;
  for (;;) {
    PumpUiEvents();
    const uint64_t due = NextTimerWakeMs();
    if (due > end) break;
    // Counted before the clock moves, so that a wake-up coming at once is still seen as new.
    const uint64_t woken = TimerWakeups();
    if (due > clock.NowMs()) clock.Advance(due - clock.NowMs());
    if (!PumpUiUntil([&] { return TimerWakeups() > woken; }, kLongWaitMs)) {
      if (ok) *ok = false;
      break;
    }
  }
  if (clock.NowMs() < end) clock.Advance(end - clock.NowMs());
  PumpUiEvents();
  return TimerWakeups() - start;
}

BoxRecorder::BoxRecorder(int code) : answer(code) {
  // The handler holds this and reads answerBy_ and answer at each box, so a test may change answer
  // between boxes.
  SetMessageBoxHandler([this](const MessageBoxRequest& r) {
    boxes.push_back(r);
    return answerBy_ ? answerBy_(r) : answer;
  });
}

// The handler is already installed when answerBy_ is filled in; from then on the callback decides
// and IDOK is not used.
BoxRecorder::BoxRecorder(std::function<int(const MessageBoxRequest&)> answerBy) : BoxRecorder(IDOK) {
  answerBy_ = std::move(answerBy);
}

BoxRecorder::~BoxRecorder() { SetMessageBoxHandler(nullptr); }

bool BoxRecorder::Has(const std::string& gbkText) const {
  for (const MessageBoxRequest& b : boxes)
    if (b.text == gbkText) return true;
  return false;
}

int TypeAt(CEdit& edit, int caret, char key) {
  edit.SetSel(caret, caret);
  QWidget* inner = edit.LineEdit();
  if (!inner) inner = edit.TextEdit();
  if (!inner) return -1;
  // Letters and digits: Qt's key codes are their upper-case ASCII codes.
  const QChar ch = QChar::fromLatin1(key);
  // For 'a' the event carries key code 65, that of 'A', and the text "a".
  QKeyEvent press(QEvent::KeyPress, ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
  QApplication::sendEvent(inner, &press);
  int start = -1, end = -1;
  edit.GetSel(start, end);
  return start == end ? start : -1;
}

}  // namespace testsupport
