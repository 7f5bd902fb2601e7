// Form controls: activation, reset, measuring and drawing, and the form
// requests they make, read back by the request reader.
#include <gtest/gtest.h>

#include "tests/cms/CmsTestUtil.h"

using namespace cmstest;

namespace {

// Focuses the control and activates it as the Space key does.
void Activate(Engine& e, CCMSFormItem* control) {
  // Click takes view coordinates while the control's are the page's, hence the scroll position is
  // subtracted: y 300 scrolled by 100 is clicked at 201. The added 1 lands inside the edge. A
  // failed ASSERT leaves only this helper, and the calling test runs on.
  ASSERT_TRUE(e.Nav()->Click(control->x + 1, control->y + 1 - e.Nav()->ScrollPosition()));
}

// Sends the form directly through the browser, without its button, and parses the recorded bytes
// back. Earlier host records are cleared first so that exactly one request can be expected;
// callers must check older records before calling this.
ParsedRequest Submit(Engine& e, CCMSForm* form) {
  e.host.ClearRecords();
  e.browser.SendFormRequest(form);
  ParsedRequest r;
  EXPECT_EQ(e.host.requests.size(), 1u);
  // EXPECT does not stop the function, and ASSERT cannot be used where a value is returned, so
  // this return keeps requests[0] from reading an empty list.
  if (e.host.requests.empty()) return r;
  EXPECT_EQ(e.host.requests[0].kind, 2);
  std::string error;
  EXPECT_TRUE(ReadRequest(e.host.requests[0].bytes, ParsedRequest::kForm, r, &error)) << error;
  return r;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(CmsForms, SubmitSendsCheckedControlsAndTexts) {
  Engine e;
  PageBuilder p;
  p.Begin("f").Form("f", 5, 6, "http://submit").Button('a', 0, "go", "Send");
  p.Check('c', 0, 0, "box", "b").Check('o', 0, 0, "r", "1").Check('o', 0, 1, "r", "");
  p.TextPX('x', 0, 0, 0, 0, 0, "x", "1").End().EndPage();
  e.Load(p);
  CCMSForm* form = e.Doc()->Forms()[0];
  ParsedRequest r = Submit(e, form);
  EXPECT_EQ(r.address, "http://submit");
  EXPECT_EQ(r.cacheValue, 0u);
  EXPECT_EQ(r.byte1, 5);
  EXPECT_EQ(r.byte2, 6);
  // The unchecked box and first radio button send nothing, nor does the submit button. The second
  // radio button is checked but has an empty value, so "on" goes out in its place.
  EXPECT_EQ(r.pairs, (Pairs{{"r", "on"}, {"x", "1"}}));
  EXPECT_STREQ(e.browser.History()->Current(), "http://submit");
  // The submit button asks the host to submit its form.
  e.host.ClearRecords();
  Activate(e, e.Control(0));
  EXPECT_EQ(e.host.submitted, form);
}

TEST(CmsForms, RadioGroupsCheckBoxesAndReset) {
  Engine e;
  PageBuilder p;
  p.Begin("f").Form("f", 0, 0, "t").Check('o', 0, 1, "r", "a").Check('o', 0, 0, "r", "");
  p.Check('o', 0, 1, "other", "z").Check('c', 0, 0, "c", "cv");
  p.TextPX('x', 0, 0, 0, 0, 0, "x", "start").Select(0, 0, "s").Option(0, "1", "one");
  p.Option(1, "2", "two").Button('r', 0, "", "").Button('b', 0, "", "").End().EndPage();
  e.Load(p);
  // Controls are numbered in page order and options do not count, so the select is 5 and the reset
  // button after its two options is 6.
  CCMSFormItem* r1 = e.Control(0);
  CCMSFormItem* r2 = e.Control(1);
  CCMSFormItem* other = e.Control(2);
  CCMSFormItem* box = e.Control(3);
  CCMSFormItem* text = e.Control(4);
  CCMSFormItem* select = e.Control(5);
  CCMSFormItem* reset = e.Control(6);
  CCMSForm* form = r1->form;

  // Radio buttons form a group by name: choosing r2 clears r1, while "other" stays checked.
  Activate(e, r2);
  EXPECT_EQ(r1->checked, 0);
  EXPECT_EQ(r2->checked, 1);
  EXPECT_EQ(other->checked, 1);
  Activate(e, box);
  Activate(e, box);
  EXPECT_EQ(box->checked, 0);
  EXPECT_EQ(Submit(e, form).pairs,
            (Pairs{{"r", "on"}, {"other", "z"}, {"x", "start"}, {"s", "2"}}));

  // The host's dialogs write back; reset brings the page's values again.
  Activate(e, text);
  EXPECT_EQ(e.host.inputItem, text);
  text->SetValue("typed");
  select->selected = 0;
  // Third activation of the box: it is checked again here, which gives the reset something to
  // undo.
  Activate(e, box);
  Activate(e, reset);
  EXPECT_EQ(r1->checked, 1);
  EXPECT_EQ(r2->checked, 0);
  EXPECT_EQ(box->checked, 0);
  EXPECT_STREQ(text->value, "start");
  EXPECT_EQ(select->selected, 1);
  // The page gave this button an empty value, so it carries the stock text instead.
  EXPECT_STREQ(reset->value, "cms test");
  // A plain button does nothing.
  e.host.ClearRecords();
  Activate(e, e.Control(7));
  EXPECT_TRUE(e.host.events.empty());
}

TEST(CmsForms, SelectTakesItsFirstOptionOnceLaidOut) {
  PageBuilder p;
  p.Begin("s").Form("f", 0, 0, "t").Select(0, 0, "s").Option(0, "v1", "one").Option(0, "v2", "two");
  p.Select(0, 0, "empty").TextPX('x', 0, 0, 0, 0, 0, "x", "").Option(0, "late", "added");
  p.End().EndPage();
  // Decoded only: nothing selected, the select sends an empty value.
  {
    RecordingHost host;
    CCMSBrowser browser(&host, &host);
    // Driving the decoder directly skips the layout, the step that picks a first option. Begin has
    // to come before Feed.
    browser.Decoder()->Begin(&browser);
    browser.Decoder()->Feed(p.Data(), static_cast<uint32_t>(p.Size()));
    browser.SendFormRequest(browser.Document()->Forms()[0]);
    ParsedRequest r;
    ASSERT_TRUE(ReadRequest(host.requests.at(0).bytes, ParsedRequest::kForm, r));
    EXPECT_EQ(r.pairs, (Pairs{{"s", ""}, {"empty", ""}, {"x", ""}}));
  }
  Engine e;
  e.Load(p);
  EXPECT_EQ(e.Control(0)->selected, 0);
  // Layout sets the initial selection as well, so a later reset returns to the first option and
  // not to none.
  EXPECT_EQ(e.Control(0)->initialSelected, 0);
  EXPECT_EQ(e.Control(1)->selected, -1);
  // An option after a control that is no select still joins it.
  EXPECT_EQ(e.Control(2)->OptionCount(), 1u);
  EXPECT_EQ(Submit(e, e.Doc()->Forms()[0]).pairs,
            (Pairs{{"s", "v1"}, {"empty", ""}, {"x", ""}}));
  auto calls = e.Draw();
  EXPECT_EQ(e.canvas.Strings().size(), 1u);
  EXPECT_TRUE(Contains(e.canvas.Strings()[0], ":one"));
}

TEST(CmsForms, ControlsMeasureAndDraw) {
  Engine e(100, 300);
  PageBuilder p;
  p.Begin("d").Form("f", 0, 0, "t").TextPX('x', 0, 0, 0, 0, 0, "wide", "");
  p.TextPX('x', 0, 0, 3, 0, 0, "narrow", u8"中文abc").TextPX('p', 0, 0, 5, 0, 0, "pw", "x");
  p.Check('c', 0, 1, "c", "").Check('o', 0, 1, "o", "").Field('l', 0, "l", "");
  p.Field('l', 0, "l2", "v").Select(0, 0, "s").Option(1, "1", "pick").End().EndPage();
  e.Load(p);
  // 20 characters of 6 pixels do not fit 100: the field takes the block
  // less the margin and one "M".
  EXPECT_EQ(e.Control(0)->width, 100 - 4 - 6);
  EXPECT_EQ(e.Control(0)->height, 16);
  // Three characters of 6 pixels.
  EXPECT_EQ(e.Control(1)->width, 18);
  EXPECT_EQ(e.Control(7)->width, 100 - 4 - 6);  // a select has no width of its own
  EXPECT_EQ(e.Control(3)->width, 12);
  auto calls = e.Draw();
  auto strings = e.canvas.Strings();
  auto has = [&](const std::string& s) {
    for (const std::string& x : strings)
      if (Contains(x, s)) return true;
    return false;
  };
  // The longest whole-character beginning that fits: one wide character.
  EXPECT_TRUE(has(":中"));
  // Two wide characters need 24 pixels, and the field has 18.
  EXPECT_FALSE(has(":中文"));
  // The value is the single character "x", yet at least six asterisks are drawn, so the mask does
  // not give away its length.
  EXPECT_TRUE(has(":******"));
  EXPECT_TRUE(has(":cms test"));
  EXPECT_TRUE(has(":pick"));
  CCMSFormItem* box = e.Control(3);
  EXPECT_TRUE(HasCall(calls, "Line " + std::to_string(box->x) + "," + std::to_string(box->y) +
                                 "," + std::to_string(box->x + 12) + "," +
                                 std::to_string(box->y + 12)));
  CCMSFormItem* radio = e.Control(4);
  EXPECT_TRUE(HasCall(calls, "FillCircle " + std::to_string(radio->x + 2) + "," +
                                 std::to_string(radio->y + 2) + ",4 #000000"));
  // The select's arrow: five lines getting shorter.
  int arrows = 0;
  for (const std::string& c : calls)
    if (c.rfind("Line ", 0) == 0) ++arrows;
  // Five lines for the arrow leave two for the check mark. It is a lower bound, so other controls
  // may draw lines too.
  EXPECT_GE(arrows, 2 + 5);
}

TEST(CmsForms, PickAndInputFieldsAskTheHost) {
  Engine e;
  PageBuilder p;
  p.Begin("h").Form("f", 0, 0, "t").Field('j', 0, "who", "").TextY(0, "y", "").End().EndPage();
  e.Load(p);
  Activate(e, e.Control(0));
  EXPECT_TRUE(e.host.Saw("pick"));
  // Both kinds of field record the control they were opened for, which tells the host's dialog
  // where to write its answer.
  EXPECT_EQ(e.host.inputItem, e.Control(0));
  Activate(e, e.Control(1));
  EXPECT_TRUE(e.host.Saw("input"));
  EXPECT_EQ(e.host.inputItem, e.Control(1));
}

TEST(CmsForms, LongFormsAreSentWhole) {
  Engine e;
  PageBuilder p;
  p.Begin("long").Form("f", 1, 2, "http://t");
  // The values alone come to 30 * 60 = 1800 bytes, well past the 1024 tested below. The letter
  // changes with i, so a lost or repeated stretch shows up: field 29 is filled with 'd', as 29 %
  // 26 is 3.
  for (int i = 0; i < 30; ++i) p.Hidden("name" + std::to_string(i), std::string(60, 'a' + i % 26));
  p.TextPX('x', 0, 0, 0, 0, 0, "cn", u8"中文").End().EndPage();
  e.Load(p);
  ParsedRequest r = Submit(e, e.Doc()->Forms()[0]);
  EXPECT_GT(e.host.requests[0].bytes.size(), 1024u);
  // Thirty hidden fields and one text field. This is an ASSERT because the lines below index up to
  // 30.
  ASSERT_EQ(r.pairs.size(), 31u);
  EXPECT_EQ(r.pairs[29].first, "name29");
  EXPECT_EQ(r.pairs[29].second, std::string(60, 'a' + 29 % 26));
  EXPECT_EQ(r.pairs[30].second, reinterpret_cast<const char*>(u8"中文"));
  // The OR is 0 only if all four bytes are.
  EXPECT_EQ(r.reserved[0] | r.reserved[1] | r.reserved[2] | r.reserved[3], 0);
}
