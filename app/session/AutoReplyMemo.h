// Whom the automatic reply has answered while the user stays away with one
// reply text. Each contact is answered once in that time: another client's
// acknowledgement or its own automatic answer, answered again, would bring
// another, and so on without end. A new away period (the own show state
// changed in between: online, busy, offline, another login) or another
// reply text answers everyone again. UI thread only.
#pragma once

#include <set>
#include <string>

class AutoReplyMemo {
 public:
  // Whether the contact (its bare address) is still to be answered while
  // the own show state is in the period given (CXMPPClient::GetShowPeriod)
  // with the reply text given. A new period or another text forgets
  // whoever was answered before.
  bool Due(unsigned period, const std::string& text, const std::string& contact);
  // The contact was answered (after Due for the same period and text).
  void Answered(const std::string& contact) { answered_.insert(contact); }
  // The session ended: nobody is answered in it any more.
  void Forget();

 private:
  unsigned period_ = 0;
  std::string text_;
  std::set<std::string> answered_;
};
