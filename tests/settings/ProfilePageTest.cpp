// The personal-information page: the checks, the own vCard edited as XML,
// and what is sent, stored and shown.
#include <gtest/gtest.h>

#include "app/contacts/settings/ProfileSettings.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/contacts/settings/UserInfoDlg.h"
#include "app/session/Globals.h"
#include "app/store/CommonHelpers.h"
#include "app/ui/Controls.h"
#include "app/ui/UiRuntime.h"
#include "tests/settings/SettingsTestEnv.h"
#include "tests/support/qt/QtTestEnv.h"

using namespace settingstest;
using namespace settings;

namespace {

// The fields and the vCard in Description say the same thing: age 20, sex 1, region 11, icon 3,
// published 1. Keep them in step when changing either, because the tests compare fields to find a
// change but expect the result in the XML.
ContactInfo Me() {
  ContactInfo c;
  c.SetDefaults(kUser);
  c.Nick = "小明";
  c.Gender = 1;
  c.Age = 20;
  c.Province = 11;
  c.Searched = 1;
  c.Face = 3;
  c.Description = "<vCard xmlns='vcard-temp' ispublished='1' version='2'><NICKNAME>小明</NICKNAME>"
                  "<AGE>20</AGE><SEX>1</SEX><REGION>11</REGION><ICON>3</ICON></vCard>";
  return c;
}

// Stands in for the session behind SaveProfile and the page. The two flags choose the outcome, and
// the lists record every call in order, so a test can tell what was sent, shown or stored.
class FakeServices : public IProfileServices {
 public:
  std::string User() override { return kUser; }
  bool LoggedIn() override { return loggedIn; }
  bool SendVcardXml(const std::string& text) override {
    // Recorded before the answer is given, so with sendOk false the list still holds the attempt.
    // A test on a failed send therefore looks at rows and shown, not at sentXml.
    sentXml.push_back(text);
    return sendOk;
  }
  bool SendVcardFields(const ContactInfo& c) override {
    sentFields.push_back(c);
    return sendOk;
  }
  void RefreshPresence(const ContactInfo& c) override { presences.push_back(c); }
  void ShowNickname(const std::string& nick) override { shown.push_back(nick); }
  void SaveOwnContact(const ContactInfo& c) override { rows.push_back(c); }
  void OpenProfilePage() override { ++profilePages; }
  int profilePages = 0;

  bool loggedIn = true;
  bool sendOk = true;
  std::vector<std::string> sentXml, shown;
  std::vector<ContactInfo> sentFields, presences, rows;
};

}  // namespace

TEST(ProfileSettingsTest, ChecksNicknameAndAge) {
  struct Case {
    std::string nick, age;
    std::string refusal;
  } cases[] = {
      {"a", "1", ""},
      {"a", "99", ""},
      {"a", "0", "年龄必须为1~99之间的数"},
      {"a", "100", "年龄必须为1~99之间的数"},
      {"a", "", "年龄必须为1~99之间的数"},
      {"", "20", "昵称不能为空"},
  };
  for (const auto& c : cases) {
    ProfileValues v;
    v.nick = c.nick;
    v.ageText = c.age;
    EXPECT_EQ(c.refusal, CheckProfile(v)) << c.nick << "/" << c.age;
  }
  // A province code the table lacks shows as "其它", which is sent as 99.
  for (int code : {0, 81}) {
    ContactInfo c = Me();
    c.Province = code;
    // The index one past the last table entry stands for "其它". Codes 0 and 81 both land there, and
    // ProvinceCodeAt turns that index into 99, so an unknown code does not survive the round trip.
    EXPECT_EQ(kProvinceCount, ProfileFromRecord(c).provinceIndex);
  }
  EXPECT_EQ(99, ProvinceCodeAt(kProvinceCount));
}

TEST(ProfileSettingsTest, EditsTheOwnVcardAsXml) {
  const ContactInfo old = Me();
  struct Case {
    const char* name;
    std::string vcard;
    std::function<void(ContactInfo&)> change;
    std::string expected;
  } cases[] = {
      {"age present", "<vCard xmlns='vcard-temp'><AGE>20</AGE><ICON>3</ICON></vCard>",
       [](ContactInfo& c) { c.Age = 30; }, "<vCard xmlns='vcard-temp'><AGE>30</AGE><ICON>3</ICON></vCard>"},
      {"age absent", "<vCard xmlns='vcard-temp'><ICON>3</ICON></vCard>",
       [](ContactInfo& c) { c.Age = 30; }, "<vCard xmlns='vcard-temp'><AGE>30</AGE><ICON>3</ICON></vCard>"},
      {"several absent", "<vCard xmlns='vcard-temp'><X/></vCard>",
       [](ContactInfo& c) {
         // Three missing elements show where new ones go: directly behind the root's start tag.
         // The expected text reads ICON, SEX, AGE, which comes from inserting age first, then sex,
         // then icon, each in front of the one before.
         c.Age = 30;
         c.Gender = 0;
         c.Face = 7;
       },
       "<vCard xmlns='vcard-temp'><ICON>7</ICON><SEX>0</SEX><AGE>30</AGE><X/></vCard>"},
      {"ispublished with a later attribute",
       "<vCard xmlns='vcard-temp' ispublished='1' version='2'/>",
       [](ContactInfo& c) { c.Searched = 0; },
       "<vCard xmlns='vcard-temp' ispublished='0' version='2'/>"},
      {"ispublished absent", "<vCard xmlns='vcard-temp'/>", [](ContactInfo& c) { c.Searched = 0; },
       "<vCard xmlns='vcard-temp' ispublished='0'/>"},
      {"declaration", "<?xml version='1.0' encoding='UTF-8'?><vCard xmlns='vcard-temp'><AGE>20</AGE></vCard>",
       [](ContactInfo& c) { c.Age = 21; }, "<vCard xmlns='vcard-temp'><AGE>21</AGE></vCard>"},
      {"markup in the nickname", "<vCard xmlns='vcard-temp'><NICKNAME>小明</NICKNAME></vCard>",
       [](ContactInfo& c) { c.Nick = "a</NICKNAME><AGE>1</AGE>"; },
       "<vCard xmlns='vcard-temp'><NICKNAME>a&lt;/NICKNAME&gt;&lt;AGE&gt;1&lt;/AGE&gt;</NICKNAME></vCard>"},
  };
  for (const auto& c : cases) {
    ContactInfo now = old;
    c.change(now);
    // What to edit is decided by comparing the two records, not by reading the card. The card may
    // lack a field that the old record has, as in the "absent" rows, and the new value is then
    // inserted.
    const VcardEdit edit = EditOwnVcard(c.vcard, old, now);
    EXPECT_TRUE(edit.changed) << c.name;
    EXPECT_TRUE(edit.isCard) << c.name;
    // The whole text is compared, so the edit has to leave unrelated elements, attribute order and
    // single quotes as they were. An XML declaration is dropped, and markup in a nickname is
    // escaped so that it stays text and cannot add elements.
    EXPECT_EQ(c.expected, edit.text) << c.name;
  }
  EXPECT_FALSE(EditOwnVcard("<vCard/>", old, old).changed);
  ContactInfo now = old;
  now.Age = 40;
  // Empty text, broken XML and a different root all report a change that could not be made in a
  // card. The caller needs both flags: changed says there is something to send, isCard says
  // whether the text can be used for it.
  for (const char* notCard : {"", "<broken", "<other/>"}) {
    const VcardEdit edit = EditOwnVcard(notCard, old, now);
    EXPECT_TRUE(edit.changed);
    EXPECT_FALSE(edit.isCard) << notCard;
  }
}

TEST(ProfileSettingsTest, SendsStoresAndShowsOnlyWhatChanged) {
  UserRecord record;
  // Only the ContactInfo part of the record is overwritten; the rest of the UserRecord stays as
  // constructed.
  static_cast<ContactInfo&>(record) = Me();
  ProfileValues v = ProfileFromRecord(record);

  FakeServices same;
  EXPECT_EQ("", SaveProfile(v, same, record));
  EXPECT_TRUE(same.sentXml.empty() && same.presences.empty() && same.rows.empty());
  // Saving without a change is accepted and sends nothing, but the nickname is still shown once.
  EXPECT_EQ((std::vector<std::string>{"小明"}), same.shown);

  // The same values go through the two refusals and then the accepted save. Each refusal must
  // leave the record at age 20, or the last save would find no difference and send nothing.
  v.ageText = "33";
  FakeServices offline;
  offline.loggedIn = false;
  EXPECT_FALSE(SaveProfile(v, offline, record).empty());
  FakeServices failing;
  failing.sendOk = false;
  EXPECT_FALSE(SaveProfile(v, failing, record).empty());
  EXPECT_TRUE(offline.sentXml.empty() && offline.rows.empty() && failing.rows.empty());
  // A refused change shows nowhere, the top panel's nickname included.
  EXPECT_TRUE(offline.shown.empty() && failing.shown.empty());
  EXPECT_EQ(20, record.Age);

  FakeServices ok;
  EXPECT_EQ("", SaveProfile(v, ok, record));
  ASSERT_EQ(1u, ok.sentXml.size());
  EXPECT_NE(std::string::npos, ok.sentXml[0].find("<AGE>33</AGE>"));
  // The version attribute is untouched by the age edit, which shows that the stored card was
  // edited and not built anew.
  EXPECT_NE(std::string::npos, ok.sentXml[0].find("version='2'"));
  EXPECT_EQ(1u, ok.presences.size());
  ASSERT_EQ(1u, ok.rows.size());
  EXPECT_EQ(33, ok.rows[0].Age);
  EXPECT_EQ(33, record.Age);
  // The sent text becomes the record's own card, so the next edit starts from it and not from the
  // older one.
  EXPECT_EQ(ok.sentXml[0], record.Description);

  // Without a vCard received, the fields are sent.
  v.nick = "新名字";
  FakeServices fields;
  // With no card text to edit, SaveProfile falls back to SendVcardFields. The age already equals
  // the record's 33 by now, so the nickname is the only difference.
  record.Description.clear();
  EXPECT_EQ("", SaveProfile(v, fields, record));
  ASSERT_EQ(1u, fields.sentFields.size());
  EXPECT_EQ("新名字", fields.sentFields[0].Nick);
  EXPECT_EQ("新名字", record.Nick);
}

TEST(ProfilePageTest, NicknameLongerThanTwentyIsRefusedWhileTyping) {
  SettingsFixture fx;
  // The record is filled before Create, as the page shows its nickname as soon as the dialog
  // exists.
  static_cast<ContactInfo&>(g_user_record) = Me();
  FakeServices services;
  SetProfileServices(&services);
  CSettingDlg dlg;
  ASSERT_TRUE(dlg.Create(CSettingDlg::IDD));
  auto* page = dynamic_cast<CUserInfoDlg*>(dlg.Page(0));
  ASSERT_NE(nullptr, page);
  EXPECT_EQ("小明", page->GetDlgItemTextString(CUserInfoDlg::IDC_NICK));
  // Twenty characters, though 60 bytes in UTF-8 at three bytes each. Its acceptance shows that the
  // limit counts characters; a byte count would refuse it.
  const std::string twenty = "一二三四五六七八九十一二三四五六七八九十";
  page->SetDlgItemText(CUserInfoDlg::IDC_NICK, twenty);
  EXPECT_TRUE(fx.boxes.empty());
  EXPECT_EQ(twenty, page->Values().nick);
  // The 21st character brings one message box, and the field goes back to the last text that was
  // within the limit.
  page->SetDlgItemText(CUserInfoDlg::IDC_NICK, twenty + "a");
  ASSERT_EQ(1u, fx.boxes.size());
  EXPECT_EQ("昵称的长度不能超过20个字", fx.boxes[0].text);
  EXPECT_EQ(twenty, page->GetDlgItemTextString(CUserInfoDlg::IDC_NICK));
  // Typed past the limit inside the text: refused, the caret stays.
  page->SetDlgItemText(CUserInfoDlg::IDC_NICK, std::string(20, 'n'));
  EXPECT_EQ(testsupport::TypeAt(*dynamic_cast<CEdit*>(page->GetDlgItem(CUserInfoDlg::IDC_NICK)), 3, 'x'), 4);
  EXPECT_EQ(2u, fx.boxes.size());
  EXPECT_EQ(std::string(20, 'n'), page->GetDlgItemTextString(CUserInfoDlg::IDC_NICK));
  // A valid nickname that differs from the record's is put back, so that OK below has something to
  // publish.
  page->SetDlgItemText(CUserInfoDlg::IDC_NICK, twenty);

  // "更多信息" opens the profile page.
  dlg.ShowWindow(SW_SHOW);
  PumpUiEvents();
  SaveSample(dlg.grab().toImage(), "setting_profile_link");  // painting places the link
  CRect link;
  ASSERT_TRUE(page->Link().GetItemRect(1000, &link));
  // The press lands two pixels inside the link's corner, and the link's rectangle is known only
  // once the page has been painted.
  page->OnLButtonDown(0, CPoint(link.left + 2, link.top + 2));
  EXPECT_EQ(1, services.profilePages);

  // OK publishes the new nickname and the dialog ends.
  dlg.OnOK();
  EXPECT_TRUE(dlg.IsEnded());
  EXPECT_EQ(1u, services.sentXml.size());
  EXPECT_EQ(twenty, g_user_record.Nick);
  EXPECT_EQ(twenty, services.shown.back());
  dlg.DestroyWindow();
  // The fake is local to this test, so the global pointer is cleared before it goes out of scope.
  SetProfileServices(nullptr);
}

TEST(ProfilePageTest, LoggedOffRefusesAndStaysOnThePage) {
  SettingsFixture fx;
  static_cast<ContactInfo&>(g_user_record) = Me();
  FakeServices services;
  services.loggedIn = false;
  SetProfileServices(&services);
  CSettingDlg dlg;
  ASSERT_TRUE(dlg.Create(CSettingDlg::IDD));
  dlg.ShowWindow(SW_SHOW);
  // The age is changed on page 0 and then page 6 is opened, so the refused OK has to switch back
  // to page 0 by itself.
  dlg.Page(0)->SetDlgItemText(CUserInfoDlg::IDC_AGE, "31");
  dlg.SendMessage(settings::kPages[6].buttonMessage, 0, 0);
  dlg.OnOK();
  EXPECT_FALSE(dlg.IsEnded());
  EXPECT_EQ(0, dlg.CurrentIndex());
  EXPECT_EQ(1u, fx.boxes.size());
  // The refused save leaves the record as it was; the typed 31 is only in the page.
  EXPECT_EQ(20, g_user_record.Age);
  PumpUiEvents();
  // No avatars were handed to the page: its face square shows the default face.
  auto* page = dynamic_cast<CUserInfoDlg*>(dlg.Page(0));
  ASSERT_NE(nullptr, page);
  // Only the face square is grabbed from the page, so text and frames elsewhere cannot add to the
  // count below.
  const QImage square = page->grab(QRect(page->FaceRect().left, page->FaceRect().top, page->FaceRect().Width(),
                                         page->FaceRect().Height())).toImage();
  int drawn = 0;
  for (int y = 0; y < square.height(); ++y)
    for (int x = 0; x < square.width(); ++x) drawn += square.pixel(x, y) != qRgb(255, 255, 255);
  // More than a quarter of the pixels must differ from pure white. A square of 40 by 40 would need
  // over 400, which a thin border alone would not reach.
  EXPECT_GT(drawn, square.width() * square.height() / 4) << "an empty face square";
  SaveSample(dlg.grab().toImage(), "setting_profile");
  dlg.DestroyWindow();
  SetProfileServices(nullptr);
}
