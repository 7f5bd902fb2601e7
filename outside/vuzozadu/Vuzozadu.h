// Vuzozadu: the voice library. CNetCaptureManage records a voice message
// from the sound input and streams it to the audio server while it is
// recorded; CNetPlayManage fetches voice messages and plays them.
//
// Voice data is the coding of VoiceCodec.h: 14 bytes per 20 ms frame. A
// message's file is "<folder>/<user>/Media/<name>", holding the frames one
// after the other; the recorder writes it while recording, the player
// fetches it when missing. Each message gets a name of its own when it is
// recorded or announced (NewVoiceName: "<session>_<message>_<16 hex>", the
// u32 session printed signed), kept with its record: the session and
// message ids are chosen by the sender, so two messages may share them and
// they never name a file alone. Files of earlier versions are named
// "<session>_<message>" (an empty name); they are played, never written.
// No file is ever written over: a name already taken is left as it is.
// Files are readable by the user alone (0600, the Media folder 0700).
//
// Protocol (our own; the real servers' is not known), on the audio server's
// host and port:
//   POST /voice/<session>/<message>?key=<16 hex>&offset=<n>&total=0[&last=1]
//        the next frames, in order, while recording (the first as soon as
//        there are any); last=1 ends the message.
//   GET  /voice/<session>/<message>?key=<16 hex>: u16 LE name length (0),
//        then the frames.
//
// Notices: WM_AUDIO_NOTIFY posted (never sent) to the manager's notify
// window, wParam an AudioNotifyCode, lParam as given there. A notice whose
// window goes before it comes is delivered, in its turn, where that window's
// notices were moved (MoveNotices), or for the player to its notify window
// of then. No operation
// waits for the network: transfers, recording and playback run on worker
// threads paced by the program clock; StopCapture, Close and the
// destructors stop them cooperatively (Close and the destructors join).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Types.h"
#include "platform/Window.h"

namespace httpora {
struct RequestSettings;
}
namespace voice {
class AudioInput;
struct Recording;
}

constexpr UINT WM_AUDIO_NOTIFY = WM_USER + 301;

enum AudioNotifyCode : unsigned {
  AUDIO_TASK_FAILED = 1,     // lParam: task handle, 0 the current recording or playback
  AUDIO_RECORD_TICK = 3,     // lParam: whole seconds since the recording began (Capture)
  AUDIO_RECORD_END = 4,      // lParam: recorded length in bytes
  AUDIO_UPLOAD_BEGIN = 5,    // the audio server took the start of the message
  AUDIO_UPLOAD_END = 7,      // the whole message is on the audio server
  AUDIO_PLAY_END = 9,        // playback finished or was closed
  AUDIO_DOWNLOAD_END = 10,   // lParam: task handle of a fetched message
};

// What both managers keep: the connection mode and proxy, the folder, the
// user, the notify window and the session.
class CNetVoiceManage {
 public:
  CNetVoiceManage();
  virtual ~CNetVoiceManage();
  CNetVoiceManage(const CNetVoiceManage&) = delete;
  CNetVoiceManage& operator=(const CNetVoiceManage&) = delete;

  // The user's number and the window that gets the notices until
  // SetNotifyWnd names another. 1.
  virtual int Startup(const char* user, HWND wnd);
  // The session id and audio-server index of the login.
  virtual void SetSession(uint32_t session, int serverIndex);

  void SetFileDir(const char* folder);
  // ProxyModel 1 with an HTTP proxy; any other kind removes it.
  void SetProxy(int kind, const char* host, int port, const char* user, const char* password);
  void SetNotifyWnd(HWND wnd);
  // No-progress time-out of a transfer, program-clock milliseconds.
  void SetTimeout(uint32_t ms);

  std::string GetUser() const;
  HWND GetNotifyWnd() const;
  uint32_t GetSession() const;
  int GetServerIndex() const;
  int GetModel() const;
  // "<folder>/<user>/Media/<session>_<message>" (GBK): the file of a
  // message stored by an earlier version.
  std::string VoiceFile(uint32_t session, uint16_t message) const;
  // The file of a message: "<folder>/<user>/Media/<name>" (GBK); the
  // earlier version's file for an empty name; "" for a name that is not a
  // plain file name.
  std::string VoiceFile(uint32_t session, uint16_t message, const char* name) const;
  // A fresh name for a message's file: "<session>_<message>_<16 hex>".
  static std::string NewVoiceName(uint32_t session, uint16_t message);

 protected:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
  void Notify(unsigned code, uintptr_t param) const;
  void SetModelValue(int model);
};

class CNetCaptureManage : public CNetVoiceManage {
 public:
  // Longest recording, from Capture on the program clock; it ends by itself
  // then, with the sound made up to then.
  static constexpr int kMaxSeconds = 60;
  // How long, at most, a recording that ended waits for the device to hand
  // over the sound made up to its end (program-clock milliseconds).
  static constexpr uint32_t kTailWaitMs = 2500;

  CNetCaptureManage();
  ~CNetCaptureManage() override;

  // 0 direct, 1 HTTP: voice moves over HTTP either way.
  void SetModel(int model);
  // Where the next recording of that pair is sent.
  void AddTask(uint32_t session, uint16_t message, const char* host, uint16_t port);
  // Opens the sound input and starts recording and sending, the local copy
  // into the file of that name. 0 when the device cannot be opened (or a
  // recording runs, or the pair has no task). The recordings before it that
  // were stopped may still wait for their sound and send their last part:
  // they go on to their end (this one keeps its sound from now meanwhile),
  // and all their notices come before this one's, except its seconds (3).
  // Its notices go to the notify window of now; a later SetNotifyWnd is for
  // the recordings that start after it (MoveNotices moves running ones).
  // Never waits for another recording.
  int Capture(uint32_t session, uint16_t message, const char* key, const char* name = nullptr);
  // The notices of the recordings still running, and of those to come,
  // that go to window from go to window to from now on (a window that goes
  // hands them over); so do those posted to from that it has not handled
  // when it goes, each in its turn.
  void MoveNotices(HWND from, HWND to);
  // Ends the newest recording (not the ones before, still ending); notice
  // 4 follows, then 7 (or 1), once the device
  // has handed over the sound made up to now (at most kTailWaitMs later).
  // A recording that got no sound from the device is no message: nothing
  // of it was sent, no file was made, and notice 4 (length 0) is its last.
  // A part that fails while recording ends it with 1 (no 4).
  void StopCapture();
  // Bytes of one 20 ms frame.
  int GetFrameSize() const;
  // True once for each failure notice (1 with lParam 0) this manager
  // posted and its window got: the player posts the same notice, to the
  // same window once a recording has ended, and the window tells them apart
  // by asking. One whose window went before it was delivered is not told.
  bool TakeFailure();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  // The worker of one recording.
  void Record(voice::Recording& r, std::unique_ptr<voice::AudioInput> device, const std::string& file,
              const httpora::RequestSettings& settings, const std::string& url);
};

class CNetPlayManage : public CNetVoiceManage {
 public:
  // A fetch ends as failed past these: a body longer than any voice message
  // can be (the longest recording is 42,000 bytes), or one still coming in
  // after this much program-clock time, however slowly it moves.
  static constexpr uint64_t kMaxFetchBytes = 1 << 20;
  static constexpr uint32_t kMaxFetchMs = 180000;

  explicit CNetPlayManage(unsigned bufferMs = 3000);
  ~CNetPlayManage() override;

  // (0, 1) direct, (1, 1000) HTTP: voice moves over HTTP either way.
  void SetModel(int model, int value);
  // Where the message of that pair, kept under that name, is fetched from:
  // one task per name. With its key the file is fetched now (notice 10 or 1
  // with the task's handle); a file there already (a playback fetched it)
  // is not fetched again, and notice 10 tells its length at once. Without a
  // key, when it is played. A task without a name is never fetched.
  void AddTask(uint32_t session, uint16_t message, const char* host, uint16_t port,
               const char* key = nullptr, const char* name = nullptr);
  // Plays the message of that name (fetching it first when its file is
  // missing and a task of that name says where from, and then telling its
  // length with notice 10 and the task's handle; an empty name plays an
  // earlier version's file): non-zero when playback started. Notice 9 ends
  // it; 1 when it fails, at once for a message with no file and nowhere to
  // fetch it from (or a name that is not a plain file name). 0 when the
  // sound output cannot be opened.
  int Play(uint32_t session, uint16_t message, const char* key, const char* name = nullptr);
  // Stops a playback; notice 9 follows when one ran.
  void Close();
  // The pair, the fetched length and the name of a task; 0 for an unknown
  // handle.
  int GetTaskInfo(uintptr_t handle, uint32_t* session, uint16_t* message, uint32_t* length,
                  std::string* name = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
