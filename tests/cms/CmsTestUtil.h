// Shared set-up of the engine tests: a browser with the recording host, the
// memory cache and the fake canvas.
#pragma once

#include <string>
#include <vector>

#include "app/cms/engine/CMSBrowser.h"
#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSItems.h"
#include "tests/cms/support/DocumentDump.h"
#include "tests/cms/support/FakeHost.h"
#include "tests/cms/support/PageBuilder.h"
#include "tests/cms/support/RequestReader.h"

namespace cmstest {

struct Engine {
  explicit Engine(int width = 240, int height = 245) : canvas(width, height) {
    host.cache = &cache;
    browser.Navigator()->SetMarqueeStep(3);
  }
  // A whole reply, as the host delivers it.
  CCMSDocument* Load(const PageBuilder& page) { return Load(page.Bytes()); }
  CCMSDocument* Load(const std::string& bytes) {
    browser.PrepareReply(static_cast<uint32_t>(bytes.size()));
    return browser.OnData(&canvas, reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<uint32_t>(bytes.size()));
  }
  CCMSDocument* Doc() { return browser.Document(); }
  CCMSNavigator* Nav() { return browser.Navigator(); }
  // The items of the page of one kind, in page order.
  std::vector<CCMSPageItem*> Items(char kind) {
    std::vector<CCMSPageItem*> out;
    if (Doc())
      for (CCMSPageItem* item : Doc()->Items())
        if (item->kind == kind) out.push_back(item);
    return out;
  }
  CCMSTextItem* Text(size_t i) { return static_cast<CCMSTextItem*>(Items('T').at(i)); }
  CCMSFormItem* Control(size_t i) { return static_cast<CCMSFormItem*>(Items('F').at(i)); }
  CCMSImageItem* Image(size_t i) { return static_cast<CCMSImageItem*>(Items('I').at(i)); }
  std::vector<std::string> Draw() {
    canvas.ClearCalls();
    Nav()->Draw(&canvas);
    return canvas.calls;
  }

  RecordingHost host;
  MemCache cache;
  FakeCanvas canvas;
  CCMSBrowser browser{&host, &host};
};

// Decodes bytes (in chunks of chunk bytes after the first 17 when chunk is
// non-zero) without layout; the dump, and the decoder's error.
inline std::string DecodeOnly(const std::string& bytes, int* error = nullptr, size_t chunk = 0) {
  RecordingHost host;
  CCMSBrowser browser(&host, &host);
  CCMSDecoder* d = browser.Decoder();
  d->Begin(&browser);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!chunk || bytes.size() <= 17) {
    d->Feed(p, static_cast<uint32_t>(bytes.size()));
  } else {
    size_t pos = std::min(bytes.size(), 17 + chunk);
    d->Feed(p, static_cast<uint32_t>(pos));
    while (pos < bytes.size()) {
      size_t n = std::min(chunk, bytes.size() - pos);
      d->Feed(p + pos, static_cast<uint32_t>(n));
      pos += n;
    }
  }
  if (error) *error = d->GetError();
  return browser.Document() ? DumpDocument(*browser.Document()) : std::string("(none)");
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline bool HasCall(const std::vector<std::string>& calls, const std::string& call) {
  for (const std::string& c : calls)
    if (c == call) return true;
  return false;
}

}  // namespace cmstest
