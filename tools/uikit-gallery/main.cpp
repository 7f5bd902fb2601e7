// uikit-gallery: shows the kit's controls with a program folder's skin.
//   uikit-gallery [--skin <program folder>] [--png <output folder>] [--drive]
// The skin is the program folder's Image folder (by default the folder of
// the gallery itself, where the build generates the project's skin).
// Without --png the gallery window opens; with it, every control is written
// as a PNG file and the program ends.
//
// --drive (for a test that drives the shown gallery with real input): the
// gallery prints "ready" once shown, then one line for each notification of
// its controls, and answers commands read from standard input, one a line:
//   locate <spot> <n>  ->  "at <spot> <n> <x> <y>" (screen point) or "none <spot> <n>"
//   grab <path>        ->  "grabbed <path>" once the display is saved as PNG
//   quit               ->  the gallery closes
// Output is flushed line by line.
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "tools/uikit-gallery/Gallery.h"

namespace {

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// One command of the driver.
void Answer(Gallery& gallery, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "locate") {
    std::string spot;
    int n = 0;
    in >> spot >> n;
    int x = 0, y = 0;
    const std::string what = spot + " " + std::to_string(n);
    if (gallery.Locate(spot, n, &x, &y)) Say("at " + what + " " + std::to_string(x) + " " + std::to_string(y));
    else Say("none " + what);
  } else if (verb == "grab") {
    std::string path;
    std::getline(in >> std::ws, path);
    Say((Gallery::GrabScreen(path) ? "grabbed " : "grab-failed ") + path);
  } else if (verb == "quit") {
    QCoreApplication::quit();
  } else if (!verb.empty()) {
    Say("unknown " + verb);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string skin;  // empty: the program's own folder, where the build puts the skin
  std::string png;
  bool drive = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--skin") && i + 1 < argc) skin = argv[++i];
    else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) png = argv[++i];
    else if (!std::strcmp(argv[i], "--drive")) drive = true;
    else {
      std::fprintf(stderr, "usage: %s [--skin <program folder>] [--png <output folder>] [--drive]\n",
                   argv[0]);
      return 2;
    }
  }
  QApplication app(argc, argv);
  InitUiRuntime();
  int rc = 0;
  {
    Gallery gallery(skin.empty() ? std::string() : AnsiPathFromNative(skin));
    if (!gallery.Build()) {
      std::fprintf(stderr, "the gallery could not be created\n");
      rc = 1;
    } else if (!png.empty()) {
      const auto files = gallery.RenderPng(png);
      for (const auto& f : files) std::printf("%s\n", f.c_str());
      rc = files.empty() ? 1 : 0;
    } else {
      std::unique_ptr<QSocketNotifier> input;
      std::string pending;
      if (drive) {
        gallery.SetTrace(Say);
        input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(input.get(), &QSocketNotifier::activated, &app, [&] {
          char buf[512];
          const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
          if (n <= 0) {  // the driver went away
            input->setEnabled(false);
            QCoreApplication::quit();
            return;
          }
          pending.append(buf, size_t(n));
          for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            Answer(gallery, line);
          }
        });
      }
      gallery.Show();
      QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
      app.setQuitOnLastWindowClosed(true);
      if (drive) {
        // Ready once the window is mapped and painted.
        PumpUiUntil([] { return false; }, 300);
        Say("ready");
      }
      rc = app.exec();
    }
  }
  ShutdownUiRuntime();
  return rc;
}
