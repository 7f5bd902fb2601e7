// The browser engine: history, the page cache, replies and their faults,
// image requests and continuation replies, from request to laid-out page.
#include <gtest/gtest.h>

#include "tests/cms/CmsTestUtil.h"

using namespace cmstest;

namespace {

PageBuilder LinkPage(const std::string& name, uint8_t cache = 1, uint32_t value = 0,
                     uint32_t lifetime = 0) {
  PageBuilder p;
  p.Begin(name, {0, 0, 0, cache, value, lifetime});
  for (int i = 0; i < 30; ++i) p.Link(1, name + "/" + std::to_string(i)).Text("link").End().Break();
  p.EndPage();
  return p;
}

}  // namespace

TEST(CmsBrowser, HistoryKeepsFiftyAddresses) {
  CCMSHistory h;
  h.Add("a");
  h.Add("a");
  EXPECT_EQ(h.Count(), 1);
  h.Add("b");
  h.Add("c");
  EXPECT_STREQ(h.Back(), "b");
  EXPECT_FALSE(h.AtNewest());
  h.Add("d");  // c goes
  EXPECT_EQ(h.Count(), 3);
  EXPECT_TRUE(h.AtNewest());
  EXPECT_EQ(h.Forward(), nullptr);
  EXPECT_STREQ(h.Back(), "b");
  EXPECT_STREQ(h.Back(), "a");
  EXPECT_TRUE(h.AtOldest());
  EXPECT_EQ(h.Back(), nullptr);
  EXPECT_STREQ(h.Forward(), "b");
  EXPECT_STREQ(h.Current(), "b");

  CCMSHistory full;
  for (int i = 0; i < 51; ++i) full.Add(("p" + std::to_string(i)).c_str());
  EXPECT_EQ(full.Count(), 50);
  EXPECT_EQ(full.Find("p0"), nullptr);
  int backs = 0;
  while (full.Back()) ++backs;
  EXPECT_EQ(backs, 49);
  EXPECT_STREQ(full.Current(), "p1");
}

TEST(CmsBrowser, GoAsksTheServerOrShowsTheStoredCopy) {
  Engine e;
  EXPECT_EQ(e.browser.Go(&e.canvas, nullptr, 1), nullptr);
  EXPECT_EQ(e.browser.Go(&e.canvas, "p", 1), nullptr);
  ASSERT_EQ(e.host.requests.size(), 1u);
  ParsedRequest r;
  ASSERT_TRUE(ReadRequest(e.host.requests[0].bytes, ParsedRequest::kPage, r));
  EXPECT_EQ(e.host.requests[0].kind, 2);
  EXPECT_EQ(r.address, "p");
  EXPECT_EQ(r.cacheValue, 0u);

  // The reply is cached with its lifetime (0: a year) and value.
  ASSERT_NE(e.Load(LinkPage("p", 1, 42, 0)), nullptr);
  ASSERT_EQ(e.cache.records.count("p"), 1u);
  EXPECT_EQ(e.cache.records["p"].expiry, e.cache.now + 31536000u);
  EXPECT_EQ(e.cache.records["p"].value, 42u);
  EXPECT_EQ(e.Doc()->FromCache(), 0u);
  EXPECT_EQ(e.Doc()->Expiry(), e.cache.now + 31536000u);

  // Opened again with the cache allowed: shown at once, no request.
  e.host.ClearRecords();
  CCMSDocument* shown = e.browser.Go(&e.canvas, "p", 1);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(e.host.requests.empty());
  EXPECT_EQ(shown->FromCache(), 1u);
  EXPECT_EQ(e.cache.outstanding, 0);
  // Without the cache, asked again with cache value 0; a refresh sends the
  // stored copy's value.
  EXPECT_EQ(e.browser.Go(&e.canvas, "p", 0), nullptr);
  e.browser.Refresh();
  ASSERT_EQ(e.host.requests.size(), 2u);
  ASSERT_TRUE(ReadRequest(e.host.requests[1].bytes, ParsedRequest::kPage, r));
  EXPECT_EQ(r.cacheValue, 42u);
  EXPECT_TRUE(e.browser.Refreshing());

  // A page that may not be cached removes the older copy.
  e.Load(LinkPage("p", 0));
  EXPECT_EQ(e.cache.records.count("p"), 0u);
}

TEST(CmsBrowser, ReturningRestoresScrollAndFocusButRefreshDoesNot) {
  Engine e(240, 100);
  e.browser.Go(&e.canvas, "a", 1);
  e.Load(LinkPage("a"));
  for (int i = 0; i < 8; ++i) e.Nav()->Down();
  const int focus = e.Nav()->FocusId();
  const int scroll = e.Nav()->ScrollPosition();
  ASSERT_GT(focus, 0);
  ASSERT_GT(scroll, 0);
  e.browser.Go(&e.canvas, "b", 1);
  e.Load(LinkPage("b"));
  EXPECT_EQ(e.Nav()->FocusId(), 0);
  const char* back = e.browser.History()->Back();
  ASSERT_STREQ(back, "a");
  ASSERT_NE(e.browser.Go(&e.canvas, back, 1), nullptr);
  EXPECT_EQ(e.browser.History()->Count(), 2);
  EXPECT_EQ(e.Nav()->FocusId(), focus);
  EXPECT_EQ(e.Nav()->ScrollPosition(), scroll);
  // A refresh shows the reloaded page from the top.
  e.browser.Refresh();
  e.Load(LinkPage("a"));
  EXPECT_EQ(e.Nav()->ScrollPosition(), 0);
  EXPECT_EQ(e.Nav()->FocusId(), 0);
}

TEST(CmsBrowser, ImagesComeFromTheImageCacheOrAreRequested) {
  Engine e;
  e.cache.WriteImage("cached", 10, 10, reinterpret_cast<const uint8_t*>("CACHED"), 6);
  PageBuilder p;
  p.Header({0, 0, 0, 1}).Name("pics").Alert("look").Head().Image(0, 1, 10, 10, "cached", "[c]").Image(0, 2, 20, 20, "want", "[w]");
  p.Image(0, 3, 20, 20, "want", "[w2]").Image(0, 4, 30, 30, "want", "").Image(255, 5, 5, 5, "", "");
  p.EndPage();
  e.browser.Go(&e.canvas, "pics", 1);
  e.host.ClearRecords();
  ASSERT_NE(e.Load(p), nullptr);
  EXPECT_EQ(e.Image(0)->state, 1);
  EXPECT_EQ(e.Image(0)->PictureLength(), 6u);
  // One image-list request: the same name and size only once.
  ASSERT_EQ(e.host.requests.size(), 1u);
  EXPECT_EQ(e.host.requests[0].kind, 3);
  ParsedRequest r;
  ASSERT_TRUE(ReadRequest(e.host.requests[0].bytes, ParsedRequest::kImageList, r));
  EXPECT_EQ(r.type, 3);
  EXPECT_EQ(r.address, "pics");
  ASSERT_EQ(r.images.size(), 2u);
  EXPECT_EQ(r.images[0].name, "want");
  EXPECT_EQ(r.images[0].width, 20);
  EXPECT_EQ(r.images[1].width, 30);
  // Laid out first, then the images asked for, then the alert.
  ASSERT_GE(e.host.events.size(), 3u);
  EXPECT_EQ(e.host.events[e.host.events.size() - 3].rfind("laidout", 0), 0u);
  EXPECT_EQ(e.host.events.back(), "alert look");

  // The continuation fills the waiting pictures; the page stays and its
  // cached copy is not touched.
  const std::string cached = e.cache.records["pics"].data;
  CCMSDocument* doc = e.Doc();
  e.host.ClearRecords();
  PageBuilder cont;
  cont.Header({0, 0, 1, 1}).Name("pics").Image(1, 0, 20, 20, "want", "WANTED").ContinuationHead();
  cont.EndPage();
  EXPECT_EQ(e.Load(cont), doc);
  EXPECT_EQ(e.Image(1)->state, 1);
  EXPECT_EQ(e.Image(2)->owner, e.Image(1));
  EXPECT_EQ(e.Image(3)->state, 1);
  EXPECT_TRUE(e.host.requests.empty());
  EXPECT_TRUE(e.host.Saw("laidout 0 0"));
  EXPECT_EQ(e.cache.records["pics"].data, cached);
  EXPECT_EQ(e.cache.records["want"].data, "WANTED");

  // Shown from the cache later, the images are asked for at once.
  e.cache.records.erase("want");
  e.host.ClearRecords();
  ASSERT_NE(e.browser.Go(&e.canvas, "pics", 1), nullptr);
  ASSERT_EQ(e.host.requests.size(), 1u);
  EXPECT_EQ(e.host.requests[0].kind, 3);
  // With the option byte 0 no image is asked for.
  e.host.optionByte = 0;
  e.host.ClearRecords();
  e.browser.Go(&e.canvas, "pics", 1);
  EXPECT_TRUE(e.host.requests.empty());
}

// A server that answers the image list with the page again (not a
// continuation) gets the page shown, but no further image list: the browser
// never asks on by itself. The next address the user opens asks as before.
TEST(CmsBrowser, AnAnswerToTheImageListAsksForNothingMore) {
  Engine e;
  PageBuilder p;
  p.Begin("loop").Image(0, 1, 20, 20, "want", "[w]").Text("again").EndPage();
  e.browser.Go(&e.canvas, "loop", 0);
  ASSERT_EQ(e.host.requests.size(), 1u);
  EXPECT_EQ(e.host.requests[0].kind, 2);
  ASSERT_NE(e.Load(p), nullptr);
  ASSERT_EQ(e.host.requests.size(), 2u);
  EXPECT_EQ(e.host.requests[1].kind, 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(e.Load(p), nullptr);
    EXPECT_EQ(e.Doc()->PageName(), std::string("loop"));
  }
  EXPECT_EQ(e.host.requests.size(), 2u);
  // What the user starts (an address, a refresh, a form) may lead to one
  // image list again.
  for (int round = 0; round < 2; ++round) {
    e.host.ClearRecords();
    if (round == 0) e.browser.Go(&e.canvas, "elsewhere", 0);
    else e.browser.Refresh();
    ASSERT_EQ(e.host.requests.size(), 1u) << round;
    e.Load(p);
    e.Load(p);
    ASSERT_EQ(e.host.requests.size(), 2u) << round;
    EXPECT_EQ(e.host.requests[1].kind, 3);
  }
}

TEST(CmsBrowser, FailedRepliesNeverReplaceThePage) {
  Engine e;
  e.browser.Go(&e.canvas, "p", 1);
  ASSERT_NE(e.Load(LinkPage("p", 1, 9)), nullptr);
  CCMSDocument* page = e.Doc();
  const std::string stored = e.cache.records["p"].data;
  const int writes = e.cache.pageWrites;
  e.host.ClearRecords();
  // An empty body.
  e.browser.PrepareReply(0);
  EXPECT_EQ(e.browser.OnData(&e.canvas, nullptr, 0), page);
  EXPECT_EQ(e.browser.OnData(&e.canvas, reinterpret_cast<const uint8_t*>(""), 0), page);
  // A body that is no page.
  EXPECT_EQ(e.Load(std::string("<html>error</html>")), page);
  EXPECT_EQ(e.Load(std::string("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xFE", 17)), page);
  EXPECT_EQ(e.Doc(), page);
  EXPECT_EQ(e.cache.pageWrites, writes);
  EXPECT_EQ(e.cache.deletes, 0);
  EXPECT_EQ(e.cache.records["p"].data, stored);
  EXPECT_FALSE(e.host.Saw("stopanimation"));
  // Going back to it still shows the page.
  ASSERT_NE(e.browser.Go(&e.canvas, "p", 1), nullptr);
  EXPECT_STREQ(e.Doc()->PageName(), "p");
  // A stored copy that is no page is asked from the server instead.
  e.cache.records["bad"].data = "garbage that is no page";
  e.host.ClearRecords();
  EXPECT_EQ(e.browser.Go(&e.canvas, "bad", 1), nullptr);
  EXPECT_EQ(e.host.requests.size(), 1u);
  EXPECT_EQ(e.cache.outstanding, 0);
}

TEST(CmsBrowser, ReplyLongerThanAnnouncedIsKeptWhole) {
  Engine e;
  PageBuilder p = LinkPage("long", 1);
  e.browser.PrepareReply(10);
  ASSERT_NE(e.browser.OnData(&e.canvas, p.Data(), static_cast<uint32_t>(p.Size())), nullptr);
  EXPECT_EQ(e.cache.records["long"].data, p.Bytes());
  // In parts, with no length announced.
  Engine f;
  f.browser.PrepareReply(0);
  for (size_t pos = 0; pos < p.Size(); pos += 100) {
    size_t n = std::min<size_t>(pos == 0 ? 117 : 100, p.Size() - pos);
    f.browser.OnData(&f.canvas, p.Data() + pos, static_cast<uint32_t>(n));
    if (pos == 0) pos += 17;
  }
  EXPECT_EQ(f.cache.records["long"].data, p.Bytes());
  EXPECT_EQ(f.Items('T').size(), 30u);
}

TEST(CmsBrowser, NewPagesStopTheAnimationOfTheOldOne) {
  Engine e;
  e.Load(LinkPage("one"));
  e.host.ClearRecords();
  e.Load(LinkPage("two"));
  EXPECT_EQ(e.host.events.front(), "stopanimation");
  EXPECT_EQ(e.host.lastScrollHeight, e.Nav()->ScrollRange());
}
