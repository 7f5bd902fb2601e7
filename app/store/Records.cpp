#include "app/store/Records.h"

#include "platform/Path.h"

const char* const kOtherImNetworks[3] = {"MSN", "yahoo", "QQ"};

const char* const kBuiltInReplies[4] = {"正在会议中", "我去吃饭了", "接听电话中", "一会儿回来"};

const IntSettingDef kIntSettings[] = {
    {config_key::ValidateType, &UserRecord::ValidateType, 1},
    {config_key::AutoAdd, &UserRecord::AutoAdd, 1},
    {config_key::AutoLogin, &UserRecord::AutoLogin, 0},
    {config_key::FalseClose, &UserRecord::FalseClose, 0},
    {config_key::MsgPromptType, &UserRecord::MsgPromptType, 1},
    {config_key::SubMsgPromptType, &UserRecord::SubMsgPromptType, 1},
    {config_key::HotKeyType, &UserRecord::HotKeyType, 0},
    {config_key::SoundPrompt, &UserRecord::SoundPrompt, 1},
    {config_key::AutoPlay, &UserRecord::AutoPlay, 1},
    {config_key::Brow, &UserRecord::Brow, 1},
    {config_key::AutoAway, &UserRecord::AutoAway, 1},
    {config_key::AutoAwayMinute, &UserRecord::AutoAwayMinute, 10},
    {config_key::ShowMur, &UserRecord::ShowMur, 1},
    {config_key::ShowCC, &UserRecord::ShowCC, 1},
    {config_key::AutoDelete, &UserRecord::AutoDelete, 1},
    {config_key::ShowRecord, &UserRecord::ShowRecord, 1},
    {config_key::OnLine, &UserRecord::OnLine, 1},
    {config_key::DateDisplay, &UserRecord::DateDisplay, 1},
};
const size_t kIntSettingCount = sizeof(kIntSettings) / sizeof(kIntSettings[0]);

// After the tables its constructor reads.
UserRecord g_user_record;

void ContactInfo::SetDefaults(const std::string& number) {
  Number = number;
  Nick = number;
  Gender = 1;
  Age = 20;
  Province = 1;
  Searched = 1;
  Face = 0;
  Image = -1;
  Sign.clear();
  PicKey = 0;
  Ignore = 0;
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
  for (size_t i = 0; i < kIntSettingCount; ++i) this->*kIntSettings[i].field = kIntSettings[i].def;
  AutoRun = 0;
  HotKey.clear();
  MsgPrompt = DefaultMsgPrompt(appFolder);
  SysMsgPrompt = DefaultSysMsgPrompt(appFolder);
  PresencePrompt = DefaultPresencePrompt(appFolder);
  FileSavePath = DefaultFileSavePath(documentsFolder);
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
