// Text conversions of the engine: pages carry UTF-8, the engine keeps ANSI
// (GBK) text. Plain ASCII, the bulk of a page, is copied without conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

void CMSUtf8ToAnsi(const uint8_t* text, size_t n, std::string& out);
void CMSAnsiToUtf8(const char* text, size_t n, std::string& out);
