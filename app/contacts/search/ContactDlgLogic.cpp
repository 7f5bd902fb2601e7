/*
 * Decides what the contact dialogs accept and which groups they offer, without touching a control.
 * The checks return the message to show, or null (an empty string from CheckGroup) when the input
 * passes, so a caller tests the result and shows it as it is. Length checks go through
 * IsTextWithinLength, and where several rules apply the first one broken gives the message.
 */
#include "app/contacts/search/ContactDlgLogic.h"

#include <algorithm>

#include "app/store/CommonHelpers.h"
#include "app/ui/TextFit.h"

namespace contactdlg {

namespace {
const char kOther[] = "其他";
}

const char* CheckLimit(Box box, const std::string& text) {
  switch (box) {
    case Box::kExtra: return IsTextWithinLength(text, 32) ? nullptr : "你的附加信息不能超过32个字";
    case Box::kAnswer: return IsTextWithinLength(text, 30) ? nullptr : "答案的长度不能超过30个字";
    case Box::kNick: return IsTextWithinLength(text, 20) ? nullptr : "昵称的长度不能超过20个字";
  }
  return nullptr;
}

// Given "A", "B", "A", the names become "A", "B", "其他" and selected is 2. An "其他" already in the
// list keeps its place and is selected there.
GroupChoices MakeGroupChoices(const std::vector<std::string>& groupNames) {
  GroupChoices c;
  for (const auto& name : groupNames)
    if (std::find(c.names.begin(), c.names.end(), name) == c.names.end()) c.names.push_back(name);
  auto other = std::find(c.names.begin(), c.names.end(), kOther);
  if (other == c.names.end()) {
    c.names.push_back(kOther);
    // Taken afresh, because push_back may move the storage and invalidate iterators.
    other = c.names.end() - 1;
  }
  c.selected = int(other - c.names.begin());
  return c;
}

std::string CheckGroup(const std::string& group, const std::vector<std::string>& choices) {
  // Tested before the rules, so an existing group that would break them, for instance one longer
  // than 16 characters, can still be chosen.
  if (std::find(choices.begin(), choices.end(), group) != choices.end()) return "";
  if (group.find('/') != std::string::npos) return "联系人分组名称中不能包含非法字符'/'";
  if (IsOtherIMName(group.c_str())) return "联系人分组名称 " + group + " 被系统保留，请重新选择一个分组名称";
  if (!IsTextWithinLength(group, 16)) return "联系人分组名称不能超过16个字";
  return "";
}

const char* ConfirmAdd(const std::string& number, const std::string& ownUser, const std::string& question,
                       const std::string& answer) {
  if (number == ownUser) return kOwnNumber;
  // An answer is demanded only when there is a question; the text of the answer is not judged
  // here.
  if (!question.empty() && answer.empty()) return kAnswerNeeded;
  return nullptr;
}

const char* CheckInfoName(const std::string& name) {
  return IsTextWithinLength(name, 20) ? nullptr : "名称的长度不能超过20个字";
}

// Unlike MakeGroupChoices, this adds no "其他" and picks no default.
std::vector<std::string> InfoGroupList(const std::vector<std::string>& groupNames) {
  // Each name once. (A list box's prefix search would also drop a name
  // that begins an entry already listed, "好友" after "好友组", leaving that
  // group out of the choice: names are compared whole.)
  std::vector<std::string> names;
  for (const auto& name : groupNames)
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  return names;
}

const char* CheckCommendLimit(CommendBox box, const std::string& text) {
  if (box == CommendBox::kMobile) return IsTextWithinLength(text, 16) ? nullptr : "手机长度不能超过16";
  return IsTextWithinLength(text, 5) ? nullptr : "个人说明不能超过5个字";
}

// With both boxes empty the message about the number comes first.
const char* ConfirmCommend(const std::string& mobile, const std::string& name) {
  if (mobile.empty()) return "好友的移动电话不能为空";
  if (name.empty()) return "个人签名不能为空";
  return nullptr;
}

}  // namespace contactdlg
