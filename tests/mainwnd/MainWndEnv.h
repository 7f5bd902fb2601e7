// What the main-window tests share: one QApplication with the UI runtime
// (offscreen), the program's skin from the build, message boxes answered
// and recorded, and pictures written under ui-samples/.
#pragma once

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/Menu.h"
#include "app/ui/Services.h"
#include "app/ui/Wnd.h"

namespace mainwndtest {

// Boxes are answered by answer (IDOK when empty) and recorded while one lives.
class BoxRecorder {
 public:
  explicit BoxRecorder(std::function<int(const MessageBoxRequest&)> answer = {});
  ~BoxRecorder();
  std::vector<MessageBoxRequest> boxes;
  bool Has(const std::string& gbkText) const;

 private:
  std::function<int(const MessageBoxRequest&)> answer_;
};

// Writes the window as the screen shows it to ui-samples/<name>.png.
QImage SavePicture(QWidget& w, const std::string& name);
// Opens a popup menu as the program shows it (its own popup for the menu,
// no item under the pointer) and writes it to ui-samples/<name>.png.
QImage SaveMenuPicture(const CMenu& menu, const std::string& name);

}  // namespace mainwndtest
