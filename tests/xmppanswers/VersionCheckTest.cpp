// The roster's own version check against the fake service: an empty query
// to the version component, and its answer told to the listener as the
// answer to AutoUpdate is; an answer from anybody else is not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnswerTestUtil.h"
#include "tests/rooms/ServiceSession.h"

namespace {

using roomtest::FakeServiceSite;
using roomtest::PumpAll;
using Client = roomtest::ServiceClient<answertest::FullListener>;

// The roster's protected check, reached as a class of the roster's own
// family would reach it.
struct RosterVersionCheck : XMPPRoster {
  static void Run(XMPPRoster& roster) {
    void (XMPPRoster::*check)() = &RosterVersionCheck::CheckVersion;
    (roster.*check)();
  }
};

std::vector<std::string> VersionCalls(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (c.rfind("OnCheckVersion(", 0) == 0) out.push_back(c);
  return out;
}

TEST(RosterVersionCheck, AnEmptyQueryToTheVersionComponentAndItsAnswer) {
  FakeServiceSite site;
  site.xmpp.AddAccount("10001", "secret1");
  site.xmpp.SetVersionAnswer(
      "<update action='force' platform='0' model='PC' language='SC' ver='3.20' message='new' "
      "code='c1' url='http://u/x'/><content session='77' message='4465' key='k'/>");
  Client a;
  ASSERT_EQ(a.client->Login("10001", "secret1", "win"), 1);
  ASSERT_TRUE(PumpAll({a.host.get()}, [&] { return roomtest::Has(a.roster.calls, "OnLogin()"); }));

  RosterVersionCheck::Run(*a.client->GetRoster());
  // On the wire: a get to the version component with an empty query.
  std::string sent;
  ASSERT_TRUE(site.xmpp.WaitForStanza("10001", [&](const std::string& s) {
    if (s.find("mur:version:check") == std::string::npos) return false;
    sent = s;
    return true;
  }));
  const size_t id = sent.find(" id='Murmora");
  ASSERT_NE(id, std::string::npos) << sent;
  const std::string idText = sent.substr(id, sent.find('\'', id + 5) + 1 - id);
  EXPECT_EQ(sent, "<iq type='get' to='version.mur'" + idText +
                      "><query xmlns='mur:version:check'/></iq>");
  // The answer reaches the listener as the version answer.
  ASSERT_TRUE(PumpAll({a.host.get()}, [&] { return !VersionCalls(a.roster.calls).empty(); }));
  EXPECT_EQ(VersionCalls(a.roster.calls),
            std::vector<std::string>{"OnCheckVersion(force|new|c1|http://u/x|77|4465|k|4465)"});

  // The same answer from another sender is not the version component's.
  ASSERT_TRUE(site.xmpp.PushTo("10001",
                               "<iq type='result' id='Murmora1' from='10002@mur/win'>"
                               "<query xmlns='mur:version:check'><update action='force'/></query></iq>"
                               "<message from='10002@mur/win' type='chat'><body>after</body></message>"));
  ASSERT_TRUE(PumpAll({a.host.get()}, [&] {
    for (const auto& c : a.roster.calls)
      if (c.find("after") != std::string::npos) return true;
    return false;
  }));
  EXPECT_EQ(VersionCalls(a.roster.calls).size(), 1u);
  a.client->Logout();
}

}  // namespace
