/*
 * Guards one voice channel by its owner window and keeps the records that wait for it; a negative
 * record id marks a recording.
 */
#include "app/session/VoiceState.h"

bool VoiceState::Take(HWND view, int recordId) {
  if (!IsFree()) return false;
  owner_ = view;
  activeRecord_ = recordId;
  byRecording_ = recordId < 0;
  return true;
}

int VoiceState::Free() {
  const int was = activeRecord_;
  owner_ = nullptr;
  activeRecord_ = -1;
  byRecording_ = false;
  return was;
}

std::optional<int> VoiceState::TakeNextToPlay() {
  if (!IsFree() || waiting_.empty()) return std::nullopt;
  const int id = waiting_.front();
  waiting_.erase(waiting_.begin());
  return id;
}

std::vector<int> VoiceState::AnnouncedUnfinished() const {
  std::vector<int> ids;
  // The message kept aside is the earlier one, so its id leads; ids of 0 or less are left out.
  if (outgoing_.finishing && outgoing_.finishing->ID > 0) ids.push_back(outgoing_.finishing->ID);
  if (outgoing_.sending && outgoing_.message.ID > 0) ids.push_back(outgoing_.message.ID);
  return ids;
}

void VoiceState::End() {
  Free();
  waiting_.clear();
  outgoing_ = Outgoing();
}
