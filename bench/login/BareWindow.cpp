// The toolkit's floor: a bare Qt 6 Widgets window of the main window's size
// with one label, nothing else. It writes "shown" on its standard output
// once it has painted, then runs until its standard input closes.
#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {
class Window : public QWidget {
 protected:
  void paintEvent(QPaintEvent* e) override {
    QWidget::paintEvent(e);
    if (!told_) {
      told_ = true;
      std::fputs("shown\n", stdout);
      std::fflush(stdout);
    }
  }

 private:
  bool told_ = false;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window w;
  w.resize(280, 560);
  auto* layout = new QVBoxLayout(&w);
  layout->addWidget(new QLabel(QStringLiteral("Bare window"), &w));
  w.show();
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buf[64];
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) app.quit();
  });
  return app.exec();
}
