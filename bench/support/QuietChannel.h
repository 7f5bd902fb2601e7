// A channel that sends nothing: the benchmarks' stand-in for the engine
// under a roster or a room store.
#pragma once

#include <string>

#include "xmpp/XMPPChannel.h"

namespace benchsupport {

class QuietChannel : public XMPPChannel {
 public:
  int Send(iks* node) override {
    iks_delete(node);
    return 1;
  }
  int NextId() override { return ++id; }
  std::string GetLastError() const override { return std::string(); }
  ConnectState GetState() const override { return eLoggedIn; }
  void SetState(ConnectState) override {}
  ConnectState GetOtherIMState(const char*) const override { return otherIM; }
  void SetOtherIMState(const char*, ConnectState) override {}
  const char* GetUser() const override { return user.c_str(); }
  const char* GetPassword() const override { return ""; }
  const char* GetResource() const override { return "win"; }
  void SetUser(const char* u) override { user = u; }
  void SetPassword(const char*) override {}
  void Stop() override {}
  void OnConnectionLost(const char*) override {}
  void PostNotifyText(XMPPNotifyCode, const char*) override {}
  void NotifyRegistered() override {}
  void SendRegisterInfo(const RegisterInfo&) override {}
  void SendRandID() override {}

  int id = 0;
  std::string user = "10001";
  // What the other-network gateways answer (a roster with gateway groups
  // keeps their contacts only while they are logged in).
  ConnectState otherIM = eDisconnected;
};

}  // namespace benchsupport
