// What a content page's actions reach through the program's binding, in a
// logged-in session with the real main window and chat windows: the
// session's facts, a chat opened from the picker (registered, its waiting
// messages read, the tray calm), a group window made once, a forwarded page
// sent to the service and its record stored.
#include <gtest/gtest.h>

#include <algorithm>

#include <QTest>

#include "app/cms/window/CmsHost.h"
#include "app/contacts/ContactPicker.h"
#include "app/program/CmsProgramHost.h"
#include "app/session/Globals.h"
#include "app/session/PendingMsgList.h"
#include "app/store/RecordDB.h"
#include "tests/chatservice/ChatServiceWindow.h"

using namespace mainwndtest;

namespace {

class CmsBinding : public chatservicetest::ChatServiceWindow {
 protected:
  void SetUp() override {
    ChatServiceWindow::SetUp();
    RegisterCmsWindows();
  }
  void TearDown() override {
    ChatServiceWindow::TearDown();
    UnregisterCmsWindows();
  }
  IMessageView* Shown(const CJabberID& jid, int kind) {
    IMessageView* view = nullptr;
    PumpUiUntil([&] { return (view = session->WindowList()->Find(jid, kind, 1)) && view->IsShown(); }, 10000);
    return view;
  }
};

}  // namespace

TEST_F(CmsBinding, PageActionsReachTheSessionsWindowsServiceAndStore) {
  BoxRecorder boxes;
  site.xmpp.AddAccount("10003", "pw3");
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));

  CCmsSession* session = CmsSession();
  EXPECT_EQ(session->MurState(), 2);
  EXPECT_EQ(session->OwnJid(), g_jid.Full());
  std::string host;
  int port = 0;
  EXPECT_TRUE(session->CmsServer(host, port));
  EXPECT_EQ(host + ":" + std::to_string(port), "127.0.0.1:7600");

  // A message waits; the chat opened from the picker reads it and calms the
  // tray.
  g_user_record.MsgPromptType = 1;
  g_user_record.SubMsgPromptType = 0;
  ASSERT_TRUE(site.xmpp.PushTo("10001", "<message from='10002@mur/win' to='10001@mur/win' type='chat'>"
                                        "<body>ping</body></message>"));
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() == 1 && dlg->IsBlinking(); }, 10000));
  CmsPeers()->OpenChat("10002@mur", true);
  IMessageView* chat = Shown(CJabberID("10002@mur"), 6);
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(dlg->PendingCount(), 0);
  EXPECT_FALSE(dlg->IsBlinking());
  // Asked again, the same window comes forward.
  CmsPeers()->OpenChat("10002@mur", false);
  PumpUiEvents();
  EXPECT_EQ(this->session->WindowList()->Find(CJabberID("10002@mur"), kRegistryChat, 1), chat);

  // A group of two: one window, found again in any order.
  CmsPeers()->OpenGroupChat({"10002@mur", "10003@mur"});
  IMessageView* group = nullptr;
  ASSERT_TRUE(PumpUiUntil([&] {
    group = this->session->WindowList()->FindGroup({CJabberID("10003@mur"), CJabberID("10002@mur")});
    return group && group->IsShown();
  }, 10000));
  CmsPeers()->OpenGroupChat({"10003@mur", "10002@mur"});
  PumpUiEvents();
  EXPECT_EQ(this->session->WindowList()->FindGroup({CJabberID("10002@mur"), CJabberID("10003@mur")}), group);

  // A page forwarded to a friend goes out with its address and is stored.
  EXPECT_TRUE(CmsPeers()->SendChatMessage(g_jid.Full(), "10002@mur", "", "看看这个页面", "cms/page/42"));
  ASSERT_TRUE(PumpUiUntil([&] {
    for (const std::string& s : site.xmpp.Stanzas("10001"))
      if (s.find(U8(u8"看看这个页面")) != std::string::npos && s.find("cms/page/42") != std::string::npos)
        return true;
    return false;
  }, 10000));
  ChatMessageRecord record;
  record.Sender = g_jid;
  record.Receiver = CJabberID("10002@mur");
  record.Type = kRecordTypeChat;
  record.Flag = kRecordFlagOwn;
  record.Message = "看看这个页面";
  FormatNowStamp(record.SendDate);
  EXPECT_TRUE(CmsPeers()->StoreChatRecord(record));
  CRecordDB db;
  ASSERT_TRUE(db.Open("10001", nullptr));
  std::vector<int> ids;
  db.ListByFlagType(ids, kRecordFlagOwn, kRecordTypeChat);
  bool stored = false;
  for (int id : ids) {
    ChatMessageRecord r;
    stored = stored || (db.GetChatRecord(id, r) && r.Message == "看看这个页面" && r.Receiver.Partial() == "10002@mur");
  }
  EXPECT_TRUE(stored);
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}

TEST_F(CmsBinding, ThePickerDrawsTheProgramsFacesAndItsEnterCalmsTheTray) {
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  g_user_record.MsgPromptType = 1;
  g_user_record.SubMsgPromptType = 0;
  ASSERT_TRUE(site.xmpp.PushTo("10001", "<message from='10002@mur/win' to='10001@mur/win' type='chat'>"
                                        "<body>ping</body></message>"));
  ASSERT_TRUE(PumpUiUntil([&] { return dlg->PendingCount() == 1 && dlg->IsBlinking(); }, 10000));

  // A page's recipients are picked: Enter on the waiting contact opens its
  // chat, which reads the message, and the tray stops.
  bool picked = false;
  SetModalHook([&](CDialog& d) {
    auto* picker = dynamic_cast<CContactListDlg*>(&d);
    if (!picker) return;
    CTagTreeWnd* tree = picker->Tree();
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    HTREEITEM line = tree->Model().FindItemByData(nullptr, roster->GetID(roster->Find("10002@mur", 0)));
    if (!line || !QTest::qWaitForWindowExposed(picker)) {
      ADD_FAILURE() << "the picker shows the contact";
      picker->EndDialog(IDCANCEL);
      return;
    }
    tree->EnsureVisible(line);
    SavePicture(*picker, "cms_contact_picker");
    tree->SelectItem(line);
    tree->SetFocus();
    PumpUiEvents();
    QTest::keyClick(picker->windowHandle(), Qt::Key_Return);
    picked = true;
    picker->EndDialog(IDCANCEL);
  });
  std::vector<std::string> jids;
  EXPECT_FALSE(CmsPeers()->PickContacts(20, jids));
  SetModalHook(nullptr);
  ASSERT_TRUE(picked);
  EXPECT_NE(Shown(CJabberID("10002@mur"), kRegistryChat), nullptr);
  EXPECT_EQ(dlg->PendingCount(), 0);
  EXPECT_FALSE(dlg->IsBlinking());
}
