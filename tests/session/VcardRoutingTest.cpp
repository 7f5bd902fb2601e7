// Where a vCard goes when several roads wait: by the address it comes from.
// The login's own vCard fills the own profile and sends the first presence
// whatever else waits; the card's contact goes to the card, the search's
// number to the search, whichever answers first; and what an ended session
// or an earlier attempt waited for takes nothing of the next login.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/session/SessionFixture.h"

namespace {

class VcardRouting : public sessiontest::SessionTest {
 protected:
  static VcardInfo Card(const char* jid, const char* nick) {
    VcardInfo v;
    v.jid = jid;
    v.nick = nick;
    return v;
  }
  std::string number_ = "30001@mur";
  bool searchPending_ = false;
};

TEST_F(VcardRouting, EachAnswerGoesToTheRoadThatAskedForItsAddress) {
  session->SetSearchVcardFlag(&searchPending_, &number_);
  // The answers of the own request, the card's and the number search's, in
  // every order.
  std::vector<int> order{0, 1, 2};
  do {
    SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
    session->Clear();
    session->OnLogin();
    session->ExpectCard("20001@mur");
    searchPending_ = true;
    main.log.clear();
    const VcardInfo answers[] = {Card("10001@mur/win", "小明"), Card("20001@mur", "小红"), Card("30001@mur", "小绿")};
    for (int i : order) session->OnVcard(answers[i], i == 0 ? "<vCard/>" : nullptr);
    EXPECT_EQ(main.Lines("nick "), std::vector<std::string>{"nick 小明"});
    EXPECT_EQ(main.Lines("tray-icon"), std::vector<std::string>{"tray-icon"}) << "the first presence went out";
    EXPECT_EQ(main.Lines("card "), std::vector<std::string>{"card 20001@mur"});
    EXPECT_EQ(main.Lines("search-"), std::vector<std::string>{"search-answer 30001@mur"});
    EXPECT_FALSE(searchPending_);
  } while (std::next_permutation(order.begin(), order.end()));

  // Logged in, a search for the own number shows the own vCard as its row;
  // the own card shows it in the card.
  const struct Case {
    const char* name;
    std::function<void()> ask;
    const char* shown;
  } cases[] = {
      {"the search",
       [&] {
         number_ = "10001@mur";
         searchPending_ = true;
       },
       "search-answer 10001@mur/win"},
      {"the card", [&] { session->ExpectCard("10001@mur/win"); }, "card 10001@mur/win"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.ask();
    main.log.clear();
    session->OnVcard(Card("10001@mur/win", "小明"), "<vCard/>");
    EXPECT_EQ(main.Lines(c.shown[0] == 's' ? "search-" : "card "), std::vector<std::string>{c.shown});
    EXPECT_TRUE(main.Lines("tray-icon").empty()) << "one first presence per login";
  }
}

// The own card or a number search asked before, and the session ended or a
// new attempt started: the next login's own vCard is its own.
TEST_F(VcardRouting, WaitsEndWithTheSessionAndWhenAnAttemptStarts) {
  session->SetSearchVcardFlag(&searchPending_, &number_);
  const struct Case {
    const char* name;
    std::function<void(Session&)> boundary;
  } boundaries[] = {
      {"session end", [](Session& s) { s.Clear(); }},
      {"attempt start", [](Session& s) { s.BeginAttempt(); }},
  };
  for (const Case& b : boundaries) {
    SCOPED_TRACE(b.name);
    session->ExpectCard("10001@mur/win");
    number_ = "10001@mur";
    searchPending_ = true;
    session->ExpectNickRefresh();
    b.boundary(*session);
    EXPECT_FALSE(searchPending_);
    session->OnLogin();
    main.log.clear();
    session->OnVcard(Card("10001@mur/win", "小明"), "<vCard/>");
    session->OnVcard(Card("20001@mur", "小红"), nullptr);
    EXPECT_EQ(main.Lines("nick "), std::vector<std::string>{"nick 小明"});
    EXPECT_EQ(main.Lines("tray-icon"), std::vector<std::string>{"tray-icon"});
    EXPECT_TRUE(main.Lines("card ").empty());
    EXPECT_TRUE(main.Lines("search-").empty());
    session->Clear();
  }
}

}  // namespace
