// The main window's received stanzas in slices, without a window: order,
// events behind stanzas, the holds that keep a flood counted until each
// stanza is handled, the end of a session, and a handler that runs a
// slice from within (a modal box).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session/StanzaSlices.h"

namespace {

using shell::StanzaSlices;

iks* Stanza(int n) { return iks_new(("s" + std::to_string(n)).c_str()); }

struct Recorder {
  std::vector<std::string> seen;
  std::function<void(iks*)> Handle() {
    return [this](iks* node) {
      seen.push_back(iks_name(node));
      iks_delete(node);
    };
  }
};

TEST(StanzaSlices, EachSliceEndsOnTimeAndTheRestKeepsItsOrderAndItsHolds) {
  StanzaSlices slices;
  auto hold = std::make_shared<int>(0);
  std::weak_ptr<int> watch = hold;
  EXPECT_TRUE(slices.Take(Stanza(0), hold));  // the first schedules a slice
  EXPECT_FALSE(slices.Take(Stanza(1), nullptr));
  EXPECT_TRUE(slices.Defer([] {}));  // behind the stanzas
  EXPECT_FALSE(slices.Take(Stanza(2), nullptr));
  hold.reset();
  EXPECT_FALSE(watch.expired()) << "a waiting stanza stays counted";

  Recorder r;
  // A slice with no time left still handles one entry, and asks for more.
  EXPECT_TRUE(slices.HandleSlice(r.Handle(), 0));
  EXPECT_EQ(r.seen, (std::vector<std::string>{"s0"}));
  EXPECT_TRUE(watch.expired()) << "a handled stanza no longer counts";
  EXPECT_EQ(slices.Waiting(), 3u);
  EXPECT_FALSE(slices.Take(Stanza(3), nullptr)) << "a slice is scheduled already";
  EXPECT_FALSE(slices.HandleSlice(r.Handle(), 60000));
  EXPECT_EQ(r.seen, (std::vector<std::string>{"s0", "s1", "s2", "s3"}));
  EXPECT_EQ(slices.Waiting(), 0u);
  // Nothing waits: an event is the caller's at once, and the next stanza
  // schedules a slice again.
  EXPECT_FALSE(slices.Defer([] {}));
  EXPECT_TRUE(slices.Take(Stanza(4), nullptr));
}

TEST(StanzaSlices, EventsComeAfterTheStanzasBeforeThemAndOutliveTheSessionsEnd) {
  StanzaSlices slices;
  std::vector<std::string> seen;
  auto hold = std::make_shared<int>(0);
  std::weak_ptr<int> watch = hold;
  slices.Take(Stanza(0), std::move(hold));
  slices.Defer([&] { seen.push_back("lost"); });
  slices.Take(Stanza(1), nullptr);
  // The session ends: its stanzas are freed (and no longer counted); the
  // event that told of it is still told.
  slices.Drop();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(slices.Waiting(), 1u);
  EXPECT_FALSE(slices.HandleSlice([&](iks* node) {
    seen.push_back(iks_name(node));
    iks_delete(node);
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"lost"}));
}

TEST(StanzaSlices, AHandlerThatRunsTheLoopGoesOnWithTheNextStanza) {
  StanzaSlices slices;
  for (int i = 0; i < 4; ++i) slices.Take(Stanza(i), nullptr);
  std::vector<std::string> seen;
  std::function<void(iks*)> handle = [&](iks* node) {
    seen.push_back(iks_name(node));
    iks_delete(node);
    // The first one opens a modal box, whose loop runs the next slice.
    if (seen.size() == 1) slices.HandleSlice(handle, 60000);
  };
  EXPECT_FALSE(slices.HandleSlice(handle, 60000));
  EXPECT_EQ(seen, (std::vector<std::string>{"s0", "s1", "s2", "s3"}));
}

}  // namespace
