#include "app/session/VoiceState.h"

bool VoiceState::Take(HWND view, int recordId) {
  if (!IsFree()) return false;
  owner_ = view;
  activeRecord_ = recordId;
  return true;
}

int VoiceState::Free() {
  const int was = activeRecord_;
  owner_ = nullptr;
  activeRecord_ = -1;
  return was;
}

std::optional<int> VoiceState::TakeNextToPlay() {
  if (!IsFree() || waiting_.empty()) return std::nullopt;
  const int id = waiting_.front();
  waiting_.erase(waiting_.begin());
  return id;
}

void VoiceState::End() {
  Free();
  waiting_.clear();
  outgoing_ = Outgoing();
}
