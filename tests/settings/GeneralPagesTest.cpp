// The verification and general pages, and the hot-key text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/contacts/settings/GeneralPages.h"
#include "app/contacts/settings/GeneralSettings.h"
#include "app/contacts/settings/HotKeyCtrl.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/session/Globals.h"
#include "app/session/ShellLogic.h"
#include "app/ui/Controls.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/WinTypes.h"
#include "tests/settings/SettingsTestEnv.h"
#include "tests/support/qt/QtTestEnv.h"

using namespace settingstest;
using namespace settings;

namespace {

class FakeAccounts : public IAccountServices {
 public:
  void SetSubscribeHint(const std::string& q, const std::string& a) override { hints.emplace_back(q, a); }
  void SetBlockStrangers(bool block) override { blocks.push_back(block); }
  bool RegisterHotKey(const std::string& text) override {
    registered.push_back(text);
    return hotKeyFree;
  }
  void SetAutoStart(int on) override { autoStart.push_back(on); }
  void SaveStoredAccount(int autoLogin) override { accountSaves.push_back(autoLogin); }
  bool hotKeyFree = true;
  std::vector<std::pair<std::string, std::string>> hints;
  std::vector<bool> blocks;
  std::vector<std::string> registered;
  std::vector<int> autoStart, accountSaves;
};

}  // namespace

TEST(HotKeyTextTest, StoredTextAndItsKeys) {
  struct Case {
    unsigned mods, key;
    std::string text;
  } cases[] = {
      {MOD_ALT, 'Z', "Alt + Z"},
      {MOD_CONTROL | MOD_SHIFT | MOD_ALT, 'K', "Ctrl + Shift + Alt + K"},
      {MOD_SHIFT | MOD_CONTROL, '7', "Ctrl + Shift + 7"},
      {MOD_CONTROL, VK_F1 + 4, "Ctrl + t"},  // F5's code as a character
      {MOD_ALT, 0xBA, ""},                   // a code the text cannot hold
      {MOD_ALT, VK_RETURN, ""},
      {0, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, HotKeyText(c.mods, c.key));
    if (c.text.empty()) continue;
    unsigned mods = 0, key = 0;
    shell::ParseHotKeyText(c.text, mods, key);
    EXPECT_EQ(c.mods, mods) << c.text;
    EXPECT_EQ(c.key, key) << c.text;
  }
  EXPECT_EQ("Ctrl + F5", HotKeyDisplay(MOD_CONTROL, VK_F1 + 4));
  // Every offered code is below 0x80.
  for (unsigned vk = 0; vk < 0x100; ++vk)
    if (HotKeyCodeOf(vk)) EXPECT_LT(vk, 0x80u);
}

TEST(ValidateSettingsTest, TypesQuestionsAndStrangers) {
  UserRecord r = Defaults();
  ValidateSettings v;
  v.Load(r);
  // Type 3 without a question is refused before anything is saved.
  v.type = 3;
  EXPECT_EQ("请设置问题!", v.Check());
  RecordingStore store;
  FakeAccounts fa;
  EXPECT_EQ("请设置问题!", v.Save(store, r, fa));
  EXPECT_TRUE(store.writes.empty());
  EXPECT_EQ(1, r.ValidateType);
  v.question = "我的名字?";
  EXPECT_EQ("请设置答案!", v.Check());
  v.answer = "小明";
  EXPECT_EQ("", v.Check());
  EXPECT_EQ("", v.Save(store, r, fa));
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"ValidateType", "3"}}), store.writes);
  ASSERT_EQ(1u, fa.hints.size());
  // Unchanged type 3: no request.
  EXPECT_EQ("", v.Save(store, r, fa));
  EXPECT_EQ(1u, fa.hints.size());

  // Type 2 forces add-back off; moving away from 3 sends the empty pair
  // once, and the next save (type 2 unchanged) sends nothing.
  v.type = 2;
  v.autoAdd = 1;
  EXPECT_EQ("", v.Save(store, r, fa));
  EXPECT_EQ("", v.Save(store, r, fa));
  EXPECT_EQ(0, r.AutoAdd);
  EXPECT_EQ(2u, fa.hints.size());
  EXPECT_EQ(std::make_pair(std::string(), std::string()), fa.hints.back());
  EXPECT_TRUE(r.SubscribeHint.empty());
  // Between two types other than 3: nothing to clear.
  v.type = 0;
  EXPECT_EQ("", v.Save(store, r, fa));
  EXPECT_EQ(2u, fa.hints.size());
  EXPECT_EQ(0, r.ValidateType);

  // Strangers: a request only on change.
  EXPECT_TRUE(fa.blocks.empty());
  v.receiveStrangers = 0;
  v.Save(store, r, fa);
  v.Save(store, r, fa);
  v.receiveStrangers = 1;
  v.Save(store, r, fa);
  EXPECT_EQ((std::vector<bool>{true, false}), fa.blocks);
}

// The page was filled before the service told its question and its
// stranger rule (or while their read had failed): what the user left as
// shown takes the record's values at 确定, and nothing is sent for it.
TEST(ValidateSettingsTest, WhatTheUserLeftTakesTheRecordsValuesAtSave) {
  struct Case {
    const char* name;
    int storedType;              // config.db's, shown when the page opened
    bool answered;               // the question came while the page was open
    std::function<void(ValidateSettings&)> edit;
    std::string refusal;
    int type;
    std::string question;
    size_t hints;
    int blockRequests;
  } cases[] = {
      {"type 1 stored, untouched, the question came", 1, true, [](ValidateSettings&) {}, "", 3, "Q", 0, 0},
      {"type 3 stored, untouched, the question came", 3, true, [](ValidateSettings&) {}, "", 3, "Q", 0, 0},
      {"type 3 stored, untouched, no question known", 3, false, [](ValidateSettings&) {}, "", 3, "", 0, 0},
      {"type 3 stored, add-back changed, no question known", 3, false,
       [](ValidateSettings& v) { v.autoAdd = 0; }, "", 3, "", 0, 0},
      {"type 3 stored, strangers changed, the question came", 3, true,
       [](ValidateSettings& v) { v.receiveStrangers = 0; }, "", 3, "Q", 0, 1},
      {"type 1 stored, type 3 chosen, the question came", 1, true,
       [](ValidateSettings& v) { v.type = 3; }, "", 3, "Q", 0, 0},
      {"type 1 stored, type 3 chosen, no question known", 1, false,
       [](ValidateSettings& v) { v.type = 3; }, "请设置问题!", 1, "", 0, 0},
      {"type 3 stored, the answer typed alone", 3, false,
       [](ValidateSettings& v) { v.answer = "A2"; }, "请设置问题!", 3, "", 0, 0},
      {"type 1 stored, moved to 0 after the question came", 1, true,
       [](ValidateSettings& v) { v.type = 0; }, "", 0, "", 1, 0},
      {"type 1 stored, moved to 2, no question known", 1, false,
       [](ValidateSettings& v) { v.type = 2; }, "", 2, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserRecord r = Defaults();
    r.ValidateType = c.storedType;
    ValidateSettings v;
    v.Load(r);
    c.edit(v);
    if (c.answered) {
      r.SubscribeHint = "Q";
      r.SubscribePass = "A";
      r.ValidateType = 3;
    }
    RecordingStore store;
    FakeAccounts fa;
    EXPECT_EQ(c.refusal, v.Save(store, r, fa));
    EXPECT_EQ(c.type, r.ValidateType);
    EXPECT_EQ(c.question, r.SubscribeHint);
    EXPECT_EQ(c.hints, fa.hints.size());
    for (const auto& hint : fa.hints) EXPECT_EQ(std::make_pair(std::string(), std::string()), hint);
    EXPECT_EQ(size_t(c.blockRequests), fa.blocks.size());
    // config.db takes the type only when the user chose another.
    const bool typeWritten = std::any_of(store.writes.begin(), store.writes.end(),
                                         [](const auto& w) { return w.first == "ValidateType"; });
    EXPECT_EQ(c.refusal.empty() && c.type != c.storedType && c.type != 3, typeWritten);
    if (c.refusal.empty()) {
      EXPECT_EQ(v.type, r.ValidateType) << "the page shows what is saved";
    }
  }
}

// While not logged in, a change the service must hear is refused whole;
// one that stays on this computer is saved.
TEST(ValidateSettingsTest, AChangeTheServiceMustHearIsRefusedWhileNotLoggedIn) {
  struct OfflineAccounts : FakeAccounts {
    bool LoggedIn() override { return false; }
  };
  UserRecord r = Defaults();
  r.ValidateType = 3;
  r.SubscribeHint = "Q";
  r.SubscribePass = "A";
  ValidateSettings v;
  v.Load(r);
  RecordingStore store;
  OfflineAccounts fa;
  v.question = "新问题";
  EXPECT_EQ(kValidateOfflineText, v.Save(store, r, fa));
  v.Load(r);
  v.type = 1;
  EXPECT_EQ(kValidateOfflineText, v.Save(store, r, fa));
  v.Load(r);
  v.receiveStrangers = 0;
  EXPECT_EQ(kValidateOfflineText, v.Save(store, r, fa));
  EXPECT_TRUE(fa.hints.empty());
  EXPECT_TRUE(fa.blocks.empty());
  EXPECT_TRUE(store.writes.empty());
  EXPECT_EQ("Q", r.SubscribeHint);
  EXPECT_EQ(3, r.ValidateType);
  v.Load(r);
  v.autoAdd = 0;
  EXPECT_EQ("", v.Save(store, r, fa));
  EXPECT_EQ(0, r.AutoAdd);
}

TEST(NormalSettingsTest, HotKeyRegistrationAndStoredAccount) {
  UserRecord r = Defaults();
  r.HotKey = "Ctrl + Q";
  r.HotKeyType = 1;
  NormalSettings n;
  n.Load(r);
  RecordingStore store;
  FakeAccounts fa;
  EXPECT_TRUE(n.Save(store, r, fa));
  EXPECT_TRUE(store.writes.empty());
  EXPECT_EQ(1u, fa.accountSaves.size());  // saved even unchanged

  // Back to the default: Alt+Z registered, the empty text stored.
  n.hotKeyType = 0;
  EXPECT_TRUE(n.Save(store, r, fa));
  EXPECT_EQ(std::vector<std::string>{"Alt + Z"}, fa.registered);
  EXPECT_EQ("", r.HotKey);

  // A taken key is not stored.
  n.hotKeyType = 1;
  n.hotKey = "Alt + X";
  fa.hotKeyFree = false;
  store.writes.clear();
  EXPECT_FALSE(n.Save(store, r, fa));
  EXPECT_EQ("", r.HotKey);
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"HotKeyType", "1"}}), store.writes);

  n.autoRun = 1;
  n.Save(store, r, fa);
  EXPECT_EQ(std::vector<int>{1}, fa.autoStart);
}

TEST(GeneralPagesTest, PagesDriveTheirControls) {
  SettingsFixture fx;
  FakeAccounts fa;
  SetAccountServices(&fa);
  g_user_record.HotKey = "Ctrl + Shift + Alt + K";
  g_user_record.HotKeyType = 1;
  CSettingDlg dlg;
  ASSERT_TRUE(dlg.Create(CSettingDlg::IDD));
  dlg.ShowWindow(SW_SHOW);

  auto* verify = dynamic_cast<CValidateInfoDlg*>(dlg.Page(1));
  ASSERT_NE(nullptr, verify);
  dlg.SendMessage(settings::kPages[1].buttonMessage, 0, 0);
  verify->CheckDlgButton(CValidateInfoDlg::IDC_TYPE1, 0);
  verify->CheckDlgButton(CValidateInfoDlg::IDC_TYPE2, 1);
  verify->OnTypeClicked();
  EXPECT_FALSE(verify->GetDlgItem(CValidateInfoDlg::IDC_AUTO_ADD)->IsWindowEnabled());
  EXPECT_TRUE(verify->IsDlgButtonChecked(CValidateInfoDlg::IDC_AUTO_ADD));  // the tick stays
  verify->CheckDlgButton(CValidateInfoDlg::IDC_TYPE2, 0);
  verify->CheckDlgButton(CValidateInfoDlg::IDC_TYPE3, 1);
  verify->OnTypeClicked();
  EXPECT_TRUE(verify->GetDlgItem(CValidateInfoDlg::IDC_QUESTION)->IsWindowEnabled());
  verify->SetDlgItemText(CValidateInfoDlg::IDC_ANSWER, std::string(31, 'a'));
  ASSERT_EQ(1u, fx.boxes.size());
  EXPECT_EQ("答案的长度不能超过30个字", fx.boxes[0].text);
  EXPECT_EQ("", verify->GetDlgItemTextString(CValidateInfoDlg::IDC_ANSWER));
  // Typed past the limit inside the text: refused, the caret stays.
  verify->SetDlgItemText(CValidateInfoDlg::IDC_ANSWER, std::string(30, 'a'));
  EXPECT_EQ(testsupport::TypeAt(*dynamic_cast<CEdit*>(verify->GetDlgItem(CValidateInfoDlg::IDC_ANSWER)), 3, 'b'), 4);
  EXPECT_EQ(2u, fx.boxes.size());
  EXPECT_EQ(std::string(30, 'a'), verify->GetDlgItemTextString(CValidateInfoDlg::IDC_ANSWER));
  PumpUiEvents();
  SaveSample(dlg.grab().toImage(), "setting_verification");

  // OK: type 3 without a question keeps the dialog on page 1, nothing saved.
  dlg.OnOK();
  EXPECT_EQ(1, dlg.CurrentIndex());
  EXPECT_EQ(1, g_user_record.ValidateType);
  EXPECT_EQ("请设置问题!", fx.boxes.back().text);

  auto* general = dynamic_cast<CNormalSetDlg*>(dlg.Page(2));
  ASSERT_NE(nullptr, general);
  dlg.SendMessage(settings::kPages[2].buttonMessage, 0, 0);
  EXPECT_EQ("Ctrl + Shift + Alt + K", general->GetHotKeyText());
  auto* editor = dynamic_cast<CHotKeyCtrl*>(general->GetDlgItem(CNormalSetDlg::IDC_HOTKEY));
  ASSERT_NE(nullptr, editor);
  editor->PressKey(0xBA, MOD_CONTROL);  // not offered: unchanged
  EXPECT_EQ("Ctrl + Shift + Alt + K", general->GetHotKeyText());
  editor->PressKey(VK_F1 + 8, MOD_CONTROL | MOD_ALT);
  EXPECT_EQ("Ctrl + Alt + x", general->GetHotKeyText());
  PumpUiEvents();
  SaveSample(dlg.grab().toImage(), "setting_general");
  dlg.DestroyWindow();
  SetAccountServices(nullptr);
}
