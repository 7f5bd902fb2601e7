/*
 * Holds a working copy of the status settings between Load and Save. BeginAdd or BeginEdit enters
 * writing mode, and Confirm or CancelWriting leaves it; writingIndex_ names the entry being
 * replaced, or is -1 for a new text. List edits set listChanged_, which decides whether Save
 * writes the list.
 */
#include "app/contacts/settings/StatusSettings.h"

namespace settings {

void StatusSettings::Load(const UserRecord& record) {
  autoAway = record.AutoAway;
  minutes = record.AutoAwayMinute;
  autoRevert = record.AutoRevert;
  replies_ = record.AutoRevertContents;
  listChanged_ = false;
  writing_ = false;
  writingIndex_ = -1;
}

std::string StatusSettings::BeginAdd() {
  writing_ = true;
  writingIndex_ = -1;
  return std::string();
}

std::string StatusSettings::BeginEdit(int selection) {
  writing_ = true;
  // An index outside the list falls back to a new text: with 3 replies, selection 3 gives -1.
  writingIndex_ = selection >= 0 && size_t(selection) < replies_.size() ? selection : -1;
  return writingIndex_ < 0 ? std::string() : replies_[size_t(writingIndex_)];
}

void StatusSettings::Confirm(const std::string& text) {
  if (!writing_) return;
  writing_ = false;
  if (writingIndex_ < 0) replies_.push_back(text);
  else replies_[size_t(writingIndex_)] = text;
  writingIndex_ = -1;
  listChanged_ = true;
}

void StatusSettings::CancelWriting() {
  writing_ = false;
  writingIndex_ = -1;
}

void StatusSettings::Delete(int selection) {
  if (selection < 0 || size_t(selection) >= replies_.size()) return;
  replies_.erase(replies_.begin() + selection);
  listChanged_ = true;
}

std::string StatusSettings::Check() const {
  // Minutes matter only while automatic away is on; with it off, 0 passes.
  if (autoAway && minutes <= 0)
    return "分钟必须大于等于1, 如果不需要自动侦测离线, 请清除该复选框";
  return std::string();
}

void StatusSettings::Save(ISettingsStore& store, UserRecord& record, int& autoReplyIndex) {
  SaveInt(store, config_key::AutoAway, autoAway, record.AutoAway);
  SaveInt(store, config_key::AutoAwayMinute, minutes, record.AutoAwayMinute);
  SaveInt(store, config_key::AutoRevert, autoRevert, record.AutoRevert);
  // The list is rewritten as a whole, since a deletion shifts the numbers of later entries.
  if (!listChanged_) return;
  const int count = int(replies_.size());
  store.SetInt(config_key::AutoRevertCount, count);
  record.AutoRevertContents.clear();
  for (int i = 0; i < count; ++i) {
    store.SetString((std::string(config_key::AutoRevertContent) + std::to_string(i)).c_str(),
                    replies_[size_t(i)].c_str());
    record.AutoRevertContents.push_back(replies_[size_t(i)]);
  }
  // With 3 replies left, index 4 becomes 2; with none left, index 0 becomes -1.
  if (autoReplyIndex >= count) autoReplyIndex = count - 1;
  listChanged_ = false;
}

}  // namespace settings
