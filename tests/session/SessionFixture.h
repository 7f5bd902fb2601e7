// A session on its own: the program's globals, a recording main window,
// chat windows that record their calls, and the work the session posts kept
// until the test runs it. No QApplication.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/session/Globals.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/Session.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/support/RecordingChatViews.h"
#include "tests/support/TestSupport.h"

namespace sessiontest {

using testsupport::RecordingView;

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::BuildLoggedInGlobals(dir.path());
    g_user_record.SubMsgPromptType = 1;
    neighbours::SetChatWindowFactory([this](const CJabberID& peer, int kind, int, int, CWnd*) -> IMessageView* {
      return testsupport::MakeRecordingView(made, peer, kind);
    });
    SetSoundPlayer([this](const std::string& path, DWORD) {
      if (!path.empty()) sounds.push_back(path);
      return true;
    });
    session = std::make_unique<Session>(GetDataFolder());
    // The chat windows ask the session, as in the program.
    neighbours::SetChatHost(session.get());
    session->Attach(nullptr, [this](std::function<void()> task) { posted.push_back(std::move(task)); });
  }
  void TearDown() override {
    session->Detach();
    session.reset();
    made.clear();
    neighbours::Reset();
    SetSoundPlayer({});
    DestroyShellGlobals();
  }
  // Runs what the session posted, in order, until nothing is left.
  void RunPosted() {
    while (!posted.empty()) {
      auto task = std::move(posted.front());
      posted.erase(posted.begin());
      task();
    }
  }
  void Message(const char* from, const char* body, const char* cc = "") {
    session->OnMessage(ReceivedMessage{.from = from, .cc = cc, .subtype = IKS_TYPE_CHAT, .body = body});
  }

  testsupport::TempDir dir;
  testsupport::RecordingMainWindow main;
  std::unique_ptr<Session> session;
  std::vector<std::unique_ptr<RecordingView>> made;
  std::vector<std::string> sounds;
  std::vector<std::function<void()>> posted;
};

}  // namespace sessiontest
