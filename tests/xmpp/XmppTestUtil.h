// Helpers of the XMPP library's tests: XML nodes from text, a channel that
// records what the stores send, and a host window that records the
// library's notifications.
#pragma once

#include <gtest/gtest.h>
#include <iksemel.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/ServiceConfig.h"
#include "platform/QueueDispatcher.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPChannel.h"
#include "xmpp/XMPPClient.h"

namespace xmpptest {

// A UTF-8 literal (u8"...") as the bytes the wire carries.
inline const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A node parsed from UTF-8 text; the caller owns it.
inline iks* Xml(const std::string& text) {
  int err = 0;
  iks* x = iks_tree(text.c_str(), text.size(), &err);
  EXPECT_NE(x, nullptr) << "bad test XML: " << text;
  return x;
}

// One recorded call as "Name(arg|arg|...)".
inline std::string CallLine(const char* name, const std::vector<std::string>& args) {
  std::string line = std::string(name) + "(";
  for (size_t i = 0; i < args.size(); ++i) line += (i ? "|" : "") + args[i];
  return line + ")";
}

// Points the allocation client at the fake allocator on 127.0.0.1 while it
// lives; make it before the client, which reads its default host when it is
// constructed.
struct AllocConfigGuard {
  explicit AllocConfigGuard(int allocPort) : saved(GetServiceConfig()) {
    ServiceConfig c = saved;
    c.allocHost = "127.0.0.1";
    c.allocTcpPort = allocPort;
    SetServiceConfig(c);
  }
  ~AllocConfigGuard() { SetServiceConfig(saved); }
  ServiceConfig saved;
};

// Stands in for the engine: records every stanza handed to Send as text.
class FakeChannel : public XMPPChannel {
 public:
  int Send(iks* node) override {
    std::string text = NodeToString(node);
    iks_delete(node);
    if (state < eLoggedIn) {
      lastError = "请确定已经连接到服务器";
      return 0;
    }
    sent.push_back(text);
    return 1;
  }
  int NextId() override { return ++requestId; }
  std::string GetLastError() const override { return lastError; }
  ConnectState GetState() const override { return state; }
  void SetState(ConnectState s) override { state = s; }
  ConnectState GetOtherIMState(const char*) const override { return eDisconnected; }
  void SetOtherIMState(const char*, ConnectState) override {}
  const char* GetUser() const override { return user.c_str(); }
  const char* GetPassword() const override { return password.c_str(); }
  const char* GetResource() const override { return resource.c_str(); }
  void SetUser(const char* u) override { user = u ? u : ""; }
  void SetPassword(const char* p) override { password = p ? p : ""; }
  void Stop() override { ++stops; }
  void OnConnectionLost(const char* text) override {
    if (text) lastError = text;
    lost.push_back(lastError);
  }
  void PostNotifyText(XMPPNotifyCode, const char*) override {}
  void NotifyRegistered() override {}
  void SendRegisterInfo(const RegisterInfo&) override {}
  void SendRandID() override {}

  ConnectState state = eLoggedIn;
  int requestId = 1;
  std::string lastError;
  std::string user = "10001", password = "secret", resource = "win";
  std::vector<std::string> sent;
  std::vector<std::string> lost;
  int stops = 0;
};

// One notification as the host saw it.
struct Notice {
  int code;
  std::string text;    // codes with a text; NotifyRegisterInfo: the random id
  std::string stanza;  // code 0: the node serialised
};

// The notices a host window has recorded, read under its lock.
class NoticeLog {
 public:
  std::vector<Notice> Notices() {
    std::lock_guard<std::mutex> lock(mu_);
    return notices_;
  }
  std::vector<int> Codes() {
    std::vector<int> codes;
    for (const auto& n : Notices()) codes.push_back(n.code);
    return codes;
  }
  int Count(int code) {
    int c = 0;
    for (const auto& n : Notices()) c += n.code == code;
    return c;
  }

 protected:
  std::mutex mu_;
  std::vector<Notice> notices_;
};

// A host window on the test's own thread: records WM_XMPP_NOTIFY, hands
// stanzas to a client's Parse when one is given (else frees them), and can
// answer WM_XMPP_WAITQUERY.
class RecordingHost : public MessageReceiver, public NoticeLog {
 public:
  explicit RecordingHost(CXMPPClient* client = nullptr) : client_(client) {
    hwnd_ = RegisterWindow(this, &loop_);
  }
  ~RecordingHost() override { Close(); }

  HWND hwnd() const { return hwnd_; }
  QueueDispatcher& loop() { return loop_; }
  void Close() {
    if (hwnd_) UnregisterWindow(hwnd_);
    hwnd_ = nullptr;
  }

  LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (msg == WM_XMPP_WAITQUERY) {
      ++waitQueries_;
      return 0;
    }
    if (msg != WM_XMPP_NOTIFY) return 0;
    Notice n{static_cast<int>(wParam), {}, {}};
    switch (n.code) {
      case NotifyStanza: {
        iks* node = reinterpret_cast<iks*>(lParam);
        n.stanza = NodeToString(node);
        notices_.push_back(n);
        if (client_) {
          mu_.unlock();
          client_->Parse(node);
          mu_.lock();
        } else {
          iks_delete(node);
        }
        return 0;
      }
      case NotifyFatalError:
      case NotifyWarning:
      case NotifyConnectionLost:
      case NotifyAllocHttpError:
      case NotifyRegisterError:
        n.text = reinterpret_cast<const char*>(lParam);
        break;
      case NotifyRegisterInfo:
        n.text = reinterpret_cast<const RegisterInfo*>(lParam)->randid;
        break;
      default:
        break;
    }
    notices_.push_back(n);
    return 1;
  }

  // Pumps the host's loop until pred holds (real time, bounded).
  bool PumpUntil(const std::function<bool()>& pred, unsigned ms = 5000) {
    return loop_.PumpUntil(pred, ms);
  }

 private:
  CXMPPClient* client_;
  QueueDispatcher loop_;
  HWND hwnd_ = nullptr;
  int waitQueries_ = 0;
};

}  // namespace xmpptest
