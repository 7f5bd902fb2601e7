// The embedded controls' pictures: the attachment tile's generic file icon
// (Image/Attachment/File.png, 32 x 32 with alpha), shown for a file whose
// type the desktop has no icon for.
#include "tools/skingen/ControlArt.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <filesystem>

#include "tools/skingen/Paint.h"

using namespace skin;

namespace {

QImage FileIcon() {
  QImage img = Canvas(32, 32);
  QPainter p;
  Begin(p, img);
  // A sheet with its top-right corner folded over.
  QPainterPath sheet;
  sheet.moveTo(6.5, 2.5);
  sheet.lineTo(19.5, 2.5);
  sheet.lineTo(26.5, 9.5);
  sheet.lineTo(26.5, 29.5);
  sheet.lineTo(6.5, 29.5);
  sheet.closeSubpath();
  FillGradient(p, sheet, QRectF(6, 2, 21, 28), pal::kWhite, pal::kBlueMist);
  p.setPen(QPen(pal::kBlue, 1.0));
  p.setBrush(Qt::NoBrush);
  p.drawPath(sheet);
  QPainterPath fold;
  fold.moveTo(19.5, 2.5);
  fold.lineTo(19.5, 9.5);
  fold.lineTo(26.5, 9.5);
  fold.closeSubpath();
  p.setBrush(pal::kBlueLight);
  p.drawPath(fold);
  // Lines of text, the last one short.
  p.setPen(QPen(pal::kBlueBright, 1.4, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 5; ++i) {
    const qreal y = 13.5 + i * 3.2;
    p.drawLine(QPointF(10, y), QPointF(i == 4 ? 17 : 23, y));
  }
  // The lime mark of the program's selections: a paper clip's tip.
  p.setPen(QPen(pal::kLime, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(10, 5.5), QPointF(10, 9.5));
  p.end();
  return img;
}

}  // namespace

int WriteControlArt(const std::string& root) {
  const std::filesystem::path folder = std::filesystem::path(root) / "Image" / "Attachment";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "File.png").string();
  return FileIcon().save(QString::fromUtf8(file.c_str()), "PNG") ? 1 : -1;
}
