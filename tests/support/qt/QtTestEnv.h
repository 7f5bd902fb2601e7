// The Qt environment every window test program shares: one QApplication for
// the whole run on Qt's offscreen platform (never a display, also when the
// tests are only listed at build time), the window layer's runtime with the
// program's font substitutes, the program folder with the skin the build
// draws into bin/, the dialogs' frame skin, and the folder the pictures of
// the windows are written to (ui-samples/ under the build folder).
//
// A test folder registers it once, from a static initializer of its Env
// file, with what is truly its own (its templates, a synthetic skin...):
//
//   [[maybe_unused]] auto* const g_env = testsupport::AddQtTestEnvironment(
//       {.name = "search_tests", .setUp = [] { RegisterSearchTemplates(); }});
#pragma once

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/Services.h"
#include "platform/Clock.h"

class CEdit;
class QWidget;
namespace testing {
class Environment;
}

namespace testsupport {

struct QtTestSetup {
  // The application's name (its argv[0]).
  const char* name = "tests";
  // Qt's platform plugin; the real-display tests ask for "xcb".
  const char* platform = "offscreen";
  // The window layer's dispatcher, timers, input router and fonts; without
  // it only the font substitutes are installed (the embedded controls).
  bool uiRuntime = true;
  // The program folder (GBK) the skin is read from; empty: the build's bin/.
  std::string appFolder;
  // The dialogs' frame skin, Interface\Dialog.ini of the program folder.
  bool dialogSkin = true;
  // The folder the pictures go to; empty: ui-samples/ of the build.
  std::string samples;
  // The folder's own set-up, after the above, and its own tear-down, before.
  std::function<void()> setUp;
  std::function<void()> tearDown;
};

// Registers the environment with GoogleTest (it runs around all tests).
::testing::Environment* AddQtTestEnvironment(QtTestSetup setup);

// The program folder of the build's skin (bin/), as a GBK path.
std::string BuildSkinFolder();

// The pictures' folder, or its sub-folder, made when missing.
std::string SampleDir(const std::string& sub = {});
// Writes image as <samples>/<name>.png; name may hold a sub-folder
// ("settings/page").
void SaveSample(const QImage& image, const std::string& name);
// The widget as the screen shows it (its paint handlers run), written as
// <samples>/<name>.png.
QImage SaveSample(QWidget& widget, const std::string& name);
// The widget painted into an RGB32 image, as the screen would show it.
QImage Grab(QWidget& widget);

// Runs the window timers for forMs of a test clock: the clock moves from
// one wake-up of the timers to the next, and each time the timers due then
// tick, and what they posted and painted runs, before it moves on. Returns
// the wake-ups; false in ok when a wake-up never came.
uint64_t RunWindowTimers(TestClock& clock, uint64_t forMs, bool* ok = nullptr);

// One key typed into edit (a key press as the keyboard sends it) with the
// caret at caret (GBK bytes): the caret afterwards, or -1 when a selection
// is left.
int TypeAt(CEdit& edit, int caret, char key);

// Message boxes are answered and recorded while one lives: by answer when
// given, else with the fixed code.
class BoxRecorder {
 public:
  explicit BoxRecorder(int code = IDOK);
  explicit BoxRecorder(std::function<int(const MessageBoxRequest&)> answer);
  ~BoxRecorder();
  BoxRecorder(const BoxRecorder&) = delete;
  BoxRecorder& operator=(const BoxRecorder&) = delete;
  // Whether a box with this text (GBK) was shown.
  bool Has(const std::string& gbkText) const;
  std::vector<MessageBoxRequest> boxes;
  // What a box is answered when no callback was given.
  int answer = IDOK;

 private:
  std::function<int(const MessageBoxRequest&)> answerBy_;
};

}  // namespace testsupport
