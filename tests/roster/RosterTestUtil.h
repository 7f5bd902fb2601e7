// Helpers of the roster and request tests: a channel that records what is
// sent and keeps the connection and gateway states, a listener that records
// every call as one line of text, and a client whose stanzas and requests go
// to them, with no socket.
#pragma once

#include <gtest/gtest.h>
#include <iksemel.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/xmpp/XmppTestUtil.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPChannel.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPRoster.h"

namespace rostertest {

// A UTF-8 literal (u8"...") as the bytes the wire carries.
inline std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

using testsupport::TempDir;
using xmpptest::Xml;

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
  bool failWrites = false;
  int requestId = 1;
  std::string lastError;
  std::string user = "10001", password = "secret", resource = "win";
  std::map<std::string, ConnectState> gateways;
  std::vector<std::string> sent;
  int stops = 0;
};

// Records every listener call as "Name(arg|arg|...)"; null texts as "null".
class RecordingListener : public XMPPRosterListener {
 public:
  std::vector<std::string> calls;
  int externResult = 0;
  // Optional: runs inside every call (to look at the store from a listener).
  std::function<void(const std::string&)> onCall;

  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  void OnLogin() override { Rec("OnLogin", {}); }
  void OnLoginError(int code, const char* text, const char* mobile) override {
    Rec("OnLoginError", {N(code), S(text), S(mobile)});
  }
  void OnOtherIMOnline(const char* gateway) override { Rec("OnOtherIMOnline", {S(gateway)}); }
  void OnOtherIMError(const char* gateway, int code, const char* text) override {
    Rec("OnOtherIMError", {S(gateway), N(code), S(text)});
  }
  void OnRosterLoaded() override { Rec("OnRosterLoaded", {}); }
  void OnRosterItem(const char* jid, DWORD id) override { Rec("OnRosterItem", {S(jid), N(id)}); }
  void OnVcardError(const char* text, int code) override { Rec("OnVcardError", {S(text), N(code)}); }
  void OnSearchEmpty() override { Rec("OnSearchEmpty", {}); }
  void OnInviteError(const char* text, int code) override {
    Rec("OnInviteError", {S(text), N(code)});
  }
  void OnBlacklistError(const char* text, int code) override {
    Rec("OnBlacklistError", {S(text), N(code)});
  }
  void OnVcard(const char* jid, const char* nick, int, int, int, int, int, int, const char*,
               const char*, const char*, int, int) override {
    Rec("OnVcard", {S(jid), S(nick)});
  }
  void OnSearchItem(const char* jid, const char*, int, int, int, int, int, const char*) override {
    Rec("OnSearchItem", {S(jid)});
  }
  void OnOtherIMOffline(const char* gateway, const char* status) override {
    Rec("OnOtherIMOffline", {S(gateway), S(status)});
  }
  void OnPresence(const char* jid) override { Rec("OnPresence", {S(jid)}); }
  void OnContactOnline(const char* jid) override { Rec("OnContactOnline", {S(jid)}); }
  void OnSubscribeRequest(const char* jid, const char* status, const char* answer) override {
    Rec("OnSubscribeRequest", {S(jid), S(status), S(answer)});
  }
  void OnSubscribed(const char* jid) override { Rec("OnSubscribed", {S(jid)}); }
  void OnUnsubscribed(const char* jid, const char* status) override {
    Rec("OnUnsubscribed", {S(jid), S(status)});
  }
  void OnSubscribeError(const char* jid, int code, const char* text) override {
    Rec("OnSubscribeError", {S(jid), N(code), S(text)});
  }
  void OnLoginElsewhere(const char* status) override { Rec("OnLoginElsewhere", {S(status)}); }
  int OnExtern(const char* from, const char*, iksubtype, const char*, char, int, int, unsigned short,
               const char*, const char*, const char*, int, const char*) override {
    Rec("OnExtern", {S(from)});
    return externResult;
  }
  void OnMessage(const char* from, const char*, iksubtype, const char* body, const char*,
                 const char*, const char*, int, int) override {
    Rec("OnMessage", {S(from), S(body)});
  }
  void OnOtherIMItemRemoved(const char* jid, DWORD data) override {
    Rec("OnOtherIMItemRemoved", {S(jid), N(data)});
  }
  void OnCheckVersion(const char* action, VerInfo*, const char*, const char*, const char*, int,
                      unsigned short, const char*, int) override {
    Rec("OnCheckVersion", {S(action)});
  }
  void OnProtectPhone(const char* phone, const char* error) override {
    Rec("OnProtectPhone", {S(phone), S(error)});
  }
  void OnNevaroLocation(const char* x, const char* y, const char*, const char*, const char*) override {
    Rec("OnNevaroLocation", {S(x), S(y)});
  }
  void OnBlockStranger(const char* action, const char* type, const char* value) override {
    Rec("OnBlockStranger", {S(action), S(type), S(value)});
  }
  void OnBlacklistLoaded() override { Rec("OnBlacklistLoaded", {}); }
  void OnBlacklistChanged() override { Rec("OnBlacklistChanged", {}); }
  void OnSessionOut() override { Rec("OnSessionOut", {}); }
  void OnSubscribeHint(const char* hint, const char* pass) override {
    Rec("OnSubscribeHint", {S(hint), S(pass)});
  }
  void OnSubscribeHintError(const char* text, int code) override {
    Rec("OnSubscribeHintError", {S(text), N(code)});
  }
  void OnPresenceError(const char* jid, const char* hint) override {
    Rec("OnPresenceError", {S(jid), S(hint)});
  }
  void OnPicKey(const char* user, int pic, int reserved) override {
    Rec("OnPicKey", {S(user), N(pic), N(reserved)});
  }

 private:
  static std::string S(const char* s) { return s ? s : "null"; }
  static std::string N(long long n) { return std::to_string(n); }
  void Rec(const char* name, const std::vector<std::string>& args) {
    const std::string line = xmpptest::CallLine(name, args);
    calls.push_back(line);
    if (onCall) onCall(line);
  }
};

// The roster with its protected parts in reach of the tests.
class TestRoster : public XMPPRoster {
 public:
  using XMPPRoster::XMPPRoster;
  using XMPPRoster::Add;
  using XMPPRoster::FindListPresence;
  using XMPPRoster::LoadDB2Roster;
  using XMPPRoster::SaveRoster2DB;
  using XMPPRoster::listPresence;
  using XMPPRoster::m_dwItemId;
  using XMPPRoster::m_nRosterVersion;
  using XMPPRoster::m_szRosterFile;
};

// A client whose requests go to a FakeChannel and whose roster stanzas go to
// a TestRoster on the same channel.
class TestClient : public CXMPPClient {
 public:
  TestClient() : roster(&channel) {
    SetChannel(&channel);
    SetStanzaTargets(&m_community, &m_chatRoom, &roster);
    roster.SetListener(&listener);
  }
  // Parses UTF-8 text and hands the stanza to Parse.
  void Feed(const std::string& xml) { Parse(Xml(xml)); }

  FakeChannel channel;
  TestRoster roster;
  RecordingListener listener;
};

}  // namespace rostertest
