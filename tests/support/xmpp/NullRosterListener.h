// A roster listener that does nothing: tests derive from it and override
// only the operations they look at.
#pragma once

#include "xmpp/XMPPRosterListener.h"

namespace xmpptest {

// Gives the listed roster callbacks empty bodies, so a test class such as LoginListener overrides
// just the ones it counts and the rest pass unnoticed. It holds no state, and no callback depends
// on another having come first. Operations without an override here, OnSubscribeError and
// OnBlacklistLoaded among them, keep whatever XMPPRosterListener gives them. Since the bodies are
// marked override, a changed signature in the interface stops the build here.
struct NullRosterListener : XMPPRosterListener {
  void OnLogin() override {}
  void OnLoginError(int, const char*, const char*) override {}
  void OnOtherIMOnline(const char*) override {}
  void OnOtherIMError(const char*, int, const char*) override {}
  void OnRosterLoaded() override {}
  void OnRosterItem(const char*, DWORD) override {}
  void OnVcardError(const char*, int, const char*, int) override {}
  void OnSearchEmpty() override {}
  void OnInviteError(const char*, int) override {}
  void OnBlacklistError(const char*, int) override {}
  void OnVcard(const VcardInfo&, const char*) override {}
  void OnSearchItem(const VcardInfo&) override {}
  void OnOtherIMOffline(const char*, const char*) override {}
  void OnPresence(const char*) override {}
  void OnContactOnline(const char*) override {}
  void OnSubscribeRequest(const char*, const char*, const char*) override {}
  void OnSubscribed(const char*) override {}
  void OnUnsubscribed(const char*, const char*) override {}
  void OnLoginElsewhere(const char*) override {}
  // The one callback here with a result; 0 is also what RecordingRosterListener answers until a
  // test sets its externResult.
  int OnExtern(const ReceivedMedia&) override { return 0; }
  void OnMessage(const ReceivedMessage&) override {}
  void OnOtherIMItemRemoved(const char*, DWORD) override {}
  void OnCheckVersion(const VersionAnswer&) override {}
  void OnProtectPhone(const char*, const char*) override {}
  void OnNevaroLocation(const char*, const char*, const char*, const char*, const char*) override {}
  void OnBlockStranger(const char*, const char*, const char*) override {}
  void OnSessionOut() override {}
  void OnSubscribeHint(const char*, const char*) override {}
  void OnSubscribeHintError(const char*, int) override {}
  void OnPicKey(const char*, int, int) override {}
};

}  // namespace xmpptest
