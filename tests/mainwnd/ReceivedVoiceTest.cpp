// Received voice messages through the real main window, its chat windows,
// its history window and the program's voice library, on fake sound devices
// and against the fake service and transfer server on loopback: each plays
// when the user asks (播放), however its fetch went and whenever it is
// played, and each way it fails is shown on the message, which offers 播放
// again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chat/history/ChatRecordDlg.h"
#include "app/session/ChatHost.h"
#include "app/session/Neighbours.h"
#include "app/store/ConfigDB.h"
#include "app/uikit/ListCtrl.h"
#include "tests/mainwnd/VoiceWindow.h"

using mainwndtest::BoxRecorder;

namespace {

constexpr const char* kFailed = "音频信息传输失败";
constexpr const char* kNoDevice = "打开音频设备失败, 请确认声卡是否安装成功。";
constexpr uint32_t kSession = 5000;
// Two seconds of voice: its bytes, and the samples it plays.
constexpr int kBytes = 1400;
constexpr size_t kSamples = 100 * 160;

class ReceivedVoice : public voicewindow::VoiceWindow {
 protected:
  voice::AudioDeviceFactory& SoundDevices() override { return devices; }
  void SetUp() override {
    VoiceWindow::SetUp();
    if (HasFatalFailure()) return;
    KeepAutoPlay(0);
  }

  // The user's automatic playing, kept in the settings as the settings
  // page keeps it: the next login reads it again.
  void KeepAutoPlay(int on) {
    g_user_record.AutoPlay = on;
    CConfigDB config;
    ASSERT_TRUE(config.Open("10001"));
    ASSERT_TRUE(config.SetInt(config_key::AutoPlay, on));
    config.Close();
  }

  // How a voice message's data came in the session it was announced in.
  enum class Came { Fetched, CutOff, Failed, NeverFetched };
  // A voice message of two seconds from 10002, whole on the server, which
  // came as `came` says; answers its record once its fetch has ended so.
  int Receive(uint16_t message, Came came) {
    transfers.Put("voice", kSession, message, kVoiceKey, "", VoiceData(100));
    if (came == Came::CutOff) transfers.SetFault("voice", kSession, message, fakes::TransferFault::Cut);
    if (came == Came::Failed) transfers.SetFault("voice", kSession, message, fakes::TransferFault::NotFound);
    EXPECT_TRUE(PushVoiceNotice('a', kSession, message));
    // Never fetched: its completion notice came in no session of this user.
    if (came != Came::NeverFetched) EXPECT_TRUE(PushVoiceNotice('e', kSession, message, 2000));
    const int id = VoiceRecordOf(kSession, message);
    if (id == 0) return 0;
    switch (came) {
      case Came::Fetched: EXPECT_TRUE(AdvanceTill([&] { return Stored(id).DataSize == kBytes; })); break;
      case Came::CutOff:
      case Came::Failed: EXPECT_TRUE(AdvanceTill([&] { return Stored(id).Matter == kFailed; })); break;
      case Came::NeverFetched: EXPECT_TRUE(Synced()); break;
    }
    return id;
  }
  // What 10001 sent before this has reached the service, and what the
  // service sent before has been handled.
  bool Synced() {
    mainwndtest::Sync(site, "sync-" + std::to_string(++syncs));
    PumpUiEvents();
    return !HasFatalFailure();
  }
  int syncs = 0;

  // The history window, opened on 10002, showing the record; null when no
  // row shows it.
  CMessageView* ShowInHistory(int id) {
    neighbours::ChatHost().OpenHistory(CJabberID("10002@mur"));
    auto* history = dynamic_cast<CChatRecordDlg*>(CWnd::FromHandle(neighbours::ChatHistoryWindow()));
    if (!history) return nullptr;
    for (int row = 0; row < history->Records()->GetItemCount(); ++row) {
      history->OnRecordSelected(row);
      for (const TranscriptItem& item : history->View().Transcript().Items())
        if (item.id == id) return &history->View();
    }
    return nullptr;
  }
  void CloseHistory() {
    if (CWnd* history = CWnd::FromHandle(neighbours::ChatHistoryWindow())) history->ShowWindow(SW_HIDE);
  }

  // 播放 on the record in that view; the playback has ended.
  bool PlayFrom(CMessageView& where, int id) {
    if (!ClickLink(where, id, kLinkPlayVoice)) return false;
    return AdvanceTill([&] { return ChannelFree(); });
  }
  // The record has played whole since `before` samples had been played, and
  // its length is stored and shown in the view, with 播放 and no failure.
  void ExpectPlayed(CMessageView& where, int id, size_t before) {
    EXPECT_GE(devices.Played().size() - before, kSamples);
    const ViewMessageRecord r = Stored(id);
    EXPECT_EQ(r.DataSize, kBytes);
    EXPECT_EQ(r.Matter, "");
    EXPECT_NE(r.FromType, kFromTypeError);
    const std::string shown = ItemText(where, id);
    EXPECT_NE(shown.find("[音频消息](2.00秒) 播放"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(kFailed), std::string::npos) << shown;
  }
  // The record is marked as failed (a received one keeps its FromType),
  // and the view shows why after its length, with 播放 over a free channel.
  void ExpectFailedAndOffered(CMessageView& where, int id, int dataSize) {
    const ViewMessageRecord r = Stored(id);
    EXPECT_EQ(r.Matter, kFailed);
    EXPECT_EQ(r.FromType, kFromTypeChat);
    EXPECT_TRUE(ChannelFree());
    char shown[96];
    std::snprintf(shown, sizeof shown, "[音频消息](%.2f秒) %s 播放", dataSize / 14.0 * 0.02, kFailed);
    EXPECT_NE(ItemText(where, id).find(shown), std::string::npos) << ItemText(where, id);
    bool offered = false;
    for (const TranscriptLink& l : where.Transcript().Links()) {
      EXPECT_FALSE(l.id == id && l.command == kLinkStopVoice) << "停止 over a free channel";
      offered = offered || (l.id == id && l.command == kLinkPlayVoice);
    }
    EXPECT_TRUE(offered);
  }

  voice::FakeAudioDevices devices;
};

}  // namespace

// A received voice message, however its data came (fetched, its fetch cut
// off or failed, never fetched: its completion notice never came), plays
// when the user asks: in this session, after a log-off, after the program
// started again, and from the history window. What was not fetched is
// fetched then from the server it was announced on, and its length kept.
TEST_F(ReceivedVoice, PlaysWhenAskedHoweverItCameAndWhenever) {
  enum class When { ThisSession, AfterLogOff, AfterRestart, FromHistory };
  const struct Moment {
    const char* name;
    When when;
  } moments[] = {
      {"in this session", When::ThisSession},
      {"after a log-off", When::AfterLogOff},
      {"after a restart", When::AfterRestart},
      {"from the history window", When::FromHistory},
  };
  const struct State {
    const char* name;
    Came came;
  } states[] = {
      {"fetched", Came::Fetched},
      {"its fetch cut off", Came::CutOff},
      {"its fetch failed", Came::Failed},
      {"never fetched", Came::NeverFetched},
  };
  uint16_t message = 100;
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    std::vector<int> ids;
    for (const State& s : states) ids.push_back(Receive(++message, s.came));
    switch (m.when) {
      case When::ThisSession:
      case When::FromHistory: break;
      case When::AfterLogOff: LogOffAndBackIn(); break;
      case When::AfterRestart:
        dlg->Logoff(0);
        ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
        session->WindowList()->CloseAll();
        PumpUiEvents();
        StartAgain();
        LogInAgain();
        break;
    }
    if (HasFatalFailure()) return;
    KeepAutoPlay(0);
    for (size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(states[i].name);
      ASSERT_GT(ids[i], 0);
      CMessageView* where = m.when == When::FromHistory ? ShowInHistory(ids[i]) : view;
      ASSERT_NE(where, nullptr);
      const size_t before = devices.Played().size();
      ASSERT_TRUE(PlayFrom(*where, ids[i])) << Text(*where);
      ExpectPlayed(*where, ids[i], before);
      // And in the chat.
      if (where != view) EXPECT_NE(ItemText(*view, ids[i]).find("[音频消息](2.00秒) 播放"), std::string::npos);
    }
    CloseHistory();
  }
}

// With automatic playing on, a voice message that was never fetched in the
// session it came in (unread: automatic playing was off then) plays by
// itself after the next login, fetched from its server, its length kept.
TEST_F(ReceivedVoice, AnUnreadMessageNeverFetchedPlaysByItselfAfterTheNextLogin) {
  CloseChat(view);
  const int id = Receive(1, Came::NeverFetched);
  ASSERT_GT(id, 0);
  ASSERT_EQ(Stored(id).Flag, kRecordFlagNew);
  KeepAutoPlay(1);
  const size_t before = devices.Played().size();
  dlg->Logoff(0);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  LogInAgain();
  ASSERT_TRUE(AdvanceTill([&] { return devices.Played().size() - before >= kSamples && ChannelFree(); }));
  EXPECT_EQ(Stored(id).DataSize, kBytes);
  EXPECT_EQ(Stored(id).Flag, kRecordFlagAutoPlay);
}

// Each way a received voice message fails is shown on it, and 播放 tries it
// again: its fetch at the completion notice, the playback's own fetch, the
// sound output that does not open (a box says so, as for a recording). The
// failure comes with the message's chat open, closed (played from the
// history window), and with another chat open; the chat opened afterwards
// shows it, and 播放 there plays it whole.
TEST_F(ReceivedVoice, EachFailureIsShownOnTheMessageAndPlayTriesAgain) {
  enum class Road { FetchAtCompletion, PlaybacksOwnFetch, NoSoundOutput };
  enum class Windows { ChatOpen, ChatClosed, AnotherChatOpen };
  const struct Case {
    const char* name;
    Road road;
  } roads[] = {
      {"its fetch at the completion notice fails", Road::FetchAtCompletion},
      {"the playback's own fetch fails", Road::PlaybacksOwnFetch},
      {"the sound output does not open", Road::NoSoundOutput},
  };
  const struct Where {
    const char* name;
    Windows windows;
  } wheres[] = {
      {"the chat open", Windows::ChatOpen},
      {"the chat closed", Windows::ChatClosed},
      {"another chat open", Windows::AnotherChatOpen},
  };
  uint16_t message = 200;
  for (const Case& c : roads) {
    for (const Where& w : wheres) {
      SCOPED_TRACE(std::string(c.name) + ", " + w.name);
      BoxRecorder boxes;
      ++message;
      // The windows as the case has them.
      view = OpenChat();
      ASSERT_NE(view, nullptr);
      CMessageView* other = nullptr;
      if (w.windows != Windows::ChatOpen) ASSERT_TRUE(CloseChat(view));
      if (w.windows == Windows::AnotherChatOpen) ASSERT_NE(other = OpenChatWith10003(), nullptr);
      int id = 0;
      int dataSize = 0;
      switch (c.road) {
        case Road::FetchAtCompletion:
          id = Receive(message, Came::Failed);
          break;
        case Road::PlaybacksOwnFetch:
        case Road::NoSoundOutput: {
          id = Receive(message, c.road == Road::NoSoundOutput ? Came::Fetched : Came::NeverFetched);
          ASSERT_GT(id, 0);
          if (c.road == Road::NoSoundOutput) {
            devices.FailOpen(true);
            dataSize = kBytes;
          } else {
            transfers.SetFault("voice", kSession, message, fakes::TransferFault::NotFound);
          }
          // Played from where the user sees it: the chat, or the history
          // window when the chat is closed.
          CMessageView* from = w.windows == Windows::ChatOpen ? view : ShowInHistory(id);
          ASSERT_NE(from, nullptr);
          ASSERT_TRUE(PlayFrom(*from, id)) << Text(*from);
          devices.FailOpen(false);
          if (c.road == Road::NoSoundOutput) {
            EXPECT_EQ(boxes.boxes.size(), 1u);
            EXPECT_TRUE(boxes.Has(kNoDevice));
            EXPECT_EQ(Stored(id).Matter, "");
            EXPECT_NE(ItemText(*from, id).find("[音频消息](2.00秒) 播放"), std::string::npos) << ItemText(*from, id);
          } else {
            ExpectFailedAndOffered(*from, id, dataSize);
          }
          CloseHistory();
          break;
        }
      }
      ASSERT_GT(id, 0);
      if (c.road != Road::NoSoundOutput) EXPECT_TRUE(boxes.boxes.empty());
      if (other) EXPECT_EQ(Text(*other).find("音频消息"), std::string::npos) << Text(*other);
      // The message's chat shows it so, and 播放 there plays it whole.
      view = OpenChat();
      ASSERT_NE(view, nullptr);
      if (c.road != Road::NoSoundOutput) ExpectFailedAndOffered(*view, id, dataSize);
      if (c.road == Road::FetchAtCompletion && w.windows == Windows::ChatOpen)
        mainwndtest::SavePicture(*view->window(), "chat-received-voice-failed");
      const size_t before = devices.Played().size();
      ASSERT_TRUE(PlayFrom(*view, id)) << Text(*view);
      ExpectPlayed(*view, id, before);
      if (other) ASSERT_TRUE(CloseChat(other));
    }
  }
}

// The completion notice comes while 播放 is fetching the message itself
// (the service slow to answer), and the fetch it starts fails: the message
// says so, but the playback goes on, holding the channel (停止 offered, the
// voice button busy) until it has played the message whole; then its length
// is stored and the failure is over.
TEST_F(ReceivedVoice, AFetchFailingAtTheCompletionLeavesThePlaybackFetchingItself) {
  const uint16_t message = 301;
  const int id = Receive(message, Came::NeverFetched);
  ASSERT_GT(id, 0);
  transfers.SetFault("voice", kSession, message, fakes::TransferFault::Held);
  const size_t before = devices.Played().size();
  ASSERT_TRUE(ClickLink(*view, id, kLinkPlayVoice));
  ASSERT_TRUE(testsupport::WaitFor([&] { return transfers.HeldFetches() == 1; }));
  transfers.SetFault("voice", kSession, message, fakes::TransferFault::NotFound);
  ASSERT_TRUE(PushVoiceNotice('e', kSession, message, 2000));
  ASSERT_TRUE(AdvanceTill([&] { return Stored(id).Matter == kFailed; }));
  EXPECT_FALSE(ChannelFree());
  EXPECT_NE(ItemText(*view, id).find(std::string(kFailed) + " 停止"), std::string::npos) << ItemText(*view, id);
  const auto busyShown = [&] {
    const ButtonVessel::Button* busy = view->Toolbar().Find(IDC_BTN_VOICE_BUSY);
    const ButtonVessel::Button* free = view->Toolbar().Find(IDC_BTN_VOICE);
    return busy && free && busy->state != 0 && free->state == 0;
  };
  EXPECT_TRUE(busyShown());
  transfers.ReleaseHeldFetches();
  ASSERT_TRUE(AdvanceTill([&] { return ChannelFree(); }));
  ExpectPlayed(*view, id, before);
  EXPECT_FALSE(busyShown());
}
