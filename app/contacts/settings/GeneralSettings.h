// The verification and general pages' decisions, without widgets, and the
// hot-key text the program stores ("Ctrl + Shift + Alt + " then the key's
// code as one character).
#pragma once

#include <string>

#include "app/contacts/settings/SettingsStore.h"

namespace settings {

// What the two pages ask of the running program.
class IAccountServices {
 public:
  virtual ~IAccountServices() = default;
  virtual void SetSubscribeHint(const std::string& question, const std::string& answer) = 0;
  // block: strangers' messages are refused.
  virtual void SetBlockStrangers(bool block) = 0;
  // Registers the message hot key ("Alt + Z" for the default); false when
  // it is taken (the main window has told the user).
  virtual bool RegisterHotKey(const std::string& text) = 0;
  virtual void SetAutoStart(int on) = 0;
  // The current stored account takes the auto-login flag (and, with it on,
  // the remember flag) and the account file is saved.
  virtual void SaveStoredAccount(int autoLogin) = 0;
  // The requests above reach the service only while logged in.
  virtual bool LoggedIn() { return true; }
};

// The refusal of a verification change that must reach the service while
// not logged in.
inline constexpr const char* kValidateOfflineText = "尚未登录, 身份验证设置不能更新";

// ---------------------------------------------------------------- hot keys

// The key codes a hot key may use: letters, digits, F1 to F12, the space,
// arrows and the editing block; every one below 0x80, so that it fits the
// stored text as one character. 0 for a key that is not offered.
unsigned HotKeyCodeOf(unsigned virtualKey);
// The stored text of a hot key (MOD_* modifiers, key code); empty for no key.
std::string HotKeyText(unsigned modifiers, unsigned key);
// How the hot-key editor shows it ("Ctrl + Alt + F5").
std::string HotKeyDisplay(unsigned modifiers, unsigned key);

// ---------------------------------------------------------------- verification

// The page's values (the controls' members).
struct ValidateValues {
  int type = -1;
  int autoAdd = 0;
  int receiveStrangers = 1;
  std::string question, answer;
};

class ValidateSettings : public ValidateValues {
 public:
  static constexpr int kMaxQuestion = 50;
  static constexpr int kMaxAnswer = 30;
  // Fills the values from the record; they are what the page shows.
  void Load(const UserRecord& record);
  // Add-back is offered unless nobody may add the user (type 2); the
  // question and answer only for type 3.
  bool AutoAddEnabled() const { return type != 2; }
  bool QuestionEnabled() const { return type == 3; }
  // Type 3 needs a question and an answer; the refusal text, or empty.
  std::string Check() const;
  // What 确定 saves: the values the user changed since the page showed
  // them, and the record's values as they are now for the others (the
  // service's question and its stranger rule may have come, or failed,
  // while the page was open). A question and answer the page could not
  // know (their read is still out, or failed) block nothing unless the
  // user sets them: type 3 is checked only when the user chose it or
  // edited its texts. Sends only what changed: the question and answer
  // when the user changed them, the empty pair only when the user moved
  // the type away from 3, the stranger rule when it changed. Answers the
  // refusal (nothing saved then): a check, or a request while not logged
  // in; the values are then those checked (the user's changes and the
  // record's values for the rest). Saved, the values are the record's and
  // the page shows them. Typing the question or the answer chooses type 3.
  std::string Save(ISettingsStore& store, UserRecord& record, IAccountServices& services);

 private:
  ValidateValues shown_;
};

// ---------------------------------------------------------------- general

class NormalSettings {
 public:
  void Load(const UserRecord& record);
  int autoRun = 0, autoLogin = 0, falseClose = 0, online = 0;
  int msgPromptType = 0, subMsgPromptType = 0, hotKeyType = 0;
  std::string hotKey;  // the editor's text; empty with the default key
  // Writes what changed; answers false when the new hot key could not be
  // registered (it is then not stored, and the editor shows the record's).
  bool Save(ISettingsStore& store, UserRecord& record, IAccountServices& services);
};

}  // namespace settings
