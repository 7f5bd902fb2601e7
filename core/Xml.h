// The iksemel document pointer and the one document reader of the program.
#pragma once

#include <iksemel.h>

#include <memory>
#include <string_view>

struct IksDeleter {
  void operator()(iks* x) const {
    if (x) iks_delete(x);
  }
};
using IksPtr = std::unique_ptr<iks, IksDeleter>;

// The tree of a well-formed document with exactly one top-level element;
// null otherwise (empty, truncated, several top-level elements, a closing
// tag that does not match, or not XML). Nothing is left behind on failure:
// iksemel's own tree builder keeps only the last of several top-level
// elements and loses the memory of the others.
IksPtr ParseXml(std::string_view text);
