// The add- and delete-contact dialogs: the add dialog's refusals in their
// order, the shorter form without a question, the greeting's limit in
// characters, the group list with "其他", a typed group's rules, and the
// way back to the search results.
#include <gtest/gtest.h>

#include <QDir>
#include <string>
#include <vector>

#include "app/contacts/search/ContactDlgLogic.h"
#include "app/contacts/search/ContactDlgs.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"

namespace {

using namespace contactdlg;

void SaveSample(CWnd& wnd, const char* name) {
  PumpUiEvents();
  const QString dir = QStringLiteral(UI_SAMPLE_DIR "/search");
  QDir().mkpath(dir);
  wnd.grab().toImage().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"), "PNG");
}

struct Boxes {
  Boxes() {
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
      texts.push_back(r.text);
      return IDOK;
    });
  }
  ~Boxes() { SetMessageBoxHandler(nullptr); }
  std::vector<std::string> texts;
};

TEST(ContactDlgLogic, LimitsGroupsAndRefusals) {
  const std::string chinese32 = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二";
  EXPECT_EQ(CheckLimit(Box::kExtra, chinese32), nullptr);
  EXPECT_STREQ(CheckLimit(Box::kExtra, chinese32 + "三"), "你的附加信息不能超过32个字");
  EXPECT_STREQ(CheckLimit(Box::kNick, "一二三四五六七八九十一二三四五六七八九十一"), "昵称的长度不能超过20个字");

  GroupChoices c = MakeGroupChoices({"好友", "同事", "好友"});
  EXPECT_EQ(c.names, (std::vector<std::string>{"好友", "同事", "其他"}));
  EXPECT_EQ(c.selected, 2);
  EXPECT_EQ(MakeGroupChoices({"其他", "家人"}).selected, 0);

  EXPECT_EQ(CheckGroup("同事", c.names), "");
  EXPECT_EQ(CheckGroup("其他", c.names), "");  // the default stays allowed
  EXPECT_EQ(CheckGroup("新朋友", c.names), "");
  EXPECT_EQ(CheckGroup("朋友/同学", c.names), "联系人分组名称中不能包含非法字符'/'");
  EXPECT_EQ(CheckGroup("黑名单", c.names), "联系人分组名称 黑名单 被系统保留，请重新选择一个分组名称");
  EXPECT_EQ(CheckGroup("一二三四五六七八九十一二三四五六七", c.names), "联系人分组名称不能超过16个字");

  // The own number is refused before the question is looked at.
  EXPECT_STREQ(ConfirmAdd("100100", "100100", "问题", ""), kOwnNumber);
  EXPECT_STREQ(ConfirmAdd("100702", "100100", "问题", ""), kAnswerNeeded);
  EXPECT_EQ(ConfirmAdd("100702", "100100", "问题", "苹果"), nullptr);
  EXPECT_EQ(ConfirmAdd("100701", "100100", "", ""), nullptr);
}

TEST(ContactDialogs, AddDialogWithAndWithoutAQuestion) {
  Boxes boxes;
  CAddContactDlg asks;
  asks.m_strNumber = "100702";
  asks.m_strServer = "mur";
  asks.m_strQuestion = "我最喜欢的水果是什么？";
  asks.SetOwnUser("100100");
  asks.SetGroupNames({"好友", "同事"});
  ASSERT_TRUE(asks.Create(CAddContactDlg::IDD));
  asks.ShowWindow(SW_SHOW);
  SaveSample(asks, "add-contact-question");
  asks.OnOK();
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"必须回答问题才能加此人为好友！"})) << asks.m_strQuestion;
  EXPECT_EQ(asks.GetDlgItemTextString(CAddContactDlg::IDC_GROUP), "其他");
  asks.DestroyWindow();

  // Without a question the rows below move up; cancelling an add from the
  // search results brings them back where the dialog stood.
  CAddContactDlg plain;
  plain.m_strNumber = "100701";
  plain.m_strServer = "mur";
  plain.SetOwnUser("100100");
  bool back = false;
  plain.onBackToResults = [&](const RECT&) { back = true; };
  ASSERT_TRUE(plain.Create(CAddContactDlg::IDD));
  plain.ShowWindow(SW_SHOW);
  EXPECT_FALSE(plain.GetDlgItem(CAddContactDlg::IDC_ANSWER)->IsWindowVisible());
  RECT nick, label;
  plain.GetDlgItem(CAddContactDlg::IDC_NICK_LABEL)->GetWindowRect(&nick);
  plain.GetDlgItem(CAddContactDlg::IDC_QUESTION_LABEL)->GetWindowRect(&label);
  // The nickname row now stands where the question rows began.
  EXPECT_GE(nick.top, label.top);
  EXPECT_LT(nick.top - label.top, DialogUnitsToPixelsY(10));
  plain.SetDlgItemText(CAddContactDlg::IDC_EXTRA, "你好，我是演示用户");
  plain.SetDlgItemText(CAddContactDlg::IDC_NICK, "阿强");
  SaveSample(plain, "add-contact");
  plain.UpdateData(TRUE);
  EXPECT_EQ(plain.m_strExtra, "你好，我是演示用户");
  EXPECT_EQ(plain.m_strNick, "阿强");
  plain.OnCancel();
  EXPECT_TRUE(back);
  plain.DestroyWindow();

  // A reserved server: the group box is disabled.
  CAddContactDlg gateway;
  gateway.m_strNumber = "someone";
  gateway.m_strServer = "MSN";
  ASSERT_TRUE(gateway.Create(CAddContactDlg::IDD));
  EXPECT_FALSE(gateway.GetDlgItem(CAddContactDlg::IDC_GROUP)->IsWindowEnabled());
  gateway.DestroyWindow();
}

TEST(ContactDialogs, OwnNumberRefusedAndDeleteDialog) {
  Boxes boxes;
  CAddContactDlg own;
  own.m_strNumber = "100100";
  own.m_strQuestion = "问题";
  own.SetOwnUser("100100");
  ASSERT_TRUE(own.Create(CAddContactDlg::IDD));
  own.OnOK();
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"不能自己加自己为好友！"}));
  own.DestroyWindow();

  CDeleteContactDlg del;
  ASSERT_TRUE(del.Create(CDeleteContactDlg::IDD));
  del.ShowWindow(SW_SHOW);
  del.CheckDlgButton(CDeleteContactDlg::IDC_BLACKLIST, 1);
  SaveSample(del, "delete-contact");
  del.UpdateData(TRUE);
  EXPECT_EQ(del.m_bBlacklist, 1);
  del.DestroyWindow();
}

}  // namespace
