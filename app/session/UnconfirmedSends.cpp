/*
 * Remembers sent texts with the read mark they went out at and hands back the unanswered ones when
 * the connection is lost.
 */
#include "app/session/UnconfirmedSends.h"

#include <algorithm>
#include <utility>

void UnconfirmedSends::Sent(SentText text, uint64_t mark) {
  // Equal marks stay: with the mark at 5, texts sent at 4 go and those at 5 wait.
  sent_.erase(std::remove_if(sent_.begin(), sent_.end(), [mark](const Entry& e) { return e.mark < mark; }),
              sent_.end());
  sent_.push_back({mark, std::move(text)});
}

std::vector<SentText> UnconfirmedSends::Lost(uint64_t mark) {
  std::vector<SentText> lost;
  for (Entry& e : sent_)
    if (e.mark >= mark) lost.push_back(std::move(e.text));
  sent_.clear();
  return lost;
}

std::string UnconfirmedSends::DraftWith(const std::string& lost, const std::string& draft) {
  if (lost.empty()) return draft;
  if (draft.empty()) return lost;
  return lost + "\r\n" + draft;
}
