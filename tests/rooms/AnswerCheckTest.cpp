// Whom answers are taken from.

#include <gtest/gtest.h>

#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/AnswerCheck.h"

namespace {

TEST(AnswerCheck, SendersTable) {
  xmpptest::FakeChannel channel;  // user 10001, resource win
  struct Case {
    const char* from;  // null: no from attribute
    const char* requestedTo;
    int answer, room;
  } cases[] = {
      {nullptr, nullptr, 1, 0},
      {"mur", nullptr, 1, 0},
      {"10001@mur", nullptr, 1, 0},
      {"10001@mur/win", nullptr, 1, 0},
      {"10001@mur/other", nullptr, 0, 0},  // another session of the account
      {"10001@qq.mur", nullptr, 0, 0},     // the same number elsewhere
      {"10002@mur", nullptr, 0, 0},
      {"mur/admin", nullptr, 0, 0},
      {"mur/admin", "mur/admin", 1, 0},
      {"x@mur/admin", "mur/admin", 0, 0},
      {"version.mur", "version.mur", 1, 0},
      {"version.mur/x", "version.mur", 0, 0},
      {"jud.mur", "version.mur", 0, 0},
      {"conference.mur", nullptr, 0, 1},
      {"a@conference.mur", nullptr, 0, 1},
      {"a@conference.mur/nick", nullptr, 0, 0},
      {"a@conference.mur/nick", "a@conference.mur", 0, 0},
  };
  for (const auto& c : cases) {
    NodeHeader h;
    if (c.from) h.from = c.from;
    EXPECT_EQ(IsAnswerSender(h, channel, c.requestedTo), c.answer) << (c.from ? c.from : "(none)");
    EXPECT_EQ(IsRoomAnswerSender(h), c.room) << (c.from ? c.from : "(none)");
  }
  // Before a login user is known, no address is the own one.
  channel.user.clear();
  NodeHeader h;
  h.from = "@mur";
  EXPECT_EQ(IsOwnAddress(h.from, channel), 0);
}

}  // namespace
