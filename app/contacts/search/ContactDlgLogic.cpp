#include "app/contacts/search/ContactDlgLogic.h"

#include <algorithm>

#include "app/store/CommonHelpers.h"
#include "app/ui/TextFit.h"

namespace contactdlg {

const char* const kOwnNumber = "不能自己加自己为好友！";
const char* const kAnswerNeeded = "必须回答问题才能加此人为好友！";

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

GroupChoices MakeGroupChoices(const std::vector<std::string>& groupNames) {
  GroupChoices c;
  for (const auto& name : groupNames)
    if (std::find(c.names.begin(), c.names.end(), name) == c.names.end()) c.names.push_back(name);
  auto other = std::find(c.names.begin(), c.names.end(), kOther);
  if (other == c.names.end()) {
    c.names.push_back(kOther);
    other = c.names.end() - 1;
  }
  c.selected = int(other - c.names.begin());
  return c;
}

std::string CheckGroup(const std::string& group, const std::vector<std::string>& choices) {
  if (std::find(choices.begin(), choices.end(), group) != choices.end()) return "";
  if (group.find('/') != std::string::npos) return "联系人分组名称中不能包含非法字符'/'";
  if (IsOtherIMName(group.c_str())) return "联系人分组名称 " + group + " 被系统保留，请重新选择一个分组名称";
  if (!IsTextWithinLength(group, 16)) return "联系人分组名称不能超过16个字";
  return "";
}

const char* ConfirmAdd(const std::string& number, const std::string& ownUser, const std::string& question,
                       const std::string& answer) {
  if (number == ownUser) return kOwnNumber;
  if (!question.empty() && answer.empty()) return kAnswerNeeded;
  return nullptr;
}

}  // namespace contactdlg
