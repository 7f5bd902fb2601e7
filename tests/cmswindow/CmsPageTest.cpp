// The content page of the main window: caption bar, browser and progress
// bar, against the fake content server's community.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <memory>

#include "app/cms/engine/CMSForm.h"
#include "app/cms/engine/CMSItems.h"
#include "app/cms/window/ChildView.h"
#include "app/cms/window/CmsPage.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/Buttons.h"
#include "tests/cms/support/PageBuilder.h"
#include "tests/cmswindow/CmsWindowTestEnv.h"
#include "tests/fakes/content/FakeContentServer.h"
#include "tests/support/TestSupport.h"

namespace {

using cmswtest::PumpUntil;
using fakes::FakeContentServer;

// Runs a real page in a real frame against a fake server, with a test clock and a temporary data
// folder. Clock, folder and host are set for the whole program, so SetUp puts them in place before
// a page exists and TearDown puts clock and folder back.
class CmsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramClock(&clock);
    savedDataFolder = GetDataFolder();
    SetDataFolder(dir.path());
    // The server picks its port at run time, and the session double hands that port to the page as
    // the content server's.
    host.session.cmsPort = cms.port();
    cms.ServeCommunity();
    frame.Create(nullptr, WS_POPUP | WS_VISIBLE, CRect(0, 0, 262, 460), nullptr, 0);
  }
  void TearDown() override {
    // The page is a child of the frame, so it goes first, while its parent window and the server
    // are still there.
    page.reset();
    frame.DestroyWindow();
    cms.Stop();
    SetDataFolder(savedDataFolder);
    SetProgramClock(nullptr);
  }
  // The kind is set before Create, so the page is created already knowing its home. A failed
  // ASSERT in here leaves only this helper, not the calling test.
  void MakePage(int kind) {
    page = std::make_unique<CCmsPage>();
    page->SetHomeKind(kind);
    ASSERT_TRUE(page->Create(&frame));
    page->MoveWindow(0, 0, 262, 460);
    page->ShowWindow(SW_SHOW);
  }
  CChildView* View() { return page->Browser(); }
  // Settled means no page load, no live request and no progress bar. A view that has not started
  // loading is idle too, so waits for a certain page also check PageName.
  bool Idle() {
    return !View()->IsBrowsing() && View()->LiveRequests() == 0 && !page->Progress()->IsWindowVisible();
  }
  // Gives an empty string when there is no document or it has no name, so the polling loops can
  // call it at any time.
  std::string PageName() {
    CCMSDocument* doc = View()->Navigator()->Document();
    return doc && doc->PageName() ? doc->PageName() : "";
  }
  // The page item whose link goes to target.
  CCMSPageItem* LinkTo(const std::string& target) {
    for (CCMSPageItem* item : View()->Navigator()->Document()->Items())
      if (item->link && item->link->target && target == item->link->target) return item;
    return nullptr;
  }
  // Turns the item's place on the page into window coordinates, allowing for the scroll position,
  // and aims two pixels inside its corner. The button press alone is enough to follow a link.
  void Click(CCMSPageItem* item) {
    ASSERT_NE(item, nullptr);
    const int scroll = View()->Navigator()->ScrollPosition();
    const int x = item->ScreenX(item->x) + 2;
    const int y = item->ScreenY(item->y, scroll) + 2;
    View()->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
  }

  testsupport::TempDir dir;
  std::string savedDataFolder;
  TestClock clock;
  cmswtest::BoundHost host;
  FakeContentServer cms;
  CWnd frame;
  std::unique_ptr<CCmsPage> page;
};

TEST_F(CmsPageTest, NavigateWaitsForTheLocationService) {
  // State 0 makes TryNavigate answer 0, yet the view already has its server and cache. The request
  // count is read after pumping the events, so a load that was merely posted would show up as
  // well.
  host.session.nevaroState = 0;
  MakePage(0);
  EXPECT_EQ(page->TryNavigate(), 0);
  EXPECT_EQ(View()->Server(), "127.0.0.1:" + std::to_string(cms.port()));
  EXPECT_NE(View()->Cache(), nullptr);
  EXPECT_EQ(page->SendMessage(WM_RUBRIC_NAVIGATE, 4, 0), 0) << "buttons inert while offline";
  PumpUiEvents();
  EXPECT_EQ(cms.RequestCount(), 0u);
  EXPECT_EQ(page->Stack()->GetPaneCaption(0)->GetWindowTextString(), " 社区");
}

TEST_F(CmsPageTest, NewsKindCaptionAndHome) {
  // Served under the name the session double gives as its news home, which is what kind 1 opens.
  cms.Page("news/home", cmstest::PageBuilder().Begin("news/home").Text("news").EndPage().Bytes());
  MakePage(1);
  EXPECT_EQ(page->Stack()->GetPaneCaption(0)->GetWindowTextString(), " 资讯");
  EXPECT_EQ(page->TryNavigate(), 1);
  ASSERT_TRUE(PumpUntil([&] { return Idle() && PageName() == "news/home"; }));
}

TEST_F(CmsPageTest, ProgressBarAndKeys) {
  MakePage(0);
  CProgressBar* bar = page->Progress();
  EXPECT_FALSE(bar->IsWindowVisible());
  // The first parameter chooses the step: 1 shows the bar, 3 sets its position and 0 hides it,
  // with either 1 or 0 as the second parameter.
  page->SendMessage(CChildView::WM_CMS_PROGRESS, 1, 1);
  EXPECT_TRUE(bar->IsWindowVisible());
  page->SendMessage(CChildView::WM_CMS_PROGRESS, 2, 100);
  page->SendMessage(CChildView::WM_CMS_PROGRESS, 3, 40);
  EXPECT_EQ(bar->GetCurrent(), 40u);
  page->SendMessage(CChildView::WM_CMS_PROGRESS, 1, 1);
  EXPECT_EQ(bar->GetCurrent(), 40u) << "a second (1, 1) changes nothing";
  page->SendMessage(CChildView::WM_CMS_PROGRESS, 0, 1);
  EXPECT_FALSE(bar->IsWindowVisible());
  // Shown again first, or the (0, 0) after it would be hiding a bar that is already hidden.
  page->SendMessage(CChildView::WM_CMS_PROGRESS, 1, 1);
  page->SendMessage(CChildView::WM_CMS_PROGRESS, 0, 0);
  EXPECT_FALSE(bar->IsWindowVisible());
  // Enter and Escape do not close the page.
  for (WPARAM key : {WPARAM(13), WPARAM(27), WPARAM(9)}) {
    // The keys are Enter, Escape and Tab. A false answer means the page did not swallow the
    // message, so it goes on to normal dispatch.
    MSG msg{page->m_hWnd, WM_KEYDOWN, key, 0, 0, {0, 0}};
    EXPECT_FALSE(page->PreTranslateMessage(&msg));
  }
  EXPECT_TRUE(page->IsWindowVisible());
  EXPECT_NE(page->m_hWnd, nullptr);
}

// One long visit whose steps build on each other: the history, the current document and the
// recorded chat events carry over from step to step, so moving one changes what the later ones
// find.
TEST_F(CmsPageTest, TheCommunityTab) {
  MakePage(0);
  ASSERT_EQ(page->TryNavigate(), 1);
  ASSERT_TRUE(PumpUntil([&] { return Idle() && PageName() == FakeContentServer::kCommunityHome; }));
  // The pictures came with the image-list request.
  ASSERT_TRUE(PumpUntil([&] { return Idle() && cms.RequestCount() >= 2; }));
  // Request 0 fetched the page itself; the list of pictures follows as a request of its own.
  EXPECT_EQ(cms.Requests()[1].kind, fakes::ContentRequest::kImageList);
  PumpUiEvents();
  cmswtest::SaveSample(cmswtest::Grab(*page), "cmswindow-community-home");

  // A link, then back and forward through the caption buttons.
  Click(LinkTo(FakeContentServer::kCommunityNews));
  ASSERT_TRUE(PumpUntil([&] { return Idle() && PageName() == FakeContentServer::kCommunityNews; }));
  cmswtest::SaveSample(cmswtest::Grab(*page), "cmswindow-community-news");
  // Back (0) and forward (1) are checked without pumping, so the earlier page must be there when
  // the message returns. Home (4) goes through a load and has to be waited for.
  EXPECT_EQ(page->SendMessage(WM_RUBRIC_NAVIGATE, 0, 0), 1);
  EXPECT_EQ(PageName(), FakeContentServer::kCommunityHome);
  page->SendMessage(WM_RUBRIC_NAVIGATE, 1, 0);
  EXPECT_EQ(PageName(), FakeContentServer::kCommunityNews);
  page->SendMessage(WM_RUBRIC_NAVIGATE, 4, 0);
  ASSERT_TRUE(PumpUntil([&] { return Idle() && PageName() == FakeContentServer::kCommunityHome; }));

  // The search form: its text field, then the submit button.
  CCMSFormItem* field = nullptr;
  CCMSForm* form = nullptr;
  // The item's kind is tested before the cast, since only 'F' items are form items; controlKind
  // then singles out the text field, whose form is submitted below.
  for (CCMSPageItem* item : View()->Navigator()->Document()->Items())
    if (item->kind == 'F' && static_cast<CCMSFormItem*>(item)->controlKind == 'x') {
      field = static_cast<CCMSFormItem*>(item);
      form = field->form;
    }
  ASSERT_NE(field, nullptr);
  field->SetValue("zavi");
  View()->OnSubmitForm(form);
  ASSERT_TRUE(PumpUntil([&] { return Idle() && PageName() == FakeContentServer::kCommunitySearch; }));
  EXPECT_EQ(cms.Requests().back().Field("q"), "zavi");
  cmswtest::SaveSample(cmswtest::Grab(*page), "cmswindow-community-search");
  // Leaves the search result for the page before it, the community home, where the chat link
  // looked up next is found.
  View()->GoBack();

  // The page action starts a chat with the scripted user.
  ASSERT_TRUE(PumpUntil([&] { return Idle(); }));
  Click(LinkTo("action:NewMsg('10002')"));
  EXPECT_EQ(host.peers.events, std::vector<std::string>{"chat 10002@mur 0"});

  // OpenUrl while a request is in flight does nothing and answers 1.
  cms.On("slow", [](const fakes::ContentRequest&) {
    fakes::HttpReply r = FakeContentServer::PageReply(
        cmstest::PageBuilder().Begin("slow").Text("slow").EndPage().Bytes());
    // The delay keeps the first request in flight while the second OpenUrl comes in, and leaves
    // time to catch the progress bar on screen.
    r.delayMs = 300;
    return r;
  });
  const size_t before = cms.RequestCount();
  EXPECT_EQ(page->OpenUrl("slow"), 1);
  EXPECT_EQ(page->OpenUrl(FakeContentServer::kCommunityNews), 1);
  ASSERT_TRUE(PumpUntil([&] { return page->Progress()->IsWindowVisible(); }));
  cmswtest::SaveSample(cmswtest::Grab(*page), "cmswindow-community-loading");
  ASSERT_TRUE(PumpUntil([&] { return Idle() && PageName() == "slow"; }));
  // One request more than before: the second address was dropped, not queued behind the slow one.
  EXPECT_EQ(cms.RequestCount(), before + 1);
}

}  // namespace

namespace {

TEST_F(CmsPageTest, TheShellMakesThePageThroughItsFactory) {
  // The page has to be registered before the shell's factory function can make one.
  RegisterCmsPage();
  ICmsPage* made = neighbours::CreateCmsPage(&frame);
  ASSERT_NE(made, nullptr);
  // This local cms is the page and hides the fixture's server of the same name.
  auto* cms = dynamic_cast<CCmsPage*>(made);
  ASSERT_NE(cms, nullptr);
  EXPECT_EQ(made->GetWnd()->GetParent(), &frame);
  EXPECT_EQ(cms->Stack()->GetPaneCaption(0)->GetWindowTextString(), " 社区");
  // The kind can also change after creation, and the caption follows at once.
  made->SetHomeKind(1);
  EXPECT_EQ(cms->Stack()->GetPaneCaption(0)->GetWindowTextString(), " 资讯");
  neighbours::Reset();
  // The made page belongs to the test. The fixture's own pointer stays empty, so TearDown would
  // not free it, and it has to go before the frame does.
  delete cms;
}

}  // namespace
