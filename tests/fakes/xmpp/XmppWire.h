// What the fake XMPP servers read from a client: its stream header, then
// the elements that follow it, each built whole with iksemel's SAX parser.
#pragma once

#include <iksemel.h>

#include <functional>
#include <string>

namespace fakes {

// Takes a client's bytes until its stream header is complete. Answers true
// once it is: header receives the header's text and rest what followed it.
bool TakeClientHeader(std::string& pending, const std::string& data, std::string* header,
                      std::string* rest);

// The server's stream header, with the stream id when one is given.
std::string ServerStreamHeader(const std::string* streamId);

// Attribute text with the five XML entities decoded.
std::string UnescapeXml(const char* text);

// Builds each top-level element fed to it and hands it to the callback,
// which must not keep it (it is freed afterwards). A closing stream tag
// without an open element is ignored.
class ClientElementReader {
 public:
  enum Attributes { kAsSent, kUnescaped };
  explicit ClientElementReader(std::function<void(iks*)> onElement, Attributes attributes = kAsSent);
  ~ClientElementReader();
  ClientElementReader(const ClientElementReader&) = delete;
  ClientElementReader& operator=(const ClientElementReader&) = delete;

  void Feed(const std::string& bytes);

 private:
  static int Tag(void* ud, char* name, char** atts, int type);
  static int CData(void* ud, char* data, size_t len);

  std::function<void(iks*)> onElement_;
  Attributes attributes_;
  iksparser* prs_;
  iks* current_ = nullptr;
};

}  // namespace fakes
