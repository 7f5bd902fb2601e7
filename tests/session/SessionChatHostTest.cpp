// What the chat windows ask of the session (IChatHost): the logged-in user
// and the senders that are the user, the store and the voice channel the
// session owns, the last text's time, the roster's answers for a JID it does not hold, and the
// roads that leave the chat for the main window.
#include <gtest/gtest.h>

#include <string>

#include "app/session/ChatHost.h"
#include "app/session/Globals.h"
#include "tests/session/SessionFixture.h"

namespace {

using SessionChatHost = sessiontest::SessionTest;

TEST_F(SessionChatHost, AnswersFromTheClientTheStoreAndTheFrame) {
  IChatHost& host = *session;
  EXPECT_EQ(host.ConnectionState(), 0);  // not connected
  ASSERT_TRUE(host.OwnJid().has_value());
  EXPECT_EQ(host.OwnJid()->User(), "10001");
  EXPECT_EQ(host.OwnJid()->Server(), g_gateway_service);
  EXPECT_EQ(host.Store(), &session->MessageStore());
  EXPECT_EQ(host.VoiceChannelState(), &session->Voice());

  const struct {
    const char* sender;
    bool own;
  } senders[] = {
      {"10001@mur/win", true},
      {"10001@mur", true},
      {"10002@mur/win", false},
      // A room member is not the user by its nick.
      {"talk@conference.mur/10001", false},
  };
  for (const auto& s : senders) EXPECT_EQ(host.IsOwnSender(CJabberID(s.sender)), s.own) << s.sender;

  // Someone the roster does not hold.
  const CJabberID stranger("30003@mur");
  int face = -1, show = -1, key = -1;
  EXPECT_FALSE(host.RosterState(stranger, &face, &show, &key));
  EXPECT_EQ(host.Subscription(stranger), "");
  EXPECT_EQ(host.RosterId(stranger), 0u);
  EXPECT_EQ(host.Mood(stranger), "");

  // The one-text-a-second rule starts again with each session.
  host.SetLastSendTick(5000);
  EXPECT_EQ(host.LastSendTick(), 5000u);
  session->Clear();
  EXPECT_EQ(host.LastSendTick(), 0u);

  // What leaves the chat goes to the main window.
  host.PendingEmptied();
  EXPECT_TRUE(host.OpenContentPage("mur://space/10002"));
  EXPECT_EQ(main.log, (std::vector<std::string>{"tray-read", "page mur://space/10002"}));
}

}  // namespace
