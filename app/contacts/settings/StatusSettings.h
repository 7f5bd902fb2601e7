// The status page's decisions, without widgets: automatic away after idle
// minutes, the list of automatic replies with its browse and writing modes,
// and what validation refuses and saves.
#pragma once

#include <string>
#include <vector>

#include "app/contacts/settings/SettingsStore.h"

namespace settings {

class StatusSettings {
 public:
  static constexpr size_t kMaxReplies = 128;
  static constexpr int kMaxReplyChars = 128;

  // Copies the record's values; the list counts as unchanged.
  void Load(const UserRecord& record);

  // The controls' values.
  int autoAway = 1;
  int minutes = 10;
  int autoRevert = 1;
  const std::vector<std::string>& Replies() const { return replies_; }
  bool ListChanged() const { return listChanged_; }

  // Writing mode: a new text ("增加") or the selected one ("编辑"; a
  // selection of -1 writes a new text). Answers the text to start with.
  std::string BeginAdd();
  std::string BeginEdit(int selection);
  bool Writing() const { return writing_; }
  // "确定": the text is appended or replaces the entry written (an empty
  // text too). "取消": the text is dropped.
  void Confirm(const std::string& text);
  void CancelWriting();
  // "删除": the selected entry goes; nothing for -1.
  void Delete(int selection);
  // "增加" is offered while the list holds fewer than 128 texts.
  bool CanAdd() const { return replies_.size() < kMaxReplies; }

  // The refusal text, or empty when the values can be saved.
  std::string Check() const;
  // Writes what changed (AutoAway, AutoAwayMinute, AutoRevert; the list
  // when it changed) and updates the record. autoReplyIndex, the reply the
  // status menu chose, stays within the new list (-1 for an empty list).
  void Save(ISettingsStore& store, UserRecord& record, int& autoReplyIndex);

 private:
  std::vector<std::string> replies_;
  bool listChanged_ = false;
  bool writing_ = false;
  int writingIndex_ = -1;
};

}  // namespace settings
