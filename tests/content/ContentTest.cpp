// The attachment library against the fake transfer server: pictures with
// their notice order, attachments up and down, faults, cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/Text.h"
#include "outside/content/Content.h"
#include "platform/Path.h"
#include "platform/Clock.h"
#include "platform/QueueDispatcher.h"
#include "tests/content/ContentTestUtil.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadState.h"

using fakes::TransferFault;
using testsupport::TempDir;
using namespace contenttest;

namespace {

// Three picture tasks run on one manager and end in three ways: "ok" is served whole, "missing"
// was never given to the server, and "cut" breaks off midway. Both failures read the same to the
// responser, 1 then 5; the success tells 1, 3, 4.
TEST(ContentPictures, NoticesForSuccessNotFoundAndACutTransfer) {
  fakes::FakeTransferServer server;
  const std::string photo = RandomBytes(40000);
  server.SetPhoto("ok", 48, photo);
  server.SetPhoto("cut", 48, photo);
  server.SetPhotoFault("cut", TransferFault::Cut);
  TempDir dir;
  // The recorder stands outside the block so that it outlives m, which keeps a pointer to it
  // through SetResponser.
  Recorder rec;
  {
    CAttachmentManage m;
    rec.manager = &m;
    m.SetResponser(&rec);
    m.SetAttachType(eAttachPicture);
    struct Case {
      uint16_t task;
      const char* jid;
      std::vector<int> ends;
    } cases[] = {
        {101, "ok", {1, 3, 4}},
        {102, "missing", {1, 5}},
        {103, "cut", {1, 5}},
    };
    // All three tasks are started before the first wait, so their notices may interleave. That is
    // why the order is compared per task and not over the whole record.
    for (const Case& c : cases) {
      ASSERT_EQ(m.AddTask(c.task, (server.PhotoUrl() + "?JID=" + c.jid + "&DIM=48").c_str(), 0), 1);
      ASSERT_EQ(m.DownloadPicture(c.task, dir.File(std::string(c.jid) + ".pic").c_str()), 1);
      // The second start must answer 0 whether the first download is still running or has already
      // ended, as nothing here holds the server back.
      EXPECT_EQ(m.DownloadPicture(c.task, dir.File("again").c_str()), 0);  // once
    }
    for (const Case& c : cases) {
      ASSERT_TRUE(testsupport::WaitFor([&] { return rec.Finished(c.task); })) << c.jid;
      EXPECT_EQ(rec.Ends(c.task), c.ends) << c.jid;
    }
    EXPECT_EQ(testsupport::ReadFile(dir.File("ok.pic")), photo);
    EXPECT_EQ(rec.names[101], dir.File("ok.pic"));
    EXPECT_EQ(rec.lengths[101], photo.size());
    // The cut transfer had already received bytes for its file, so both the final name and the
    // ".part" name are looked for.
    EXPECT_FALSE(FileExists(dir.File("cut.pic")));
    EXPECT_FALSE(FileExists(dir.File("cut.pic.part")));
    // No AddTask was made for 999, so there is no address to fetch from and the call answers 0 at
    // once.
    EXPECT_EQ(m.DownloadPicture(999, dir.File("x").c_str()), 0);
  }
}


// One manager uploads a file and then downloads the same bytes under the name the upload sent, so
// a change to the name or the content on either way shows up. Each direction has its own window.
TEST(ContentAttachments, RoundTripKeepsBytesAndNameWithMonotonicBoundedProgress) {
  fakes::FakeTransferServer server;
  TempDir dir;
  // 3145745 bytes: an odd size, so no power-of-two block divides it and a transfer in such blocks
  // must also handle a short last one.
  const std::string bytes = RandomBytes(3 * 1024 * 1024 + 17);
  // The program's own strings are in its ANSI code page while the file system and the server take
  // UTF-8. The file is therefore written under the converted path, but Upload gets the unconverted
  // one.
  const std::string source = dir.File("报告.doc");
  ASSERT_TRUE(testsupport::WriteFile(AnsiToUtf8(source), bytes));

  CAttachmentManage m;
  NotifyWindow up;
  up.manager = &m;
  // The session id has its top bit set, so keeping it in a signed 32-bit value would turn it
  // negative. The pair the window is told is compared with the same unsigned value further down.
  ASSERT_EQ(m.AddAttachment(0xF0000001u, 7, nullptr, up.hwnd, 0), 1);
  // The same session and message pair is already registered, so it is refused with 0 and the first
  // entry stays in use for the upload.
  EXPECT_EQ(m.AddAttachment(0xF0000001u, 7, nullptr, up.hwnd, 0), 0);
  ASSERT_EQ(m.Upload("127.0.0.1", server.port(), 0xF0000001u, 7, source.c_str(), kKey), 1);
  ASSERT_TRUE(up.PumpUntilEnded());
  EXPECT_EQ(up.Ends(), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(up.name, "报告.doc");
  // The number of progress notices has a fixed ceiling whatever the file size, so a large transfer
  // can't flood the window's queue. At least one must still come.
  EXPECT_LE(up.Progress(), CAttachmentManage::kMaxProgressNotices);
  EXPECT_GT(up.Progress(), 0);
  // The order check lets equal neighbours pass: a length may be told twice, but it may never go
  // back.
  EXPECT_TRUE(std::is_sorted(up.lens.begin(), up.lens.end()));
  EXPECT_EQ(up.pairs.front(), std::make_pair(0xF0000001u, uint16_t(7)));
  fakes::StoredTransfer stored;
  ASSERT_TRUE(server.Get("content", 0xF0000001u, 7, &stored));
  EXPECT_TRUE(stored.complete);
  EXPECT_EQ(stored.bytes, bytes);
  EXPECT_EQ(stored.name, AnsiToUtf8("报告.doc"));

  // A fresh window is needed because the upload's lengths already ran up to the full size. Lengths
  // of a new download added to the same list would start low again and break the order check.
  NotifyWindow down;
  down.manager = &m;
  const std::string target = dir.File("received");
  ASSERT_EQ(m.AddAttachment(0xF0000001u, 8, nullptr, down.hwnd, 1), 1);
  server.Put("content", 0xF0000001u, 8, kKey, stored.name, bytes);
  ASSERT_EQ(m.Download("127.0.0.1", server.port(), 0xF0000001u, 8, target.c_str(), kKey), 1);
  ASSERT_TRUE(down.PumpUntilEnded());
  EXPECT_EQ(down.Ends(), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(down.name, "报告.doc");
  EXPECT_EQ(m.GetAttachmentTransmitTotalLen(0xF0000001u, 8), bytes.size());
  EXPECT_TRUE(std::is_sorted(down.lens.begin(), down.lens.end()));
  EXPECT_LE(down.Progress(), CAttachmentManage::kMaxProgressNotices);
  EXPECT_EQ(testsupport::ReadFile(target), bytes);
  // What others send is readable by the user only.
  struct stat st;
  ASSERT_EQ(::stat(AnsiToUtf8(target).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A received attachment holds at most the service's limit: one byte more
// stops the download, leaves no file and says why.
TEST(ContentAttachments, ADownloadStopsAtTheSizeLimit) {
  // The two sizes stand on either side of the limit: exactly kMaxDownloadBytes must arrive whole,
  // and one byte more must fail. An off-by-one in the comparison breaks one of the two cases.
  fakes::FakeTransferServer server;
  TempDir dir;
  CAttachmentManage m;
  const struct {
    uint16_t message;
    uint64_t size;
    bool ok;
  } cases[] = {{1, CAttachmentManage::kMaxDownloadBytes, true}, {2, CAttachmentManage::kMaxDownloadBytes + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string bytes(c.size, 'q');
    server.Put("content", 9, c.message, kKey, "big.bin", bytes);
    NotifyWindow w;
    w.manager = &m;
    ASSERT_EQ(m.AddAttachment(9, c.message, nullptr, w.hwnd, 0), 1);
    const std::string target = dir.File("big" + std::to_string(c.message));
    ASSERT_EQ(m.Download("127.0.0.1", server.port(), 9, c.message, target.c_str(), kKey), 1);
    ASSERT_TRUE(w.PumpUntilEnded());
    EXPECT_EQ(w.codes.back(), c.ok ? OP_ATTACHMENT_END : OP_ATTACHMENT_ERROR);
    // The too-large mark tells this failure from the others, which end with the same error code; a
    // download stopped by its time bound, for one, leaves it false.
    EXPECT_EQ(m.IsAttachmentTooLarge(9, c.message), !c.ok);
    EXPECT_EQ(FileExists(target), c.ok);
    // The ".part" file must be gone in both cases: a finished download leaves only the target, a
    // refused one leaves neither.
    EXPECT_FALSE(FileExists(target + ".part"));
  }
}

// A look at a file's name (flag 2) reads the start of the download only:
// notice 3 with the name, or 5 when the server does not tell it; no file is
// written, and the look ends by itself.
TEST(ContentAttachments, ANameLookFetchesOnlyTheName) {
  fakes::FakeTransferServer server;
  TempDir dir;
  server.Put("content", 4, 1, kKey, AnsiToUtf8("旅行清单.txt"), RandomBytes(3 * 1024 * 1024));
  // A file of no bytes still has a name, so an empty body must count as an answer and not as a
  // failure.
  server.Put("content", 4, 2, kKey, "empty.txt", "");
  CAttachmentManage m;
  const struct {
    uint16_t message;
    const char* key;
    std::vector<int> codes;
    const char* name;
  } cases[] = {
      {1, kKey, {1, 3}, "旅行清单.txt"},
      {2, kKey, {1, 3}, "empty.txt"},
      {1, "ffffffffffffffff", {1, 5}, ""},
      {3, kKey, {1, 5}, ""},
  };
  // Message 1 is looked at twice, first with its own key and then with a wrong one. Message 3 was
  // never stored. Both of these failures give 5 and an empty name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    NotifyWindow w;
    w.manager = &m;
    ASSERT_EQ(m.AddAttachment(4, c.message, nullptr, w.hwnd, 2), 1);
    // A real path is passed although a look writes nothing, so that a file made by mistake would
    // be found by the checks below.
    const std::string target = dir.File("never");
    ASSERT_EQ(m.Download("127.0.0.1", server.port(), 4, c.message, target.c_str(), c.key), 1);
    // A look has no closing notice 4 to wait for. The wait is for two codes and for the task to
    // drop out of the loading search, which takes null where the caller doesn't want the ids.
    ASSERT_TRUE(w.loop.PumpUntil(
        [&] { return w.codes.size() >= 2 && m.FindAttachmentLoading(w.hwnd, nullptr, nullptr, 0) < 0; }, 10000));
    w.loop.PumpPending();  // anything posted before the look ended
    // The whole list is compared, not just its end, so a progress notice or a late 4 would fail
    // the case too.
    EXPECT_EQ(w.codes, c.codes);
    EXPECT_EQ(w.name, c.name);
    EXPECT_FALSE(FileExists(target));
    EXPECT_FALSE(FileExists(target + ".part"));
    // The entry has to go before the next round: message 1 comes up again in the third case, and
    // AddAttachment answers 0 for a pair that is still registered.
    m.CancelTask(4, c.message);
  }
}

// Four downloads fail for different reasons: a wrong key for message 1, a cut body for 2, a
// dropped connection for 3, and nothing stored for 4. Two uploads follow, one of a file that does
// not exist and one under a key that doesn't match.
TEST(ContentAttachments, WrongKeyCutDropAndUnreadableFileEndInFailure) {
  fakes::FakeTransferServer server;
  TempDir dir;
  const std::string bytes = RandomBytes(200000);
  server.Put("content", 5, 1, kKey, "a.txt", bytes);
  server.Put("content", 5, 2, kKey, "a.txt", bytes);
  server.Put("content", 5, 3, kKey, "a.txt", bytes);
  server.SetFault("content", 5, 2, TransferFault::Cut);
  server.SetFault("content", 5, 3, TransferFault::Drop);

  CAttachmentManage m;
  struct Case {
    uint16_t message;
    const char* key;
  } downloads[] = {{1, "ffffffffffffffff"}, {2, kKey}, {3, kKey}, {4, kKey}};
  for (const Case& c : downloads) {
    NotifyWindow w;
    ASSERT_EQ(m.AddAttachment(5, c.message, nullptr, w.hwnd, 0), 1);
    const std::string target = dir.File("t" + std::to_string(c.message));
    ASSERT_EQ(m.Download("127.0.0.1", server.port(), 5, c.message, target.c_str(), c.key), 1);
    ASSERT_TRUE(w.PumpUntilEnded()) << c.message;
    // Just the last code is fixed, since a transfer that fails partway may have told other notices
    // first.
    EXPECT_EQ(w.codes.back(), OP_ATTACHMENT_ERROR) << c.message;
    EXPECT_FALSE(FileExists(target)) << c.message;
    EXPECT_FALSE(FileExists(target + ".part")) << c.message;
  }

  NotifyWindow w;
  ASSERT_EQ(m.AddAttachment(6, 1, nullptr, w.hwnd, 0), 1);
  ASSERT_EQ(m.Upload("127.0.0.1", server.port(), 6, 1, dir.File("none").c_str(), kKey), 1);
  ASSERT_TRUE(w.PumpUntilEnded());
  // The begin notice comes even though the source can't be opened, so a window sees the same start
  // for each transfer and then the error.
  EXPECT_EQ(w.Ends(), (std::vector<int>{1, 5}));

  // An upload under another key than the stored part's.
  server.Put("content", 6, 2, kKey, "x", "");
  const std::string file = dir.File("f");
  ASSERT_TRUE(testsupport::WriteFile(file, bytes));
  NotifyWindow w2;
  ASSERT_EQ(m.AddAttachment(6, 2, nullptr, w2.hwnd, 0), 1);
  ASSERT_EQ(m.Upload("127.0.0.1", server.port(), 6, 2, file.c_str(), "1111111111111111"), 1);
  ASSERT_TRUE(w2.PumpUntilEnded());
  EXPECT_EQ(w2.codes.back(), OP_ATTACHMENT_ERROR);
}

// The time-out is 30000 ms on a clock the test moves itself, so the test need not wait that long
// in real time. The window's loop is handed to AdvanceUntil because the error notice reaches w
// through it.
TEST(ContentAttachments, AStalledTransferTimesOutOnTheProgramClock) {
  fakes::FakeTransferServer server;
  TempDir dir;
  server.Put("content", 9, 1, kKey, "s", RandomBytes(5000));
  server.SetFault("content", 9, 1, TransferFault::Stall);
  TestClock clock;
  SetProgramClock(&clock);
  {
    CAttachmentManage m;
    m.SetTimeout(30000);
    NotifyWindow w;
    ASSERT_EQ(m.AddAttachment(9, 1, nullptr, w.hwnd, 0), 1);
    ASSERT_EQ(m.Download("127.0.0.1", server.port(), 9, 1, dir.File("s").c_str(), kKey), 1);
    // Time moves once the transfer waits on the stalled reply.
    ASSERT_TRUE(server.http().WaitForRequests(1));
    ASSERT_TRUE(testsupport::AdvanceUntil(clock, [&] { return w.Ended(); }, 1000, 120000, &w.loop));
    EXPECT_EQ(w.codes.back(), OP_ATTACHMENT_ERROR);
  }
  // The manager is gone by the end of the block above, so none of its work still reads the clock.
  // The program must let go of it here, before the local clock is destroyed.
  SetProgramClock(nullptr);
}

// Both downloads hang on stalled replies, so it is the cancel that ends them and not the server.
// The test then checks that no error is told and that the worker threads go away.
TEST(ContentAttachments, CancelJoinsWithNoLaterNoticeAndLoadingLookUp) {
  fakes::FakeTransferServer server;
  TempDir dir;
  server.Put("content", 11, 1, kKey, "s", RandomBytes(5000));
  server.SetFault("content", 11, 1, TransferFault::Stall);
  server.Put("content", 11, 2, kKey, "s", RandomBytes(5000));
  server.SetFault("content", 11, 2, TransferFault::Stall);

  CAttachmentManage m;
  NotifyWindow w, other;
  ASSERT_EQ(m.AddAttachment(11, 1, nullptr, w.hwnd, 0), 1);
  // Registered between the two running ones, this entry takes index 1, which the loading searches
  // below must pass over.
  ASSERT_EQ(m.AddAttachment(11, 3, nullptr, other.hwnd, 0), 1);  // not started
  ASSERT_EQ(m.AddAttachment(11, 2, nullptr, w.hwnd, 0), 1);
  // Counted before the first download starts, so any worker still alive after the cancels shows as
  // a higher number.
  const int threads = testsupport::ThreadCount();
  ASSERT_EQ(m.Download("127.0.0.1", server.port(), 11, 1, dir.File("a").c_str(), kKey), 1);
  ASSERT_EQ(m.Download("127.0.0.1", server.port(), 11, 2, dir.File("b").c_str(), kKey), 1);
  ASSERT_TRUE(server.http().WaitForRequests(2));

  uint32_t s = 0;
  uint16_t msg = 0;
  EXPECT_EQ(m.FindAttachmentLoading(w.hwnd, &s, &msg, 0), 0);
  EXPECT_EQ(msg, 1);
  // The last argument is the index the search starts from. From 1 it skips the entry of the other
  // window and finds message 2 at index 2; passing the last hit plus one walks through all of a
  // window's transfers.
  EXPECT_EQ(m.FindAttachmentLoading(w.hwnd, &s, &msg, 1), 2);
  EXPECT_EQ(msg, 2);
  // The other window's entry is registered but was never started, so it doesn't count as loading,
  // though FindAttachment still finds it.
  EXPECT_EQ(m.FindAttachmentLoading(other.hwnd, &s, &msg, 0), -1);
  EXPECT_EQ(m.FindAttachment(11, 3), 1);

  m.CancelTask(11, 1);
  m.CancelTask(11, 2);
  EXPECT_EQ(m.FindAttachment(11, 1), -1);
  EXPECT_EQ(m.FindAttachmentLoading(w.hwnd, &s, &msg, 0), -1);
  w.loop.PumpPending();
  // A cancel is not told as a failure. A begin notice may already have been posted, so the list
  // need not be empty.
  for (int c : w.codes) EXPECT_NE(c, OP_ATTACHMENT_ERROR);
  const size_t seen = w.codes.size();
  // Every worker the downloads started has ended: none is left to tell.
  ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::ThreadCount() <= threads; }));
  // Pumped again once the workers are gone: a notice posted between the cancel and a thread's end
  // would be delivered now and raise the count.
  w.loop.PumpPending();
  EXPECT_EQ(w.codes.size(), seen);
}

// The name a download of a file the server names so (UTF-8) tells; "" when
// it did not end.
std::string NameOfDownload(const std::string& sent) {
  fakes::FakeTransferServer server;
  TempDir dir;
  server.Put("content", 12, 1, kKey, sent, "x");
  CAttachmentManage m;
  NotifyWindow w;
  w.manager = &m;
  if (m.AddAttachment(12, 1, nullptr, w.hwnd, 0) != 1) return "";
  if (m.Download("127.0.0.1", server.port(), 12, 1, dir.File("in").c_str(), kKey) != 1) return "";
  // The name comes back in the ANSI code page, though it was sent as UTF-8. Characters that page
  // lacks, such as U+FFFF, turn into '_'. The callers expect non-empty names, so the "" of a
  // failed start can't pass unnoticed.
  return w.PumpUntilEnded() ? w.name : std::string();
}

// SafeBaseName keeps what follows the last '/' or '\\' and drops control characters, so
// "a\nb\x01.txt" gives "ab.txt". Where nothing usable is left, as with "..", "dir/" or "", the
// name becomes "file".
TEST(ContentNames, HostileNamesBecomeSafeBaseNames) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"report.doc", "report.doc"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Windows\\evil.exe", "evil.exe"},
      {"..", "file"},
      {"dir/", "file"},
      {"a\nb\x01.txt", "ab.txt"},
      {"", "file"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeBaseName(c.in), c.out) << c.in;
  // A GBK character whose second byte is '\\' stays whole.
  EXPECT_EQ(SafeBaseName("\xD5\x5C.txt"), "\xD5\x5C.txt");

  // The same cleaning must happen inside a real download, as the name comes from the server and
  // not from the user.
  EXPECT_EQ(NameOfDownload("../../evil.sh"), "evil.sh");
}

// A received name never hides its file, never reads as an option and shows
// nothing that prints as nothing or as '?'; the rest stays as sent.
TEST(ContentNames, ReceivedNamesHideNothingAndReadAsNoOption) {
  // Unwanted characters are replaced one for one by '_', while control characters are dropped: the
  // escape byte goes and "[31m" stays. A dot or dash matters just in first place, so "a.tar.gz" is
  // unchanged. 0xFF and a lead byte with nothing after it, as in "x\xD5", form no character and
  // become '_' too.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"report.doc", "report.doc"},
      {".bashrc", "_bashrc"},
      {"dir/.profile", "_profile"},
      {"-rf --no-preserve-root", "_rf --no-preserve-root"},
      {"???bad.txt", "___bad.txt"},
      {"a\x1b[31m.txt", "a[31m.txt"},
      {"\xFFx.txt", "_x.txt"},
      {"x\xD5", "x_"},
      {"..", "file"},
      {"a.tar.gz", "a.tar.gz"},
      {"\xB1\xA8\xB8\xE6.doc", "\xB1\xA8\xB8\xE6.doc"},  // 报告.doc
      {"\x80.txt", "\x80.txt"},                          // the euro sign
  };
  for (const Case& c : cases) EXPECT_EQ(SafeReceivedName(c.in), c.out) << c.in;

  // What the transfer tells of a download is that name.
  EXPECT_EQ(NameOfDownload("\xEF\xBF\xBF\xE2\x80\xAE.bashrc"), "__.bashrc");
}

}  // namespace
