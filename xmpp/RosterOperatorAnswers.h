// The operators' and the account's answers, and the requests they answer:
// phone protection, the stored own location, the stranger-blocking rule,
// the operators' online notices, kick-off, the global keyword filter and
// the password change. Each answer counts only from the component that was
// asked.
//
// Threads: the host's thread only. No state of its own (the phone
// protection's error text is the roster's last error), no lock. Nothing
// waits, so there is nothing to cancel.
#pragma once

#include "xmpp/RosterLink.h"

class RosterOperatorAnswers {
 public:
  explicit RosterOperatorAnswers(RosterLink& link) : m_link(link) {}
  RosterOperatorAnswers(const RosterOperatorAnswers&) = delete;
  RosterOperatorAnswers& operator=(const RosterOperatorAnswers&) = delete;

  // ---- requests ----
  int GetProtectPhone();
  int SetProtectPhone(const char* phone);
  int GetUserKickoff(const char* jid);
  int SetUserKickoff(const char* jid, int kickoff);

  // ---- answers ----
  void OnProtectPhone(NodeHeader& header);
  void OnNevaroLocation(NodeHeader& header);
  void OnBlockStranger(NodeHeader& header);
  void OnNotifyManage(NodeHeader& header);
  void OnKickOff(NodeHeader& header);
  void OnForbidKey(NodeHeader& header);
  void OnChangePassword(NodeHeader& header);

 private:
  RosterLink& m_link;
};
