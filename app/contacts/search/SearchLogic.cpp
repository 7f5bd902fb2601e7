/*
 * Turns dialog input into search orders, sends them through a SearchHost and shapes the answers
 * for the list. ContactSearch and CriteriaSearch touch no host: they return either an error text
 * or a filled SearchOrder, and RunSearch does not look at that error, so callers must test it
 * first. RunSearch records the search in the host's SearchState, which SearchAgain later reads to
 * repeat it. Functions returning a text pointer give null on success.
 */
#include "app/contacts/search/SearchLogic.h"

#include "app/store/CommonHelpers.h"
#include "app/ui/TextFit.h"

namespace search {

namespace {

bool InAgeRange(int age) { return age >= 1 && age <= 99; }

// Radio 0 becomes sex 1 and any other radio 0; -1 leaves the criterion out.
int SexOf(bool use, int radio) { return use ? (radio == 0 ? 1 : 0) : -1; }

int RegionOf(bool use, int index) { return use ? ProvinceCodeAt(index) : -1; }

}  // namespace

int AgeOf(const std::string& text) {
  if (text.empty()) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Stopping here keeps a long digit string from overflowing int; the value returned is already
    // far outside 1 to 99.
    if (value > 1000) return value;
  }
  return value;
}

EditVerdict CheckNick(const std::string& text) {
  EditVerdict v;
  if (!IsTextWithinLength(text, 20)) {
    v.kind = EditVerdict::kRestore;
    v.message = kNickTooLong;
  }
  return v;
}

EditVerdict CheckNumber(const std::string& text) {
  EditVerdict v;
  // Length is tested first, so an overlong text is restored whole and never reaches the digit
  // filter.
  if (!IsTextWithinLength(text, 16)) {
    v.kind = EditVerdict::kRestore;
    v.message = kNumberTooLong;
    return v;
  }
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() != text.size()) {
    v.kind = EditVerdict::kReplace;
    v.text = digits;
    v.message = kNumberDigits;
    v.warning = true;
  }
  return v;
}

EditVerdict CheckAge(const std::string& text, bool upper) {
  EditVerdict v;
  if (!IsTextWithinLength(text, 2)) {
    v.kind = EditVerdict::kRestore;
    v.message = upper ? kAgeToWrong : kAgeFromWrong;
    v.warning = true;
  }
  return v;
}

void SyncAges(std::string& from, std::string& to, bool upperLostFocus) {
  if (from.empty() || to.empty()) return;
  // Compared as numbers, since as strings "9" would sort above "10". With from "30" and to "25",
  // leaving the upper box makes both "25", leaving the lower one makes both "30".
  if (AgeOf(to) >= AgeOf(from)) return;
  if (upperLostFocus)
    from = to;
  else
    to = from;
}

SearchOrder ContactSearch(const ContactForm& form) {
  SearchOrder order;
  order.kind = form.kind;
  // The ages are checked first, whatever the kind.
  if (form.useAge) {
    int from = AgeOf(form.ageFrom), to = AgeOf(form.ageTo);
    // An empty age arrives as -1 and is mapped to 0, which fails the range: here both ages are
    // required once the age box is ticked.
    if (!InAgeRange(from < 0 ? 0 : from)) {
      order.error = kAgeFromWrong;
      return order;
    }
    if (!InAgeRange(to < 0 ? 0 : to)) {
      order.error = kAgeToWrong;
      return order;
    }
  }
  if (form.kind == 0) {
    if (form.number.empty()) {
      order.error = kNumberEmpty;
      return order;
    }
    order.numberJid = form.number + "@mur";
    order.criteria.number = order.numberJid;
    return order;
  }
  if (form.useNick && form.nick.empty()) {
    order.error = kNickEmpty;
    return order;
  }
  SearchCriteria& c = order.criteria;
  c.nick = form.useNick ? form.nick : "";
  c.sex = SexOf(form.useSex, form.sexRadio);
  if (form.useAge) {
    c.ageFrom = AgeOf(form.ageFrom);
    c.ageTo = AgeOf(form.ageTo);
  }
  c.region = RegionOf(form.useRegion, form.provinceIndex);
  return order;
}

SearchOrder CriteriaSearch(const CriteriaForm& form) {
  SearchOrder order;
  if (form.useNick && form.nick.empty()) {
    order.error = kNickEmpty;
    return order;
  }
  SearchCriteria& c = order.criteria;
  c.nick = form.useNick ? form.nick : "";
  c.sex = SexOf(form.useSex, form.sexRadio);
  if (form.useAge) {
    int from = AgeOf(form.ageFrom), to = AgeOf(form.ageTo);
    if (from == -1 && to == -1) {
      order.error = kAgesEmpty;
      return order;
    }
    // Unlike ContactSearch, one empty age is accepted; -1 skips the range check and stays an open
    // upper end.
    if (from != -1 && !InAgeRange(from)) {
      order.error = kAgeFromWrong;
      return order;
    }
    if (to != -1 && !InAgeRange(to)) {
      order.error = kAgeToWrong;
      return order;
    }
    // An upper age alone searches from 1, rather than leaving the range out.
    if (from == -1) from = 1;
    // Reversed ages are swapped, so 40 and 20 search 20 to 40; the -1 test keeps an open upper end
    // from being swapped down.
    if (to != -1 && to < from) std::swap(from, to);
    c.ageFrom = from;
    c.ageTo = to;
  }
  c.region = RegionOf(form.useRegion, form.provinceIndex);
  return order;
}

const char* RunSearch(SearchHost& host, const SearchOrder& order, bool store) {
  // The question could not go out, and its wait would take an answer of
  // the next login (the own vCard) for the search's.
  if (!host.LoggedIn()) return kNotLoggedIn;
  SearchState& state = host.State();
  if (order.kind == 0) {
    state.mode = 0;
    state.criteria.number = order.numberJid;
    state.vcardPending = true;
    host.RequestVcard(order.numberJid);
    return nullptr;
  }
  if (store) {
    state.mode = 1;
    // Criteria orders carry no number, so the stored JID is saved across the assignment that would
    // otherwise erase it.
    std::string number = state.criteria.number;
    state.criteria = order.criteria;
    state.criteria.number = number;
  }
  host.Search(order.criteria);
  return nullptr;
}

std::vector<std::string> ResultRow(const std::string& jid, const std::string& nick, int sex, int age,
                                   int region) {
  // Without an '@', find gives npos and substr keeps the whole text.
  std::string number = jid.substr(0, jid.find('@'));
  const char* sexText = sex == 1 ? "男" : sex == 0 ? "女" : sex == 2 ? "保密" : "";
  int index = ProvinceIndexOf(region);
  const char* province = index >= 0 ? ProvinceNameAt(index) : nullptr;
  return {number, nick.empty() ? number : nick, sexText, std::to_string(age), province ? province : "其它"};
}

const char* SearchAgain(SearchHost& host) {
  if (!host.LoggedIn()) return kNotLoggedIn;
  SearchState& state = host.State();
  if (state.mode == 1) {
    // Works on a copy, so clearing a number left by an earlier number search does not alter the
    // stored state.
    SearchCriteria c = state.criteria;
    c.number.clear();
    host.Search(c);
  } else if (state.mode == 0) {
    state.vcardPending = true;
    host.RequestVcard(state.criteria.number);
  } else {
    host.Search(SearchCriteria());
  }
  return nullptr;
}

const char* AddFriend(SearchHost& host, int row, const std::vector<std::string>& jids,
                      const std::vector<std::string>& hints) {
  if (row < 0 || row >= int(jids.size())) return kSelectFirst;
  if (host.IsServiceMember(jids[row])) return kServiceMember;
  // A row beyond the end of hints gets an empty hint instead of an out-of-range read.
  host.AddContact(jids[row], row < int(hints.size()) ? hints[row] : "", 0);
  return nullptr;
}

}  // namespace search
