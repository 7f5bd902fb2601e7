// The roster's parts on their own, where the client's stanzas do not reach
// every decision: the store's index through removals and duplicate ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xmpp/RosterStore.h"

namespace {

XMPPRosterItem Item(const char* jid, DWORD id, const char* subscribe) {
  XMPPRosterItem item;
  item.jid = CJabberID(jid);
  item.id = id;
  item.subscribe = subscribe;
  return item;
}

std::vector<int> Bare(RosterStore& store, const char* bare) {
  const std::vector<int>* found = store.FindBare(bare);
  return found ? *found : std::vector<int>{};
}

// Look-ups before and after the first item leaves: positions behind it move
// down, and a roster id held twice is found at its next holder.
TEST(RosterStoreIndex, LookUpsThroughARemovalAndDuplicateIds) {
  RosterStore store;
  store.Append(Item("a@mur/r1", 300, "both"));
  store.Append(Item("a@mur/r2", 301, "none"));
  store.Append(Item("b@mur", 300, "to"));
  store.Append(Item("c@mur", 302, "from"));

  struct Case {
    const char* name;
    int (*find)(RosterStore&);
    int before, after;  // the answer before and after Erase(0)
  };
  const Case cases[] = {
      {"full address", [](RosterStore& s) { return s.Find(CJabberID("a@mur/r2"), 0); }, 1, 0},
      {"bare address: first of its resources", [](RosterStore& s) { return s.Find(CJabberID("a@mur"), 0); }, 0, 0},
      {"inactive first match", [](RosterStore& s) { return s.Find(CJabberID("a@mur/r2"), 1); }, -1, -1},
      {"active first match", [](RosterStore& s) { return s.Find(CJabberID("b@mur"), 1); }, 2, 1},
      {"id held twice", [](RosterStore& s) { return s.Find(DWORD(300), 0); }, 0, 1},
      {"id of an inactive item", [](RosterStore& s) { return s.Find(DWORD(302), 1); }, -1, -1},
      {"id of an item behind", [](RosterStore& s) { return s.Find(DWORD(302), 0); }, 3, 2},
      {"unknown id", [](RosterStore& s) { return s.Find(DWORD(999), 0); }, -1, -1},
      {"user part", [](RosterStore& s) { return s.FindByUser("c", 0); }, 3, 2},
      {"user part, inactive", [](RosterStore& s) { return s.FindByUser("c", 1); }, -1, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.find(store), c.before) << c.name;
  EXPECT_EQ(Bare(store, "a@mur"), (std::vector<int>{0, 1}));

  store.Erase(0);
  for (const Case& c : cases) EXPECT_EQ(c.find(store), c.after) << c.name << " (after the removal)";
  EXPECT_EQ(Bare(store, "a@mur"), (std::vector<int>{0}));
  EXPECT_EQ(Bare(store, "x@mur"), std::vector<int>{});

  // Added after the removal: indexed with the rest.
  store.Append(Item("d@mur", store.NextItemId(), "both"));
  EXPECT_EQ(store.Find(CJabberID("d@mur"), 1), 3);
  EXPECT_EQ(store.Find(DWORD(g_id_user), 0), 3);

  store.Clear();
  EXPECT_EQ(store.Size(), 0);
  EXPECT_EQ(store.Find(DWORD(302), 0), -1);
  EXPECT_EQ(store.NextItemId(), g_id_user);
}

TEST(RosterStoreIndex, ActiveMeansSubscribedOneWayOrBoth) {
  const struct {
    const char* subscribe;
    bool inactive;
  } cases[] = {{"none", true}, {"from", true}, {"remove", true}, {"to", false}, {"both", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(RosterStore::Inactive(c.subscribe), c.inactive) << c.subscribe;
}

}  // namespace
