// The settings frame's decisions: the page table and OK's validation round.
#include <gtest/gtest.h>

#include <vector>

#include "app/contacts/settings/SettingsFlow.h"

using namespace settings;

TEST(SettingsFlowTest, ButtonsFollowPageOrderNotMessageOrder) {
  // Pages 5, 6 and 7 have messages 9015, 9013 and 9014. Subtracting the first message would give
  // 9015 - 9008 = 7 for page 5, so the lookup has to go through the table.
  const UINT messages[] = {9008, 9009, 9010, 9011, 9012, 9015, 9013, 9014};
  for (int i = 0; i < kPageCount; ++i) {
    EXPECT_EQ(messages[i], kPages[i].buttonMessage);
    EXPECT_EQ(i, PageOfButtonMessage(messages[i]));
  }
  // The numbers just outside both ends belong to no page and give -1.
  EXPECT_EQ(-1, PageOfButtonMessage(9007));
  EXPECT_EQ(-1, PageOfButtonMessage(9016));
}

TEST(SettingsFlowTest, ValidationStopsAtTheFirstRefusal) {
  struct Case {
    std::vector<int> answers;  // per page; -1: no window
    int refused;
    std::vector<int> asked;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, -1, {0, 1, 2, 3, 4, 5, 6, 7}},
      {{0, 0, 0, 0, 0, 0, 1, 0}, 6, {0, 1, 2, 3, 4, 5, 6}},
      {{1, 0, 0, 0, 0, 0, 1, 0}, 0, {0}},
      {{-1, 0, -1, 0, -1, 0, -1, 0}, -1, {1, 3, 5, 7}},
      {{-1, -1, -1, -1, -1, -1, -1, 1}, 7, {7}},
  };
  for (const auto& c : cases) {
    std::vector<int> asked;
    // The first callback says whether a page has a window, the second asks it. Pages marked -1 are
    // skipped and count as no refusal.
    const int refused = ValidatePagesInOrder(
        [&](int i) { return c.answers[size_t(i)] >= 0; },
        [&](int i) {
          asked.push_back(i);
          return c.answers[size_t(i)];
        });
    EXPECT_EQ(c.refused, refused);
    EXPECT_EQ(c.asked, asked);
  }
}
