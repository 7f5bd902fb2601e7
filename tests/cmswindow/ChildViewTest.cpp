// The browser window against the fake content server, offscreen, on the
// test clock.
#include <gtest/gtest.h>

#include <atomic>

#include <QScrollBar>
#include <QTest>
#include <memory>

#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSItems.h"
#include "app/cms/window/ChildView.h"
#include "app/cms/window/InputDlg.h"
#include "app/store/StorePaths.h"
#include "app/ui/Dialog.h"
#include "app/ui/UiRuntime.h"
#include "platform/Path.h"
#include "tests/cms/support/PageBuilder.h"
#include "tests/cmswindow/CmsWindowTestEnv.h"
#include "tests/fakes/content/FakeContentServer.h"
#include "tests/support/TestSupport.h"

namespace {

using cmstest::PageBuilder;
using cmswtest::PumpUntil;
using fakes::FakeContentServer;
using fakes::HttpReply;

const cmstest::PageHeader kCached{0, 0, 0, 1, 0, 600};

// A page of n links to name/0 ... name/(n-1).
std::string LinkPage(const std::string& name, int n = 3) {
  PageBuilder p;
  p.Begin(name, kCached).Text("page " + name).Break();
  for (int i = 0; i < n; ++i)
    p.Link(1, name + "/" + std::to_string(i)).Text("link " + std::to_string(i)).End().Break();
  p.EndPage();
  return p.Bytes();
}

std::string LongPage(const std::string& name) {
  PageBuilder p;
  p.Begin(name, kCached);
  for (int i = 0; i < 80; ++i) p.Text("line " + std::to_string(i)).Break();
  p.EndPage();
  return p.Bytes();
}

// Records the browser's messages to its parent: "p kind amount" for
// progress, "h oldest newest" for the history state.
class ParentWnd : public CWnd {
 public:
  std::vector<std::string> events;
  int Count(const std::string& e) const { return int(std::count(events.begin(), events.end(), e)); }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == CChildView::WM_CMS_PROGRESS)
      events.push_back("p " + std::to_string(wParam) + " " + std::to_string(lParam));
    if (msg == CChildView::WM_CMS_HISTORY)
      events.push_back("h " + std::to_string(wParam) + " " + std::to_string(lParam));
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

std::vector<std::string> g_opened;
bool RecordOpen(const std::string& url) {
  g_opened.push_back(url);
  return true;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramClock(&clock);
    savedDataFolder = GetDataFolder();
    SetDataFolder(dir.path());
    host.session.cmsPort = cms.port();
    parent.Create(nullptr, WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 340), nullptr, 0);
    view = std::make_unique<CChildView>();
    ASSERT_TRUE(view->Create(CRect(0, 0, 280, 320), &parent, 1));
    view->SetServer(cms.host(), cms.port());
    view->CreateCache();
  }
  void TearDown() override {
    view.reset();
    parent.DestroyWindow();
    cms.Stop();
    SetDataFolder(savedDataFolder);
    SetProgramClock(nullptr);
  }
  // Opens an address and runs the UI until its request is over.
  void Open(const std::string& address, int useCache = 0) {
    view->BrowseUrl(address.c_str(), useCache);
    ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy() && !view->IsLoadingPage() && view->LiveRequests() == 0; }));
  }
  // Serves the link page of name with a fault applied to its reply.
  void Serve(const std::string& name, std::function<void(HttpReply&)> fault) {
    cms.On(name, [name, fault](const fakes::ContentRequest&) {
      HttpReply r = FakeContentServer::PageReply(LinkPage(name));
      fault(r);
      return r;
    });
  }
  CCMSDocument* Doc() { return view->Navigator()->Document(); }
  std::string PageName() { return Doc() && Doc()->PageName() ? Doc()->PageName() : ""; }
  BOOL Key(UINT vk) {
    MSG msg{view->m_hWnd, WM_KEYDOWN, vk, 0, 0, {0, 0}};
    return view->PreTranslateMessage(&msg);
  }

  testsupport::TempDir dir;
  std::string savedDataFolder;
  TestClock clock;
  cmswtest::BoundHost host;
  FakeContentServer cms;
  ParentWnd parent;
  std::unique_ptr<CChildView> view;
};

TEST(ChildViewClient, AnswersBeforeCreation) {
  CChildView v;
  EXPECT_EQ(v.GetViewWidth(), 240);
  EXPECT_EQ(v.GetViewHeight(), 245);
  EXPECT_EQ(v.GetStockText(0, nullptr, 0), 8);
  char buf[9];
  EXPECT_EQ(v.GetStockText(3, buf, 9), 8);
  EXPECT_STREQ(buf, "cms test");
  EXPECT_EQ(v.GetStockText(4, buf, 4), 8);
  EXPECT_STREQ(buf, "cms");
  EXPECT_EQ(v.GetFlags(), 7);
  EXPECT_EQ(v.GetMarkerByte(), 255);
  EXPECT_EQ(v.GetCacheSize(), 0);
  EXPECT_EQ(v.GetOptionByte(), 3);
  EXPECT_EQ(v.GetThemeColor(0), 0xFFFFFFu);
  EXPECT_EQ(v.GetThemeColor(1), 0x000000u);
  EXPECT_EQ(v.GetLongitude(), 0);
  EXPECT_EQ(v.GetLatitude(), 0);
  EXPECT_STREQ(v.GetPlatformText(), "Win32, Ver 5.02");
  EXPECT_EQ(v.GetCache(), nullptr);
}

TEST_F(BrowserTest, ProgressOfAReplyInPieces) {
  HttpReply reply = FakeContentServer::PageReply(LinkPage("p", 30));
  reply.parts = {40, 40, 40};
  reply.partDelayMs = 5;
  cms.On("p", [reply](const fakes::ContentRequest&) { return reply; });
  Open("p");
  const size_t total = reply.body.size();
  ASSERT_GE(parent.events.size(), 6u);
  EXPECT_EQ(parent.events[0], "p 1 1");
  EXPECT_EQ(parent.events[1], "p 2 " + std::to_string(total));
  size_t sum = 0, i = 2;
  for (; i < parent.events.size() && parent.events[i].rfind("p 3 ", 0) == 0; ++i)
    sum += std::stoul(parent.events[i].substr(4));
  EXPECT_EQ(sum, total);
  std::string all;
  for (const std::string& e : parent.events) all += e + ", ";
  ASSERT_EQ(parent.events.size(), i + 3) << all;
  EXPECT_EQ(parent.events[i], "p 0 1");
  EXPECT_EQ(parent.events[i + 1], "p 0 0");
  EXPECT_EQ(parent.events[i + 2], "h 1 1");
  EXPECT_EQ(PageName(), "p");
  EXPECT_EQ(view->HttpStatus(), 200);
  // The request carried what the window answers.
  const auto rq = cms.Requests().at(0);
  EXPECT_EQ(rq.kind, fakes::ContentRequest::kPage);
  EXPECT_EQ(rq.parsed.user, "10001");
  EXPECT_EQ(rq.parsed.session, "S1D");
  EXPECT_EQ(rq.parsed.platform, "Win32, Ver 5.02");
  EXPECT_EQ(rq.parsed.flags, 7);
}

TEST_F(BrowserTest, ErrorStatusesShowOnThePage) {
  Open("p");  // nothing served: 404
  EXPECT_EQ(view->HttpStatus(), 404);
  EXPECT_TRUE(view->ShowsError());
  EXPECT_EQ(parent.events.back(), "p 0 0");
  EXPECT_TRUE(view->ScrollBar()->isHidden()) << "nothing to scroll on the error page";
  // The error page: its title at the page's margin, the retry link with the
  // focus mark (the theme's fill) below.
  QImage shot = cmswtest::Grab(*view);
  const int m = CCmsErrorPage::kMargin;
  bool ink = false;
  for (int y = m; y < m + 18 && !ink; ++y)
    for (int x = m; x < m + 100 && !ink; ++x) ink = (shot.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_TRUE(ink) << "the title at the top left";
  EXPECT_EQ(shot.pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
  const CCmsErrorPage::Area retry = view->RetryArea();
  ASSERT_GT(retry.width, 0);
  const COLORREF fill = CMSThemeColor(0, 4);
  const unsigned fillRgb = (GetRValue(fill) << 16) | (GetGValue(fill) << 8) | GetBValue(fill);
  // Most of the mark is its fill; the link's text covers the rest.
  int filled = 0;
  for (int y = retry.y; y < retry.y + retry.height; ++y)
    for (int x = retry.x; x < retry.x + retry.width; ++x) filled += (shot.pixel(x, y) & 0xFFFFFF) == fillRgb;
  EXPECT_GT(filled, retry.width * retry.height / 2) << "the retry link carries the focus mark";
  cmswtest::SaveSample(shot, "cmswindow-receive-error-404");

  // A click beside the link does nothing; a click on it asks again.
  cms.Page("p", LinkPage("p"));
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(retry.x + retry.width + 40, retry.y + 2));
  PumpUiEvents();
  EXPECT_EQ(cms.RequestCount(), 1u);
  QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(retry.x + 3, retry.y + 3));
  ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy() && !view->IsLoadingPage() && view->LiveRequests() == 0; }));
  EXPECT_EQ(cms.RequestCount(), 2u);
  EXPECT_EQ(view->HttpStatus(), 200);
  EXPECT_EQ(PageName(), "p");

  // Space on the error page asks again too; the page keeps its colours.
  cms.On("q", [](const fakes::ContentRequest&) { return HttpReply::Status(503); });
  Open("q");
  EXPECT_TRUE(view->ShowsError());
  QTest::keyClick(view.get(), Qt::Key_Space);
  ASSERT_TRUE(PumpUntil([&] { return cms.RequestCount() == 4u && !view->IsBrowsing(); }));
  EXPECT_EQ(cms.Requests().back().parsed.address, "q");
  EXPECT_TRUE(view->ShowsError());
  cms.Page("p", LinkPage("p"));
  Open("p");

  // 504: the bar stays at the reply and hides when the request ends.
  parent.events.clear();
  cms.On("gw", [](const fakes::ContentRequest&) { return HttpReply::Status(504); });
  Open("gw");
  EXPECT_EQ(view->HttpStatus(), 504);
  EXPECT_EQ(parent.Count("p 0 0"), 1);
  EXPECT_EQ(parent.events.back(), "p 0 0");

  // Only status 200 is decoded: an error reply that carries a page body
  // neither shows it nor touches the cached copy.
  cms.Page("ok", LinkPage("ok"));
  Open("ok");
  Serve("bad", [](HttpReply& r) { r.status = 500; });
  Open("bad");
  EXPECT_EQ(view->HttpStatus(), 500);
  EXPECT_EQ(PageName(), "ok");

  // A good page afterwards clears the error.
  cms.Page("ok", LinkPage("ok"));
  Open("ok");
  EXPECT_EQ(view->HttpStatus(), 200);
  EXPECT_EQ(PageName(), "ok");
}

// A reply that never ends (or is announced larger than any page) is cut
// off at the largest page the browser takes: the error page says so, the
// page shown before stays behind it, and the window takes input again.
TEST_F(BrowserTest, AReplyLargerThanAnyPageIsCutOffAndTheErrorPageShows) {
  cms.Page("p", LinkPage("p"));
  Open("p");
  cms.On("endless", [](const fakes::ContentRequest&) {
    HttpReply r = FakeContentServer::PageReply(std::string(64 * 1024, 'T'));
    r.chunked = true;
    r.endless = true;
    return r;
  });
  cms.On("huge", [](const fakes::ContentRequest&) {
    HttpReply r = FakeContentServer::PageReply(std::string(CChildView::kMaxReplyBytes + 1, 'T'));
    r.stallAfter = 100;  // only the announced length tells
    return r;
  });
  for (const char* address : {"endless", "huge"}) {
    SCOPED_TRACE(address);
    parent.events.clear();
    Open(address);
    EXPECT_TRUE(view->ShowsError());
    EXPECT_EQ(view->HttpStatus(), CCmsErrorPage::kTooLarge);
    EXPECT_EQ(PageName(), "p");
    EXPECT_FALSE(view->IsBusy());
    EXPECT_EQ(parent.events.back(), "p 0 0");
    EXPECT_TRUE(view->ScrollBar()->isHidden());
  }
  cmswtest::SaveSample(cmswtest::Grab(*view), "cmswindow-page-too-large");
  // The cached copy of the page before is untouched, and the next page
  // shows as usual.
  Open("p", 1);
  EXPECT_EQ(cms.RequestCount(), 3u);
  EXPECT_EQ(PageName(), "p");
  EXPECT_FALSE(view->ShowsError());
}

// A server that answers every request, the image list included, with the
// same page wanting pictures: the page shows, its image list goes once, and
// nothing more is asked until the user opens something.
TEST_F(BrowserTest, APageThatAnswersItsOwnImageListDoesNotMakeTheBrowserAskOn) {
  fakes::FakeHttpServer loop;
  std::atomic<int> posts{0};
  loop.On("POST", "/", [&posts](const fakes::HttpRequest&) {
    ++posts;
    PageBuilder p;
    p.Begin("loop").Image(0, 1, 20, 20, "want", "[w]").Text("loop").EndPage();
    return FakeContentServer::PageReply(p.Bytes());
  });
  view->SetServer("127.0.0.1", loop.port());
  view->BrowseUrl("loop", 0);
  ASSERT_TRUE(PumpUntil([&] { return posts == 2 && !view->IsBusy() && view->LiveRequests() == 0; }));
  EXPECT_EQ(PageName(), "loop");
  EXPECT_FALSE(view->ShowsError());
  PumpUiEvents();
  EXPECT_EQ(posts, 2);
  view->Refresh();
  ASSERT_TRUE(PumpUntil([&] { return posts == 4 && !view->IsBusy() && view->LiveRequests() == 0; }));
  EXPECT_EQ(posts, 4);
}

// A page of tens of thousands of items is decoded and laid out in slices
// while the window answers; once loaded it is whole: every item placed,
// the scroll bar over the whole page, End reaching its last link, and its
// pictures asked for once.
TEST_F(BrowserTest, AVeryBigPageShowsWhole) {
  // Many slices' worth; the benchmark of the window's answer times
  // lays out pages of 100,000 items.
  constexpr int kItems = 10000;
  PageBuilder p;
  p.Begin("big", kCached).Image(0, 1, 16, 16, "far", "[f]");
  for (int i = 0; i < kItems; ++i) {
    p.Text(cmswtest::U8(u8"条目") + std::to_string(i));
    if (i % 4 == 3) p.Break();
    if (i % 1000 == 999) p.Link(1, "big/" + std::to_string(i)).Text("link " + std::to_string(i)).End().Break();
  }
  p.EndPage();
  cms.Page("big", p.Bytes());
  cms.Picture("far", fakes::BmpPicture(16, 16, 200, 40, 40));
  view->BrowseUrl("big", 0);
  bool sawLoading = false;
  ASSERT_TRUE(PumpUntil(
      [&] {
        sawLoading |= view->IsLoadingPage();
        return !view->IsBusy() && !view->IsLoadingPage() && view->LiveRequests() == 0 &&
               cms.RequestCount() == 2;
      },
      // Far above any run: under the address sanitizer with full stacks for
      // every allocation, on a busy machine, the page takes under a minute.
      100000));
  EXPECT_TRUE(sawLoading) << "laid out in slices";
  ASSERT_EQ(PageName(), "big");
  CCMSDocument* doc = Doc();
  CCMSBlock* root = doc->Block(0);
  for (CCMSPageItem* item : doc->Items()) {
    ASSERT_NE(item->nav, nullptr) << "every item placed";
    ASSERT_LE(item->y, root->contentHeight);
  }
  EXPECT_GT(view->Navigator()->ScrollRange(), kItems / 4 * 10);
  EXPECT_EQ(view->ScrollBar()->maximum(), view->Navigator()->ScrollRange());
  EXPECT_FALSE(view->ScrollBar()->isHidden());
  // The image list went once, and its picture came.
  EXPECT_EQ(cms.Requests().back().kind, fakes::ContentRequest::kImageList);
  EXPECT_FALSE(view->ShowsError());
  EXPECT_EQ(static_cast<CCMSImageItem*>(doc->Images().At(0))->state, 1);
  // End shows the end of the page with its last link focused.
  Key(VK_END);
  EXPECT_EQ(view->Navigator()->ScrollPosition(), view->Navigator()->ScrollRange());
  ASSERT_NE(view->Navigator()->FocusedItem(), nullptr);
  ASSERT_NE(view->Navigator()->FocusedItem()->link, nullptr);
  EXPECT_EQ(std::string(view->Navigator()->FocusedItem()->link->target), "big/" + std::to_string(kItems - 1));
  cmswtest::SaveSample(cmswtest::Grab(*view), "cmswindow-big-page-end");
  // Opened again from the page cache, it is whole again.
  Open("big", 1);
  ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy() && !view->IsLoadingPage(); }, 60000));
  EXPECT_EQ(view->ScrollBar()->maximum(), view->Navigator()->ScrollRange());
  EXPECT_GT(view->Navigator()->ScrollRange(), kItems / 4 * 10);
}

TEST_F(BrowserTest, OneRequestAtATimeAndTheTimeOut) {
  cms.On("hang", [](const fakes::ContentRequest&) {
    HttpReply r;
    r.hang = true;
    return r;
  });
  cms.Page("p", LinkPage("p"));
  view->BrowseUrl("hang", 0);
  view->BrowseUrl("p", 0);  // dropped while the first is in flight
  ASSERT_TRUE(cms.WaitForRequests(1));
  EXPECT_TRUE(view->IsBusy());
  view->OnOpenLink("p", nullptr, nullptr, 0);
  view->GoHome();
  PumpUiEvents();
  EXPECT_EQ(cms.RequestCount(), 1u);
  // No answer: after 20 s the bar hides and links work again.
  clock.Advance(19999);
  PumpUiEvents();
  EXPECT_TRUE(view->IsBrowsing());
  clock.Advance(1);
  ASSERT_TRUE(PumpUntil([&] { return !view->IsBrowsing(); }));
  EXPECT_EQ(parent.events.back(), "p 0 0");
  Open("p");
  EXPECT_EQ(cms.RequestCount(), 2u);
  EXPECT_EQ(PageName(), "p");
}

TEST_F(BrowserTest, StopAbandonsTheRequest) {
  cms.Page("p", LinkPage("p"));
  Open("p");
  Serve("slow", [](HttpReply& r) { r.delayMs = 150; });
  parent.events.clear();
  view->BrowseUrl("slow", 0);
  ASSERT_TRUE(cms.WaitForRequests(2));
  view->AbortRequest();
  EXPECT_EQ(parent.events.back(), "p 0 0");
  EXPECT_FALSE(view->IsBusy());
  ASSERT_TRUE(PumpUntil([&] { return view->LiveRequests() == 0; }));
  // Once the server is done with the slow reply, whatever it would bring
  // has come.
  ASSERT_TRUE(cms.Http().WaitForAnswered(2));
  PumpUiEvents();
  EXPECT_EQ(PageName(), "p") << "no page change after the stop";
}

TEST_F(BrowserTest, SpaceOnASubmitWhileARequestRunsIsRefusedAsAClickIs) {
  PageBuilder form;
  form.Begin("f", kCached).Form("f", 0, 0, "found").TextPX('x', 0, 0, 8, 0, 0, "q", "v");
  form.Button('a', 0, "go", "Go").End().EndPage();
  int asked = 0;
  cms.On("f", [&form, &asked](const fakes::ContentRequest&) {
    // The first reply comes at once; a refresh hangs.
    HttpReply r = FakeContentServer::PageReply(form.Bytes());
    r.hang = asked++ > 0;
    return r;
  });
  cms.Page("a", LinkPage("a"));
  cms.Page("found", LinkPage("found"));
  Open("a");
  Open("f");
  view->SetFocus();
  // Down to the submit button with the keyboard.
  auto onSubmit = [&] {
    CCMSPageItem* item = view->Navigator()->FocusedItem();
    return item && item->kind == 'F' && static_cast<CCMSFormItem*>(item)->controlKind == 'a';
  };
  for (int i = 0; i < 4 && !onSubmit(); ++i) QTest::keyClick(view.get(), Qt::Key_Down);
  ASSERT_TRUE(onSubmit());

  view->Refresh();
  ASSERT_TRUE(cms.WaitForRequests(3));
  ASSERT_TRUE(view->IsBrowsing());
  const int entries = view->Browser()->History()->Count();
  QTest::keyClick(view.get(), Qt::Key_Space);
  PumpUiEvents();
  EXPECT_EQ(view->Browser()->History()->Count(), entries) << "the form's target joined the history";
  EXPECT_EQ(cms.RequestCount(), 3u);
  view->AbortRequest();
  // Back goes to the page before, not to the page on screen.
  view->GoBack();
  EXPECT_EQ(PageName(), "a");
  view->GoForward();
  ASSERT_EQ(PageName(), "f");

  // Idle, the same key submits the form.
  for (int i = 0; i < 4 && !onSubmit(); ++i) QTest::keyClick(view.get(), Qt::Key_Down);
  ASSERT_TRUE(onSubmit());
  QTest::keyClick(view.get(), Qt::Key_Space);
  ASSERT_TRUE(PumpUntil([&] { return !view->IsBrowsing() && PageName() == "found"; }));
  EXPECT_EQ(cms.Requests().back().kind, fakes::ContentRequest::kForm);
  view->GoBack();
  EXPECT_EQ(PageName(), "f");
}

TEST_F(BrowserTest, FailedRequestsLeaveTheBrowserUsable) {
  PageBuilder form;
  form.Begin("f").Form("f", 0, 0, "drop").TextPX('x', 0, 0, 8, 0, 0, "q", "v").Button('a', 0, "go", "Go").End().EndPage();
  cms.Page("f", form.Bytes());
  cms.On("drop", [](const fakes::ContentRequest&) {
    HttpReply r;
    r.drop = true;
    return r;
  });
  Open("f");
  CCMSForm* target = nullptr;
  for (CCMSPageItem* item : Doc()->Items())
    if (item->kind == 'F') target = static_cast<CCMSFormItem*>(item)->form;
  ASSERT_NE(target, nullptr);
  view->OnSubmitForm(target);
  ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy() && !view->IsLoadingPage() && view->LiveRequests() == 0; }));
  EXPECT_EQ(cms.Requests().back().kind, fakes::ContentRequest::kForm);
  EXPECT_EQ(cms.Requests().back().Field("q"), "v");
  EXPECT_EQ(parent.events.back(), "p 0 0");
  EXPECT_EQ(PageName(), "f");
  cms.Page("p", LinkPage("p"));
  Open("p");
  EXPECT_EQ(PageName(), "p");
}

TEST_F(BrowserTest, AWindowDestroyedMidRequestIsNotCalledBack) {
  Serve("slow", [](HttpReply& r) {
    r.delayMs = 50;
    r.parts = {10, 10};
    r.partDelayMs = 10;
  });
  view->BrowseUrl("slow", 0);
  ASSERT_TRUE(cms.WaitForRequests(1));
  view.reset();
  ASSERT_TRUE(cms.Http().WaitForAnswered(1));
  PumpUiEvents();
  // A second window is not confused by the first one's request.
  view = std::make_unique<CChildView>();
  ASSERT_TRUE(view->Create(CRect(0, 0, 280, 320), &parent, 1));
  view->SetServer(cms.host(), cms.port());
  view->BrowseUrl("slow", 0);
  view.reset();
}

TEST_F(BrowserTest, SizeKeysWheelAndScrollBar) {
  cms.Page("long", LongPage("long"));
  Open("long");
  const int layouts = view->LayoutCount();
  view->MoveWindow(0, 0, 280, 320);
  EXPECT_EQ(view->LayoutCount(), layouts) << "same size: no layout";
  view->MoveWindow(0, 0, 250, 320);
  EXPECT_EQ(view->LayoutCount(), layouts + 1);
  EXPECT_EQ(view->GetViewWidth(), 250 - CChildView::ScrollBarWidth());
  // A size change while a request is in flight is applied once it is over.
  cms.Page("long2", LongPage("long2"));
  view->BrowseUrl("long2", 0);
  view->MoveWindow(0, 0, 230, 300);
  EXPECT_EQ(view->GetViewWidth(), 250 - CChildView::ScrollBarWidth());
  ASSERT_TRUE(PumpUntil([&] { return !view->IsBusy() && !view->IsLoadingPage() && view->LiveRequests() == 0; }));
  EXPECT_EQ(view->GetViewWidth(), 230 - CChildView::ScrollBarWidth());
  EXPECT_EQ(view->GetViewHeight(), 300);

  CCMSNavigator* nav = view->Navigator();
  EXPECT_EQ(nav->ScrollPosition(), 0);
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -360), 0);
  const int oneLine = nav->ScrollPosition();
  EXPECT_GT(oneLine, 0);
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
  EXPECT_EQ(nav->ScrollPosition(), 2 * oneLine) << "one line per message, whatever the delta";
  EXPECT_EQ(view->ScrollBar()->value(), 2 * oneLine);
  view->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), 0);
  EXPECT_EQ(nav->ScrollPosition(), oneLine);
  // Every key-down is the page's; only the navigation keys act.
  EXPECT_TRUE(Key('A'));
  EXPECT_TRUE(Key(9));
  EXPECT_TRUE(Key(13));
  EXPECT_EQ(nav->ScrollPosition(), oneLine);
  EXPECT_TRUE(Key(VK_END));
  EXPECT_GT(nav->ScrollPosition(), oneLine);
  EXPECT_TRUE(Key(VK_HOME));
  EXPECT_EQ(nav->ScrollPosition(), 0);
  // The scroll bar's page step moves the page.
  view->ScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_GT(nav->ScrollPosition(), 0);
  EXPECT_EQ(view->ScrollBar()->value(), nav->ScrollPosition());
  EXPECT_FALSE(view->ScrollBar()->isHidden()) << "a page taller than the view has its bar";
  cmswtest::SaveSample(cmswtest::Grab(*view), "cmswindow-long-page");

  // VK_RIGHT on the only link changes nothing.
  PageBuilder one;
  one.Begin("one", kCached).Link(1, "x").Text("only").End().EndPage();
  cms.Page("one", one.Bytes());
  Open("one");
  EXPECT_TRUE(view->ScrollBar()->isHidden()) << "a page that fits the view has no bar";
  const int focus = nav->FocusId();
  EXPECT_TRUE(Key(VK_RIGHT));
  EXPECT_EQ(nav->FocusId(), focus);
  EXPECT_EQ(nav->ScrollPosition(), 0);
}

TEST_F(BrowserTest, PromptsAndConfirmations) {
  cms.On("search", [](const fakes::ContentRequest& rq) {
    return FakeContentServer::PageReply(LinkPage("found"));
  });
  std::string answer = "a b";
  int result = IDOK;
  SetModalHook([&](CDialog& dlg) {
    EXPECT_EQ(dlg.GetDlgItemTextString(CPromptDlg::kPrompt), "搜索:");
    dlg.SetDlgItemText(CPromptDlg::kValue, answer);
    if (result == IDOK) dlg.OnOK();
    else dlg.EndDialog(result);
  });
  view->OnOpenLink("search?x=1", "搜索:", "q", 0);
  ASSERT_TRUE(PumpUntil([&] { return !view->IsBrowsing() && cms.RequestCount() == 1; }));
  EXPECT_EQ(cms.Requests()[0].parsed.address, "search?x=1&q=a+b");
  view->OnOpenLink("search", "搜索:", nullptr, 0);
  ASSERT_TRUE(PumpUntil([&] { return !view->IsBrowsing() && cms.RequestCount() == 2; }));
  EXPECT_EQ(cms.Requests()[1].parsed.address, "search?var=a+b");
  // Cancelled: nothing opens.
  result = IDCANCEL;
  view->OnOpenLink("search", "搜索:", "q", 0);
  PumpUiEvents();
  EXPECT_FALSE(view->IsBrowsing());
  EXPECT_EQ(cms.RequestCount(), 2u);
  SetModalHook(nullptr);

  cmswtest::BoxRecorder no(IDNO);
  view->OnConfirmLink("search", "Sure?");
  EXPECT_FALSE(view->IsBrowsing());
  ASSERT_EQ(no.boxes.size(), 1u);
  EXPECT_EQ(no.boxes[0].text, "Sure?");
}

TEST_F(BrowserTest, BackAndForward) {
  cms.Page("a", LinkPage("a"));
  cms.Page("b", LinkPage("b"));
  Open("a");
  EXPECT_EQ(parent.events.back(), "h 1 1");
  Open("b");
  EXPECT_EQ(parent.events.back(), "h 0 1");
  view->GoBack();  // from the cache, at once
  EXPECT_EQ(PageName(), "a");
  EXPECT_EQ(parent.events.back(), "h 1 0");
  EXPECT_EQ(cms.RequestCount(), 2u);
  view->SendMessage(WM_COMMAND, CChildView::ID_CMS_FORWARD, 0);
  EXPECT_EQ(PageName(), "b");
  EXPECT_EQ(parent.events.back(), "h 0 1");
}

TEST_F(BrowserTest, ExternalLinksCarryTheSessionKeyOnlyToTheService) {
  g_opened.clear();
  SetWebPageOpener(&RecordOpen);
  view->OnOpenExternal("http://zavi.example/blog", nullptr);
  view->OnOpenExternal("http://127.0.0.1:1/x?a=1", nullptr);  // the content server's host
  view->OnOpenExternal("http://evil.example/x", nullptr);
  view->OnOpenExternal("mailto:someone@example.com", nullptr);
  view->OnOpenExternal("file:///etc/passwd", nullptr);
  SetWebPageOpener(nullptr);
  EXPECT_EQ(g_opened, (std::vector<std::string>{"http://zavi.example/blog?MUR=10001&MURSID=S1D",
                                                 "http://127.0.0.1:1/x?a=1&MUR=10001&MURSID=S1D",
                                                 "http://evil.example/x"}));
}

TEST_F(BrowserTest, PageMenusActionsAndThePicker) {
  PageBuilder p;
  p.Begin("m", kCached).Link(1, "action:Menu(more)").Text("more").End().Break();
  p.Link(2, "action:NewMsg('555')", "Chat", "", "", "more").End();
  p.Link(2, "other", "Other", "", "", "x").End();
  p.Link(2, "actionNewMsg(9)", "Odd", "", "", "odd").End();
  p.Form("f", 0, 0, "t").Field('j', 0, "who", "").End();
  p.EndPage();
  cms.Page("m", p.Bytes());
  Open("m");
  std::vector<std::vector<UINT>> shown;
  SetPopupMenuHandler([&](const PopupMenuRequest& r) {
    shown.push_back(MenuCommands(*r.menu));
    return shown.back().empty() ? 0u : shown.back()[0];
  });
  view->OnAction("Menu(more)");
  view->OnAction("Menu(nothing)");
  // A target that does not begin with "action:" is an address.
  view->OnAction("Menu(odd)");
  SetPopupMenuHandler(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return cms.RequestCount() == 2 && !view->IsBrowsing(); }));
  EXPECT_EQ(cms.Requests()[1].parsed.address, "actionNewMsg(9)");
  ASSERT_EQ(shown.size(), 3u);
  ASSERT_EQ(shown[0].size(), 1u);
  EXPECT_EQ(shown[0][0], CChildView::ID_PAGEMENU_FIRST + 1);
  EXPECT_TRUE(shown[1].empty());
  EXPECT_EQ(host.peers.events, std::vector<std::string>{"chat 555@mur 0"});

  // The contact picker fills a contact control with the user part.
  CCMSFormItem* who = nullptr;
  for (CCMSPageItem* item : Doc()->Items())
    if (item->kind == 'F') who = static_cast<CCMSFormItem*>(item);
  ASSERT_NE(who, nullptr);
  view->OnPickContact(who);  // cancelled
  EXPECT_STREQ(who->value ? who->value : "", "");
  host.peers.pickOk = true;
  host.peers.picked = {"30003@mur/pc", "30004@mur"};
  view->OnPickContact(who);
  EXPECT_STREQ(who->value, "30003");
  EXPECT_EQ(host.peers.pickLimits, (std::vector<int>{1, 1}));
}

}  // namespace

namespace {

TEST_F(BrowserTest, AlertsShowOnceThePageIsFinished) {
  PageBuilder p;
  p.Header(kCached).Name("a").Alert("50% off %s%n").Head().Text("sale").EndPage();
  cms.Page("a", p.Bytes());
  cmswtest::BoxRecorder boxes;
  Open("a");
  ASSERT_TRUE(PumpUntil([&] { return !boxes.boxes.empty(); }));
  EXPECT_EQ(boxes.boxes[0].text, "Do you real want to [ 50% off %s%n ]?");
  EXPECT_EQ(PageName(), "a");
}

}  // namespace

namespace {

TEST_F(BrowserTest, AMarqueeKeepsMovingOnTheAnimationTimer) {
  PageBuilder p;
  p.Begin("m", kCached).Marquee(0, {0, 0, 0}, 0, 20, 255).Text("moving news of the day").End();
  p.EndPage();
  cms.Page("m", p.Bytes());
  Open("m");
  CCMSBox* marquee = nullptr;
  for (CCMSBlock* block : Doc()->Blocks())
    for (CCMSBox* box : block->boxes)
      if (box->kind == CCMSBox::kMarquee) marquee = box;
  ASSERT_NE(marquee, nullptr);
  std::vector<int> offsets{marquee->offset};
  for (int i = 0; i < 3; ++i) {
    clock.Advance(CChildView::kAnimateMs);
    ASSERT_TRUE(PumpUntil([&] { return marquee->offset != offsets.back(); }, testsupport::kLongWaitMs)) << "tick " << i;
    offsets.push_back(marquee->offset);
  }
  EXPECT_EQ(offsets[1] - offsets[0], -3) << "three pixels a tick";
  EXPECT_EQ(offsets[3] - offsets[2], -3);
}

}  // namespace
