/*
 * Puts contact profiles and user settings at their starting values and builds the default sound
 * and save paths. A new UserRecord runs SetSettingDefaults with empty folder names, so its paths
 * name no real folder until that method is called again with the actual ones.
 */
#include "app/store/Records.h"

#include "platform/Path.h"


void ContactInfo::SetDefaults(const std::string& number) {
  Number = number;
  Nick = number;
  Gender = 1;
  Age = 20;
  Province = 1;
  Searched = 1;
  PicKey = 0;
  Ignore = 0;
  ForgetUnstored();
}

void ContactInfo::ForgetUnstored() {
  Face = 0;
  Image = -1;
  Sign.clear();
  Description.clear();
}

std::string DefaultMsgPrompt(const std::string& appFolder) {
  return PathJoin(appFolder, "Sound/default.WAV");
}
std::string DefaultSysMsgPrompt(const std::string& appFolder) {
  return PathJoin(appFolder, "Sound/bubble.WAV");
}
std::string DefaultPresencePrompt(const std::string& appFolder) {
  return PathJoin(appFolder, "Sound/click.WAV");
}
std::string DefaultFileSavePath(const std::string& documentsFolder) {
  return PathJoin(documentsFolder, "My Zavi Files");
}

UserRecord::UserRecord() { SetSettingDefaults(std::string(), std::string()); }

void UserRecord::SetSettingDefaults(const std::string& appFolder,
                                    const std::string& documentsFolder) {
  // Each table row pairs a member pointer with its default; AutoRun, AutoRevert and BlockStranger
  // have no row there and are set by hand.
  for (size_t i = 0; i < kIntSettingCount; ++i) this->*kIntSettings[i].field = kIntSettings[i].def;
  AutoRun = 0;
  HotKey.clear();
  MsgPrompt = DefaultMsgPrompt(appFolder);
  SysMsgPrompt = DefaultSysMsgPrompt(appFolder);
  PresencePrompt = DefaultPresencePrompt(appFolder);
  FileSavePath = DefaultFileSavePath(documentsFolder);
  // Emptied first, or a second call would leave six accounts instead of three.
  OtherAccounts.clear();
  for (const char* name : kOtherImNetworks) {
    OtherImAccount a;
    a.Name = name;
    OtherAccounts.push_back(a);
  }
  AutoRevert = 1;
  AutoRevertContents.assign(std::begin(kBuiltInReplies), std::end(kBuiltInReplies));
  BlockStranger = 0;
  SubscribeHint.clear();
  SubscribePass.clear();
}
