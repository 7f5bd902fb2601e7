/*
 * Splits the fuzz bytes into a view size, a chunk size, a navigation script and a page stream, and
 * sends the page down several roads that must agree. Two bare decodes are compared first, then two
 * browsers with hosts and caches of their own: one takes the reply at once, the other in parts
 * with its layout in slices. Only the first goes on to run the script, with the loop answering the
 * input fields and forms its host recorded. The first failed check aborts, which is how a fuzzer
 * notices a bad input.
 */
#include "tests/cms/fuzz/FuzzPage.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/cms/engine/CMSBrowser.h"
#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSRequest.h"
#include "tests/cms/support/DocumentDump.h"
#include "tests/cms/support/FakeHost.h"
#include "tests/cms/support/RequestReader.h"

// Unlike assert, this also works in builds with NDEBUG. The do-while makes it a single statement,
// so it can be the whole body of a loop, as it is below.
#define CMS_FUZZ_CHECK(cond)                                                 \
  do {                                                                       \
    if (!(cond)) {                                                           \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                          \
    }                                                                        \
  } while (0)

namespace {

using namespace cmstest;

// CMSFuzzPage picks from these with % 6 and % 4, so the divisors must change along with the
// tables. A new entry also changes the view that existing corpus files select.
const int kWidths[] = {0, 1, 49, 74, 240, 1024};
const int kHeights[] = {0, 20, 245, 800};

// Decodes without layout; the dump of the page, or "" without one.
std::string Decode(const uint8_t* page, size_t n, size_t chunk, int* error) {
  // A host and browser of its own for each call keep one decode from influencing the next.
  RecordingHost host;
  CCMSBrowser browser(&host, &host);
  CCMSDecoder* decoder = browser.Decoder();
  decoder->Begin(&browser);
  if (chunk == 0 || n <= 17) {
    decoder->Feed(page, static_cast<uint32_t>(n));
  } else {
    // The first feed takes 17 bytes more than a chunk, the rest go in plain chunks: with n = 40
    // and chunk = 10 the feeds are 27, 10 and 3 bytes.
    size_t pos = 17 + chunk < n ? 17 + chunk : n;
    decoder->Feed(page, static_cast<uint32_t>(pos));
    while (pos < n) {
      size_t len = n - pos < chunk ? n - pos : chunk;
      decoder->Feed(page + pos, static_cast<uint32_t>(len));
      pos += len;
    }
  }
  *error = decoder->GetError();
  return browser.Document() ? DumpDocument(*browser.Document()) : std::string();
}

void CheckForm(RecordingHost& host, CCMSBrowser& browser) {
  if (!host.submitted) return;
  size_t before = host.requests.size();
  browser.SendFormRequest(host.submitted);
  // Cleared so that one submission is not sent again after a later activation.
  host.submitted = nullptr;
  // Sending may add no request. Without this return, back() would check an older request or read
  // from an empty list.
  if (host.requests.size() == before) return;
  ParsedRequest parsed;
  CMS_FUZZ_CHECK(ReadRequest(host.requests.back().bytes, ParsedRequest::kForm, parsed));
  CMS_FUZZ_CHECK(parsed.reserved[0] == 0 && parsed.reserved[3] == 0);
}

}  // namespace

int CMSFuzzPage(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = kWidths[data[0] % 6];
  const int height = kHeights[(data[0] >> 3) % 4];
  const size_t chunk = data[1];
  // Capped at 32 and then at the bytes present, so n cannot fall below zero. With size 10 and a
  // length byte of 40 it becomes 32, then 7, and the page is empty.
  size_t scriptLen = data[2] > 32 ? 32 : data[2];
  if (3 + scriptLen > size) scriptLen = size - 3;
  const uint8_t* script = data + 3;
  const uint8_t* page = script + scriptLen;
  const size_t n = size - 3 - scriptLen;

  // The same bytes all at once and in chunks give the same page.
  int wholeError = 0, splitError = 0;
  std::string whole = Decode(page, n, 0, &wholeError);
  if (chunk) {
    std::string split = Decode(page, n, chunk, &splitError);
    // The check runs one way only: a split decode without an error must match the whole one, while
    // an error in the split decode proves nothing about the other.
    if (splitError == 0) {
      CMS_FUZZ_CHECK(wholeError == 0);
      CMS_FUZZ_CHECK(split == whole);
    }
  }

  // The whole road of a reply: decode, cache, finish, lay out.
  RecordingHost host;
  MemCache cache;
  host.cache = &cache;
  FakeCanvas canvas(width, height);
  canvas.record = false;
  CCMSBrowser browser(&host, &host);
  browser.Navigator()->SetMarqueeStep(3);
  browser.PrepareReply(static_cast<uint32_t>(n));
  browser.OnData(&canvas, page, static_cast<uint32_t>(n));
  CCMSNavigator* nav = browser.Navigator();

  // The same reply in parts, laid out in slices (a yield test that gives
  // way every other time it is asked), ends as the reply taken at once.
  {
    // This comparison has to come before the script, which moves the focus and adds requests and
    // events in the first browser. The marquee step and the canvas size must equal those used
    // above.
    RecordingHost slicedHost;
    MemCache slicedCache;
    slicedHost.cache = &slicedCache;
    FakeCanvas slicedCanvas(width, height);
    slicedCanvas.record = false;
    CCMSBrowser sliced(&slicedHost, &slicedHost);
    sliced.Navigator()->SetMarqueeStep(3);
    unsigned asked = 0;
    sliced.Navigator()->SetYield([&asked] { return (++asked & 1) == 0; });
    sliced.PrepareReply(static_cast<uint32_t>(n));
    const size_t part = chunk ? chunk : n;
    size_t pos = 0;
    // The loop stops while up to one part is left, because OnData must deliver the end of the
    // reply: 20 bytes in parts of 8 go as 8, 8 and then 4. With chunk 0 the loop does not run at
    // all.
    while (n - pos > part) {
      sliced.FeedPart(page + pos, static_cast<uint32_t>(part));
      pos += part;
    }
    sliced.OnData(&slicedCanvas, page + pos, static_cast<uint32_t>(n - pos));
    // The limit turns a layout that never finishes into a failed check instead of a hang.
    int slices = 0;
    while (!sliced.ContinueLayout(&slicedCanvas)) CMS_FUZZ_CHECK(++slices < 1000000);
    CMS_FUZZ_CHECK((sliced.Document() != nullptr) == (browser.Document() != nullptr));
    if (browser.Document()) {
      CMS_FUZZ_CHECK(DumpLayout(*sliced.Document()) == DumpLayout(*browser.Document()));
      CMS_FUZZ_CHECK(sliced.Navigator()->ScrollRange() == nav->ScrollRange());
      CMS_FUZZ_CHECK(sliced.Navigator()->FocusId() == nav->FocusId());
    }
    CMS_FUZZ_CHECK(slicedHost.requests.size() == host.requests.size());
    for (size_t i = 0; i < host.requests.size(); ++i)
      CMS_FUZZ_CHECK(slicedHost.requests[i].bytes == host.requests[i].bytes);
    CMS_FUZZ_CHECK(slicedHost.events == host.events);
    CMS_FUZZ_CHECK(slicedCache.outstanding == 0);
  }

  for (size_t i = 0; i < scriptLen; ++i) {
    uint8_t op = script[i];
    switch (op % 14) {
      case 0: nav->Home(); break;
      case 1: nav->End(); break;
      case 2: nav->Down(); break;
      case 3: nav->Up(); break;
      case 4: nav->Left(); break;
      case 5: nav->Right(); break;
      case 6:
        nav->Activate();
        // Activating an input field leaves the item with the host, and the loop plays the user's
        // answer. Resetting the pointer keeps a later activation from typing into an old item.
        if (host.inputItem) {
          host.inputItem->SetValue("typed");
          host.inputItem = nullptr;
        }
        CheckForm(host, browser);
        break;
      // The upper bits of op place the click: op 77 (0x4D) at width 240 gives x = 4 * 240 / 16 =
      // 60 and y = 64 * 4 = 256.
      case 7: nav->Click((op >> 4) * width / 16, (op & 0x70) * 4); break;
      case 8: nav->Tick(&canvas); break;
      case 9: nav->LineDown(); break;
      case 10: nav->PageDown(); break;
      case 11: nav->HalfPageUp(); break;
      case 12: {
        FakeCanvas other(kWidths[(op >> 4) % 6], height);
        other.record = false;
        nav->Relayout(&other);
        // Going back to the first canvas lets the following steps run in the original view again.
        nav->Relayout(&canvas);
        break;
      }
      default: nav->Draw(&canvas); break;
    }
    int scroll = nav->ScrollPosition();
    // Whatever the step did, the scroll position must stay between 0 and the range, also after a
    // change of width has altered that range.
    CMS_FUZZ_CHECK(scroll >= 0 && scroll <= nav->ScrollRange());
  }
  nav->Draw(&canvas);
  // Every form encodes to a request the reader takes back whole.
  if (CCMSDocument* doc = browser.Document()) {
    for (CCMSForm* form : doc->Forms()) {
      CCMSRequestEncoder encoder;
      uint32_t len = encoder.EncodeForm(&host, form, nullptr, 0);
      std::string bytes(len, '\0');
      uint32_t written =
          encoder.EncodeForm(&host, form, reinterpret_cast<uint8_t*>(bytes.data()), len);
      CMS_FUZZ_CHECK(written == len);
      ParsedRequest parsed;
      CMS_FUZZ_CHECK(ReadRequest(bytes, ParsedRequest::kForm, parsed));
    }
  }
  CMS_FUZZ_CHECK(cache.outstanding == 0);
  return 0;
}
