// Small iksemel helpers of the location client (internal).
#pragma once

#include <iksemel.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/Xml.h"

namespace nevaro {

// The program's document pointer and reader (core/Xml.h).
using ::IksDeleter;
using ::IksPtr;
using ::ParseXml;
// The declaration and the element, single-quoted attributes.
std::string Serialise(iks* element);
// An attribute's value; empty when missing.
std::string Attr(iks* element, const char* name);
bool HasAttr(iks* element, const char* name);
// The character data directly inside an element.
std::string Text(iks* element);
// The first child element of that name.
iks* Child(iks* element, const char* name);
// Decimal as atoi reads it (blanks, sign, digits); null or no digits give 0;
// out of range is clamped.
int Atoi(const char* text);
bool EqualsNoCase(const std::string& a, const char* b);

// Solves the seed puzzle of a "hash" element (min, max, hash); false when
// cancel turned true during the search.
bool SolveSeed(iks* hash, uint32_t& seed, const std::atomic<bool>* cancel);

}  // namespace nevaro
