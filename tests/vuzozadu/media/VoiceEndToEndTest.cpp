// A voice message end to end: the voice channel records through the voice
// library from the fake device to the fake transfer server, sends 'a' and
// 'e' with the duration of what was recorded, and a second user's channel
// fetches and plays it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "app/chat/media/VoiceChannel.h"
#include "outside/vuzozadu/AudioDevice.h"
#include "outside/vuzozadu/Vuzozadu.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/QueueDispatcher.h"
#include "tests/vuzozadu/media/StoreHost.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/support/TestSupport.h"

namespace {

// A view whose window receives the library's notices and hands them to the
// channel; the library calls go to real managers.
class LiveView : public voicetest::StoreHost, public MessageReceiver {
 public:
  LiveView(CNetCaptureManage& capture, CNetPlayManage& player, const std::string& host, int port)
      : capture_(capture), player_(player), host_(host), port_(port) {
    hwnd_ = RegisterWindow(this, &loop);
  }
  ~LiveView() override { UnregisterWindow(hwnd_); }
  LRESULT OnWindowMessage(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_AUDIO_NOTIFY) {
      codes.push_back(int(w));
      media::VoiceChannel::Instance().OnAudioNotify(*this, unsigned(w), uintptr_t(l));
    }
    return 0;
  }

  QueueDispatcher loop;
  std::vector<int> codes;
  std::vector<std::pair<char, uint32_t>> notices;

  HWND ViewWindow() override { return hwnd_; }
  void DirectNoticesToOwnWindow() override {}
  void DirectCaptureNoticesToOwnWindow() override {}
  void ShowMessage(const std::string& t) override { messages.push_back(t); }
  void ShowRecordingBar(bool) override {}
  void SetRecordingBarValue(int) override {}
  void SetAllAudioBusy(int) override {}
  void PlayNextQueuedAudio() override {}
  void RefreshEverywhere(int) override {}
  void AppendToTranscript(const ViewMessageRecord&) override {}
  void SendVoiceNotice(const ViewMessageRecord&, char kind, uint32_t length) override {
    notices.emplace_back(kind, length);
  }
  void SetCaptureTarget(uint32_t s, uint16_t m) override {
    capture_.SetNotifyWnd(hwnd_);
    capture_.AddTask(s, m, host_.c_str(), uint16_t(port_));
  }
  int Capture(uint32_t s, uint16_t m, const std::string& key, const std::string& name) override {
    return capture_.Capture(s, m, key.c_str(), name.c_str());
  }
  void StopCapture() override { capture_.StopCapture(); }
  bool TakeCaptureFailure() override { return capture_.TakeFailure(); }
  int GetFrameSize() override { return capture_.GetFrameSize(); }
  void SetPlayNotifyWnd(HWND w) override { player_.SetNotifyWnd(w); }
  int Play(uint32_t s, uint16_t m, const std::string& key, const std::string& name, int) override {
    player_.AddTask(s, m, host_.c_str(), uint16_t(port_), nullptr, name.c_str());
    return player_.Play(s, m, key.c_str(), name.c_str());
  }
  void ClosePlayback() override { player_.Close(); }
  int GetTaskInfo(uintptr_t t, uint32_t* s, uint16_t* m, uint32_t* len, std::string* name) override {
    return player_.GetTaskInfo(t, s, m, len, name);
  }
  std::vector<std::string> messages;

 private:
  CNetCaptureManage& capture_;
  CNetPlayManage& player_;
  std::string host_;
  int port_;
  HWND hwnd_;
};

// The program clock, the fake sound devices and transfer server, a folder
// and the voice channel of one test.
class VoiceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramClock(&clock);
    voice::SetAudioDeviceFactory(&devices);
    channel.Reset();
  }
  void TearDown() override {
    channel.Reset();
    voice::SetAudioDeviceFactory(nullptr);
    SetProgramClock(nullptr);
  }
  // A user's two voice managers, started on the test's folder.
  void Start(CNetCaptureManage& capture, CNetPlayManage& player, const char* user) {
    for (CNetVoiceManage* m : {static_cast<CNetVoiceManage*>(&capture), static_cast<CNetVoiceManage*>(&player)}) {
      m->SetFileDir(dir.path().c_str());
      m->Startup(user, nullptr);
    }
  }

  TestClock clock;
  voice::FakeAudioDevices devices;
  fakes::FakeTransferServer server;
  testsupport::TempDir dir;
  voicetest::BoundVoice voice;
  media::VoiceChannel& channel = media::VoiceChannel::Instance();
};

TEST_F(VoiceEndToEnd, RecordSendAnnounceFetchAndPlay) {
  std::vector<int16_t> tone(8 * 2500);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(6000 * std::sin(i * 0.2));
  devices.SetSource(tone);
  {
    CNetCaptureManage capture;
    CNetPlayManage player;
    Start(capture, player, "10001");
    LiveView a(capture, player, "127.0.0.1", server.port());
    media::RecordingSetup setup;
    setup.own = "10001@mur/win";
    setup.to = "10002@mur";
    setup.session = 77;
    setup.message = 5;
    setup.key = "a1b2c3d4e5f60718";
    ASSERT_TRUE(channel.StartRecording(a, true, false, setup));
    ASSERT_TRUE(testsupport::AdvanceUntil(clock, [&] { return a.codes.size() >= 2; }, 20, 60000, &a.loop));
    clock.Advance(1000);
    channel.StopRecording(a);
    ASSERT_TRUE(testsupport::AdvanceUntil(
        clock, [&] { return !a.notices.empty() && a.notices.back().first == 'e'; }, 20, 60000, &a.loop));
    ASSERT_EQ(a.notices.size(), 2u);
    EXPECT_EQ(a.notices[0], std::make_pair('a', 0u));
    const ViewMessageRecord sent = a.store.begin()->second;
    EXPECT_GT(sent.DataSize, 0);
    EXPECT_EQ(a.notices[1].second, media::VoiceDuration(uint32_t(sent.DataSize), 14));
    EXPECT_TRUE(channel.IsFree());

    // The second user: a received record of the same pair, played.
    CNetCaptureManage capture2;
    CNetPlayManage player2;
    Start(capture2, player2, "10002");
    LiveView b(capture2, player2, "127.0.0.1", server.port());
    ViewMessageRecord received = sent;
    received.Flag = kRecordFlagNew;
    received.ID = 7;
    b.store[7] = received;
    ASSERT_TRUE(channel.PlayAudio(b, 7, true));
    EXPECT_EQ(b.store[7].Flag, kRecordFlagShown);
    const size_t before = devices.Played().size();
    ASSERT_TRUE(testsupport::AdvanceUntil(
        clock, [&] { return !b.codes.empty() && (b.codes.back() == 9 || b.codes.back() == 1); }, 20, 120000, &b.loop));
    // Fetched by the playback: its length is stored, then it plays.
    EXPECT_EQ(b.codes, (std::vector<int>{10, 9}));
    EXPECT_EQ(b.store[7].DataSize, sent.DataSize);
    EXPECT_EQ(devices.Played().size() - before, size_t(sent.DataSize) / 14 * 160);
    EXPECT_TRUE(channel.IsFree());
    EXPECT_EQ(voice.state.ActiveRecord(), -1);
  }
}

// A voice record of an earlier version plays the pair's file through the
// voice library, as it did: one without a file name, one whose FileName an
// attachment of the same pair wrote in (the attachment's path, never
// played nor read as a path), one with a damaged name.
TEST_F(VoiceEndToEnd, RecordsOfEarlierVersionsPlayThePairsFile) {
  {
    CNetCaptureManage capture;
    CNetPlayManage player;
    Start(capture, player, "10001");
    const std::string legacy(14 * 30, '\x11'), file(14 * 90, '\x22');
    ASSERT_TRUE(CreateDirectories(dir.path() + "/10001/Media"));
    ASSERT_TRUE(testsupport::WriteFile(player.VoiceFile(7, 1), legacy));
    const std::string attachment = dir.path() + "/report.txt";
    ASSERT_TRUE(testsupport::WriteFile(attachment, file));
    LiveView a(capture, player, "127.0.0.1", server.port());
    for (const std::string& name : {std::string(), attachment, std::string("..\\..\\report.txt")}) {
      SCOPED_TRACE(name);
      ViewMessageRecord r;
      r.Sender = CJabberID("10002@mur/win");
      r.Type = kRecordTypeMedia;
      r.SubType = kMediaVoice;
      r.Flag = kRecordFlagShown;
      r.SessionID = 7;
      r.MessageID = 1;
      r.Key = "0011223344556677";
      r.FileName = name;
      r.DataSize = int32_t(file.size());  // what the attachment's end wrote in
      r.ID = 9;
      a.store[9] = r;
      a.codes.clear();
      const size_t before = devices.Played().size();
      ASSERT_TRUE(channel.PlayAudio(a, 9, true));
      ASSERT_TRUE(testsupport::AdvanceUntil(clock, [&] { return !a.codes.empty(); }, 20, 60000, &a.loop));
      EXPECT_EQ(a.codes, std::vector<int>{9});
      EXPECT_EQ(devices.Played().size() - before, legacy.size() / 14 * 160);
      EXPECT_TRUE(channel.IsFree());
    }
    EXPECT_EQ(server.http().RequestCount(), 0u) << "nothing is fetched for them";
    EXPECT_EQ(testsupport::ReadFile(player.VoiceFile(7, 1)), legacy);
    EXPECT_EQ(testsupport::ReadFile(attachment), file);
  }
}

}  // namespace
