// The decisions of the sound, message-settings and file-transfer pages,
// without widgets.
#pragma once

#include <array>
#include <string>

#include "app/contacts/settings/SettingsStore.h"

namespace settings {

// A path the Windows build stored ("C:\..."), which names nothing here.
bool IsWindowsDrivePath(const std::string& path);

// What the sound page shows of a sound file: its own name, the last part
// of the path (either separator), as the user knows the file.
std::string SoundFileName(const std::string& path);

// The sound page: the switch (0 on, 1 off: the inverse of SoundPrompt), the
// kind being edited and one file per kind (message, system, online).
class SoundSettings {
 public:
  // From the record; a file stored by the Windows build becomes the
  // default under appFolder, and Replaced() says so.
  void Load(const UserRecord& record, const std::string& appFolder);
  bool Replaced() const { return replaced_; }

  int soundOff = 0;
  int kind = 0;
  const std::string& File(int kind) const { return files_[size_t(kind)]; }
  // The list moved from the current kind (whose file the edit shows) to
  // newKind: answers the file the edit shows now.
  std::string SelectKind(int newKind, const std::string& shownFile);
  void SetFile(const std::string& file) { files_[size_t(kind)] = file; }
  void Save(ISettingsStore& store, UserRecord& record);

 private:
  std::array<std::string, 3> files_;
  bool replaced_ = false;
};

// The message-settings page's seven boxes.
struct MessageSettings {
  int brow = 0, showMur = 0, autoDelete = 0, dateDisplay = 1, autoPlay = 0, showRecord = 0, showCC = 0;
  void Load(const UserRecord& record);
  // Writes the boxes that changed in the page's order; true when AutoPlay
  // was turned off (the waiting voice messages are then dropped).
  bool Save(ISettingsStore& store, UserRecord& record);
};

// The folder for received files; a Windows folder becomes the default in
// documentsFolder (replaced says so).
std::string ShownSaveFolder(const UserRecord& record, const std::string& documentsFolder,
                            bool* replaced);

}  // namespace settings
