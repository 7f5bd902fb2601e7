// An invisible login at the development service (and so at the tests'
// fake service, which serves it): the user sees the contacts who are
// online, the contacts do not see the user until the user goes online.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/devservice/DemoSession.h"

namespace {

using devservice::DevConfig;
using devservicetest::DemoSession;

bool HasPrefix(const std::vector<std::string>& calls, const std::string& prefix) {
  return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// An invisible login gets its contacts' presences, the generated ones and
// what waited, as any login; its contacts do not see it until it goes
// online: 小雅 greets a session only when she sees it.
TEST(InvisibleLogin, ContactsAreOnlineAndTheyDoNotSeeTheUser) {
  DevConfig config = DemoSession::Quiet();
  config.rosterSize = 4;  // 30000001 and 30000003 online
  DemoSession s(config);
  ASSERT_TRUE(s.LogIn(6));
  XMPPRoster* roster = s.client->GetRoster();
  const int peer = roster->Find("100200@mur", 0);
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(s.PumpUntil([&] { return roster->GetShow(peer) == 1; }));
  EXPECT_TRUE(s.PumpUntil([&] { return roster->GetShow(roster->Find("30000001@mur", 0)) == 1; }));
  EXPECT_TRUE(s.PumpUntil("OnMessage(100301@mur/win|明天上午十点开会，别忘了带材料。)"));
  // Messages reach the invisible user; 小雅 answers without a greeting,
  // since no presence of the user reached her before the message.
  ASSERT_EQ(s.client->SendMessageA("100100@mur", "100200@mur", nullptr, 2, "在吗？", nullptr), 1);
  ASSERT_TRUE(s.PumpUntil("OnMessage(100200@mur/win|小雅收到了：「在吗？」)"));
  EXPECT_FALSE(HasPrefix(s.listener.calls, "OnMessage(100200@mur/win|你好"));
  // 在线: now she sees the user, and greets.
  ASSERT_EQ(s.client->SetPresence(1, 1, "", "", nullptr, 0, 0), 1);
  EXPECT_TRUE(s.PumpUntil([&] { return HasPrefix(s.listener.calls, "OnMessage(100200@mur/win|你好"); }));
}

}  // namespace
