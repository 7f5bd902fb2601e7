// The session's voice channel: who may take it, what it remembers while
// held, and which waiting voice record plays next.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/session/VoiceState.h"

namespace {

// The handle is a number cast to the pointer type, with no window behind it; the tests only pass
// it on and compare it.
HWND Wnd(uintptr_t n) { return reinterpret_cast<HWND>(n); }

// Doubles as the mark for a free channel: rows with this holder skip the setup Take.
const HWND kNone = nullptr;
const HWND kA = Wnd(1);
const HWND kB = Wnd(2);

TEST(VoiceState, OnlyAFreeChannelIsTakenAndOnlyItsHolderOwnsIt) {
  struct Case {
    const char* name;
    HWND holder;  // kNone: free
    int holderRecord;
    HWND taker;
    int record;
    bool taken;
    // A refused Take must change nothing: with kB holding record 5, kA asking for 7 gets false,
    // and kB still owns the channel with 5 active.
    HWND ownerAfter;
    int activeAfter;
  } cases[] = {
      {"free: a view takes it to play a record", kNone, -1, kA, 7, true, kA, 7},
      {"free: a view takes it to record", kNone, -1, kA, -1, true, kA, -1},
      {"held by another view: refused", kB, 5, kA, 7, false, kB, 5},
      {"held by the same view: refused", kA, 5, kA, 7, false, kA, 5},
      {"held while recording: refused", kB, -1, kA, 7, false, kB, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceState voice;
    if (c.holder) ASSERT_TRUE(voice.Take(c.holder, c.holderRecord));
    EXPECT_EQ(voice.Take(c.taker, c.record), c.taken);
    EXPECT_EQ(voice.ActiveRecord(), c.activeAfter);
    EXPECT_FALSE(voice.IsFree());
    EXPECT_TRUE(voice.IsOwner(c.ownerAfter));
    // Asks about the other of the two windows, so kB when kA is expected to own it.
    EXPECT_FALSE(voice.IsOwner(c.ownerAfter == kA ? kB : kA));
    EXPECT_FALSE(voice.IsOwner(kNone));
  }
  // A free channel has no owner, not even a null window.
  VoiceState free;
  EXPECT_TRUE(free.IsFree());
  EXPECT_FALSE(free.IsOwner(kNone));
  EXPECT_FALSE(free.IsOwner(kA));
  EXPECT_EQ(free.ActiveRecord(), -1);
}

TEST(VoiceState, FreeingTellsTheRecordThatWasActive) {
  VoiceState voice;
  EXPECT_EQ(voice.Free(), -1);  // nothing held
  ASSERT_TRUE(voice.Take(kA));
  // Take was given no record, so the number arrives while the channel is held, and Free then hands
  // back 41.
  voice.SetActiveRecord(41);  // the recording is stored
  EXPECT_EQ(voice.ActiveRecord(), 41);
  EXPECT_EQ(voice.Free(), 41);
  EXPECT_TRUE(voice.IsFree());
  EXPECT_EQ(voice.ActiveRecord(), -1);
  EXPECT_EQ(voice.Free(), -1);
  // Freed, another view takes it.
  EXPECT_TRUE(voice.Take(kB, 9));
  EXPECT_TRUE(voice.IsOwner(kB));
}

TEST(VoiceState, WaitingRecordsPlayOldestFirstAndOnlyOnAFreeChannel) {
  struct Case {
    const char* name;
    HWND holder;
    std::vector<int> waiting;
    // The optional keeps nothing to play apart from record -1, which is a real entry in the last
    // row.
    std::optional<int> next;
    std::vector<int> left;
  } cases[] = {
      {"free, nothing waits", kNone, {}, std::nullopt, {}},
      {"free: the oldest goes first", kNone, {4, 5, 6}, 4, {5, 6}},
      {"free: the last one", kNone, {6}, 6, {}},
      {"held: everything keeps waiting", kA, {4, 5}, std::nullopt, {4, 5}},
      {"held, nothing waits", kA, {}, std::nullopt, {}},
      {"a record the store gave no number still takes its turn", kNone, {-1, 5}, -1, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceState voice;
    // Record 3 is in no waiting list, so an active record mistaken for a waiting one would show.
    if (c.holder) ASSERT_TRUE(voice.Take(c.holder, 3));
    for (int id : c.waiting) voice.Queue(id);
    EXPECT_EQ(voice.Waiting(), c.waiting);
    EXPECT_EQ(voice.TakeNextToPlay(), c.next);
    EXPECT_EQ(voice.Waiting(), c.left);
    // Taking the next one leaves the channel as it was: the window that
    // plays the record takes it.
    EXPECT_EQ(voice.IsFree(), c.holder == kNone);
    // In the free rows this asks about a null window, which must not count as owner.
    EXPECT_EQ(voice.IsOwner(c.holder), c.holder != kNone);
  }
}

TEST(VoiceState, ClearingTheWaitingRecordsLeavesTheChannelToItsHolder) {
  VoiceState voice;
  ASSERT_TRUE(voice.Take(kA, 8));
  voice.Queue(4);
  voice.Queue(5);
  voice.ClearWaiting();
  EXPECT_TRUE(voice.Waiting().empty());
  EXPECT_TRUE(voice.IsOwner(kA));
  EXPECT_EQ(voice.ActiveRecord(), 8);
  EXPECT_EQ(voice.Free(), 8);
  // Asked only after Free, because a held channel gives nullopt even with records waiting and
  // would not prove the queue empty.
  EXPECT_EQ(voice.TakeNextToPlay(), std::nullopt);
}

}  // namespace
