/*
 * Keeps one set of answered contacts, tied to the last period and text asked about.
 */
#include "app/session/AutoReplyMemo.h"

bool AutoReplyMemo::Due(unsigned period, const std::string& text, const std::string& contact) {
  if (period != period_ || text != text_) {
    answered_.clear();
    period_ = period;
    text_ = text;
  }
  // Asking records nothing: this stays true until Answered is called.
  return answered_.count(contact) == 0;
}

void AutoReplyMemo::Forget() {
  answered_.clear();
  text_.clear();
}
