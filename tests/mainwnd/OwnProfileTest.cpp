// The user's own profile through the main window against the fake service:
// two accounts in a row in one program, the second without a vCard or with
// its vCard held past the first presence's wait, where nothing of the first
// account's avatar, signature, nickname or vCard may be sent, stored or
// shown for the second; an own signature of any length; the contacts' title
// after 脱机; and a personal-information change the page refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/contacts/ContactDlg.h"
#include "app/contacts/settings/GeneralPages.h"
#include "app/contacts/settings/MediaPages.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/contacts/settings/UserInfoDlg.h"
#include "app/session/Neighbours.h"
#include "app/store/ConfigDB.h"
#include "app/ui/Dialog.h"
#include "core/NameBound.h"
#include "platform/Clock.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"
#include "tests/support/xmpp/XmppTestSupport.h"

using namespace mainwndtest;

namespace {

const char* const kFirstSign = U8(u8"A的签名");  // wire form (UTF-8)

class OwnProfile : public MainWindow {
 protected:
  void SetUp() override {
    contacts::InstallContactPanel(&g_xmpp_client);
    settings::InstallSettingsDialog(&g_xmpp_client);
    // The first account has a whole profile; 10003 has no vCard (the
    // service answers 404); 10002's is held where a test says so.
    fakes::FakeXmppService::VCard first;
    first.nick = U8(u8"小明");
    first.sign = kFirstSign;
    first.icon = 7;
    first.age = 33;
    site.xmpp.SetVCard("10001", first);
    fakes::FakeXmppService::VCard second;
    second.nick = U8(u8"小红");
    second.sign = U8(u8"B的签名");
    second.icon = 5;
    site.xmpp.SetVCard("10002", second);
    site.xmpp.AddAccount("10003", "pw3");
    MainWindow::SetUp();
    // 10002 and 10003 have logged in here before: config.db holds their
    // own rows (a first login would start from the defaults anyway).
    for (const char* user : {"10002", "10003"}) {
      ContactInfo own;
      own.SetDefaults(user);
      CConfigDB db;
      ASSERT_TRUE(db.Open(user));
      ASSERT_TRUE(db.SaveContact(own));
      db.Close();
    }
  }
  void TearDown() override {
    SetModalHook(nullptr);
    MainWindow::TearDown();
    settings::InstallSettingsDialog(nullptr);
  }
  FunctionVessel& Panel() { return *dlg->GetTopPanel(); }
  // On the test clock: the panel is shown, the roster in, and done().
  bool InPanel(ScopedTestClock& clock, const std::function<bool()>& done) {
    return testsupport::AdvanceUntil(
        clock.clock(),
        [&] {
          PumpUiEvents();
          return Panel().IsWindowVisible() && session->RosterLoaded() && done();
        },
        10, 2000);
  }
  bool LogInOnClock(ScopedTestClock& clock, const char* number, const char* password,
                    const std::function<bool()>& done) {
    dlg->GetLoginPage()->Form().SetDlgItemText(IDC_LOGIN_NUMBER, number);
    TypeLogin(number, password);
    return InPanel(clock, done);
  }
  // The available presences the user's client sent to the service, as sent.
  std::vector<std::string> Presences(const std::string& user) {
    std::vector<std::string> out;
    for (const std::string& s : site.xmpp.Stanzas(user))
      if (s.rfind("<presence", 0) == 0 && s.find(" type=") == std::string::npos && s.find(" to=") == std::string::npos)
        out.push_back(s);
    return out;
  }
  // Everything the logged-in client of user sent before this has reached
  // the service.
  void SyncAs(const std::string& user, const std::string& tag) {
    g_xmpp_client.SendMessageA(nullptr, "99999@mur", nullptr, IKS_TYPE_CHAT, tag.c_str(), nullptr);
    ASSERT_TRUE(site.xmpp.WaitForStanza(user, [&](const std::string& s) {
      return s.find("99999@mur") != std::string::npos && s.find(tag) != std::string::npos;
    }));
  }
  // Nothing of the first account's profile in what user's client sent.
  void ExpectNothingOfTheFirst(const std::string& user, const std::string& when) {
    for (const std::string& s : site.xmpp.Stanzas(user)) {
      EXPECT_EQ(s.find(kFirstSign), std::string::npos) << when << ": " << s;
      EXPECT_EQ(s.find("<ICON>7</ICON>"), std::string::npos) << when << ": " << s;
      EXPECT_EQ(s.find(U8(u8"小明")), std::string::npos) << when << ": " << s;
    }
  }
  // The next login: before its own vCard nothing of the account before is
  // left to show or send (a session's end keeps it: the account is still
  // the one shown after 脱机).
  void ExpectProfileForgotten(const std::string& number, const std::string& when) {
    EXPECT_EQ(Panel().GetNickName(), number) << when;
    EXPECT_EQ(Panel().GetSignature(), "") << when;
    EXPECT_EQ(g_user_record.Face, 0) << when;
    EXPECT_EQ(g_user_record.Image, -1) << when;
    EXPECT_EQ(g_user_record.Sign, "") << when;
    EXPECT_EQ(g_user_record.Description, "") << when;
    EXPECT_EQ(g_user_record.SubscribeHint, "") << when;
    EXPECT_EQ(g_user_record.SubscribePass, "") << when;
  }
  void LogIn(const char* number, const char* password) {
    dlg->GetLoginPage()->Form().SetDlgItemText(IDC_LOGIN_NUMBER, number);
    TypeLogin(number, password);
    ASSERT_TRUE(LoggedIn()) << number;
    ASSERT_TRUE(site.xmpp.WaitForAvailable(number)) << number;
  }
  // 设置 opened from the main window: meanwhile runs while the dialog is
  // open, then 确定 is pressed. True when the dialog ended (every page took
  // its values); a refused dialog is cancelled.
  bool OkSettings(const std::function<void(CSettingDlg&)>& meanwhile) {
    bool ended = false;
    SetModalHook([&](CDialog& d) {
      auto* settings = dynamic_cast<CSettingDlg*>(&d);
      if (!settings) return;
      meanwhile(*settings);
      settings->OnOK();
      ended = settings->IsEnded();
      if (!ended) settings->EndDialog(IDCANCEL);
    });
    dlg->OpenSettings();
    SetModalHook(nullptr);
    return ended;
  }
  // The session of user ends (log-off) and the service has seen it go.
  void LogOffAndWait(const std::string& user) {
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone(user));
    PumpUiEvents();
  }
  // The first account's session: its vCard shown, then its log-off.
  void FirstAccountComesAndGoes() {
    ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
    ASSERT_TRUE(PumpUiUntil([&] { return Panel().GetNickName() == "小明"; }, testsupport::kLongWaitMs));
    ASSERT_EQ(Panel().GetSignature(), "A的签名");
    ASSERT_EQ(g_user_record.Face, 7);
    ASSERT_NE(g_user_record.Description.find("<ICON>7</ICON>"), std::string::npos);
    // The question and answer the service keeps for the account.
    session->OnSubscribeHint("你的小学", "实验小学");
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
  }
};

// The next account has no vCard: its panel shows its number and the
// prompt, its first presence carries nothing of the first account, and its
// first signature goes out as its own fields, not as the first account's
// vCard with a new signature.
TEST_F(OwnProfile, TheNextAccountWithoutAVcardTakesNothingOfTheFirst) {
  BoxRecorder boxes;
  ASSERT_NO_FATAL_FAILURE(FirstAccountComesAndGoes());
  ASSERT_NO_FATAL_FAILURE(LogIn("10003", "pw3"));
  PumpUiEvents();
  ExpectProfileForgotten("10003", "at the next account's login");
  EXPECT_EQ(Panel().GetSignature(), "");
  EXPECT_NE(Panel().GetNickName(), "小明");
  EXPECT_EQ(g_user_record.Face, 0);
  EXPECT_EQ(g_user_record.Description, "");
  SavePicture(*dlg, "own_profile_next_account_without_vcard");

  Panel().OpenSignatureEditor();
  Panel().SignatureEditor()->SetWindowText("B的签名");
  Panel().CommitSignature();
  fakes::FakeXmppService::VCard stored;
  ASSERT_TRUE(PumpUiUntil([&] { return site.xmpp.GetVCard("10003", &stored); }, testsupport::kLongWaitMs))
      << "the signature's vCard never reached the service";
  EXPECT_EQ(stored.sign, U8(u8"B的签名"));
  EXPECT_NE(stored.nick, U8(u8"小明"));
  EXPECT_NE(stored.icon, 7);
  EXPECT_NE(stored.age, 33);
  ExpectNothingOfTheFirst("10003", "the next account's session");
}

// The next account's own vCard is held past the first presence's wait: the
// first presence goes out with that account's stored profile and defaults,
// and the vCard, when it comes, is published once in a presence of the
// state the user is in.
TEST_F(OwnProfile, TheNextAccountsVcardHeldPastTheWaitTakesNothingOfTheFirst) {
  BoxRecorder boxes;
  ScopedTestClock& clock = UseTestClock();
  const auto logIn = [&](const char* number, const char* password, const std::function<bool()>& done) {
    return LogInOnClock(clock, number, password, done);
  };
  ASSERT_TRUE(logIn("10001", "secret", [&] { return Panel().GetNickName() == "小明"; }));
  ASSERT_EQ(g_user_record.Face, 7);
  dlg->Logoff(0);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();

  site.xmpp.HoldVCardAnswers("10002", true);
  ASSERT_TRUE(logIn("10002", "pw2", [] { return true; }));
  ExpectProfileForgotten("10002", "at the next account's login, its vCard held");
  EXPECT_EQ(Panel().GetSignature(), "");
  EXPECT_NE(Panel().GetNickName(), "小明");
  clock.Advance(Session::kOwnVcardWaitMs);
  ASSERT_TRUE(PumpUiUntil([&] { return !Presences("10002").empty(); }, testsupport::kLongWaitMs))
      << "no first presence after the wait";
  ExpectNothingOfTheFirst("10002", "the first presence after the wait");
  ASSERT_EQ(Presences("10002").size(), 1u);
  EXPECT_NE(Presences("10002")[0].find("<ICON>0</ICON>"), std::string::npos) << Presences("10002")[0];

  // The user is busy meanwhile; then the own vCard comes.
  Panel().RunCommand(ID_STATUS_BUSY);
  ASSERT_TRUE(PumpUiUntil([&] { return Presences("10002").size() == 2; }, testsupport::kLongWaitMs));
  g_xmpp_client.Parse(xmpptest::Xml(
      U8(u8"<iq type='result' id='late' from='10002@mur'><vCard xmlns='vcard-temp'><NICKNAME>小红</NICKNAME>"
         u8"<ICON>5</ICON><SIGN>B的签名</SIGN></vCard></iq>")));
  EXPECT_EQ(Panel().GetNickName(), "小红");
  EXPECT_EQ(Panel().GetSignature(), "B的签名");
  ASSERT_TRUE(PumpUiUntil([&] { return Presences("10002").size() == 3; }, testsupport::kLongWaitMs))
      << "the late own vCard was never published";
  const std::string published = Presences("10002")[2];
  EXPECT_NE(published.find("<ICON>5</ICON>"), std::string::npos) << published;
  EXPECT_NE(published.find(U8(u8"<SIGN>B的签名</SIGN>")), std::string::npos) << published;
  EXPECT_NE(published.find("<show>dnd</show>"), std::string::npos) << published;
  // A later own vCard only updates the profile.
  g_xmpp_client.Parse(xmpptest::Xml(
      U8(u8"<iq type='result' id='later' from='10002@mur'><vCard xmlns='vcard-temp'><NICKNAME>小红</NICKNAME>"
         u8"<ICON>5</ICON><SIGN>又一个</SIGN></vCard></iq>")));
  PumpUiEvents();
  SyncAs("10002", "later");
  EXPECT_EQ(Presences("10002").size(), 3u);
  ExpectNothingOfTheFirst("10002", "the next account's session");
}

// An own signature of a megabyte: kept, shown and sent with every presence
// within the bound of every signature.
TEST_F(OwnProfile, TheOwnSignatureIsBounded) {
  BoxRecorder boxes;
  fakes::FakeXmppService::VCard huge;
  huge.nick = U8(u8"小明");
  huge.sign = std::string(1 << 20, 'x');
  site.xmpp.SetVCard("10001", huge);
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  ASSERT_TRUE(PumpUiUntil([&] { return Panel().GetNickName() == "小明"; }, testsupport::kLongWaitMs));
  const std::string bounded(kSignMaxChars, 'x');
  EXPECT_EQ(g_user_record.Sign, bounded);
  EXPECT_EQ(Panel().GetSignature(), bounded);
  Panel().RunCommand(ID_STATUS_BUSY);
  ASSERT_TRUE(PumpUiUntil([&] { return Presences("10001").size() == 2; }, testsupport::kLongWaitMs));
  for (const std::string& p : Presences("10001")) {
    EXPECT_LT(p.size(), 1000u);
    EXPECT_NE(p.find("<SIGN>" + bounded + "</SIGN>"), std::string::npos) << p.substr(0, 200);
  }
}

// After 脱机 nobody is online to the user: the contacts' title says so, as
// its lines do.
TEST_F(OwnProfile, AfterGoingOfflineTheContactsTitleCountsNobodyOnline) {
  BoxRecorder yes(IDYES);
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  auto* contacts = dynamic_cast<CContactDlg*>(dlg->ContactPanel().GetWnd());
  ASSERT_NE(contacts, nullptr);
  ASSERT_TRUE(site.xmpp.PushTo("10001", "<presence from='10002@mur/win' to='10001@mur/win'/>"));
  ASSERT_TRUE(PumpUiUntil([&] { return contacts->PaneTitleText(0) == "  我的联系人(1/1)"; }, testsupport::kLongWaitMs))
      << contacts->PaneTitleText(0);
  Panel().RunCommand(ID_STATUS_OFFLINE);
  ASSERT_TRUE(yes.Has("你真的要离开吗？"));
  EXPECT_EQ(contacts->PaneTitleText(0), "  我的联系人(0/1)");
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();
  EXPECT_EQ(contacts->PaneTitleText(0), "  我的联系人(0/1)");
  SavePicture(*dlg, "own_profile_offline_contacts");
}

// The personal-information page refuses a new nickname (the session ended
// under it): the top panel never shows it.
TEST_F(OwnProfile, ARefusedNicknameShowsNowhere) {
  BoxRecorder boxes;
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  ASSERT_TRUE(PumpUiUntil([&] { return Panel().GetNickName() == "小明"; }, testsupport::kLongWaitMs));
  int opened = 0;
  std::string shownAtRefusal;
  SetModalHook([&](CDialog& d) {
    auto* settings = dynamic_cast<CSettingDlg*>(&d);
    if (!settings) return;
    ++opened;
    settings->Page(0)->SetDlgItemText(CUserInfoDlg::IDC_NICK, "新名字");
    // The service says the number logged in elsewhere; the user's OK is
    // read before the log-off that follows.
    g_xmpp_client.Parse(xmpptest::Xml("<presence type='unavailable' from='10001@mur/win'/>"));
    settings->OnOK();
    shownAtRefusal = Panel().GetNickName();
    if (!settings->IsEnded()) settings->EndDialog(IDCANCEL);
  });
  dlg->OpenSettings();
  SetModalHook(nullptr);
  ASSERT_EQ(opened, 1);
  EXPECT_TRUE(boxes.Has("尚未登录, 个人信息不能更新"));
  EXPECT_EQ(shownAtRefusal, "小明");
  EXPECT_NE(Panel().GetNickName(), "新名字");
  EXPECT_EQ(g_user_record.Nick, "小明");
}

}  // namespace

namespace {

// The own vCard is not known this session: held past the first presence's
// wait, or answered with an error that is not "no vCard" (404). What the
// program has not learnt of the account's vCard (its avatar, its other
// fields) must not go to the service as the account's: the avatar the
// service keeps stays 5 (the defaults' 0 would replace it for every
// contact). Before: the same account after 脱机 and 上线 (its vCard of the
// session before was known), the next account after another's log-off. The
// road that publishes: the signature editor, the personal-information page,
// the answer of an avatar upload.
TEST_F(OwnProfile, AnEditWhileTheOwnVcardIsNotKnownKeepsTheAvatarAtTheService) {
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDYES; });
  ScopedTestClock& clock = UseTestClock();
  const auto inPanel = [&](const std::function<bool()>& done) { return InPanel(clock, done); };
  const auto logIn = [&](const char* number, const char* password, const std::function<bool()>& done) {
    return LogInOnClock(clock, number, password, done);
  };
  enum class Before { kSameAccountOfflineOnline, kAnotherAccount };
  enum class Unknown { kHeldPastTheWait, kServiceError };
  enum class Edit { kSignature, kProfilePage, kAvatarUpload };
  int round = 0;
  for (Before before : {Before::kSameAccountOfflineOnline, Before::kAnotherAccount})
  for (Unknown unknown : {Unknown::kHeldPastTheWait, Unknown::kServiceError})
  for (Edit edit : {Edit::kSignature, Edit::kProfilePage, Edit::kAvatarUpload}) {
    ++round;
    SCOPED_TRACE(std::string(before == Before::kAnotherAccount ? "another account before" : "offline, online again") +
                 (unknown == Unknown::kServiceError ? ", an error 500" : ", held past the wait") +
                 (edit == Edit::kSignature ? ", the signature" : edit == Edit::kProfilePage ? ", the page" : ", the avatar"));
    fakes::FakeXmppService::VCard second;
    second.nick = U8(u8"小红");
    second.sign = U8(u8"B的签名");
    second.icon = 5;
    second.age = 25;
    site.xmpp.SetVCard("10002", second);
    site.xmpp.HoldVCardAnswers("10002", false);
    if (before == Before::kSameAccountOfflineOnline) {
      ASSERT_TRUE(logIn("10002", "pw2", [&] { return Panel().GetNickName() == "小红"; }));
      ASSERT_EQ(g_user_record.Face, 5);
      Panel().RunCommand(ID_STATUS_OFFLINE);
      ASSERT_TRUE(site.xmpp.WaitForGone("10002"));
      PumpUiEvents();
      site.xmpp.HoldVCardAnswers("10002", true);
      Panel().RunCommand(ID_STATUS_ONLINE);
      ASSERT_TRUE(inPanel([] { return true; }));
    } else {
      ASSERT_TRUE(logIn("10001", "secret", [&] { return Panel().GetNickName() == "小明"; }));
      dlg->Logoff(0);
      ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
      PumpUiEvents();
      site.xmpp.HoldVCardAnswers("10002", true);
      ASSERT_TRUE(logIn("10002", "pw2", [] { return true; }));
    }
    const size_t presences = Presences("10002").size();
    if (unknown == Unknown::kServiceError)
      g_xmpp_client.Parse(xmpptest::Xml(
          "<iq type='error' id='own-error'><vCard xmlns='vcard-temp'/><error code='500'>Internal</error></iq>"));
    else
      clock.Advance(Session::kOwnVcardWaitMs);
    ASSERT_TRUE(PumpUiUntil([&] { return Presences("10002").size() > presences; }, testsupport::kLongWaitMs))
        << "no first presence";

    if (edit == Edit::kSignature) {
      Panel().OpenSignatureEditor();
      Panel().SignatureEditor()->SetWindowText("新签名");
      Panel().CommitSignature();
    } else if (edit == Edit::kAvatarUpload) {
      session->OnPortrait("ok");
    } else {
      SetModalHook([&](CDialog& d) {
        auto* settings = dynamic_cast<CSettingDlg*>(&d);
        if (!settings) return;
        // A nickname of its own for each case: a change to send.
        settings->Page(0)->SetDlgItemText(CUserInfoDlg::IDC_NICK, ("name" + std::to_string(round)).c_str());
        settings->OnOK();
        if (!settings->IsEnded()) settings->EndDialog(IDCANCEL);
      });
      dlg->OpenSettings();
      SetModalHook(nullptr);
    }
    PumpUiEvents();
    SyncAs("10002", "edit-" + std::to_string(round));
    fakes::FakeXmppService::VCard stored;
    ASSERT_TRUE(site.xmpp.GetVCard("10002", &stored));
    EXPECT_EQ(stored.icon, 5) << "the avatar the service keeps was replaced by the defaults'";
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone("10002"));
    PumpUiEvents();
  }
}

}  // namespace

namespace {

// After 脱机 the panel stays, and so does the account: the panel still
// shows its nickname and signature (not the number and the prompt, as if
// the signature were gone), its 设置 keeps the question and answer the
// service told this session, and a settings change the user makes offline
// (a page other than 身份验证) is taken, not refused for a question the
// account has.
TEST_F(OwnProfile, AfterGoingOfflineThePanelAndTheSettingsKeepTheAccountsOwn) {
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDYES; });
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  session->OnSubscribeHint("你的小学", "实验小学");
  ASSERT_EQ(g_user_record.ValidateType, 3);
  ASSERT_TRUE(PumpUiUntil([&] { return Panel().GetNickName() == "小明"; }, testsupport::kLongWaitMs));
  Panel().RunCommand(ID_STATUS_OFFLINE);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();
  EXPECT_EQ(Panel().GetNickName(), "小明");
  EXPECT_EQ(Panel().GetSignature(), "A的签名");
  boxes.boxes.clear();

  int opened = 0;
  bool ended = false;
  std::string question;
  SetModalHook([&](CDialog& d) {
    auto* settings = dynamic_cast<CSettingDlg*>(&d);
    if (!settings) return;
    ++opened;
    question = settings->Page(1)->GetDlgItemTextString(CValidateInfoDlg::IDC_QUESTION);
    settings->OnOK();
    ended = settings->IsEnded();
    if (!ended) settings->EndDialog(IDCANCEL);
  });
  dlg->OpenSettings();
  SetModalHook(nullptr);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(question, "你的小学");
  EXPECT_TRUE(ended) << "the settings' OK was refused";
  EXPECT_FALSE(boxes.Has("请设置问题!"));
}

}  // namespace

namespace {

// An avatar uploaded while the own vCard is held past the first presence's
// wait: the signature editor refuses meanwhile, and the upload's vCard goes
// out once the own vCard comes, with the account's avatar index and a
// photo number above the one the service held.
TEST_F(OwnProfile, AnAvatarUploadedWhileTheOwnVcardIsHeldIsPublishedWhenItComes) {
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDOK; });
  ScopedTestClock& clock = UseTestClock();
  site.xmpp.HoldVCardAnswers("10002", true);
  ASSERT_TRUE(LogInOnClock(clock, "10002", "pw2", [] { return true; }));
  clock.Advance(Session::kOwnVcardWaitMs);
  ASSERT_TRUE(PumpUiUntil([&] { return !Presences("10002").empty(); }, testsupport::kLongWaitMs));

  Panel().OpenSignatureEditor();
  Panel().SignatureEditor()->SetWindowText("新签名");
  Panel().CommitSignature();
  EXPECT_TRUE(boxes.Has("尚未取得个人资料, 个人信息不能更新"));
  EXPECT_EQ(Panel().GetSignature(), "");

  session->OnPortrait("ok");
  ASSERT_TRUE(PumpUiUntil([&] { return Presences("10002").size() == 2; }, testsupport::kLongWaitMs));
  EXPECT_NE(Presences("10002")[1].find(">1</PIC>"), std::string::npos) << Presences("10002")[1];
  SyncAs("10002", "uploaded");
  fakes::FakeXmppService::VCard stored;
  ASSERT_TRUE(site.xmpp.GetVCard("10002", &stored));
  EXPECT_EQ(stored.icon, 5);

  g_xmpp_client.Parse(xmpptest::Xml(
      U8(u8"<iq type='result' id='late' from='10002@mur'><vCard xmlns='vcard-temp'><NICKNAME>小红</NICKNAME>"
         u8"<ICON>5</ICON><SIGN>B的签名</SIGN><PIC ignore='0'>3</PIC></vCard></iq>")));
  PumpUiEvents();
  SyncAs("10002", "learnt");
  ASSERT_TRUE(site.xmpp.GetVCard("10002", &stored));
  EXPECT_EQ(stored.icon, 5);
  EXPECT_EQ(stored.pic, 4);
  EXPECT_EQ(stored.nick, U8(u8"小红"));
  EXPECT_EQ(g_user_record.PicKey, 4);
  ASSERT_EQ(Presences("10002").size(), 3u);
  EXPECT_NE(Presences("10002")[2].find(">4</PIC>"), std::string::npos) << Presences("10002")[2];
}

}  // namespace

namespace {

// The service's subscription question of each account, as the development
// service keeps it ("mur:protect:subscribe": a get reads it, a set stores
// it); an account listed as failing has its reads answered with an error.
class ServiceQuestions {
 public:
  explicit ServiceQuestions(fakes::FakeXmppService& xmpp) {
    xmpp.SetIqAnswerer([this](const std::string& user, iks* iq) { return Answer(user, iq); });
  }
  void Set(const std::string& user, const std::string& question, const std::string& answer) {
    std::lock_guard<std::mutex> lock(mu_);
    held_[user] = {question, answer};
  }
  void Fail(const std::string& user) {
    std::lock_guard<std::mutex> lock(mu_);
    failing_.push_back(user);
  }
  std::pair<std::string, std::string> Of(const std::string& user) {
    std::lock_guard<std::mutex> lock(mu_);
    return held_[user];
  }

 private:
  std::string Answer(const std::string& user, iks* iq) {
    iks* query = iks_first_tag(iq);
    const char* ns = query ? iks_find_attrib(query, "xmlns") : nullptr;
    if (!ns || std::string(ns) != "mur:protect:subscribe") return "";
    std::lock_guard<std::mutex> lock(mu_);
    const char* idText = iks_find_attrib(iq, "id");
    const std::string id = idText ? idText : "";
    const char* type = iks_find_attrib(iq, "type");
    const bool set = type && std::string(type) == "set";
    if (!set && std::find(failing_.begin(), failing_.end(), user) != failing_.end()) return "";
    auto& pair = held_[user];
    if (set) {
      const char* q = iks_find_cdata(query, "subscribehint");
      const char* a = iks_find_cdata(query, "subscribepass");
      pair = {q ? q : "", a ? a : ""};
      return "<iq type='result' id='" + id + "' from='mur'/>";
    }
    return "<iq type='result' id='" + id + "' from='mur'><query xmlns='mur:protect:subscribe'><subscribehint>" +
           pair.first + "</subscribehint><subscribepass>" + pair.second + "</subscribepass></query></iq>";
  }
  std::mutex mu_;
  std::map<std::string, std::pair<std::string, std::string>> held_;
  std::vector<std::string> failing_;
};

// What the user's client sent of a namespace with type='set'.
size_t SetsOf(fakes::FakeXmppService& xmpp, const std::string& user, const std::string& ns) {
  size_t n = 0;
  for (const std::string& s : xmpp.Stanzas(user))
    if (s.rfind("<iq", 0) == 0 && (s.find("type='set'") != std::string::npos || s.find("type=\"set\"") != std::string::npos) &&
        s.find(ns) != std::string::npos)
      ++n;
  return n;
}

// The personal-information page opened before the account's own vCard
// came (its answer held back until the page is open) or after it, and
// 确定 pressed untouched or with the age changed: the service's vCard
// keeps every field the user did not change (on the account's first login
// here, the page was filled from the defaults: the number as nickname, age
// 20, face 0).
TEST_F(OwnProfile, TheProfilePageSendsOnlyWhatTheUserChanged) {
  BoxRecorder boxes;
  ScopedTestClock& clock = UseTestClock();
  int round = 0;
  for (bool openedBefore : {true, false})
  for (bool ageChanged : {false, true}) {
    const std::string user = "2000" + std::to_string(++round);
    SCOPED_TRACE(std::string(openedBefore ? "opened before the own vCard" : "opened after it") +
                 (ageChanged ? ", the age changed" : ", untouched"));
    site.xmpp.AddAccount(user, "pw");
    fakes::FakeXmppService::VCard card;
    card.nick = U8(u8"小红");
    card.sign = U8(u8"B的签名");
    card.sex = 0;
    card.age = 25;
    card.region = 5;
    card.icon = 5;
    card.pic = 2;
    site.xmpp.SetVCard(user, card);
    if (openedBefore) site.xmpp.HoldAnswers(user, "vcard-temp");
    ASSERT_TRUE(LogInOnClock(clock, user.c_str(), "pw", [&] { return openedBefore || g_user_record.Nick == "小红"; }));
    if (openedBefore) {
      ASSERT_TRUE(site.xmpp.WaitForHeld(user, "vcard-temp"));
      ASSERT_EQ(g_user_record.Nick, user);
    }
    const size_t vcardSetsBefore = SetsOf(site.xmpp, user, "vcard-temp");
    const bool ended = OkSettings([&](CSettingDlg& settings) {
      if (ageChanged) settings.Page(0)->SetDlgItemText(CUserInfoDlg::IDC_AGE, "30");
      if (!openedBefore) return;
      site.xmpp.ReleaseAnswers(user, "vcard-temp");
      EXPECT_TRUE(testsupport::AdvanceUntil(
          clock.clock(),
          [&] {
            PumpUiEvents();
            return g_user_record.Nick == "小红";
          },
          10, 2000));
    });
    EXPECT_TRUE(ended) << (boxes.boxes.empty() ? "" : boxes.boxes.back().text);
    SyncAs(user, "saved-" + user);
    fakes::FakeXmppService::VCard stored;
    ASSERT_TRUE(site.xmpp.GetVCard(user, &stored));
    EXPECT_EQ(stored.nick, card.nick);
    EXPECT_EQ(stored.sign, card.sign);
    EXPECT_EQ(stored.sex, card.sex);
    EXPECT_EQ(stored.region, card.region);
    EXPECT_EQ(stored.icon, card.icon);
    EXPECT_EQ(stored.pic, card.pic);
    EXPECT_EQ(stored.age, ageChanged ? 30 : 25);
    EXPECT_EQ(SetsOf(site.xmpp, user, "vcard-temp") - vcardSetsBefore, ageChanged ? 1u : 0u);
    EXPECT_EQ(Panel().GetNickName(), "小红");
    EXPECT_EQ(g_user_record.Age, ageChanged ? 30 : 25);
    EXPECT_EQ(g_user_record.Face, 5);
    ASSERT_NO_FATAL_FAILURE(LogOffAndWait(user));
  }
}

// The verification page opened before the service's answer to the
// question read (held until the page is open), after it, or after the
// read failed, on an account whose config.db holds type 1 (the default)
// or 3; 确定 pressed untouched, with a sound changed on its page, or with
// add-back changed on this page: the question and answer the service
// keeps stay, no subscription request goes out, config.db keeps its type,
// and nothing blocks the dialog.
TEST_F(OwnProfile, AnySettingsOkKeepsTheServicesQuestion) {
  BoxRecorder boxes;
  ServiceQuestions questions(site.xmpp);
  enum class Read { kBeforeOpening, kWhileOpen, kFailed };
  enum class Edit { kNone, kSound, kAutoAdd };
  const std::string q = "你的小学", a = "实验小学";  // GBK, as the record holds them
  int round = 0;
  for (Read read : {Read::kBeforeOpening, Read::kWhileOpen, Read::kFailed})
  for (int storedType : {1, 3})
  for (Edit edit : {Edit::kNone, Edit::kSound, Edit::kAutoAdd}) {
    const std::string user = "3000" + std::to_string(++round);
    SCOPED_TRACE(std::string(read == Read::kBeforeOpening ? "read answered before opening"
                             : read == Read::kWhileOpen   ? "read answered while open"
                                                          : "read failed") +
                 ", config.db type " + std::to_string(storedType) +
                 (edit == Edit::kNone ? ", untouched" : edit == Edit::kSound ? ", a sound changed" : ", add-back changed"));
    site.xmpp.AddAccount(user, "pw");
    if (read == Read::kFailed) questions.Fail(user);
    else questions.Set(user, U8(u8"你的小学"), U8(u8"实验小学"));
    {
      CConfigDB db;
      ASSERT_TRUE(db.Open(user.c_str()));
      ASSERT_TRUE(db.SetInt("ValidateType", storedType));
      db.Close();
    }
    if (read == Read::kWhileOpen) site.xmpp.HoldAnswers(user, "mur:protect:subscribe");
    boxes.boxes.clear();
    ASSERT_NO_FATAL_FAILURE(LogIn(user.c_str(), "pw"));
    if (read == Read::kBeforeOpening) {
      ASSERT_TRUE(PumpUiUntil([&] { return g_user_record.SubscribeHint == q; }, testsupport::kLongWaitMs));
    } else if (read == Read::kWhileOpen) {
      ASSERT_TRUE(site.xmpp.WaitForHeld(user, "mur:protect:subscribe"));
    }
    const bool ended = OkSettings([&](CSettingDlg& settings) {
      if (edit == Edit::kSound) {
        settings.Page(3)->CheckDlgButton(CSoundSetDlg::IDC_ON, 0);
        settings.Page(3)->CheckDlgButton(CSoundSetDlg::IDC_OFF, 1);
      } else if (edit == Edit::kAutoAdd) {
        settings.Page(1)->CheckDlgButton(CValidateInfoDlg::IDC_AUTO_ADD, 0);
      }
      if (read != Read::kWhileOpen) return;
      site.xmpp.ReleaseAnswers(user, "mur:protect:subscribe");
      EXPECT_TRUE(PumpUiUntil([&] { return g_user_record.SubscribeHint == q; }, testsupport::kLongWaitMs));
    });
    EXPECT_TRUE(ended) << (boxes.boxes.empty() ? "" : boxes.boxes.back().text);
    EXPECT_FALSE(boxes.Has("请设置问题!"));
    SyncAs(user, "saved-" + user);
    EXPECT_EQ(SetsOf(site.xmpp, user, "mur:protect:subscribe"), 0u);
    if (read != Read::kFailed) {
      EXPECT_EQ(questions.Of(user), std::make_pair(std::string(U8(u8"你的小学")), std::string(U8(u8"实验小学"))));
      EXPECT_EQ(g_user_record.SubscribeHint, q);
      EXPECT_EQ(g_user_record.SubscribePass, a);
      EXPECT_EQ(g_user_record.ValidateType, 3);
    } else {
      EXPECT_EQ(g_user_record.ValidateType, storedType);
    }
    CConfigDB db;
    ASSERT_TRUE(db.Open(user.c_str()));
    EXPECT_EQ(db.GetInt("ValidateType", -1), storedType);
    EXPECT_EQ(db.GetInt("AutoAdd", 1), edit == Edit::kAutoAdd ? 0 : 1);
    EXPECT_EQ(db.GetInt("SoundPrompt", 1), edit == Edit::kSound ? 0 : 1);
    db.Close();
    ASSERT_NO_FATAL_FAILURE(LogOffAndWait(user));
  }
}

}  // namespace

namespace {

// A signature committed while not logged in, after 脱机 or while 上线's
// login still runs: refused with a word, the panel keeps the signature it
// showed, nothing goes to the service, and the next session shows the
// account's own.
TEST_F(OwnProfile, ASignatureCommittedWhileNotLoggedInIsRefused) {
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDYES; });
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  ASSERT_TRUE(PumpUiUntil([&] { return Panel().GetSignature() == "A的签名"; }, testsupport::kLongWaitMs));
  for (bool loginRuns : {false, true}) {
    SCOPED_TRACE(loginRuns ? "while 上线's login runs" : "after 脱机");
    Panel().RunCommand(ID_STATUS_OFFLINE);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    PumpUiEvents();
    const size_t vcardSets = SetsOf(site.xmpp, "10001", "vcard-temp");
    boxes.boxes.clear();
    if (loginRuns) {
      Panel().RunCommand(ID_STATUS_ONLINE);
      ASSERT_NE(g_xmpp_client.GetMurState(), eLoggedIn);
    }
    Panel().OpenSignatureEditor();
    Panel().SignatureEditor()->SetWindowText("离线时的签名");
    Panel().CommitSignature();
    EXPECT_TRUE(boxes.Has("尚未登录, 个人信息不能更新"));
    EXPECT_EQ(Panel().GetSignature(), "A的签名");
    EXPECT_EQ(g_user_record.Sign, "A的签名");
    if (!loginRuns) Panel().RunCommand(ID_STATUS_ONLINE);
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(PumpUiUntil([&] { return Panel().GetSignature() == "A的签名"; }, testsupport::kLongWaitMs));
    SyncAs("10001", loginRuns ? "online-again-2" : "online-again-1");
    EXPECT_EQ(SetsOf(site.xmpp, "10001", "vcard-temp"), vcardSets);
    fakes::FakeXmppService::VCard stored;
    ASSERT_TRUE(site.xmpp.GetVCard("10001", &stored));
    EXPECT_EQ(stored.sign, kFirstSign);
  }
}

}  // namespace

namespace {

// An avatar upload answered while the own vCard is not known (held past
// the wait, or answered with an error 500), and the session ends before
// the vCard comes (log-off, or the program's end and start): the next
// login's own vCard pays the debt, once, with a photo number above the one
// the service held and every other field as the service keeps it.
TEST_F(OwnProfile, AnAvatarUploadedWhileTheOwnVcardIsUnknownIsPublishedAtTheNextLogin) {
  BoxRecorder boxes;
  ScopedTestClock& clock = UseTestClock();
  enum class Unknown { kHeldPastTheWait, kServiceError };
  int round = 0;
  for (Unknown unknown : {Unknown::kHeldPastTheWait, Unknown::kServiceError})
  for (bool restart : {false, true}) {
    SCOPED_TRACE(std::string(unknown == Unknown::kServiceError ? "an error 500" : "held past the wait") +
                 (restart ? ", the program started again" : ", logged off"));
    fakes::FakeXmppService::VCard card;
    card.nick = U8(u8"小红");
    card.sign = U8(u8"B的签名");
    card.icon = 5;
    card.age = 25;
    // Above every number this computer kept from the rounds before.
    const int held = 10 * ++round;
    card.pic = held;
    site.xmpp.SetVCard("10002", card);
    site.xmpp.HoldAnswers("10002", "vcard-temp");
    ASSERT_TRUE(LogInOnClock(clock, "10002", "pw2", [] { return true; }));
    ASSERT_TRUE(site.xmpp.WaitForHeld("10002", "vcard-temp"));
    const size_t presences = Presences("10002").size();
    if (unknown == Unknown::kServiceError)
      g_xmpp_client.Parse(xmpptest::Xml(
          "<iq type='error' id='own-error'><vCard xmlns='vcard-temp'/><error code='500'>Internal</error></iq>"));
    else
      clock.Advance(Session::kOwnVcardWaitMs);
    ASSERT_TRUE(PumpUiUntil([&] { return Presences("10002").size() > presences; }, testsupport::kLongWaitMs));
    ASSERT_TRUE(session->OwnVcardUnknown());
    session->OnPortrait("ok");
    EXPECT_TRUE(boxes.Has("上传头像成功，请刷新以显示最新头像"));
    SyncAs("10002", "uploaded-" + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(LogOffAndWait("10002"));
    site.xmpp.ReleaseAnswers("10002", "vcard-temp");
    if (restart) ASSERT_NO_FATAL_FAILURE(StartAgain());
    fakes::FakeXmppService::VCard stored;
    ASSERT_TRUE(site.xmpp.GetVCard("10002", &stored));
    ASSERT_EQ(stored.pic, held) << "published while the own vCard was not known";

    // The next login: its own vCard comes, and the debt is paid.
    ASSERT_TRUE(LogInOnClock(clock, "10002", "pw2", [&] { return Panel().GetNickName() == "小红"; }));
    SyncAs("10002", "paid-" + std::to_string(round));
    ASSERT_TRUE(site.xmpp.GetVCard("10002", &stored));
    EXPECT_EQ(stored.pic, held + 1);
    EXPECT_EQ(stored.icon, 5);
    EXPECT_EQ(stored.nick, card.nick);
    EXPECT_EQ(stored.sign, card.sign);
    EXPECT_EQ(stored.age, 25);
    EXPECT_EQ(g_user_record.PicKey, held + 1);
    EXPECT_NE(Presences("10002").back().find(">" + std::to_string(held + 1) + "</PIC>"), std::string::npos)
        << Presences("10002").back();
    ASSERT_NO_FATAL_FAILURE(LogOffAndWait("10002"));

    // Paid once: the login after publishes nothing.
    ASSERT_TRUE(LogInOnClock(clock, "10002", "pw2", [&] { return Panel().GetNickName() == "小红"; }));
    const size_t sets = SetsOf(site.xmpp, "10002", "vcard-temp");
    SyncAs("10002", "after-" + std::to_string(round));
    EXPECT_EQ(SetsOf(site.xmpp, "10002", "vcard-temp"), sets);
    ASSERT_TRUE(site.xmpp.GetVCard("10002", &stored));
    EXPECT_EQ(stored.pic, held + 1);
    ASSERT_NO_FATAL_FAILURE(LogOffAndWait("10002"));
  }
}

}  // namespace

namespace {

// 隐身 chosen while 上线's login runs: the panel shows it, and the session
// goes online so (its first presence is an invisible one), instead of
// showing the user online to every contact once the roster comes.
TEST_F(OwnProfile, InvisibleChosenWhileTheLoginRunsIsKept) {
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDYES; });
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  Panel().RunCommand(ID_STATUS_OFFLINE);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();
  const size_t before = site.xmpp.Stanzas("10001").size();
  Panel().RunCommand(ID_STATUS_ONLINE);
  ASSERT_NE(g_xmpp_client.GetMurState(), eLoggedIn);
  Panel().RunCommand(ID_STATUS_INVISIBLE);
  EXPECT_EQ(Panel().GetShowState(), 6);
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  PumpUiEvents();
  EXPECT_EQ(Panel().GetShowState(), 6);
  std::vector<std::string> presences;
  const std::vector<std::string> sent = site.xmpp.Stanzas("10001");
  for (size_t i = before; i < sent.size(); ++i)
    if (sent[i].rfind("<presence", 0) == 0 && sent[i].find(" to=") == std::string::npos) presences.push_back(sent[i]);
  ASSERT_FALSE(presences.empty());
  EXPECT_NE(presences[0].find("type='invisible'"), std::string::npos) << presences[0];
  for (const std::string& p : presences) EXPECT_EQ(p.find("online"), std::string::npos) << p;
}

}  // namespace

namespace {

// 设置 opened after 脱机 stays open (the session it would act for has
// ended already); the user logs off from the tray and another account logs
// in, then 确定 is pressed: nothing of what the first account's pages hold
// (a nickname typed for it, its general settings) reaches the second's
// vCard or config.db.
TEST_F(OwnProfile, SettingsOpenedForOneAccountSaveNothingForTheNext) {
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDYES; });
  {
    CConfigDB db;
    ASSERT_TRUE(db.Open("10001"));
    ASSERT_TRUE(db.SetInt("FalseClose", 1));
    ASSERT_TRUE(db.SetInt("OnLine", 0));
    db.Close();
  }
  fakes::FakeXmppService::VCard second;
  second.nick = U8(u8"小红");
  second.age = 25;
  site.xmpp.SetVCard("10002", second);
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  ASSERT_TRUE(PumpUiUntil([&] { return Panel().GetNickName() == "小明"; }, testsupport::kLongWaitMs));
  Panel().RunCommand(ID_STATUS_OFFLINE);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  PumpUiEvents();

  int opened = 0;
  bool ended = false;
  SetModalHook([&](CDialog& d) {
    auto* settings = dynamic_cast<CSettingDlg*>(&d);
    if (!settings) return;
    ++opened;
    settings->Page(0)->SetDlgItemText(CUserInfoDlg::IDC_NICK, "给A的名字");
    // 注销 from the tray, and the next account's login on the login page.
    dlg->Logoff(0);
    PumpUiEvents();
    dlg->GetLoginPage()->Form().SetDlgItemText(IDC_LOGIN_NUMBER, "10002");
    TypeLogin("10002", "pw2");
    EXPECT_TRUE(PumpUiUntil([&] { return session->RosterLoaded() && Panel().GetNickName() == "小红"; },
                            testsupport::kLongWaitMs));
    if (settings->IsEnded()) {
      ended = true;
      return;
    }
    settings->OnOK();
    ended = settings->IsEnded();
    if (!ended) settings->EndDialog(IDCANCEL);
  });
  dlg->OpenSettings();
  SetModalHook(nullptr);
  ASSERT_EQ(opened, 1);
  EXPECT_TRUE(ended) << (boxes.boxes.empty() ? "" : boxes.boxes.back().text);
  SyncAs("10002", "after-settings");
  fakes::FakeXmppService::VCard stored;
  ASSERT_TRUE(site.xmpp.GetVCard("10002", &stored));
  EXPECT_EQ(stored.nick, U8(u8"小红"));
  EXPECT_EQ(Panel().GetNickName(), "小红");
  EXPECT_EQ(g_user_record.Nick, "小红");
  EXPECT_EQ(g_user_record.FalseClose, 0);
  EXPECT_EQ(g_user_record.OnLine, 1);
  CConfigDB db;
  ASSERT_TRUE(db.Open("10002"));
  EXPECT_EQ(db.GetInt("FalseClose", 0), 0);
  EXPECT_EQ(db.GetInt("OnLine", 1), 1);
  db.Close();
}

}  // namespace

namespace {

// The personal-information page opened before the own vCard, which comes
// while it is open with an age the page refuses (0: the account never set
// one). 确定 with the nickname changed is refused for the age, and the page
// then shows the age it refused, not the 20 it was filled with; the user
// types an age (the one shown at first, too), and the next 确定 sends it
// with the nickname.
TEST_F(OwnProfile, AProfileRefusedForAFieldThatCameWhileOpenShowsIt) {
  BoxRecorder boxes;
  ScopedTestClock& clock = UseTestClock();
  const std::string user = "20011";
  site.xmpp.AddAccount(user, "pw");
  fakes::FakeXmppService::VCard card;
  card.nick = U8(u8"小红");
  card.icon = 5;
  card.age = 0;
  site.xmpp.SetVCard(user, card);
  site.xmpp.HoldAnswers(user, "vcard-temp");
  ASSERT_TRUE(LogInOnClock(clock, user.c_str(), "pw", [] { return true; }));
  ASSERT_TRUE(site.xmpp.WaitForHeld(user, "vcard-temp"));
  std::string shownFirst, shownAtRefusal;
  const bool ended = OkSettings([&](CSettingDlg& settings) {
    CSettingPage& page = *settings.Page(0);
    shownFirst = page.GetDlgItemTextString(CUserInfoDlg::IDC_AGE);
    site.xmpp.ReleaseAnswers(user, "vcard-temp");
    EXPECT_TRUE(testsupport::AdvanceUntil(
        clock.clock(),
        [&] {
          PumpUiEvents();
          return g_user_record.Nick == "小红";
        },
        10, 2000));
    page.SetDlgItemText(CUserInfoDlg::IDC_NICK, "新名字");
    settings.OnOK();
    EXPECT_FALSE(settings.IsEnded());
    EXPECT_TRUE(boxes.Has("年龄必须为1~99之间的数"));
    shownAtRefusal = page.GetDlgItemTextString(CUserInfoDlg::IDC_AGE);
    page.SetDlgItemText(CUserInfoDlg::IDC_AGE, shownFirst.c_str());
  });
  EXPECT_EQ(shownFirst, "20");
  EXPECT_EQ(shownAtRefusal, "0");
  EXPECT_TRUE(ended) << (boxes.boxes.empty() ? "" : boxes.boxes.back().text);
  SyncAs(user, "saved");
  fakes::FakeXmppService::VCard stored;
  ASSERT_TRUE(site.xmpp.GetVCard(user, &stored));
  EXPECT_EQ(stored.nick, U8(u8"新名字"));
  EXPECT_EQ(stored.age, 20);
  EXPECT_EQ(stored.icon, 5);
  EXPECT_EQ(Panel().GetNickName(), "新名字");
}

}  // namespace

namespace {

// The question read of the login is held; the user sets a question and an
// answer on the verification page meanwhile, then the read's answer comes,
// as the service gave it before the page's request (the question it held
// then), or its error. The question the user set stays the account's: the
// record keeps it, the page shows it next time, and an answer changed there
// goes out with it, not with the question the read brought.
TEST_F(OwnProfile, AQuestionReadAnsweredAfterThePageSetOneKeepsTheUsers) {
  BoxRecorder boxes;
  ServiceQuestions questions(site.xmpp);
  int round = 0;
  for (bool readFails : {false, true}) {
    SCOPED_TRACE(readFails ? "the read fails" : "the read answers");
    const std::string user = "4000" + std::to_string(++round);
    site.xmpp.AddAccount(user, "pw");
    questions.Set(user, U8(u8"你的小学"), U8(u8"实验小学"));
    site.xmpp.HoldAnswers(user, "mur:protect:subscribe");
    ASSERT_NO_FATAL_FAILURE(LogIn(user.c_str(), "pw"));
    ASSERT_TRUE(site.xmpp.WaitForHeld(user, "mur:protect:subscribe"));
    EXPECT_TRUE(OkSettings([&](CSettingDlg& settings) {
      auto* page = dynamic_cast<CValidateInfoDlg*>(settings.Page(1));
      ASSERT_NE(page, nullptr);
      page->CheckDlgButton(CValidateInfoDlg::IDC_TYPE1, 0);
      page->CheckDlgButton(CValidateInfoDlg::IDC_TYPE3, 1);
      page->OnTypeClicked();
      page->SetDlgItemText(CValidateInfoDlg::IDC_QUESTION, "你的生日");
      page->SetDlgItemText(CValidateInfoDlg::IDC_ANSWER, "五月");
    }));
    SyncAs(user, "question-set-" + user);
    ASSERT_EQ(questions.Of(user), std::make_pair(std::string(U8(u8"你的生日")), std::string(U8(u8"五月"))));
    g_xmpp_client.Parse(xmpptest::Xml(
        readFails ? std::string("<iq type='error' id='late-read' from='mur'><query xmlns='mur:protect:subscribe'/>"
                                "<error code='500'>Internal</error></iq>")
                  : std::string(U8(u8"<iq type='result' id='late-read' from='mur'><query xmlns='mur:protect:subscribe'>"
                                   u8"<subscribehint>你的小学</subscribehint><subscribepass>实验小学</subscribepass>"
                                   u8"</query></iq>"))));
    PumpUiEvents();
    EXPECT_EQ(g_user_record.SubscribeHint, "你的生日");
    EXPECT_EQ(g_user_record.SubscribePass, "五月");

    std::string shown;
    EXPECT_TRUE(OkSettings([&](CSettingDlg& settings) {
      shown = settings.Page(1)->GetDlgItemTextString(CValidateInfoDlg::IDC_QUESTION);
      settings.Page(1)->SetDlgItemText(CValidateInfoDlg::IDC_ANSWER, "六月");
    })) << (boxes.boxes.empty() ? "" : boxes.boxes.back().text);
    EXPECT_EQ(shown, "你的生日");
    SyncAs(user, "answer-set-" + user);
    EXPECT_EQ(questions.Of(user), std::make_pair(std::string(U8(u8"你的生日")), std::string(U8(u8"六月"))));
    ASSERT_NO_FATAL_FAILURE(LogOffAndWait(user));
  }
}

}  // namespace

namespace {

// An avatar upload answered while the own vCard was not known, its debt
// paid when the vCard came (in the same session, or at the next login);
// then the personal-information page changes the age: the vCard it sends
// keeps the photo number the debt published, so that the contacts still
// fetch the new photo.
TEST_F(OwnProfile, AProfileChangeAfterAnOwedAvatarKeepsItsPhotoNumber) {
  BoxRecorder boxes;
  ScopedTestClock& clock = UseTestClock();
  int round = 0;
  for (bool nextLogin : {false, true}) {
    SCOPED_TRACE(nextLogin ? "paid at the next login" : "paid in the session");
    const std::string user = "5000" + std::to_string(++round);
    site.xmpp.AddAccount(user, "pw");
    fakes::FakeXmppService::VCard card;
    card.nick = U8(u8"小红");
    card.icon = 5;
    card.age = 25;
    card.pic = 3;
    site.xmpp.SetVCard(user, card);
    site.xmpp.HoldAnswers(user, "vcard-temp");
    ASSERT_TRUE(LogInOnClock(clock, user.c_str(), "pw", [] { return true; }));
    ASSERT_TRUE(site.xmpp.WaitForHeld(user, "vcard-temp"));
    clock.Advance(Session::kOwnVcardWaitMs);
    ASSERT_TRUE(PumpUiUntil([&] { return !Presences(user).empty(); }, testsupport::kLongWaitMs));
    session->OnPortrait("ok");
    SyncAs(user, "uploaded-" + user);
    if (nextLogin) {
      ASSERT_NO_FATAL_FAILURE(LogOffAndWait(user));
      site.xmpp.ReleaseAnswers(user, "vcard-temp");
      ASSERT_TRUE(LogInOnClock(clock, user.c_str(), "pw", [&] { return Panel().GetNickName() == "小红"; }));
    } else {
      ASSERT_EQ(site.xmpp.ReleaseAnswers(user, "vcard-temp"), 1);
      ASSERT_TRUE(InPanel(clock, [&] { return Panel().GetNickName() == "小红"; }));
    }
    SyncAs(user, "paid-" + user);
    fakes::FakeXmppService::VCard stored;
    ASSERT_TRUE(site.xmpp.GetVCard(user, &stored));
    ASSERT_EQ(stored.pic, 4);

    EXPECT_TRUE(OkSettings([&](CSettingDlg& settings) {
      settings.Page(0)->SetDlgItemText(CUserInfoDlg::IDC_AGE, "30");
    })) << (boxes.boxes.empty() ? "" : boxes.boxes.back().text);
    SyncAs(user, "age-" + user);
    ASSERT_TRUE(site.xmpp.GetVCard(user, &stored));
    EXPECT_EQ(stored.age, 30);
    EXPECT_EQ(stored.icon, 5);
    EXPECT_EQ(stored.pic, 4) << "the photo number went back";
    ASSERT_NO_FATAL_FAILURE(LogOffAndWait(user));
  }
}

}  // namespace

namespace {

// A signature committed on the panel, then the age changed on the
// personal-information page: the vCard the page sends keeps the new
// signature, and a later login shows it.
TEST_F(OwnProfile, AProfileChangeAfterANewSignatureKeepsIt) {
  BoxRecorder boxes;
  fakes::FakeXmppService::VCard first;
  first.nick = U8(u8"小明");
  first.sign = kFirstSign;
  first.icon = 7;
  first.age = 33;
  site.xmpp.SetVCard("10001", first);
  ASSERT_NO_FATAL_FAILURE(LogIn("10001", "secret"));
  ASSERT_TRUE(PumpUiUntil([&] { return Panel().GetSignature() == "A的签名"; }, testsupport::kLongWaitMs));
  Panel().OpenSignatureEditor();
  Panel().SignatureEditor()->SetWindowText("新签名");
  Panel().CommitSignature();
  SyncAs("10001", "signed");
  fakes::FakeXmppService::VCard stored;
  ASSERT_TRUE(site.xmpp.GetVCard("10001", &stored));
  ASSERT_EQ(stored.sign, U8(u8"新签名"));
  EXPECT_TRUE(OkSettings([&](CSettingDlg& settings) {
    settings.Page(0)->SetDlgItemText(CUserInfoDlg::IDC_AGE, "34");
  })) << (boxes.boxes.empty() ? "" : boxes.boxes.back().text);
  SyncAs("10001", "aged");
  ASSERT_TRUE(site.xmpp.GetVCard("10001", &stored));
  EXPECT_EQ(stored.age, 34);
  EXPECT_EQ(stored.sign, U8(u8"新签名")) << "the signature went back";
  EXPECT_EQ(stored.icon, 7);
  EXPECT_EQ(Panel().GetSignature(), "新签名");
}

}  // namespace

namespace {

// 设置 opened after 脱机 shows the question the session before was told;
// the user types a new answer, then 上线 logs in again and the question's
// read fails, so the session knows no question. 确定 does not drop the
// answer without a word, nor refuse it for a question the page still
// shows: it asks for the question ("请设置问题!") with the question box as
// it checked it (empty), and the question typed again goes out with the
// new answer.
TEST_F(OwnProfile, AnAnswerTypedForAQuestionTheSessionNoLongerKnowsAsksForIt) {
  BoxRecorder boxes([](const MessageBoxRequest&) { return IDYES; });
  ServiceQuestions questions(site.xmpp);
  int round = 0;
  for (int storedType : {1, 3}) {
    SCOPED_TRACE("config.db type " + std::to_string(storedType));
    const std::string user = "6000" + std::to_string(++round);
    site.xmpp.AddAccount(user, "pw");
    questions.Set(user, U8(u8"你的小学"), U8(u8"实验小学"));
    {
      CConfigDB db;
      ASSERT_TRUE(db.Open(user.c_str()));
      ASSERT_TRUE(db.SetInt("ValidateType", storedType));
      db.Close();
    }
    ASSERT_NO_FATAL_FAILURE(LogIn(user.c_str(), "pw"));
    ASSERT_TRUE(PumpUiUntil([&] { return g_user_record.SubscribeHint == "你的小学"; }, testsupport::kLongWaitMs));
    Panel().RunCommand(ID_STATUS_OFFLINE);
    ASSERT_TRUE(site.xmpp.WaitForGone(user));
    PumpUiEvents();
    questions.Fail(user);
    boxes.boxes.clear();

    std::string shownAtOpening, shownAtRefusal;
    bool refused = false;
    const bool ended = OkSettings([&](CSettingDlg& settings) {
      CSettingPage& page = *settings.Page(1);
      shownAtOpening = page.GetDlgItemTextString(CValidateInfoDlg::IDC_QUESTION);
      page.SetDlgItemText(CValidateInfoDlg::IDC_ANSWER, "新答案");
      Panel().RunCommand(ID_STATUS_ONLINE);
      ASSERT_TRUE(LoggedIn());
      settings.OnOK();
      refused = !settings.IsEnded();
      if (!refused) return;
      shownAtRefusal = page.GetDlgItemTextString(CValidateInfoDlg::IDC_QUESTION);
      page.SetDlgItemText(CValidateInfoDlg::IDC_QUESTION, "你的小学");
    });
    EXPECT_EQ(shownAtOpening, "你的小学");
    EXPECT_TRUE(refused) << "the new answer was dropped without a word";
    EXPECT_TRUE(boxes.Has("请设置问题!"));
    EXPECT_EQ(shownAtRefusal, "");
    EXPECT_TRUE(ended) << (boxes.boxes.empty() ? "" : boxes.boxes.back().text);
    SyncAs(user, "answer-" + user);
    EXPECT_EQ(questions.Of(user), std::make_pair(std::string(U8(u8"你的小学")), std::string(U8(u8"新答案"))));
    EXPECT_EQ(g_user_record.ValidateType, 3);
    ASSERT_NO_FATAL_FAILURE(LogOffAndWait(user));
  }
}

}  // namespace
