// The plain records that carry stored data between the network handlers, the
// databases and the windows: history items, contact profiles and the settings
// of the logged-in user. Texts are GBK; they become UTF-8 only inside the
// databases.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/JabberID.h"

// ----- The numbers a history item carries -----
// Every number stored in a record's Type, FromType, Flag and SubType, and the
// window-registry kinds records are delivered under, is named here once; the
// values are those of record.db and of the peers, never to be changed.

// Type of a history item.
enum : int32_t {
  kRecordTypeChat = 1,    // text message (ChatMessageRecord)
  kRecordTypeMedia = 2,   // voice message or attachment (ViewMessageRecord)
  kRecordTypeSystem = 5,  // message of a service, or a notice made by the client
};

// The record types a history search keeps (an OR of these; 0 or none of them
// keeps every type).
enum : int {
  kTypeBitsChat = 2,    // Type 1
  kTypeBitsMedia = 4,   // Type 2
  kTypeBitsSystem = 8,  // Type 5
};

// FromType: the stanza subtype of the message, in iksemel numbering; for an
// own record the message type of the send.
enum : int32_t {
  kFromTypeNone = 0,      // notices made by the client
  kFromTypeError = 1,     // an error answer (shown, never stored) or an own text that did not go
  kFromTypeChat = 2,      // a one-to-one or multi-recipient message
  kFromTypeRoom = 3,      // groupchat: a chat-room message, stored by the room
  kFromTypeHeadline = 4,
};

// Reading state of a history item.
enum : int32_t {
  kRecordFlagOwn = 1,        // sent by the user
  kRecordFlagNew = 2,        // received, not yet shown in a conversation window
  kRecordFlagAutoPlay = 3,   // voice message taken by automatic playback
  kRecordFlagShown = 4,      // read; a friend request answered (no answer links)
};

// SubType of a chat record (Type 1 or 5).
enum : int32_t {
  kChatSubTypeText = 1,        // a message a user wrote
  kNoticeAddRequest = 6,       // a user asks to add the user, with its text
  kNoticeAllowed = 7,          // a contact allows the user to see the status
  kNoticeRemoved = 8,          // a request refused, or the user removed
  kNoticeInfo = 10,            // a service's message, or any other notice
};

// The longest sender or receiver name read back from the history, in
// characters: longer than any real name (the program bounds every name
// where it enters at no more than this), short enough that a damaged row's
// megabyte name costs nothing.
inline constexpr size_t kStoredNameMaxChars = 256;

// A chat record of this SubType or above is a system notice: it sounds the
// system prompt.
constexpr int32_t kSystemNoticeSubType = 5;

// The bodies of notices kNoticeAllowed to kNoticeInfo are shown as written:
// an emoticon code in them stays text.
constexpr bool BodyShowsEmoticons(int32_t subType) {
  return subType < kNoticeAllowed || subType > kNoticeInfo;
}

// SubType of a media record (Type 2).
enum : int32_t {
  kMediaVoice = 3,
  kMediaAttachment = 4,
};

// The chat-window registry kind a received record is delivered and kept
// pending under.
enum : int {
  kRegistryChat = 6,     // one-to-one, rooms, the own-JID window
  kRegistryService = 8,  // service windows (system records)
};

struct MessageRecord {
  CJabberID Sender;
  std::string SenderNick;
  CJabberID Receiver;
  std::string ReceiverNick;
  std::string CC;      // other recipients: JID texts separated by ';'
  std::string CCNick;  // their display names, in the same order
  std::string SendDate;
  int32_t Type = 0;      // kRecordType*
  int32_t FromType = 0;  // kFromType*
  int32_t Flag = 0;      // kRecordFlag*
  int32_t ID = 0;        // row id in record.db; -1 when it could not be stored
  int32_t Lock = 0;      // 0: removed by the clean-up of unlocked rows
};

struct ChatMessageRecord : MessageRecord {
  int32_t SubType = 0;  // kChatSubTypeText or a notice (kNotice*)
  std::string Message;
  std::string Matter;  // error text of an error message
  std::string Key;     // link carried by the message ("url" or "cms")
  int32_t DataSize = 0;  // kind of that link: -1 none, 0 web address, 1 content page
};

struct ViewMessageRecord : MessageRecord {
  int32_t SubType = 0;    // kMediaVoice or kMediaAttachment
  int32_t SessionID = 0;  // transfer session id (stored signed)
  uint16_t MessageID = 0;
  int32_t ServerID = 0;
  std::string Host;       // transfer host as announced; not stored in record.db
  std::string Key;
  std::string Message;
  std::string Matter;
  int32_t DataSize = 0;
  std::string FileName;
};

// One user's profile as the client keeps it.
struct ContactInfo {
  std::string Number;   // config.db column Mur
  std::string Nick;     // Nick
  int32_t Gender = 1;   // Gender
  int32_t Age = 20;     // Age
  int32_t Province = 1; // Province
  int32_t Searched = 1; // Searched
  int32_t Face = 0;     // not stored
  int32_t Image = -1;   // not stored; -1 when none
  std::string Sign;     // not stored
  std::string Description;  // not stored
  int32_t Ignore = 0;   // Ignore
  int32_t PicKey = 0;   // PicKey

  // The profile of a user without a stored row: Number and Nick the number,
  // every other field its default.
  void SetDefaults(const std::string& number);
  // The fields config.db does not keep (Face, Image, Sign, Description)
  // back to their defaults: what only a vCard of this session can tell.
  void ForgetUnstored();
};

// An account on another network.
struct OtherImAccount {
  std::string Name;  // "MSN", "yahoo" or "QQ"
  std::string Account;
  std::string Password;
  int32_t AutoLogin = 0;
};

// The other networks, in the order of the settings record.
inline constexpr const char* kOtherImNetworks[3] = {"MSN", "yahoo", "QQ"};

// config.db keys of the settings.
namespace config_key {
inline constexpr const char* ValidateType = "ValidateType";
inline constexpr const char* AutoAdd = "AutoAdd";
inline constexpr const char* AutoRun = "AutoRun";
inline constexpr const char* AutoLogin = "AutoLogin";
inline constexpr const char* FalseClose = "FalseClose";
inline constexpr const char* MsgPromptType = "MsgPromptType";
inline constexpr const char* SubMsgPromptType = "SubMsgPromptType";
inline constexpr const char* HotKeyType = "HotKeyType";
inline constexpr const char* HotKey = "HotKey";
inline constexpr const char* SoundPrompt = "SoundPrompt";
inline constexpr const char* MsgPrompt = "MsgPrompt";
inline constexpr const char* SysMsgPrompt = "SysMsgPrompt";
inline constexpr const char* PresencePrompt = "PresencePrompt";
inline constexpr const char* AutoPlay = "AutoPlay";
inline constexpr const char* Brow = "Brow";
inline constexpr const char* AutoAway = "AutoAway";
inline constexpr const char* AutoAwayMinute = "AutoAwayMinute";
inline constexpr const char* ShowMur = "ShowMur";
inline constexpr const char* ShowCC = "ShowCC";
inline constexpr const char* AutoDelete = "AutoDelete";
inline constexpr const char* ShowRecord = "ShowRecord";
inline constexpr const char* OnLine = "OnLine";
inline constexpr const char* AutoRevert = "AutoRevert";
inline constexpr const char* AutoRevertCount = "AutoRevertCount";
inline constexpr const char* AutoRevertContent = "AutoRevertContent_";  // + index ("%s%d")
inline constexpr const char* BlockStranger = "BlockStranger";
inline constexpr const char* DateDisplay = "DateDisplay";
inline constexpr const char* FileSavePath = "FileSavePath";
// The photo number an avatar upload grew to while its vCard could not be
// published (the own vCard was not known when the upload was answered);
// 0 when no upload's vCard is owed.
inline constexpr const char* PortraitOwed = "PortraitOwed";
// Other-network accounts: the network name followed by one of these.
inline constexpr const char* AccountSuffix = "_ACC";
inline constexpr const char* PasswordSuffix = "_Password";
inline constexpr const char* AutoLoginSuffix = "_AutoLogin";
}  // namespace config_key

// The logged-in user: the own profile followed by the settings.
struct UserRecord : ContactInfo {
  int32_t ValidateType = 1;
  int32_t AutoAdd = 1;
  int32_t AutoRun = 0;
  int32_t AutoLogin = 0;
  int32_t FalseClose = 0;
  int32_t MsgPromptType = 1;
  int32_t SubMsgPromptType = 1;
  int32_t HotKeyType = 0;
  std::string HotKey;
  int32_t SoundPrompt = 1;
  std::string MsgPrompt;
  std::string SysMsgPrompt;
  std::string PresencePrompt;
  int32_t AutoPlay = 1;
  int32_t Brow = 1;
  int32_t AutoAway = 1;
  int32_t AutoAwayMinute = 10;
  std::vector<OtherImAccount> OtherAccounts;
  int32_t ShowMur = 1;
  int32_t ShowCC = 1;
  int32_t AutoDelete = 1;
  int32_t ShowRecord = 1;
  int32_t OnLine = 1;
  int32_t AutoRevert = 1;
  std::vector<std::string> AutoRevertContents;
  int32_t BlockStranger = 0;
  int32_t DateDisplay = 1;
  std::string SubscribeHint;
  std::string SubscribePass;
  std::string FileSavePath;

  // A record with every setting at its default (sounds under appFolder, the
  // save folder under documentsFolder), the three empty accounts and the
  // four built-in replies. The profile part is left alone.
  void SetSettingDefaults(const std::string& appFolder, const std::string& documentsFolder);
  UserRecord();
};

// The four built-in automatic replies, in order.
inline constexpr const char* kBuiltInReplies[4] = {"正在会议中", "我去吃饭了", "接听电话中", "一会儿回来"};

// Default sound and folder values ("%s\Sound\default.WAV" and so on).
std::string DefaultMsgPrompt(const std::string& appFolder);
std::string DefaultSysMsgPrompt(const std::string& appFolder);
std::string DefaultPresencePrompt(const std::string& appFolder);
std::string DefaultFileSavePath(const std::string& documentsFolder);

// Tables of the integer and text settings, shared by the loader and the saver.
struct IntSettingDef {
  const char* key;
  int32_t UserRecord::*field;
  int32_t def;
};
inline constexpr IntSettingDef kIntSettings[] = {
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
inline constexpr size_t kIntSettingCount = sizeof(kIntSettings) / sizeof(kIntSettings[0]);
