// The decisions of the user search dialogs and their result list, apart
// from the widgets: the criteria a search sends, the checks of what the user
// typed, the result rows, and what "继续查找" and "添加好友" do. Texts are
// GBK. The widgets (SearchDlgs.h) move their controls' values in and out.
#pragma once

#include <string>
#include <vector>

namespace search {

// The criteria of one search; -1 or an empty nick leaves a criterion out.
struct SearchCriteria {
  std::string nick;
  int sex = -1;  // 1 male, 0 female
  int ageFrom = -1;
  int ageTo = -1;
  int region = -1;
  std::string number;  // the number search's JID ("12345@mur"); the stored search only
};

// The main window's search state: the last search, so that the result list
// can repeat it.
struct SearchState {
  int mode = 1;  // 1 by criteria, 0 by number, -1 the users online
  SearchCriteria criteria;
  bool vcardPending = false;  // a number search waits for its vCard
};

// What the search dialogs and the result list need from the program.
class SearchHost {
 public:
  virtual ~SearchHost() = default;
  virtual SearchState& State() = 0;
  // CXMPPClient::Search with the criteria; 1 when sent.
  virtual int Search(const SearchCriteria& c) = 0;
  // XMPPRoster::GetVcard for the JID; 1 when sent.
  virtual int RequestVcard(const std::string& jid) = 0;
  // The client's connect state is 2 (logged in).
  virtual bool LoggedIn() = 0;
  // The JID belongs to the service (the directory, its domain, 20001, 2000).
  virtual bool IsServiceMember(const std::string& jid) = 0;
  // The add-contact flow for a found user (source 0: from the results).
  virtual void AddContact(const std::string& jid, const std::string& hint, int source) = 0;
};

// Message texts (GBK).
inline constexpr const char* kAgeFromWrong = "起始年龄不对(年龄必须为1~99之间的数)";
inline constexpr const char* kAgeToWrong = "结束年龄不对(年龄必须为1~99之间的数)";
inline constexpr const char* kNickEmpty = "用户昵称不能为空";
inline constexpr const char* kNickTooLong = "用户昵称不能超过20个字";
inline constexpr const char* kNumberTooLong = "Zavi号不能超过16个字";
inline constexpr const char* kNumberDigits = "Zavi号只能为数字";
inline constexpr const char* kNumberEmpty = "对方号码不能为空";
inline constexpr const char* kAgesEmpty = "年龄不能为空";
inline constexpr const char* kSelectFirst = "请先选择一个用户";
inline constexpr const char* kServiceMember = "该用户为服务成员，不能添加为好友！";
inline constexpr const char* kNotFound = "你查找的用户不存在";
inline constexpr const char* kNotLoggedIn = "尚未登录, 不能查找联系人";

// An age text as a number: -1 for an empty text, the value of its digits
// otherwise (a text with anything but digits gives 0, which no check takes).
int AgeOf(const std::string& text);

// ---- typing (checked on every change) ----

// The verdict on a changed edit: keep the text, restore the one before the
// change (after the message), or write the cleaned text back (after it).
struct EditVerdict {
  enum Kind { kKeep, kRestore, kReplace } kind = kKeep;
  std::string text;     // kReplace: the text to write back
  const char* message = nullptr;
  bool warning = false;  // the message box's icon
};
EditVerdict CheckNick(const std::string& text);
// The number: at most 16 characters, digits only ("12a3" becomes "123").
EditVerdict CheckNumber(const std::string& text);
// An age box of the search dialog: at most two characters.
EditVerdict CheckAge(const std::string& text, bool upper);

// The ordered age range when one age box loses the focus: the other box
// takes its value when the upper age would be below the lower one.
void SyncAges(std::string& from, std::string& to, bool upperLostFocus);

// ---- the search dialog "查找" (CSearchContact) ----

struct ContactForm {
  int kind = 1;  // 1 by criteria, 0 by number
  bool useNick = false, useSex = false, useAge = false, useRegion = false;
  std::string nick;
  int sexRadio = 0;  // 0 "男", 1 "女"
  std::string ageFrom = "18", ageTo = "18";
  int provinceIndex = 9;
  std::string number;
};
// The verdict on "查找": an error message (the dialog stays open), or the
// criteria to send (kind 1) or the number JID to ask for (kind 0).
struct SearchOrder {
  const char* error = nullptr;
  int kind = 1;
  SearchCriteria criteria;
  std::string numberJid;
};
SearchOrder ContactSearch(const ContactForm& form);

// ---- the dialog "搜索联系人" (CSearchDlg) ----

struct CriteriaForm {
  bool useNick = false, useSex = false, useAge = false, useRegion = false;
  std::string nick;
  int sexRadio = 0;
  std::string ageFrom, ageTo;
  int provinceIndex = 9;
};
SearchOrder CriteriaSearch(const CriteriaForm& form);

// Runs a search order: by criteria it stores the criteria (when store) and
// sends them; by number it stores the JID, sets the pending flag and asks
// for the vCard. Not logged in, nothing is sent, stored or waited for:
// the refusal to show (null once the search went out).
const char* RunSearch(SearchHost& host, const SearchOrder& order, bool store);

// ---- results ----

// One row of the result list: number, nickname (the number when empty), sex
// ("男" 1, "女" 0, "保密" 2, else empty), age, province ("其它" unknown).
std::vector<std::string> ResultRow(const std::string& jid, const std::string& nick, int sex, int age,
                                   int region);
// "继续查找": repeats the stored search of the mode; refused (the text to
// show) while not logged in.
const char* SearchAgain(SearchHost& host);
// "添加好友" on the row (-1: none selected): the refusal to show, or null
// after the add-contact flow was started.
const char* AddFriend(SearchHost& host, int row, const std::vector<std::string>& jids,
                      const std::vector<std::string>& hints);

}  // namespace search
