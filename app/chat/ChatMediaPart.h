// The media part of a message view: attachments (the tile in the input box,
// sending, receiving, opening, saving, cancelling) and voice messages
// (recording, playing, the channel), bound to the libraries of
// media::Host() through media::AttachmentHost and media::VoiceHost.
// The decisions are in app/chat/media; the part reaches its view only
// through IMediaPartView. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/chat/media/AttachmentNotices.h"
#include "app/chat/media/VoiceChannel.h"
#include "core/JabberID.h"

class AlloterList;
class CAttachmentManage;
class CMessageEdit;

// What the media part needs of its message view.
class IMediaPartView {
 public:
  virtual ~IMediaPartView() = default;
  // The view's window (the libraries' notices go to it) and kind.
  virtual HWND MediaWindow() = 0;
  virtual int GetKind() const = 0;
  virtual CJabberID OwnJid() = 0;
  virtual void Recipients(std::string& to, std::string& cc) = 0;
  virtual CMessageEdit& Input() = 0;
  virtual CMessageEdit& Transcript() = 0;
  // A message box with an exclamation mark.
  virtual void Warn(const std::string& text) = 0;
  // The recording-time bar above the toolbar.
  virtual void ShowRecordingBar(bool on) = 0;
  virtual void SetRecordingBarValue(int seconds) = 0;
  // The voice button of this view, and a voice or attachment item of its
  // transcript.
  virtual void SetAudioBusy(int busy) = 0;
  virtual void UpdateMediaItem(const ViewMessageRecord& record) = 0;
};

class ChatMediaPart final : public media::VoiceHost, public media::AttachmentHost {
 public:
  explicit ChatMediaPart(IMediaPartView& view) : view_(view) {}

  // ----- attachments -----
  bool HasLoadingAttachment() const;
  void CancelLoadingAttachments();
  // Toolbar button 2007: picks one file into the input box's tile.
  void AttachFile();
  // A picked file (the chooser's answer): the size rule, then the tile.
  bool AttachPath(const std::string& gbkPath);
  // The tile of the input box goes to to and cc, with text.
  void SendAttachment(const std::string& text, const std::string& to, const std::string& cc);
  // An attachment link of the transcript (kLinkTransfer ... kLinkCancel).
  void OnAttachmentLink(int recordId, int command);
  // WM_ATTACHMENT_NOTIFY.
  void OnAttachmentNotify(unsigned code, const AttachmentNotifyRecord* pair);

  // ----- voice -----
  bool IsAudioOwner() const;
  bool IsRecording() const;
  // F2 down, buttons 2008 and 2019; F2 up.
  bool StartRecording();
  void StopRecording();
  // A voice record played by the program (fromLink false) or by its link.
  void PlayAudio(int recordId, bool fromLink);
  void StopPlayback();
  void HandOverAudio();
  // WM_AUDIO_NOTIFY.
  void OnAudioNotify(unsigned code, uintptr_t param);

  // media::VoiceHost and media::AttachmentHost.
  HWND ViewWindow() override { return view_.MediaWindow(); }
  void DirectNoticesToOwnWindow() override;
  void DirectCaptureNoticesToOwnWindow() override;
  void ShowMessage(const std::string& text) override { view_.Warn(text); }
  void ShowRecordingBar(bool on) override { view_.ShowRecordingBar(on); }
  void SetRecordingBarValue(int seconds) override { view_.SetRecordingBarValue(seconds); }
  void SetAllAudioBusy(int busy) override;
  void PlayNextQueuedAudio() override;
  void RefreshEverywhere(int recordId) override;
  void RefreshEverywhere(const ViewMessageRecord& record) override;
  bool GetMediaRecord(int id, ViewMessageRecord& record) override;
  std::vector<int> FindBySessionMessage(uint32_t session, uint16_t message) override;
  void SetMatter(int id, const std::string& text) override;
  void SetDataSize(int id, uint32_t size) override;
  void SetFlag(int id, int flag) override;
  void SetFileName(int id, const std::string& name) override;
  void StoreRecord(ViewMessageRecord& record) override;
  void AppendToTranscript(const ViewMessageRecord& record) override;
  void SendVoiceNotice(const ViewMessageRecord& record, char kind, uint32_t length) override;
  void SendAttachmentNotice(const ViewMessageRecord& record) override;
  std::string PlaceReceivedFile(int recordId, const std::string& senderName) override;
  void SetCaptureTarget(uint32_t session, uint16_t message) override;
  int Capture(uint32_t session, uint16_t message, const std::string& key, const std::string& name) override;
  void StopCapture() override;
  bool TakeCaptureFailure() override;
  void SetSendFailed(int id, const std::string& text) override;
  int GetFrameSize() override;
  void SetPlayNotifyWnd(HWND wnd) override;
  int Play(uint32_t session, uint16_t message, const std::string& key, const std::string& name,
           int serverId) override;
  void ClosePlayback() override;
  int GetTaskInfo(uintptr_t task, uint32_t* session, uint16_t* message, uint32_t* length,
                  std::string* name) override;

 private:
  // The host and port of the allocation's content server of that index;
  // false, with a box to the user, when the allocation named none that
  // exists.
  bool ContentServerOf(AlloterList& alloter, int server, char* host, int& port);
  // An attachment link; for "另存为" of a received file, proposed is the
  // name to propose (the server's answer, "" when it gave none), or null to
  // ask the server first when the name is not known yet.
  void RunLink(int recordId, int command, const std::string* proposed);
  // Makes the record's pair free in the library for a transfer of this
  // record: a finished transfer of another record gives it up (that record
  // keeps its tile); false, with a box, while another record's runs.
  bool FreePairFor(CAttachmentManage& library, const ViewMessageRecord& record);

  IMediaPartView& view_;
  int64_t attachLength_ = 0;
  // "另存为" links waiting for the server to tell the file's name: the
  // record of each, by the pair of its look in the library. Forgotten when
  // answered and when the view's transfers are cancelled.
  std::map<std::pair<uint32_t, uint16_t>, int> nameLooks_;
};
