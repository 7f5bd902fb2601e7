// The search decisions: what the user may type, the criteria each dialog
// sends, the stored search that "继续查找" repeats, the result rows and the
// refusals of "添加好友".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/contacts/search/SearchLogic.h"

namespace {

using namespace search;

// Records all five criteria as "nick|sex|from|to|region", and the hint of an add as well. The
// service members are whatever the test puts into services.
struct RecordingHost : SearchHost {
  SearchState state;
  std::vector<std::string> sent;
  std::vector<std::string> services;
  SearchState& State() override { return state; }
  int Search(const SearchCriteria& c) override {
    sent.push_back("search " + c.nick + "|" + std::to_string(c.sex) + "|" + std::to_string(c.ageFrom) + "|" +
                   std::to_string(c.ageTo) + "|" + std::to_string(c.region));
    return 1;
  }
  int RequestVcard(const std::string& jid) override {
    sent.push_back("vcard " + jid);
    return 1;
  }
  bool LoggedIn() override { return true; }
  bool IsServiceMember(const std::string& jid) override {
    for (const auto& s : services)
      if (s == jid) return true;
    return false;
  }
  void AddContact(const std::string& jid, const std::string& hint, int source) override {
    sent.push_back("add " + jid + "|" + hint + "|" + std::to_string(source));
  }
};

// Same field order as the recorded searches, for criteria that are checked without being sent.
std::string Criteria(const SearchCriteria& c) {
  return c.nick + "|" + std::to_string(c.sex) + "|" + std::to_string(c.ageFrom) + "|" + std::to_string(c.ageTo) +
         "|" + std::to_string(c.region);
}

TEST(SearchTyping, NumbersNicknamesAndAges) {
  // Two kinds of refusal: a wrong character gives kReplace with the cleaned text to put in the
  // box, while a text that is too long gives kRestore, which returns to the text before it.
  // Sixteen digits pass, seventeen do not.
  EditVerdict v = CheckNumber("12a3");
  EXPECT_EQ(v.kind, EditVerdict::kReplace);
  EXPECT_EQ(v.text, "123");
  EXPECT_STREQ(v.message, kNumberDigits);
  EXPECT_TRUE(v.warning);
  EXPECT_EQ(CheckNumber("1234567890123456").kind, EditVerdict::kKeep);
  v = CheckNumber("12345678901234567");
  EXPECT_EQ(v.kind, EditVerdict::kRestore);
  EXPECT_STREQ(v.message, kNumberTooLong);
  EXPECT_FALSE(v.warning);

  // Twenty characters, counted as characters, not bytes.
  EXPECT_EQ(CheckNick("一二三四五六七八九十一二三四五六七八九十").kind, EditVerdict::kKeep);
  EXPECT_STREQ(CheckNick("一二三四五六七八九十一二三四五六七八九十一").message, kNickTooLong);

  // A third digit in an age box is refused; the two before it stay.
  EXPECT_EQ(CheckAge("99", false).kind, EditVerdict::kKeep);
  v = CheckAge("123", false);
  EXPECT_EQ(v.kind, EditVerdict::kRestore);
  EXPECT_STREQ(v.message, kAgeFromWrong);
  // The flag picks the message: true speaks of the upper age, false of the lower.
  EXPECT_STREQ(CheckAge("123", true).message, kAgeToWrong);

  std::string from = "30", to = "20";
  // With 30 and 20 the ages have crossed. True keeps the upper age and pulls the lower down to 20;
  // false keeps the lower and lifts the upper to 30.
  SyncAges(from, to, true);
  EXPECT_EQ(from + "-" + to, "20-20");
  from = "30", to = "20";
  SyncAges(from, to, false);
  EXPECT_EQ(from + "-" + to, "30-30");
}

TEST(SearchContact, RefusalsComeInOrderAndCriteriaFollowTheBoxes) {
  ContactForm form;
  form.useAge = true;
  form.ageFrom = "";
  form.useNick = true;  // an empty nick too: the age is refused first
  // Each correction below uncovers the next refusal: the lower age, then the upper, then the
  // nickname.
  EXPECT_STREQ(ContactSearch(form).error, kAgeFromWrong);
  form.ageFrom = "18";
  form.ageTo = "0";
  EXPECT_STREQ(ContactSearch(form).error, kAgeToWrong);
  form.ageTo = "25";
  EXPECT_STREQ(ContactSearch(form).error, kNickEmpty);
  form.nick = "小雅";
  form.useSex = true;
  form.sexRadio = 1;
  form.useRegion = true;
  form.provinceIndex = 34;  // "其他"
  SearchOrder order = ContactSearch(form);
  ASSERT_EQ(order.error, nullptr);
  // The form's positions are turned into the service's codes: radio 1 becomes sex 0, and province
  // index 34 becomes region 99.
  EXPECT_EQ(Criteria(order.criteria), "小雅|0|18|25|99");

  ContactForm plain;  // nothing checked: every criterion left out
  EXPECT_EQ(Criteria(ContactSearch(plain).criteria), "|-1|-1|-1|-1");

  ContactForm byNumber;
  // Kind 0 is the number search; the other boxes play no part, and the number comes back with
  // "@mur" added.
  byNumber.kind = 0;
  EXPECT_STREQ(ContactSearch(byNumber).error, kNumberEmpty);
  byNumber.number = "100703";
  EXPECT_EQ(ContactSearch(byNumber).numberJid, "100703@mur");
}

TEST(SearchDlgCriteria, AgeRanges) {
  // A row with an error does not use its two expected ages. The missing ends differ: an empty
  // lower age becomes 1, an empty upper age stays open as -1.
  struct Case {
    const char *from, *to;
    const char* error;
    int ageFrom, ageTo;
  } cases[] = {
      {"40", "20", nullptr, 20, 40},
      {"", "30", nullptr, 1, 30},  // an upper age alone searches from 1
      {"25", "", nullptr, 25, -1},
      {"", "", kAgesEmpty, 0, 0},
      {"0", "30", kAgeFromWrong, 0, 0},
      {"20", "100", kAgeToWrong, 0, 0},
  };
  for (const auto& c : cases) {
    CriteriaForm form;
    form.useAge = true;
    form.ageFrom = c.from;
    form.ageTo = c.to;
    SearchOrder order = CriteriaSearch(form);
    if (c.error) {
      EXPECT_STREQ(order.error, c.error) << c.from << "-" << c.to;
      // A refused form has no criteria worth comparing.
      continue;
    }
    ASSERT_EQ(order.error, nullptr) << c.from << "-" << c.to;
    EXPECT_EQ(order.criteria.ageFrom, c.ageFrom) << c.from << "-" << c.to;
    EXPECT_EQ(order.criteria.ageTo, c.ageTo) << c.from << "-" << c.to;
  }
  CriteriaForm nick;
  nick.useNick = true;
  EXPECT_STREQ(CriteriaSearch(nick).error, kNickEmpty);
}

TEST(SearchRuns, StoredSearchIsRepeatedByMode) {
  RecordingHost host;
  ContactForm byNumber;
  byNumber.kind = 0;
  byNumber.number = "100703";
  // The last argument stores the search, which is what SearchAgain repeats later.
  RunSearch(host, ContactSearch(byNumber), true);
  EXPECT_EQ(host.state.mode, 0);
  EXPECT_TRUE(host.state.vcardPending);
  // Reset by hand, so the next check proves that SearchAgain sets the flag itself.
  host.state.vcardPending = false;
  SearchAgain(host);
  EXPECT_TRUE(host.state.vcardPending);
  EXPECT_EQ(host.sent, (std::vector<std::string>{"vcard 100703@mur", "vcard 100703@mur"}));

  // Just the record is emptied; the state is kept, as the steps below build on the search stored
  // before.
  host.sent.clear();
  ContactForm form;
  form.useSex = true;
  RunSearch(host, ContactSearch(form), true);
  SearchAgain(host);
  // The sex radio was left at its default, which is sent as 1.
  EXPECT_EQ(host.sent, (std::vector<std::string>{"search |1|-1|-1|-1", "search |1|-1|-1|-1"}));

  // The other dialog does not store its criteria: "继续查找" repeats the
  // stored search.
  host.sent.clear();
  CriteriaForm other;
  other.useRegion = true;
  other.provinceIndex = 0;
  RunSearch(host, CriteriaSearch(other), false);
  SearchAgain(host);
  // The first line is the region search, index 0 sent as 11; the second is still the sex search
  // stored before it.
  EXPECT_EQ(host.sent, (std::vector<std::string>{"search |-1|-1|-1|11", "search |1|-1|-1|-1"}));

  host.sent.clear();
  // The stored criteria still hold sex 1, yet the repeat sends none of them: the mode decides
  // first.
  host.state.mode = -1;
  SearchAgain(host);
  EXPECT_EQ(host.sent, (std::vector<std::string>{"search |-1|-1|-1|-1"}));
}

TEST(SearchResults, RowsAndAddingAFriend) {
  using Row = std::vector<std::string>;
  // The row is number, nickname, sex, age and region, with the server part cut from the jid. The
  // rows below cover a region without a name, an empty nickname replaced by the number, a sex
  // without a word, and a jid that has no server part.
  EXPECT_EQ(ResultRow("100701@mur", "热心的阿强", 1, 30, 44), (Row{"100701", "热心的阿强", "男", "30", "广东"}));
  EXPECT_EQ(ResultRow("100704@mur", "夜猫子", 2, 22, 81), (Row{"100704", "夜猫子", "保密", "22", "其它"}));
  EXPECT_EQ(ResultRow("100705@mur", "", 3, 19, 11), (Row{"100705", "100705", "", "19", "北京"}));
  EXPECT_EQ(ResultRow("100702", "小美", 0, 26, 31), (Row{"100702", "小美", "女", "26", "上海"}));

  RecordingHost host;
  host.services = {"100900@mur"};
  // The two lists run side by side: the row index picks both the jid and its hint.
  std::vector<std::string> jids = {"100701@mur", "100900@mur"}, hints = {"", "问题"};
  // An index of -1 means that no row is selected.
  EXPECT_STREQ(AddFriend(host, -1, jids, hints), kSelectFirst);
  EXPECT_STREQ(AddFriend(host, 1, jids, hints), kServiceMember);
  // Both refusals come back as text, and neither reaches AddContact.
  EXPECT_TRUE(host.sent.empty());
  EXPECT_EQ(AddFriend(host, 0, jids, hints), nullptr);
  // The empty part between the bars is the hint of row 0, which asks no question.
  EXPECT_EQ(host.sent, (std::vector<std::string>{"add 100701@mur||0"}));
}

}  // namespace
