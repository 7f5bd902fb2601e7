// The browser bound to the program's own clients, logged out.
#include <gtest/gtest.h>

#include "app/cms/window/CmsHost.h"
#include "app/program/CmsProgramHost.h"
#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/ui/Dialog.h"

namespace {

TEST(CmsProgramHost, AnswersFromTheProgramsClients) {
  ScopedShellGlobals globals;
  RegisterCmsWindows();
  CCmsSession* session = CmsSession();
  EXPECT_EQ(session->NevaroState(), 0);
  EXPECT_EQ(session->MurState(), 0);
  std::string host;
  int port = -1;
  EXPECT_FALSE(session->CmsServer(host, port));
  EXPECT_FALSE(session->IsServiceHost("evil.example"));
  int x = 0, y = 0;
  EXPECT_FALSE(session->Location(x, y));
  // The contact folder's picker: cancelled, it picks nobody; confirmed with
  // nobody ticked, it answers the empty choice.
  std::vector<std::string> jids;
  for (const int answer : {IDCANCEL, IDOK}) {
    SetModalHook([answer](CDialog& dlg) { dlg.EndDialog(answer); });
    EXPECT_EQ(CmsPeers()->PickContacts(2, jids), answer == IDOK);
    EXPECT_TRUE(jids.empty());
  }
  SetModalHook(nullptr);
  // No chat window joined the program: nothing opens, nothing breaks.
  CmsPeers()->OpenChat("12345@mur", false);
  CmsPeers()->OpenGroupChat({"1@mur", "2@mur"});
  // Logged out, a forwarded message neither goes out nor is stored, and the
  // page action hears so.
  EXPECT_FALSE(CmsPeers()->SendChatMessage("10001@mur/Zavi", "2@mur", "", "hi", "p"));
  ChatMessageRecord record;
  EXPECT_FALSE(CmsPeers()->StoreChatRecord(record));
  UnregisterCmsWindows();
  EXPECT_EQ(neighbours::CreateCmsPage(nullptr), nullptr);
}

}  // namespace
