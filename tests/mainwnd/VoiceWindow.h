// What the voice tests through the real main window share: logged in as
// 10001 with the chat with 10002 open, the fake transfer server as the audio
// server, the test's sound devices, and a program clock that moves only when
// the test says (the sound, the recording's seconds, the key's grace and the
// voice library's waits with it). Voice messages of 10002 come as the
// service delivers them: a voice notice ('a') and a completion notice ('e').
#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/chat/MessageView.h"
#include "app/chat/TranscriptRanges.h"
#include "app/store/Records.h"
#include "outside/vuzozadu/AudioDevice.h"
#include "outside/vuzozadu/VoiceCodec.h"
#include "platform/Clock.h"
#include "tests/chatservice/ChatServiceWindow.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/support/TestSupport.h"

namespace voicewindow {

class VoiceWindow : public chatservicetest::ChatServiceWindow {
 protected:
  // The sound devices the voice library opens while the test runs.
  virtual voice::AudioDeviceFactory& SoundDevices() = 0;

  void SetUp() override {
    AllotTransfers(transfers.port());
    voice::SetAudioDeviceFactory(&SoundDevices());
    ChatServiceWindow::SetUp();
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    // The program clock moves only when the test says.
    static TestClock stopped;
    const uint64_t now = ProgramClock().NowMs();
    if (stopped.NowMs() < now) stopped.Advance(now - stopped.NowMs());
    SetProgramClock(&stopped);
    clock = &stopped;
    view = OpenChat();
    ASSERT_NE(view, nullptr);
    // The window timers set before (the idle check's, due minutes away)
    // waited on the real clock: a change of the timers arms them on this
    // one, so a timer that this clock has made due ticks at once.
    view->SetTimer(kRearmTimer, 10);
    view->KillTimer(kRearmTimer);
  }
  static constexpr UINT_PTR kRearmTimer = 0x7E57;
  void TearDown() override {
    ChatServiceWindow::TearDown();
    SetProgramClock(nullptr);
    voice::SetAudioDeviceFactory(nullptr);
  }

  // The program clock moves on, and the program does what is due: every
  // window timer due meanwhile (the key's grace among them) has ticked when
  // this returns, however slowly the machine runs.
  void Advance(uint64_t ms) {
    clock->Advance(ms);
    EXPECT_TRUE(PumpUiUntil([&] { return NextTimerWakeMs() > clock->NowMs(); }, testsupport::kLongWaitMs))
        << "a window timer due by now never ticked";
  }
  // The clock goes on until the state holds (false when it never did).
  bool AdvanceTill(const std::function<bool()>& state) {
    return testsupport::AdvanceUntil(
        *clock,
        [&] {
          PumpUiEvents();
          return state();
        },
        20, 120000);
  }

  // Voice data of that many 20 ms frames (a tone): 100 frames are two
  // seconds, 1,400 bytes.
  static std::string VoiceData(int frames) {
    voice::Encoder encoder;
    std::string bytes;
    int16_t pcm[voice::kFrameSamples] = {};
    uint8_t frame[voice::kFrameBytes];
    for (int f = 0; f < frames; ++f) {
      for (int i = 0; i < voice::kFrameSamples; ++i) pcm[i] = int16_t((i % 20) * 300 - 3000);
      encoder.EncodeFrame(pcm, frame);
      bytes.append(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    return bytes;
  }
  static constexpr const char* kVoiceKey = "00112233aabbccdd";
  // The service delivers a voice notice of 10002's to 10001: 'a' or 'e'
  // (with its length in milliseconds).
  bool PushVoiceNotice(char kind, uint32_t sessionId, uint16_t message, uint32_t lengthMs = 0) {
    const std::string url = "http://127.0.0.1:" + std::to_string(transfers.port()) + "/audio.dll?s=0";
    return site.xmpp.PushTo("10001", "<message from='10002@mur/home' to='10001@mur/win' type='chat'><x "
                                     "xmlns='jabber:x:oob'><url>" +
                                         url + "</url><desc type='" + std::string(1, kind) + "' server='0' session='" +
                                         std::to_string(sessionId) + "' message='" + std::to_string(message) +
                                         "' key='" + kVoiceKey + "'" +
                                         (kind == 'e' ? " length='" + std::to_string(lengthMs) + "'" : std::string()) +
                                         "/></x></message>");
  }
  // The voice record of that pair once it is stored (0 when it never is).
  int VoiceRecordOf(uint32_t sessionId, uint16_t message) {
    int found = 0;
    AdvanceTill([&] {
      std::vector<int> ids;
      session->MessageStore().FindBySessionMessage(int32_t(sessionId), message, ids);
      for (int id : ids) found = id;
      return found != 0;
    });
    return found;
  }
  // 10002 sends a voice message of two seconds, announced and completed at
  // once, as the service delivers it; answers its record once it is
  // stored (0 when it is not).
  int ReceiveVoice(uint32_t sessionId, uint16_t message) {
    transfers.Put("voice", sessionId, message, kVoiceKey, "", VoiceData(100));
    for (char kind : {'a', 'e'})
      if (!PushVoiceNotice(kind, sessionId, message, 2000)) return 0;
    return VoiceRecordOf(sessionId, message);
  }
  ViewMessageRecord Stored(int id) {
    ViewMessageRecord r;
    session->MessageStore().GetMediaRecord(id, r);
    return r;
  }

  // The session ends by a log-off, and the user logs in again: the chat
  // with 10002 is open.
  void LogOffAndBackIn() {
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    ASSERT_TRUE(AdvanceTill([&] { return ChannelFree() && !dlg->GetTopPanel()->IsWindowVisible(); }));
    LogInAgain();
  }
  // Logs in from the login page; the chat with 10002 is opened.
  void LogInAgain() {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(AdvanceTill([&] {
      return dlg->GetTopPanel()->IsWindowVisible() && session->RosterLoaded() &&
             site.xmpp.WaitForAvailable("10001", 0);
    }));
    view = OpenChat();
    ASSERT_NE(view, nullptr);
  }
  bool ChannelFree() { return session->Voice().IsFree(); }
  // The chat with 10003, opened as a link opens it; null when it never shows.
  CMessageView* OpenChatWith10003() {
    dlg->HandleCommandLine("murmora:chat?jid=10003");
    IMessageView* found = nullptr;
    if (!PumpUiUntil(
            [&] {
              return (found = session->WindowList()->Find(CJabberID("10003@mur"), kRegistryChat, 0)) != nullptr &&
                     found->IsShown();
            },
            testsupport::kLongWaitMs))
      return nullptr;
    return static_cast<CMessageView*>(found);
  }
  // A chat window closes as the user closes it; false when it stays.
  bool CloseChat(CMessageView* chat) {
    QPointer<QWidget> frame = chat->window();
    ::PostMessage(chat->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatClose, 0);
    return PumpUiUntil([&] { return !frame || !frame->isVisible(); }, testsupport::kLongWaitMs);
  }
  // The text of a record's item in the view's transcript ("" when it shows
  // none).
  static std::string ItemText(CMessageView& v, int id) {
    for (const TranscriptItem& item : v.Transcript().Items())
      if (item.id == id) return v.Transcript().TextOfRange(item.start, item.end);
    return std::string();
  }
  // The user clicks a record's link of that command in the transcript of
  // the view; false when the record shows no such link.
  static bool ClickLink(CMessageView& v, int id, int command) {
    for (const TranscriptLink& l : v.Transcript().Links())
      if (l.id == id && l.command == command) return v.Transcript().ClickLinkAt(l.start);
    return false;
  }

  fakes::FakeTransferServer transfers;
  TestClock* clock = nullptr;
  CMessageView* view = nullptr;
};

}  // namespace voicewindow
