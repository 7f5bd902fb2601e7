// The program's one voice channel: who records or plays and which record is
// active (the session's VoiceState, asked of the chat host), the
// recording under way, and what a view does with the voice library's
// notices. While no session binds its state nothing records or plays. No
// widgets: the view answers the host interface and forwards its F2, button,
// link and WM_AUDIO_NOTIFY events here. UI thread only.
//
// The recording in progress (its template record) belongs to the channel
// (the session's VoiceState keeps it, and drops it when the session ends),
// not to the view that started it: when that view hands the channel over
// (it closes) while recording, the capture stops and its notices go to the
// own combined window, which completes the message ('e' notice) with the
// same template.
//
// The channel is free again once the user ends a recording (its release)
// or it ends by itself (notice 4), while the library may still read its
// sound up to the release and its message is still being sent. A
// recording started then keeps the one before aside until that one's last
// notice (7, or 1 for the current task), its 4 and 5 too when its sound
// was still coming: the library sends every notice of a recording before
// any of the next, so the next such notice is the earlier message's, and
// its 'e' notice carries that message's pair and length.
//
// A failure of the capture (its first part, a later one while recording,
// or the last one after the recording ended) marks the own message it
// sent, never the record being played: the capture's 1 and the player's
// come to the same window once a recording has ended, and the capture
// says which are its own. A message the recipients were told of ('a')
// gets its 'e' notice all the same, so that theirs ends too (its data on
// the server is incomplete: their fetch fails and marks it); one that no
// part of reached the server is told to the user in a box. The channel
// is freed only by the failure of what holds it: a playback going on
// after a recording is left alone.
//
// Notices 4, 5 and 7 are about the own message under way; with none (the
// session that recorded it ended) they change nothing. Nor does a
// playback's end or failure that comes while a recording holds the
// channel (told late, after its view handed the channel over).
//
// A voice record keeps the name of its file in FileName; a record of an
// earlier version (an empty FileName, or an attachment's path that was
// written into a voice record of the same pair) plays the file named by
// the pair (VoiceNameOf). A fetch's notices
// reach only the voice records of the task's file name: a session and
// message id pair is chosen by the sender and may be shared by several
// records (another sender's, a file offer's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/session/VoiceState.h"
#include "app/store/Records.h"

namespace media {

// Seconds of voice sent with the completion notice: DataSize × 20 ÷ frame
// size (integer division); 0 for a frame size of 0.
uint32_t VoiceDuration(uint32_t dataSize, int frameSize);

// What the channel needs of the view and the program.
class VoiceHost {
 public:
  virtual ~VoiceHost() = default;
  virtual HWND ViewWindow() = 0;
  // The own combined window's view window (created when missing); it gets
  // the library's notices whenever no view plays.
  virtual void DirectNoticesToOwnWindow() = 0;
  // The capture's notices, when they come to this view, go to the own
  // combined window (the view goes while a recording it ended still ends).
  virtual void DirectCaptureNoticesToOwnWindow() = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ShowRecordingBar(bool on) = 0;
  virtual void SetRecordingBarValue(int seconds) = 0;
  virtual void SetAllAudioBusy(int busy) = 0;
  virtual void PlayNextQueuedAudio() = 0;
  virtual void RefreshEverywhere(int recordId) = 0;
  // The message store.
  virtual bool GetMediaRecord(int id, ViewMessageRecord& record) = 0;
  virtual std::vector<int> FindBySessionMessage(uint32_t session, uint16_t message) = 0;
  virtual void SetMatter(int id, const std::string& text) = 0;
  // An own message that did not reach the server whole: shown as a failed
  // send (FromType 1) with the failure text.
  virtual void SetSendFailed(int id, const std::string& text) = 0;
  virtual void SetDataSize(int id, uint32_t size) = 0;
  virtual void SetFlag(int id, int flag) = 0;
  // Fills the names and stores the record with a database write; sets its ID.
  virtual void StoreRecord(ViewMessageRecord& record) = 0;
  virtual void AppendToTranscript(const ViewMessageRecord& record) = 0;
  // The voice notice to the recipients: kind 'a' (length 0) or 'e'
  // (length = duration).
  virtual void SendVoiceNotice(const ViewMessageRecord& record, char kind, uint32_t length) = 0;
  // The voice library.
  virtual void SetCaptureTarget(uint32_t session, uint16_t message) = 0;  // SetNotifyWnd + AddTask
  // name: the file the recording is kept in (the record's FileName).
  virtual int Capture(uint32_t session, uint16_t message, const std::string& key,
                      const std::string& name) = 0;
  virtual void StopCapture() = 0;
  // True once for each failure (1 with lParam 0) the capture posted; a 1
  // with lParam 0 that it did not post is the player's.
  virtual bool TakeCaptureFailure() = 0;
  virtual int GetFrameSize() = 0;
  virtual void SetPlayNotifyWnd(HWND wnd) = 0;
  // Plays the message kept in the file of that name, fetched first from the
  // audio server of that index when the file is missing (in any session:
  // the record keeps the index it was announced with). 0: the sound output
  // cannot be opened; a message that cannot be had fails with notice 1.
  virtual int Play(uint32_t session, uint16_t message, const std::string& key, const std::string& name,
                   int serverId) = 0;
  virtual void ClosePlayback() = 0;
  // name: the file name the task fetches into.
  virtual int GetTaskInfo(uintptr_t task, uint32_t* session, uint16_t* message, uint32_t* length,
                          std::string* name) = 0;
};

// The recording's fixed values, taken from the allocation data by the view.
struct RecordingSetup {
  CJabberID own;
  CJabberID to;
  std::string cc;
  int fromType = 0;
  int serverId = 0;
  uint32_t session = 0;
  uint16_t message = 0;
  std::string key;  // 16 hex characters
};

class VoiceChannel {
 public:
  static constexpr const char* kBusyText = "正在处理一个音频请求，请稍候再试";
  static constexpr const char* kNoRecipientText = "接收者不能为空";
  static constexpr const char* kDeviceText = "打开音频设备失败, 请确认声卡是否安装成功。";
  static constexpr const char* kFailedText = VoiceState::kFailedText;

  static VoiceChannel& Instance();

  // The session's state of the channel, null while none is bound.
  static VoiceState* State();
  // Nobody records or plays (also while no state is bound).
  bool IsFree() const { return !State() || State()->IsFree(); }
  // What the voice button shows (busy: a press is refused): the channel is
  // held, or two messages still end, the one before waiting for its last
  // part and the last one for its sound.
  bool ShowsBusy() const { return !IsFree() || (Own().recording && Own().finishing.has_value()); }
  bool IsOwner(HWND view) const { return State() && State()->IsOwner(view); }
  bool IsRecording() const { return Own().recording; }
  const ViewMessageRecord& Template() const { return Own().message; }

  // F2 down or the voice button. Nothing unless logged in and the view is
  // not a room view. Answers true when a recording started.
  bool StartRecording(VoiceHost& host, bool loggedIn, bool roomView, const RecordingSetup& setup);
  // F2 up or the button released in the view.
  void StopRecording(VoiceHost& host);
  // Plays a stored voice record (automatic playback, link command 0 with
  // fromLink set). True when playback started.
  bool PlayAudio(VoiceHost& host, int recordId, bool fromLink);
  // Link command 1.
  void StopPlayback(VoiceHost& host);
  // The view goes away: only when it owns the channel.
  void HandOverAudio(VoiceHost& host);
  // WM_AUDIO_NOTIFY.
  void OnAudioNotify(VoiceHost& host, unsigned code, uintptr_t param);

  // Tests: no recording, and the bound state's channel free.
  void Reset();

 private:
  // Frees the bound state, then the voice buttons show what a press does.
  void Free(VoiceHost& host);
  void ShowBusy(VoiceHost& host) { host.SetAllAudioBusy(ShowsBusy() ? 1 : 0); }
  // Frees the bound state; answers the record that was active (-1).
  int Free();
  static int ActiveRecord();
  // A recording (not a playback) holds the channel.
  static bool RecordingHolds();
  // The capture's failure; false when no own message is under way.
  bool CaptureFailed(VoiceHost& host);
  // The own message under way, kept by the session's state so that it ends
  // with the session (an empty one while no state is bound).
  static VoiceState::Outgoing& Own();
};

}  // namespace media
