/*
 * Parses XML text into an iksemel tree that the caller owns. iksemel's SAX parser reports tags and
 * text to a builder, whose insertion point moves down at an opening tag and back to the parent at
 * a closing one. The builder owns the root until the parse has succeeded, so every failure frees
 * the partial tree.
 */
#include "core/Xml.h"

#include <cstring>

namespace {

// Builds the tree of one document from the parser's events.
struct TreeBuilder {
  IksPtr root;
  iks* current = nullptr;
  bool closed = false;

  static int Tag(void* user, char* name, char** atts, int type) {
    auto* b = static_cast<TreeBuilder*>(user);
    if (type == IKS_OPEN || type == IKS_SINGLE) {
      if (b->closed) return IKS_BADXML;
      iks* x;
      if (b->current) {
        x = iks_insert(b->current, name);
      } else {
        b->root.reset(iks_new(name));
        x = b->root.get();
      }
      if (!x) return IKS_NOMEM;
      for (char** a = atts; a && a[0] && a[1]; a += 2) iks_insert_attrib(x, a[0], a[1]);
      b->current = x;
    }
    // A self-closing tag passes through both blocks, so "<a/>" alone opens and closes the root.
    if (type == IKS_CLOSE || type == IKS_SINGLE) {
      if (!b->current || std::strcmp(iks_name(b->current), name) != 0) return IKS_BADXML;
      b->current = iks_parent(b->current);
      if (!b->current) b->closed = true;
    }
    return IKS_OK;
  }

  static int CData(void* user, char* data, size_t len) {
    auto* b = static_cast<TreeBuilder*>(user);
    if (b->current && !iks_insert_cdata(b->current, data, len)) return IKS_NOMEM;
    return IKS_OK;
  }
};

}  // namespace

IksPtr ParseXml(std::string_view text) {
  if (text.empty()) return IksPtr();
  TreeBuilder builder;
  iksparser* parser = iks_sax_new(&builder, &TreeBuilder::Tag, &TreeBuilder::CData);
  if (!parser) return IksPtr();
  const int result = iks_parse(parser, text.data(), text.size(), 1);
  iks_parser_delete(parser);
  // "<a><b/>" leaves closed false, hence null.
  if (result != IKS_OK || !builder.closed) return IksPtr();
  return std::move(builder.root);
}
