// While no session is logged in the search asks the service nothing: every
// road of the dialogs is refused with a word, and nothing is stored or
// waited for (a number search's wait would take the next login's own vCard
// for its answer).
#include <gtest/gtest.h>

#include <functional>

#include "app/contacts/search/SearchLogic.h"

namespace {

using namespace search;

struct OfflineHost : SearchHost {
  SearchState state;
  int asked = 0;
  SearchState& State() override { return state; }
  int Search(const SearchCriteria&) override { return ++asked; }
  int RequestVcard(const std::string&) override { return ++asked; }
  bool LoggedIn() override { return false; }
  bool IsServiceMember(const std::string&) override { return false; }
  void AddContact(const std::string&, const std::string&, int) override {}
};

TEST(SearchOffline, NothingGoesOutNothingWaits) {
  ContactForm byNumber;
  byNumber.kind = 0;
  byNumber.number = "10001";
  ContactForm byCriteria;
  byCriteria.useSex = true;
  const struct Road {
    const char* name;
    int storedMode;  // the mode of the search stored before
    std::function<const char*(OfflineHost&)> run;
  } roads[] = {
      {"a number search", 1, [&](OfflineHost& h) { return RunSearch(h, ContactSearch(byNumber), true); }},
      {"a criteria search", 1, [&](OfflineHost& h) { return RunSearch(h, ContactSearch(byCriteria), true); }},
      {"the other dialog's search", 1,
       [](OfflineHost& h) { return RunSearch(h, CriteriaSearch(CriteriaForm()), false); }},
      {"继续查找 of a number search", 0, [](OfflineHost& h) { return SearchAgain(h); }},
      {"继续查找 of the users online", -1, [](OfflineHost& h) { return SearchAgain(h); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    OfflineHost host;
    host.state.mode = road.storedMode;
    host.state.criteria.number = "10001@mur";
    EXPECT_STREQ(road.run(host), kNotLoggedIn);
    EXPECT_EQ(host.asked, 0);
    EXPECT_FALSE(host.state.vcardPending);
    EXPECT_EQ(host.state.mode, road.storedMode) << "the stored search stays";
    EXPECT_EQ(host.state.criteria.number, "10001@mur");
  }
}

}  // namespace
