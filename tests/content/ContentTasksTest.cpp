// The attachment library's tasks over their life: a picture task asked
// again (the photo service's retry comes from the end notice itself), a
// transfer handed to another window, and transfers through an HTTP proxy.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/Socket.h"
#include "outside/content/Content.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "tests/content/ContentTestUtil.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/support/TestSupport.h"

using fakes::TransferFault;
using testsupport::TempDir;
using namespace contenttest;

namespace {

// Asks a failed task again from inside its end notice, as the photo service
// does, with the address the test put in place meanwhile.
class RetryingRecorder : public Recorder {
 public:
  void OnDownFileNotify(unsigned code, void* data) override {
    Recorder::OnDownFileNotify(code, data);
    const uint16_t task = *static_cast<uint16_t*>(data);
    if (code != OP_ATTACHMENT_ERROR || task != retryTask || retried) return;
    retried = true;
    added = manager->AddTask(task, retryAddress.c_str(), 0);
    started = manager->DownloadPicture(task, retryPath.c_str());
  }
  uint16_t retryTask = 0;
  std::string retryAddress, retryPath;
  std::atomic<bool> retried{false};
  std::atomic<int> added{-1}, started{-1};
};

TEST(ContentPictures, AnEndedTaskIsAskedAgainFromItsOwnEndNotice) {
  fakes::FakeTransferServer server;
  const std::string photo = RandomBytes(30000, 11);
  server.SetPhoto("late", 48, photo);
  TempDir dir;
  RetryingRecorder rec;
  CAttachmentManage m;
  rec.manager = &m;
  m.SetResponser(&rec);
  m.SetAttachType(eAttachPicture);

  rec.retryTask = 7;
  rec.retryAddress = server.PhotoUrl() + "?JID=late&DIM=48";
  rec.retryPath = dir.File("late.pic");
  ASSERT_EQ(m.AddTask(7, (server.PhotoUrl() + "?JID=missing&DIM=48").c_str(), 0), 1);
  ASSERT_EQ(m.DownloadPicture(7, dir.File("missing.pic").c_str()), 1);
  ASSERT_TRUE(testsupport::WaitFor([&] { return rec.Ends(7).size() == 5 || rec.started == 0; }));
  EXPECT_EQ(rec.added, 1);
  EXPECT_EQ(rec.started, 1);
  EXPECT_EQ(rec.Ends(7), (std::vector<int>{1, 5, 1, 3, 4}));
  EXPECT_EQ(testsupport::ReadFile(dir.File("late.pic")), photo);
  EXPECT_EQ(m.GetAttachmentFileName(uint16_t(7)), dir.File("late.pic"));
  EXPECT_EQ(m.GetAttachmentTransmitTotalLen(uint16_t(7)), photo.size());
  EXPECT_FALSE(FileExists(dir.File("missing.pic")));
}

TEST(ContentPictures, ARunningTaskIsNotReplacedAndAnUnwritableFileFails) {
  fakes::FakeTransferServer server;
  server.SetPhoto("a", 48, RandomBytes(1000));
  TempDir dir;
  Recorder rec;
  CAttachmentManage m;
  rec.manager = &m;
  m.SetResponser(&rec);
  m.SetAttachType(eAttachPicture);

  server.HoldPhotos(true);
  const std::string url = server.PhotoUrl() + "?JID=a&DIM=48";
  ASSERT_EQ(m.AddTask(3, url.c_str(), 0), 1);
  ASSERT_EQ(m.DownloadPicture(3, dir.File("a.pic").c_str()), 1);
  ASSERT_TRUE(server.http().WaitForRequests(1));
  EXPECT_EQ(m.AddTask(3, url.c_str(), 0), 0) << "the running download keeps its task";
  EXPECT_EQ(m.AddTask(4, "", 0), 0) << "no address";
  EXPECT_EQ(m.DownloadPicture(3, ""), 0) << "no file";
  EXPECT_EQ(m.GetAttachmentTransmitTotalLen(uint16_t(99)), 0u);
  EXPECT_EQ(m.GetAttachmentFileName(uint16_t(99)), "");
  server.HoldPhotos(false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return rec.Finished(3); }));
  EXPECT_EQ(rec.Ends(3), (std::vector<int>{1, 3, 4}));

  // A registered task that never started is replaced at once.
  ASSERT_EQ(m.AddTask(5, (server.PhotoUrl() + "?JID=none&DIM=48").c_str(), 0), 1);
  ASSERT_EQ(m.AddTask(5, url.c_str(), 0), 1);
  // The file cannot be made: the download ends in failure, nothing is left.
  const std::string unwritable = dir.File("no-such-folder/a.pic");
  ASSERT_EQ(m.DownloadPicture(5, unwritable.c_str()), 1);
  ASSERT_TRUE(testsupport::WaitFor([&] { return rec.Finished(5); }));
  EXPECT_EQ(rec.Ends(5), (std::vector<int>{1, 5}));
  EXPECT_FALSE(FileExists(unwritable));
  EXPECT_EQ(server.PhotoRequests("none"), 0);
}

TEST(ContentAttachments, NoticesGoToTheWindowTheTransferIsHandedTo) {
  fakes::FakeTransferServer server;
  TempDir dir;
  server.Put("content", 21, 1, kKey, "s", RandomBytes(5000));
  server.SetFault("content", 21, 1, TransferFault::Stall);
  TestClock clock;
  SetProgramClock(&clock);
  {
    CAttachmentManage m;
    m.SetTimeout(30000);
    NotifyWindow first, second;
    ASSERT_EQ(m.AddAttachment(21, 1, nullptr, first.hwnd, 0), 1);
    ASSERT_EQ(m.Download("127.0.0.1", server.port(), 21, 1, dir.File("s").c_str(), kKey), 1);
    ASSERT_TRUE(server.http().WaitForRequests(1));
    const int index = m.FindAttachment(21, 1);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(m.GetAttachmentData(index), nullptr) << "registered without a tile";
    EXPECT_EQ(m.GetAttachmentData(1), nullptr);
    EXPECT_EQ(m.GetAttachmentData(-1), nullptr);
    m.SetAttachmentNotifyWnd(5, second.hwnd);  // no such transfer: nothing moves
    m.SetAttachmentNotifyWnd(index, second.hwnd);
    uint32_t session = 0;
    uint16_t message = 0;
    EXPECT_EQ(m.FindAttachmentLoading(second.hwnd, &session, &message, 0), index);
    EXPECT_EQ(m.FindAttachmentLoading(first.hwnd, &session, &message, 0), -1);
    first.loop.PumpPending();
    const size_t before = first.codes.size();
    // The stalled transfer times out: its failure reaches the new window.
    ASSERT_TRUE(
        testsupport::AdvanceUntil(clock, [&] { return second.Ended(); }, 1000, 120000, &second.loop));
    EXPECT_EQ(second.codes.back(), OP_ATTACHMENT_ERROR);
    first.loop.PumpPending();
    EXPECT_EQ(first.codes.size(), before);
  }
  SetProgramClock(nullptr);
}

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  Socket s;
  if (!s.Create(SOCK_STREAM_TYPE) || !s.Bind("127.0.0.1", 0)) return 0;
  return s.LocalPort();
}

TEST(ContentAttachments, TransfersGoThroughTheProxyWithItsCredentialsUntilItIsRemoved) {
  fakes::FakeTransferServer server;
  TempDir dir;
  const std::string bytes = RandomBytes(70000, 5);
  server.Put("content", 31, 1, kKey, "p.bin", bytes);
  server.Put("content", 31, 2, kKey, "p.bin", bytes);
  server.Put("content", 31, 3, kKey, "p.bin", bytes);
  server.http().RequireProxyAuth("user", "pass word");
  // The servers named in the calls are not there: only the proxy answers.
  const int away = ClosedPort();
  ASSERT_GT(away, 0);

  CAttachmentManage m;
  auto download = [&](uint16_t message) {
    NotifyWindow w;
    w.manager = &m;
    EXPECT_EQ(m.AddAttachment(31, message, nullptr, w.hwnd, 0), 1);
    const std::string target = dir.File("in" + std::to_string(message));
    EXPECT_EQ(m.Download("127.0.0.1", away, 31, message, target.c_str(), kKey), 1);
    EXPECT_TRUE(w.PumpUntilEnded());
    return w.Ends();
  };

  m.SetProxy(1, "127.0.0.1", server.port(), "user", "pass word");
  EXPECT_EQ(download(1), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(testsupport::ReadFile(dir.File("in1")), bytes);
  const std::vector<fakes::HttpRequest> seen = server.http().Requests();
  ASSERT_FALSE(seen.empty());
  const fakes::HttpRequest& last = seen.back();
  EXPECT_TRUE(last.absoluteTarget);
  EXPECT_EQ(last.target.rfind("http://127.0.0.1:" + std::to_string(away) + "/content/31/1", 0), 0u)
      << last.target;

  // Wrong credentials: the proxy refuses, the transfer fails.
  m.SetProxy(1, "127.0.0.1", server.port(), "user", "wrong");
  EXPECT_EQ(download(2), (std::vector<int>{1, 5}));
  EXPECT_FALSE(FileExists(dir.File("in2")));

  // Any other kind removes the proxy: the named server is asked, and is not there.
  const size_t asked = server.http().RequestCount();
  m.SetProxy(0, "127.0.0.1", server.port(), "user", "pass word");
  EXPECT_EQ(download(3), (std::vector<int>{1, 5}));
  EXPECT_EQ(server.http().RequestCount(), asked);
}

}  // namespace
