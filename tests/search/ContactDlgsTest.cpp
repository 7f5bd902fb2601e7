// The add- and delete-contact dialogs: the add dialog's refusals in their
// order, the shorter form without a question, the greeting's limit in
// characters, the group list with "其他", a typed group's rules, and the
// way back to the search results.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <string>
#include <vector>

#include "app/contacts/search/ContactDlgLogic.h"
#include "app/contacts/search/ContactDlgs.h"
#include "app/session/Neighbours.h"
#include "app/ui/Controls.h"
#include "app/ui/Dialog.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "tests/support/MainWindowDouble.h"

namespace {

using namespace contactdlg;

// Pending events run first, so layout and painting the test has just caused are in the picture.
// The sample is only written out, under UI_SAMPLE_DIR; the picture is not compared with anything
// here.
void SaveSample(CWnd& wnd, const char* name) {
  PumpUiEvents();
  const QString dir = QStringLiteral(UI_SAMPLE_DIR "/search");
  QDir().mkpath(dir);
  wnd.grab().toImage().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"), "PNG");
}

// Stands in for the user at message boxes: each box's text is kept in order and answered with
// IDOK, so a refusal can't hold up the test waiting for a click. The handler captures this, so the
// object must stay where it is, and the destructor takes the handler out before texts goes.
// Declare it before the dialogs whose refusals it is to catch.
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
  // Three runs of ten characters and two more make 32. In UTF-8 that is 96 bytes, so passing the
  // limit shows that characters are counted and not bytes; one more character, the 33rd, is
  // refused.
  const std::string chinese32 = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二";
  EXPECT_EQ(CheckLimit(Box::kExtra, chinese32), nullptr);
  EXPECT_STREQ(CheckLimit(Box::kExtra, chinese32 + "三"), "你的附加信息不能超过32个字");
  EXPECT_STREQ(CheckLimit(Box::kNick, "一二三四五六七八九十一二三四五六七八九十一"), "昵称的长度不能超过20个字");

  // The second "好友" is dropped and the missing "其他" goes to the end, at index 2, where it is
  // selected.
  GroupChoices c = MakeGroupChoices({"好友", "同事", "好友"});
  EXPECT_EQ(c.names, (std::vector<std::string>{"好友", "同事", "其他"}));
  EXPECT_EQ(c.selected, 2);
  // A "其他" that is already in the list is selected at its own place, 0, and not at the end.
  EXPECT_EQ(MakeGroupChoices({"其他", "家人"}).selected, 0);

  // CheckGroup answers with an empty string for an accepted name and with the message to show
  // otherwise, unlike CheckLimit and ConfirmAdd, which answer null for accepted.
  EXPECT_EQ(CheckGroup("同事", c.names), "");
  EXPECT_EQ(CheckGroup("其他", c.names), "");  // the default stays allowed
  EXPECT_EQ(CheckGroup("新朋友", c.names), "");
  EXPECT_EQ(CheckGroup("朋友/同学", c.names), "联系人分组名称中不能包含非法字符'/'");
  EXPECT_EQ(CheckGroup("黑名单", c.names), "联系人分组名称 黑名单 被系统保留，请重新选择一个分组名称");
  // Ten characters and seven more: 17, one over the limit of 16.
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
  // Create opens the dialog without a modal loop, so the test goes on and can call OnOK and read
  // the boxes itself. The members, the own user and the group names are set before it.
  ASSERT_TRUE(asks.Create(CAddContactDlg::IDD));
  asks.ShowWindow(SW_SHOW);
  // The header is the strip drawn on the skin's bar.
  EXPECT_NE(dynamic_cast<CMenuStatic*>(asks.GetDlgItem(CAddContactDlg::IDC_HEADER)), nullptr);
  SaveSample(asks, "add-contact-question");
  // The answer box is still empty, so this OnOK is refused with one message. The dialog's window
  // is still there afterwards, and the group box is read from it.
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
  // Both rectangles come from GetWindowRect and so share screen coordinates. The question label
  // serves as the mark for where the question rows began; the nickname label may stand up to, but
  // not including, 10 dialog units below it.
  RECT nick, label;
  plain.GetDlgItem(CAddContactDlg::IDC_NICK_LABEL)->GetWindowRect(&nick);
  plain.GetDlgItem(CAddContactDlg::IDC_QUESTION_LABEL)->GetWindowRect(&label);
  // The nickname row now stands where the question rows began.
  EXPECT_GE(nick.top, label.top);
  EXPECT_LT(nick.top - label.top, DialogUnitsToPixelsY(10));
  plain.SetDlgItemText(CAddContactDlg::IDC_EXTRA, "你好，我是演示用户");
  // Tab in the greeting moves on as in any dialog; no tab goes into it.
  {
    auto* extra = dynamic_cast<CEdit*>(plain.GetDlgItem(CAddContactDlg::IDC_EXTRA));
    ASSERT_NE(extra, nullptr);
    // Qt gives a widget the keyboard focus only in the active window. Without this step the
    // hasFocus check at the end could pass although Tab had moved nothing.
    plain.activateWindow();
    extra->TextEdit()->setFocus();
    PumpUiEvents();
    // The event carries the text "\t", as a real key press does, so an edit box that took the key
    // as typing would show it in its text.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(extra->TextEdit(), &tab);
    PumpUiEvents();
    EXPECT_EQ(plain.GetDlgItemTextString(CAddContactDlg::IDC_EXTRA), "你好，我是演示用户");
    EXPECT_FALSE(extra->TextEdit()->hasFocus());
  }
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
  // The question has no answer either, so both refusals would apply. The single message shows that
  // the own number is tested first and that OnOK stops there.
  own.m_strQuestion = "问题";
  own.SetOwnUser("100100");
  ASSERT_TRUE(own.Create(CAddContactDlg::IDD));
  own.OnOK();
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"不能自己加自己为好友！"}));
  own.DestroyWindow();

  CDeleteContactDlg del;
  ASSERT_TRUE(del.Create(CDeleteContactDlg::IDD));
  del.ShowWindow(SW_SHOW);
  // This changes the check box alone; UpdateData(TRUE) below carries its state into m_bBlacklist.
  del.CheckDlgButton(CDeleteContactDlg::IDC_BLACKLIST, 1);
  SaveSample(del, "delete-contact");
  del.UpdateData(TRUE);
  EXPECT_EQ(del.m_bBlacklist, 1);
  del.DestroyWindow();
}

}  // namespace

namespace {

// A contact panel that shows a few groups, the main window's while it
// lives.
class GroupsPanel : public IContactPanel {
 public:
  explicit GroupsPanel(std::vector<std::string> groups) : groups_(std::move(groups)) {
    // A small popup without WS_VISIBLE, so that GetWnd can hand out a window that exists while
    // nothing appears on the screen.
    wnd_.CreateEx(0, "", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    main_.contactPanel = this;
  }
  ~GroupsPanel() override { wnd_.DestroyWindow(); }
  CWnd* GetWnd() override { return &wnd_; }
  void RefreshContacts() override {}
  void UpdateContact(DWORD) override {}
  void SelectContact(const std::string&) override {}
  void RemoveChecked(DWORD) override {}
  void RedrawContacts(int) override {}
  void ClearChecked() override {}
  void ClearContacts() override {}
  void RefreshServices() override {}
  void RefreshBlacklist() override {}
  void AddStranger(const CJabberID&) override {}
  void RemoveStranger(const CJabberID&) override {}
  std::vector<std::string> GetGroupNames(const char*) override { return groups_; }

 private:
  std::vector<std::string> groups_;
  CWnd wnd_;
  testsupport::RecordingMainWindow main_;
};

TEST(ContactDlgLogic, InformationPageAndInvitation) {
  EXPECT_EQ(CheckInfoName("一二三四五六七八九十一二三四五六七八九十"), nullptr);
  EXPECT_STREQ(CheckInfoName("一二三四五六七八九十一二三四五六七八九十一"), "名称的长度不能超过20个字");
  // Every group once; one that begins another's name keeps its place.
  EXPECT_EQ(InfoGroupList({"好友组", "好友", "同事", "好友"}), (std::vector<std::string>{"好友组", "好友", "同事"}));
  // 16 digits pass and the 17 of the next check do not; for the name the border lies between five
  // and six characters.
  EXPECT_EQ(CheckCommendLimit(CommendBox::kMobile, "1391234567890123"), nullptr);
  EXPECT_STREQ(CheckCommendLimit(CommendBox::kMobile, "13912345678901234"), "手机长度不能超过16");
  EXPECT_EQ(CheckCommendLimit(CommendBox::kName, "王小明同学"), nullptr);
  EXPECT_STREQ(CheckCommendLimit(CommendBox::kName, "王小明同学们"), "个人说明不能超过5个字");
  // With both fields empty the telephone number is named first.
  EXPECT_STREQ(ConfirmCommend("", ""), "好友的移动电话不能为空");
  EXPECT_STREQ(ConfirmCommend("13912345678", ""), "个人签名不能为空");
  EXPECT_EQ(ConfirmCommend("13912345678", "小明"), nullptr);
}

TEST(ContactDialogs, AddDialogsTakeTheirGroupsFromTheContactPanel) {
  GroupsPanel panel({"好友", "同事", "同学/大学"});
  // Through the shell's interface: the groups the panel shows, "其他" added
  // and chosen.
  RegisterContactDialogs();
  std::unique_ptr<IAddContactDialog> add = neighbours::MakeAddContactDialog();
  ASSERT_TRUE(add);
  add->Texts().number = "100701";
  add->Texts().server = "mur";
  std::vector<std::string> offered;
  std::string chosen;
  // The hook acts as the user inside DoModal: it reads the opened dialog and then ends it, without
  // which DoModal would not return. It captures local variables by reference, so it is taken out
  // again right after the call.
  SetModalHook([&](CDialog& dlg) {
    auto* groups = dynamic_cast<CComboBox*>(dlg.GetDlgItem(CAddContactDlg::IDC_GROUP));
    if (groups)
      for (int i = 0; i < groups->GetCount(); ++i) {
        std::string text;
        groups->GetLBText(i, text);
        offered.push_back(text);
      }
    chosen = dlg.GetDlgItemTextString(CAddContactDlg::IDC_GROUP);
    dlg.EndDialog(IDCANCEL);
  });
  // The interface answers 0 for a cancelled dialog, not the button id that the information page's
  // own DoModal gives.
  EXPECT_EQ(add->DoModal(), 0);
  SetModalHook(nullptr);
  EXPECT_EQ(offered, (std::vector<std::string>{"好友", "同事", "同学/大学", "其他"}));
  EXPECT_EQ(chosen, "其他");

  // The information page lists them in a list box; a reserved server
  // disables it.
  Boxes boxes;
  CAddContactInfoDlg info;
  info.m_strServer = "mur";
  info.m_strGroup = "同事";
  ASSERT_TRUE(info.Create(CAddContactInfoDlg::IDD));
  info.ShowWindow(SW_SHOW);
  auto* list = dynamic_cast<CListBox*>(info.GetDlgItem(CAddContactInfoDlg::IDC_GROUPS));
  ASSERT_TRUE(list);
  // Just the panel's three groups: no "其他" is added here, unlike in the add dialog. The selection,
  // index 1, comes from m_strGroup.
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetCurSel(), 1);
  info.SetDlgItemText(CAddContactInfoDlg::IDC_NAME, "阿强");
  // 21 characters, one too many. The limit acts on the change itself, before any OK: the message
  // appears and the box goes back to the last accepted text.
  info.SetDlgItemText(CAddContactInfoDlg::IDC_NAME, "一二三四五六七八九十一二三四五六七八九十一");
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"名称的长度不能超过20个字"});
  EXPECT_EQ(info.GetDlgItemTextString(CAddContactInfoDlg::IDC_NAME), "阿强") << "the text before the change";
  info.CheckDlgButton(CAddContactInfoDlg::IDC_SUBSCRIBE, 1);
  SaveSample(info, "add-contact-info");
  info.UpdateData(TRUE);
  EXPECT_EQ(info.m_strName, "阿强");
  EXPECT_EQ(info.m_bSubscribe, 1);
  EXPECT_EQ(info.m_strGroup, "同事");
  info.DestroyWindow();

  CAddContactInfoDlg gateway;
  gateway.m_strServer = "qq";
  ASSERT_TRUE(gateway.Create(CAddContactInfoDlg::IDD));
  EXPECT_FALSE(gateway.GetDlgItem(CAddContactInfoDlg::IDC_GROUPS)->IsWindowEnabled());
  gateway.DestroyWindow();
}

// Each button closes the page with its own id as the answer. The name is checked for back and next
// only; for cancel the test asks nothing of the member.
TEST(ContactDialogs, InformationPageAnswersBackNextAndCancel) {
  GroupsPanel panel({"好友"});
  const struct {
    UINT button;
    INT_PTR answer;
  } cases[] = {{CAddContactInfoDlg::kBack, CAddContactInfoDlg::kBack}, {IDOK, IDOK}, {IDCANCEL, IDCANCEL}};
  for (const auto& c : cases) {
    CAddContactInfoDlg info;
    SetModalHook([&](CDialog& dlg) {
      dlg.SetDlgItemText(CAddContactInfoDlg::IDC_NAME, "小明");
      // SendMessage returns only after the dialog has handled the click, so the name must already
      // be in its box by then.
      dlg.SendMessage(WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
    });
    EXPECT_EQ(info.DoModal(), c.answer) << c.button;
    SetModalHook(nullptr);
    if (c.answer != IDCANCEL) EXPECT_EQ(info.m_strName, "小明") << "read before closing";
  }
}

TEST(ContactDialogs, InvitationRefusesEmptyFieldsAndKeepsItsLimits) {
  Boxes boxes;
  CCommendDlg commend;
  ASSERT_TRUE(commend.Create(CCommendDlg::IDD));
  commend.ShowWindow(SW_SHOW);
  // The three refusals come in turn: both fields empty, then the name alone empty, then six
  // characters typed where five are allowed. That last one restores "王小明", which lets the final
  // OnOK through.
  commend.OnOK();
  commend.SetDlgItemText(CCommendDlg::IDC_MOBILE, "13912345678");
  commend.OnOK();
  commend.SetDlgItemText(CCommendDlg::IDC_NAME, "王小明");
  commend.SetDlgItemText(CCommendDlg::IDC_NAME, "王小明同学们");
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"好友的移动电话不能为空", "个人签名不能为空", "个人说明不能超过5个字"}));
  EXPECT_EQ(commend.GetDlgItemTextString(CCommendDlg::IDC_NAME), "王小明");
  SaveSample(commend, "commend");
  commend.OnOK();
  EXPECT_EQ(boxes.texts.size(), 3u) << "accepted";
  // The test makes no UpdateData call here, so the dialog itself has brought the texts into its
  // members.
  EXPECT_EQ(commend.m_strMobile, "13912345678");
  EXPECT_EQ(commend.m_strName, "王小明");
  commend.DestroyWindow();
}

}  // namespace

namespace {

TEST(ContactDialogs, TextsGivenBeforeOpeningAreShown) {
  // Filling one box must not read the boxes not yet filled back into their
  // members.
  CAddContactDlg add;
  add.m_strNumber = "100702";
  add.m_strQuestion = "我最喜欢的水果是什么？";
  add.m_strExtra = "你好";
  add.m_strNick = "阿强";
  add.m_strAnswer = "苹果";
  // Create fills the boxes from the members. Setting a box's text can raise a change notice at
  // once; if its handler read the whole dialog back then, the nickname and the answer could be
  // overwritten by boxes that are still empty.
  ASSERT_TRUE(add.Create(CAddContactDlg::IDD));
  EXPECT_EQ(add.GetDlgItemTextString(CAddContactDlg::IDC_EXTRA), "你好");
  EXPECT_EQ(add.GetDlgItemTextString(CAddContactDlg::IDC_NICK), "阿强");
  EXPECT_EQ(add.GetDlgItemTextString(CAddContactDlg::IDC_ANSWER), "苹果");
  add.DestroyWindow();

  // The same rule with two boxes: filling the mobile number must leave the name given beforehand
  // intact.
  CCommendDlg commend;
  commend.m_strMobile = "13912345678";
  commend.m_strName = "小明";
  ASSERT_TRUE(commend.Create(CCommendDlg::IDD));
  EXPECT_EQ(commend.GetDlgItemTextString(CCommendDlg::IDC_MOBILE), "13912345678");
  EXPECT_EQ(commend.GetDlgItemTextString(CCommendDlg::IDC_NAME), "小明");
  commend.DestroyWindow();
}

}  // namespace
