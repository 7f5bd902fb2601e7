// The voice channel's decisions with a scripted view host.
#include <gtest/gtest.h>

#include <map>

#include "app/chat/media/VoiceChannel.h"
#include "tests/vuzozadu/media/StoreHost.h"

using media::VoiceChannel;

namespace {

HWND Wnd(uintptr_t n) { return reinterpret_cast<HWND>(n); }

class ScriptedHost : public voicetest::StoreHost {
 public:
  explicit ScriptedHost(HWND view) : view_(view) {}
  std::vector<std::string> log;
  int captureResult = 1;
  int playResult = 1;
  std::vector<std::pair<char, uint32_t>> notices;

  HWND ViewWindow() override { return view_; }
  void DirectNoticesToOwnWindow() override { log.push_back("own"); }
  void DirectCaptureNoticesToOwnWindow() override { log.push_back("capture own"); }
  void ShowMessage(const std::string& t) override { log.push_back("box " + t); }
  void ShowRecordingBar(bool on) override { log.push_back(on ? "bar on" : "bar off"); }
  void SetRecordingBarValue(int s) override { log.push_back("bar " + std::to_string(s)); }
  void SetAllAudioBusy(int b) override { log.push_back("busy " + std::to_string(b)); }
  void PlayNextQueuedAudio() override { log.push_back("next"); }
  void RefreshEverywhere(int id) override {
    log.push_back("refresh " + std::to_string(id));
    // What the item shows when drawn now.
    const VoiceState* s = VoiceChannel::State();
    drawn[id] = s && s->ActiveRecord() == id ? "停止" : "播放";
  }
  std::map<int, std::string> drawn;
  void AppendToTranscript(const ViewMessageRecord& r) override {
    log.push_back("append " + std::to_string(r.ID));
  }
  void SendVoiceNotice(const ViewMessageRecord& r, char kind, uint32_t length) override {
    notices.emplace_back(kind, length);
    noticeMessages.push_back(r.MessageID);
  }
  std::vector<uint16_t> noticeMessages;  // the pair's message id of each
  void SetCaptureTarget(uint32_t, uint16_t) override { log.push_back("target"); }
  int Capture(uint32_t, uint16_t, const std::string&, const std::string& name) override {
    captureName = name;
    log.push_back("capture");
    return captureResult;
  }
  void StopCapture() override { log.push_back("stop capture"); }
  int GetFrameSize() override { return 14; }
  void SetPlayNotifyWnd(HWND) override { log.push_back("play wnd"); }
  int Play(uint32_t, uint16_t, const std::string&, const std::string& name, int serverId) override {
    playName = name;
    playServer = serverId;
    log.push_back("play");
    return playResult;
  }
  void ClosePlayback() override { log.push_back("close"); }
  // Task 77 fetched 700 bytes of pair (9, 2) into "9_2_77".
  int GetTaskInfo(uintptr_t task, uint32_t* s, uint16_t* m, uint32_t* len, std::string* name) override {
    if (task != 77) return 0;
    *s = 9;
    *m = 2;
    *len = 700;
    *name = "9_2_77";
    return 1;
  }
  std::string captureName, playName;
  int playServer = -1;

 private:
  HWND view_;
};

media::RecordingSetup Recording() {
  media::RecordingSetup s;
  s.own = "10001@mur/win";
  s.to = "10002@mur";
  s.session = 9;
  s.message = 1;
  s.key = "0011223344556677";
  return s;
}

struct VoiceChannelTest : ::testing::Test {
  void SetUp() override { VoiceChannel::Instance().Reset(); }
  void TearDown() override { VoiceChannel::Instance().Reset(); }
  voicetest::BoundVoice voice;
  VoiceState& state = voice.state;
  VoiceChannel& ch = VoiceChannel::Instance();
};

TEST_F(VoiceChannelTest, DurationNeverDividesByZero) {
  EXPECT_EQ(media::VoiceDuration(1400, 14), 2000u);
  EXPECT_EQ(media::VoiceDuration(1400, 0), 0u);
  EXPECT_EQ(media::VoiceDuration(0xFFFFFFFFu, 14), uint32_t(uint64_t(0xFFFFFFFFu) * 20 / 14));
}

TEST_F(VoiceChannelTest, StartIsInertInRoomsAndRefusedWhenBusyOrWithoutRecipient) {
  ScriptedHost a(Wnd(1)), b(Wnd(2));
  EXPECT_FALSE(ch.StartRecording(a, true, true, Recording()));   // F2 in a room
  EXPECT_FALSE(ch.StartRecording(a, false, false, Recording()));  // not logged in
  EXPECT_TRUE(a.log.empty());
  media::RecordingSetup none = Recording();
  none.to = CJabberID();
  EXPECT_FALSE(ch.StartRecording(a, true, false, none));
  EXPECT_EQ(a.log, std::vector<std::string>{"box 接收者不能为空"});

  a.log.clear();
  ASSERT_TRUE(ch.StartRecording(a, true, false, Recording()));
  EXPECT_TRUE(state.IsOwner(Wnd(1)));
  EXPECT_EQ(a.log, (std::vector<std::string>{"busy 1", "bar on", "bar 60", "target", "capture"}));
  // A second window is refused and records nothing.
  EXPECT_FALSE(ch.StartRecording(b, true, false, Recording()));
  EXPECT_EQ(b.log, std::vector<std::string>{"box 正在处理一个音频请求，请稍候再试"});
  EXPECT_FALSE(ch.PlayAudio(b, 5, true));
}

TEST_F(VoiceChannelTest, ADeviceThatFailsToOpenFreesTheChannel) {
  ScriptedHost a(Wnd(1));
  a.captureResult = 0;
  EXPECT_FALSE(ch.StartRecording(a, true, false, Recording()));
  EXPECT_TRUE(ch.IsFree());
  EXPECT_FALSE(ch.IsRecording());
  EXPECT_EQ(state.ActiveRecord(), -1);
  const std::vector<std::string> tail(a.log.end() - 5, a.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"own", "box 打开音频设备失败, 请确认声卡是否安装成功。",
                                            "bar off", "busy 0", "next"}));
}

TEST_F(VoiceChannelTest, NoticeSequencesOfARecording) {
  // 5 then 4: the record is active until the recording ends.
  {
    ScriptedHost a(Wnd(1));
    ASSERT_TRUE(ch.StartRecording(a, true, false, Recording()));
    ch.OnAudioNotify(a, 3, 12);
    EXPECT_EQ(a.log.back(), "bar 48");
    ch.OnAudioNotify(a, 5, 0);
    EXPECT_EQ(state.ActiveRecord(), 41);
    ASSERT_EQ(a.notices.size(), 1u);
    EXPECT_EQ(a.notices[0], std::make_pair('a', 0u));
    EXPECT_EQ(a.store[41].SendDate.size(), 21u);
    // The recording is kept in a file of its own, named with the record.
    EXPECT_EQ(a.store[41].FileName, a.captureName);
    EXPECT_EQ(a.captureName.rfind("9_1_", 0), 0u) << a.captureName;
    EXPECT_EQ(a.captureName.size(), 4u + 16u);
    ch.OnAudioNotify(a, 4, 1400);
    EXPECT_EQ(state.ActiveRecord(), -1);
    EXPECT_TRUE(ch.IsFree());
    EXPECT_EQ(a.store[41].DataSize, 1400);
    ch.OnAudioNotify(a, 7, 0);
    ASSERT_EQ(a.notices.size(), 2u);
    EXPECT_EQ(a.notices[1], std::make_pair('e', 2000u));
  }
  // 4 then 5: a recording that ended first is never shown as active.
  {
    ch.Reset();
    ScriptedHost a(Wnd(1));
    ASSERT_TRUE(ch.StartRecording(a, true, false, Recording()));
    ch.OnAudioNotify(a, 4, 700);
    ch.OnAudioNotify(a, 5, 0);
    EXPECT_EQ(state.ActiveRecord(), -1);
    EXPECT_EQ(a.store[41].DataSize, 700);
    ch.OnAudioNotify(a, 7, 0);
    EXPECT_EQ(a.notices.back(), std::make_pair('e', 1000u));
    // A second recording of the same pair (the service reissues pairs)
    // never shares the first one's file.
    const std::string first = a.captureName;
    ch.Reset();
    ASSERT_TRUE(ch.StartRecording(a, true, false, Recording()));
    EXPECT_NE(a.captureName, first);
  }
}

TEST_F(VoiceChannelTest, ARecordingStartedWhileTheOneBeforeIsSentLeavesThatOnesCompletion) {
  media::RecordingSetup second = Recording();
  second.message = 2;
  for (const bool beforeFails : {false, true}) {
    SCOPED_TRACE(beforeFails);
    ch.Reset();
    ScriptedHost a(Wnd(1));
    ASSERT_TRUE(ch.StartRecording(a, true, false, Recording()));
    ch.OnAudioNotify(a, 5, 0);
    ch.OnAudioNotify(a, 4, 1400);
    ASSERT_TRUE(ch.IsFree());
    // F2 again before the first message is all on the server.
    ASSERT_TRUE(ch.StartRecording(a, true, false, second));
    a.captureFailures = beforeFails ? 1 : 0;
    ch.OnAudioNotify(a, beforeFails ? 1 : 7, 0);
    EXPECT_TRUE(ch.IsRecording());
    EXPECT_TRUE(state.IsOwner(Wnd(1)));
    // A failed message is marked, and its recipients are told it ended.
    EXPECT_EQ(a.store[41].Matter, beforeFails ? "音频信息传输失败" : "");
    ASSERT_EQ(a.notices.size(), 2u);
    EXPECT_EQ(a.notices[1], std::make_pair('e', 2000u));
    EXPECT_EQ(a.noticeMessages[1], 1);
    // The second message completes with its own pair and length.
    ch.OnAudioNotify(a, 5, 0);
    ch.OnAudioNotify(a, 4, 700);
    ch.OnAudioNotify(a, 7, 0);
    EXPECT_EQ(a.notices.back(), std::make_pair('e', 1000u));
    EXPECT_EQ(a.noticeMessages.back(), 2);
    EXPECT_EQ(a.store[42].DataSize, 700);
    EXPECT_EQ(a.store[42].Matter, "");
    EXPECT_EQ(a.store[41].DataSize, 1400);
  }
}

TEST_F(VoiceChannelTest, FailuresPlaybackAndDownloads) {
  ScriptedHost a(Wnd(1)), own(Wnd(3));
  ViewMessageRecord received;
  received.Sender = "10002@mur/win";
  received.SubType = kMediaVoice;
  received.SessionID = 9;
  received.MessageID = 2;
  received.Flag = kRecordFlagNew;
  received.FileName = "9_2_77";
  a.store[5] = received;
  ViewMessageRecord mine = received;
  mine.Sender = "10001@mur/win";
  mine.Flag = kRecordFlagOwn;
  mine.FileName = "9_2_own";
  a.store[6] = mine;

  // A received record played from its link is read; an own one stays own.
  ASSERT_TRUE(ch.PlayAudio(a, 5, true));
  EXPECT_EQ(a.playName, "9_2_77");  // the record's own file
  EXPECT_EQ(a.store[5].Flag, kRecordFlagShown);
  EXPECT_EQ(state.ActiveRecord(), 5);
  ch.OnAudioNotify(a, 9, 0);
  EXPECT_TRUE(ch.IsFree());
  EXPECT_EQ(a.log.back(), "next");
  ASSERT_TRUE(ch.PlayAudio(a, 6, true));
  EXPECT_EQ(a.store[6].Flag, kRecordFlagOwn);

  // 1 for the current playback: its record fails.
  ch.OnAudioNotify(a, 1, 0);
  EXPECT_EQ(a.store[6].Matter, "音频信息传输失败");
  EXPECT_TRUE(ch.IsFree());
  // 1 without a current task but with a task handle: the task's record
  // fails, no other of the pair.
  a.store[5].Matter.clear();
  a.store[6].Matter.clear();
  ch.OnAudioNotify(a, 1, 77);
  EXPECT_EQ(a.store[5].Matter, "音频信息传输失败");
  EXPECT_EQ(a.store[6].Matter, "");
  // 10: the fetched length reaches the task's record alone, not the other
  // records of the pair: the own one, another sender's, a file offer, one
  // of an earlier version (no file name).
  struct Other {
    int id;
    const char* sender;
    int32_t subType;
    const char* fileName;
  };
  const Other others[] = {
      {7, "10003@mur/win", kMediaVoice, "9_2_other"},
      {8, "10003@mur/win", kMediaAttachment, "9_2_77"},
      {9, "10002@mur/win", kMediaVoice, ""},
  };
  for (const Other& o : others) {
    ViewMessageRecord r = received;
    r.Sender = o.sender;
    r.SubType = o.subType;
    r.FileName = o.fileName;
    r.DataSize = 100;
    a.store[o.id] = r;
  }
  ch.OnAudioNotify(a, 10, 77);
  EXPECT_EQ(a.store[5].DataSize, 700);
  EXPECT_EQ(a.store[6].DataSize, 0);
  for (const Other& o : others) EXPECT_EQ(a.store[o.id].DataSize, 100) << o.id;
  ch.OnAudioNotify(a, 10, 78);  // an unknown task
  EXPECT_EQ(a.store[9].DataSize, 100);
  // Unknown and ignored codes change nothing.
  const auto before = a.log.size();
  for (unsigned code : {2u, 6u, 8u, 99u}) ch.OnAudioNotify(a, code, 0);
  EXPECT_EQ(a.log.size(), before);
  // A failed Play frees the channel at once.
  a.playResult = 0;
  EXPECT_FALSE(ch.PlayAudio(a, 5, false));
  EXPECT_TRUE(ch.IsFree());
  EXPECT_FALSE(ch.PlayAudio(a, 999, false));  // no such record
}

TEST_F(VoiceChannelTest, HandingOverWhileRecordingKeepsTheCompletionNotice) {
  ScriptedHost a(Wnd(1)), own(Wnd(3));
  ASSERT_TRUE(ch.StartRecording(a, true, false, Recording()));
  ch.OnAudioNotify(a, 5, 0);
  // The view closes while recording: the capture stops and its notices go
  // to the own combined window, which finishes the message.
  ch.HandOverAudio(a);
  EXPECT_NE(std::find(a.log.begin(), a.log.end(), "stop capture"), a.log.end());
  EXPECT_NE(std::find(a.log.begin(), a.log.end(), "own"), a.log.end());
  EXPECT_TRUE(ch.IsFree());
  own.store = a.store;
  own.nextId = a.nextId;
  ch.OnAudioNotify(own, 4, 2800);
  ch.OnAudioNotify(own, 7, 0);
  ASSERT_EQ(own.notices.size(), 1u);
  EXPECT_EQ(own.notices[0], std::make_pair('e', 4000u));
  EXPECT_EQ(own.store[41].DataSize, 2800);

  // A view that does not own the channel hands nothing over.
  ScriptedHost b(Wnd(2));
  ch.HandOverAudio(b);
  EXPECT_TRUE(b.log.empty());
}

TEST_F(VoiceChannelTest, WithoutASessionNothingRecordsOrPlays) {
  ScriptedHost a(Wnd(1));
  a.store[5] = ViewMessageRecord();
  voice.host.voice = nullptr;
  EXPECT_FALSE(ch.StartRecording(a, true, false, Recording()));
  EXPECT_FALSE(ch.PlayAudio(a, 5, true));
  EXPECT_TRUE(a.log.empty());
  EXPECT_FALSE(ch.IsRecording());
  EXPECT_TRUE(ch.IsFree());
  EXPECT_FALSE(ch.IsOwner(Wnd(1)));
  // Late notices of the library change nothing and fail nothing.
  ch.HandOverAudio(a);
  ch.OnAudioNotify(a, 9, 0);
  EXPECT_EQ(a.log, (std::vector<std::string>{"own", "busy 0", "next"}));
  // Bound again, the channel works.
  voice.host.voice = &state;
  a.log.clear();
  EXPECT_TRUE(ch.StartRecording(a, true, false, Recording()));
  EXPECT_TRUE(state.IsOwner(Wnd(1)));
}

// Notices that come late, after what they tell of is over (a playback
// closed as its view went, a fetch ahead of playing that failed): they do
// not end the recording that holds the channel now, nor mark its record.
TEST_F(VoiceChannelTest, LateNoticesLeaveTheRecordingThatHoldsTheChannel) {
  const struct Case {
    const char* name;
    unsigned code;
    uintptr_t param;
    int capture;  // failures the capture posted
  } cases[] = {
      {"a playback's end", 9, 0, 0},
      {"a playback's failure", 1, 0, 0},
      {"a fetch's failure", 1, 77, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ch.Reset();
    ScriptedHost a(Wnd(1));
    ViewMessageRecord received;
    received.SessionID = 9;
    received.MessageID = 2;
    received.SubType = kMediaVoice;
    received.FileName = "9_2_77";
    a.store[5] = received;
    ASSERT_TRUE(ch.StartRecording(a, true, false, Recording()));
    ch.OnAudioNotify(a, 5, 0);
    ASSERT_EQ(state.ActiveRecord(), 41);
    a.captureFailures = c.capture;
    ch.OnAudioNotify(a, c.code, c.param);
    EXPECT_TRUE(ch.IsRecording());
    EXPECT_TRUE(state.IsOwner(Wnd(1)));
    EXPECT_EQ(state.ActiveRecord(), 41);
    EXPECT_EQ(a.store[41].Matter, "");
    // A fetch's failure still marks the record it fetched for.
    EXPECT_EQ(a.store[5].Matter, c.param ? "音频信息传输失败" : "");
  }
}

// After a recording ended the capture's failure and the player's come to
// the same window as 1 with lParam 0: the capture's marks the message it
// sent (and tells its recipients it ended), the player's the record that
// plays; each leaves the other's as it is.
TEST_F(VoiceChannelTest, TheCapturesFailureIsToldFromThePlayers) {
  for (const bool capture : {true, false}) {
    SCOPED_TRACE(capture ? "the capture's" : "the player's");
    ch.Reset();
    ScriptedHost a(Wnd(1));
    ViewMessageRecord received;
    received.SubType = kMediaVoice;
    a.store[5] = received;
    ASSERT_TRUE(ch.StartRecording(a, true, false, Recording()));
    ch.OnAudioNotify(a, 5, 0);
    ch.OnAudioNotify(a, 4, 1400);
    // A received message begins to play while the last part is sent.
    ASSERT_TRUE(ch.PlayAudio(a, 5, false));
    a.captureFailures = capture ? 1 : 0;
    ch.OnAudioNotify(a, 1, 0);
    EXPECT_EQ(a.store[41].Matter, capture ? "音频信息传输失败" : "");
    EXPECT_EQ(a.store[41].FromType == kFromTypeError, capture);
    EXPECT_EQ(a.store[5].Matter, capture ? "" : "音频信息传输失败");
    EXPECT_EQ(ch.IsFree(), !capture);
    ASSERT_EQ(a.notices.size(), capture ? 2u : 1u);
    if (capture) EXPECT_EQ(a.notices[1], std::make_pair('e', 2000u));
    // The sent message completes once when it was not the one that failed.
    ch.OnAudioNotify(a, 7, 0);
    EXPECT_EQ(a.notices.size(), 2u);
  }
}

}  // namespace

namespace {

// A playback that fails, whichever way: the channel is free before its
// record is drawn again, so that the record offers 播放 (to try again) and
// its failure; a sound output that cannot be opened is told to the user who
// asked, and left to 播放 on the automatic road. The record's audio server
// goes with the play, for a message of an earlier session. A fetch ahead of
// it (at the completion notice) that fails marks the record but does not end
// the playback, which fetches for itself and ends by its own notice.
TEST_F(VoiceChannelTest, AFailedPlaybackIsDrawnOverAFreeChannel) {
  const struct Case {
    const char* name;
    bool fromLink;
    int playResult;
    unsigned code;  // the notice that follows a started playback
    uintptr_t param;
    bool marked;    // the record shows the failure
    bool box;       // the device box
    bool playsOn;   // the playback holds the channel until its own end (9)
  } cases[] = {
      {"its own fetch fails", true, 1, 1, 0, true, false, false},
      {"its fetch ahead fails while it plays", true, 1, 1, 77, true, false, true},
      {"the output does not open (播放)", true, 0, 0, 0, false, true, false},
      {"the output does not open (automatic)", false, 0, 0, 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ch.Reset();
    ScriptedHost a(Wnd(1));
    ViewMessageRecord received;
    received.Sender = "10002@mur/win";
    received.SubType = kMediaVoice;
    received.SessionID = 9;
    received.MessageID = 2;
    received.ServerID = 3;
    received.Flag = kRecordFlagNew;
    received.FileName = "9_2_77";
    a.store[5] = received;
    a.playResult = c.playResult;
    EXPECT_EQ(ch.PlayAudio(a, 5, c.fromLink), c.playResult != 0);
    EXPECT_EQ(a.playServer, 3);
    if (c.code) ch.OnAudioNotify(a, c.code, c.param);
    if (c.playsOn) {
      EXPECT_FALSE(ch.IsFree());
      EXPECT_EQ(a.drawn[5], "停止");
      ch.OnAudioNotify(a, 9, 0);
    }
    EXPECT_TRUE(ch.IsFree());
    if (a.drawn.count(5)) EXPECT_EQ(a.drawn[5], "播放");
    EXPECT_EQ(a.store[5].Matter, c.marked ? "音频信息传输失败" : "");
    EXPECT_EQ(a.store[5].FromType, received.FromType);
    const bool boxed = std::find(a.log.begin(), a.log.end(), "box 打开音频设备失败, 请确认声卡是否安装成功。") != a.log.end();
    EXPECT_EQ(boxed, c.box);
    if (c.marked) {
      // Fetched at last: the failure is over, its length known.
      ch.OnAudioNotify(a, 10, 77);
      EXPECT_EQ(a.store[5].Matter, "");
      EXPECT_EQ(a.store[5].DataSize, 700);
    }
  }
}

// While the message before still waits for its last part and the last one
// for its sound, a press is refused: the voice buttons show busy until one
// of them ends.
TEST_F(VoiceChannelTest, TheVoiceButtonShowsBusyWhileTwoMessagesStillEnd) {
  ScriptedHost a(Wnd(1));
  media::RecordingSetup second = Recording();
  second.message = 2;
  ASSERT_TRUE(ch.StartRecording(a, true, false, Recording()));
  ch.OnAudioNotify(a, 5, 0);
  ch.StopRecording(a);
  EXPECT_EQ(a.log.back(), "busy 0");
  ch.OnAudioNotify(a, 4, 1400);
  ASSERT_TRUE(ch.StartRecording(a, true, false, second));
  ch.StopRecording(a);
  EXPECT_TRUE(ch.IsFree());
  EXPECT_TRUE(ch.ShowsBusy());
  EXPECT_EQ(a.log.back(), "busy 1");
  EXPECT_FALSE(ch.StartRecording(a, true, false, second));
  // The first's last part: one message still ends, and a press records.
  ch.OnAudioNotify(a, 7, 0);
  EXPECT_FALSE(ch.ShowsBusy());
  EXPECT_EQ(a.log.back(), "busy 0");
}

}  // namespace
