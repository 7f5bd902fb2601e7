// The chat-window registry and the pending list.
#include <gtest/gtest.h>

#include "app/session/MessageViewList.h"
#include "app/session/PendingMsgList.h"
#include "tests/shell/RecordingNeighbours.h"
#include "tests/support/ChatHostDouble.h"

using shelltest::CallLog;
using shelltest::RecordingFrame;
using shelltest::RecordingView;

namespace {

struct RegistryTest : ::testing::Test {
  // The session's pending list, which a window that goes is dropped from.
  testsupport::ChatHostDouble host;
  // Runs after the body's locals, its views included, have been destroyed, so CloseAll counts on
  // destroyed views having left the registry, as the group test checks.
  void TearDown() override {
    host.windows.CloseAll();
  }
};

TEST_F(RegistryTest, FindMatchesFullOrBareAsTheResourceRulesSay) {
  CMessageViewList list;
  RecordingView a("a", nullptr), room("room", nullptr);
  list.Add("10001@mur/A", &a, kRegistryChat);
  list.Add("club@conference.mur/me", &room, kRegistryChat);

  struct Case {
    const char* jid;
    int kind;
    int full;
    IMessageView* want;
  } cases[] = {
      {"10001@mur/A", 6, 1, &a},
      {"10001@mur", 6, 1, &a},   // an empty resource matches any
      {"10001@mur/B", 6, 1, nullptr},
      {"10001@mur/B", 6, 0, &a},  // bare match
      {"10001@mur", 8, 1, nullptr},  // another kind
      {"club@conference.mur", 6, 1, nullptr},  // resources count on the room domain
      {"club@conference.mur/other", 6, 0, &room},
  };
  for (const Case& c : cases) EXPECT_EQ(list.Find(c.jid, c.kind, c.full), c.want) << c.jid;

  // No duplicates; Remove takes the entry of that kind only.
  RecordingView b("b", nullptr);
  // The empty resource matches the entry for /A, so this counts as a duplicate and b is not taken:
  // the two entries are still a and room.
  list.Add("10001@mur", &b, kRegistryChat);
  EXPECT_EQ(list.GetCount(), 2u);
  list.Remove("10001@mur/A", kRegistryService);
  EXPECT_EQ(list.GetCount(), 2u);
  list.Remove("10001@mur/A", kRegistryChat);
  EXPECT_EQ(list.Find("10001@mur", kRegistryChat, 0), nullptr);
}

TEST_F(RegistryTest, GroupsMatchAsSetsAndDestroyedViewsAreForgotten) {
  // Held by pointer so that the test can destroy the view partway through and look at the registry
  // afterwards.
  auto a = std::make_unique<RecordingView>("a", nullptr);
  host.windows.AddGroup({"1@mur", "2@mur", "3@mur"}, a.get());
  EXPECT_EQ(host.windows.FindGroup({"3@mur", "1@mur", "2@mur"}), a.get());
  EXPECT_EQ(host.windows.FindGroup({"1@mur", "2@mur"}), nullptr);
  EXPECT_EQ(host.windows.FindGroup({"1@mur", "2@mur", "4@mur"}), nullptr);
  // Equal sets are registered once.
  RecordingView other("o", nullptr);
  host.windows.AddGroup({"2@mur", "3@mur", "1@mur"}, &other);
  EXPECT_EQ(host.windows.GetGroupCount(), 1u);

  host.windows.Add("5@mur", a.get(), kRegistryChat);
  host.pending.AddSession(a.get(), 7);
  host.pending.AddJid("5@mur", 8, kRegistryChat);
  // Destroying the view takes its group, its entry for 5@mur and its pending session entry with
  // it. The pending entry made by address stays, as it is tied to no window, which is why its
  // window reads as null.
  a.reset();
  EXPECT_EQ(host.windows.GetGroupCount(), 0u);
  EXPECT_EQ(host.windows.GetCount(), 0u);
  ASSERT_EQ(host.pending.GetCount(), 1);
  EXPECT_EQ(host.pending.GetWindowAt(0), nullptr);
}

TEST_F(RegistryTest, BroadcastsReachEveryViewOnceAndCloseAllPostsClose) {
  QueueDispatcher loop;
  RecordingFrame fa(&loop), fb(&loop);
  CallLog log;
  RecordingView a("a", &log, fa.hwnd), b("b", &log, fb.hwnd);
  host.windows.Add("1@mur", &a, kRegistryChat);
  // a is now registered under two kinds, yet each broadcast below reaches it once and its frame
  // gets one close request.
  host.windows.Add("1@mur", &a, kRegistryService);
  host.windows.AddGroup({"1@mur", "2@mur"}, &b);

  host.windows.SetAllAudioBusy(1);
  ViewMessageRecord r;
  r.ID = 42;
  host.windows.UpdateMediaItemAll(r);
  EXPECT_EQ(log, (CallLog{"a: SetAudioBusy 1", "b: SetAudioBusy 1", "a: UpdateMediaItem 42",
                          "b: UpdateMediaItem 42"}));

  // The registry is empty at once, while the frames hear of it only when the loop is pumped; the
  // request carries 3 in wParam, which RecordingFrame stores.
  host.windows.CloseAll();
  EXPECT_EQ(host.windows.GetCount() + host.windows.GetGroupCount(), 0u);
  EXPECT_TRUE(fa.requests.empty());  // posted, never sent
  loop.PumpPending();
  EXPECT_EQ(fa.requests, std::vector<int>{3});
  EXPECT_EQ(fb.requests, std::vector<int>{3});
}

TEST_F(RegistryTest, PendingEntriesMergeByJidAndKindButNeverForServices) {
  CPendingMsgList p;
  // The three merge into entry 0, whose ids span 9 to 15 although 9 came after 11. The services'
  // 20, 21 and 22 stay apart as entries 1 to 3.
  p.AddJid("1@mur", 11, kRegistryChat);
  p.AddJid("1@mur", 9, kRegistryChat);
  p.AddJid("1@mur", 15, kRegistryChat);
  for (int id : {20, 21, 22}) p.AddJid("service@mur", id, kRegistryService);
  ASSERT_EQ(p.GetCount(), 4);
  EXPECT_EQ(p.GetFirstIdAt(0), 9);
  EXPECT_EQ(p.GetLastIdAt(0), 15);
  EXPECT_EQ(p.GetTypeAt(0), kRegistryChat);
  EXPECT_EQ(p.GetFirstIdAt(3), 22);
  EXPECT_EQ(p.FindJid("1@mur/res", kRegistryChat), 0);
  EXPECT_EQ(p.FindJid("1@mur", kRegistryService), -1);
  // Three entries fit and the first, index 1, is returned.
  EXPECT_EQ(p.FindJid("service@mur", kRegistryService), 1);

  // Out of range.
  for (int i : {-1, 4}) {
    // With four entries, -1 and 4 lie just outside the valid indexes 0 to 3.
    EXPECT_EQ(p.GetWindowAt(i), nullptr);
    EXPECT_TRUE(p.GetJidAt(i).IsEmpty());
    EXPECT_EQ(p.GetTypeAt(i), -1);
    EXPECT_EQ(p.GetFirstIdAt(i), -1);
    EXPECT_EQ(p.GetLastIdAt(i), -1);
  }
  // A session entry needs a window.
  p.AddSession(nullptr, 5);
  EXPECT_EQ(p.GetCount(), 4);
}

TEST_F(RegistryTest, RemovingAnEntryMarksExactlyItsOwnRecordsRead) {
  CPendingMsgList p;
  std::vector<int> marked;
  p.SetReadMarker([&](int id) { marked.push_back(id); });
  RecordingView group("g", nullptr);

  // Records of two conversations interleave; an error message (id 0) and an
  // unstored record (-1) widen nothing.
  p.AddSession(&group, 10);
  p.AddJid("1@mur", 11, kRegistryChat);
  p.AddSession(&group, 12);
  p.AddJid("1@mur", 0, kRegistryChat);
  p.AddJid("1@mur", -1, kRegistryChat);
  p.AddJid("1@mur", 13, kRegistryChat);
  p.AddJid("2@mur", 0, kRegistryChat);

  EXPECT_EQ(p.GetFirstIdAt(1), 11);
  EXPECT_EQ(p.GetLastIdAt(1), 13);
  EXPECT_EQ(p.GetFirstIdAt(2), -1);  // only an unstored record

  p.RemoveBySession(&group);
  // The group's ids are 10 and 12 and those of 1@mur are 11 and 13, so marking the whole span from
  // first to last would also mark 11 with the group. The entry has to know its ids one by one.
  EXPECT_EQ(marked, (std::vector<int>{10, 12}));
  marked.clear();
  p.RemoveByJid("1@mur/x", kRegistryService);  // other kind: nothing
  EXPECT_TRUE(marked.empty());
  p.RemoveByJid("1@mur", kRegistryChat);
  EXPECT_EQ(marked, (std::vector<int>{11, 13}));
  marked.clear();
  // The entry of 2@mur has no stored id, so its first and last are both -1 and that pair finds it.
  // It goes away without a mark.
  p.RemoveByPair(-1, -1);
  EXPECT_TRUE(marked.empty());
  EXPECT_EQ(p.GetCount(), 0);

  p.AddJid("s@mur", 30, kRegistryService);
  p.AddJid("s@mur", 31, kRegistryService);
  // Two entries share the address and kind, so the id pair is what picks out one of them.
  p.RemoveByPair(31, 31);
  EXPECT_EQ(marked, std::vector<int>{31});
  ASSERT_EQ(p.GetCount(), 1);
  // Clear leaves the records unread.
  marked.clear();
  p.Clear();
  EXPECT_TRUE(marked.empty());
  EXPECT_EQ(p.GetCount(), 0);
}

}  // namespace
