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
  return PostMessage(hwnd, WM_XMPP_NOTIFY, static_cast<WPARAM>(NotifyStanza),
                     reinterpret_cast<LPARAM>(node),
                     [node, hold = std::move(hold)] { iks_delete(node); }) != FALSE;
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
