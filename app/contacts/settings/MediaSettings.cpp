/*
 * Decides what the sound, message and file-transfer pages show and save, working on plain values
 * and the user record. Load fills a model from the record, the page edits it, and Save hands each
 * value to the store together with the record's field. Paths with a Windows drive letter are
 * swapped for defaults while loading, with a flag for the page's notice; the record itself changes
 * only on saving.
 */
#include "app/contacts/settings/MediaSettings.h"

#include <cctype>

#include "platform/Path.h"

namespace settings {

bool IsWindowsDrivePath(const std::string& p) {
  // The cast matters for GBK text: isalpha is undefined for a negative char. "C:\a" and "c:/a"
  // match; "C:" is too short and "C:a" has no separator.
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
         (p[2] == '\\' || p[2] == '/');
}

std::string SoundFileName(const std::string& path) {
  // GBK text: a '\\' may be the second byte of a character, a '/' never is.
  const std::string p = PathFromWindows(path);
  const size_t slash = p.find_last_of('/');
  // A path without a separator is its own name; one that ends in a separator gives an empty name.
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

void SoundSettings::Load(const UserRecord& record, const std::string& appFolder) {
  soundOff = record.SoundPrompt ? 0 : 1;
  kind = 0;
  // The order is the order of the kinds, 0 message, 1 system, 2 online; the defaults below and
  // Save rely on it.
  files_ = {record.MsgPrompt, record.SysMsgPrompt, record.PresencePrompt};
  const std::string defaults[3] = {DefaultMsgPrompt(appFolder), DefaultSysMsgPrompt(appFolder),
                                   DefaultPresencePrompt(appFolder)};
  replaced_ = false;
  for (size_t i = 0; i < 3; ++i) {
    if (IsWindowsDrivePath(files_[i])) {
      files_[i] = defaults[i];
      replaced_ = true;
    }
  }
}

std::string SoundSettings::SelectKind(int newKind, const std::string& shownFile) {
  // Stored before kind moves, or the file would land under the new kind. A newKind outside 0 to 2,
  // such as -1 for no selection, keeps the kind and answers the same file.
  files_[size_t(kind)] = shownFile;
  if (newKind >= 0 && newKind < 3) kind = newKind;
  return files_[size_t(kind)];
}

void SoundSettings::Save(ISettingsStore& store, UserRecord& record) {
  SaveInt(store, config_key::SoundPrompt, soundOff ? 0 : 1, record.SoundPrompt);
  SaveString(store, config_key::MsgPrompt, files_[0], record.MsgPrompt);
  SaveString(store, config_key::SysMsgPrompt, files_[1], record.SysMsgPrompt);
  SaveString(store, config_key::PresencePrompt, files_[2], record.PresencePrompt);
}

void MessageSettings::Load(const UserRecord& r) {
  brow = r.Brow;
  showMur = r.ShowMur;
  autoDelete = r.AutoDelete;
  dateDisplay = r.DateDisplay;
  autoPlay = r.AutoPlay;
  showRecord = r.ShowRecord;
  showCC = r.ShowCC;
}

bool MessageSettings::Save(ISettingsStore& store, UserRecord& r) {
  // Compared before the saves below, while the record still has the old value: 1 in the record and
  // 0 on the page gives true, 0 and 0 gives false.
  const bool playOff = r.AutoPlay && !autoPlay;
  SaveInt(store, config_key::AutoDelete, autoDelete, r.AutoDelete);
  SaveInt(store, config_key::AutoPlay, autoPlay, r.AutoPlay);
  SaveInt(store, config_key::Brow, brow, r.Brow);
  SaveInt(store, config_key::ShowRecord, showRecord, r.ShowRecord);
  SaveInt(store, config_key::ShowMur, showMur, r.ShowMur);
  SaveInt(store, config_key::ShowCC, showCC, r.ShowCC);
  SaveInt(store, config_key::DateDisplay, dateDisplay, r.DateDisplay);
  return playOff;
}

std::string ShownSaveFolder(const UserRecord& record, const std::string& documentsFolder,
                            bool* replaced) {
  const bool foreign = IsWindowsDrivePath(record.FileSavePath);
  // Written in both cases, so the caller's flag is never left stale; null when the caller does not
  // need it.
  if (replaced) *replaced = foreign;
  return foreign ? DefaultFileSavePath(documentsFolder) : record.FileSavePath;
}

}  // namespace settings
