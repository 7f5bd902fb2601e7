// Joining a room by name, the room settings' list choices and the operator
// dialogs: their checks, the requests they send and how they look.
#include <gtest/gtest.h>

#include <QDir>

#include "app/contacts/rooms/AdminLogic.h"
#include "app/contacts/rooms/GroupChatDialogs.h"
#include "app/ui/Services.h"
#include "app/uikit/ListCtrl.h"
#include "app/ui/UiRuntime.h"
#include "tests/roster/RosterTestUtil.h"
#include "xmpp/XMPPChatRoom.h"

namespace {

// Takes the place of the message box for as long as it lives: each text is recorded and IDOK is
// returned at once, so no check waits for a click. A test declares it ahead of its dialogs, so it
// outlives them.
struct Boxes {
  Boxes() {
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
      texts.push_back(r.text);
      return IDOK;
    });
  }
  // The handler holds this object's address, so it has to be removed before the object goes.
  ~Boxes() { SetMessageBoxHandler(nullptr); }
  std::vector<std::string> texts;
};

// Gives the last packet sent. With nothing sent it gives an empty string, because back() on an
// empty container is undefined; a search in the result then simply fails.
std::string Sent(rostertest::TestClient& client) {
  return client.channel.sent.empty() ? std::string() : client.channel.sent.back();
}

TEST(AdminLogic, JoinCheckAndRoomSettingsChoices) {
  EXPECT_EQ(rooms::JoinInputError("", "conference.mur"), "房间名称或者服务器地址不能为空");
  EXPECT_EQ(rooms::JoinInputError("talk", ""), "房间名称或者服务器地址不能为空");
  EXPECT_EQ(rooms::JoinInputError("talk", "conference.mur"), "");
  // The name and server are only joined with "@". An "@" already in the name is kept, so "a@b"
  // gives two of them.
  EXPECT_EQ(rooms::JoinRoomJid("a@b", "conference.mur"), "a@b@conference.mur");
  EXPECT_EQ(rooms::DefaultRoomName("talk@conference.mur"), "talk");
  EXPECT_EQ(rooms::DefaultRoomName("talk@elsewhere"), "talk@elsewhere");
  EXPECT_EQ(rooms::WhoisValue(0), "admins");
  EXPECT_EQ(rooms::WhoisValue(1), "anyone");
  EXPECT_EQ(rooms::WhoisValue(-1), "");
  // The second argument is the index to keep when the word is unknown. "anyone" gives 1 in spite
  // of the fallback 0, "admins" gives 0 in spite of 1, and "moderators" falls back to 1.
  EXPECT_EQ(rooms::WhoisIndex("anyone", 0), 1);
  EXPECT_EQ(rooms::WhoisIndex("admins", 1), 0);
  EXPECT_EQ(rooms::WhoisIndex("moderators", 1), 1);
  const std::vector<std::string> formats(rooms::kLogFormats, rooms::kLogFormats + 3);
  // Case is ignored: "XHTML" finds the entry at index 1, not the fallback 2.
  EXPECT_EQ(rooms::LogFormatIndex(formats, "XHTML", 2), 1);
  // "x" begins both "xml" and "xhtml": the search starts at the second.
  EXPECT_EQ(rooms::LogFormatIndex(formats, "x", 2), 1);
  // The search wraps round. Starting at the second entry, "xm" does not match "xhtml" and is found
  // at index 0 in the end, while "pdf" matches nothing and yields the fallback 2.
  EXPECT_EQ(rooms::LogFormatIndex(formats, "xm", 2), 0);
  EXPECT_EQ(rooms::LogFormatIndex(formats, "pdf", 2), 2);
}

TEST(AdminLogic, NotifyLimitsAndKickoffRequests) {
  struct Case {
    int hours;
    const char* content;
    const char* error;
  } cases[] = {
      {1, "hi", "过期时间必须为2~148小时"}, {2, "hi", ""}, {148, "hi", ""},
      {149, "hi", "过期时间必须为2~148小时"}, {48, "", "通知正文不能为空"}, {1, "", "过期时间必须为2~148小时"},
  };
  // Both limits are inclusive: 2 and 148 pass, 1 and 149 do not. The last row breaks both rules
  // and gets the message about the hours, so the hours are checked first.
  for (const Case& c : cases) EXPECT_EQ(rooms::NotifyInputError(c.hours, c.content), c.error) << c.hours;

  rostertest::TestClient client;
  client.channel.sent.clear();
  EXPECT_EQ(rooms::SendKickoff(client.roster, 0, ""), 0);
  EXPECT_TRUE(client.channel.sent.empty());
  // Actions 0 to 2 each return a nonzero value and send one packet, three in all. The bare number
  // is completed with the domain, so 10001 goes out as 10001@mur.
  for (int action = 0; action < 3; ++action) {
    EXPECT_NE(rooms::SendKickoff(client.roster, action, "10001"), 0) << action;
    EXPECT_NE(Sent(client).find("10001@mur"), std::string::npos) << Sent(client);
  }
  EXPECT_EQ(client.channel.sent.size(), 3u);
}

TEST(AdminDialogs, BroadcastKickoffAndJoin) {
  Boxes boxes;
  rostertest::TestClient client;
  client.channel.sent.clear();
  {
    CBroadCastDlg dlg(&client);
    ASSERT_TRUE(dlg.Create(CBroadCastDlg::IDD));
    dlg.OnOK();
    // Comparing the whole list also proves that exactly one box was shown.
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"消息不能为空"});
    EXPECT_TRUE(client.channel.sent.empty());
    dlg.SetDlgItemText(CBroadCastDlg::IDC_TEXT, "hello");
    dlg.OnOK();
    ASSERT_EQ(client.channel.sent.size(), 1u);
    EXPECT_NE(Sent(client).find("to='mur/announce/online'"), std::string::npos) << Sent(client);
    EXPECT_NE(Sent(client).find("hello"), std::string::npos) << Sent(client);
  }
  {
    CKickoffDlg dlg(&client.roster);
    ASSERT_TRUE(dlg.Create(CKickoffDlg::IDD));
    dlg.OnOK();
    // The list still holds the broadcast dialog's message, so only the last entry is compared.
    EXPECT_EQ(boxes.texts.back(), "Zavi号不能为空");
    dlg.SetDlgItemText(CKickoffDlg::IDC_NUMBER, "10002");
    dlg.ShowWindow(SW_SHOW);
    PumpUiEvents();
    const std::string dir = UI_SAMPLE_DIR;
    // Saving a picture does not create folders, so the path is made first.
    QDir().mkpath(QString::fromStdString(dir));
    EXPECT_TRUE(dlg.grab().save(QString::fromStdString(dir + "/room_kickoff.png"), "PNG"));
    client.channel.sent.clear();
    dlg.OnOK();
    ASSERT_EQ(client.channel.sent.size(), 1u);
    EXPECT_NE(Sent(client).find("10002@mur"), std::string::npos) << Sent(client);
  }
  {
    // Declared before the dialog, which keeps a pointer to it and is therefore destroyed first.
    XMPPChatRoom rooms(&client.channel);
    CCreateGroupChat dlg(&rooms, "Me", 3);
    ASSERT_TRUE(dlg.Create(CCreateGroupChat::IDD));
    EXPECT_EQ(dlg.GetDlgItemTextString(CCreateGroupChat::IDC_SERVER), "conference.mur");
    EXPECT_EQ(dlg.GetDlgItemTextString(CCreateGroupChat::IDC_NICK), "Me");
    client.channel.sent.clear();
    const size_t before = boxes.texts.size();
    dlg.OnOK();
    EXPECT_EQ(boxes.texts.size(), before + 1);
    EXPECT_TRUE(client.channel.sent.empty());
    dlg.SetDlgItemText(CCreateGroupChat::IDC_ROOM, "new");
    dlg.ShowWindow(SW_SHOW);
    PumpUiEvents();
    EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(UI_SAMPLE_DIR) + "/room_join.png"), "PNG"));
    dlg.OnOK();
    ASSERT_EQ(client.channel.sent.size(), 1u);
    // A room is entered by sending to room@server/nick, here put together from the typed "new" and
    // the two fields the dialog had filled in.
    EXPECT_NE(Sent(client).find("to='new@conference.mur/Me'"), std::string::npos) << Sent(client);
  }
  {
    CAddNotify dlg;
    ASSERT_TRUE(dlg.Create(CAddNotify::IDD));
    // The preset 48 lies within 2 to 148, so the check that stops OnOK below is the one on the
    // text.
    EXPECT_EQ(dlg.GetDlgItemTextString(CAddNotify::IDC_EXPIRE), "48");
    const size_t before = boxes.texts.size();
    dlg.OnOK();
    EXPECT_EQ(boxes.texts.size(), before + 1);
    EXPECT_EQ(boxes.texts.back(), "通知正文不能为空");
  }
}

// The dialog keeps its entries and its list rows in the same order, so a row's index is also the
// index of its entry. Adding, editing and deleting are each checked on both sides.
TEST(AdminDialogs, KeyFilterKeepsEntriesAndRowsTogetherAndUploadsThem) {
  Boxes boxes;
  rostertest::TestClient client;
  client.channel.sent.clear();
  CKeyFilterDlg dlg(&client);
  std::vector<KeyInfo> answers = {{"message", "spam", 0}, {"nickname", "admin.*", 1}, {"subscribe", "ad", 0}};
  size_t next = 0;
  // Stands in for the key editor and returns true as a confirmed edit would. The two adds take
  // answers 0 and 1 and the later edit takes answer 2, which uses up all three.
  dlg.editKey = [&](KeyInfo* key) {
    *key = answers[next++];
    return true;
  };
  ASSERT_TRUE(dlg.Create(CKeyFilterDlg::IDD));
  // With no row selected the edit stops at the message and does not ask for a key, so the first
  // add still receives answer 0.
  dlg.OnEdit();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"请先选择一个敏感词"});
  dlg.OnAdd();
  dlg.OnAdd();
  CListCtrl* list = dlg.List();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetItemText(1, 0), "用户昵称过滤");
  EXPECT_EQ(list->GetItemText(1, 1), "是");
  // Editing the first row rewrites it in place; deleting then removes the
  // entry shown in the deleted row.
  list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  dlg.OnEdit();
  EXPECT_EQ(list->GetItemText(0, 0), "邀请好友时的信息过滤");
  EXPECT_EQ(dlg.Keys()[0].value, "ad");
  dlg.ShowWindow(SW_SHOW);
  PumpUiEvents();
  EXPECT_TRUE(dlg.grab().save(QString::fromStdString(std::string(UI_SAMPLE_DIR) + "/room_keyfilter.png"), "PNG"));
  // Row 0 is still selected after the edit, so the "ad" entry is removed and "admin.*" moves up to
  // index 0 in both the entries and the list.
  dlg.OnDelete();
  ASSERT_EQ(dlg.Keys().size(), 1u);
  EXPECT_EQ(dlg.Keys()[0].value, "admin.*");
  EXPECT_EQ(list->GetItemCount(), 1);
  EXPECT_EQ(list->GetItemText(0, 2), "admin.*");
  dlg.OnOK();
  ASSERT_EQ(client.channel.sent.size(), 1u);
  EXPECT_NE(Sent(client).find("admin.*"), std::string::npos) << Sent(client);
}

}  // namespace
