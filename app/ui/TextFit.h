// Length rules for entered texts. GBK text is measured and cut by
// characters: converted to UTF-16, each character (one byte or two) counts
// one, and a double-byte character is never split.
#pragma once

#include <string>

class CWnd;

// 1 when the window's text has at most n characters, else 0.
int IsTextWithinLength(const CWnd* window, int n);
int IsTextWithinLength(const std::string& text, int n);

// Cuts the text to its first n characters when it is longer; otherwise it
// stays as it was. With characterMode 0 the count is in bytes instead, still
// never splitting a double-byte character.
void TruncateText(std::string& text, int n, int characterMode = 1);
