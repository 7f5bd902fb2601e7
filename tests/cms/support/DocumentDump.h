// Text dumps of a decoded page, for comparing decodes and showing layouts.
#pragma once

#include <string>

class CCMSDocument;

namespace cmstest {

// The page's content: head, styles, blocks, boxes, items, links and forms
// (no positions). Texts are the document's ANSI bytes.
std::string DumpDocument(const CCMSDocument& doc);
// Where layout put the blocks, boxes, items and line records.
std::string DumpLayout(const CCMSDocument& doc);

}  // namespace cmstest
