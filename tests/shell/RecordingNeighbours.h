// Recording doubles of the windows the shell reaches through its neighbour
// interfaces: each call is appended to a log as one text line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/session/Neighbours.h"
#include "platform/QueueDispatcher.h"

namespace shelltest {

using CallLog = std::vector<std::string>;

// A chat window frame: a receiver of its own handle on a pumped loop,
// recording the show requests it gets.
class RecordingFrame : public MessageReceiver {
 public:
  explicit RecordingFrame(MessageDispatcher* loop) : hwnd(RegisterWindow(this, loop)) {}
  ~RecordingFrame() override { UnregisterWindow(hwnd); }
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM) override {
    if (msg == WM_CHAT_SHOW_REQUEST) requests.push_back(static_cast<int>(wParam));
    return 0;
  }
  HWND hwnd;
  std::vector<int> requests;
};

class RecordingView : public IMessageView {
 public:
  RecordingView(std::string name, CallLog* log, HWND frame = nullptr)
      : name_(std::move(name)), log_(log), frame_(frame) {}

  bool shown = false;

  HWND GetFrame() override { return frame_; }
  bool IsShown() override { return shown; }
  void OpenConversation(const CJabberID& peer) override { Log("OpenConversation " + peer.Full()); }
  void SetPeer(const CJabberID& jid) override { Log("SetPeer " + jid.Full()); }
  void AddHistoryItem(const ChatMessageRecord& r) override {
    Log("AddHistoryItem " + std::to_string(r.ID));
  }
  void UpdateHistoryItem(const ViewMessageRecord& r) override {
    Log("UpdateHistoryItem " + std::to_string(r.ID));
  }
  void UpdateMediaItem(const ViewMessageRecord& r) override {
    Log("UpdateMediaItem " + std::to_string(r.ID));
  }
  int AddRecipient(const CJabberID& jid) override {
    Log("AddRecipient " + jid.Full());
    return 1;
  }
  void ClearRecipients() override { Log("ClearRecipients"); }
  void UpdateRecipientText() override { Log("UpdateRecipientText"); }
  void RedrawPeerStatus() override { Log("RedrawPeerStatus"); }
  void AddRoomMember(const std::string& nick, int, int) override { Log("AddRoomMember " + nick); }
  void RemoveRoomMember(const std::string& nick) override { Log("RemoveRoomMember " + nick); }
  void PlayAudio(int id) override { Log("PlayAudio " + std::to_string(id)); }
  void SetAudioBusy(int busy) override { Log("SetAudioBusy " + std::to_string(busy)); }

 private:
  void Log(const std::string& what) {
    if (log_) log_->push_back(name_ + ": " + what);
  }
  std::string name_;
  CallLog* log_;
  HWND frame_;
};

// Scripted contact dialogs: answer a fixed result, edit the texts as a user
// would, and record what the caller filled in.
class ScriptedAddContactDialog : public IAddContactDialog {
 public:
  int result = 1;
  Fields typed;         // copied over the texts when the run confirms
  bool overwrite = false;
  Fields seen;          // the texts as the caller set them
  int mode = -1;
  const RECT* placement = nullptr;
  int runs = 0;

  Fields& Texts() override { return texts_; }
  void SetMode(int m) override { mode = m; }
  void SetPlacement(const RECT* rect) override { placement = rect; }
  int DoModal() override {
    ++runs;
    seen = texts_;
    if (result == 1 && overwrite) texts_ = typed;
    return result;
  }

 private:
  Fields texts_;
};

class ScriptedDeleteContactDialog : public IDeleteContactDialog {
 public:
  int result = 1;
  int block = 0;
  int runs = 0;
  int DoModal() override {
    ++runs;
    return result;
  }
  int GetBlock() override { return block; }
};

}  // namespace shelltest
