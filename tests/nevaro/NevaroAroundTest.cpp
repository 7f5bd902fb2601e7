// The around-me search: query bodies, paging and the readers of the answers.
#include <gtest/gtest.h>

#include <iksemel.h>

#include "nevaro/NevaroClient.h"
#include "tests/fakes/nevaro/FakeNevaroService.h"
#include "tests/nevaro/NevaroTestSupport.h"

namespace {

// Checks the around-me side of CNevaroClient: paging, the answer readers, the channel elements and
// the query bodies. The first three tests need no network: where answers are read, a Tree holds
// the parsed XML, its root goes to a Parse method, and the records and page numbers kept in the
// client are read back through its getters, put into short text by Page and Flags. The last test
// logs in to a fake service and compares the bodies that arrive there. Steps within a test build
// on the client state left by earlier ones, so their order matters.
struct Tree {
  explicit Tree(const std::string& xml) {
    int err = 0;
    root = iks_tree(xml.c_str(), xml.size(), &err);
  }
  ~Tree() {
    // iks_tree returns null for text it cannot parse, so there may be nothing to delete.
    if (root) iks_delete(root);
  }
  // Owned by the Tree; the Parse methods are only lent it, so the Tree must outlive the call.
  iks* root = nullptr;
};

std::string Page(const CNevaroClient& c, tag_SocialType kind) {
  AroundPage p = c.GetAroundPage(kind);
  return std::to_string(p.begin) + "-" + std::to_string(p.end) + "/" + std::to_string(p.total);
}

std::string Flags(const CNevaroClient& c) {
  // Both start at -1, so a value the client failed to set shows up as "-1" and matches neither 0
  // nor 1.
  int prev = -1, next = -1;
  c.GetSocialMenuStat(prev, next);
  return std::to_string(prev) + std::to_string(next);
}

}  // namespace

TEST(NevaroAround, Paging) {
  CNevaroClient c;
  c.InitSocialScanData();
  c.SetSocialPage(20, SOCIAL_BUDDY);  // 1-20 holds the whole total of 20
  EXPECT_EQ(Page(c, SOCIAL_BUDDY), "1-20/20");
  EXPECT_EQ(Flags(c), "11");
  c.SetSocialPage(0, SOCIAL_BUDDY);
  EXPECT_EQ(Flags(c), "00");

  Tree total("<buddies begin='1' end='20' total='100'/>");
  c.ParseBuddies(total.root, 0);
  // A nonzero step moves the page and reports 11, even where the page cannot move. A step of 0
  // keeps the page and works the flags out: 1-20 of 100 gives 01 (nothing before, more after),
  // 81-100 gives 10. Each row starts from the page the row above left.
  struct Step {
    int step;
    const char* page;
    const char* flags;
  } steps[] = {
      {20, "21-40/100", "11"},  {-20, "1-20/100", "11"},  {-20, "1-20/100", "11"},
      {0, "1-20/100", "01"},    {20, "21-40/100", "11"},  {20, "41-60/100", "11"},
      {20, "61-80/100", "11"},  {20, "81-100/100", "11"},
      {20, "81-100/100", "11"},  // the last page: no further
      {0, "81-100/100", "10"},  {-20, "61-80/100", "11"},
  };
  for (const Step& s : steps) {
    c.SetSocialPage(s.step, SOCIAL_BUDDY);
    EXPECT_EQ(Page(c, SOCIAL_BUDDY), s.page) << s.step;
    EXPECT_EQ(Flags(c), s.flags) << s.step;
  }
  EXPECT_EQ(Page(c, SOCIAL_HOME), "1-20/20");  // each kind pages on its own

  for (int kind : {4, -1, 5, 14, 15}) {
    // The buddy page stands at 61-80 of 100, with neighbours on both sides, so the 00 expected
    // below has to come from the call with the odd kind.
    c.SetSocialPage(0, SOCIAL_BUDDY);
    c.SetSocialPage(20, tag_SocialType(kind));
    EXPECT_EQ(Flags(c), "00") << kind;  // no such page
  }
  c.SetAroundChannels({{1, 20, 50, "food"}});
  c.SetSocialPage(20, tag_SocialType(SOCIAL_CHANNEL0));
  EXPECT_EQ(Flags(c), "11");
  // One channel was set, so SOCIAL_CHANNEL0 has a page and the next number has none.
  c.SetSocialPage(0, tag_SocialType(SOCIAL_CHANNEL0 + 1));
  EXPECT_EQ(Flags(c), "00");
}

TEST(NevaroAround, Readers) {
  CNevaroClient c;
  Tree homes(
      "<homes begin='' total='5'>"
      "<home owner='a&amp;b' time='1&amp;2' title='t&lt;x' desc='d&amp;' hit='7'>"
      "<location x='3' y='4' time='lt' desc='ld'/></home>"
      "<home hit=''/><other/></homes>");
  c.ParseHomes(homes.root, 1);
  // The empty begin and the missing end give the 1 and 20 of a first page; only the total comes
  // from the answer.
  EXPECT_EQ(Page(c, SOCIAL_HOME), "1-20/5");
  auto h = c.AroundHomes();
  // The root has three children; the one not named home is skipped.
  ASSERT_EQ(h.size(), 2u);
  // The parser hands attribute values over with their entities; the
  // reader decodes the fields meant to be read as text.
  EXPECT_EQ(h[0].owner, "a&b");
  EXPECT_EQ(h[0].title, "t<x");
  EXPECT_EQ(h[0].time, "1&amp;2");  // unchanged
  EXPECT_EQ(h[0].desc, "d&amp;");   // unchanged
  EXPECT_EQ(h[0].hit, 7);
  EXPECT_EQ(h[0].location.x, 3);
  EXPECT_EQ(h[0].location.y, 4);
  EXPECT_EQ(h[0].location.time, "lt");
  EXPECT_EQ(h[0].location.desc, "ld");
  // An empty attribute and a missing location both read as 0.
  EXPECT_EQ(h[1].hit, 0);
  EXPECT_EQ(h[1].location.x, 0);

  Tree buddies(
      "<buddies begin='3' end='4'>"
      "<buddy type='self' presence='chat' match='9' jid='1' name='n&amp;' sign='s&gt;' "
      "hint='h&amp;' private='0' icon='2' pic='5'/>"
      "<buddy type='buddy' presence='away'/><buddy type='mate' presence='xa'/>"
      "<buddy type='public' presence='dnd'/><buddy type='x' presence='online'/><buddy icon=''/>"
      "</buddies>");
  c.ParseBuddies(buddies.root, 0);
  // With no total in the answer, the 2 equals the size of the range, 4 - 3 + 1, and not the six
  // records that came.
  EXPECT_EQ(Page(c, SOCIAL_BUDDY), "3-4/2");
  auto b = c.AroundBuddies();
  ASSERT_EQ(b.size(), 6u);
  EXPECT_EQ(b[0].type, 0);
  EXPECT_EQ(b[0].presence, 2);
  EXPECT_EQ(b[0].match, 9);
  EXPECT_EQ(b[0].name, "n&");
  EXPECT_EQ(b[0].sign, "s>");
  EXPECT_EQ(b[0].hint, "h&amp;");
  EXPECT_EQ(b[0].priv, 0);
  EXPECT_EQ(b[0].icon, 2);
  EXPECT_EQ(b[0].pic, 5);
  // An unknown or missing type reads as 3, the same as public; an unknown or missing presence
  // reads as 0.
  const int types[] = {0, 1, 2, 3, 3, 3};
  const int presences[] = {2, 3, 4, 5, 0, 0};
  for (size_t i = 0; i < b.size(); ++i) {
    EXPECT_EQ(b[i].type, types[i]) << i;
    EXPECT_EQ(b[i].presence, presences[i]) << i;
  }
  // The last buddy carries only an empty icon, so these are the defaults: private unless told
  // otherwise, and -1 for icon and pic, where 0 could be a real number.
  EXPECT_EQ(b[5].match, 0);
  EXPECT_EQ(b[5].priv, 1);
  EXPECT_EQ(b[5].icon, -1);
  EXPECT_EQ(b[5].pic, -1);

  Tree events("<events><event id='4' owner='o' title='x' schedule='a&amp;b'/></events>");
  c.ParseEvents(events.root, 0);
  ASSERT_EQ(c.AroundEvents().size(), 1u);
  EXPECT_EQ(c.AroundEvents()[0].id, 4);
  EXPECT_EQ(c.AroundEvents()[0].schedule, "a&b");
  Tree ugcs("<ugcs><ugc id='x'/><ugc/></ugcs>");
  c.ParseUgcs(ugcs.root, 1);
  ASSERT_EQ(c.AroundUgcs().size(), 2u);
  EXPECT_EQ(c.AroundUgcs()[1].id, 0);

  // Search type 2 keeps neither records nor paging.
  Tree other("<buddies begin='50' end='60' total='70'><buddy/></buddies>");
  c.ParseBuddies(other.root, 2);
  EXPECT_EQ(Page(c, SOCIAL_BUDDY), "3-4/2");
  EXPECT_EQ(c.AroundBuddies().size(), 6u);

  // Drops the records and also puts the page back to 1-20/20.
  c.InitSocialInfo();
  EXPECT_TRUE(c.AroundBuddies().empty());
  EXPECT_TRUE(c.AroundHomes().empty());
  EXPECT_EQ(Page(c, SOCIAL_BUDDY), "1-20/20");
}

TEST(NevaroAround, ChannelElements) {
  CNevaroClient c;
  c.SetAroundChannels({{1, 20, 40, "food"}, {21, 40, 60, "shop"}});
  // Returns the children InsertPOIChannel adds as text. iks_string with a null stack allocates the
  // text, so it is copied and then freed apart from the tree.
  auto build = [&](std::vector<int> indexes, const char* query) {
    iks* parent = iks_new("around");
    c.InsertPOIChannel(parent, indexes, query);
    char* s = iks_string(nullptr, parent);
    std::string out = s;
    iks_free(s);
    iks_delete(parent);
    return out;
  };
  // A lone -1 stands for every channel and leaves the query out.
  EXPECT_EQ(build({-1}, "q"),
            "<around><channel begin='1' end='20'><category>food</category></channel>"
            "<channel begin='21' end='40'><category>shop</category></channel></around>");
  // Indexes outside the list name nothing.
  EXPECT_EQ(build({1, 5, -3, 0}, "q"),
            "<around><query>q</query><channel begin='21' end='40'><category>shop</category>"
            "</channel><query>q</query><channel begin='1' end='20'><category>food</category>"
            "</channel></around>");
  // A null query adds no query element, though the channel is named by its index.
  EXPECT_EQ(build({0}, nullptr),
            "<around><channel begin='1' end='20'><category>food</category></channel></around>");
}

TEST(NevaroAround, QueryBodiesByKind) {
  ScopedTestClock clock;
  fakes::FakeNevaroService nv;
  nevarotest::RecordingListener listener;
  CNevaroClient c;
  c.SetNevaroServer("127.0.0.1", nv.port());
  c.SetListener(&listener);
  EXPECT_EQ(c.QueryAround(1, 2, 3, 4, SOCIAL_BUDDY, 0), 0);  // not online
  ASSERT_EQ(c.Connect("10001", "secret"), 1);
  // Connect returns before the login is through; a query is accepted only once online.
  ASSERT_TRUE(listener.WaitFor("OnLogin"));

  const std::string decl = "<?xml version='1.0' encoding='utf-8'?>";
  const std::string head = decl + "<around x='10' y='-20' w='30' h='40' search='1'>";
  const std::string buddyPlain = "<buddy begin='1' end='20'><sex>0</sex></buddy>";
  // Kind 7 asks for all four at once, and its children come in the order buddy, home, ugc, event,
  // not in that of kinds 0 to 3.
  struct Case {
    int kind;
    std::string children;
  } cases[] = {
      {0, buddyPlain},
      {1, "<ugc begin='1' end='20'/>"},
      {2, "<event begin='1' end='20'/>"},
      {3, "<home begin='1' end='20'/>"},
      {7, buddyPlain + "<home begin='1' end='20'/><ugc begin='1' end='20'/>"
          "<event begin='1' end='20'/>"},
  };
  // Counts the around requests over the whole test. Waiting for the new count before reading
  // back() keeps the comparison from seeing the previous body.
  size_t n = 0;
  for (const Case& k : cases) {
    ASSERT_EQ(c.QueryAround(10, -20, 30, 40, tag_SocialType(k.kind), 1), 1);
    ASSERT_TRUE(nv.WaitForCount("around", ++n));
    EXPECT_EQ(nv.Records("around").back().body, head + k.children + "</around>") << k.kind;
  }
  // A sex of -1 leaves the sex element out, while the default condition above sends 0.
  c.SetBuddyCondition(-1, 18, 30);
  ASSERT_EQ(c.QueryAround(10, -20, 30, 40, SOCIAL_BUDDY, 1), 1);
  ASSERT_TRUE(nv.WaitForCount("around", ++n));
  EXPECT_EQ(nv.Records("around").back().body,
            head + "<buddy begin='1' end='20'><age>18-30</age></buddy></around>");
  // An upper age of 0 leaves the age element out, although the lower one is 18.
  c.SetBuddyCondition(2, 18, 0);
  ASSERT_EQ(c.QueryAround(10, -20, 30, 40, SOCIAL_BUDDY, 1), 1);
  ASSERT_TRUE(nv.WaitForCount("around", ++n));
  EXPECT_EQ(nv.Records("around").back().body,
            head + "<buddy begin='1' end='20'><sex>2</sex></buddy></around>");
  // The answers are dropped: only the login reached the listener.
  ASSERT_TRUE(testsupport::WaitFor([&] { return c.GetQueueLength() == 0; }));
  EXPECT_EQ(listener.Calls(), std::vector<std::string>{"OnLogin"});
}
