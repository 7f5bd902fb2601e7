// The doubles of the XMPP library's tests: XML nodes from text, a channel
// that records what the stores send, a host window that records the
// library's notifications, a client whose Parse goes to stores of the
// test's own, and a listener that counts logins.
#pragma once

#include <gtest/gtest.h>
#include <iksemel.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/ServiceConfig.h"
#include "platform/QueueDispatcher.h"
#include "tests/support/TestSupport.h"
#include "tests/support/xmpp/NullRosterListener.h"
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

// Stands in for the engine: records every stanza handed to Send as text,
// and keeps the connection and gateway states.
class FakeChannel : public XMPPChannel {
 public:
  int Send(iks* node) override {
    std::string text = NodeToString(node);
    iks_delete(node);
    if (state < eLoggedIn) {
      lastError = "请确定已经连接到服务器";
      return 0;
    }
    if (failWrites) {
      lastError = "和服务器的连接断开";
      return 0;
    }
    sent.push_back(text);
    return 1;
  }
  int NextId() override { return ++requestId; }
  std::string GetLastError() const override { return lastError; }
  ConnectState GetState() const override { return state; }
  void SetState(ConnectState s) override { state = s; }
  ConnectState GetOtherIMState(const char* gateway) const override {
    auto it = gateways.find(gateway ? gateway : "");
    return it == gateways.end() ? eDisconnected : it->second;
  }
  void SetOtherIMState(const char* gateway, ConnectState s) override {
    gateways[gateway ? gateway : ""] = s;
  }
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

  // The stanzas sent since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(sent);
    return out;
  }

  ConnectState state = eLoggedIn;
  bool failWrites = false;  // writes fail as on a broken connection
  int requestId = 1;
  std::string lastError;
  std::string user = "10001", password = "secret", resource = "win";
  std::map<std::string, ConnectState> gateways;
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
// stanzas to a client's Parse when one is given (else frees them), and
// answers WM_XMPP_WAITQUERY with `unattended` in the first int.
// NotifyRegisterInfo keeps the record and runs onRegisterInfo (still inside
// the synchronous call); NotifyRegistered keeps the user and password the
// engine holds at that moment.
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
    if (msg == WM_XMPP_WAITQUERY) {
      ++waitQueries;
      *reinterpret_cast<int*>(wParam) = unattended;
      return 0;
    }
    if (msg != WM_XMPP_NOTIFY) return 0;
    Notice n{static_cast<int>(wParam), {}, {}};
    switch (n.code) {
      case NotifyStanza: {
        iks* node = reinterpret_cast<iks*>(lParam);
        n.stanza = NodeToString(node);
        Add(n);
        if (client_)
          client_->Parse(node);
        else
          iks_delete(node);
        return 0;
      }
      case NotifyFatalError:
      case NotifyWarning:
      case NotifyConnectionLost:
      case NotifyAllocHttpError:
      case NotifyRegisterError:
        n.text = reinterpret_cast<const char*>(lParam);
        break;
      case NotifyRegisterInfo: {
        const auto* info = reinterpret_cast<const RegisterInfo*>(lParam);
        n.text = info->randid;
        {
          std::lock_guard<std::mutex> lock(mu_);
          registerInfos.push_back(*info);
        }
        Add(n);
        if (onRegisterInfo) onRegisterInfo();
        return 1;
      }
      case NotifyRegistered:
        if (client_) {
          std::lock_guard<std::mutex> lock(mu_);
          registeredUser = client_->GetUser();
          registeredPassword = client_->GetPassword();
        }
        break;
      default:
        break;
    }
    Add(n);
    return 1;
  }

  // The text of the last notice with that code ("" when none).
  std::string LastText(int code) {
    std::string t;
    for (const auto& n : Notices())
      if (n.code == code) t = n.text;
    return t;
  }
  std::vector<std::string> Stanzas() {
    std::vector<std::string> s;
    for (const auto& n : Notices())
      if (n.code == NotifyStanza) s.push_back(n.stanza);
    return s;
  }
  // Pumps the host's loop until pred holds (real time, bounded).
  bool PumpUntil(const std::function<bool()>& pred, unsigned ms = testsupport::kLongWaitMs) {
    return loop_.PumpUntil(pred, ms);
  }

  int unattended = 0;
  int waitQueries = 0;
  std::function<void()> onRegisterInfo;
  std::vector<RegisterInfo> registerInfos;
  std::string registeredUser, registeredPassword;

 private:
  void Add(const Notice& n) {
    std::lock_guard<std::mutex> lock(mu_);
    notices_.push_back(n);
  }

  CXMPPClient* client_;
  QueueDispatcher loop_;
  HWND hwnd_ = nullptr;
};

// The facade's Parse in front of a room store and a roster of the test's
// own.
class ParseClient : public CXMPPClient {
 public:
  ParseClient(ChatRoomStanzaTarget* rooms, RosterStanzaTarget* roster) {
    SetStanzaTargets(&m_community, rooms, roster);
  }
  // Parses UTF-8 text and hands the stanza to Parse.
  void Feed(const std::string& xml) { Parse(Xml(xml)); }
};

// Counts the logins and keeps the login errors' codes.
struct LoginListener : NullRosterListener {
  int logins = 0;
  std::vector<int> errors;
  std::vector<std::string> elsewhere;  // the status of each login elsewhere
  void OnLogin() override { ++logins; }
  void OnLoginError(int code, const char*, const char*) override { errors.push_back(code); }
  void OnLoginElsewhere(const char* status) override { elsewhere.push_back(status ? status : ""); }
};

}  // namespace xmpptest
