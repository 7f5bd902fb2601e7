/*
 * Splits a client's bytes into its stream header and the elements after it, and writes the
 * server's header. TakeClientHeader gathers bytes in the caller's buffer; what it leaves in rest
 * can go on to ClientElementReader::Feed. There iksemel calls Tag and CData back with the reader
 * as user data, and both grow one tree at current_, the innermost open element, until its top
 * element closes.
 */
#include "tests/fakes/xmpp/XmppWire.h"

#include <cstring>

namespace fakes {

bool TakeClientHeader(std::string& pending, const std::string& data, std::string* header,
                      std::string* rest) {
  pending += data;
  const size_t start = pending.find("<stream:stream");
  // The search starts at the tag, so the '>' that ends an XML declaration before it is not taken
  // for the header's end.
  const size_t end = start == std::string::npos ? std::string::npos : pending.find('>', start);
  if (end == std::string::npos) return false;
  if (header) *header = pending.substr(0, end + 1);
  if (rest) *rest = pending.substr(end + 1);
  pending.clear();
  return true;
}

std::string ServerStreamHeader(const std::string* streamId) {
  std::string reply =
      "<?xml version='1.0'?><stream:stream xmlns:stream='http://etherx.jabber.org/streams' "
      "xmlns='jabber:client' from='mur'";
  if (streamId) reply += " id='" + *streamId + "'";
  return reply + ">";
}

std::string UnescapeXml(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p != '&') {
      out += *p;
      continue;
    }
    static const struct {
      const char* entity;
      char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'}};
    bool done = false;
    for (const auto& e : kEntities) {
      size_t n = std::strlen(e.entity);
      if (std::strncmp(p, e.entity, n) == 0) {
        out += e.c;
        // The loop's ++p takes the last character: for "&lt;" n is 4, so p moves 3 here and 1
        // there. Decoded text is not read again: "&amp;lt;" gives "&lt;".
        p += n - 1;
        done = true;
        break;
      }
    }
    if (!done) out += '&';
  }
  return out;
}

ClientElementReader::ClientElementReader(std::function<void(iks*)> onElement, Attributes attributes)
    : onElement_(std::move(onElement)), attributes_(attributes), prs_(iks_sax_new(this, Tag, CData)) {}

ClientElementReader::~ClientElementReader() {
  // current_ may be a nested element, so the unfinished tree is freed from its root.
  if (current_) iks_delete(iks_root(current_));
  iks_parser_delete(prs_);
}

void ClientElementReader::Feed(const std::string& bytes) { iks_parse(prs_, bytes.data(), bytes.size(), 0); }

int ClientElementReader::Tag(void* ud, char* name, char** atts, int type) {
  auto* self = static_cast<ClientElementReader*>(ud);
  if (type == IKS_OPEN || type == IKS_SINGLE) {
    iks* x = self->current_ ? iks_insert(self->current_, name) : iks_new(name);
    for (int i = 0; atts && atts[i]; i += 2) {
      if (self->attributes_ == kUnescaped)
        iks_insert_attrib(x, atts[i], UnescapeXml(atts[i + 1]).c_str());
      else
        iks_insert_attrib(x, atts[i], atts[i + 1]);
    }
    self->current_ = x;
  }
  // A single tag such as <a/> runs both blocks in one call.
  if (type == IKS_CLOSE || type == IKS_SINGLE) {
    iks* x = self->current_;
    if (!x) return IKS_OK;  // the client's closing stream tag
    if (iks* parent = iks_parent(x)) {
      self->current_ = parent;
      return IKS_OK;
    }
    self->current_ = nullptr;
    self->onElement_(x);
    iks_delete(x);
  }
  return IKS_OK;
}

int ClientElementReader::CData(void* ud, char* data, size_t len) {
  auto* self = static_cast<ClientElementReader*>(ud);
  // Text between top-level elements has no tree to join and is dropped.
  if (self->current_) iks_insert_cdata(self->current_, data, len);
  return IKS_OK;
}

}  // namespace fakes
