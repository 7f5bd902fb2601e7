// The slide-in notice's waits on the program clock: a box at rest wakes the
// program once, when it must slide out; boxes sliding at the same time step
// on the same 20 ms beats, each at its own pace (slot k moves 2k pixels a
// step), so five of them wake the program once a step.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "app/session/Globals.h"
#include "app/shell/TitleBox.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "platform/Clock.h"
#include "tests/support/qt/QtTestEnv.h"

namespace {

const CRect kWork(0, 40, 1024, 740);

class NoticeTimers : public ::testing::Test {
 protected:
  void SetUp() override { SetWorkAreaOverride(&kWork); }
  void TearDown() override {
    for (auto& box : boxes) box.reset();
    SetWorkAreaOverride(nullptr);
  }
  // The box of a slot, placed as the main window places it and shown with a
  // contact's online notice.
  CTitleBox& Show(int slot) {
    auto& box = boxes[size_t(slot - 1)];
    if (!box) box = std::make_unique<CTitleBox>();
    EXPECT_TRUE(box->CreateBox());
    const CRect r = box->ScreenRect();
    box->PlaceAt(kWork.right - r.Width() - 2, kWork.bottom - r.Height());
    box->ShowMessage(slot, "3000" + std::to_string(slot) + "@mur/win", 0, "上线了。");
    return *box;
  }
  // Runs the timers in steps of the clock until pred holds (at most a
  // minute of the clock); the wake-ups on the way.
  uint64_t RunUntil(const std::function<bool()>& pred) {
    uint64_t woken = 0;
    for (int ms = 0; !pred() && ms < 60000; ms += 20) woken += testsupport::RunWindowTimers(clock.clock(), 20);
    EXPECT_TRUE(pred());
    return woken;
  }

  ScopedShellGlobals globals;
  ScopedTestClock clock;
  std::array<std::unique_ptr<CTitleBox>, 5> boxes;
};

TEST_F(NoticeTimers, ARestingBoxWakesTheProgramOnceWhenItMustSlideOut) {
  CTitleBox& box = Show(1);
  RunUntil([&] { return box.Phase() == 2; });
  // Its one wait: the end of its stay, counted from its arrival.
  const uint64_t due = NextTimerWakeMs();
  ASSERT_LE(due - clock.clock().NowMs(), uint64_t(box.StayMs()));
  ASSERT_GT(due - clock.clock().NowMs(), uint64_t(box.StayMs() - 20));
  EXPECT_EQ(testsupport::RunWindowTimers(clock.clock(), due - 1 - clock.clock().NowMs()), 0u);
  EXPECT_EQ(box.Phase(), 2);
  EXPECT_EQ(testsupport::RunWindowTimers(clock.clock(), 1), 1u);
  EXPECT_EQ(box.Phase(), 3);
  RunUntil([&] { return box.Phase() == 0; });
  EXPECT_EQ(NextTimerWakeMs(), UINT64_MAX);
}

TEST_F(NoticeTimers, BoxesSlidingTogetherWakeTheProgramOnceAStep) {
  // Shown a few milliseconds apart, as contacts come online at a login.
  for (int slot = 1; slot <= 5; ++slot) {
    Show(slot);
    clock.Advance(7);
  }
  auto all = [this](int phase) {
    for (auto& box : boxes)
      if (box->Phase() != phase) return false;
    return true;
  };
  // Ten steps: one wake-up each for all of them, and each box still
  // sliding moves 2 x slot pixels a step (slot 1 has risen its two steps).
  testsupport::RunWindowTimers(clock.clock(), 40);
  std::array<int, 5> tops{};
  for (int slot = 1; slot <= 5; ++slot) tops[size_t(slot - 1)] = boxes[size_t(slot - 1)]->ScreenRect().top;
  EXPECT_EQ(boxes[0]->Phase(), 2);
  EXPECT_EQ(testsupport::RunWindowTimers(clock.clock(), 200), 10u);
  for (int slot = 2; slot <= 5; ++slot)
    EXPECT_EQ(tops[size_t(slot - 1)] - boxes[size_t(slot - 1)]->ScreenRect().top, 2 * slot * 10) << slot;
  // Slot 5 rises four boxes high at 10 pixels a step.
  const int h = boxes[4]->height();
  EXPECT_LE(RunUntil([&] { return all(2); }), uint64_t((4 * h + 4) / 10 + 2));
  // All five standing: nothing wakes the program until the first stay ends.
  const uint64_t now = clock.clock().NowMs();
  const uint64_t firstEnd = NextTimerWakeMs();
  ASSERT_GT(firstEnd, now + 5000);
  EXPECT_EQ(testsupport::RunWindowTimers(clock.clock(), firstEnd - 1 - now), 0u);
  // Then five stays end and the boxes slide out, sharing the steps: at
  // most a wake-up a step and one per stay.
  const uint64_t from = clock.clock().NowMs();
  const uint64_t out = RunUntil([&] { return all(0); });
  EXPECT_GE(out, uint64_t(h / 4));
  EXPECT_LE(out, (clock.clock().NowMs() - from) / 20 + 5);
}

}  // namespace
