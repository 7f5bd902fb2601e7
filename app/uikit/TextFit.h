// Length rules for entered texts: GBK text counted in characters (UTF-16
// code units), so a double-byte character counts one and is never split.
#pragma once

#include <string>

#include "platform/Types.h"

class CWnd;

// 1 when the window's text has at most n characters.
BOOL IsTextWithinLength(const CWnd* window, int n);
// Keeps the first n characters of text when it has more (character mode; a
// byte count otherwise, never splitting a double-byte character).
void TruncateText(std::string& text, int n, BOOL characterMode = TRUE);
