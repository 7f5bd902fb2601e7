// Helpers of the roster answer tests: a roster and a room store on a
// recording channel that also keeps the engine's notices, behind the
// facade's Parse, with a listener that writes every call with all its
// arguments; no socket.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/xmpp/RecordingRosterListener.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPRoster.h"

namespace answertest {

using xmpptest::U8;
using xmpptest::Xml;

// Every call with all its arguments.
using FullListener = xmpptest::RecordingRosterListener;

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
using AnswerClient = xmpptest::ParseClient;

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
