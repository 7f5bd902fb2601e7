/*
 * Moves texts and paths between the program's GBK bytes and Qt's strings. The text converters go
 * through UTF-8 and answer empty input with an empty result. The path converters swap separators
 * on the GBK bytes first and convert only when a byte is 0x80 or above. Two display helpers
 * prepare captions and tooltips.
 */
#include "app/ui/UiText.h"

#include "core/Text.h"

QString AnsiToQString(std::string_view gbk) {
  if (gbk.empty()) return QString();
  const std::string utf8 = AnsiToUtf8(gbk);
  return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string QStringToAnsi(const QString& text) {
  if (text.isEmpty()) return std::string();
  const QByteArray utf8 = text.toUtf8();
  return Utf8ToAnsi(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::string NativePathFromAnsi(std::string_view gbkPath) {
  std::string p(gbkPath);
  // A backslash separates folders; the second byte of a double-byte
  // character may be 0x5C too, and stays.
  for (size_t i = 0; i < p.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    // Steps over a whole double-byte character; a lead byte at the very end has no partner and is
    // kept.
    if (c >= 0x81 && c <= 0xFE && i + 1 < p.size()) {
      ++i;
      continue;
    }
    if (c == '\\') p[i] = '/';
  }
  // Pure ASCII needs no conversion (and stays byte for byte what it was).
  bool ascii = true;
  for (unsigned char c : p) {
    if (c >= 0x80) { ascii = false; break; }
  }
  return ascii ? p : AnsiToUtf8(p);
}

std::string AnsiPathFromNative(std::string_view nativePath) {
  bool ascii = true;
  for (unsigned char c : nativePath) {
    if (c >= 0x80) { ascii = false; break; }
  }
  return ascii ? std::string(nativePath) : Utf8ToAnsi(nativePath);
}

QString QPathFromAnsi(std::string_view gbkPath) {
  const std::string native = NativePathFromAnsi(gbkPath);
  return QString::fromUtf8(native.data(), qsizetype(native.size()));
}

QString StripPrefixMarks(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\r')) continue;
    if (c == QLatin1Char('&')) {
      // "a&&b" gives "a&b", "&File" gives "File".
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
        out.append(QLatin1Char('&'));
        ++i;
      }
      continue;
    }
    out.append(c);
  }
  return out;
}

QString PlainTextForTooltip(const QString& text) {
  // Empty stays empty instead of becoming an empty paragraph, so a tooltip call still sees that
  // there is nothing to show.
  if (text.isEmpty()) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}
