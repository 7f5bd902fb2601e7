// Conversations opened from the contact trees: the chat-window registry
// asked first, a missing window made through the shell's factory, the
// pending messages dropped, the vCards asked for and the show request
// posted; the window of several contacts and the combined window's
// recipients.
#include <gtest/gtest.h>

#include "app/contacts/ContactConversations.h"
#include "tests/contacts/ChatDoubles.h"
#include "tests/roster/RosterTestUtil.h"

namespace {

using contacts::Conversations;
using contactstest::ChatWindows;
using rostertest::TestClient;

class ConversationsTest : public ::testing::Test {
 protected:
  Conversations Chats() {
    Conversations::Host host;
    host.registry = &registry;
    host.pending = &pending;
    host.roster = &client.roster;
    host.ownJid = [] { return CJabberID("me@mur/win"); };
    host.create = [](int kind, const CJabberID& jid) {
      return neighbours::CreateChatWindow(jid, kind, -1, -1, nullptr);
    };
    host.pendingEmptied = [this] { ++trayStops; };
    return Conversations(host);
  }
  // The vCards asked for since the last call.
  std::vector<std::string> VcardsAsked() {
    std::vector<std::string> out;
    for (const std::string& s : client.channel.Take()) {
      const size_t to = s.find("to='");
      if (s.find("vcard-temp") != std::string::npos && to != std::string::npos)
        out.push_back(s.substr(to + 4, s.find('\'', to + 4) - to - 4));
    }
    return out;
  }

  TestClient client;
  ChatWindows windows;
  int trayStops = 0;
  CPendingMsgList pending;
  CMessageViewList registry;
};

TEST_F(ConversationsTest, AContactsWindowIsFoundOrMadeThenShown) {
  Conversations chats = Chats();
  pending.AddJid(CJabberID("l4@mur"), 7, kRegistryChat);
  pending.AddJid(CJabberID("z3@mur"), 8, kRegistryChat);
  // Missing: made with the user as its own identity; that contact's waiting
  // messages go, the other's stay.
  IMessageView* view = chats.Open(CJabberID("l4@mur"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(windows.TakeLog(), (std::vector<std::string>{"create 1 l4@mur", "l4@mur: SetPeer me@mur/win"}));
  EXPECT_EQ(pending.GetCount(), 1);
  EXPECT_EQ(trayStops, 0);
  EXPECT_EQ(VcardsAsked(), (std::vector<std::string>{"l4@mur", "me@mur"}));
  EXPECT_EQ(windows.Shown(), std::vector<std::string>{"l4@mur 1"});

  // Registered (as the chat window does when it starts): found, not made
  // again, still shown and its vCards asked for again.
  registry.Add(CJabberID("l4@mur"), view, kRegistryChat);
  EXPECT_EQ(chats.Open(CJabberID("l4@mur")), view);
  EXPECT_TRUE(windows.TakeLog().empty());
  EXPECT_EQ(VcardsAsked().size(), 2u);
  EXPECT_EQ(windows.Shown(), std::vector<std::string>{"l4@mur 1"});

  // The last waiting message gone: the tray stops flashing.
  chats.Open(CJabberID("z3@mur"));
  EXPECT_EQ(pending.GetCount(), 0);
  EXPECT_EQ(trayStops, 1);
  EXPECT_EQ(VcardsAsked(), (std::vector<std::string>{"z3@mur", "me@mur"}));

  // No factory: nothing opens, nothing is asked.
  neighbours::SetChatWindowFactory(nullptr);
  EXPECT_EQ(chats.Open(CJabberID("w5@mur")), nullptr);
  EXPECT_TRUE(VcardsAsked().empty());
  EXPECT_EQ(chats.Open(CJabberID()), nullptr);
}

TEST_F(ConversationsTest, AStrangersWindowAsksNothingAndDropsNothing) {
  Conversations chats = Chats();
  pending.AddJid(CJabberID("someone@mur"), 9, kRegistryChat);
  ASSERT_NE(chats.OpenStranger(CJabberID("someone@mur")), nullptr);
  EXPECT_EQ(windows.TakeLog(),
            (std::vector<std::string>{"create 1 someone@mur", "someone@mur: SetPeer me@mur/win"}));
  EXPECT_TRUE(VcardsAsked().empty());
  EXPECT_EQ(pending.GetCount(), 1);
  EXPECT_EQ(windows.Shown(), std::vector<std::string>{"someone@mur 1"});
}

TEST_F(ConversationsTest, SeveralContactsShareOneWindowOfExactlyTheirSet) {
  Conversations chats = Chats();
  const std::vector<CJabberID> set = {CJabberID("a@mur"), CJabberID("b@mur")};
  EXPECT_EQ(chats.OpenMulti({}), nullptr);
  IMessageView* view = chats.OpenMulti(set);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(windows.TakeLog(),
            (std::vector<std::string>{"create 2 me@mur/win", "me@mur/win: ClearRecipients", "me@mur/win: AddRecipient a@mur",
                                      "me@mur/win: AddRecipient b@mur", "me@mur/win: UpdateRecipientText"}));
  EXPECT_EQ(VcardsAsked(), (std::vector<std::string>{"a@mur", "b@mur", "me@mur"}));
  EXPECT_EQ(registry.FindGroup(set), view) << "registered for its set";
  EXPECT_EQ(windows.Shown(), std::vector<std::string>{"me@mur/win 1"});

  // The same set in another order finds it and drops its waiting messages;
  // a larger set makes another window.
  pending.AddSession(view, 12);
  EXPECT_EQ(chats.OpenMulti({CJabberID("b@mur"), CJabberID("a@mur")}), view);
  EXPECT_EQ(pending.GetCount(), 0);
  EXPECT_EQ(trayStops, 1);
  EXPECT_NE(chats.OpenMulti({CJabberID("a@mur"), CJabberID("b@mur"), CJabberID("c@mur")}), view);
}

TEST_F(ConversationsTest, TheCombinedWindowFollowsTheChoice) {
  Conversations chats = Chats();
  // Closed: nothing to follow.
  chats.AddToCombined(CJabberID("a@mur"));
  EXPECT_EQ(chats.Combined(), nullptr);
  contactstest::ChatWindow* own = windows.Make("own");
  registry.Add(CJabberID("me@mur/win"), &own->view, kRegistryChat);
  ASSERT_EQ(chats.Combined(), &own->view);
  for (const char* jid : {"a@mur", "b@mur", "c@mur"}) chats.AddToCombined(CJabberID(jid));
  EXPECT_EQ(own->view.recipients, (std::vector<std::string>{"a@mur", "b@mur", "c@mur"}));
  chats.RemoveFromCombined(CJabberID("b@mur"), {CJabberID("a@mur"), CJabberID("c@mur")});
  EXPECT_EQ(own->view.recipients, (std::vector<std::string>{"a@mur", "c@mur"}));
  const std::vector<std::string> log = windows.TakeLog();
  EXPECT_EQ(log.back(), "own: UpdateRecipientText");
}

}  // namespace
