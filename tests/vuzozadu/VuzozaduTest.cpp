// The voice library: the coding, and a recording from the fake device sent
// to the fake transfer server, fetched and played by a second manager.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "outside/vuzozadu/AudioDevice.h"
#include "outside/vuzozadu/VoiceCodec.h"
#include "outside/vuzozadu/Vuzozadu.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/QueueDispatcher.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/support/TestSupport.h"

using testsupport::TempDir;

namespace {

std::vector<int16_t> Tone(int ms, double hz = 440, double amplitude = 8000) {
  std::vector<int16_t> s(static_cast<size_t>(ms) * 8);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * double(i) / 8000.0));
  return s;
}

// Correlation of two signals with the best lag in [0, 16).
double Similarity(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  double best = 0;
  for (int lag = 0; lag < 16; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 400; i + lag < std::min(a.size(), b.size()); ++i) {
      ab += double(a[i]) * b[i + lag];
      aa += double(a[i]) * a[i];
      bb += double(b[i + lag]) * b[i + lag];
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

TEST(VoiceCodec, FourteenBytesPerFrameAndTheToneComesBack) {
  EXPECT_EQ(voice::kFrameBytes, 14);
  EXPECT_EQ(voice::kCodedRate, 5600);
  const auto tone = Tone(1000, 300);
  voice::Encoder enc;
  voice::Decoder dec;
  std::vector<int16_t> out(tone.size());
  for (size_t f = 0; f < tone.size() / voice::kFrameSamples; ++f) {
    uint8_t frame[voice::kFrameBytes];
    enc.EncodeFrame(tone.data() + f * voice::kFrameSamples, frame);
    dec.DecodeFrame(frame, out.data() + f * voice::kFrameSamples);
  }
  EXPECT_GT(Similarity(tone, out), 0.8);
}

// A window on a pumped loop recording the voice notices.
struct Notices : MessageReceiver {
  Notices() : hwnd(RegisterWindow(this, &loop)) {}
  ~Notices() override { UnregisterWindow(hwnd); }
  LRESULT OnWindowMessage(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_AUDIO_NOTIFY) got.emplace_back(static_cast<int>(w), static_cast<uintptr_t>(l));
    return 0;
  }
  bool Has(int code) const {
    for (auto& [c, p] : got)
      if (c == code) return true;
    return false;
  }
  std::vector<int> Codes(bool withTicks = false) const {
    std::vector<int> out;
    for (auto& [c, p] : got)
      if (withTicks || c != AUDIO_RECORD_TICK) out.push_back(c);
    return out;
  }
  uintptr_t Param(int code) const {
    for (auto& [c, p] : got)
      if (c == code) return p;
    return ~uintptr_t(0);
  }
  QueueDispatcher loop;
  HWND hwnd;
  std::vector<std::pair<int, uintptr_t>> got;
};

constexpr const char* kKey = "00112233aabbccdd";

int Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The names in a folder.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

struct VoiceTest : ::testing::Test {
  VoiceTest() {
    SetProgramClock(&clock);
    voice::SetAudioDeviceFactory(&devices);
  }
  ~VoiceTest() override {
    voice::SetAudioDeviceFactory(nullptr);
    SetProgramClock(nullptr);
  }
  bool Advance(Notices& n, const std::function<bool()>& pred) {
    return testsupport::AdvanceUntil(clock, pred, 20, 120000, &n.loop);
  }
  void Setup(CNetVoiceManage& m, const char* user, HWND wnd) {
    m.SetFileDir(dir.path().c_str());
    m.Startup(user, wnd);
  }

  TestClock clock;
  voice::FakeAudioDevices devices;
  fakes::FakeTransferServer server;
  TempDir dir;
};

TEST_F(VoiceTest, RecordSendFetchAndPlay) {
  devices.SetSource(Tone(1500, 300));
  Notices rec;
  CNetCaptureManage capture;
  Setup(capture, "10001", rec.hwnd);
  EXPECT_EQ(capture.GetFrameSize(), 14);
  const uint32_t session = 0x80000005u;  // printed signed in the file name
  const std::string name = CNetVoiceManage::NewVoiceName(session, 3);
  EXPECT_EQ(name.rfind("-2147483643_3_", 0), 0u) << name;
  EXPECT_NE(CNetVoiceManage::NewVoiceName(session, 3), name);
  capture.AddTask(session, 3, "127.0.0.1", static_cast<uint16_t>(server.port()));
  ASSERT_EQ(capture.Capture(session, 3, kKey, name.c_str()), 1);
  EXPECT_EQ(capture.Capture(session, 3, kKey, name.c_str()), 0);  // one recording at a time
  ASSERT_TRUE(Advance(rec, [&] { return rec.Has(AUDIO_UPLOAD_BEGIN) && rec.Has(AUDIO_RECORD_TICK); }));
  EXPECT_GE(rec.Param(AUDIO_RECORD_TICK), 1u);  // a slow worker may pass a second at once
  capture.StopCapture();
  ASSERT_TRUE(Advance(rec, [&] { return rec.Has(AUDIO_UPLOAD_END) || rec.Has(AUDIO_TASK_FAILED); }));
  EXPECT_EQ(rec.Codes(), (std::vector<int>{5, 4, 7}));
  const uintptr_t length = rec.Param(AUDIO_RECORD_END);
  EXPECT_EQ(length % 14, 0u);
  EXPECT_GE(length / 14 * 20, 1000u);  // at least the second that ticked
  const std::string file = dir.path() + "/10001/Media/" + name;
  EXPECT_EQ(capture.VoiceFile(session, 3, name.c_str()), file);
  EXPECT_EQ(capture.VoiceFile(session, 3), dir.path() + "/10001/Media/-2147483643_3");
  // The user's alone.
  EXPECT_EQ(Mode(file), 0600);
  EXPECT_EQ(Mode(dir.path() + "/10001/Media"), 0700);
  const std::string local = testsupport::ReadFile(file);
  EXPECT_EQ(local.size(), length);
  fakes::StoredTransfer stored;
  ASSERT_TRUE(server.Get("voice", session, 3, &stored));
  EXPECT_TRUE(stored.complete);
  EXPECT_EQ(stored.bytes, local);

  // A second user fetches it ahead of playback, then plays it.
  Notices play;
  CNetPlayManage player(3000);
  Setup(player, "10002", play.hwnd);
  player.AddTask(session, 3, "127.0.0.1", static_cast<uint16_t>(server.port()), kKey, name.c_str());
  ASSERT_TRUE(Advance(play, [&] { return play.Has(AUDIO_DOWNLOAD_END) || play.Has(AUDIO_TASK_FAILED); }));
  uint32_t s = 0, len = 0;
  uint16_t m = 0;
  std::string taskName;
  ASSERT_EQ(player.GetTaskInfo(play.Param(AUDIO_DOWNLOAD_END), &s, &m, &len, &taskName), 1);
  EXPECT_EQ(s, session);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(len, length);
  EXPECT_EQ(taskName, name);
  EXPECT_EQ(Mode(player.VoiceFile(session, 3, name.c_str())), 0600);
  EXPECT_EQ(Mode(dir.path() + "/10002/Media"), 0700);
  EXPECT_EQ(player.GetTaskInfo(12345, &s, &m, &len), 0);
  ASSERT_EQ(player.Play(session, 3, kKey, name.c_str()), 1);
  ASSERT_TRUE(Advance(play, [&] { return play.Has(AUDIO_PLAY_END) || play.Has(AUDIO_TASK_FAILED); }));
  EXPECT_EQ(play.Codes(), (std::vector<int>{10, 9}));
  const auto played = devices.Played();
  EXPECT_EQ(played.size(), length / 14 * 160);
  EXPECT_GT(Similarity(Tone(1500, 300), played), 0.8);
}

// A recording's failure notice whose window went before it came is nobody's:
// the 1 with lParam 0 that a window gets later (the player's) is not taken
// for the capture's.
TEST_F(VoiceTest, AFailureNoticeThatFoundNoWindowIsNotCounted) {
  auto gone = std::make_unique<Notices>();
  Notices next;
  CNetCaptureManage capture;
  Setup(capture, "10001", gone->hwnd);
  capture.AddTask(1, 1, "127.0.0.1", static_cast<uint16_t>(server.port()));
  capture.AddTask(1, 2, "127.0.0.1", static_cast<uint16_t>(server.port()));
  gone.reset();
  const size_t requests = server.http().RequestCount();
  server.SetUploadStatus(500, fakes::UploadPart::First);
  ASSERT_EQ(capture.Capture(1, 1, kKey, "1_1_a"), 1);
  ASSERT_TRUE(Advance(next, [&] { return server.http().RequestCount() > requests; }));
  server.SetUploadStatus(0);
  capture.StopCapture();
  // The next recording's notices come after all of the one before.
  capture.SetNotifyWnd(next.hwnd);
  ASSERT_EQ(capture.Capture(1, 2, kKey, "1_2_a"), 1);
  ASSERT_TRUE(Advance(next, [&] { return next.Has(AUDIO_UPLOAD_BEGIN); }));
  capture.StopCapture();
  ASSERT_TRUE(Advance(next, [&] { return next.Has(AUDIO_UPLOAD_END) || next.Has(AUDIO_TASK_FAILED); }));
  EXPECT_EQ(next.Codes(), (std::vector<int>{5, 4, 7}));
  EXPECT_FALSE(capture.TakeFailure());
}

TEST_F(VoiceTest, DeviceFailureBusyRecorderAndUploadFailure) {
  Notices rec;
  CNetCaptureManage capture;
  Setup(capture, "10001", rec.hwnd);
  capture.AddTask(1, 1, "127.0.0.1", static_cast<uint16_t>(server.port()));
  EXPECT_EQ(capture.Capture(1, 2, kKey, "1_2_a"), 0);  // no task for the pair
  devices.FailOpen(true);
  EXPECT_EQ(capture.Capture(1, 1, kKey, "1_1_a"), 0);
  devices.FailOpen(false);

  server.SetUploadStatus(500);
  ASSERT_EQ(capture.Capture(1, 1, kKey, "1_1_a"), 1);
  ASSERT_TRUE(Advance(rec, [&] { return rec.Has(AUDIO_TASK_FAILED); }));
  EXPECT_EQ(rec.Codes(), std::vector<int>{1});
  EXPECT_EQ(rec.Param(AUDIO_TASK_FAILED), 0u);
}

TEST_F(VoiceTest, WrongKeyCutMissingAndCloseEachEndOnce) {
  std::string frames(14 * 100, '\x55');
  server.Put("voice", 7, 1, kKey, "", frames);
  server.Put("voice", 7, 2, kKey, "", frames);
  server.SetFault("voice", 7, 2, fakes::TransferFault::Cut);
  Notices play;
  CNetPlayManage player;
  Setup(player, "10002", play.hwnd);
  // Neither a file nor a task, nor an earlier version's file: the playback
  // fails at once, with nothing played.
  EXPECT_EQ(player.Play(7, 9, kKey, "7_9_a"), 1);
  EXPECT_EQ(player.Play(7, 9, kKey), 1);
  play.loop.PumpPending();
  EXPECT_EQ(play.Codes(), (std::vector<int>{1, 1}));
  EXPECT_EQ(play.Param(AUDIO_TASK_FAILED), 0u);
  play.got.clear();

  player.AddTask(7, 1, "127.0.0.1", static_cast<uint16_t>(server.port()), nullptr, "7_1_a");
  ASSERT_EQ(player.Play(7, 1, "ffffffffffffffff", "7_1_a"), 1);
  ASSERT_TRUE(Advance(play, [&] { return !play.got.empty(); }));
  EXPECT_EQ(play.Codes(), std::vector<int>{1});
  EXPECT_FALSE(FileExists(player.VoiceFile(7, 1, "7_1_a")));

  play.got.clear();
  player.AddTask(7, 2, "127.0.0.1", static_cast<uint16_t>(server.port()), kKey, "7_2_a");
  ASSERT_TRUE(Advance(play, [&] { return !play.got.empty(); }));
  EXPECT_EQ(play.Codes(), std::vector<int>{1});  // a cut transfer

  // Close during playback: one notice 9, none after.
  play.got.clear();
  player.AddTask(7, 1, "127.0.0.1", static_cast<uint16_t>(server.port()), kKey, "7_1_a");
  ASSERT_TRUE(Advance(play, [&] { return play.Has(AUDIO_DOWNLOAD_END); }));
  EXPECT_TRUE(Names(dir.path() + "/10002/Media") == std::vector<std::string>{"7_1_a"});  // nothing partial left
  ASSERT_EQ(player.Play(7, 1, kKey, "7_1_a"), 1);
  clock.Advance(200);
  player.Close();
  player.Close();
  clock.Advance(5000);
  play.loop.PumpPending();
  EXPECT_EQ(play.Codes(), (std::vector<int>{10, 9}));

  // No sound output: not started, and nothing follows.
  play.got.clear();
  devices.FailOpen(true);
  EXPECT_EQ(player.Play(7, 1, kKey, "7_1_a"), 0);
  devices.FailOpen(false);
  play.loop.PumpPending();
  EXPECT_TRUE(play.got.empty());
}

// A pair is the sender's choice: messages that share one (another sender's,
// a pair the service hands out again after a restart) each keep a file of
// their own, a message fetched once is never fetched over, and an earlier
// version's file (named by the pair) stays and plays.
TEST_F(VoiceTest, MessagesOfOnePairKeepTheirOwnFiles) {
  const std::string first(14 * 50, '\x22'), second(14 * 80, '\x33'), legacy(14 * 30, '\x11');
  Notices play;
  CNetPlayManage player;
  Setup(player, "10002", play.hwnd);
  const uint16_t port = static_cast<uint16_t>(server.port());
  ASSERT_TRUE(CreateDirectories(dir.path() + "/10002/Media"));
  ASSERT_TRUE(testsupport::WriteFile(player.VoiceFile(7, 1), legacy));

  server.Put("voice", 7, 1, kKey, "", first);
  player.AddTask(7, 1, "127.0.0.1", port, kKey, "7_1_first");
  ASSERT_TRUE(Advance(play, [&] { return !play.got.empty(); }));
  ASSERT_EQ(play.Codes(), std::vector<int>{AUDIO_DOWNLOAD_END});
  const uintptr_t firstTask = play.Param(AUDIO_DOWNLOAD_END);

  // The same pair again, other audio: a file of its own.
  play.got.clear();
  server.Put("voice", 7, 1, kKey, "", second);
  player.AddTask(7, 1, "127.0.0.1", port, kKey, "7_1_second");
  ASSERT_TRUE(Advance(play, [&] { return !play.got.empty(); }));
  ASSERT_EQ(play.Codes(), std::vector<int>{AUDIO_DOWNLOAD_END});
  EXPECT_NE(play.Param(AUDIO_DOWNLOAD_END), firstTask);
  std::string name;
  uint32_t len = 0;
  ASSERT_EQ(player.GetTaskInfo(play.Param(AUDIO_DOWNLOAD_END), nullptr, nullptr, &len, &name), 1);
  EXPECT_EQ(name, "7_1_second");
  EXPECT_EQ(len, second.size());
  EXPECT_EQ(testsupport::ReadFile(player.VoiceFile(7, 1, "7_1_first")), first);
  EXPECT_EQ(testsupport::ReadFile(player.VoiceFile(7, 1, "7_1_second")), second);
  EXPECT_EQ(testsupport::ReadFile(player.VoiceFile(7, 1)), legacy);

  // A completion notice again for a message already fetched (its playing
  // fetched it first): kept as it is, nothing asked of the server; its task
  // is done all the same and tells the file's length.
  play.got.clear();
  const size_t requests = server.http().RequestCount();
  player.AddTask(7, 1, "127.0.0.1", port, kKey, "7_1_first");
  play.loop.PumpPending();
  ASSERT_EQ(play.Codes(), std::vector<int>{AUDIO_DOWNLOAD_END});
  EXPECT_EQ(play.Param(AUDIO_DOWNLOAD_END), firstTask);
  ASSERT_EQ(player.GetTaskInfo(firstTask, nullptr, nullptr, &len, &name), 1);
  EXPECT_EQ(name, "7_1_first");
  EXPECT_EQ(len, first.size());
  EXPECT_EQ(server.http().RequestCount(), requests);
  EXPECT_EQ(testsupport::ReadFile(player.VoiceFile(7, 1, "7_1_first")), first);
  play.got.clear();

  // Names that would lead out of the Media folder name nothing.
  for (const char* bad : {"..", ".", "../7_1", "a/b", "..\\7_1", "a\\b"}) {
    EXPECT_EQ(player.VoiceFile(7, 1, bad), "") << bad;
    player.AddTask(7, 1, "127.0.0.1", port, kKey, bad);
    EXPECT_EQ(player.Play(7, 1, kKey, bad), 1) << bad;
  }
  // Each fails at once, nothing fetched or played.
  play.loop.PumpPending();
  EXPECT_EQ(play.Codes(), std::vector<int>(6, AUDIO_TASK_FAILED));
  EXPECT_EQ(server.http().RequestCount(), requests);
  play.got.clear();

  // The earlier version's file plays under the empty name.
  ASSERT_EQ(player.Play(7, 1, kKey, ""), 1);
  ASSERT_TRUE(Advance(play, [&] { return !play.got.empty(); }));
  EXPECT_EQ(play.Codes(), std::vector<int>{AUDIO_PLAY_END});
  EXPECT_EQ(devices.Played().size(), legacy.size() / 14 * 160);

  // A recording never writes over a stored message either: a message of
  // another pair given a stored message's name is sent whole, and the
  // stored file stays as it was.
  Notices rec;
  CNetCaptureManage capture;
  Setup(capture, "10002", rec.hwnd);
  devices.SetSource(Tone(500));
  capture.AddTask(7, 2, "127.0.0.1", port);
  ASSERT_EQ(capture.Capture(7, 2, kKey, "7_1_first"), 1);
  // Stopped once there is sound: a recording stopped before its first
  // frame sends nothing at all.
  ASSERT_TRUE(Advance(rec, [&] { return rec.Has(AUDIO_UPLOAD_BEGIN) || rec.Has(AUDIO_TASK_FAILED); }));
  capture.StopCapture();
  ASSERT_TRUE(Advance(rec, [&] { return rec.Has(AUDIO_UPLOAD_END) || rec.Has(AUDIO_TASK_FAILED); }));
  EXPECT_EQ(rec.Codes(), (std::vector<int>{AUDIO_UPLOAD_BEGIN, AUDIO_RECORD_END, AUDIO_UPLOAD_END}));
  fakes::StoredTransfer stored;
  ASSERT_TRUE(server.Get("voice", 7, 2, &stored));
  EXPECT_EQ(stored.bytes.size(), rec.Param(AUDIO_RECORD_END));
  EXPECT_EQ(testsupport::ReadFile(player.VoiceFile(7, 1, "7_1_first")), first);
}

// A voice body that never ends, one too long by its announced length, and
// one that drips in for ever: each fails, by the task's notice or the
// playback's, and leaves nothing in the Media folder.
TEST_F(VoiceTest, EndlessLongAndDrippingBodiesFailAndLeaveNothing) {
  struct Case {
    const char* what;
    bool drip;
    std::function<fakes::HttpReply()> reply;
  };
  const std::vector<Case> cases = {
      {"endless", false,
       [] {
         fakes::HttpReply r = fakes::HttpReply::Text(200, std::string(2, '\0') + std::string(65536, '\x55'),
                                                     "application/octet-stream");
         r.chunked = true;
         r.endless = true;
         return r;
       }},
      {"announced 2 MiB", false,
       [] {
         fakes::HttpReply r =
             fakes::HttpReply::Text(200, std::string(2 << 20, '\0'), "application/octet-stream");
         r.stallAfter = 4096;  // the rest never comes: the length alone is refused
         return r;
       }},
      {"dripping", true,
       [] {
         fakes::HttpReply r = fakes::HttpReply::Text(200, std::string(2, '\0'), "application/octet-stream");
         r.chunked = true;
         r.endless = true;
         r.parts = {1};
         r.partDelayMs = 10;
         return r;
       }},
  };
  const uint16_t port = static_cast<uint16_t>(server.port());
  for (const Case& c : cases) {
    for (bool byPlay : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byPlay ? " (played)" : " (fetched ahead)"));
      server.http().On("GET", "/voice/7/1", [&c](const fakes::HttpRequest&) { return c.reply(); });
      Notices play;
      CNetPlayManage player;
      Setup(player, "10002", play.hwnd);
      // Only the overall bound may end a drip: progress never stalls long.
      player.SetTimeout(24u * 3600 * 1000);
      const uint64_t start = clock.NowMs();
      if (byPlay) {
        player.AddTask(7, 1, "127.0.0.1", port, nullptr, "7_1_x");
        ASSERT_EQ(player.Play(7, 1, kKey, "7_1_x"), 1);
      } else {
        player.AddTask(7, 1, "127.0.0.1", port, kKey, "7_1_x");
      }
      ASSERT_TRUE(testsupport::AdvanceUntil(clock, [&] { return !play.got.empty(); }, 1000,
                                            CNetPlayManage::kMaxFetchMs + 60000, &play.loop));
      EXPECT_EQ(play.Codes(), std::vector<int>{AUDIO_TASK_FAILED});
      EXPECT_EQ(play.Param(AUDIO_TASK_FAILED), byPlay ? 0u : 1u);
      // The drip ends by the time bound, the others by their size at once.
      EXPECT_EQ(clock.NowMs() - start >= uint64_t(CNetPlayManage::kMaxFetchMs), c.drip);
      EXPECT_TRUE(Names(dir.path() + "/10002/Media").empty());
      EXPECT_TRUE(devices.Played().empty());
    }
  }
}

}  // namespace

// A message with a task that was never fetched (its completion notice came
// in another session, or its fetch failed): played, it is fetched, and its
// length is told with notice 10 of its task, as the task's own fetch would
// have told it; then it plays to its end. A notice whose window went before
// it came (a chat closed) reaches the notify window of then.
TEST_F(VoiceTest, APlaybacksOwnFetchTellsItsTaskAndANoticeFollowsTheNotifyWindow) {
  const std::string frames(14 * 50, '\x44');
  server.Put("voice", 7, 1, kKey, "", frames);
  Notices play;
  CNetPlayManage player;
  Setup(player, "10002", play.hwnd);
  const uint16_t port = static_cast<uint16_t>(server.port());
  player.AddTask(7, 1, "127.0.0.1", port, nullptr, "7_1_p");
  ASSERT_EQ(player.Play(7, 1, kKey, "7_1_p"), 1);
  ASSERT_TRUE(Advance(play, [&] { return play.Has(AUDIO_PLAY_END) || play.Has(AUDIO_TASK_FAILED); }));
  ASSERT_EQ(play.Codes(), (std::vector<int>{AUDIO_DOWNLOAD_END, AUDIO_PLAY_END}));
  uint32_t len = 0;
  std::string name;
  ASSERT_EQ(player.GetTaskInfo(play.Param(AUDIO_DOWNLOAD_END), nullptr, nullptr, &len, &name), 1);
  EXPECT_EQ(name, "7_1_p");
  EXPECT_EQ(len, frames.size());
  EXPECT_EQ(devices.Played().size(), frames.size() / 14 * 160);

  // Its completion notice comes now: the file is there, and notice 10 is
  // queued for the window at once; that window goes before its loop runs.
  auto gone = std::make_unique<Notices>();
  Notices next;
  player.SetNotifyWnd(gone->hwnd);
  player.AddTask(7, 1, "127.0.0.1", port, kKey, "7_1_p");
  player.SetNotifyWnd(next.hwnd);
  UnregisterWindow(gone->hwnd);
  gone->loop.PumpPending();
  next.loop.PumpPending();
  EXPECT_TRUE(gone->got.empty());
  EXPECT_EQ(next.Codes(), std::vector<int>{AUDIO_DOWNLOAD_END});
}
