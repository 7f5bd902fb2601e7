// What the attachment library's tests share: random bytes, a recorder of
// the picture notices and a window that records the attachment notices.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "outside/content/Content.h"
#include "platform/QueueDispatcher.h"
#include "platform/Window.h"

namespace contenttest {

// The generator starts from a fixed seed and mt19937's sequence is set by the C++ standard, so a
// failing test sees the same bytes again. With one seed, a shorter string is a prefix of a longer
// one; pass different seeds where contents must differ.
inline std::string RandomBytes(size_t n, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Records the picture notices per task.
class Recorder : public DownFileResponser {
 public:
  void OnDownFileNotify(unsigned code, void* data) override {
    // The lock stays held through the calls into the manager below, and std::mutex is not
    // recursive, so nothing reached from here may call Ends or Finished.
    std::lock_guard<std::mutex> lock(mu);
    codes[*static_cast<uint16_t*>(data)].push_back(static_cast<int>(code));
    if (code == OP_ATTACHMENT_FILE_NAME && manager) {
      const uint16_t task = *static_cast<uint16_t*>(data);
      names[task] = manager->GetAttachmentFileName(task);
      lengths[task] = manager->GetAttachmentTransmitTotalLen(task);
    }
  }
  // The codes without the progress notices.
  std::vector<int> Ends(uint16_t task) {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<int> out;
    for (int c : codes[task])
      if (c != OP_ATTACHMENT_TRANSMIT_LEN) out.push_back(c);
    return out;
  }
  bool Finished(uint16_t task) {
    // Takes no lock itself, because Ends already locks mu and a second lock on the same thread
    // would deadlock.
    auto e = Ends(task);
    return !e.empty() && (e.back() == OP_ATTACHMENT_END || e.back() == OP_ATTACHMENT_ERROR);
  }
  CAttachmentManage* manager = nullptr;
  std::mutex mu;
  std::map<uint16_t, std::vector<int>> codes;
  std::map<uint16_t, std::string> names;
  std::map<uint16_t, uint32_t> lengths;
};

// A window on a pumped loop that records WM_ATTACHMENT_NOTIFY.
struct NotifyWindow : MessageReceiver {
  NotifyWindow() : hwnd(RegisterWindow(this, &loop)) {}
  ~NotifyWindow() override { UnregisterWindow(hwnd); }
  // The record is read only during delivery: its numbers are copied into pairs and the pointer is
  // not kept. With a manager set from the start, lens gets one entry per notice and so lines up
  // with codes.
  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != WM_ATTACHMENT_NOTIFY) return 0;
    const auto* r = reinterpret_cast<const AttachmentNotifyRecord*>(lParam);
    codes.push_back(static_cast<int>(wParam));
    pairs.emplace_back(r->session, r->message);
    if (manager) {
      lens.push_back(manager->GetAttachmentTransmitLen(r->session, r->message));
      if (wParam == OP_ATTACHMENT_FILE_NAME)
        name = manager->GetAttachmentFileName(r->session, r->message);
    }
    return 0;
  }
  bool Ended() const {
    return !codes.empty() && (codes.back() == OP_ATTACHMENT_END || codes.back() == OP_ATTACHMENT_ERROR);
  }
  bool PumpUntilEnded() {
    return loop.PumpUntil([&] { return Ended(); }, 10000);
  }
  std::vector<int> Ends() const {
    std::vector<int> out;
    for (int c : codes)
      if (c != OP_ATTACHMENT_TRANSMIT_LEN) out.push_back(c);
    return out;
  }
  int Progress() const {
    int n = 0;
    for (int c : codes) n += c == OP_ATTACHMENT_TRANSMIT_LEN;
    return n;
  }
  // Must stay declared before hwnd, whose initializer registers the window with this loop's
  // address.
  QueueDispatcher loop;
  HWND hwnd;
  CAttachmentManage* manager = nullptr;
  std::vector<int> codes;
  std::vector<std::pair<uint32_t, uint16_t>> pairs;
  std::vector<uint32_t> lens;
  std::string name;
};

constexpr const char* kKey = "0123456789abcdef";

}  // namespace contenttest
