// Chat windows for the contact panel's tests: the shell's chat-window
// factory answered by recording views whose frames record the show
// requests posted to them, and whose recipients are kept as a list.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "platform/QueueDispatcher.h"
#include "tests/shell/RecordingNeighbours.h"

namespace contactstest {

class ChatView : public shelltest::RecordingView {
 public:
  ChatView(std::string name, shelltest::CallLog* log, HWND frame)
      : RecordingView(std::move(name), log, frame) {}
  int AddRecipient(const CJabberID& jid) override {
    RecordingView::AddRecipient(jid);
    for (const std::string& r : recipients)
      if (r == jid.Full()) return 1;
    if (recipients.size() >= 20) return 0;
    recipients.push_back(jid.Full());
    return 1;
  }
  void ClearRecipients() override {
    RecordingView::ClearRecipients();
    recipients.clear();
  }
  void RemoveRecipient(const CJabberID& jid) {
    auto it = std::find(recipients.begin(), recipients.end(), jid.Full());
    if (it != recipients.end()) recipients.erase(it);
  }
  std::vector<std::string> recipients;
};

// One window of the factory: its frame and its view.
struct ChatWindow {
  ChatWindow(MessageDispatcher* loop, std::string name, shelltest::CallLog* log)
      : name(name), frame(loop), view(name, log, frame.hwnd) {}
  std::string name;
  shelltest::RecordingFrame frame;
  ChatView view;
};

// Registers itself as the shell's chat-window factory for its life; every
// window made is logged as "create <kind> <jid>" and kept until the end.
class ChatWindows {
 public:
  ChatWindows() {
    neighbours::SetChatWindowFactory([this](const CJabberID& peer, int kind, int, int, CWnd*) -> IMessageView* {
      log.push_back("create " + std::to_string(kind) + " " + peer.Full());
      return &Make(peer.Full())->view;
    });
  }
  ~ChatWindows() {
    neighbours::SetChatWindowFactory(nullptr);
    windows.clear();
  }
  // A window as if opened elsewhere (not registered).
  ChatWindow* Make(const std::string& name) {
    windows.push_back(std::make_unique<ChatWindow>(&loop, name, &log));
    return windows.back().get();
  }
  ChatWindow* Last() { return windows.empty() ? nullptr : windows.back().get(); }
  // The show requests posted since the last call, as "<window name>
  // <code>".
  std::vector<std::string> Shown() {
    loop.PumpPending();
    std::vector<std::string> out;
    for (auto& w : windows) {
      for (int code : w->frame.requests) out.push_back(w->name + " " + std::to_string(code));
      w->frame.requests.clear();
    }
    return out;
  }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  QueueDispatcher loop;
  shelltest::CallLog log;
  std::vector<std::unique_ptr<ChatWindow>> windows;
};

}  // namespace contactstest
