// The contact tree's commands without a window: each case runs one command
// on a described caret line over a recording tree and compares what went to
// the roster and what the user was asked or told, in order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/contacts/ContactCommands.h"
#include "app/contacts/ContactMenus.h"
#include "app/contacts/ContactTree.h"

namespace contacts {
namespace {

class RecordingTree final : public IContactCommandSide {
 public:
  // The default is a refusal, so a case that expects the blacklisting to go through must set this
  // to true.
  bool answerYes = false;
  // JIDs listed here are reported as having no subscription. The match is on the exact string, so
  // a JID with a resource does not match its bare form.
  std::vector<std::string> noSubscription;
  // Roster indexes of the lines under the caret's group. An entry of -1 stands for a line without
  // a roster entry.
  std::vector<int> children;
  std::vector<std::string> log;

  bool loggedIn = true;
  bool LoggedIn() override { return loggedIn; }
  bool AskYesNo(const std::string& q) override {
    log.push_back("ask " + q);
    return answerYes;
  }
  void Tell(const std::string& t) override { log.push_back("tell " + t); }
  void LogoutOtherIm(const char* gateway) override { log.push_back(std::string("logout ") + gateway); }
  void DeleteGroupLine(bool recount) override { log.push_back(recount ? "delete line, recount" : "delete line"); }
  void QuerySpace(const std::string& user) override { log.push_back("space " + user); }
  void QueryMap(const std::string& user) override { log.push_back("map " + user); }
  void ClearNewBlog(int index) override { log.push_back("blog read " + std::to_string(index)); }
  void OpenHistory(const std::string& jid, int category) override {
    log.push_back("history " + jid + " " + std::to_string(category));
  }
  void SendPresence(const std::string& jid, PresenceForm form) override {
    // The three forms get different words, because the commands differ in which one they send:
    // "gone" before blacklisting a contact, "own" after lifting a blacklisting and "own+photo"
    // when the user goes back to friends.
    const char* f = form == PresenceForm::kUnavailable ? "gone" : form == PresenceForm::kOwnShow ? "own" : "own+photo";
    log.push_back(std::string("presence ") + f + " " + jid);
  }
  void AddBlacklistMember(const std::string& jid) override { log.push_back("blacklist " + jid); }
  void RemoveBlacklistMember(const std::string& jid) override { log.push_back("unblacklist " + jid); }
  void Subscribe(const std::string& jid) override { log.push_back("subscribe " + jid); }
  void Unsubscribe(const std::string& jid) override { log.push_back("unsubscribe " + jid); }
  bool HasNoSubscription(const std::string& jid) override {
    for (const auto& j : noSubscription)
      if (j == jid) return true;
    return false;
  }
  void SetGroup(int index, const std::string& group) override {
    log.push_back("group " + std::to_string(index) + " " + group);
  }
  std::vector<int> ChildRosterIndexes() override { return children; }
  void DeleteStranger(const std::string& jid) override { log.push_back("stranger gone " + jid); }
  void AddContact(const std::string& jid) override { log.push_back("add " + jid); }
};

// An ordinary contact on the caret line. The bare and the full JID differ in the resource, so the
// log shows which of the two a command used: history of a contact takes 200200@mur, while adding a
// stranger takes 200200@mur/pc. The group matters too, since moving a contact to the group it is
// already in does nothing.
CommandLine Contact() {
  CommandLine l;
  l.present = true;
  l.data = 1001;
  l.rosterIndex = 3;
  l.text = "小明";
  l.group = "同学";
  l.jid = "200200@mur";
  l.fullJid = "200200@mur/pc";
  return l;
}

// The same person as a stranger or a blacklisted user. The roster index is -1 because such a line
// has no roster entry, and so opening its space marks no blog as read.
CommandLine Kind(DWORD data) {
  CommandLine l = Contact();
  l.data = data;
  l.rosterIndex = -1;
  return l;
}

// A group line carries no JID, which is why its history step reads "history  65535" with two
// spaces: the name between them is empty.
CommandLine Group(const char* name, bool hasLines) {
  CommandLine l;
  l.present = true;
  l.data = kGroupData;
  l.group = name;
  l.hasLines = hasLines;
  return l;
}

// An empty log gives an empty string, so a case that expects nothing to happen has "" as its
// steps.
std::string Joined(const std::vector<std::string>& steps) {
  std::string out;
  for (const auto& s : steps) out += (out.empty() ? "" : " | ") + s;
  return out;
}

// One row of the table: the command, the caret line, a setup run on the fresh tree before the
// command, and the exact log expected.
struct Case {
  const char* name;
  UINT command;
  CommandLine line;
  std::function<void(RecordingTree&)> setup;
  const char* steps;
};

TEST(ContactCommandLogic, WhatGoesToTheRosterAndWhatAsksTheUser) {
  // The chosen JIDs differ from the caret line's 200200@mur, so the steps show whom a command acts
  // on. Removing strangers and lifting a blacklisting go through these two, while blacklisting and
  // the move back to friends act on the caret line.
  const std::vector<std::string> names = {"300300@mur", "400400@mur"};
  const auto none = [](RecordingTree&) {};
  const Case cases[] = {
      {"a group with lines is refused with the box", kCmdDeleteGroup, Group("同学", true), none,
       "tell 你只能删除空的组, 请先清空该组中所有联系人"},
      {"an empty group line goes, locally", kCmdDeleteGroup, Group("同学", false), none, "delete line"},
      {"a network's group logs out of that network", kCmdDeleteGroup, Group("MSN", true), none, "logout msn.mur"},
      {"a network's name in other letters: reserved, but no network is left", kCmdDeleteGroup, Group("msn", false),
       none, ""},
      {"no caret line: nothing", kCmdDeleteGroup, CommandLine(), none, ""},
      {"blacklist asked and refused: nothing sent", kCmdBlacklist, Contact(), none, "ask 确定将 小明 加入到黑名单"},
      {"blacklist a contact: the contact sees the user go first", kCmdBlacklist, Contact(),
       [](RecordingTree& t) { t.answerYes = true; },
       "ask 确定将 小明 加入到黑名单 | presence gone 200200@mur | blacklist 200200@mur"},
      {"blacklist a stranger: no presence", kCmdBlacklist, Kind(kStrangerData),
       [](RecordingTree& t) { t.answerYes = true; }, "ask 确定将 小明 加入到黑名单 | blacklist 200200@mur"},
      {"remove strangers: only an entry without subscription is unsubscribed", kCmdRemoveStranger,
       Kind(kStrangerData), [](RecordingTree& t) { t.noSubscription = {"400400@mur"}; },
       "stranger gone 300300@mur | unsubscribe 400400@mur | stranger gone 400400@mur"},
      {"remove strangers from another line: nothing", kCmdRemoveStranger, Contact(), none, ""},
      {"unblacklist each chosen JID, with the own presence", kCmdUnblacklist, Kind(kBlacklistedData), none,
       "unblacklist 300300@mur | presence own 300300@mur | unblacklist 400400@mur | presence own 400400@mur"},
      {"a blacklisted user back to friends", kCmdBlacklistToFriends, Kind(kBlacklistedData), none,
       "unblacklist 200200@mur | presence own+photo 200200@mur | subscribe 200200@mur"},
      {"a stranger to friends: the add flow with the full JID", kCmdStrangerToFriends, Kind(kStrangerData), none,
       "add 200200@mur/pc"},
      {"space of a contact: its new-blog mark is read", kCmdSpace, Contact(), none, "space 200200 | blog read 3"},
      {"space of a stranger", kCmdSpace, Kind(kStrangerData), none, "space 200200"},
      {"map", kCmdLocation, Contact(), none, "map 200200"},
      {"history of a contact", kCmdHistory, Contact(), none, "history 200200@mur 0"},
      {"history of a stranger", kCmdHistory, Kind(kStrangerData), none, "history 200200@mur/pc 1"},
      {"history of a blacklisted user", kCmdHistory, Kind(kBlacklistedData), none, "history 200200@mur/pc 2"},
      {"history of a group line: every record", kCmdHistory, Group("同学", true), none, "history  65535"},
      {"move a contact", kCmdMoveContactFirst + 1, Contact(), none, "group 3 家人"},
      {"move a contact to its own group: nothing", kCmdMoveContactFirst, Contact(), none, ""},
      {"move a contact past the names: nothing", kCmdMoveContactFirst + 2, Contact(), none, ""},
      {"move a group's contacts, then its line goes", kCmdMoveGroupFirst + 1, Group("朋友", true),
       [](RecordingTree& t) { t.children = {4, -1, 6}; }, "group 4 家人 | group 6 家人 | delete line, recount"},
      {"move a contact while not logged in: refused with a box", kCmdMoveContactFirst + 1, Contact(),
       [](RecordingTree& t) { t.loggedIn = false; }, "tell 尚未登录, 不能移动联系人"},
      {"move a group's contacts while not logged in: refused, the line stays", kCmdMoveGroupFirst + 1,
       Group("朋友", true), [](RecordingTree& t) { t.loggedIn = false; }, "tell 尚未登录, 不能移动联系人"},
  };
  // A move command's distance from the first move command is an index into these names. For the
  // contact in 同学, +0 is its own group and does nothing, +1 is 家人, and +2 is past the end and is
  // ignored. When a group is moved with children {4, -1, 6}, entries 4 and 6 are sent and -1 is
  // skipped before the line is deleted.
  const std::vector<std::string> groupNames = {"同学", "家人"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTree tree;
    c.setup(tree);
    // True means that the command belongs to this class, not that something was done: the refused
    // and the empty cases return it as well.
    EXPECT_TRUE(ContactCommands(tree).Run(c.command, c.line, names, groupNames));
    EXPECT_EQ(Joined(tree.log), c.steps);
  }
}

// False hands the command back to the caller. The empty log matters as much as the result, since a
// command that is declined here must not have done part of its work already.
TEST(ContactCommandLogic, LeavesTheTreesOwnCommandsToTheTree) {
  RecordingTree tree;
  for (UINT id : {kCmdNewGroup, kCmdRenameGroup, kCmdOpenChat, kCmdCard, kCmdDeleteContact, kCmdClearChoice})
    EXPECT_FALSE(ContactCommands(tree).Run(id, Contact(), {}, {"家人"}));
  EXPECT_TRUE(tree.log.empty());
}

TEST(ContactCommandLogic, TheBlacklistQuestionKeepsItsBoxSize) {
  EXPECT_EQ(ContactCommands::BlacklistQuestion("小明"), "确定将 小明 加入到黑名单");
  // The limit holds for the whole question in bytes, not for the name alone: a name of 600 letters
  // plus the fixed words is cut to 511.
  EXPECT_EQ(ContactCommands::BlacklistQuestion(std::string(600, 'a')).size(), 511u);
}

}  // namespace
}  // namespace contacts
