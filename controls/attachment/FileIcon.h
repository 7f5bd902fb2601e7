// The 32 x 32 icon of a file for the attachment tile.
#pragma once

#include <QImage>
#include <QString>
#include <string>

namespace tile {

// The desktop's icon for the path (by its content type, which a file that is
// not on disk has by its name), else the desktop's generic file icon, else our
// skin's generic file icon. A null image when none exists (no icon theme, as
// on the offscreen platform, and no skin).
QImage FileIcon(const QString& path);

// Our skin's generic file icon: "Image/Attachment/File.png" in the program
// folder unless set ("" restores that). Loaded once per file name.
void SetGenericIconFile(const std::string& nativePath);
std::string GenericIconFile();

}  // namespace tile
