// The decisions of the add-contact dialog, apart from its widgets: the
// length limits, the group list with its default "其他", the checks of a
// typed group name, and what "确定" refuses. Texts are GBK.
#pragma once

#include <string>
#include <vector>

namespace contactdlg {

// The boxes with a length limit (characters, not bytes).
enum class Box { kExtra, kAnswer, kNick };
// The message when text is over the box's limit (32, 30, 20), else null.
const char* CheckLimit(Box box, const std::string& text);

// The group choices: each name once, in order, "其他" appended when absent;
// selected is the index of "其他".
struct GroupChoices {
  std::vector<std::string> names;
  int selected = 0;
};
GroupChoices MakeGroupChoices(const std::vector<std::string>& groupNames);

// A group the user typed: one of the choices is taken as it stands; a new
// name follows the rules of a renamed group (no '/', not a reserved name, at
// most 16 characters). The refusal text, or "" when the name is fine.
std::string CheckGroup(const std::string& group, const std::vector<std::string>& choices);

// "确定": the own number is refused first, then a missing answer when the
// contact asks a question; null when the dialog may close.
const char* ConfirmAdd(const std::string& number, const std::string& ownUser, const std::string& question,
                       const std::string& answer);

// The contact-information page: the name box's limit (20 characters) and
// its group list (each name once, in order).
const char* CheckInfoName(const std::string& name);
std::vector<std::string> InfoGroupList(const std::vector<std::string>& groupNames);

// The invitation: the mobile number's limit (16) and the name's (5); "确定"
// refuses an empty number, then an empty name.
enum class CommendBox { kMobile, kName };
const char* CheckCommendLimit(CommendBox box, const std::string& text);
const char* ConfirmCommend(const std::string& mobile, const std::string& name);

inline constexpr const char* kOwnNumber = "不能自己加自己为好友！";
inline constexpr const char* kAnswerNeeded = "必须回答问题才能加此人为好友！";

}  // namespace contactdlg
