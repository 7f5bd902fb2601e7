// What the contact tree's commands send to the roster and what they ask the
// user, decided without a window: deleting a group, the blacklist and the
// strangers, moving contacts between groups, the space and map queries, the
// history of a line. The tree answers for its lines and carries the steps
// out (IContactCommandSide); commands that only edit or select lines stay
// with the tree.
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace contacts {

// The line under the menu (the tree's caret line).
struct CommandLine {
  bool present = false;     // no line: a command that needs one does nothing
  DWORD data = 0;           // its item data (kStrangerData, kBlacklistedData, a group kind, a contact id)
  int rosterIndex = -1;     // its contact's roster entry (listed subscriptions), -1 when none
  std::string text;         // the line's text
  std::string group;        // the line's group name
  bool hasLines = false;    // a group line with lines under it
  std::string jid;          // the line's bare JID
  std::string fullJid;      // the line's full JID
};

// The presence a blacklist command sends to the JID.
enum class PresenceForm {
  kUnavailable,       // show state 0, no photo
  kOwnShow,           // the own show state, no photo
  kOwnShowWithPhoto,  // the own show state, photo key and ignore flag
};

// History categories of a line.
enum : int {
  kHistoryFriends = 0,
  kHistoryStrangers = 1,
  kHistoryBlacklist = 2,
  kHistoryAll = 65535,
};

// The refusal of a move while not logged in: the service would never hear
// of it, and the next login would bring the contact back where it was.
inline constexpr const char* kMoveOfflineText = "尚未登录, 不能移动联系人";

class IContactCommandSide {
 public:
  virtual ~IContactCommandSide() = default;

  // The roster's requests reach the service.
  virtual bool LoggedIn() = 0;

  // A question box (Yes and No) captioned "Zavi"; true on Yes.
  virtual bool AskYesNo(const std::string& question) = 0;
  // A box with OK captioned "Zavi".
  virtual void Tell(const std::string& text) = 0;

  virtual void LogoutOtherIm(const char* gateway) = 0;
  // Deletes the caret group line (locally) and redraws; with recount, the
  // group labels' counts are written again first.
  virtual void DeleteGroupLine(bool recount) = 0;
  virtual void QuerySpace(const std::string& user) = 0;
  virtual void QueryMap(const std::string& user) = 0;
  // Clears the roster entry's new-blog flag and redraws the tree, when set.
  virtual void ClearNewBlog(int rosterIndex) = 0;
  virtual void OpenHistory(const std::string& jid, int category) = 0;

  // The roster.
  virtual void SendPresence(const std::string& jid, PresenceForm form) = 0;
  virtual void AddBlacklistMember(const std::string& jid) = 0;
  virtual void RemoveBlacklistMember(const std::string& jid) = 0;
  virtual void Subscribe(const std::string& jid) = 0;
  virtual void Unsubscribe(const std::string& jid) = 0;
  // The roster (any subscription) lists the JID with subscription "none".
  virtual bool HasNoSubscription(const std::string& jid) = 0;
  virtual void SetGroup(int rosterIndex, const std::string& group) = 0;
  // The roster entries of the caret group line's direct children.
  virtual std::vector<int> ChildRosterIndexes() = 0;

  virtual void DeleteStranger(const std::string& jid) = 0;
  // The add-contact flow for the JID.
  virtual void AddContact(const std::string& fullJid) = 0;
};

class ContactCommands {
 public:
  explicit ContactCommands(IContactCommandSide& side) : side_(side) {}

  // Runs the command on the caret line; names: the JIDs chosen in the
  // stranger or blacklist pane; groupNames: the names of the move-to
  // submenu. False when the command is none of these (the tree's own).
  bool Run(UINT id, const CommandLine& line, const std::vector<std::string>& names,
           const std::vector<std::string>& groupNames);

  // The question of "加入到黑名单" for the line's text.
  static std::string BlacklistQuestion(const std::string& lineText);

 private:
  void DeleteGroup(const CommandLine& line);
  void MoveTo(UINT id, const CommandLine& line, const std::vector<std::string>& groupNames);

  IContactCommandSide& side_;
};

}  // namespace contacts
