// The service's answers about the account and the profile, and the
// requests they answer: the login answer, preregistration, the
// foreign-network gateways' registration errors, vCards (a contact's
// photo number raised by one is stored and cached), the user search, the
// version check and the session-out error. Each answer counts only from
// the component that was asked.
//
// Threads: the host's thread only. No state of its own, no lock. Nothing
// waits, so there is nothing to cancel.
#pragma once

#include <string>

#include "xmpp/RosterCacheFile.h"
#include "xmpp/RosterLink.h"
#include "xmpp/RosterStore.h"

class RosterServiceAnswers {
 public:
  RosterServiceAnswers(RosterLink& link, RosterStore& store, RosterCacheFile& cache)
      : m_link(link), m_store(store), m_cache(cache) {}
  RosterServiceAnswers(const RosterServiceAnswers&) = delete;
  RosterServiceAnswers& operator=(const RosterServiceAnswers&) = delete;

  // ---- requests ----
  // A vCard; null asks for the user's own (at the own full address).
  int GetVcard(const char* jid);
  int SetVcard(const char* nick, int sex, int age, int region, int published, int icon, const char* sign,
               int pic, int ignore);
  int SetVcard(const char* vcard);
  void CheckVersion();
  void SendRandID();

  // ---- answers ----
  // 0 when the login answer was taken (logged in or refused), 1 otherwise.
  int OnLoginAnswer(NodeHeader& header);
  void OnPreRegister(NodeHeader& header);
  void OnRegisterError(NodeHeader& header);
  // A foreign-network gateway refused the registration.
  void OnRegisterAnswer(NodeHeader& header);
  void OnVcard(NodeHeader& header);
  void OnSearch(NodeHeader& header);
  void OnCheckVersion(NodeHeader& header);
  // The session-out error of the service: 1 taken, else 0.
  int OnSessionOut(NodeHeader& header);

  // The text of a login that must bind a mobile phone first.
  static std::string MobileBindingText();

 private:
  void OnLoginManage(NodeHeader& header);
  void SendPreRegisterSMS(RegisterInfo& info);

  RosterLink& m_link;
  RosterStore& m_store;
  RosterCacheFile& m_cache;
};
