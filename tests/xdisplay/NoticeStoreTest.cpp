// The slide-in notice's picture on a real display: each top-level window
// keeps its picture in memory it shares with the X server (the toolkit's
// backing store, as large as the window). A box that has gone keeps
// nothing: five notices at a login would otherwise hold their stages'
// pictures, their whole slide paths high, for as long as the program runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/session/Globals.h"
#include "app/shell/TitleBox.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qt/QtTestEnv.h"

namespace {

// The memory this process shares with the X server for pictures, in bytes:
// its shared writable mappings of memory files and System V segments.
long SharedPictureBytes() {
  std::ifstream maps("/proc/self/maps");
  long total = 0;
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range, perms, offset, device, inode, path;
    in >> range >> perms >> offset >> device >> inode;
    std::getline(in, path);
    if (perms != "rw-s" || (path.find("memfd:") == std::string::npos && path.find("SYSV") == std::string::npos))
      continue;
    const size_t dash = range.find('-');
    total += long(std::stoul(range.substr(dash + 1), nullptr, 16) - std::stoul(range.substr(0, dash), nullptr, 16));
  }
  return total;
}

class NoticeStore : public ::testing::Test {
 protected:
  // The box of a slot, placed as the main window places it and shown with
  // a contact's online notice.
  CTitleBox& Show(int slot) {
    auto& box = boxes[size_t(slot - 1)];
    if (!box) box = std::make_unique<CTitleBox>();
    EXPECT_TRUE(box->CreateBox());
    const CRect work = GetWorkArea();
    const CRect r = box->ScreenRect();
    box->PlaceAt(work.right - r.Width() - 2, work.bottom - r.Height());
    box->ShowMessage(slot, "3000" + std::to_string(slot) + "@mur/win", 0, "上线了。");
    return *box;
  }
  // Runs the boxes' timers in steps of the clock, and what the display
  // server sends meanwhile, until pred holds (at most a minute of the
  // clock).
  bool RunUntil(const std::function<bool()>& pred) {
    for (int ms = 0; !pred() && ms < 60000; ms += 20) {
      testsupport::RunWindowTimers(clock.clock(), 20);
      PumpUiEvents();
    }
    return pred();
  }
  // Waits (on the wall clock, pumping) until the shared pictures come to
  // `bytes`, or for at most the long wait; what they are then.
  long SettleAt(long bytes) {
    PumpUiUntil([&] { return SharedPictureBytes() == bytes; }, testsupport::kLongWaitMs);
    return SharedPictureBytes();
  }
  // The five boxes shown and at rest: what their own pictures take.
  long ShowAllAtRest() {
    for (int slot = 1; slot <= 5; ++slot) Show(slot);
    if (!RunUntil([&] { return AllAt(2); })) return -1;
    long own = 0;
    for (auto& box : boxes) own += long(box->ScreenRect().Width()) * box->ScreenRect().Height() * 4;
    return own;
  }

  bool AllAt(int phase) {
    for (auto& box : boxes)
      if (box && box->Phase() != phase) return false;
    return true;
  }

  ScopedShellGlobals globals;
  ScopedTestClock clock;
  std::array<std::unique_ptr<CTitleBox>, 5> boxes;
};

TEST_F(NoticeStore, BoxesThatHaveGoneKeepNoPicture) {
  PumpUiEvents();
  const long before = SharedPictureBytes();
  // Painted at rest: each stage's picture, at least its box's size.
  const long own = ShowAllAtRest();
  ASSERT_GE(own, 0) << "the boxes did not come to rest";
  EXPECT_TRUE(PumpUiUntil([&] { return SharedPictureBytes() - before >= own; }, testsupport::kLongWaitMs))
      << "the boxes at rest keep " << (SharedPictureBytes() - before) / 1024 << " KB, their own size is "
      << own / 1024 << " KB";
  // They slide out and go: nothing of them is left shared.
  clock.Advance(10000);
  ASSERT_TRUE(RunUntil([&] { return AllAt(0); }));
  EXPECT_EQ(SettleAt(before), before) << "gone boxes keep " << (SharedPictureBytes() - before) / 1024 << " KB";
  // A box shown again is painted again, and closed goes again without a
  // trace.
  CTitleBox& again = Show(2);
  ASSERT_TRUE(RunUntil([&] { return again.Phase() == 2; }));
  EXPECT_TRUE(PumpUiUntil([&] { return SharedPictureBytes() > before; }, testsupport::kLongWaitMs));
  again.OnCancel();
  EXPECT_EQ(SettleAt(before), before);
}

}  // namespace

namespace {

// A shown box's picture is no larger than what it shows: the box's shared
// picture at rest is its own size (a little more for the server's
// rounding), and its stage, which spans the box's whole slide path (about
// four times the box), keeps none.
TEST_F(NoticeStore, ShownBoxesKeepNoMoreThanTheirOwnPicture) {
  PumpUiEvents();
  const long before = SharedPictureBytes();
  const long own = ShowAllAtRest();
  ASSERT_GE(own, 0) << "the boxes did not come to rest";
  ASSERT_TRUE(PumpUiUntil([&] { return SharedPictureBytes() - before >= own; }, testsupport::kLongWaitMs));
  const long shown = SharedPictureBytes() - before;
  EXPECT_LE(shown, own + own / 4) << "five boxes at rest keep " << shown / 1024 << " KB shared, their own size is "
                                  << own / 1024 << " KB";
  // The display shows each of them whole, as it paints itself (inside its
  // rounded outline), though each slid in from under the screen's edge and
  // past the others.
  const auto shownWhole = [&](CTitleBox& box) {
    const CRect r = box.ScreenRect();
    const QRect inner = QRect(0, 0, r.Width(), r.Height()).adjusted(5, 5, -5, -5);
    const QImage own = box.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(inner);
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, r.left + inner.x(), r.top + inner.y(), inner.width(), inner.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    return own == shown;
  };
  for (auto& box : boxes)
    EXPECT_TRUE(PumpUiUntil([&] { return shownWhole(*box); }, testsupport::kLongWaitMs)) << "slot " << box->Slot();
  QDir().mkpath(QString::fromUtf8(UI_SAMPLE_DIR));
  QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(UI_SAMPLE_DIR "/xdisplay_notices.png"));
  for (auto& box : boxes) box->OnCancel();
}

}  // namespace
