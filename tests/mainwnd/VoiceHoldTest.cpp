// F2 held in a chat window is one voice message, through the real main
// window, its chat window and the program's voice library, on the fake
// sound devices and against the fake service and transfer server on
// loopback. The key comes as the window system repeats it: release and
// press pairs marked as auto-repeat or not, delivered together or spread on
// the program clock, presses alone, and the press of a pair arriving after
// its release's grace (a busy machine). A lift and a press again after a
// second are two messages; a recording without sound is none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/ChatLogic.h"
#include "app/chat/MessageView.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "outside/vuzozadu/AudioDevice.h"
#include "outside/vuzozadu/VoiceCodec.h"
#include "outside/vuzozadu/Vuzozadu.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "tests/chat/TalkKeyScript.h"
#include "tests/chatservice/ChatServiceWindow.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/mainwnd/VoiceWindow.h"

using namespace mainwndtest;

namespace {

// A sound source that hands its sound (a tone) over in blocks, each once it
// is whole, as the desktop's sound server may hand over two seconds at a
// time; nothing made after the recording's end is part of it. Used from
// the recording's thread alone, once opened; each end it is told of counts
// in *ends (any thread reads it).
class BlockSource : public voice::AudioInput {
 public:
  BlockSource(uint32_t blockMs, std::atomic<int>* ends) : block_(uint64_t(blockMs) * 8), ends_(ends) {}
  bool Open() override {
    start_ = ProgramClock().NowMs();
    return true;
  }
  size_t Read(int16_t* samples, size_t max) override {
    uint64_t due = Made(ProgramClock().NowMs());
    due -= due % block_;
    if (finished_) due = std::min(due, Made(end_));
    size_t n = 0;
    for (; read_ < due && n < max; ++read_, ++n) samples[n] = int16_t((read_ % 20) * 300 - 3000);
    return n;
  }
  void Finish() override {
    if (finished_) return;
    finished_ = true;
    end_ = ProgramClock().NowMs();
    ++*ends_;
  }
  bool Drained() override { return finished_ && read_ >= Made(end_); }
  void Close() override {}

 private:
  uint64_t Made(uint64_t atMs) const { return (atMs > start_ ? atMs - start_ : 0) * 8; }
  const uint64_t block_;
  std::atomic<int>* ends_;
  uint64_t start_ = 0;
  uint64_t read_ = 0;
  bool finished_ = false;
  uint64_t end_ = 0;
};

// The fake devices, with a microphone that can be made to give nothing
// (one that has not delivered its first sound yet), or to hand its sound
// over in blocks.
class Microphone : public voice::AudioDeviceFactory {
 public:
  std::unique_ptr<voice::AudioInput> MakeInput() override {
    if (failOpen) return nullptr;
    if (blockMs) return std::make_unique<BlockSource>(blockMs, &ends);
    if (!mute) return devices.MakeInput();
    class Nothing : public voice::AudioInput {
      bool Open() override { return true; }
      size_t Read(int16_t*, size_t) override { return 0; }
      void Close() override {}
    };
    return std::make_unique<Nothing>();
  }
  std::unique_ptr<voice::AudioOutput> MakeOutput() override { return devices.MakeOutput(); }
  voice::FakeAudioDevices devices;
  bool mute = false;
  // No microphone can be opened while set.
  bool failOpen = false;
  uint32_t blockMs = 0;
  // Recordings of a block source told of their end so far.
  std::atomic<int> ends{0};
};

// A voice notice the client sent: 'a' or 'e' with its pair and length.
struct Notice {
  char kind;
  uint32_t session;
  uint16_t message;
  uint32_t length;
};

class VoiceHold : public voicewindow::VoiceWindow {
 protected:
  voice::AudioDeviceFactory& SoundDevices() override { return microphone; }

  // F2 as the window system delivers it to the chat's input box.
  void Key(bool down, bool marked, uint32_t stamp, CMessageView* to = nullptr) {
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier, QString(), marked);
    e.setTimestamp(stamp);
    QApplication::sendEvent((to ? to : view)->Input().Editor(), &e);
  }

  // Runs a script of F2 events (TalkKeyScript.h), stamped base + the
  // script's stamps; "W" waits until the recording that ended has been sent
  // (the second a person takes to press again, or the sixty seconds' end
  // reached while the key is held).
  void Run(const std::string& script, uint32_t base) {
    ASSERT_TRUE(chattest::RunTalkKeyScript(script, [&](const chattest::TalkKeyStep& s) {
      switch (s.kind) {
        case chattest::TalkKeyStep::Press:
        case chattest::TalkKeyStep::Release:
          Key(s.kind == chattest::TalkKeyStep::Press, s.marked, base + s.value);
          break;
        case chattest::TalkKeyStep::Advance: Advance(s.value); break;
        case chattest::TalkKeyStep::Wait: EXPECT_TRUE(Settle()); break;
        case chattest::TalkKeyStep::Leave:
          // Another program takes the keys.
          QApplication::setActiveWindow(nullptr);
          PumpUiEvents();
          break;
      }
    })) << script;
  }
  // The chat window has the keys, in its input box.
  void Focus(QWidget* where = nullptr) {
    QApplication::setActiveWindow(view->window());
    (where ? where : view->Input().Editor())->setFocus();
    PumpUiEvents();
  }
  // With the keys in the chat, F2 is held from stamp base for hold
  // milliseconds, and the release's grace passes.
  // A block source has been told of the recording's end (its thread may
  // come to it late on a busy machine) before the clock goes on.
  void HoldOnce(uint32_t base, uint32_t hold) {
    const int ends = microphone.ends.load();
    Focus();
    Run("P" + std::to_string(base) + " +" + std::to_string(hold) + " R" + std::to_string(base + hold), 0);
    Advance(PressToTalkKey::kReleaseGraceMs);
    if (microphone.blockMs) AwaitSoundEnd(ends);
  }
  // The recording's thread has told the block source of its end.
  void AwaitSoundEnd(int endsBefore) {
    EXPECT_TRUE(PumpUiUntil([&] { return microphone.ends.load() > endsBefore; }, testsupport::kLongWaitMs))
        << "the recording never ended";
  }
  // The grace of the last release passes; the recording (if any) ends and
  // is sent.
  void Finish() {
    Advance(PressToTalkKey::kReleaseGraceMs);
    ASSERT_TRUE(Settle());
  }
  // No recording runs (nor waits for its sound, the channel given up at
  // the release), and every message announced so far is complete at the
  // service; the clock goes on meanwhile, as it does for a person.
  bool Settle() {
    return testsupport::AdvanceUntil(
        *clock,
        [&] {
          PumpUiEvents();
          return ChannelFree() && !session->Voice().Own().recording && Synced() && AllCompleted();
        },
        20, 120000);
  }
  // What 10001 sent before this has reached the service.
  bool Synced() {
    const std::string tag = "sync-" + std::to_string(++syncs);
    g_xmpp_client.SendMessageA(nullptr, "99999@mur", nullptr, IKS_TYPE_CHAT, tag.c_str(), nullptr);
    return site.xmpp.WaitForStanza("10001", [&](const std::string& s) { return s.find(tag) != std::string::npos; });
  }
  int syncs = 0;

  // The voice notices 10001 sent so far, in order.
  std::vector<Notice> Notices() {
    static const std::regex desc(
        R"re(<desc type=['"]([ae])['"] server=['"]\d+['"] session=['"](\d+)['"] message=['"](\d+)['"][^>]*?(?:length=['"](\d+)['"])?\s*/>)re");
    std::vector<Notice> out;
    for (const std::string& s : site.xmpp.Stanzas("10001")) {
      for (std::sregex_iterator it(s.begin(), s.end(), desc), e; it != e; ++it) {
        const std::smatch& m = *it;
        out.push_back({m[1].str()[0], uint32_t(std::stoul(m[2].str())), uint16_t(std::stoul(m[3].str())),
                       m[4].matched ? uint32_t(std::stoul(m[4].str())) : 0u});
      }
    }
    return out;
  }
  // The bare address each of those notices went to, in the same order.
  std::vector<std::string> NoticeReceivers() {
    static const std::regex to(R"re(<message[^>]*?\sto=['"]([^'"/]+)[^'"]*['"])re");
    static const std::regex desc(R"re(<desc type=['"][ae]['"])re");
    std::vector<std::string> out;
    for (const std::string& s : site.xmpp.Stanzas("10001")) {
      std::smatch m;
      const std::string receiver = std::regex_search(s, m, to) ? m[1].str() : std::string();
      for (std::sregex_iterator it(s.begin(), s.end(), desc), e; it != e; ++it) out.push_back(receiver);
    }
    return out;
  }
  // Every announced message has its completion.
  bool AllCompleted() {
    int open = 0;
    for (const Notice& n : Notices()) open += n.kind == 'a' ? 1 : -1;
    return open == 0;
  }
  // Voice records of 10001's own in record.db: their ID and DataSize.
  std::vector<std::pair<int, int>> OwnVoiceRecords() {
    std::vector<std::pair<int, int>> rows;
    CRecordDB db;
    std::vector<int> ids;
    if (!db.Open("10001", nullptr) || !db.ListIds(ids)) return rows;
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
      ViewMessageRecord r;
      if (db.GetMediaRecord(id, r) && r.SubType == kMediaVoice && r.Sender.User() == "10001")
        rows.emplace_back(id, r.DataSize);
    }
    return rows;
  }
  // Voice records of 10001's own in record.db, whole, oldest first.
  std::vector<ViewMessageRecord> OwnVoiceRows() {
    std::vector<ViewMessageRecord> rows;
    for (const auto& [id, size] : OwnVoiceRecords()) {
      CRecordDB db;
      ViewMessageRecord r;
      if (db.Open("10001", nullptr) && db.GetMediaRecord(id, r)) rows.push_back(r);
    }
    return rows;
  }
  // Rows of any kind in the user's record.db.
  size_t AllRows() {
    CRecordDB db;
    std::vector<int> ids;
    return db.Open("10001", nullptr) && db.ListIds(ids) ? ids.size() : 0;
  }
  // The session ends by a log-off, and the user logs in again: the chat
  // with 10002 is open and has the keys.
  void LogOffAndBackIn() {
    VoiceWindow::LogOffAndBackIn();
    Focus();
  }
  size_t MediaFiles() {
    std::error_code ec;
    size_t n = 0;
    for (std::filesystem::directory_iterator it(NativePath(GetDataFolder() + "/10001/Media"), ec), end;
         !ec && it != end; it.increment(ec))
      ++n;
    return n;
  }

  Microphone microphone;
};

}  // namespace

TEST_F(VoiceHold, OneHoldIsOneMessageHoweverTheKeyRepeats) {
  struct Case {
    const char* name;
    const char* script;
    size_t messages;
  };
  const Case cases[] = {
      {"marked pairs delivered together", "P0 +660 r660 p660 +40 r700 p700 +40 r740 p740 +40 r780 p780 +300 R1080", 1},
      {"unmarked pairs delivered together", "P0 +660 R660 P660 +40 R700 P700 +40 R740 P740 +40 R780 P780 +300 R1080",
       1},
      {"unmarked pairs spread on the clock",
       "P0 +660 R660 +30 P660 +40 R730 +120 P730 +40 R890 +190 P890 +40 R970 +10 P970 +300 R1270", 1},
      {"marked releases, unmarked presses", "P0 +660 r660 P660 +40 r700 P700 +40 R740 +100 P740 +300 R1040", 1},
      {"presses only (detectable auto-repeat)", "P0 +660 P660 +40 P700 +40 P740 +40 P780 +300 R1080", 1},
      {"a pair's press after the grace, with its release's stamp",
       "P0 +660 R660 +250 W P660 +40 R950 P950 +40 R990 +20 P990 +300 R1290", 1},
      {"lift and press again after a second", "P0 +660 R660 P660 +300 R960 +1000 W P1960 +660 R2620 P2620 +300 R2920",
       2},
      {"held past the sixty seconds, repeating",
       "P0 +660 R660 P660 +30000 R30660 P30660 +30000 W R60660 P60660 +500 R61160 P61160 +40 R61200 P61200 +300 R61500",
       1},
  };
  uint32_t base = 1000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base += 1000000;
    const size_t noticesBefore = Notices().size();
    const size_t recordsBefore = OwnVoiceRecords().size();
    Run(c.script, base);
    Finish();
    std::vector<Notice> notices = Notices();
    notices.erase(notices.begin(), notices.begin() + long(noticesBefore));
    std::vector<Notice> announced, completed;
    for (const Notice& n : notices) (n.kind == 'a' ? announced : completed).push_back(n);
    ASSERT_EQ(announced.size(), c.messages);
    ASSERT_EQ(completed.size(), c.messages);
    std::vector<std::pair<int, int>> records = OwnVoiceRecords();
    records.erase(records.begin(), records.begin() + long(recordsBefore));
    ASSERT_EQ(records.size(), c.messages);
    for (size_t i = 0; i < c.messages; ++i) {
      // Its own completion, its data on the server, its length stored.
      EXPECT_EQ(completed[i].session, announced[i].session);
      EXPECT_EQ(completed[i].message, announced[i].message);
      fakes::StoredTransfer t;
      ASSERT_TRUE(transfers.Get("voice", announced[i].session, announced[i].message, &t));
      EXPECT_TRUE(t.complete);
      EXPECT_GT(t.bytes.size(), 0u);
      EXPECT_EQ(records[i].second, int(t.bytes.size()));
      EXPECT_EQ(completed[i].length, uint32_t(t.bytes.size() * 20 / 14));
    }
    EXPECT_TRUE(ChannelFree());
    EXPECT_FALSE(view->RecordingBarShown());
  }
  // The hold past the sixty seconds: one message of sixty seconds, the bar
  // counted down to 0.
  std::vector<std::pair<int, int>> records = OwnVoiceRecords();
  EXPECT_EQ(records.back().second, 60 * 50 * 14);
  EXPECT_EQ(view->RecordingBarValue(), 0);
}

TEST_F(VoiceHold, ARecordingWithoutSoundIsNoMessage) {
  const size_t requestsBefore = transfers.http().RequestCount();
  microphone.mute = true;
  BoxRecorder boxes;
  Run("P0 +660 R660 P660 +40 R700", 7000000);
  ASSERT_FALSE(ChannelFree());
  ASSERT_TRUE(view->RecordingBarShown());
  Finish();
  // The user is told that nothing went.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.Has("音频信息传输失败"));
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(OwnVoiceRecords().empty());
  EXPECT_EQ(transfers.http().RequestCount(), requestsBefore);
  EXPECT_EQ(MediaFiles(), 0u);
  EXPECT_TRUE(ChannelFree());
  EXPECT_FALSE(view->RecordingBarShown());
  // The next hold, with sound, is a message of its own.
  microphone.mute = false;
  Run("P2000 +660 R2660 P2660 +300 R2960", 7000000);
  Finish();
  ASSERT_EQ(Notices().size(), 2u);
  ASSERT_EQ(OwnVoiceRecords().size(), 1u);
  EXPECT_GT(OwnVoiceRecords()[0].second, 0);
}

// An F2 hold whose release this window never sees (a box raised by the key
// itself took it, or the keys went to another window) ends there: the
// next hold records as the first would have.
TEST_F(VoiceHold, AHoldWhoseReleaseWentElsewhereEndsThere) {
  BoxRecorder boxes;
  // The own combined window without a recipient: each hold is told so.
  CMessageView* own = static_cast<CMessageView*>(CWnd::FromHandle(session->OwnAudioWindowHandle()));
  ASSERT_NE(own, nullptr);
  Key(true, false, 100, own);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.Has("接收者不能为空"));
  Advance(1000);
  Key(true, false, 1100, own);
  Key(false, false, 1400, own);
  Finish();
  EXPECT_EQ(boxes.boxes.size(), 2u);

  // The sound device does not open: told, and the next hold records.
  microphone.devices.FailOpen(true);
  Key(true, false, 3000);
  ASSERT_EQ(boxes.boxes.size(), 3u);
  EXPECT_TRUE(boxes.Has("打开音频设备失败, 请确认声卡是否安装成功。"));
  microphone.devices.FailOpen(false);
  Advance(1000);
  Run("P4000 +660 R4660 P4660 +300 R4960", 0);
  Finish();
  ASSERT_EQ(Notices().size(), 2u);

  // The keys go to another chat window in the middle of a hold: the
  // recording ends there, and the next hold here is a message of its own.
  dlg->HandleCommandLine("murmora:chat?jid=10003");
  IMessageView* other = nullptr;
  ASSERT_TRUE(PumpUiUntil(
      [&] { return (other = session->WindowList()->Find(CJabberID("10003@mur"), kRegistryChat, 0)) != nullptr; },
      10000));
  QApplication::setActiveWindow(view->window());
  view->Input().Editor()->setFocus();
  PumpUiEvents();
  Key(true, false, 8000);
  Advance(660);
  ASSERT_FALSE(ChannelFree());
  QWidget* elsewhere = static_cast<CMessageView*>(other)->Input().Editor();
  QApplication::setActiveWindow(elsewhere->window());
  elsewhere->setFocus();
  PumpUiEvents();
  Key(false, false, 8660, static_cast<CMessageView*>(other));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Notices().size(), 4u);
  QApplication::setActiveWindow(view->window());
  view->Input().Editor()->setFocus();
  PumpUiEvents();
  Run("P10000 +660 R10660 P10660 +300 R10960", 0);
  Finish();
  EXPECT_EQ(Notices().size(), 6u);
  EXPECT_EQ(OwnVoiceRecords().size(), 3u);
}

// The keys stay in the view while the focus moves inside it (to its
// transcript): the hold goes on, and the key held on records up to the sixty
// seconds' end. The keys leaving the program end it.
TEST_F(VoiceHold, AFocusMovingInsideTheViewKeepsTheHold) {
  Focus();
  Key(true, false, 1000);
  Advance(600);
  Focus(view->Transcript().Editor());
  ASSERT_TRUE(Settle());
  Focus();
  Key(false, false, 61000);
  Finish();
  Focus();
  Run("P70000 +1000 L", 0);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Notices().size(), 4u);
  const std::vector<std::pair<int, int>> records = OwnVoiceRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].second / 14 * 20, 60000);
  EXPECT_LT(records[1].second / 14 * 20, 2000);
}

// The focus moves inside the chat window, out of the view, during a hold
// (a click on the frame around it), and the key is let go there: the
// release goes to the frame, not to the view. The hold ends with that
// release, and the next hold, the keys back in the input box, is a message
// of its own.
TEST_F(VoiceHold, AReleaseInTheFrameAroundTheViewEndsTheHold) {
  Focus();
  Key(true, false, 1000);
  Advance(600);
  ASSERT_FALSE(ChannelFree());
  Focus(view->window());
  QWidget* where = QApplication::focusWidget() ? QApplication::focusWidget() : view->window();
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier, QString(), false);
  release.setTimestamp(1600);
  QApplication::sendEvent(where, &release);
  // The user waits for the message to go, back in the input box, and holds
  // F2 again.
  ASSERT_TRUE(Settle());
  Focus();
  Run("P70000 +1000 R71000", 0);
  Finish();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Notices().size(), 4u);
  const std::vector<std::pair<int, int>> records = OwnVoiceRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_LT(records[0].second / 14 * 20, 2000);
}

// The length a sent voice message shows is what was recorded: the key held
// 5.17 seconds (and the release's grace) is not rounded up to whole seconds.
TEST_F(VoiceHold, ASentMessageShowsTheLengthRecorded) {
  Run("P0 +5170 R5170", 500000);
  // The grace passes and the recording stops there: the clock stands still
  // until the capture has ended, however slowly the machine runs it, so
  // that what was recorded is the hold and its grace.
  Advance(PressToTalkKey::kReleaseGraceMs);
  ASSERT_TRUE(PumpUiUntil([&] { return !session->Voice().Own().recording; }, testsupport::kLongWaitMs));
  ASSERT_TRUE(Settle());
  const std::vector<std::pair<int, int>> records = OwnVoiceRecords();
  ASSERT_EQ(records.size(), 1u);
  const double seconds = records[0].second / 14.0 * 0.02;
  EXPECT_GE(seconds, 5.17);
  EXPECT_LT(seconds, 5.5);
  char shown[32];
  std::snprintf(shown, sizeof shown, "(%.2f秒)", seconds);
  EXPECT_NE(Text(*view).find(shown), std::string::npos) << Text(*view);
}

// A voice message as the service delivers it, announced and completed at
// once: its length is kept and shown once it is fetched, and it plays by
// itself while automatic playing is on.
TEST_F(VoiceHold, AReceivedVoiceMessageKeepsItsLengthAndPlaysByItself) {
  g_user_record.AutoPlay = 1;
  const std::string bytes = VoiceData(100);  // two seconds
  const uint32_t sessionId = 4242;
  const uint16_t message = 9;
  transfers.Put("voice", sessionId, message, kVoiceKey, "", bytes);
  const size_t playedBefore = microphone.devices.Played().size();
  for (char kind : {'a', 'e'}) ASSERT_TRUE(PushVoiceNotice(kind, sessionId, message, uint32_t(bytes.size() * 20 / 14)));
  // Fetched: its length stored and shown.
  ViewMessageRecord r;
  auto received = [&] {
    std::vector<int> ids;
    session->MessageStore().FindBySessionMessage(int32_t(sessionId), message, ids);
    for (int id : ids)
      if (session->MessageStore().GetMediaRecord(id, r) && r.SubType == kMediaVoice) return true;
    return false;
  };
  ASSERT_TRUE(testsupport::AdvanceUntil(
      *clock,
      [&] {
        PumpUiEvents();
        return received() && r.DataSize != 0 && ChannelFree() &&
               microphone.devices.Played().size() - playedBefore >= bytes.size() / 14 * 160;
      },
      20, 120000))
      << "length " << r.DataSize << ", played " << microphone.devices.Played().size() - playedBefore;
  EXPECT_EQ(r.DataSize, int(bytes.size()));
  EXPECT_EQ(r.Flag, kRecordFlagAutoPlay);
  EXPECT_NE(Text(*view).find("(2.00秒)"), std::string::npos) << Text(*view);
  CRecordDB db;
  ViewMessageRecord stored;
  ASSERT_TRUE(db.Open("10001", nullptr));
  ASSERT_TRUE(db.GetMediaRecord(r.ID, stored));
  EXPECT_EQ(stored.DataSize, int(bytes.size()));
}

// The session ends while a voice message is recorded (a log-off, a lost
// connection, a login elsewhere): the voice library stops, and nothing of
// that message is completed any more. In the next session the first
// recording is a message of its own: its completion names its own pair and
// length and goes to its own receiver, not the ended session's message.
TEST_F(VoiceHold, AMessageOfTheNextSessionIsCompletedAsItself) {
  const struct Ending {
    const char* name;
    std::function<void()> end;
  } endings[] = {
      {"log-off", [&] { dlg->Logoff(0); }},
      {"lost connection", [&] { ASSERT_TRUE(site.xmpp.CloseStream("10001")); }},
      {"login elsewhere", [&] { ASSERT_TRUE(site.xmpp.SendLoginElsewhere("10001")); }},
  };
  uint32_t base = 20000000;
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    BoxRecorder boxes;
    base += 1000000;
    // A recording to 10002 is under way when the session ends.
    Key(true, false, base);
    Advance(660);
    ASSERT_FALSE(ChannelFree());
    ending.end();
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    ASSERT_TRUE(testsupport::AdvanceUntil(
        *clock,
        [&] {
          PumpUiEvents();
          return ChannelFree() && !dlg->GetTopPanel()->IsWindowVisible();
        },
        20, 60000));

    // The next session: a hold in the chat with 10003.
    TypeLogin("10001", "secret");
    ASSERT_TRUE(testsupport::AdvanceUntil(
        *clock,
        [&] {
          PumpUiEvents();
          return dlg->GetTopPanel()->IsWindowVisible() && session->RosterLoaded() &&
                 site.xmpp.WaitForAvailable("10001", 0);
        },
        20, 120000));
    dlg->HandleCommandLine("murmora:chat?jid=10003");
    IMessageView* next = nullptr;
    ASSERT_TRUE(testsupport::AdvanceUntil(
        *clock,
        [&] {
          PumpUiEvents();
          return (next = session->WindowList()->Find(CJabberID("10003@mur"), kRegistryChat, 0)) != nullptr &&
                 next->IsShown();
        },
        20, 60000));
    view = static_cast<CMessageView*>(next);
    const size_t before = Notices().size();
    Run("P" + std::to_string(base + 5000) + " +1000 R" + std::to_string(base + 6000), 0);
    Advance(PressToTalkKey::kReleaseGraceMs);
    // Its completion has come (or a completion naming something else).
    std::vector<Notice> notices;
    std::vector<std::string> receivers;
    ASSERT_TRUE(testsupport::AdvanceUntil(
        *clock,
        [&] {
          PumpUiEvents();
          if (!ChannelFree() || !Synced()) return false;
          notices = Notices();
          receivers = NoticeReceivers();
          size_t completed = 0;
          for (size_t i = before; i < notices.size(); ++i) completed += notices[i].kind == 'e';
          return completed > 0;
        },
        20, 120000));
    ASSERT_EQ(notices.size(), before + 2);
    ASSERT_EQ(receivers.size(), notices.size());
    const Notice& a = notices[before];
    const Notice& e = notices[before + 1];
    ASSERT_EQ(a.kind, 'a');
    ASSERT_EQ(e.kind, 'e');
    EXPECT_EQ(e.session, a.session);
    EXPECT_EQ(e.message, a.message);
    EXPECT_EQ(receivers[before], "10003@mur");
    EXPECT_EQ(receivers[before + 1], "10003@mur");
    fakes::StoredTransfer t;
    ASSERT_TRUE(transfers.Get("voice", a.session, a.message, &t));
    EXPECT_TRUE(t.complete);
    EXPECT_EQ(e.length, uint32_t(t.bytes.size() * 20 / 14));
  }
}

// Each step of sending a voice message fails in turn: the first part (the
// service cannot be reached: nothing was sent, and a box says so), a later
// part while recording (the recording ends there), and the last part after
// the recording ended, while a received message that waited has begun to
// play. The message whose upload failed is the one marked, its recipients
// get its 'e' notice (their copy ends, and fails to fetch), and a playback
// that holds the channel is left to play on.
TEST_F(VoiceHold, EachStepOfAMessageFailingIsToldOnThatMessage) {
  g_user_record.AutoPlay = 1;
  const struct Case {
    const char* name;
    fakes::UploadPart part;
    bool announced;  // the recipients were told of it ('a')
    bool playing;    // a received message plays when the failure comes
  } cases[] = {
      {"the first part", fakes::UploadPart::First, false, false},
      {"a later part, while recording", fakes::UploadPart::Later, true, false},
      {"the last part, after the recording ended", fakes::UploadPart::Last, true, true},
  };
  uint32_t base = 30000000;
  uint16_t received = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRecorder boxes;
    base += 1000000;
    const size_t noticesBefore = Notices().size();
    const size_t rowsBefore = OwnVoiceRows().size();
    transfers.SetUploadStatus(500, c.part);
    Focus();
    Key(true, false, base);
    int waiting = 0;
    if (c.playing) {
      // A voice message comes while recording: it waits for the channel.
      waiting = ReceiveVoice(5151, ++received);
      ASSERT_GT(waiting, 0);
      ASSERT_TRUE(PumpUiUntil([&] { return !session->Voice().Waiting().empty(); }, testsupport::kLongWaitMs));
      Advance(1000);
      Key(false, false, base + 1000);
      Advance(PressToTalkKey::kReleaseGraceMs);
      // The recording ended, the waiting message plays, and then the last
      // part fails: the own message is marked, the playback goes on.
      std::vector<ViewMessageRecord> rows;
      ASSERT_TRUE(PumpUiUntil(
          [&] {
            rows = OwnVoiceRows();
            return rows.size() > rowsBefore && rows.back().Matter == "音频信息传输失败";
          },
          testsupport::kLongWaitMs));
      EXPECT_FALSE(ChannelFree());
      EXPECT_EQ(session->Voice().ActiveRecord(), waiting);
      EXPECT_EQ(Stored(waiting).Matter, "");
    } else {
      // The failure ends the recording while the key is still held.
      ASSERT_TRUE(AdvanceTill([&] { return ChannelFree(); }));
      EXPECT_FALSE(view->RecordingBarShown());
      Key(false, false, base + 5000);
    }
    Finish();
    transfers.SetUploadStatus(0);
    std::vector<ViewMessageRecord> rows = OwnVoiceRows();
    std::vector<Notice> notices = Notices();
    notices.erase(notices.begin(), notices.begin() + long(noticesBefore));
    if (!c.announced) {
      // Nothing reached the service: no record, no notice, and a box.
      EXPECT_EQ(rows.size(), rowsBefore);
      EXPECT_TRUE(notices.empty());
      EXPECT_TRUE(boxes.Has("音频信息传输失败"));
    } else {
      // Marked as not sent, and shown so.
      ASSERT_EQ(rows.size(), rowsBefore + 1);
      EXPECT_EQ(rows.back().Matter, "音频信息传输失败");
      EXPECT_EQ(rows.back().FromType, kFromTypeError);
      EXPECT_NE(Text(*view).find("[音频消息]音频信息传输失败"), std::string::npos) << Text(*view);
      ASSERT_EQ(notices.size(), 2u);
      EXPECT_EQ(notices[0].kind, 'a');
      EXPECT_EQ(notices[1].kind, 'e');
      EXPECT_EQ(notices[1].session, notices[0].session);
      EXPECT_EQ(notices[1].message, notices[0].message);
      EXPECT_TRUE(boxes.boxes.empty());
    }
    if (c.playing) {
      // The received message played to its end, unmarked.
      EXPECT_EQ(Stored(waiting).Matter, "");
      EXPECT_EQ(Stored(waiting).Flag, kRecordFlagAutoPlay);
    }
    EXPECT_TRUE(ChannelFree());
    EXPECT_FALSE(view->RecordingBarShown());
  }
  // The next hold, with the service back, is a message as ever.
  const size_t rowsBefore = OwnVoiceRows().size();
  Run("P40000000 +1000 R40001000", 0);
  Finish();
  ASSERT_EQ(OwnVoiceRows().size(), rowsBefore + 1);
  EXPECT_EQ(OwnVoiceRows().back().Matter, "");
  EXPECT_GT(OwnVoiceRows().back().DataSize, 0);
}

// The session ends (log-off) at each step of a voice message: the message
// cut off never reads as sent after the next login (it is marked, or was
// never stored), one complete before stays as it was; and the library's
// notices that come when nothing is under way write no row and send
// nothing.
TEST_F(VoiceHold, ASessionEndedAtEachStepLeavesNoMessageReadingAsSent) {
  const struct Step {
    const char* name;
    bool stored;  // its record was stored ('a' sent) before the end
    bool failed;  // marked as not sent
  } steps[] = {
      {"recording, nothing sent yet", false, false},
      {"recording, its upload started", true, true},
      {"recorded, its last part on the way", true, true},
      {"sent whole", true, false},
  };
  uint32_t base = 50000000;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(step.name);
    base += 1000000;
    const size_t rowsBefore = OwnVoiceRows().size();
    Focus();
    switch (i) {
      case 0:
        Key(true, false, base);
        ASSERT_FALSE(ChannelFree());
        break;
      case 1:
        Key(true, false, base);
        ASSERT_TRUE(AdvanceTill([&] { return OwnVoiceRows().size() > rowsBefore; }));
        break;
      case 2:
        transfers.HoldLastParts(true);
        Run("P" + std::to_string(base) + " +1000 R" + std::to_string(base + 1000), 0);
        Advance(PressToTalkKey::kReleaseGraceMs);
        ASSERT_TRUE(AdvanceTill([&] { return ChannelFree() && !session->Voice().Own().recording; }));
        break;
      default:
        Run("P" + std::to_string(base) + " +1000 R" + std::to_string(base + 1000), 0);
        Advance(PressToTalkKey::kReleaseGraceMs);
        ASSERT_TRUE(AdvanceTill([&] { return ChannelFree() && !session->Voice().Own().sending; }));
        break;
    }
    LogOffAndBackIn();
    transfers.HoldLastParts(false);
    const std::vector<ViewMessageRecord> rows = OwnVoiceRows();
    ASSERT_EQ(rows.size(), rowsBefore + (step.stored ? 1 : 0));
    if (step.stored) {
      EXPECT_EQ(rows.back().Matter, step.failed ? "音频信息传输失败" : "");
      EXPECT_EQ(rows.back().FromType == kFromTypeError, step.failed);
    }

    // Notices of no message under way (one queued when the session ended):
    // nothing is stored or sent, and the channel stays free.
    const size_t allRows = AllRows();
    const size_t notices = Notices().size();
    HWND own = session->OwnAudioWindowHandle();
    ASSERT_NE(own, nullptr);
    for (unsigned code : {5u, 4u, 7u, 5u}) ::SendMessage(own, WM_AUDIO_NOTIFY, code, code == 4 ? 1400 : 0);
    EXPECT_TRUE(Synced());
    EXPECT_EQ(AllRows(), allRows);
    EXPECT_EQ(Notices().size(), notices);
    EXPECT_TRUE(ChannelFree());
  }
}

// With automatic playing off, a voice message that comes while the user
// records waits for the user's 播放: it does not play once the recording
// ends.
TEST_F(VoiceHold, WithoutAutomaticPlayingAReceivedMessageWaitsForTheUser) {
  g_user_record.AutoPlay = 0;
  const size_t playedBefore = microphone.devices.Played().size();
  Focus();
  Key(true, false, 60000000);
  const int received = ReceiveVoice(6161, 3);
  ASSERT_GT(received, 0);
  Advance(1000);
  Key(false, false, 60001000);
  Finish();
  Advance(3000);
  EXPECT_TRUE(ChannelFree());
  EXPECT_NE(Stored(received).Flag, kRecordFlagAutoPlay);
  EXPECT_EQ(microphone.devices.Played().size(), playedBefore);
  EXPECT_TRUE(session->Voice().Waiting().empty());
}

// A recording started with the mouse on the voice button ends when its
// release goes elsewhere, as an F2 hold does: the keys leave the program,
// the focus goes to another window (as it goes to a box raised meanwhile),
// another window takes the mouse. It does not run on to the sixty seconds'
// end.
TEST_F(VoiceHold, AVoiceButtonHoldWhoseReleaseGoesElsewhereEndsThere) {
  const struct Case {
    const char* name;
    std::function<void()> elsewhere;
  } cases[] = {
      {"another program takes the keys", [] { QApplication::setActiveWindow(nullptr); }},
      {"the focus goes to the main window",
       [&] {
         QApplication::setActiveWindow(dlg->window());
         dlg->window()->setFocus();
       }},
      {"another window takes the mouse", [&] { dlg->SetCapture(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxRecorder boxes;
    const size_t rowsBefore = OwnVoiceRecords().size();
    Focus();
    RECT button{};
    ASSERT_TRUE(view->Toolbar().GetButtonRect(IDC_BTN_VOICE, &button));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier,
                      QPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2));
    ASSERT_FALSE(ChannelFree());
    Advance(1000);
    c.elsewhere();
    PumpUiEvents();
    ReleaseCapture();
    ASSERT_TRUE(Settle());
    const std::vector<std::pair<int, int>> records = OwnVoiceRecords();
    ASSERT_EQ(records.size(), rowsBefore + 1);
    EXPECT_LT(records.back().second / 14 * 20, 2000);
  }
}

// The sound source hands its sound over in blocks of two seconds, as the
// desktop's sound server may: a hold of three or five seconds is recorded
// whole, up to the release and its grace; the end is not cut at the last
// block that came before the release.
TEST_F(VoiceHold, ASourceGivingItsSoundInBlocksIsRecordedUpToTheRelease) {
  microphone.blockMs = 2000;
  uint32_t base = 70000000;
  for (uint32_t hold : {3000u, 5000u}) {
    SCOPED_TRACE(hold);
    base += 1000000;
    const size_t before = OwnVoiceRecords().size();
    HoldOnce(base, hold);
    ASSERT_TRUE(AdvanceTill([&] { return ChannelFree() && !session->Voice().Own().sending; }));
    const std::vector<std::pair<int, int>> records = OwnVoiceRecords();
    ASSERT_EQ(records.size(), before + 1);
    const uint32_t recordedMs = uint32_t(records.back().second) / 14 * 20;
    EXPECT_GE(recordedMs, hold + PressToTalkKey::kReleaseGraceMs);
    EXPECT_LE(recordedMs, hold + PressToTalkKey::kReleaseGraceMs + 300);
  }
}

// The sound source hands its sound over in blocks: after a hold ends, the
// recording waits for the sound up to its end. F2 pressed again meanwhile
// (the release's grace over, as a person presses for the next sentence)
// starts the next message; it raises no "busy" box and loses nothing.
TEST_F(VoiceHold, AHoldRightAfterAnotherWhileItsSoundIsStillComingIsRecorded) {
  uint32_t base = 80000000;
  for (uint32_t blockMs : {0u, 2000u}) {
    SCOPED_TRACE(blockMs);
    microphone.blockMs = blockMs;
    base += 1000000;
    BoxRecorder boxes;
    const size_t before = OwnVoiceRecords().size();
    const int ends = microphone.ends.load();
    Focus();
    Run("P" + std::to_string(base) + " +3000 R" + std::to_string(base + 3000), 0);
    Advance(PressToTalkKey::kReleaseGraceMs);
    if (blockMs) AwaitSoundEnd(ends);
    // The recording has ended: the next press is the next message's (no
    // time goes by for the user while the program waits for its sound).
    EXPECT_TRUE(PumpUiUntil([&] { return ChannelFree(); }, testsupport::kLongWaitMs))
        << "the channel is still held after the release's grace";
    Advance(100);
    const uint32_t next = base + 3000 + PressToTalkKey::kReleaseGraceMs + 100;
    Key(true, false, next);
    Advance(1500);
    Key(false, false, next + 1500);
    Finish();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(OwnVoiceRecords().size(), before + 2);
  }
}

// The chat is closed right after a hold, while the recording still waits
// for the sound up to its end: the channel is handed over, and the user
// plays a received message in the chat opened again. The end of the
// recording, told after that, is not the end of the playback: the message
// plays on holding the channel (no F2 or other 播放 starts over it).
TEST_F(VoiceHold, ARecordingEndingAfterItsChatClosedLeavesThePlaybackThatFollowedAlone) {
  g_user_record.AutoPlay = 0;
  const int received = ReceiveVoice(7171, 5);
  ASSERT_GT(received, 0);
  ASSERT_TRUE(Settle());
  microphone.blockMs = 2000;
  const size_t playedBefore = microphone.devices.Played().size();
  const int ends = microphone.ends.load();
  Focus();
  Run("P90000000 +2100 R90002100", 0);
  Advance(PressToTalkKey::kReleaseGraceMs);
  AwaitSoundEnd(ends);
  ASSERT_TRUE(session->Voice().Own().recording);  // its sound is still awaited
  // Closed as the user closes it: its frame goes, and so does the view.
  ASSERT_TRUE(CloseChat(view));
  view = OpenChat();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(ChannelFree());
  view->PlayAudio(received);
  const uint64_t playedAt = clock->NowMs();
  ASSERT_EQ(session->Voice().ActiveRecord(), received);
  // The sound up to the release comes; the recording ends (notice 4).
  Advance(1750);
  ASSERT_TRUE(PumpUiUntil([&] { return !session->Voice().Own().recording; }, testsupport::kLongWaitMs));
  // Less than the message's two seconds have played (the device takes a
  // second ahead: all of it may have been handed over).
  ASSERT_LT(clock->NowMs() - playedAt, 2000u);
  ASSERT_TRUE(PumpUiUntil([&] { return microphone.devices.Played().size() > playedBefore; },
                          testsupport::kLongWaitMs));
  EXPECT_FALSE(ChannelFree()) << "the channel was freed under the playback";
  EXPECT_EQ(session->Voice().ActiveRecord(), received);
  ASSERT_TRUE(Settle());
}

// The sound source hands its sound over in blocks of two seconds: after a
// hold ends, the recording waits for the sound up to its end. F2 pressed
// again meanwhile (the release's grace over, as a person presses for the
// next sentence) starts the next message, and the one before still keeps
// all that was said up to its release: a one-second hold is still a
// message, a three-second one is not cut at its last block.
TEST_F(VoiceHold, AHoldRightAfterAnotherKeepsAllTheSoundOfTheOneBefore) {
  microphone.blockMs = 2000;
  uint32_t base = 95000000;
  for (uint32_t hold : {1000u, 3000u}) {
    SCOPED_TRACE(hold);
    base += 1000000;
    const size_t before = OwnVoiceRecords().size();
    HoldOnce(base, hold);
    ASSERT_TRUE(PumpUiUntil([&] { return ChannelFree(); }, testsupport::kLongWaitMs));
    Advance(100);
    const uint32_t next = base + hold + PressToTalkKey::kReleaseGraceMs + 100;
    Key(true, false, next);
    Advance(1500);
    Key(false, false, next + 1500);
    Finish();
    const std::vector<std::pair<int, int>> records = OwnVoiceRecords();
    EXPECT_EQ(records.size(), before + 2) << "the message before the press is gone";
    if (records.size() != before + 2) continue;
    const uint32_t recordedMs = uint32_t(records[before].second) / 14 * 20;
    EXPECT_GE(recordedMs, hold + PressToTalkKey::kReleaseGraceMs) << "the message before lost its end";
  }
}

// F2 pressed again right after a hold, while the sound of that hold is
// still coming (the source hands it over in blocks of two seconds), in the
// same chat or in another: each message keeps all that was said up to its
// release, goes to its own peer and shows in its own chat. The last part of
// the first failing while the second records marks the first, never the
// second, which is sent whole.
TEST_F(VoiceHold, TwoHoldsInARowAreTwoWholeMessagesEachInItsChat) {
  microphone.blockMs = 2000;
  CMessageView* withPeer = view;
  CMessageView* withOther = OpenChatWith10003();
  ASSERT_NE(withOther, nullptr);
  const struct Case {
    const char* name;
    bool otherChat;
    bool firstFails;  // the last part of the first message
  } cases[] = {
      {"same chat", false, false},
      {"another chat", true, false},
      {"same chat, the first's last part fails", false, true},
      {"another chat, the first's last part fails", true, true},
  };
  constexpr uint32_t kFirstMs = 1000, kSecondMs = 1500;
  uint32_t base = 97000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base += 1000000;
    BoxRecorder boxes;
    const size_t rowsBefore = OwnVoiceRows().size();
    const size_t noticesBefore = Notices().size();
    view = withPeer;
    if (c.firstFails) transfers.SetUploadStatus(500, fakes::UploadPart::Last);
    HoldOnce(base, kFirstMs);
    ASSERT_TRUE(PumpUiUntil([&] { return ChannelFree(); }, testsupport::kLongWaitMs));
    // The first still waits for its sound when the second hold begins.
    ASSERT_TRUE(session->Voice().Own().recording);
    Advance(100);
    CMessageView* second = c.otherChat ? withOther : withPeer;
    view = second;
    Focus();
    const uint32_t next = base + kFirstMs + PressToTalkKey::kReleaseGraceMs + 100;
    const uint64_t pressedAt = clock->NowMs();
    Key(true, false, next);
    if (c.firstFails) {
      // The first's last part fails while the second records.
      ASSERT_TRUE(AdvanceTill([&] {
        const std::vector<ViewMessageRecord> rows = OwnVoiceRows();
        return rows.size() > rowsBefore && rows[rowsBefore].Matter == "音频信息传输失败";
      }));
      ASSERT_FALSE(ChannelFree());
      transfers.SetUploadStatus(0);
    }
    ASSERT_LT(clock->NowMs() - pressedAt, kSecondMs);
    Advance(kSecondMs - (clock->NowMs() - pressedAt));
    Key(false, false, next + kSecondMs);
    Finish();
    EXPECT_TRUE(boxes.boxes.empty());

    const std::vector<ViewMessageRecord> rows = OwnVoiceRows();
    ASSERT_EQ(rows.size(), rowsBefore + 2) << "a message is gone";
    const ViewMessageRecord& first = rows[rowsBefore];
    const ViewMessageRecord& last = rows[rowsBefore + 1];
    const uint32_t grace = PressToTalkKey::kReleaseGraceMs;
    for (const auto& [record, held] : {std::pair{&first, kFirstMs}, std::pair{&last, kSecondMs}}) {
      const uint32_t recordedMs = uint32_t(record->DataSize) / 14 * 20;
      EXPECT_GE(recordedMs, held + grace) << record->ID;
      EXPECT_LE(recordedMs, held + grace + 300) << record->ID;
    }
    EXPECT_EQ(first.Receiver.User(), "10002");
    EXPECT_EQ(last.Receiver.User(), c.otherChat ? "10003" : "10002");
    EXPECT_EQ(first.Matter, c.firstFails ? "音频信息传输失败" : "");
    EXPECT_EQ(last.Matter, "");
    EXPECT_NE(last.FromType, kFromTypeError);
    // Each shows in the chat it was recorded in, and only there.
    const auto shows = [](CMessageView* v, int id) {
      for (const TranscriptItem& item : v->Transcript().Items())
        if (item.id == id) return true;
      return false;
    };
    EXPECT_TRUE(shows(withPeer, first.ID));
    EXPECT_TRUE(shows(second, last.ID));
    if (c.otherChat) {
      EXPECT_FALSE(shows(withOther, first.ID));
      EXPECT_FALSE(shows(withPeer, last.ID));
    }
    // The recipients: the first's 'a' and 'e' before the second's, each
    // to its peer, with its length; the second's data whole on the server.
    std::vector<Notice> notices = Notices();
    std::vector<std::string> receivers = NoticeReceivers();
    ASSERT_EQ(notices.size(), noticesBefore + 4);
    ASSERT_EQ(receivers.size(), notices.size());
    const std::string peers[] = {"10002@mur", "10002@mur", c.otherChat ? "10003@mur" : "10002@mur",
                                 c.otherChat ? "10003@mur" : "10002@mur"};
    const ViewMessageRecord* of[] = {&first, &first, &last, &last};
    for (size_t i = 0; i < 4; ++i) {
      const Notice& n = notices[noticesBefore + i];
      EXPECT_EQ(n.kind, i % 2 ? 'e' : 'a') << i;
      EXPECT_EQ(n.session, uint32_t(of[i]->SessionID)) << i;
      EXPECT_EQ(n.message, of[i]->MessageID) << i;
      EXPECT_EQ(receivers[noticesBefore + i], peers[i]) << i;
      if (i % 2) EXPECT_EQ(n.length, uint32_t(of[i]->DataSize) * 20 / 14) << i;
    }
    fakes::StoredTransfer t;
    ASSERT_TRUE(transfers.Get("voice", uint32_t(last.SessionID), last.MessageID, &t));
    EXPECT_TRUE(t.complete);
    EXPECT_EQ(int(t.bytes.size()), last.DataSize);
    EXPECT_TRUE(ChannelFree());
  }
}

// A hold ends while its sound is still coming (the source hands it over in
// blocks of two seconds), and then the next step finds no sound device: the
// next hold (a box says so), or a 播放 of a received message. The message
// recorded before still ends in the chat it was recorded in: stored, shown
// there, announced and completed; and when that chat is closed meanwhile,
// it still ends (in the own window). The next hold after all that is a
// whole message of its own.
TEST_F(VoiceHold, AMessageStillEndingKeepsItsChatWhenTheNextStepFindsNoDevice) {
  g_user_record.AutoPlay = 0;
  const int received = ReceiveVoice(8181, 9);
  ASSERT_GT(received, 0);
  ASSERT_TRUE(Settle());
  microphone.blockMs = 2000;
  CMessageView* withOther = OpenChatWith10003();
  ASSERT_NE(withOther, nullptr);
  enum class Next { HoldHere, PlayHere, HoldElsewhereAndCloseThis };
  const struct Case {
    const char* name;
    Next next;
  } cases[] = {
      {"the next hold in the same chat", Next::HoldHere},
      {"a playback in the same chat", Next::PlayHere},
      {"the next hold in another chat, the first's chat closed", Next::HoldElsewhereAndCloseThis},
  };
  uint32_t base = 99000000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base += 1000000;
    view = OpenChat();
    ASSERT_NE(view, nullptr);
    CMessageView* first = view;
    BoxRecorder boxes;
    const size_t rowsBefore = OwnVoiceRows().size();
    const size_t noticesBefore = Notices().size();
    HoldOnce(base, 1000);
    ASSERT_TRUE(PumpUiUntil([&] { return ChannelFree(); }, testsupport::kLongWaitMs));
    ASSERT_TRUE(session->Voice().Own().recording);  // its sound is still awaited
    Advance(100);
    const uint32_t next = base + 1000 + PressToTalkKey::kReleaseGraceMs + 100;
    switch (c.next) {
      case Next::HoldHere:
      case Next::HoldElsewhereAndCloseThis:
        microphone.failOpen = true;
        if (c.next == Next::HoldElsewhereAndCloseThis) view = withOther;
        Focus();
        Key(true, false, next);
        Key(false, false, next + 100);
        microphone.failOpen = false;
        EXPECT_TRUE(boxes.Has("打开音频设备失败, 请确认声卡是否安装成功。"));
        break;
      case Next::PlayHere:
        microphone.devices.FailOpen(true);
        view->PlayAudio(received);
        microphone.devices.FailOpen(false);
        break;
    }
    ASSERT_TRUE(ChannelFree());
    if (c.next == Next::HoldElsewhereAndCloseThis) {
      ASSERT_TRUE(CloseChat(first));
      first = nullptr;
    }
    // Its sound comes, and it is sent.
    ASSERT_TRUE(AdvanceTill([&] {
      const std::vector<Notice> n = Notices();
      return !session->Voice().Own().recording && n.size() >= noticesBefore + 2 && n.back().kind == 'e';
    })) << "the message before never ended";
    ASSERT_TRUE(Settle());
    const std::vector<ViewMessageRecord> rows = OwnVoiceRows();
    ASSERT_EQ(rows.size(), rowsBefore + 1);
    const ViewMessageRecord& sent = rows.back();
    EXPECT_EQ(sent.Receiver.User(), "10002");
    EXPECT_EQ(sent.Matter, "");
    EXPECT_GE(uint32_t(sent.DataSize) / 14 * 20, 1000u + PressToTalkKey::kReleaseGraceMs);
    const std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), noticesBefore + 2);
    EXPECT_EQ(notices[noticesBefore].kind, 'a');
    EXPECT_EQ(notices[noticesBefore + 1].kind, 'e');
    EXPECT_EQ(notices[noticesBefore + 1].message, sent.MessageID);
    EXPECT_EQ(notices[noticesBefore + 1].length, uint32_t(sent.DataSize) * 20 / 14);
    if (first) {
      bool shown = false;
      for (const TranscriptItem& item : first->Transcript().Items()) shown = shown || item.id == sent.ID;
      EXPECT_TRUE(shown) << "the message is not shown in the chat it was recorded in";
    }
  }
  // The next hold is a whole message of its own.
  microphone.blockMs = 0;
  view = OpenChat();
  ASSERT_NE(view, nullptr);
  const size_t rowsBefore = OwnVoiceRows().size();
  const size_t noticesBefore = Notices().size();
  Focus();
  Run("P110000000 +1000 R110001000", 0);
  Finish();
  const std::vector<ViewMessageRecord> rows = OwnVoiceRows();
  ASSERT_EQ(rows.size(), rowsBefore + 1);
  EXPECT_GT(rows.back().DataSize, 0);
  const std::vector<Notice> notices = Notices();
  ASSERT_EQ(notices.size(), noticesBefore + 2);
  EXPECT_EQ(notices.back().kind, 'e');
  EXPECT_EQ(notices.back().message, rows.back().MessageID);
  EXPECT_EQ(notices.back().length, uint32_t(rows.back().DataSize) * 20 / 14);
}

// A chat closes while the completion of the message recorded in it (the
// library's notice that it is all on the service) waits to be handled
// there: the order forced, the library having told it before the next
// message, recorded meanwhile in another chat, reached the service. That
// notice reaches the own window instead: each message is completed as
// itself, in order, and after the log-off neither reads as failed.
TEST_F(VoiceHold, ANoticeWaitingForAChatThatClosesIsHandledAsItself) {
  CMessageView* first = view;
  CMessageView* second = OpenChatWith10003();
  ASSERT_NE(second, nullptr);
  const size_t noticesBefore = Notices().size();
  transfers.HoldLastParts(true);
  view = first;
  Focus();
  Run("P130000000 +1000 R130001000", 0);
  Advance(PressToTalkKey::kReleaseGraceMs);
  // Recorded; its last part is held by the service.
  ASSERT_TRUE(AdvanceTill([&] { return ChannelFree() && !session->Voice().Own().recording; }));
  const ViewMessageRecord m1 = OwnVoiceRows().back();
  view = second;
  Focus();
  Key(true, false, 130005000);
  ASSERT_FALSE(ChannelFree());
  const ViewMessageRecord& template2 = session->Voice().Own().message;
  const uint32_t s2 = uint32_t(template2.SessionID);
  const uint16_t id2 = template2.MessageID;
  // The service takes the first's last part; the library tells the first
  // chat so before it sends anything of the second, whose first part is at
  // the service once that notice waits there (nothing handled meanwhile).
  transfers.HoldLastParts(false);
  fakes::StoredTransfer t;
  ASSERT_TRUE(testsupport::WaitFor([&] {
    clock->Advance(20);
    return transfers.Get("voice", s2, id2, &t);
  }));
  // The user closes the first chat now.
  ::SendMessage(first->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatClose, 0);
  Advance(500);
  Key(false, false, 130006000);
  Advance(PressToTalkKey::kReleaseGraceMs);
  ASSERT_TRUE(AdvanceTill([&] {
    return ChannelFree() && !session->Voice().Own().recording && Notices().size() >= noticesBefore + 4;
  })) << [&] {
    std::string out;
    const std::vector<Notice> n = Notices();
    for (size_t i = noticesBefore; i < n.size(); ++i)
      out += std::string(1, n[i].kind) + std::to_string(n[i].message) + " ";
    return out + (ChannelFree() ? "free " : "held ") + (session->Voice().Own().recording ? "recording" : "");
  }();
  ASSERT_TRUE(Settle());
  const std::vector<ViewMessageRecord> rows = OwnVoiceRows();
  ASSERT_GE(rows.size(), 2u);
  const ViewMessageRecord& m2 = rows.back();
  ASSERT_EQ(m2.MessageID, id2);
  std::vector<Notice> notices = Notices();
  notices.erase(notices.begin(), notices.begin() + long(noticesBefore));
  ASSERT_EQ(notices.size(), 4u);
  const ViewMessageRecord* of[] = {&m1, &m1, &m2, &m2};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(notices[i].kind, i % 2 ? 'e' : 'a') << i;
    EXPECT_EQ(notices[i].session, uint32_t(of[i]->SessionID)) << i;
    EXPECT_EQ(notices[i].message, of[i]->MessageID) << i;
  }
  EXPECT_EQ(notices[1].length, uint32_t(m1.DataSize) * 20 / 14);
  EXPECT_EQ(notices[3].length, uint32_t(m2.DataSize) * 20 / 14);
  view = second;
  LogOffAndBackIn();
  for (const ViewMessageRecord& r : OwnVoiceRows()) {
    if (r.ID != m1.ID && r.ID != m2.ID) continue;
    EXPECT_EQ(r.Matter, "") << r.ID;
    EXPECT_NE(r.FromType, kFromTypeError) << r.ID;
  }
}

// While the message before still waits for its last part and the last one
// for the end of that (its notices come after the first's), a press is
// refused: every chat's voice button shows busy all that while, and free
// again once the first has reached the service.
TEST_F(VoiceHold, TheVoiceButtonShowsBusyWhileAPressWouldBeRefused) {
  CMessageView* other = OpenChatWith10003();
  ASSERT_NE(other, nullptr);
  const auto busyShown = [](CMessageView* v) {
    const ButtonVessel::Button* b = v->Toolbar().Find(IDC_BTN_VOICE_BUSY);
    const ButtonVessel::Button* free = v->Toolbar().Find(IDC_BTN_VOICE);
    return b && free && b->state != 0 && free->state == 0;
  };
  transfers.HoldLastParts(true);
  Focus();
  Run("P140000000 +1000 R140001000", 0);
  Advance(PressToTalkKey::kReleaseGraceMs);
  ASSERT_TRUE(AdvanceTill([&] { return ChannelFree() && !session->Voice().Own().recording; }));
  EXPECT_FALSE(busyShown(view));
  Run("P140005000 +1000 R140006000", 0);
  Advance(PressToTalkKey::kReleaseGraceMs);
  ASSERT_TRUE(ChannelFree());
  ASSERT_TRUE(session->Voice().Own().recording);  // it waits for the first's end
  EXPECT_TRUE(busyShown(view));
  EXPECT_TRUE(busyShown(other));
  // What the button shows is what a press does.
  BoxRecorder boxes;
  RECT button{};
  ASSERT_TRUE(view->Toolbar().GetButtonRect(IDC_BTN_VOICE_BUSY, &button));
  const QPoint at((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(boxes.Has("正在处理一个音频请求，请稍候再试"));
  transfers.HoldLastParts(false);
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(busyShown(view));
  EXPECT_FALSE(busyShown(other));
  EXPECT_TRUE(AllCompleted());
}

// The recording bar counts the hold down from the press, however late the
// sound device hands its sound over (in blocks of two seconds here): five
// seconds into the hold it shows 55.
TEST_F(VoiceHold, TheCountdownFollowsTheHoldFromThePress) {
  microphone.blockMs = 2000;
  Focus();
  Key(true, false, 150000000);
  const uint64_t pressedAt = clock->NowMs();
  // The bar shows what is left while the hold is in that second: the clock
  // goes into the second and on through it, a frame at a time (the
  // recording's thread wakes to it), until the bar does.
  const auto showsDuring = [&](int second) {
    const uint64_t from = pressedAt + uint64_t(second) * 1000;
    if (clock->NowMs() < from) clock->Advance(from - clock->NowMs());
    for (;;) {
      if (PumpUiUntil([&] { return view->RecordingBarValue() == 60 - second; }, 200)) return true;
      if (clock->NowMs() + 40 >= from + 1000) return false;
      clock->Advance(20);
    }
  };
  for (int second = 1; second <= 5; ++second)
    EXPECT_TRUE(showsDuring(second)) << second << " s into the hold the bar shows " << view->RecordingBarValue();
  Key(false, false, 150005500);
  Finish();
  ASSERT_EQ(OwnVoiceRecords().size(), 1u);
}
