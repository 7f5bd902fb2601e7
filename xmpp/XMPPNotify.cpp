#include "xmpp/XMPPNotify.h"

bool XMPPNotifier::HasWindow() const {
  HWND hwnd = m_hWnd.load();
  return hwnd && IsWindow(hwnd);
}

bool XMPPNotifier::Post(XMPPNotifyCode code) {
  HWND hwnd = m_hWnd.load();
  if (!hwnd || !IsWindow(hwnd)) return false;
  return PostMessage(hwnd, WM_XMPP_NOTIFY, static_cast<WPARAM>(code), 0) != FALSE;
}

const char* XMPPNotifier::KeepText(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_textMu);
  m_texts.push_back(std::make_unique<std::string>(text));
  const char* p = m_texts.back()->c_str();
  while (m_texts.size() > kKeptNotifyTexts) m_texts.pop_front();
  return p;
}

bool XMPPNotifier::PostText(XMPPNotifyCode code, const std::string& text) {
  HWND hwnd = m_hWnd.load();
  if (!hwnd || !IsWindow(hwnd)) return false;
  const char* copy = KeepText(text);
  return PostMessage(hwnd, WM_XMPP_NOTIFY, static_cast<WPARAM>(code),
                     reinterpret_cast<LPARAM>(copy)) != FALSE;
}

bool XMPPNotifier::PostStanza(iks* node, std::shared_ptr<void> hold) {
  if (!node) return false;
  HWND hwnd = m_hWnd.load();
  if (!hwnd || !IsWindow(hwnd)) {
    iks_delete(node);
    return false;
  }
  // PostMessage runs the drop (and so frees the node) when the window is dead
  // now or dies before the message is delivered; the drop, and the hold it
  // carries, goes once the message has been handled or dropped.
  if (!hold) {
    return PostMessage(hwnd, WM_XMPP_NOTIFY, static_cast<WPARAM>(NotifyStanza), reinterpret_cast<LPARAM>(node),
                       [node] { iks_delete(node); }) != FALSE;
  }
  // The host may take the hold while it handles the message; the entry
  // goes with the message (a later stanza at the same address has a hold
  // of its own, which the entry's owner tells apart).
  struct Entry {
    std::shared_ptr<Holds> holds;
    const iks* node;
    std::shared_ptr<void> hold;
    ~Entry() {
      std::lock_guard<std::mutex> lock(holds->mu);
      const auto it = holds->byNode.find(node);
      if (it != holds->byNode.end() && !it->second.owner_before(hold) && !hold.owner_before(it->second))
        holds->byNode.erase(it);
    }
  };
  {
    std::lock_guard<std::mutex> lock(m_holds->mu);
    m_holds->byNode[node] = hold;
  }
  std::shared_ptr<Entry> entry(new Entry{m_holds, node, std::move(hold)});
  return PostMessage(hwnd, WM_XMPP_NOTIFY, static_cast<WPARAM>(NotifyStanza), reinterpret_cast<LPARAM>(node),
                     [node, entry = std::move(entry)] { iks_delete(node); }) != FALSE;
}

std::shared_ptr<void> XMPPNotifier::TakeStanzaHold(iks* node) {
  std::lock_guard<std::mutex> lock(m_holds->mu);
  const auto it = m_holds->byNode.find(node);
  if (it == m_holds->byNode.end()) return nullptr;
  std::shared_ptr<void> hold = it->second.lock();
  m_holds->byNode.erase(it);
  return hold;
}

LRESULT XMPPNotifier::Send(XMPPNotifyCode code, LPARAM lParam) {
  HWND hwnd = m_hWnd.load();
  if (!hwnd || !IsWindow(hwnd)) return 0;
  return SendMessageUnlessCancelled(hwnd, WM_XMPP_NOTIFY, static_cast<WPARAM>(code), lParam,
                                    &m_bSendCancelled);
}

void XMPPNotifier::SendWaitQuery(int* unattended, int* unused) {
  *unattended = 0;
  *unused = 0;
  HWND hwnd = m_hWnd.load();
  if (!hwnd || !IsWindow(hwnd)) return;
  SendMessageUnlessCancelled(hwnd, WM_XMPP_WAITQUERY, reinterpret_cast<WPARAM>(unattended),
                             reinterpret_cast<LPARAM>(unused), &m_bSendCancelled);
}
