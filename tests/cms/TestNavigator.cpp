// The navigator: focus moves between links, scrolling, anchors, clicks and
// what activating a link reports to the host.
#include <gtest/gtest.h>

#include "tests/cms/CmsTestUtil.h"

using namespace cmstest;

namespace {

// n lines of plain text (16 pixels each) before the rest of the page.
PageBuilder Filler(const char* name, int n) {
  // Each round adds one text item and a break, so the filler takes text indexes 0 to n-1 and the
  // next text on the page is item n. The page is returned open: the caller still has to add its
  // content and EndPage.
  PageBuilder p;
  p.Begin(name);
  for (int i = 0; i < n; ++i) p.Text("line").Break();
  return p;
}

}  // namespace

// Twenty filler lines of 16 pixels put the first link near y 320, well below the 100 pixel view,
// so Down has to scroll several times before it may take the focus.
TEST(CmsNavigator, DownScrollsUntilALinkBelowTheViewShowsWhole) {
  Engine e(240, 100);
  PageBuilder p = Filler("below", 20);
  p.Link(1, "a").Text("first").End().Break().Link(1, "b").Text("second").End().EndPage();
  e.Load(p);
  CCMSNavigator* nav = e.Nav();
  ASSERT_EQ(nav->FocusId(), -1);
  int last = nav->ScrollPosition();
  int steps = 0;
  // The limit of 20 steps ends the loop even if no link ever gets the focus; the assertion after
  // it then fails on -1.
  while (nav->FocusId() == -1 && steps < 20) {
    int scroll = nav->Down();
    if (nav->FocusId() == -1) {
      // A Down that finds no link to focus scrolls by half the view: 100 / 2 = 50.
      EXPECT_EQ(scroll, last + 50);
    }
    last = scroll;
    ++steps;
  }
  ASSERT_EQ(nav->FocusId(), 0);
  // Items 0 to 19 are the filler, so 20 is the text of the first link. Its top and bottom must
  // both lie inside the view at the moment it takes the focus.
  CCMSPageItem* link = e.Text(20);
  EXPECT_GE(link->y - nav->ScrollPosition(), 0);
  EXPECT_LE(link->y + link->height - nav->ScrollPosition(), 100);
  int scroll = nav->Down();
  EXPECT_EQ(scroll, nav->ScrollPosition());
  EXPECT_EQ(nav->FocusId(), 1);
  scroll = nav->Up();
  EXPECT_EQ(scroll, nav->ScrollPosition());
  EXPECT_EQ(nav->FocusId(), 0);
}

// Seven items in three columns give the rows 0-2, 3-5 and 6, with the link after the list as id 7.
// Up and Down step by a whole row inside the list, Left and Right by one item within a row.
TEST(CmsNavigator, GridRowsMoveByColumns) {
  Engine e(225, 400);  // three grid columns
  PageBuilder p;
  p.Begin("grid").List(7, 0, 3);
  for (int i = 1; i <= 7; ++i) p.ListItem().Link(1, "g" + std::to_string(i)).Text("item").End().End();
  p.Link(1, "after").Text("after").End().EndPage();
  e.Load(p);
  CCMSNavigator* nav = e.Nav();
  ASSERT_EQ(nav->GridColumns(3), 3);
  ASSERT_EQ(nav->FocusId(), 0);  // item 1
  nav->Down();
  EXPECT_EQ(nav->FocusId(), 3);  // item 4
  EXPECT_EQ(nav->Right(), nav->ScrollPosition());
  EXPECT_EQ(nav->FocusId(), 4);  // item 5
  // From id 4 a full step would give 4 + 3 = 7, which is already outside the list, so the move is
  // held at 6. Only the next Down leaves the list.
  nav->Down();
  EXPECT_EQ(nav->FocusId(), 6);  // item 7: the step lands on the list's last item
  nav->Down();
  EXPECT_EQ(nav->FocusId(), 7);  // past the list
  nav->Up();
  EXPECT_EQ(nav->FocusId(), 6);
  // Right at the end of a row, and Left at its start, do not move.
  nav->Home();
  nav->Right();
  nav->Right();
  EXPECT_EQ(nav->FocusId(), 2);
  // A refused sideways move answers -1 and keeps the focus, while a successful one answers the
  // scroll position. A caller can thus tell the two apart even at scroll 0.
  EXPECT_EQ(nav->Right(), -1);
  EXPECT_EQ(nav->FocusId(), 2);
  nav->Down();
  EXPECT_EQ(nav->FocusId(), 5);
  EXPECT_EQ(nav->Left(), nav->ScrollPosition());
  EXPECT_EQ(nav->Left(), nav->ScrollPosition());
  EXPECT_EQ(nav->FocusId(), 3);
  EXPECT_EQ(nav->Left(), -1);
}

// The links get the ids 0 for "#sec", 1 for "#nowhere" and 2 for "last". The lines after the
// anchor, about 320 pixels, matter too: with less than a view below it, the scroll range would
// stop short of the anchor.
TEST(CmsNavigator, AnchorsAndEnds) {
  Engine e(240, 100);
  PageBuilder p;
  p.Begin("a").Link(1, "#sec").Text("to section").End().Break().Link(1, "#nowhere").Text("x");
  p.End().Break();
  for (int i = 0; i < 20; ++i) p.Text("line").Break();
  p.Anchor("sec").Text("section");
  for (int i = 0; i < 20; ++i) p.Text("line").Break();
  p.Link(1, "last").Text("last").End().EndPage();
  e.Load(p);
  CCMSNavigator* nav = e.Nav();
  const int anchorY = e.Items('A').at(0)->y;
  ASSERT_GT(anchorY, 300);
  ASSERT_EQ(nav->FocusId(), 0);
  EXPECT_TRUE(nav->Activate());
  EXPECT_EQ(nav->ScrollPosition(), anchorY);
  nav->Home();
  EXPECT_EQ(nav->ScrollPosition(), 0);
  nav->Down();
  ASSERT_EQ(nav->FocusId(), 1);
  // Scrolling away from the top first makes the next jump visible: an anchor the page lacks still
  // counts as activated and scrolls to 0. The focus stays on link 1 while the view moves.
  nav->SetScrollPosition(200);
  EXPECT_TRUE(nav->Activate());
  EXPECT_EQ(nav->ScrollPosition(), 0);
  EXPECT_EQ(nav->End(), nav->ScrollRange());
  EXPECT_EQ(nav->FocusId(), 2);
  EXPECT_EQ(nav->FocusedItem(), e.Text(e.Items('T').size() - 1));
  // On the last link at the full scroll the argument decides the answer: 1 gives false, 0 still
  // gives true. After Home, 1 gives true again.
  EXPECT_FALSE(nav->CanMoveDown(1));
  EXPECT_TRUE(nav->CanMoveDown(0));
  EXPECT_EQ(nav->Home(), 0);
  EXPECT_EQ(nav->FocusId(), 0);
  EXPECT_TRUE(nav->CanMoveDown(1));

  // A page whose name carries an anchor opens scrolled to it.
  PageBuilder q;
  // The navigator pointer taken before stays in use across the second Load, but the items must be
  // fetched anew, since they belong to the page now shown.
  q.Begin("b#sec");
  for (int i = 0; i < 20; ++i) q.Text("line").Break();
  q.Anchor("sec");
  for (int i = 0; i < 20; ++i) q.Text("line").Break();
  q.EndPage();
  e.Load(q);
  EXPECT_EQ(nav->ScrollPosition(), e.Items('A').at(0)->y);
}

TEST(CmsNavigator, ActivatingLinksReportsToTheHost) {
  struct Case {
    const char* what;
    PageBuilder page;
    std::string event;
  };
  auto link = [](uint8_t kind, const Utf8& target, const Utf8& caption, const Utf8& prompt,
                 const Utf8& confirm, const Utf8& name, uint8_t mode) {
    PageBuilder p;
    p.Begin("act").Link(kind, target, caption, prompt, confirm, name, mode).Text("go").End();
    p.EndPage();
    return p;
  };
  // The expected events show what is cut away: the matched prefix goes, and "cap,alt" is reported
  // only up to the comma. Mode 'd' wins over a confirm text, a confirm text wins over a plain
  // open, and empty texts arrive as (null).
  const std::vector<Case> cases = {
      {"action", link(0, "action:add(1)", "", "", "", "", 0), "action add(1)"},
      {"sms", link(0, "sms:10086", "", "", "", "", 0), "sms 10086"},
      {"phone", link(0, "wtai://wp/mc;13800", "", "", "", "", 0), "phone 13800"},
      {"external", link(1, "http://e", "cap,alt", "", "sure", "", 'd'), "external http://e cap"},
      {"confirm", link(0, "http://c", "", "ask", "sure?", "n", 7), "confirm http://c ? sure?"},
      {"plain", link(0, "http://p", "", "ask", "", "v", 7), "open http://p prompt=ask name=v mode=7"},
      {"no prefix match", link(0, "actionx", "", "", "", "", 0),
       "open actionx prompt=(null) name=(null) mode=0"},
  };
  for (const Case& c : cases) {
    Engine e;
    e.Load(c.page);
    // Dropping what the load recorded lets the size check below count the events of the activation
    // alone.
    e.host.ClearRecords();
    EXPECT_TRUE(e.Nav()->Activate()) << c.what;
    ASSERT_EQ(e.host.events.size(), 1u) << c.what;
    EXPECT_EQ(e.host.events[0], c.event) << c.what;
  }
}

TEST(CmsNavigator, ClicksActivateOnlyFocusableItems) {
  Engine e;
  PageBuilder p;
  p.Begin("c").Text("plain text").Break().Link(1, "http://l").Text("link").End().Break();
  p.List(1, 0, 1).ListItem().Link(1, "http://row").Text("row").End().End().EndPage();
  e.Load(p);
  CCMSNavigator* nav = e.Nav();
  ASSERT_EQ(nav->FocusId(), 0);
  e.host.ClearRecords();
  CCMSTextItem* plain = e.Text(0);
  EXPECT_FALSE(nav->Click(plain->x + 2, plain->y + 2));
  EXPECT_EQ(nav->FocusId(), 0);
  EXPECT_TRUE(e.host.events.empty());
  CCMSTextItem* link = e.Text(1);
  EXPECT_TRUE(nav->Click(link->x + link->width, link->y + link->height));  // edges count
  EXPECT_TRUE(e.host.Saw("open http://l prompt=(null) name=(null) mode=0"));
  // A link in a row box answers anywhere on its row.
  CCMSTextItem* row = e.Text(2);
  // x 230 lies far to the right of the short text "row", so only the row box can answer. The click
  // also moves the focus to link 1 before the check.
  EXPECT_TRUE(nav->Click(230, row->box->y + 1));
  EXPECT_EQ(nav->FocusId(), 1);
  EXPECT_TRUE(e.host.Saw("open http://row prompt=(null) name=(null) mode=0"));
  EXPECT_FALSE(nav->Click(230, 240));
}

// The navigator is built directly because no page may be loaded. Scrolling calls then answer 0,
// sideways moves -1 and the yes/no calls false, and Draw leaves the canvas untouched.
TEST(CmsNavigator, WithoutAPageNothingMoves) {
  RecordingHost host;
  CCMSNavigator nav(&host, &host);
  FakeCanvas canvas;
  EXPECT_EQ(nav.Layout(&canvas, 10, 3), 0);
  EXPECT_EQ(nav.Down(), 0);
  EXPECT_EQ(nav.Home(), 0);
  EXPECT_EQ(nav.Right(), -1);
  EXPECT_EQ(nav.Left(), -1);
  EXPECT_FALSE(nav.Activate());
  EXPECT_FALSE(nav.Click(1, 1));
  EXPECT_EQ(nav.PageDown(), 0);
  EXPECT_FALSE(nav.Tick(&canvas));
  nav.Draw(&canvas);
  EXPECT_TRUE(canvas.calls.empty());
}

TEST(CmsNavigator, ScrollingStaysInRange) {
  Engine e(240, 100);
  PageBuilder p = Filler("s", 30);
  p.EndPage();
  e.Load(p);
  CCMSNavigator* nav = e.Nav();
  const int range = nav->ScrollRange();
  ASSERT_EQ(range, e.Doc()->Block(0)->contentHeight - 100);
  // Each result builds on the one before, so the order counts: a line is 12, a page is the view
  // less one line (100 - 12 = 88), half a page is 50. That gives 0, 12, 100, 50, 38.
  EXPECT_EQ(nav->LineDown(), 12);
  EXPECT_EQ(nav->PageDown(), 12 + 88);
  EXPECT_EQ(nav->HalfPageUp(), 50);
  EXPECT_EQ(nav->LineUp(), 38);
  EXPECT_EQ(nav->SetScrollPosition(100000), range);
  EXPECT_EQ(nav->PageDown(), range);
  EXPECT_EQ(nav->SetScrollPosition(-5), 0);
  EXPECT_EQ(nav->PageUp(), 0);
}
