/*
 * Turns hot keys into stored and displayed text, and moves the verification and general settings
 * between the pages' values and the user record. Load copies the record into the values a page
 * edits; Save writes them back through the settings store and asks the account services to act on
 * what changed. The verification side also keeps a copy of what was last loaded, so that Save can
 * tell the user's edits from changes that reached the record meanwhile. Load therefore has to run
 * before Save.
 */
#include "app/contacts/settings/GeneralSettings.h"

#include "app/ui/WinTypes.h"

namespace settings {

unsigned HotKeyCodeOf(unsigned vk) {
  // VK_PRIOR to VK_DOWN is one run of codes, 0x21 to 0x28: Page Up, Page Down, End, Home and the
  // four arrows.
  const bool offered = (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9') ||
                       (vk >= VK_F1 && vk <= VK_F1 + 11) || vk == VK_SPACE ||
                       (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE;
  return offered && vk < 0x80 ? vk : 0;
}

// The key goes in as its raw code, not its name: Ctrl with F5 (0x74) gives "Ctrl + t", while Ctrl
// with the letter T (0x54) gives "Ctrl + T".
std::string HotKeyText(unsigned mods, unsigned key) {
  if (!HotKeyCodeOf(key)) return std::string();
  std::string text;
  if (mods & MOD_CONTROL) text += "Ctrl + ";
  if (mods & MOD_SHIFT) text += "Shift + ";
  if (mods & MOD_ALT) text += "Alt + ";
  text += char(key);
  return text;
}

std::string HotKeyDisplay(unsigned mods, unsigned key) {
  if (!HotKeyCodeOf(key)) return std::string();
  std::string name;
  if (key >= VK_F1 && key <= VK_F1 + 11) name = "F" + std::to_string(key - VK_F1 + 1);
  else if (key == VK_SPACE) name = "Space";
  else if (key == VK_PRIOR) name = "Page Up";
  else if (key == VK_NEXT) name = "Page Down";
  else if (key == VK_END) name = "End";
  else if (key == VK_HOME) name = "Home";
  else if (key == VK_LEFT) name = "Left";
  else if (key == VK_UP) name = "Up";
  else if (key == VK_RIGHT) name = "Right";
  else if (key == VK_DOWN) name = "Down";
  else if (key == VK_INSERT) name = "Insert";
  else if (key == VK_DELETE) name = "Delete";
  else name = std::string(1, char(key));
  const std::string text = HotKeyText(mods, key);
  // The stored text ends in exactly one character for the key. Dropping it leaves the modifiers,
  // and the name follows them: "Ctrl + t" becomes "Ctrl + F5".
  return text.substr(0, text.size() - 1) + name;
}

// ---------------------------------------------------------------- verification

void ValidateSettings::Load(const UserRecord& r) {
  type = r.ValidateType;
  autoAdd = r.AutoAdd;
  // The record holds the opposite sense: BlockStranger 1 loads as 0 here, and Save turns it back.
  receiveStrangers = r.BlockStranger ? 0 : 1;
  question = r.SubscribeHint;
  answer = r.SubscribePass;
  // Only the ValidateValues part is copied; it is the baseline that Save compares the page with.
  shown_ = *this;
}

std::string ValidateSettings::Check() const {
  if (type != 3) return std::string();
  if (question.empty()) return "请设置问题!";
  if (answer.empty()) return "请设置答案!";
  return std::string();
}

std::string ValidateSettings::Save(ISettingsStore& store, UserRecord& r, IAccountServices& services) {
  const ValidateValues page = *this;
  const bool typeChanged = page.type != shown_.type;
  const bool textsChanged = page.question != shown_.question || page.answer != shown_.answer;
  // Starts from the record as it is now and lays only the user's edits over it. If the page showed
  // autoAdd 0 and the record has since gone to 1, page and shown_ still agree, so 1 stays.
  ValidateSettings now;
  now.Load(r);
  if (typeChanged) now.type = page.type;
  // The texts can be typed only with type 3 chosen on the page: typed,
  // they choose it too (the record's type may be config.db's while the
  // page showed the service's 3, of the session before, say).
  else if (textsChanged && page.type == 3) now.type = 3;
  if (page.autoAdd != shown_.autoAdd) now.autoAdd = page.autoAdd;
  if (page.receiveStrangers != shown_.receiveStrangers) now.receiveStrangers = page.receiveStrangers;
  if (page.question != shown_.question) now.question = page.question;
  if (page.answer != shown_.answer) now.answer = page.answer;
  // Add-back is not offered with type 2, so 0 wins over both the page and the record.
  if (now.type == 2) now.autoAdd = 0;
  // Refused, the page shows the values it checked (a question the record
  // no longer holds shows as gone), and sees the user's next change
  // against the record's.
  const auto refuse = [&](const std::string& refusal) {
    // The cast assigns the values alone. shown_ gets the record's values, so the refused edits
    // still count as changes at the next Save.
    static_cast<ValidateValues&>(*this) = now;
    shown_ = now.shown_;
    return refusal;
  };
  if (now.type == 3 && (typeChanged || textsChanged)) {
    const std::string refusal = now.Check();
    if (!refusal.empty()) return refuse(refusal);
  }
  const bool sendHint = now.type == 3 && (now.question != r.SubscribeHint || now.answer != r.SubscribePass);
  // Looks at the type the record had, so it has to be worked out before the new type is saved
  // below.
  const bool clearHint = now.type != 3 && typeChanged && (shown_.type == 3 || r.ValidateType == 3);
  const int block = now.receiveStrangers ? 0 : 1;
  const bool sendBlock = block != r.BlockStranger;
  // Stands before the first write, so that a refusal leaves the store and the record as they were.
  if ((sendHint || clearHint || sendBlock) && !services.LoggedIn()) return refuse(kValidateOfflineText);
  SaveInt(store, config_key::ValidateType, now.type, r.ValidateType);
  if (sendHint) {
    r.SubscribeHint = now.question;
    r.SubscribePass = now.answer;
    services.SetSubscribeHint(now.question, now.answer);
  } else if (clearHint) {
    r.SubscribeHint.clear();
    r.SubscribePass.clear();
    services.SetSubscribeHint(std::string(), std::string());
  }
  SaveInt(store, config_key::AutoAdd, now.autoAdd, r.AutoAdd);
  if (sendBlock) {
    SaveInt(store, config_key::BlockStranger, block, r.BlockStranger);
    services.SetBlockStrangers(block != 0);
  }
  Load(r);
  return std::string();
}

// ---------------------------------------------------------------- general

void NormalSettings::Load(const UserRecord& r) {
  autoLogin = r.AutoLogin;
  autoRun = r.AutoRun;
  falseClose = r.FalseClose;
  msgPromptType = r.MsgPromptType;
  hotKeyType = r.HotKeyType;
  subMsgPromptType = r.SubMsgPromptType;
  online = r.OnLine;
  hotKey = r.HotKey;
}

bool NormalSettings::Save(ISettingsStore& store, UserRecord& r, IAccountServices& services) {
  SaveInt(store, config_key::AutoLogin, autoLogin, r.AutoLogin);
  if (autoRun != r.AutoRun) {
    SaveInt(store, config_key::AutoRun, autoRun, r.AutoRun);
    services.SetAutoStart(autoRun);
  }
  SaveInt(store, config_key::FalseClose, falseClose, r.FalseClose);
  SaveInt(store, config_key::MsgPromptType, msgPromptType, r.MsgPromptType);
  SaveInt(store, config_key::HotKeyType, hotKeyType, r.HotKeyType);
  // The default key is stored as an empty text but registered by name. Going from "Ctrl + A" to
  // the default gives "", which differs from the record, so "Alt + Z" is registered and "" stored.
  const std::string text = hotKeyType ? hotKey : std::string();
  bool registered = true;
  if (text != r.HotKey) {
    registered = services.RegisterHotKey(text.empty() ? std::string("Alt + Z") : text);
    if (registered) SaveString(store, config_key::HotKey, text, r.HotKey);
    else hotKey = r.HotKey;
  }
  SaveInt(store, config_key::SubMsgPromptType, subMsgPromptType, r.SubMsgPromptType);
  SaveInt(store, config_key::OnLine, online, r.OnLine);
  services.SaveStoredAccount(r.AutoLogin);
  return registered;
}

}  // namespace settings
