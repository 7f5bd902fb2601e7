// A roster listener that records every call as one line of text,
// "Name(arg|arg|...)", a null text as "null". In full detail every call is
// recorded with all its arguments (the answer tests); in brief, the calls
// about the roster and the session are recorded with the arguments that
// identify them (the roster tests).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/XMPPRosterListener.h"

namespace xmpptest {

// Turns listener callbacks into lines of text that a test can compare with an expected list. The
// overrides format their arguments, mostly through S and N, and pass them to Rec, which builds the
// line with CallLine, appends it to calls and then runs onCall. Callbacks that matter in full
// detail alone go through Full, which drops them in brief. A test makes the listener with a detail
// level, lets the code under test call it, and collects the lines with Take. The vectors have no
// lock, so recording and reading belong on one thread.
class RecordingRosterListener : public XMPPRosterListener {
 public:
  enum Detail { kBrief, kFull };
  explicit RecordingRosterListener(Detail detail = kFull) : detail_(detail) {}

  std::vector<std::string> calls;
  // What OnExtern returns to its caller; it is read after onCall has run, so a hook can choose the
  // answer for the very call it sees.
  int externResult = 0;
  std::vector<VerInfo> versions;  // full detail: every version answer
  std::vector<KeyInfo> keys;      // full detail: every forbidden key
  // Optional: runs inside every recorded call (to look at the store from a
  // listener).
  std::function<void(const std::string&)> onCall;

  // Swapping with an empty vector hands over the lines so far and leaves calls empty, so the next
  // Take returns just what came in between. The versions and keys vectors are not touched and go
  // on growing.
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
  void OnVcardError(const char* text, int code, const char* jid, int own) override {
    Rec("OnVcardError", {S(text), N(code), S(jid), N(own)});
  }
  void OnSearchEmpty() override { Rec("OnSearchEmpty", {}); }
  void OnInviteError(const char* text, int code) override { Rec("OnInviteError", {S(text), N(code)}); }
  void OnBlacklistError(const char* text, int code) override {
    Rec("OnBlacklistError", {S(text), N(code)});
  }
  void OnVcard(const VcardInfo& v, const char* own) override {
    // Brief stops at the jid and nick, so the own argument and the remaining card fields cannot
    // make a roster test fail.
    if (detail_ == kBrief) return Rec("OnVcard", {S(v.jid.c_str()), S(v.nick.c_str())});
    Rec("OnVcard", {S(v.jid.c_str()), S(v.nick.c_str()), N(v.sex), N(v.age), N(v.region), N(v.published), N(v.icon),
                    N(v.image), S(v.sign.c_str()), S(v.subscribeHint.c_str()), S(own), N(v.pic), N(v.picIgnore)});
  }
  void OnSearchItem(const VcardInfo& v) override {
    if (detail_ == kBrief) return Rec("OnSearchItem", {S(v.jid.c_str())});
    Rec("OnSearchItem", {S(v.jid.c_str()), S(v.nick.c_str()), N(v.sex), N(v.age), N(v.region), N(v.icon), N(v.image),
                         S(v.subscribeHint.c_str())});
  }
  void OnOtherIMOffline(const char* g, const char* status) override {
    Rec("OnOtherIMOffline", {S(g), S(status)});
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
  // Unlike the other callbacks this one answers its caller, so both detail levels record first and
  // then meet at the common return.
  int OnExtern(const ReceivedMedia& n) override {
    if (detail_ == kBrief) {
      Rec("OnExtern", {n.from});
    } else {
      // The type is a single character and is written as such, not as its number. The session goes
      // through unsigned before it is widened, so with a 32-bit int a session of -1 reads
      // 4294967295. A key that holds no value reads "null", while an empty key leaves nothing
      // between the bars.
      Rec("OnExtern", {n.from, n.cc, N(n.subtype), n.body, std::string(1, n.type), N(n.server),
                       N(static_cast<long long>(static_cast<unsigned>(n.session))), N(n.message),
                       n.key.value_or("null"), n.host, n.stamp, N(n.length), n.error});
    }
    return externResult;
  }
  void OnMessage(const ReceivedMessage& m) override {
    if (detail_ == kBrief) return Rec("OnMessage", {m.from, m.body});
    // A room invitation of the service carries no cc, error nor link.
    const auto absent = [&](const std::string& s) { return m.systemInvite ? std::string("null") : s; };
    // An invitation from "a" with body "hi", an empty stamp and zero subtype and linkKind gives
    // "OnMessage(a|null|0|hi|null||null|0|1)"; the last field tells it from an ordinary message,
    // where cc, error and link appear as they are.
    Rec("OnMessage", {m.from, absent(m.cc), N(m.subtype), m.body, absent(m.error), m.stamp, absent(m.link),
                      N(m.linkKind), N(m.systemInvite ? 1 : 0)});
  }
  void OnOtherIMItemRemoved(const char* jid, DWORD data) override {
    Rec("OnOtherIMItemRemoved", {S(jid), N(data)});
  }
  void OnCheckVersion(const VersionAnswer& a) override {
    if (detail_ == kBrief) return Rec("OnCheckVersion", {a.action});
    // Stored before the line is recorded, so an onCall hook already finds this answer at the back
    // of versions.
    versions.push_back(a.info);
    Rec("OnCheckVersion", {a.action, a.message, a.code, a.url, N(a.session), N(a.messageId), a.key,
                           N(a.contentMessage)});
  }
  void OnProtectPhone(const char* phone, const char* error) override {
    Rec("OnProtectPhone", {S(phone), S(error)});
  }
  void OnNevaroLocation(const char* x, const char* y, const char* visible, const char* time,
                        const char* desc) override {
    if (detail_ == kBrief) return Rec("OnNevaroLocation", {S(x), S(y)});
    Rec("OnNevaroLocation", {S(x), S(y), S(visible), S(time), S(desc)});
  }
  void OnBlockStranger(const char* action, const char* type, const char* value) override {
    Rec("OnBlockStranger", {S(action), S(type), S(value)});
  }
  void OnBlacklistLoaded() override { Rec("OnBlacklistLoaded", {}); }
  void OnBlacklistChanged() override { Rec("OnBlacklistChanged", {}); }
  void OnSessionOut() override { Rec("OnSessionOut", {}); }
  void OnSubscribeHint(const char* hint, const char* pass) override { Rec("OnSubscribeHint", {S(hint), S(pass)}); }
  void OnSubscribeHintError(const char* text, int code) override {
    Rec("OnSubscribeHintError", {S(text), N(code)});
  }
  void OnPresenceError(const char* jid, const char* hint) override { Rec("OnPresenceError", {S(jid), S(hint)}); }
  void OnPicKey(const char* user, int pic, int reserved) override {
    Rec("OnPicKey", {S(user), N(pic), N(reserved)});
  }

  // The operator's and the account's answers: full detail only.
  void OnNotifyError(const char* id, int code, const char* text) override {
    Full("OnNotifyError", {S(id), N(code), S(text)});
  }
  void OnNotifyAdded() override { Full("OnNotifyAdded", {}); }
  void OnNotifyListBegin() override { Full("OnNotifyListBegin", {}); }
  void OnNotifyItem(const char* subject, const char* body, int scn, int createtime, int expires,
                    const char* res) override {
    Full("OnNotifyItem", {S(subject), S(body), N(scn), N(createtime), N(expires), S(res)});
  }
  void OnNotifyListEnd() override { Full("OnNotifyListEnd", {}); }
  void OnNotifyDeleted() override { Full("OnNotifyDeleted", {}); }
  void OnKickoffError(const char* id) override { Full("OnKickoffError", {S(id)}); }
  void OnKickoffState(const char* jid, int kickoff) override { Full("OnKickoffState", {S(jid), N(kickoff)}); }
  void OnKickoffResult(const char* id) override { Full("OnKickoffResult", {S(id)}); }
  void OnForbidKeyError(const char* id) override { Full("OnForbidKeyError", {S(id)}); }
  void OnForbidKeyListBegin() override { Full("OnForbidKeyListBegin", {}); }
  void OnForbidKeyItem(const KeyInfo* key) override {
    // Brief leaves before key is read. Full would skip the line but not the push into keys, hence
    // the check made here.
    if (detail_ == kBrief) return;
    // Keeps a copy, so the entry does not depend on how long the caller's object lives; in full
    // detail key must not be null.
    keys.push_back(*key);
    Rec("OnForbidKeyItem", {S(key->type.c_str()), S(key->value.c_str()), N(key->regex)});
  }
  void OnForbidKeySet() override { Full("OnForbidKeySet", {}); }
  void OnChangePassword(int ok) override { Full("OnChangePassword", {N(ok)}); }
  void OnBroadCastError(const char* text, int code) override { Full("OnBroadCastError", {S(text), N(code)}); }

 private:
  // Keeps a null pointer apart from an empty text, which gives an empty field, and avoids building
  // a std::string from null.
  static std::string S(const char* s) { return s ? s : "null"; }
  // The wide parameter takes int and DWORD values alike without changing them, so a DWORD of
  // 4294967295 does not turn into -1.
  static std::string N(long long n) { return std::to_string(n); }
  void Rec(const char* name, const std::vector<std::string>& args) {
    const std::string line = CallLine(name, args);
    // The line is in calls before the hook runs, so a hook that looks there finds the current call
    // last. If the hook causes further callbacks, their lines follow this one.
    calls.push_back(line);
    // The hook gets the local string, not the element in calls, so it may call Take without losing
    // the text it was given.
    if (onCall) onCall(line);
  }
  void Full(const char* name, const std::vector<std::string>& args) {
    // In brief nothing happens at all: no line is added and onCall does not run.
    if (detail_ == kFull) Rec(name, args);
  }

  // Set once by the constructor and not changed afterwards, so one listener records at the same
  // level throughout.
  Detail detail_;
};

}  // namespace xmpptest
