// The time bounds of downloads, on the program clock: a body that drips a
// byte now and then (never idle long enough for the no-progress time-out)
// ends at the overall bound, fails and leaves no file; a look at a file's
// name that the server never answers fails after a few seconds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "core/Text.h"
#include "outside/content/Content.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "tests/content/ContentTestUtil.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

using testsupport::TempDir;
using namespace contenttest;

namespace {

// The start of a download's answer: the u16 length of the name, the name.
std::string NamePrefix(const std::string& name) {
  std::string out;
  out.push_back(char(name.size() & 0xFF));
  out.push_back(char(name.size() >> 8));
  return out + name;
}

TEST(ContentBounds, ADrippingDownloadEndsAtTheOverallBoundAndLeavesNoFile) {
  fakes::FakeHttpServer http;
  // The name, then a byte every few milliseconds for ever.
  http.On("GET", "/content/9/1", [](const fakes::HttpRequest&) {
    fakes::HttpReply r;
    r.body = NamePrefix("drip.txt") + "0123456789";
    r.chunked = true;
    r.endless = true;
    r.parts = std::vector<size_t>(r.body.size(), 1);
    r.partDelayMs = 5;
    return r;
  });
  TempDir dir;
  ScopedTestClock clock;
  const std::string target = dir.File("drip");
  {
    CAttachmentManage m;
    m.SetTimeout(24u * 3600 * 1000);  // only the overall bound can end it
    NotifyWindow w;
    w.manager = &m;
    ASSERT_EQ(m.AddAttachment(9, 1, nullptr, w.hwnd, 0), 1);
    ASSERT_EQ(m.Download("127.0.0.1", http.port(), 9, 1, target.c_str(), kKey), 1);
    ASSERT_TRUE(w.loop.PumpUntil([&] { return m.GetAttachmentTransmitLen(9, 1) > 0; }, 10000));
    // Just short of the bound it still runs: more bytes come in.
    clock.Advance(CAttachmentManage::kMaxDownloadMs - 1000);
    const uint32_t seen = m.GetAttachmentTransmitLen(9, 1);
    ASSERT_TRUE(w.loop.PumpUntil([&] { return m.GetAttachmentTransmitLen(9, 1) > seen; }, 10000));
    EXPECT_FALSE(w.Ended());
    EXPECT_TRUE(m.IsAttachmentRunning(9, 1));
    EXPECT_TRUE(FileExists(target + ".part"));
    struct stat st;
    ASSERT_EQ(::stat(AnsiToUtf8(target + ".part").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // At the bound it stops and fails, and the partial file goes.
    clock.Advance(1000);
    ASSERT_TRUE(w.PumpUntilEnded());
    EXPECT_EQ(w.codes.back(), OP_ATTACHMENT_ERROR);
    EXPECT_FALSE(m.IsAttachmentTooLarge(9, 1));
    // The worker tells the end before its thread is through.
    EXPECT_TRUE(w.loop.PumpUntil([&] { return !m.IsAttachmentRunning(9, 1); }, 10000));
    EXPECT_FALSE(FileExists(target));
    EXPECT_FALSE(FileExists(target + ".part"));
  }
}

TEST(ContentBounds, ANameLookTheServerNeverAnswersFailsAfterAFewSeconds) {
  fakes::FakeHttpServer http;
  http.On("GET", "/content/9/2", [](const fakes::HttpRequest&) {
    fakes::HttpReply r;
    r.hang = true;
    return r;
  });
  TempDir dir;
  ScopedTestClock clock;
  CAttachmentManage m;
  NotifyWindow w;
  w.manager = &m;
  ASSERT_EQ(m.AddAttachment(9, 2, nullptr, w.hwnd, 2), 1);
  ASSERT_EQ(m.Download("127.0.0.1", http.port(), 9, 2, "", kKey), 1);
  ASSERT_TRUE(http.WaitForRequests(1));
  ASSERT_TRUE(w.loop.PumpUntil([&] { return !w.codes.empty(); }, 10000));
  EXPECT_FALSE(w.Ended());  // the bound has not passed yet
  clock.Advance(CAttachmentManage::kNameLookMs);
  ASSERT_TRUE(w.PumpUntilEnded());
  EXPECT_EQ(w.codes, (std::vector<int>{OP_ATTACHMENT_BEGIN, OP_ATTACHMENT_ERROR}));
  EXPECT_EQ(m.GetAttachmentFileName(9, 2), "");
  m.CancelTask(9, 2);
}

}  // namespace
