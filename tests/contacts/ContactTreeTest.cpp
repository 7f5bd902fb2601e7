// The contact trees' model without a window: group paths, the order of
// groups and contacts, counts and labels, updates, renaming rules and what
// they send, and the pure choices of the drawing (icons, tips, titles).
// The roster is filled by the stanzas the service would send; what the tree
// sends is read from the channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/contacts/ContactTree.h"
#include "tests/roster/RosterTestUtil.h"

namespace {

using contacts::ContactTree;
using rostertest::TempDir;
using rostertest::TestClient;
using rostertest::U8;

// A tree model with no window.
class PlainTree : public TreeModel {
 public:
  PlainTree() { SetModelClientSize(200, 400); }
  LRESULT OnTreeEvent(TreeEvent&) override { return 0; }
};

const std::map<std::string, int> kIcons = {{"GroupOpen", 1},   {"GroupClose", 2},  {"mur-offline", 3},
                                           {"mur-online", 4},  {"mur-away", 5},    {"mur-busy", 6},
                                           {"Stranger", 7},    {"Blacklist", 8}};

class ContactTreeTest : public ::testing::Test {
 protected:
  ContactTreeTest()
      : model(tree, client.roster,
              ContactTree::Hooks{[](const char* name) {
                                   const auto it = kIcons.find(name);
                                   return it == kIcons.end() ? -1 : it->second;
                                 },
                                 [this](const std::string& text) { warnings.push_back(text); },
                                 [this](const std::string&) { ++nickRefreshes; }}) {}

  // The roster answer of the service, items as UTF-8 XML.
  void LoadRoster(const std::string& items) {
    ASSERT_EQ(client.roster.DownloadRoster(dir.path().c_str()), 1);
    client.Feed("<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster' version='1'>" + items +
                "</query></iq>");
    client.channel.Take();
  }
  void Online(const std::string& user, const std::string& show = std::string()) {
    client.Feed("<presence from='" + user + "@mur/win'>" + (show.empty() ? "" : "<show>" + show + "</show>") +
                "</presence>");
  }
  void Offline(const std::string& user) {
    client.Feed("<presence type='unavailable' from='" + user + "@mur/win'/>");
  }
  // The tree as text: one line per row, indented by level, every row shown.
  std::string Dump(HTREEITEM parent = TVI_ROOT, int level = 0) {
    std::string out;
    for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c)) {
      out += std::string(size_t(level) * 2, ' ') + tree.GetItemText(c) + "\n";
      out += Dump(c, level + 1);
    }
    return out;
  }
  DWORD IdOf(const char* jid) {
    const int index = client.roster.Find(jid, 0);
    return index < 0 ? 0 : client.roster.GetID(index);
  }
  HTREEITEM GroupLine(const std::string& name, HTREEITEM parent = nullptr) {
    for (HTREEITEM c = tree.GetChildItem(parent ? parent : TVI_ROOT); c; c = tree.GetNextSiblingItem(c))
      if (model.IsLooseGroup(c) && model.GroupName(c) == name) return c;
    return nullptr;
  }

  TempDir dir;
  TestClient client;
  PlainTree tree;
  std::vector<std::string> warnings;
  int nickRefreshes = 0;
  ContactTree model;
};

TEST_F(ContactTreeTest, GroupPathsNestReserveAndPutOtherLast) {
  LoadRoster(U8(u8"<item jid='a@mur' name='甲' subscription='both'><group>A/B</group></item>"
                u8"<item jid='b@mur' name='乙' subscription='both'><group>A</group></item>"
                u8"<item jid='c@mur' name='丙' subscription='to'></item>"
                u8"<item jid='d@mur' name='丁' subscription='both'><group>MSN</group></item>"
                u8"<item jid='e@mur' name='戊' subscription='both'><group>A//C/</group></item>"
                u8"<item jid='f@mur' name='己' subscription='from'><group>Hidden</group></item>"
                u8"<item jid='g@mur' name='庚' subscription='none'><group>Hidden</group></item>"));
  model.LoadRoster();
  // "其他" holds the contact without a group and sorts last; "A/B" nests B
  // in A, where the contact of "A" alone also lands; "A//C/" is A, C and an
  // empty last part, "其他" inside C. Contacts that are not listed (from,
  // none) are left out.
  EXPECT_EQ(Dump(), "A (0/3)\n"
                    "  B (0/1)\n"
                    "    甲\n"
                    "  C (0/1)\n"
                    "    其他 (0/1)\n"
                    "      戊\n"
                    "  乙\n"
                    "MSN (0/1)\n"
                    "  丁\n"
                    "其他 (0/1)\n"
                    "  丙\n");
  HTREEITEM a = GroupLine("A");
  HTREEITEM msn = GroupLine("MSN");
  ASSERT_TRUE(a && msn);
  EXPECT_EQ(tree.GetItemData(a), contacts::kGroupData);
  EXPECT_EQ(tree.GetItemData(msn), contacts::kReservedGroupData);
  EXPECT_TRUE(model.IsStrictGroup(GroupLine("其他")));
  EXPECT_FALSE(model.IsStrictGroup(msn));
  // A group made under a reserved one is of the third kind; neither is
  // strict, so its contacts are contacts only in the loose sense.
  HTREEITEM sub = model.GetGroupPath(nullptr, "MSN/work");
  EXPECT_EQ(tree.GetItemData(sub), contacts::kReservedSubgroupData);
  HTREEITEM d = model.FindItemByData(nullptr, IdOf("d@mur"));
  EXPECT_TRUE(model.IsContactItem(d, false));
  EXPECT_FALSE(model.IsContactItem(d, true));
  EXPECT_EQ(model.GroupPath(model.FindItemByData(nullptr, IdOf("a@mur"))), "A/B");
  std::vector<std::string> names;
  model.CollectGroupNames(&names, nullptr);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "其他"}));
  model.CollectGroupNames(&names, "A");
  EXPECT_EQ(names, std::vector<std::string>{"其他"});
  // Groups show the collapsed pair.
  int image = 0, selected = 0;
  tree.GetItemImage(a, image, selected);
  EXPECT_EQ(image, 2);
  EXPECT_EQ(selected, 1);
}

TEST_F(ContactTreeTest, OnlineByGbkOrderThenOfflineAndCountsInLabelsAndTitles) {
  LoadRoster(U8(u8"<item jid='z@mur' name='张三' subscription='both'><group>好友</group></item>"
                u8"<item jid='l@mur' name='李四' subscription='both'><group>好友</group></item>"
                u8"<item jid='w@mur' name='王五' subscription='both'><group>好友</group></item>"
                u8"<item jid='x@mur' subscription='both'><group>好友</group></item>"
                u8"<item jid='y@mur' name='阿' subscription='both'><group>同事</group></item>"));
  Online("z");
  Online("l", "away");  // away counts as online
  Online("y", "dnd");
  model.LoadRoster();
  // In GBK 李 comes before 张 (unlike their Unicode order); offline after,
  // by name (x has no nickname: its user part).
  // Groups by their GBK bytes too: 好友 (BA C3) before 同事 (CD AC).
  EXPECT_EQ(Dump(), "好友 (2/4)\n"
                    "  李四\n"
                    "  张三\n"
                    "  x\n"
                    "  王五\n"
                    "同事 (1/1)\n"
                    "  阿\n");
  int total = 0, online = 0;
  model.GetCounts(&total, &online);
  EXPECT_EQ(total, 5);
  EXPECT_EQ(online, 3);
  int image = 0, selected = 0;
  tree.GetItemImage(model.FindItemByData(nullptr, IdOf("l@mur")), image, selected);
  EXPECT_EQ(image, kIcons.at("mur-away"));
  tree.GetItemImage(model.FindItemByData(nullptr, IdOf("y@mur")), image, selected);
  EXPECT_EQ(image, kIcons.at("mur-busy"));

  EXPECT_EQ(contacts::PaneTitle(0, 5, 12), "  我的联系人(5/12)");
  EXPECT_EQ(contacts::PaneTitle(0, 0, 0), "  我的联系人(0/0)");
  EXPECT_EQ(contacts::PaneTitle(1, 0, 3), "  陌生人(3)");
  EXPECT_EQ(contacts::PaneTitle(2, 0, 0), "  黑名单(0)");
  EXPECT_EQ(contacts::PaneTitle(3, 0, 2), "  服务(2)");
  EXPECT_EQ(contacts::PaneTitle(4, 0, 2), "");

  // Groups compare equal, so a sort of many groups is a valid ordering and
  // keeps their order.
  for (const char* g : {"d", "c", "b"}) model.GetGroupPath(nullptr, g);
  model.SortAll();
  std::string top;
  for (HTREEITEM c = tree.GetChildItem(TVI_ROOT); c; c = tree.GetNextSiblingItem(c))
    top += model.GroupName(c) + ",";
  EXPECT_EQ(top, "b,c,d,好友,同事,");
  EXPECT_EQ(model.CompareItems(contacts::kGroupData, contacts::kReservedGroupData), 0);
}

TEST_F(ContactTreeTest, UpdatesMoveContactsAndOnlineOnlyDropsTheOffline) {
  LoadRoster(U8(u8"<item jid='a@mur' name='甲' subscription='both'><group>G1</group></item>"
                u8"<item jid='b@mur' name='乙' subscription='both'><group>G1</group></item>"));
  Online("a");
  model.LoadRoster();
  const DWORD a = IdOf("a@mur");
  tree.SelectItem(model.FindItemByData(nullptr, a));
  // The server moves 甲 to G2: the line goes there, G1 stays with its count.
  client.Feed(U8(u8"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='a@mur' name='甲' "
                 u8"subscription='both'><group>G2</group></item></query></iq>"));
  model.UpdateContact(a);
  EXPECT_EQ(Dump(), "G1 (0/1)\n  乙\nG2 (1/1)\n  甲\n");
  EXPECT_EQ(tree.GetSelectedItem(), model.FindItemByData(nullptr, a)) << "the caret follows the line";
  EXPECT_TRUE(tree.GetItemState(GroupLine("G2"), TVIS_EXPANDED));

  model.SetOnlineOnly(true);
  model.LoadRoster();
  EXPECT_EQ(Dump(), "G2 (1/1)\n  甲\n");
  Offline("a");
  model.UpdateContact(a);
  EXPECT_EQ(Dump(), "G2 (0/0)\n");
  // An id the roster no longer lists leaves nothing behind.
  model.SetOnlineOnly(false);
  model.LoadRoster();
  client.Feed("<iq type='set'><query xmlns='jabber:iq:roster'><item jid='b@mur' subscription='remove'/>"
              "</query></iq>");
  model.UpdateContact(IdOf("b@mur"));
  EXPECT_EQ(model.FindItemByData(nullptr, IdOf("b@mur")), nullptr);
}

// A push of many contacts onto a roster of many groups: the pushed lines go
// to the places a whole load gives them (new groups among the old ones,
// equal names in the roster's order, online before offline, the labels
// counted), and every other line and group stays the line it was.
TEST_F(ContactTreeTest, APushPlacesItsLinesAsAWholeLoadWouldAndKeepsTheOthers) {
  std::string items;
  for (int g = 0; g < 40; g += 2)
    for (int c = 0; c < 3; ++c)
      items += "<item jid='u" + std::to_string(g) + "_" + std::to_string(c) + "@mur' name='n" + std::to_string(c) +
               "' subscription='both'><group>G" + std::to_string(100 + g) + "</group></item>";
  LoadRoster(items);
  Online("u0_1");
  Online("u2_2");
  model.LoadRoster();
  HTREEITEM keptGroup = GroupLine("G110");
  HTREEITEM keptLine = model.FindItemByData(nullptr, IdOf("u10_1@mur"));
  ASSERT_TRUE(keptGroup && keptLine);
  tree.Expand(keptGroup, TVE_EXPAND);

  std::string push = "<iq type='set'><query xmlns='jabber:iq:roster'>";
  std::vector<std::string> jids;
  for (int g = 1; g < 41; g += 3) {  // new groups between the old ones, and into old ones
    for (int c = 0; c < 2; ++c) {
      const std::string jid = "p" + std::to_string(g) + "_" + std::to_string(c) + "@mur";
      jids.push_back(jid);
      push += "<item jid='" + jid + "' name='n" + std::to_string(c) + "' subscription='both'><group>G" +
              std::to_string(100 + g) + "</group></item>";
    }
  }
  jids.push_back("u2_0@mur");  // moved to another group
  push += "<item jid='u2_0@mur' name='n9' subscription='both'><group>G104</group></item>";
  jids.push_back("u4_1@mur");  // gone
  push += "<item jid='u4_1@mur' subscription='remove'/>";
  jids.push_back("q@mur");  // a contact without a group, and one not listed
  push += "<item jid='q@mur' name='q' subscription='to'/><item jid='r@mur' name='r' subscription='from'/>";
  jids.push_back("r@mur");
  push += "</query></iq>";
  std::vector<DWORD> ids;
  for (const std::string& jid : jids) ids.push_back(IdOf(jid.c_str()));
  const DWORD gone = ids[ids.size() - 3];
  client.Feed(push);
  Online("p4_1");
  for (const std::string& jid : jids) ids.push_back(IdOf(jid.c_str()));
  ids.erase(std::remove(ids.begin(), ids.end(), DWORD(0)), ids.end());
  ASSERT_NE(gone, 0u);
  model.UpdateContacts(ids);

  auto dump = [&] {
    std::string out;
    std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM parent, int level) {
      for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c)) {
        out += std::string(size_t(level) * 2, ' ') + tree.GetItemText(c) + " #" +
               std::to_string(tree.GetItemData(c)) + "\n";
        walk(c, level + 1);
      }
    };
    walk(TVI_ROOT, 0);
    return out;
  };
  const std::string pushed = dump();
  EXPECT_EQ(GroupLine("G110"), keptGroup);
  EXPECT_EQ(model.FindItemByData(nullptr, IdOf("u10_1@mur")), keptLine);
  EXPECT_TRUE(tree.GetItemState(keptGroup, TVIS_EXPANDED));
  EXPECT_EQ(model.FindItemByData(nullptr, gone), nullptr);
  // Two old lines, one moved in, two pushed (one of them online).
  EXPECT_NE(pushed.find("G104 (1/5)"), std::string::npos) << pushed;
  model.LoadRoster();
  EXPECT_EQ(pushed, dump());
}

TEST_F(ContactTreeTest, ContactsThatLeaveAndComeInOnePushAreFoundAtTheirNewPlaces) {
  LoadRoster(U8(u8"<item jid='a@mur' name='甲' subscription='both'><group>G</group></item>"
                u8"<item jid='b@mur' name='乙' subscription='both'><group>G</group></item>"
                u8"<item jid='c@mur' name='丙' subscription='both'><group>G</group></item>"));
  model.LoadRoster();
  const DWORD a = IdOf("a@mur"), b = IdOf("b@mur");
  // One push takes 甲 out and brings 丁 in: the roster keeps its size, every
  // index behind 甲 moves, and 丁 has an id the tree has never seen.
  client.Feed(U8(u8"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='a@mur' subscription='remove'/>"
                 u8"<item jid='d@mur' name='丁' subscription='both'><group>G</group></item></query></iq>"));
  const DWORD d = IdOf("d@mur");
  ASSERT_NE(d, 0u);
  model.UpdateContact(d);
  model.UpdateContact(a);
  Online("b");
  model.UpdateContact(b);
  EXPECT_EQ(Dump(), "G (1/3)\n  乙\n  丙\n  丁\n");  // offline by GBK: 丙 (B1 FB), 丁 (B6 A1)
  EXPECT_EQ(model.RosterIndex(a), -1);
  EXPECT_EQ(model.RosterIndex(b), client.roster.Find("b@mur", 0));
  EXPECT_EQ(model.GetItemJid(model.FindItemByData(nullptr, d), false), "d@mur");
  EXPECT_EQ(model.GetItemJid(model.FindItemByData(nullptr, b), true), "b@mur/win");

  // A new download clears the store: the ids start again, each naming the
  // item that now holds it.
  LoadRoster(U8(u8"<item jid='e@mur' name='戊' subscription='both'><group>G</group></item>"));
  model.LoadRoster();
  EXPECT_EQ(Dump(), "G (0/1)\n  戊\n");
  EXPECT_EQ(model.GetItemJid(model.FindItemByData(nullptr, IdOf("e@mur")), false), "e@mur");
  EXPECT_EQ(model.RosterIndex(d), -1);
}

TEST_F(ContactTreeTest, EachUpdateLeavesWhatAFullReloadWouldShow) {
  // A single contact's update places its line and corrects the labels
  // without recounting; after every step the tree must read exactly as a
  // fresh load of the same roster (order, labels), also after a log-off
  // turned every line offline.
  LoadRoster(U8(u8"<item jid='z@mur' name='张三' subscription='both'><group>好友</group></item>"
                u8"<item jid='l@mur' name='李四' subscription='both'><group>好友</group></item>"
                u8"<item jid='w@mur' name='王五' subscription='both'><group>好友/同学</group></item>"
                u8"<item jid='x@mur' subscription='both'><group>好友</group></item>"
                u8"<item jid='y@mur' name='李四' subscription='both'></item>"));
  model.LoadRoster();
  PlainTree fresh;
  ContactTree reference(fresh, client.roster, ContactTree::Hooks{});
  auto dumpOf = [](TreeModel& t) {
    std::function<std::string(HTREEITEM, int)> dump = [&](HTREEITEM parent, int level) {
      std::string out;
      for (HTREEITEM c = t.GetChildItem(parent); c; c = t.GetNextSiblingItem(c))
        out += std::string(size_t(level) * 2, ' ') + t.GetItemText(c) + "\n" + dump(c, level + 1);
      return out;
    };
    return dump(TVI_ROOT, 0);
  };
  const struct {
    const char* step;
    std::function<void()> change;
    const char* jid;
  } steps[] = {
      {"online", [&] { Online("l"); }, "l@mur"},
      {"online in a subgroup", [&] { Online("w", "away"); }, "w@mur"},
      {"a second with the same name", [&] { Online("y"); }, "y@mur"},
      {"offline again", [&] { Offline("l"); }, "l@mur"},
      {"log-off", [&] { model.Reset(); Offline("w"); Offline("y"); }, nullptr},
      {"online after the log-off", [&] { Online("z"); }, "z@mur"},
      {"moved into a new nested group",
       [&] {
         client.Feed(U8(u8"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='z@mur' name='张三' "
                        u8"subscription='both'><group>好友/同学/旧</group></item></query></iq>"));
       },
       "z@mur"},
      {"renamed", [&] {
         client.Feed(U8(u8"<iq type='set'><query xmlns='jabber:iq:roster'><item jid='x@mur' name='阿' "
                        u8"subscription='both'><group>好友</group></item></query></iq>"));
       },
       "x@mur"},
  };
  for (const auto& s : steps) {
    s.change();
    if (s.jid) model.UpdateContact(IdOf(s.jid));
    reference.LoadRoster();
    EXPECT_EQ(Dump(), dumpOf(fresh)) << s.step;
  }
}

// Rosters larger than the first range of roster ids: every contact has a
// line, the online ones stay after their presence updated them, and no id
// falls among the strangers', rooms' or services' ids.
// Each size is a test of its own, so each has the whole time limit of one
// (the largest takes a minute under the sanitizers on a quiet machine).
struct LargeRoster {
  int contacts;
  int onlineEvery;  // every n-th contact comes online
};
void PrintTo(const LargeRoster& c, std::ostream* os) { *os << c.contacts << " contacts"; }
class LargeRosterTest : public ContactTreeTest, public ::testing::WithParamInterface<LargeRoster> {};

TEST_P(LargeRosterTest, KeepsEveryContactOnline) {
  const LargeRoster& c = GetParam();
  TestClient client;
  PlainTree tree;
  ContactTree model(tree, client.roster, ContactTree::Hooks{});
  ASSERT_EQ(client.roster.DownloadRoster(dir.path().c_str()), 1);
  auto user = [](int i) { return std::to_string(10000000 + i); };
  std::string answer = "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster' version='1'>";
  for (int i = 0; i < c.contacts; ++i)
    answer += "<item jid='" + user(i) + "@mur' subscription='both'><group>g" + std::to_string(i % 200) +
              "</group></item>";
  client.Feed(answer + "</query></iq>");
  ASSERT_EQ(client.roster.GetSize(), c.contacts);
  model.LoadRoster();
  // What the main window does for each presence.
  int online = 0;
  for (int i = 0; i < c.contacts; i += c.onlineEvery, ++online) {
    client.Feed("<presence from='" + user(i) + "@mur/win'/>");
    model.UpdateContact(client.roster.GetID(i));
  }
  int total = 0, shownOnline = 0;
  model.GetCounts(&total, &shownOnline);
  EXPECT_EQ(total, c.contacts);
  EXPECT_EQ(shownOnline, online);
  const DWORD stranger = client.roster.AddStranger("stranger@mur");
  for (int i = 0; i < c.contacts; ++i) {
    const DWORD id = client.roster.GetID(i);
    ASSERT_TRUE(IsRosterId(id) && id != stranger && !IsServiceId(id)) << i;
    ASSERT_TRUE(id < g_id_special || id >= g_id_user_high) << i;
    ASSERT_NE(model.FindItemByData(nullptr, id), nullptr) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(ContactTreeTest, LargeRosterTest,
                         ::testing::Values(LargeRoster{40000, 1}, LargeRoster{70000, 2}),
                         [](const ::testing::TestParamInfo<LargeRoster>& info) {
                           return std::to_string(info.param.contacts);
                         });

// A load of many groups: each group line stands in the group order (GBK
// bytes, "其他" last) whatever order the roster holds them in, each is found
// again by its name, and each counts its own contacts.
TEST_F(ContactTreeTest, ManyGroupsStandInOrderAndAreFoundByName) {
  std::vector<std::string> names;
  for (int i = 0; i < 1500; ++i) names.push_back("g" + std::to_string(i * 7919 % 1500));
  names.push_back("");  // 其他
  std::string items;
  for (size_t i = 0; i < names.size(); ++i)
    for (int k = 0; k < 2; ++k)
      items += "<item jid='" + std::to_string(2 * i + size_t(k)) + "@mur' subscription='both'><group>" + names[i] +
               "</group></item>";
  LoadRoster(items);
  model.LoadRoster();
  std::vector<std::string> shown;
  for (HTREEITEM c = tree.GetChildItem(TVI_ROOT); c; c = tree.GetNextSiblingItem(c)) {
    shown.push_back(model.GroupName(c));
    ASSERT_EQ(tree.GetItemText(c), shown.back() + " (0/2)");
  }
  std::vector<std::string> want(names.begin(), names.end() - 1);
  std::sort(want.begin(), want.end());
  want.push_back("其他");
  ASSERT_EQ(shown, want);
  const UINT count = tree.GetCount();
  for (HTREEITEM c = tree.GetChildItem(TVI_ROOT); c; c = tree.GetNextSiblingItem(c))
    ASSERT_EQ(model.GetGroupPath(nullptr, model.GroupName(c)), c);
  EXPECT_EQ(tree.GetCount(), count) << "nothing made anew";
  // A new group goes in its place among them.
  HTREEITEM added = model.GetGroupPath(nullptr, "g1000a");
  EXPECT_EQ(model.GroupName(tree.GetPrevSiblingItem(added)), "g1000");
  EXPECT_EQ(model.GroupName(tree.GetNextSiblingItem(added)), "g1001");
}

// Whatever befell the tree (groups made in any order and at any depth,
// empty groups renamed in place out of order or to a name a sibling has,
// group lines deleted as the user's commands delete them, the user's new
// group, a reload), a group is found as the walk over its parent's
// children finds it (the first of that name in tree order) and a new one
// stands where that walk puts it.
TEST_F(ContactTreeTest, GroupsAreFoundAndPlacedAsTheWalkDoesAfterAnyChange) {
  LoadRoster(U8(u8"<item jid='a@mur' name='甲' subscription='both'><group>a</group></item>"
                u8"<item jid='b@mur' name='乙' subscription='both'><group>好友/同事</group></item>"
                u8"<item jid='c@mur' name='丙' subscription='both'></item>"));
  model.LoadRoster();
  auto walkFind = [&](HTREEITEM parent, const std::string& name) -> HTREEITEM {
    for (HTREEITEM c = tree.GetChildItem(parent ? parent : TVI_ROOT); c; c = tree.GetNextSiblingItem(c))
      if (model.IsLooseGroup(c) && model.GroupName(c) == name) return c;
    return nullptr;
  };
  // The line a new group goes after (null: first).
  auto walkPlace = [&](HTREEITEM parent, const std::string& name) -> HTREEITEM {
    HTREEITEM after = nullptr;
    for (HTREEITEM c = tree.GetChildItem(parent ? parent : TVI_ROOT); c && model.IsLooseGroup(c);
         c = tree.GetNextSiblingItem(c)) {
      if (contacts::CompareGroupNames(model.GroupName(c), name) > 0) break;
      after = c;
    }
    return after;
  };
  auto allGroups = [&] {
    std::vector<HTREEITEM> groups;
    for (HTREEITEM c = tree.GetRootItem(); c; c = tree.GetNextItemInOrder(c))
      if (model.IsLooseGroup(c)) groups.push_back(c);
    return groups;
  };
  const std::vector<std::string> names = {"a", "b", "c", "a b", "z", "其他", "MSN", "好友", "同事", "新组", "新组1"};
  std::mt19937 random(20261217);
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    const std::vector<HTREEITEM> groups = allGroups();
    const HTREEITEM someGroup = groups.empty() ? nullptr : groups[random() % groups.size()];
    const HTREEITEM parent = random() % 3 == 0 ? nullptr : someGroup;
    const std::string& name = names[random() % names.size()];
    switch (random() % 10) {
      case 6:  // renamed: in place when empty, else the line goes
        if (someGroup) model.OnEndRename(someGroup, name.c_str());
        break;
      case 7:  // deleted ("删除组", a network going offline)
        if (someGroup) tree.DeleteItem(someGroup);
        break;
      case 8: {  // "新建组"
        std::string free = "新组";
        for (int n = 1; walkFind(nullptr, free); ++n) free = "新组" + std::to_string(n);
        ASSERT_EQ(model.MakeNewGroupName(), free);
        HTREEITEM last = nullptr;
        for (HTREEITEM c = tree.GetRootItem(); c && model.IsLooseGroup(c); c = tree.GetNextSiblingItem(c)) last = c;
        HTREEITEM added = model.AddNewGroup(free);
        ASSERT_EQ(tree.GetPrevSiblingItem(added), last);
        break;
      }
      case 9:
        if (random() % 25 == 0) model.LoadRoster();
        break;
      default: {
        const HTREEITEM found = walkFind(parent, name);
        const HTREEITEM after = found ? nullptr : walkPlace(parent, name);
        const UINT before = tree.GetCount();
        const HTREEITEM got = model.GetGroupPath(parent, name);
        if (found) {
          ASSERT_EQ(got, found);
          ASSERT_EQ(tree.GetCount(), before);
        } else {
          ASSERT_EQ(tree.GetCount(), before + 1);
          ASSERT_EQ(tree.GetParentItem(got), parent);
          ASSERT_EQ(tree.GetPrevSiblingItem(got), after);
          ASSERT_EQ(model.GroupName(got), name);
        }
      }
    }
  }
}

TEST_F(ContactTreeTest, ResetKeepsLinesOfflineAndNetworkGroupsGoByGateway) {
  LoadRoster(U8(u8"<item jid='a@mur' name='甲' subscription='both'><group>G</group></item>"
                u8"<item jid='m@msn.mur' name='m' subscription='both'><group>msn</group></item>"));
  Online("a");
  model.LoadRoster();
  model.Reset();
  EXPECT_EQ(Dump(), "G (0/1)\n  甲\nmsn (0/1)\n  m\n");
  int image = 0, selected = 0;
  tree.GetItemImage(model.FindItemByData(nullptr, IdOf("a@mur")), image, selected);
  EXPECT_EQ(image, kIcons.at("mur-offline"));

  model.RemoveNetworkGroup("jud.mur");  // not a gateway: nothing changes
  EXPECT_NE(GroupLine("msn"), nullptr);
  model.RemoveNetworkGroup("MSN.MUR");
  EXPECT_EQ(GroupLine("msn"), nullptr);
  EXPECT_EQ(Dump(), "G (1/1)\n  甲\n") << "recounted from the roster";
}

TEST_F(ContactTreeTest, StrangersAndBlacklistLines) {
  model.AddStranger("s1");
  model.AddStranger("s1");
  model.AddStranger("s2");
  EXPECT_EQ(Dump(), "s1\ns2\n");
  EXPECT_EQ(model.GetItemJid(tree.GetRootItem(), true), "s1@mur");
  model.RemoveStranger("s1");
  EXPECT_EQ(Dump(), "s2\n");
  int total = 0, online = 0;
  model.GetCounts(&total, &online);
  EXPECT_EQ(total, 1);
  EXPECT_EQ(tree.GetItemData(tree.GetRootItem()), contacts::kStrangerData);
}

TEST_F(ContactTreeTest, RenamingGroupsAndContacts) {
  LoadRoster(U8(u8"<item jid='a@mur' name='甲' subscription='both'><group>朋友</group></item>"
                u8"<item jid='b@mur' name='乙' subscription='both'><group>朋友/大学</group></item>"
                u8"<item jid='c@mur' name='丙' subscription='both'><group>家人</group></item>"));
  model.LoadRoster();
  HTREEITEM friends = GroupLine("朋友");
  // Refused: a "/", a reserved name in any letter case, a name in use.
  EXPECT_FALSE(model.OnEndRename(friends, "a/b"));
  EXPECT_FALSE(model.OnEndRename(friends, "qQ"));
  EXPECT_FALSE(model.OnEndRename(friends, "家人"));
  EXPECT_EQ(warnings, (std::vector<std::string>{"联系人分组名称中不能包含非法字符'/'",
                                                "联系人分组名称 qQ 被系统保留，请重新选择一个分组名称",
                                                "联系人分组名称 家人 已被使用，请重新选择一个分组名称"}));
  EXPECT_TRUE(client.channel.Take().empty());
  EXPECT_TRUE(model.OnEndRename(friends, "朋友")) << "unchanged";

  // A nested group's contacts move to the full path of the new name.
  HTREEITEM college = GroupLine("大学", friends);
  ASSERT_NE(college, nullptr);
  EXPECT_TRUE(model.OnEndRename(college, "中学"));
  std::vector<std::string> sent = client.channel.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find(U8(u8"<group>朋友/中学</group>")), std::string::npos) << sent[0];
  EXPECT_EQ(GroupLine("大学", friends), nullptr) << "the line goes; the push brings the contact back";

  // An empty group only changes its label.
  HTREEITEM empty = model.GetGroupPath(nullptr, "空");
  EXPECT_TRUE(model.OnEndRename(empty, "新的"));
  EXPECT_EQ(tree.GetItemText(empty), "新的 (0/0)");
  EXPECT_TRUE(client.channel.Take().empty());

  // A contact: a new name is fixed and sent; a cleared one is reset and the
  // vCard asked for, after the main window was told to take its nickname.
  HTREEITEM c = model.FindItemByData(nullptr, IdOf("c@mur"));
  EXPECT_TRUE(model.OnEndRename(c, "小丙"));
  sent = client.channel.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find(U8(u8"name='小丙'")), std::string::npos) << sent[0];
  EXPECT_EQ(client.roster.GetFixName(client.roster.Find("c@mur", 0)), 1);
  EXPECT_TRUE(model.OnEndRename(c, nullptr));
  EXPECT_EQ(nickRefreshes, 1);
  sent = client.channel.Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].find("jabber:iq:roster"), std::string::npos) << sent[0];
  EXPECT_NE(sent[1].find("vcard-temp"), std::string::npos) << sent[1];
  EXPECT_EQ(client.roster.GetFixName(client.roster.Find("c@mur", 0)), 0);
  EXPECT_TRUE(model.OnEndRename(GroupLine("家人"), nullptr)) << "a group keeps its label";
}

TEST_F(ContactTreeTest, NewGroupNamesAndOddNames) {
  EXPECT_EQ(model.MakeNewGroupName(), "新组");
  model.GetGroupPath(nullptr, "新组");
  model.GetGroupPath(nullptr, "新组1");
  EXPECT_EQ(model.MakeNewGroupName(), "新组2");
  // Names with blanks and parentheses keep their group names.
  HTREEITEM odd = model.GetGroupPath(nullptr, "A (x) b");
  model.GetCounts(nullptr, nullptr);
  EXPECT_EQ(tree.GetItemText(odd), "A (x) b (0/0)");
  EXPECT_EQ(model.GroupName(odd), "A (x) b");
  EXPECT_EQ(model.GetGroupPath(nullptr, "A (x) b"), odd);
}

TEST(ContactDrawingChoices, DistanceClientAndStatusPictures) {
  const struct {
    double metres;
    const char* icon;
  } distances[] = {{1999, "Shoes"},         {2000, "Bicycles"},      {19999, "Bicycles"},
                   {20000, "Automotive"},   {499999, "Automotive"},  {500000, "Aircraft"},
                   {4999999, "Aircraft"},   {5000000, "Earth"}};
  for (const auto& d : distances) EXPECT_EQ(contacts::DistanceIconName(d.metres), d.icon) << d.metres;
  EXPECT_EQ(contacts::DistanceTip(999), "距离约小于1公里");
  EXPECT_EQ(contacts::DistanceTip(1500), "距离约1公里");
  EXPECT_EQ(contacts::DistanceTip(23999.9), "距离约23公里");

  const struct {
    const char* resource;
    const char* icon;
  } clients[] = {{"WIN", "pc-audio"}, {"s60", "phone-audio"}, {"SPN", "phone-audio"}, {"PPC", "phone-audio"},
                 {"plm", "phone"},    {"MURphone", "phone"},  {"mu", ""},             {"", ""},
                 {"linux", ""}};
  for (const auto& c : clients) EXPECT_EQ(contacts::ClientIconName(c.resource), c.icon) << c.resource;

  // Face, overlay and photo by show state, face index and photo key (ten
  // faces, the last the offline one).
  const struct {
    int show, face, picKey;
    int wantFace, wantOverlay;
    bool wantPhoto;
  } pictures[] = {{1, 3, 0, 3, -1, false}, {1, 12, 0, 0, -1, false}, {2, -1, 5, 0, -1, true},
                  {0, 3, 5, 9, -1, false}, {3, 4, 0, 4, 0, false},   {4, 4, 1, 4, 0, true},
                  {5, 2, 1, 2, 1, true},   {7, 2, 0, 2, -1, false}};
  for (const auto& c : pictures) {
    const contacts::LinePicture p = contacts::ChooseLinePicture(c.show, c.face, 10, c.picKey);
    EXPECT_EQ(p.face, c.wantFace) << c.show << " " << c.face;
    EXPECT_EQ(p.overlay, c.wantOverlay) << c.show;
    EXPECT_EQ(p.photo, c.wantPhoto) << c.show << " " << c.picKey;
  }

  EXPECT_EQ(contacts::StatusImageName(0), "mur-offline");
  EXPECT_EQ(contacts::StatusImageName(2), "mur-online");
  EXPECT_EQ(contacts::StatusImageName(4), "mur-busy");
  EXPECT_EQ(contacts::StatusImageName(9), "mur-");

  // Cut at a character boundary: never half a double-byte character.
  const std::string text = "ab中文";
  EXPECT_EQ(contacts::CutAtCharacter(text, 3), "ab");
  EXPECT_EQ(contacts::CutAtCharacter(text, 4), "ab中");
  EXPECT_EQ(contacts::CutAtCharacter(text, 100), text);
}

}  // namespace
