/*
 * Picks a file's icon by trying sources in turn, going on only while the image is null. Desktop
 * icons pass through ToImage, which brings them to one size and pixel format; the skin's picture
 * comes from Generic, which caches it in globals meant for the UI thread.
 */
#include "controls/attachment/FileIcon.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QIcon>

#include "platform/Path.h"

namespace tile {

namespace {
constexpr int kIcon = 32;

std::string g_genericFile;  // UI thread
std::string g_loadedFile;
QImage g_generic;

QImage ToImage(const QIcon& icon) {
  if (icon.isNull()) return QImage();
  // The pixmap can be smaller than asked for, hence the size check and scaling below.
  QImage img = icon.pixmap(QSize(kIcon, kIcon)).toImage();
  if (img.isNull()) return img;
  if (img.size() != QSize(kIcon, kIcon))
    img = img.scaled(kIcon, kIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Generic() {
  const std::string file = GenericIconFile();
  if (file != g_loadedFile) {
    // Stored before loading, so a file that fails to load is not tried again until the name
    // changes.
    g_loadedFile = file;
    QImage img(QString::fromStdString(file));
    g_generic = img.isNull() ? QImage() : img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  return g_generic;
}
}  // namespace

void SetGenericIconFile(const std::string& nativePath) { g_genericFile = nativePath; }

std::string GenericIconFile() {
  return g_genericFile.empty() ? PathJoin(ProgramFolder(), "Image/Attachment/File.png") : g_genericFile;
}

QImage FileIcon(const QString& path) {
  QAbstractFileIconProvider provider;
  QImage img;
  if (!path.isEmpty()) img = ToImage(provider.icon(QFileInfo(path)));
  if (img.isNull()) img = ToImage(provider.icon(QAbstractFileIconProvider::File));
  if (img.isNull()) img = Generic();
  return img;
}

}  // namespace tile
