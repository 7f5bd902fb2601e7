// The program's wiring as main() builds it: Program registers every window
// folder and MainWindowBinding binds one main window, and both undo it. A
// registration dropped from either would leave a row of the table empty.
// One test: Program owns the window layer's runtime for its lifetime.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/chat/ChatWindows.h"
#include "app/chat/MessageView.h"
#include "app/chat/AttachmentTransfers.h"
#include "app/chat/history/ChatRecordDlg.h"
#include "app/cms/window/CmsHost.h"
#include "app/cms/window/CmsPage.h"
#include "app/contacts/ContactDlg.h"
#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/program/Program.h"
#include "app/session/Globals.h"
#include "app/session/MediaLibraries.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PasswordEdit.h"
#include "app/session/ShellHelpers.h"
#include "app/shell/FunctionVessel.h"
#include "app/shell/LoginWnd.h"
#include "app/session/Session.h"
#include "app/shell/MurmoraDlg.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "core/ServiceConfig.h"
#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/xmpp/FakeXmppService.h"
#include "tests/support/TestSupport.h"
#include "tests/support/qt/QtTestEnv.h"

namespace {

// The program makes the window layer's runtime and the dialogs' skin itself.
[[maybe_unused]] ::testing::Environment* const g_env =
    testsupport::AddQtTestEnvironment({.name = "program_wiring_tests", .uiRuntime = false, .dialogSkin = false});

// The nested blocks set the order of the test: the fake servers and the data folder outlive
// Program, Program outlives the session and the dialog, and these outlive the binding. What each
// one undoes is checked just after its block closes, while the objects around it still stand.
TEST(ProgramWiring, EveryFolderIsRegisteredAndOneMainWindowBoundThenAllUndone) {
  fakes::FakeAllocator alloc;
  fakes::FakeXmppService xmpp;
  fakes::AllocAnswer answer;
  // The allocator's answer carries the address of the fake chat server, so that server has to
  // exist before the answer is filled in. The login below reaches it by way of the allocator.
  answer.xmppServer = xmpp.Address();
  answer.nevaroIp = "";
  alloc.SetAnswer(answer);
  // The service configuration is shared by the whole process, so a copy is kept here and put back
  // as the last step.
  const ServiceConfig saved = GetServiceConfig();
  ServiceConfig config = saved;
  config.allocHost = "127.0.0.1";
  config.allocTcpPort = alloc.tcpPort();
  SetServiceConfig(config);
  // The account has to exist before the form is submitted. The number and password are the ones
  // typed into the login page further down.
  xmpp.AddAccount("10001", "secret");
  fakes::FakeXmppService::VCard me;
  me.nick = "me";
  xmpp.SetVCard("10001", me);
  // The one friend, 10002@mur, is the contact for whom a chat window is opened after login.
  xmpp.SetRoster("10001", {{"10002@mur", "friend", "friends"}}, 1);
  // Declared outside the block, so the folder is removed only after Program and the session that
  // uses it are gone.
  testsupport::TempDir dir;
  {
    program::Program program;
    // This must come before the session is made, because the session is given GetDataFolder() in
    // its constructor.
    SetDataFolder(dir.path());
    SetSystemTrayPresence(1);
    // What Program registers, asked of the registration point.
    const struct {
      const char* what;
      bool registered;
    } made[] = {
        {"the password edit", dynamic_cast<CPasswordEdit*>(std::unique_ptr<CWnd>(neighbours::MakePasswordEdit()).get()) != nullptr},
        {"the settings dialog", neighbours::MakeSettingsDialog() != nullptr},
        {"the search criteria", neighbours::MakeSearchCriteria() != nullptr},
        {"the search results", neighbours::MakeSearchResults() != nullptr},
        {"the contact card", neighbours::MakeContactCard() != nullptr},
        {"the add-contact dialog", neighbours::MakeAddContactDialog() != nullptr},
        {"the delete-contact dialog", neighbours::MakeDeleteContactDialog() != nullptr},
        {"a room window's member pane", neighbours::MakeRoomViewPane() != nullptr},
    };
    // EXPECT keeps the loop going, so a single run names every registration that is absent.
    for (const auto& row : made) EXPECT_TRUE(row.registered) << row.what;

    // The session comes first because the dialog is built on a reference to it and must not
    // outlive it.
    auto session = std::make_unique<Session>(GetDataFolder());
    auto dlg = std::make_unique<CMurmoraDlg>(*session);
    {
      // The binding has a block of its own so that its destructor runs while the dialog and the
      // session still exist, and their addresses can be compared afterwards.
      program::MainWindowBinding binding(*dlg, *session, nullptr);
      // Identity is what counts here. The cast turns the dialog's pointer into its IMainWindow
      // part, so both sides are addresses of the same interface.
      EXPECT_EQ(&neighbours::MainWindow(), static_cast<IMainWindow*>(dlg.get()));
      // The chat windows and their transcripts ask the session: its store
      // and its one voice channel.
      EXPECT_EQ(&neighbours::ChatHost(), static_cast<IChatHost*>(session.get()));
      EXPECT_EQ(neighbours::ChatHost().Store(), &session->MessageStore());
      EXPECT_EQ(neighbours::ChatHost().VoiceChannelState(), &session->Voice());
      ASSERT_TRUE(dlg->Create(IDD_MURMORA_DIALOG));
      dlg->ShowWindow(SW_SHOW);
      CLogginDlg& form = dlg->GetLoginPage()->Form();
      form.SetDlgItemText(IDC_LOGIN_PLAIN_NUMBER, "10001");
      form.SetDlgItemText(IDC_LOGIN_PASSWORD, "secret");
      form.OnOK();
      // Login goes on through the event loop after OnOK returns, so events are pumped until the
      // top panel shows and the roster is loaded. Later rows need both, hence ASSERT.
      ASSERT_TRUE(PumpUiUntil([&] { return dlg->GetTopPanel()->IsWindowVisible() && session->RosterLoaded(); }, 10000));
      // The client being ready does not prove that the server has seen it come online, so the fake
      // is asked as well.
      ASSERT_TRUE(xmpp.WaitForAvailable("10001"));

      // What the logged-in main window reaches through them.
      IMainWindow& main = neighbours::MainWindow();
      IMessageView* chat = neighbours::CreateChatWindow(CJabberID("10002@mur"), kViewSingle, -1, -1, nullptr);
      // The history may come back null. The row below and the clean-up both test for that, so a
      // failed creation shows as one failed row and not as a crash.
      IChatHistory* history = neighbours::CreateChatHistory(nullptr);
      // The dynamic casts look behind each interface for the concrete window class, and a cast
      // from null gives null, which fails the row. The rows are worked out here, while the windows
      // are still open.
      const struct {
        const char* what;
        bool bound;
      } reached[] = {
          {"the password box of the login page", dynamic_cast<CPasswordEdit*>(form.GetDlgItem(IDC_LOGIN_PASSWORD)) != nullptr},
          {"the contact panel", dynamic_cast<CContactDlg*>(main.ContactPanel().GetWnd()) != nullptr},
          {"the room panel", dynamic_cast<CChatRoomDlg*>(main.RoomPanel().GetWnd()) != nullptr},
          {"the content page", dynamic_cast<CCmsPage*>(main.CmsPage().GetWnd()) != nullptr},
          {"a chat window", dynamic_cast<CMessageView*>(chat) != nullptr},
          {"the history window", history && dynamic_cast<CChatRecordDlg*>(history->GetWnd()) != nullptr},
          {"the content pages' session", CmsSession()->MurState() == 2 && CmsSession()->OwnJid() == g_jid.Full()},
          {"the session's media", media::Host().Attachments() != nullptr && media::Host().Play() != nullptr},
          {"the chat windows' connection", neighbours::ChatHost().ConnectionState() == 2},
      };
      for (const auto& row : reached) EXPECT_TRUE(row.bound) << row.what;
      // Both windows are closed and the event queue is run before the block ends, so work queued
      // by the closing still finds the binding in place.
      session->WindowList()->CloseAll();
      if (history) history->GetWnd()->DestroyWindow();
      PumpUiEvents();
    }
    // The binding let go of the window and the session.
    EXPECT_NE(&neighbours::MainWindow(), static_cast<IMainWindow*>(dlg.get()));
    // The accessors return references even with nothing bound, so the check is for a different
    // object. That object can still be asked, and answers null for the store and the voice
    // channel.
    EXPECT_NE(&neighbours::ChatHost(), static_cast<IChatHost*>(session.get()));
    EXPECT_EQ(neighbours::ChatHost().Store(), nullptr);
    EXPECT_EQ(neighbours::ChatHost().VoiceChannelState(), nullptr);
    EXPECT_EQ(media::Host().Attachments(), nullptr);
    // The dialog goes before the session it refers to, and both go before Program, which owns the
    // runtime their windows depend on.
    dlg.reset();
    session.reset();
    SetSystemTrayPresence(-1);
  }
  // Program took its registrations back.
  EXPECT_EQ(neighbours::MakeSettingsDialog(), nullptr);
  EXPECT_EQ(neighbours::MakeSearchCriteria(), nullptr);
  // The content pages' session can still be asked after Program is gone; its state has fallen from
  // the 2 seen after login to 0.
  EXPECT_EQ(CmsSession()->MurState(), 0);
  SetServiceConfig(saved);
}

}  // namespace
