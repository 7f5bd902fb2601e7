// The one place where the program's GBK texts meet Qt's strings. Every text a
// widget shows, and every text read back from a widget, passes here, through
// the converters of core/Text.h (GBK to UTF-8, then QString::fromUtf8), so one
// conversion table serves the whole program.
#pragma once

#include <string>
#include <string_view>

#include <QString>

// GBK bytes to a QString.
QString AnsiToQString(std::string_view gbk);
inline QString AnsiToQString(const char* gbk) {
  return gbk ? AnsiToQString(std::string_view(gbk)) : QString();
}
inline QString AnsiToQString(const std::string& gbk) { return AnsiToQString(std::string_view(gbk)); }
// A QString to GBK bytes; characters GBK cannot hold become '?'.
std::string QStringToAnsi(const QString& text);

// A native file path (UTF-8 bytes on this system) from a program path (GBK,
// with '\\' or '/' separators), and back. The program keeps paths in GBK like
// every other text; they become UTF-8 only where a file is opened.
std::string NativePathFromAnsi(std::string_view gbkPath);
std::string AnsiPathFromNative(std::string_view nativePath);
QString QPathFromAnsi(std::string_view gbkPath);

// Undoes the Windows prefix convention of captions and tooltips for display:
// carriage returns are dropped and "&&" shows as one "&" (single '&' marks
// are removed too). The program produces "\r&&" for every "&" of a user text
// before it is drawn as a caption or tooltip; on screen the user sees one "&".
QString StripPrefixMarks(const QString& text);

// Qt guesses whether a text is rich text; texts from peers and servers must
// never render as HTML. This wraps a plain text so that Qt shows it exactly as
// it is (tooltips, which have no plain-text switch).
QString PlainTextForTooltip(const QString& text);
