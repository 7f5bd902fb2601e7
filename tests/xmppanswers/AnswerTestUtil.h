// Helpers of the roster answer tests: a listener that writes every call with
// all its arguments as one line, and a client whose Parse routes to a
// roster and a room store on a recording channel, with no socket.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/xmpp/XmppTestUtil.h"
#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPRoster.h"

namespace answertest {

using xmpptest::U8;
using xmpptest::Xml;

// Every call as "Name(arg|arg|...)"; a null text as "null".
class FullListener : public XMPPRosterListener {
 public:
  std::vector<std::string> calls;
  int externResult = 0;
  std::vector<VerInfo> versions;
  std::vector<KeyInfo> keys;

  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  void OnLogin() override { Rec("OnLogin", {}); }
  void OnLoginError(int code, const char* text, const char* mobile) override {
    Rec("OnLoginError", {N(code), S(text), S(mobile)});
  }
  void OnOtherIMOnline(const char* g) override { Rec("OnOtherIMOnline", {S(g)}); }
  void OnOtherIMError(const char* g, int code, const char* text) override {
    Rec("OnOtherIMError", {S(g), N(code), S(text)});
  }
  void OnRosterLoaded() override { Rec("OnRosterLoaded", {}); }
  void OnRosterItem(const char* jid, DWORD id) override { Rec("OnRosterItem", {S(jid), N(id)}); }
  void OnVcardError(const char* text, int code) override { Rec("OnVcardError", {S(text), N(code)}); }
  void OnSearchEmpty() override { Rec("OnSearchEmpty", {}); }
  void OnInviteError(const char* text, int code) override { Rec("OnInviteError", {S(text), N(code)}); }
  void OnBlacklistError(const char* text, int code) override { Rec("OnBlacklistError", {S(text), N(code)}); }
  void OnVcard(const char* jid, const char* nick, int sex, int age, int region, int published, int icon, int image,
               const char* sign, const char* hint, const char* own, int pic, int ignore) override {
    Rec("OnVcard", {S(jid), S(nick), N(sex), N(age), N(region), N(published), N(icon), N(image), S(sign), S(hint),
                    S(own), N(pic), N(ignore)});
  }
  void OnSearchItem(const char* jid, const char* nick, int sex, int age, int region, int icon, int image,
                    const char* hint) override {
    Rec("OnSearchItem", {S(jid), S(nick), N(sex), N(age), N(region), N(icon), N(image), S(hint)});
  }
  void OnOtherIMOffline(const char* g, const char* status) override { Rec("OnOtherIMOffline", {S(g), S(status)}); }
  void OnPresence(const char* jid) override { Rec("OnPresence", {S(jid)}); }
  void OnContactOnline(const char* jid) override { Rec("OnContactOnline", {S(jid)}); }
  void OnSubscribeRequest(const char* jid, const char* status, const char* answer) override {
    Rec("OnSubscribeRequest", {S(jid), S(status), S(answer)});
  }
  void OnSubscribed(const char* jid) override { Rec("OnSubscribed", {S(jid)}); }
  void OnUnsubscribed(const char* jid, const char* status) override { Rec("OnUnsubscribed", {S(jid), S(status)}); }
  void OnSubscribeError(const char* jid, int code, const char* text) override {
    Rec("OnSubscribeError", {S(jid), N(code), S(text)});
  }
  void OnLoginElsewhere(const char* status) override { Rec("OnLoginElsewhere", {S(status)}); }
  int OnExtern(const char* from, const char* cc, iksubtype subtype, const char* body, char type, int server,
               int session, unsigned short message, const char* key, const char* host, const char* stamp,
               int length, const char* error) override {
    Rec("OnExtern", {S(from), S(cc), N(subtype), S(body), std::string(1, type), N(server),
                     N(static_cast<long long>(static_cast<unsigned>(session))), N(message), S(key), S(host),
                     S(stamp), N(length), S(error)});
    return externResult;
  }
  void OnMessage(const char* from, const char* cc, iksubtype subtype, const char* body, const char* error,
                 const char* stamp, const char* link, int kind, int invite) override {
    Rec("OnMessage", {S(from), S(cc), N(subtype), S(body), S(error), S(stamp), S(link), N(kind), N(invite)});
  }
  void OnOtherIMItemRemoved(const char* jid, DWORD data) override { Rec("OnOtherIMItemRemoved", {S(jid), N(data)}); }
  void OnCheckVersion(const char* action, VerInfo* info, const char* message, const char* code, const char* url,
                      int session, unsigned short messageId, const char* key, int contentMessage) override {
    versions.push_back(*info);
    Rec("OnCheckVersion", {S(action), S(message), S(code), S(url), N(session), N(messageId), S(key),
                           N(contentMessage)});
  }
  void OnProtectPhone(const char* phone, const char* error) override { Rec("OnProtectPhone", {S(phone), S(error)}); }
  void OnNevaroLocation(const char* x, const char* y, const char* visible, const char* time,
                        const char* desc) override {
    Rec("OnNevaroLocation", {S(x), S(y), S(visible), S(time), S(desc)});
  }
  void OnBlockStranger(const char* action, const char* type, const char* value) override {
    Rec("OnBlockStranger", {S(action), S(type), S(value)});
  }
  void OnNotifyError(const char* id, int code, const char* text) override {
    Rec("OnNotifyError", {S(id), N(code), S(text)});
  }
  void OnNotifyAdded() override { Rec("OnNotifyAdded", {}); }
  void OnNotifyListBegin() override { Rec("OnNotifyListBegin", {}); }
  void OnNotifyItem(const char* subject, const char* body, int scn, int createtime, int expires,
                    const char* res) override {
    Rec("OnNotifyItem", {S(subject), S(body), N(scn), N(createtime), N(expires), S(res)});
  }
  void OnNotifyListEnd() override { Rec("OnNotifyListEnd", {}); }
  void OnNotifyDeleted() override { Rec("OnNotifyDeleted", {}); }
  void OnBlacklistLoaded() override { Rec("OnBlacklistLoaded", {}); }
  void OnBlacklistChanged() override { Rec("OnBlacklistChanged", {}); }
  void OnKickoffError(const char* id) override { Rec("OnKickoffError", {S(id)}); }
  void OnKickoffState(const char* jid, int kickoff) override { Rec("OnKickoffState", {S(jid), N(kickoff)}); }
  void OnKickoffResult(const char* id) override { Rec("OnKickoffResult", {S(id)}); }
  void OnForbidKeyError(const char* id) override { Rec("OnForbidKeyError", {S(id)}); }
  void OnForbidKeyListBegin() override { Rec("OnForbidKeyListBegin", {}); }
  void OnForbidKeyItem(const KeyInfo* key) override {
    keys.push_back(*key);
    Rec("OnForbidKeyItem", {S(key->type.c_str()), S(key->value.c_str()), N(key->regex)});
  }
  void OnForbidKeySet() override { Rec("OnForbidKeySet", {}); }
  void OnChangePassword(int ok) override { Rec("OnChangePassword", {N(ok)}); }
  void OnSessionOut() override { Rec("OnSessionOut", {}); }
  void OnSubscribeHint(const char* hint, const char* pass) override { Rec("OnSubscribeHint", {S(hint), S(pass)}); }
  void OnSubscribeHintError(const char* text, int code) override { Rec("OnSubscribeHintError", {S(text), N(code)}); }
  void OnPresenceError(const char* jid, const char* hint) override { Rec("OnPresenceError", {S(jid), S(hint)}); }
  void OnPicKey(const char* user, int pic, int reserved) override { Rec("OnPicKey", {S(user), N(pic), N(reserved)}); }
  void OnBroadCastError(const char* text, int code) override { Rec("OnBroadCastError", {S(text), N(code)}); }

 private:
  static std::string S(const char* s) { return s ? s : "null"; }
  static std::string N(long long n) { return std::to_string(n); }
  void Rec(const char* name, const std::vector<std::string>& args) { calls.push_back(xmpptest::CallLine(name, args)); }
};

// A channel that also records the preregistration and connection notices.
class NoticeChannel : public xmpptest::FakeChannel {
 public:
  void PostNotifyText(XMPPNotifyCode code, const char* text) override {
    notices.push_back("post " + std::to_string(code) + " " + (text ? text : "null"));
  }
  void NotifyRegistered() override { notices.push_back("registered"); }
  void SendRegisterInfo(const RegisterInfo& info) override {
    notices.push_back("info " + info.randid + " " + info.mobile + " " + std::to_string(info.wait));
  }
  void SendRandID() override { notices.push_back("randid"); }
  void OnConnectionLost(const char* text) override {
    xmpptest::FakeChannel::OnConnectionLost(text);
    notices.push_back(std::string("lost ") + (text ? text : "null"));
  }
  std::vector<std::string> TakeNotices() {
    std::vector<std::string> out;
    out.swap(notices);
    return out;
  }
  std::vector<std::string> notices;
};

// The facade's Parse in front of a roster and a room store of the test's own.
class AnswerClient : public CXMPPClient {
 public:
  AnswerClient(XMPPChatRoom* rooms, XMPPRoster* roster) { SetStanzaTargets(&m_community, rooms, roster); }
  void Feed(const std::string& xml) { Parse(Xml(xml)); }
};

class AnswerFixture : public ::testing::Test {
 protected:
  AnswerFixture() : roster(&channel), rooms(&channel), client(&rooms, &roster) { roster.SetListener(&listener); }
  void Feed(const std::string& xml) { client.Feed(xml); }
  std::vector<std::string> Run(const std::string& xml) {
    listener.calls.clear();
    Feed(xml);
    return listener.Take();
  }

  NoticeChannel channel;
  XMPPRoster roster;
  XMPPChatRoom rooms;
  AnswerClient client;
  FullListener listener;
};

}  // namespace answertest
