// uikit-gallery: shows the kit's controls with a program folder's skin.
//   uikit-gallery [--skin <program folder>] [--png <output folder>]
// The skin is the program folder's Image folder (by default the folder of
// the gallery itself, where the build generates the project's skin).
// Without --png the gallery window opens; with it, every control is written
// as a PNG file and the program ends.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "tools/uikit-gallery/Gallery.h"

int main(int argc, char** argv) {
  std::string skin;  // empty: the program's own folder, where the build puts the skin
  std::string png;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--skin") && i + 1 < argc) skin = argv[++i];
    else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) png = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--skin <program folder>] [--png <output folder>]\n", argv[0]);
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
      gallery.Show();
      QObject::connect(&app, &QGuiApplication::lastWindowClosed, &app, &QCoreApplication::quit);
      app.setQuitOnLastWindowClosed(true);
      rc = app.exec();
    }
  }
  ShutdownUiRuntime();
  return rc;
}
