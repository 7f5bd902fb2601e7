// The library's side of the host-window protocol: every event goes to one
// host window as WM_XMPP_NOTIFY with an XMPPNotifyCode in wParam.
//
// Rules: nothing goes out unless the window is set and alive at that moment;
// codes 4 and 9 and WM_XMPP_WAITQUERY are sent synchronously (a direct call
// when already on the host's thread), everything else is posted. A posted
// stanza belongs to the host once delivered; when the window is gone, or dies
// before delivery, the library frees it. Texts handed to the host are copies
// that the library keeps unchanged, so a later error cannot overwrite a text
// the host has not read yet; the host never frees them.
//
// A posted stanza may carry a hold (the poster's count of stanzas taken
// and not yet handled). It goes when the message has been handled; a host
// that queues the stanza to handle it later takes the hold with it
// (TakeStanzaHold, while handling the message), so the stanza keeps its
// place in the count until the host lets the hold go.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "xmpp/XMPPTypes.h"

class XMPPNotifier {
 public:
  XMPPNotifier() = default;
  XMPPNotifier(const XMPPNotifier&) = delete;
  XMPPNotifier& operator=(const XMPPNotifier&) = delete;

  void SetWindow(HWND hwnd) { m_hWnd.store(hwnd); }
  HWND GetWindow() const { return m_hWnd.load(); }
  // The window is set and alive.
  bool HasWindow() const;

  // Posts a code with lParam 0. Returns true when it was queued.
  bool Post(XMPPNotifyCode code);
  // Posts a code with a copy of text as lParam.
  bool PostText(XMPPNotifyCode code, const std::string& text);
  // Posts a received stanza; the node is freed here when it cannot be
  // delivered. Returns true when it was queued (the host now owns it).
  // hold, when given, is kept until the host has handled the stanza or the
  // stanza was freed undelivered: its release tells the sender that the
  // stanza no longer waits.
  bool PostStanza(iks* node, std::shared_ptr<void> hold = {});
  // The hold of a posted stanza the host is handling now (its own thread,
  // while it handles the message); null when it carries none. The host
  // keeps it until it has handled or freed the stanza.
  std::shared_ptr<void> TakeStanzaHold(iks* node);
  // Sends a code synchronously; 0 when there is no window.
  LRESULT Send(XMPPNotifyCode code, LPARAM lParam = 0);
  // Asks the host how the HTTP transport waits; both ints start at 0.
  void SendWaitQuery(int* unattended, int* unused);
  // While set, a synchronous message the host has not started handling is
  // withdrawn (the send answers 0): the host's thread is joining the engine
  // and would never handle it.
  void CancelSends(bool cancel) { m_bSendCancelled.store(cancel); }

 private:
  const char* KeepText(const std::string& text);

  // The holds of the stanzas posted and not yet handled, by node; shared
  // with the posts, which may outlive the notifier.
  struct Holds {
    std::mutex mu;
    std::unordered_map<const iks*, std::weak_ptr<void>> byNode;
  };

  std::atomic<HWND> m_hWnd{nullptr};
  std::shared_ptr<Holds> m_holds = std::make_shared<Holds>();
  std::atomic<bool> m_bSendCancelled{false};
  std::mutex m_textMu;
  // The texts handed out, newest last; the oldest go once there are many
  // more than any host can have waiting.
  std::deque<std::unique_ptr<std::string>> m_texts;
};

constexpr size_t kKeptNotifyTexts = 256;
