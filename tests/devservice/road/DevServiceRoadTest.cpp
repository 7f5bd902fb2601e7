// The program's main window against the development service, as
// scripts/run.sh runs them: the verification question chosen on the
// settings page is there again after the service was stopped and started
// on the same state file (the page shows it, not an empty question under
// "需要正确回答问题"); an invisible login shows the contacts who are online;
// a friend request nobody answered slides in at each login.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/contacts/ContactDlg.h"
#include "app/contacts/settings/GeneralPages.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/contacts/settings/SettingsFlow.h"
#include "app/program/ProgramBinding.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/Session.h"
#include "app/session/ShellHelpers.h"
#include "app/shell/FunctionVessel.h"
#include "app/shell/LoginWnd.h"
#include "app/shell/MurmoraDlg.h"
#include "app/shell/TitleBox.h"
#include "app/store/Records.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "core/ServiceConfig.h"
#include "platform/Path.h"
#include "tests/fakes/FakeNet.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/support/TestSupport.h"
#include "tools/devservice/DevService.h"

namespace {

using mainwndtest::BoxRecorder;

class DevServiceRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    config.roomTalkSeconds = 0;
    config.stateFile = state.File("devservice.state");
    StartService();
    contacts::InstallContactPanel(&g_xmpp_client);
    BuildShellGlobals();
    SetDataFolder(dir.path());
    SetSystemTrayPresence(1);
    session = std::make_unique<Session>(GetDataFolder());
    dlg = std::make_unique<CMurmoraDlg>(*session);
    program::BindMainWindow(dlg.get(), session.get());
    ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
    dlg->MoveWindow(100, 100, 280, 560);
    dlg->ShowWindow(SW_SHOW);
    PumpUiEvents();
    settings::InstallSettingsDialog(&g_xmpp_client);
  }
  void TearDown() override {
    settings::InstallSettingsDialog(nullptr);
    dlg->DetachAll();
    dlg.reset();
    session.reset();
    program::BindMainWindow(nullptr, nullptr);
    SetSystemTrayPresence(-1);
    DestroyShellGlobals();
    neighbours::Reset();
    service.reset();
    SetServiceConfig(saved);
  }
  // A run of the service on the state file; the program looks for it where
  // murmora.conf would say.
  void StartService() {
    service = std::make_unique<devservice::DevService>(config, [](const std::string&) {});
    std::string error;
    ASSERT_TRUE(service->Start(&error)) << error;
    ServiceConfig c = saved;
    c.allocHost = "127.0.0.1";
    c.allocTcpPort = service->AllocTcpPort();
    SetServiceConfig(c);
  }
  void LogIn(bool invisible) {
    CLogginDlg& form = dlg->GetLoginPage()->Form();
    form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "100100");
    form.SetDlgItemText(IDC_LOGIN_PASSWORD, "demo1234");
    // Typing a number resets the check boxes: the box is set after it.
    auto* box = dynamic_cast<CButton*>(form.GetDlgItem(IDC_LOGIN_INVISIBLE));
    ASSERT_NE(box, nullptr);
    box->SetCheck(invisible ? 1 : 0);
    form.OnOK();
    ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->IsWindowVisible() && session->RosterLoaded(); },
                            testsupport::kLongWaitMs));
  }
  std::string ContactsTitle() {
    auto* panel = dynamic_cast<CContactDlg*>(neighbours::MainWindow().ContactPanel().GetWnd());
    return panel ? panel->PaneTitleText(0) : "(no contact panel)";
  }
  // The settings dialog on the verification page.
  CValidateInfoDlg* VerificationPage(CSettingDlg& settings) {
    EXPECT_TRUE(settings.Create(CSettingDlg::IDD));
    settings.ShowWindow(SW_SHOW);
    settings.SendMessage(settings::kPages[1].buttonMessage, 0, 0);
    auto* page = dynamic_cast<CValidateInfoDlg*>(settings.Page(1));
    EXPECT_NE(page, nullptr);
    return page;
  }

  // The showing slide-in box that tells of 100960's request, or null.
  CTitleBox* RequestBox() {
    for (int slot = 1; slot <= 5; ++slot) {
      CTitleBox* box = dlg->NoticeSlot(slot);
      if (box && box->m_hWnd && box->IsWindowVisible() && box->View().m_peer.Partial() == "100960@mur") return box;
    }
    return nullptr;
  }
  void HideBoxes() {
    for (int slot = 1; slot <= 5; ++slot)
      if (CTitleBox* box = dlg->NoticeSlot(slot); box && box->m_hWnd) box->OnCancel();
  }
  // Pending entries of 100960's request (a service item).
  int RequestEntries() {
    int n = 0;
    const CPendingMsgList& pending = session->Pending();
    for (int i = 0; i < pending.GetCount(); ++i)
      if (pending.GetJidAt(i).Partial() == "100960@mur" && pending.GetTypeAt(i) == kRegistryService) ++n;
    return n;
  }

  ServiceConfig saved = GetServiceConfig();
  testsupport::TempDir state;
  devservice::DevConfig config;
  std::unique_ptr<devservice::DevService> service;
  testsupport::TempDir dir;
  std::unique_ptr<Session> session;
  std::unique_ptr<CMurmoraDlg> dlg;
};

TEST_F(DevServiceRoad, TheVerificationQuestionIsThereAfterTheServiceStartedAgain) {
  LogIn(false);
  {
    BoxRecorder boxes;
    CSettingDlg settings;
    CValidateInfoDlg* page = VerificationPage(settings);
    ASSERT_NE(page, nullptr);
    for (int id : {CValidateInfoDlg::IDC_TYPE0, CValidateInfoDlg::IDC_TYPE1, CValidateInfoDlg::IDC_TYPE2})
      page->CheckDlgButton(id, 0);
    page->CheckDlgButton(CValidateInfoDlg::IDC_TYPE3, 1);
    page->OnTypeClicked();
    page->SetDlgItemText(CValidateInfoDlg::IDC_QUESTION, "我的猫叫什么？");
    page->SetDlgItemText(CValidateInfoDlg::IDC_ANSWER, "花花");
    EXPECT_EQ(page->ValidateAndSave(), 0);
    EXPECT_TRUE(boxes.boxes.empty());
    settings.DestroyWindow();
  }
  ASSERT_TRUE(testsupport::WaitFor([&] {
    std::string text;
    ReadWholeFile(config.stateFile, &text);
    return text.find(fakes::U8(u8"question=我的猫叫什么？&answer=花花")) != std::string::npos;
  }));

  // The service stops and starts again on its state file; the user logs in
  // again, and the service's answer brings the question back.
  dlg->Logoff(0);
  ASSERT_TRUE(service->xmpp().WaitForGone("100100"));
  g_user_record.SubscribeHint.clear();
  g_user_record.SubscribePass.clear();
  service.reset();
  StartService();
  LogIn(false);
  ASSERT_TRUE(PumpUiUntil([&] { return g_user_record.SubscribeHint == "我的猫叫什么？"; }, testsupport::kLongWaitMs));
  EXPECT_EQ(g_user_record.SubscribePass, "花花");
  EXPECT_EQ(g_user_record.ValidateType, 3);
  CSettingDlg settings;
  CValidateInfoDlg* page = VerificationPage(settings);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->IsDlgButtonChecked(CValidateInfoDlg::IDC_TYPE3));
  EXPECT_EQ(page->GetDlgItemTextString(CValidateInfoDlg::IDC_QUESTION), "我的猫叫什么？");
  EXPECT_EQ(page->GetDlgItemTextString(CValidateInfoDlg::IDC_ANSWER), "花花");
  PumpUiEvents();
  mainwndtest::SavePicture(settings, "devservice/verification-kept");
  settings.DestroyWindow();
}

// 100960's friend request, left unanswered, comes again with the next
// login, and after the service started again on its state file: it slides
// in each time (no tray on this desktop) and waits in the pending list.
// The state file says the past was delivered, so that the login's few
// items (the greeting, the request, the invitation) each have a box.
TEST_F(DevServiceRoad, AFriendRequestNobodyAnsweredSlidesInAtEachLogin) {
  // Started again where it listened (the program looks there).
  service.reset();
  std::string kept;
  ASSERT_TRUE(ReadWholeFile(config.stateFile, &kept));
  ASSERT_TRUE(testsupport::WriteFile(config.stateFile, kept + "delivered past of 100100\n"));
  StartService();
  SetSystemTrayPresence(0);
  for (int login = 0; login < 3; ++login) {
    SCOPED_TRACE(login);
    if (login) {
      dlg->Logoff(0);
      ASSERT_TRUE(service->xmpp().WaitForGone("100100"));
      HideBoxes();
      ASSERT_EQ(RequestEntries(), 0);
      if (login == 2) {
        service.reset();
        StartService();
      }
    }
    LogIn(false);
    ASSERT_TRUE(PumpUiUntil([&] { return RequestBox() && RequestEntries() == 1; }, testsupport::kLongWaitMs))
        << RequestEntries();
  }
  CTitleBox* box = RequestBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetWindowTextString(), "系统消息");
  PumpUiEvents();
  mainwndtest::SavePicture(*box, "devservice/request-again");
}

TEST_F(DevServiceRoad, AnInvisibleLoginShowsTheContactsWhoAreOnline) {
  LogIn(true);
  // 小雅, 阿明 and 刘洋 are online among the ten.
  ASSERT_TRUE(PumpUiUntil([&] { return ContactsTitle() == "  我的联系人(3/10)"; }, testsupport::kLongWaitMs))
      << ContactsTitle();
  EXPECT_EQ(dlg->GetTopPanel()->GetShowState(), 6);
  PumpUiEvents();
  mainwndtest::SavePicture(*dlg, "devservice/invisible-login");
}

}  // namespace
