// The session's one voice channel: the chat window that records or plays
// (null while the channel is free), the record being recorded or played
// (-1 when none), and the received voice records that wait to be played
// automatically, oldest first. The session owns it (Session, beside its
// message store); the chat windows reach it through their host
// (IChatHost::VoiceChannelState), and the voice channel of the chat windows
// (media::VoiceChannel) is what takes and frees it. It also keeps the own
// voice message under way (recorded, or still being sent), which the
// channel completes with the library's notices: it ends with the session,
// as the library that would have sent those notices does. No window, no
// Qt. UI thread only.
#pragma once

#include <optional>
#include <vector>

#include "app/store/Records.h"
#include "platform/Window.h"

class VoiceState {
 public:
  // What a voice message that did not reach the audio server whole is
  // marked with (its Matter), as its transcript shows it.
  static constexpr const char* kFailedText = "音频信息传输失败";

  bool IsFree() const { return owner_ == nullptr; }
  // True for the window that holds the channel; never for a null window.
  bool IsOwner(HWND view) const { return view && owner_ == view; }
  // The record that records or plays, -1 when none.
  int ActiveRecord() const { return activeRecord_; }
  // A recording holds the channel (not a playback).
  bool HeldByRecording() const { return owner_ && byRecording_; }

  // The view takes the free channel, with the record it plays (-1 for a
  // recording, whose record is stored later). False, and nothing changes,
  // while the channel is held, by this view or another.
  bool Take(HWND view, int recordId = -1);
  // The record being recorded is stored under id (-1: none is shown as
  // active any more).
  void SetActiveRecord(int id) { activeRecord_ = id; }
  // The channel is free again; answers the record that was active (-1 when
  // none).
  int Free();

  // A received voice record waits for the channel.
  void Queue(int recordId) { waiting_.push_back(recordId); }
  // The oldest waiting record, taken off the queue, when the channel is
  // free; none (and the queue kept) while it is held or nothing waits.
  std::optional<int> TakeNextToPlay();
  const std::vector<int>& Waiting() const { return waiting_; }
  // Nothing waiting plays any more (the automatic playback was turned off,
  // a session begins or ends). The channel itself stays as it is: the
  // window that holds it frees it when it goes.
  void ClearWaiting() { waiting_.clear(); }

  // The own voice message under way: its record (the recording's
  // template), whether it is being recorded, whether it waits for its last
  // notice (7, or 1 for the current task), and the message before, kept
  // aside while it is still being sent when a new recording starts.
  struct Outgoing {
    ViewMessageRecord message;
    bool recording = false;
    bool sending = false;
    std::optional<ViewMessageRecord> finishing;
    // The message kept aside still waits for the end of its recording
    // (notice 4): the next began while its sound was still coming.
    bool finishingRecording = false;
  };
  Outgoing& Own() { return outgoing_; }
  const Outgoing& Own() const { return outgoing_; }
  // The own messages the recipients were told of ('a') whose last notice
  // has not come: what the session's end cuts off.
  std::vector<int> AnnouncedUnfinished() const;

  // The session ends (log-off, lost connection, login elsewhere): the
  // voice library has stopped, so no notice of what was recorded, played
  // or sent comes any more. The channel is free, nothing waits, and no
  // message is under way.
  void End();

 private:
  HWND owner_ = nullptr;
  int activeRecord_ = -1;
  bool byRecording_ = false;
  std::vector<int> waiting_;
  Outgoing outgoing_;
};
