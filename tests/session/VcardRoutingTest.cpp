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
    session->ExpectNickRefresh("20002@mur");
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

// An error answers by its address too: the card's contact refused ends
// the card's wait only, so the search's number and the names waiting for
// their refresh still take their own answers, in whatever order the
// errors and answers come. Only an error that names nobody falls to the
// first road that waits.
TEST_F(VcardRouting, AnErrorEndsTheWaitOfTheAddressThatAnswers) {
  session->SetSearchVcardFlag(&searchPending_, &number_);
  const struct Case {
    const char* name;
    const char* refused;  // the address whose request fails
    std::vector<std::string> shown;  // what the other answers then show
  } cases[] = {
      {"the card's contact", "20001@mur", {"search-answer 30001@mur"}},
      {"the search's number", "30001@mur", {"card 20001@mur"}},
      {"a name's contact", "40001@mur/win", {"card 20001@mur", "search-answer 30001@mur"}},
      {"somebody nobody asked", "50001@mur", {"card 20001@mur", "search-answer 30001@mur"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->Clear();
    session->OnLogin();
    session->OnVcard(Card("10001@mur/win", "小明"), "<vCard/>");
    number_ = "30001@mur";
    session->ExpectCard("20001@mur");
    searchPending_ = true;
    session->ExpectNickRefresh("40001@mur/win");
    main.log.clear();
    session->OnVcardError("Not Found", 404, c.refused, 0);
    RunPosted();
    for (const char* jid : {"20001@mur", "30001@mur"}) session->OnVcard(Card(jid, "某人"), nullptr);
    std::vector<std::string> shown = main.Lines("card ");
    for (const std::string& line : main.Lines("search-")) shown.push_back(line);
    EXPECT_EQ(shown, c.shown);
  }
  // A name waits for its own contact: another contact's vCard (a chat's
  // look-up) leaves it waiting, and an error of the own address sends the
  // first presence while it waits for the own vCard.
  session->Clear();
  session->OnLogin();
  session->ExpectNickRefresh("40001@mur/win");
  main.log.clear();
  session->OnVcardError("", 503, "10001@mur/win", 1);
  RunPosted();
  EXPECT_EQ(main.Lines("tray-icon"), std::vector<std::string>{"tray-icon"}) << "the first presence went out";
}

}  // namespace
