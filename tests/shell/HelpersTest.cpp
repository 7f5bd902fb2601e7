// The common helpers on stores filled by injected stanzas, the contact flows
// with scripted dialogs, and the autostart entry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/ShellHelpers.h"
#include "app/ui/Services.h"
#include "app/ui/Wnd.h"
#include "platform/Path.h"
#include "tests/shell/RecordingNeighbours.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/support/TestSupport.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPIds.h"

namespace {

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A client whose stores hold two contacts, a room with a member, and a
// directory with a blog service, a hidden one and a content address.
struct HelpersTest : ::testing::Test {
  void SetUp() override {
    BuildShellGlobals();
    client.Parse(xmpptest::Xml(U8(
        u8"<iq type='set'><query xmlns='jabber:iq:roster'>"
        u8"<item jid='20002@mur' name='\u5f20\u4e09\u4e30\u5e08\u7236' subscription='both'/>"
        u8"<item jid='20003@mur' subscription='from'/>"
        u8"</query></iq>")));
    client.Parse(xmpptest::Xml(U8(
        u8"<iq type='result' from='conference.mur'><query xmlns='jabber:iq:browse'>"
        u8"<item jid='club@conference.mur' name='\u4ff1\u4e50\u90e8 (1/40)'/></query></iq>")));
    client.Parse(xmpptest::Xml(
        "<iq type='result' from='mur'><item xmlns='jabber:iq:browse'>"
        "<service type='robot' name='Blog' jid='20001@mur'><actions><action type='blog' "
        "url='http://blog/'/></actions></service>"
        "<service type='hidden' name='' jid='30000@mur'/>"
        "<service type='robot' name='News' jid='news.mur'><actions><action type='cms' "
        "url='http://cms/'/></actions></service>"
        "</item></iq>"));
    g_user_record.Nick.clear();
    g_user_record.Number = "10001";
    mainWindow.Create("", WS_POPUP, CRect(0, 0, 40, 40), nullptr, 0);
    main.handle = mainWindow.m_hWnd;
  }
  void TearDown() override {
    neighbours::Reset();
    mainWindow.DestroyWindow();
    DestroyShellGlobals();
    SetMessageBoxHandler({});
  }

  // The program's client, as the composition root builds it.
  CXMPPClient& client = g_xmpp_client;
  CWnd mainWindow;
  testsupport::RecordingMainWindow main;
};

TEST_F(HelpersTest, DisplayNamesAndTheFriendFlag) {
  ASSERT_EQ(client.GetRoster()->GetSize(), 2);
  struct Case {
    const char* jid;
    int max;
    std::string name;
    int notFriend;
  } cases[] = {
      {"", -1, "10001", 0},                           // the own JID: no nick, the number
      {"msn.mur", -1, "MSN", 0},
      {"qq.mur", -1, "QQ", 0},
      {"other.mur", -1, "系统信息", 0},
      {"20002@mur/win", -1, "张三丰师父", 0},
      {"20002@mur", 4, "张三", 0},                   // cut at 4 bytes
      {"20002@mur", 5, "张三", 0},                   // never half a character
      {"20003@mur", -1, "20003", 1},                  // subscription "from"
      {"club@conference.mur", -1, "俱乐部", 0},
      {"club@conference.mur/nick", -1, "nick", 0},
      {"20001@mur", -1, "Blog", 0},                   // the directory
      {"30000@mur", -1, "30000", 0},                  // directory item without name
      {"10000@mur", -1, "Zavi客服", 0},
      {"2000@mur", -1, "系统提醒", 0},
      {"12345@mur", -1, "12345", 1},
  };
  for (const Case& c : cases) {
    int flag = -1;
    EXPECT_EQ(GetDisplayName(c.jid, c.max, &flag), c.name) << c.jid;
    EXPECT_EQ(flag, c.notFriend) << c.jid;
  }
  EXPECT_EQ(JoinDisplayNames("20002@mur;;12345@mur;"), "张三丰师父;12345");
  EXPECT_EQ(JoinDisplayNames(""), "");

  main.handle = nullptr;  // no main window yet
  EXPECT_EQ(GetDisplayName("20002@mur"), "");
}

TEST_F(HelpersTest, LookUpsByIdAndTheServiceChecks) {
  EXPECT_EQ(GetJidTextById(g_id_community), "20001@mur");
  EXPECT_EQ(GetJidTextById(g_id_room), "club@conference.mur");
  const DWORD first = client.GetRoster()->GetID(0);
  EXPECT_EQ(GetJidTextById(first), "20002@mur");
  EXPECT_EQ(GetJidTextById(g_id_user - 1), "");
  EXPECT_EQ(GetDisplayNameById(first, 4), "张三");
  CJabberID jid;
  EXPECT_EQ(GetJidById(jid, g_id_community + 1), 1);
  EXPECT_EQ(jid.Full(), "30000@mur");
  EXPECT_EQ(GetJidById(jid, g_id_room), 0);  // rooms are not looked up here

  EXPECT_EQ(FindBlogService(jid), g_id_community);
  EXPECT_EQ(jid.Full(), "20001@mur");
  std::string address;
  EXPECT_EQ(FindCmsService(address), g_id_community + 2);
  EXPECT_EQ(address, "http://cms/");

  EXPECT_EQ(IsServiceMember("mur"), 1);
  EXPECT_EQ(IsServiceMember("20001@mur"), 1);  // action "blog"
  EXPECT_EQ(IsServiceMember("30000@mur"), 1);  // type "hidden"
  EXPECT_EQ(IsServiceMember("news.mur"), 0);
  EXPECT_EQ(IsServiceMember("2000@mur"), 0);   // the directory decides
  // An empty directory: the program's own rule.
  DestroyShellGlobals();
  BuildShellGlobals();
  EXPECT_EQ(IsServiceMember("2000@mur"), 1);
  EXPECT_EQ(IsServiceMember("20001@mur"), 1);
  EXPECT_EQ(IsServiceMember("20002@mur"), 0);

  MessageRecord r;
  r.Sender = "1@mur/a";
  r.CC = " 2@mur ; ;3 @mur;";
  std::vector<CJabberID> members;
  SplitGroupMembers(r, members);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].Full(), "1@mur/a");
  EXPECT_EQ(members[1].Full(), "2@mur");
  EXPECT_EQ(members[2].Full(), "3@mur");

  g_user_record.AutoRevertContents = {"a", "b"};
  SetAutoReplyIndex(1);
  EXPECT_EQ(GetAutoReplyText(), "b");
  SetAutoReplyIndex(2);
  EXPECT_EQ(GetAutoReplyText(), "");
  SetAutoReplyIndex(-1);
}

namespace {
// What an add-contact dialog saw, kept when AddContact has freed it.
struct SeenDialog {
  shelltest::ScriptedAddContactDialog::Fields seen;
  int mode = -1;
  bool placed = false;
};
class KeptAddContactDialog : public shelltest::ScriptedAddContactDialog {
 public:
  explicit KeptAddContactDialog(std::vector<SeenDialog>* out) : out_(out) {}
  ~KeptAddContactDialog() override { out_->push_back({seen, mode, placement != nullptr}); }

 private:
  std::vector<SeenDialog>* out_;
};
}  // namespace

TEST_F(HelpersTest, AddContactRunsTheDialogAndRefusesWhatCannotBeAdded) {
  std::vector<SeenDialog> made;
  int result = 1;
  neighbours::SetAddContactDialogFactory([&]() {
    auto d = std::make_unique<KeptAddContactDialog>(&made);
    d->result = result;
    return d;
  });
  std::vector<std::string> boxes;
  SetMessageBoxHandler([&](const MessageBoxRequest& r) {
    boxes.push_back(r.caption + ":" + r.text);
    return IDOK;
  });

  // An empty user part is refused before any dialog.
  EXPECT_EQ(AddContact("mur", nullptr, 0), 0);
  EXPECT_TRUE(made.empty());

  // A directory item: the warning, nothing added. The dialog saw the JID's
  // parts, the question and the mode, placed over the main window.
  EXPECT_EQ(AddContact("20001@", "Q?", 3), 0);  // no server: "mur"
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].seen.number, "20001");
  EXPECT_EQ(made[0].seen.server, "mur");
  EXPECT_EQ(made[0].seen.question, "Q?");
  EXPECT_EQ(made[0].mode, 3);
  EXPECT_TRUE(made[0].placed);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Zavi:不能将社区/客服加为好友");

  // Not connected: the roster's refusal is shown.
  boxes.clear();
  EXPECT_EQ(AddContact("20005@mur", nullptr, 0), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0], "Zavi:");

  // Cancelled: nothing at all.
  boxes.clear();
  result = 0;
  EXPECT_EQ(AddContact("20005@mur", nullptr, 0), 0);
  EXPECT_TRUE(boxes.empty());

  // Without a registered dialog, AddContact counts as cancelled.
  neighbours::Reset();
  EXPECT_EQ(AddContact("20005@mur", nullptr, 0), 0);
}

TEST_F(HelpersTest, SetAutoStartWritesOneEntryAndNeverRewritesIt) {
  testsupport::TempDir xdg;
  const char* old = getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", xdg.path().c_str(), 1);
  const std::string entry = xdg.File("autostart/Murmora.desktop");

  SetAutoStart(1);
  std::string text = testsupport::ReadFile(entry);
  EXPECT_NE(text.find("Exec=\""), std::string::npos) << text;

  testsupport::WriteFile(entry, "[Desktop Entry]\nType=Application\nExec=\"/elsewhere/zavi\"\n");
  SetAutoStart(1);
  EXPECT_NE(testsupport::ReadFile(entry).find("/elsewhere/zavi"), std::string::npos);
  SetAutoStart(0);
  EXPECT_FALSE(FileExists(entry));

  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
