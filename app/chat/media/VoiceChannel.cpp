#include "app/chat/media/VoiceChannel.h"

#include <algorithm>

#include "app/session/ChatHost.h"
#include "app/store/CommonHelpers.h"
#include "app/store/StorePaths.h"
#include "outside/vuzozadu/Vuzozadu.h"

namespace media {

namespace {
// WM_AUDIO_NOTIFY codes of the voice library.
enum : unsigned {
  kTaskFailed = 1,
  kRecordTick = 3,
  kRecordEnd = 4,
  kUploadBegin = 5,
  kUploadEnd = 7,
  kPlayEnd = 9,
  kDownloadEnd = 10,
};
constexpr int kMaxSeconds = 60;

// The voice records a fetch task writes for: those of its pair that keep
// their file under the task's name. *length: what it fetched.
std::vector<int> RecordsOfTask(VoiceHost& host, uintptr_t task, uint32_t* length) {
  uint32_t s = 0;
  uint16_t m = 0;
  std::string name;
  std::vector<int> ids;
  if (!host.GetTaskInfo(task, &s, &m, length, &name) || name.empty()) return ids;
  for (int id : host.FindBySessionMessage(s, m)) {
    ViewMessageRecord r;
    if (host.GetMediaRecord(id, r) && r.SubType == kMediaVoice && r.FileName == name) ids.push_back(id);
  }
  return ids;
}
}  // namespace

uint32_t VoiceDuration(uint32_t dataSize, int frameSize) {
  if (frameSize <= 0) return 0;
  return static_cast<uint32_t>(uint64_t(dataSize) * 20 / static_cast<uint32_t>(frameSize));
}

VoiceChannel& VoiceChannel::Instance() {
  static VoiceChannel channel;
  return channel;
}

VoiceState* VoiceChannel::State() { return neighbours::ChatHost().VoiceChannelState(); }

VoiceState::Outgoing& VoiceChannel::Own() {
  if (VoiceState* s = State()) return s->Own();
  // No session: nothing is under way, and what the notices of no session
  // would write is thrown away with the next.
  static VoiceState::Outgoing none;
  none = VoiceState::Outgoing();
  return none;
}

void VoiceChannel::Reset() {
  if (VoiceState* s = State()) s->End();
}

int VoiceChannel::Free() {
  VoiceState* s = State();
  return s ? s->Free() : -1;
}

void VoiceChannel::Free(VoiceHost& host) {
  Free();
  ShowBusy(host);
}

int VoiceChannel::ActiveRecord() { return State() ? State()->ActiveRecord() : -1; }

bool VoiceChannel::RecordingHolds() { return State() && State()->HeldByRecording(); }

bool VoiceChannel::StartRecording(VoiceHost& host, bool loggedIn, bool roomView,
                                  const RecordingSetup& setup) {
  if (!loggedIn || roomView || !State()) return false;
  VoiceState::Outgoing& own = Own();
  const HWND view = host.ViewWindow();
  if (!IsFree()) {
    if (IsOwner(view) && RecordingHolds()) host.StopCapture();
    host.ShowMessage(kBusyText);
    return false;
  }
  if (own.recording && own.finishing) {
    // Two messages before this one are still ending.
    host.ShowMessage(kBusyText);
    return false;
  }
  if (setup.to.IsEmpty()) {
    host.ShowMessage(kNoRecipientText);
    return false;
  }
  ViewMessageRecord t;
  t.Sender = setup.own;
  t.Receiver = setup.to;
  t.CC = setup.cc;
  t.Type = kRecordTypeMedia;
  t.Flag = kRecordFlagOwn;
  t.SubType = kMediaVoice;
  t.ID = -1;
  t.DataSize = 0;
  t.FromType = setup.fromType;
  t.ServerID = setup.serverId;
  t.SessionID = static_cast<int32_t>(setup.session);
  t.MessageID = setup.message;
  t.Key = setup.key;
  t.FileName = CNetVoiceManage::NewVoiceName(setup.session, setup.message);
  if (own.sending) {
    // The message before is kept aside while it ends: the sound up to its
    // release may still be coming (its notice 4 follows), then its last part.
    own.finishing = own.message;
    own.finishingRecording = own.recording;
  }
  own.message = t;
  own.recording = true;
  own.sending = true;
  State()->Take(view);
  ShowBusy(host);
  host.ShowRecordingBar(true);
  host.SetRecordingBarValue(kMaxSeconds);
  host.SetCaptureTarget(setup.session, setup.message);
  if (!host.Capture(setup.session, setup.message, setup.key, t.FileName)) {
    host.DirectNoticesToOwnWindow();
    host.ShowMessage(kDeviceText);
    host.ShowRecordingBar(false);
    own.recording = false;
    own.sending = false;
    Free(host);
    host.PlayNextQueuedAudio();
    return false;
  }
  return true;
}

void VoiceChannel::StopRecording(VoiceHost& host) {
  if (!IsOwner(host.ViewWindow()) || !RecordingHolds()) return;
  host.StopCapture();
  // The user's recording ends here: the channel is free for the next
  // message or a playback while the library still reads the sound up to
  // now; notice 4 tells its length.
  host.ShowRecordingBar(false);
  Free(host);
}

bool VoiceChannel::PlayAudio(VoiceHost& host, int recordId, bool fromLink) {
  if (!State()) return false;
  if (!IsFree()) {
    host.ShowMessage(kBusyText);
    return false;
  }
  ViewMessageRecord r;
  if (!host.GetMediaRecord(recordId, r)) return false;
  const HWND view = host.ViewWindow();
  State()->Take(view, recordId);
  host.SetAllAudioBusy(1);
  host.SetPlayNotifyWnd(view);
  // A record of an earlier version plays the pair's file, as it did. A
  // message not fetched yet (announced in an earlier session, or its fetch
  // failed) is fetched from the server it was announced on.
  if (!host.Play(static_cast<uint32_t>(r.SessionID), r.MessageID, r.Key, VoiceNameOf(r.FileName), r.ServerID)) {
    // The sound output cannot be opened: the user who asked is told, as
    // for a recording (the automatic playback leaves the message to 播放).
    host.DirectNoticesToOwnWindow();
    Free(host);
    if (fromLink) host.ShowMessage(kDeviceText);
    return false;
  }
  if (fromLink && r.Flag != kRecordFlagOwn) host.SetFlag(recordId, kRecordFlagShown);
  host.RefreshEverywhere(recordId);
  return true;
}

void VoiceChannel::StopPlayback(VoiceHost& host) { host.ClosePlayback(); }

void VoiceChannel::HandOverAudio(VoiceHost& host) {
  // A recording started here may still send its notices here: the one
  // under way, or the one before it, kept aside while it ends.
  const VoiceState::Outgoing& own = Own();
  if (own.recording || own.sending || own.finishing) host.DirectCaptureNoticesToOwnWindow();
  if (!IsOwner(host.ViewWindow())) return;
  const bool recording = RecordingHolds();
  host.DirectNoticesToOwnWindow();
  if (recording) {
    // The capture ends; its notices (4, then 7 with the 'e' notice) now
    // reach the own combined window, which finishes with this template.
    host.StopCapture();
    host.ShowRecordingBar(false);
  }
  const int remembered = Free();
  ShowBusy(host);
  if (remembered >= 0) host.RefreshEverywhere(remembered);
  if (!recording) host.ClosePlayback();
}

bool VoiceChannel::CaptureFailed(VoiceHost& host) {
  VoiceState::Outgoing& own = Own();
  if (!own.finishing && !own.sending) return false;  // nothing under way any more
  // The message kept aside is the one whose last part was being sent.
  const bool earlier = own.finishing.has_value();
  ViewMessageRecord failed = earlier ? *own.finishing : own.message;
  bool freed = false;
  if (earlier) {
    own.finishing.reset();
    own.finishingRecording = false;
  } else {
    own.sending = false;
    own.recording = false;
    if (RecordingHolds()) {
      // The recording ended with it, and the channel it held is free.
      host.DirectNoticesToOwnWindow();
      host.ShowRecordingBar(false);
      Free();
      freed = true;
    }
  }
  ShowBusy(host);
  if (failed.ID > 0) {
    host.SetSendFailed(failed.ID, kFailedText);
    host.RefreshEverywhere(failed.ID);
    host.SendVoiceNotice(failed, 'e', VoiceDuration(static_cast<uint32_t>(failed.DataSize), host.GetFrameSize()));
  }
  if (freed) host.PlayNextQueuedAudio();
  // Nothing of it reached the server: no record says so.
  if (failed.ID <= 0) host.ShowMessage(kFailedText);
  return true;
}

void VoiceChannel::OnAudioNotify(VoiceHost& host, unsigned code, uintptr_t param) {
  VoiceState::Outgoing& own = Own();
  switch (code) {
    case kTaskFailed: {
      // The capture's, when something of it is under way (one whose own
      // message has gone is read as the player's).
      if (param == 0 && host.TakeCaptureFailure() && CaptureFailed(host)) return;
      std::vector<int> ids;
      if (param == 0) {
        // The player's: only a playback that holds the channel ends by it.
        if (IsFree() || RecordingHolds()) return;
        if (ActiveRecord() >= 0) ids.push_back(ActiveRecord());
      } else {
        // A fetch ahead of playback: its records fail. The channel is left
        // to what holds it, also to the playback of one of them: that one
        // fetches for itself and tells its own end (9, or 1 for the player).
        uint32_t len = 0;
        for (int id : RecordsOfTask(host, param, &len)) {
          host.SetMatter(id, kFailedText);
          host.RefreshEverywhere(id);
        }
        return;
      }
      // The channel is free before the records are drawn again: they
      // offer 播放, to try again.
      host.DirectNoticesToOwnWindow();
      Free(host);
      for (int id : ids) {
        host.SetMatter(id, kFailedText);
        host.RefreshEverywhere(id);
      }
      host.PlayNextQueuedAudio();
      return;
    }
    case kRecordTick: {
      const int seconds = static_cast<int>(param);
      host.SetRecordingBarValue(seconds >= kMaxSeconds ? 0 : kMaxSeconds - seconds);
      return;
    }
    case kRecordEnd:
      if (own.finishing && own.finishingRecording) {
        // The message kept aside has all its sound.
        own.finishingRecording = false;
        ViewMessageRecord& m = *own.finishing;
        m.DataSize = static_cast<int32_t>(param);
        if (m.ID > 0) {
          host.SetDataSize(m.ID, static_cast<uint32_t>(param));
          host.RefreshEverywhere(m.ID);
        }
        if (param == 0 && m.ID <= 0) {
          // No sound came: no message, and the user is told so.
          own.finishing.reset();
          ShowBusy(host);
          host.ShowMessage(kFailedText);
        }
        return;
      }
      if (!own.recording) return;
      // A recording the user ended gave the channel up then (a playback may
      // hold it now); one that reached its end holds it still.
      if (RecordingHolds()) {
        host.DirectNoticesToOwnWindow();
        host.ShowRecordingBar(false);
        Free();
      }
      own.message.DataSize = static_cast<int32_t>(param);
      if (own.message.ID > 0) {
        host.SetDataSize(own.message.ID, static_cast<uint32_t>(param));
        host.RefreshEverywhere(own.message.ID);
      }
      own.recording = false;
      ShowBusy(host);
      // Without sound nothing was sent: no notice follows, and the user is
      // told that no message went.
      if (param == 0 && own.message.ID <= 0) own.sending = false;
      host.PlayNextQueuedAudio();
      if (param == 0 && own.message.ID <= 0) host.ShowMessage(kFailedText);
      return;
    case kUploadBegin: {
      // Once per message, before it is stored: the one kept aside while
      // its sound still came, else the current one.
      const bool earlier = own.finishing && own.finishingRecording;
      if (!earlier && !own.sending) return;
      ViewMessageRecord& m = earlier ? *own.finishing : own.message;
      if (m.ID > 0) return;
      FormatNowStamp(m.SendDate);
      host.SendVoiceNotice(m, 'a', 0);
      host.StoreRecord(m);
      // Shown as active only while its recording holds the channel.
      if (VoiceState* s = State(); s && !earlier && RecordingHolds()) s->SetActiveRecord(m.ID);
      host.AppendToTranscript(m);
      return;
    }
    case kUploadEnd: {
      if (!own.finishing && !own.sending) return;
      const ViewMessageRecord& sent = own.finishing ? *own.finishing : own.message;
      host.SendVoiceNotice(sent, 'e',
                           VoiceDuration(static_cast<uint32_t>(sent.DataSize), host.GetFrameSize()));
      if (own.finishing)
        own.finishing.reset();
      else
        own.sending = false;
      ShowBusy(host);
      return;
    }
    case kPlayEnd: {
      // A playback's end told late (one closed as its view went) is not
      // the end of the recording that holds the channel now.
      if (RecordingHolds()) return;
      host.DirectNoticesToOwnWindow();
      const int was = Free();
      ShowBusy(host);
      if (was >= 0) host.RefreshEverywhere(was);
      host.PlayNextQueuedAudio();
      return;
    }
    case kDownloadEnd: {
      uint32_t len = 0;
      for (int id : RecordsOfTask(host, param, &len)) {
        host.SetDataSize(id, len);
        // A failure of an earlier fetch is over.
        ViewMessageRecord r;
        if (host.GetMediaRecord(id, r) && r.Matter == kFailedText) host.SetMatter(id, "");
        host.RefreshEverywhere(id);
      }
      return;
    }
    default:
      return;  // 2, 6, 8 and unknown codes
  }
}

}  // namespace media
