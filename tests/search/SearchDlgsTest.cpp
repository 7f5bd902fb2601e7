// The search dialogs offscreen with the program's skin: what a pasted
// number becomes, a number search, the criteria dialog, and the result
// list's rows and refusals; each dialog is written to ui-samples/search/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <memory>
#include <string>
#include <vector>

#include "app/contacts/search/ContactDlgs.h"
#include "app/contacts/search/SearchDlgs.h"
#include "app/ui/Controls.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "app/uikit/ListCtrl.h"
#include "platform/Path.h"
#include "tests/support/qt/QtTestEnv.h"

namespace {

// Pending events are run first, so the grab shows the dialog as the last step left it. The folder
// is made here because QImage::save does not create one. No test depends on the picture.
void SaveSample(CWnd& wnd, const char* name) {
  PumpUiEvents();
  const QString dir = QStringLiteral(UI_SAMPLE_DIR "/search");
  QDir().mkpath(dir);
  wnd.grab().toImage().save(dir + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"), "PNG");
}

// Stands in for the program: each request is written to sent as a line of text, so a test can
// compare the whole sequence at once. The dialog and the test work on the same state object.
struct Host : search::SearchHost {
  search::SearchState state;
  std::vector<std::string> sent;
  search::SearchState& State() override { return state; }
  int Search(const search::SearchCriteria& c) override {
    // Sex and region are left out of the line, so a search without any criteria reads "search
    // |-1|-1".
    sent.push_back("search " + c.nick + "|" + std::to_string(c.ageFrom) + "|" + std::to_string(c.ageTo));
    return 1;
  }
  int RequestVcard(const std::string& jid) override {
    sent.push_back("vcard " + jid);
    return 1;
  }
  bool LoggedIn() override { return true; }
  // This jid is the last hit of the result list test, the one that must be refused.
  bool IsServiceMember(const std::string& jid) override { return jid == "100900@mur"; }
  void AddContact(const std::string& jid, const std::string&, int source) override {
    sent.push_back("add " + jid + " " + std::to_string(source));
  }
};

// Takes the message boxes for as long as it lives and answers IDOK, so no box waits for a user.
// The handler holds this, so the destructor has to take it away before texts is gone. Declared
// before the dialogs, it outlives them.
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

TEST(SearchDialogs, NumberSearchCleansThePastedNumberAndAsksForTheVcard) {
  Host host;
  Boxes boxes;
  CSearchContact dlg(host);
  ASSERT_TRUE(dlg.Create(CSearchContact::IDD));
  dlg.ShowWindow(SW_SHOW);
  SaveSample(dlg, "search-contact-criteria");
  // By number: the criteria go, the number box comes.
  dlg.CheckDlgButton(CSearchContact::IDC_BY_NUMBER, 1);
  // Setting the check mark is not a click; the dialog changes its controls on this command, so the
  // test sends it itself.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CSearchContact::IDC_BY_NUMBER, BN_CLICKED), 0);
  EXPECT_TRUE(dlg.GetDlgItem(CSearchContact::IDC_NUMBER)->IsWindowVisible());
  EXPECT_FALSE(dlg.GetDlgItem(CSearchContact::IDC_NICK)->IsWindowVisible());
  dlg.SetDlgItemText(CSearchContact::IDC_NUMBER, "12a3");
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CSearchContact::IDC_NUMBER, EN_CHANGE), 0);
  // The letter drops out and the digits close up: "12a3" becomes "123". Just the last box is
  // compared below, so it does not matter how often the message came.
  EXPECT_EQ(dlg.GetDlgItemTextString(CSearchContact::IDC_NUMBER), "123");
  ASSERT_FALSE(boxes.texts.empty());
  EXPECT_EQ(boxes.texts.back(), "Zavi号只能为数字");
  SaveSample(dlg, "search-contact-number");
  dlg.OnOK();
  // A number search goes out as a vCard request and not as a Search: "123" gets the server part
  // and becomes "123@mur". Mode 0 and vcardPending mark that its answer is awaited.
  EXPECT_EQ(host.sent, (std::vector<std::string>{"vcard 123@mur"}));
  EXPECT_TRUE(host.state.vcardPending);
  EXPECT_EQ(host.state.mode, 0);
  EXPECT_EQ(dlg.GetDlgItemTextString(CSearchContact::IDC_NUMBER), "");  // cleared for the next opening
  dlg.DestroyWindow();
}

TEST(SearchDialogs, CriteriaDialogSendsTheOrderedRange) {
  Host host;
  Boxes boxes;
  CSearchDlg dlg(host);
  ASSERT_TRUE(dlg.Create(CSearchDlg::IDD));
  dlg.ShowWindow(SW_SHOW);
  dlg.CheckDlgButton(CSearchDlg::IDC_USE_AGE, 1);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CSearchDlg::IDC_USE_AGE, BN_CLICKED), 0);
  dlg.SetDlgItemText(CSearchDlg::IDC_AGE_FROM, "40");
  dlg.SetDlgItemText(CSearchDlg::IDC_AGE_TO, "20");
  SaveSample(dlg, "search-dlg");
  dlg.OnOK();
  EXPECT_TRUE(boxes.texts.empty());
  // The ages 40 and 20 are put in order without a message. The nickname before the first bar is
  // empty because its box was never checked.
  EXPECT_EQ(host.sent, (std::vector<std::string>{"search |20|40"}));
  dlg.DestroyWindow();
}

TEST(SearchDialogs, ResultListRowsAndRefusals) {
  Host host;
  Boxes boxes;
  host.state.mode = -1;  // the users online: the search starts at once
  CSearchResultDlg dlg(host);
  ASSERT_TRUE(dlg.Create(CSearchResultDlg::IDD));
  dlg.ShowWindow(SW_SHOW);
  // No button was clicked. Mode -1 searches with every criterion left out, hence -1 for both ages.
  EXPECT_EQ(host.sent, (std::vector<std::string>{"search |-1|-1"}));
  EXPECT_FALSE(dlg.GetDlgItem(CSearchResultDlg::IDC_BACK)->IsWindowEnabled());
  // The order matters, as the checks below go by row: row 1 has a question, row 2 a region outside
  // the named ones, row 3 neither a nickname nor a known sex, and row 4 is the service member.
  const VcardInfo hits[] = {
      {.jid = "100701@mur", .nick = "热心的阿强", .sex = 1, .age = 30, .region = 44},
      {.jid = "100702@mur", .nick = "谨慎的小美", .sex = 0, .age = 26, .region = 31,
       .subscribeHint = "我最喜欢的水果是什么？"},
      {.jid = "100704@mur", .nick = "夜猫子", .sex = 2, .age = 22, .region = 81},
      {.jid = "100705@mur", .nick = "", .sex = 3, .age = 19, .region = 11},
      {.jid = "100900@mur", .nick = "天气助手", .sex = 2, .age = 0, .region = 0},
  };
  for (const VcardInfo& hit : hits) dlg.FormatContactSearchResults(hit);
  CListCtrl* list = dlg.List();
  ASSERT_EQ(list->GetItemCount(), 5);
  EXPECT_EQ(list->GetItemText(2, 4), "其它");
  // Without a nickname the number takes its column; sex 3 has no word, so column 2 stays empty.
  EXPECT_EQ(list->GetItemText(3, 1), "100705");
  EXPECT_EQ(list->GetItemText(3, 2), "");
  EXPECT_TRUE(dlg.GetDlgItem(CSearchResultDlg::IDC_AGAIN)->IsWindowEnabled());
  // Chosen for the picture; it is cleared again below, or the first add would find a row selected.
  list->SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  SaveSample(dlg, "search-results");

  // Nothing chosen, then a service member: refused; then a user: added.
  list->SetItemState(1, 0, LVIS_SELECTED);
  dlg.OnAddFriend();
  list->SetItemState(4, LVIS_SELECTED, LVIS_SELECTED);
  dlg.OnAddFriend();
  EXPECT_TRUE(dlg.IsWindowVisible());
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"请先选择一个用户", "该用户为服务成员，不能添加为好友！"}));
  // Row 4 is cleared first so that row 0 is the one selected row when the add runs.
  list->SetItemState(4, 0, LVIS_SELECTED);
  list->SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  dlg.OnAddFriend();
  // The trailing 0 is the source passed on for an add from the results.
  EXPECT_EQ(host.sent.back(), "add 100701@mur 0");
  // The results go only when an add dialog takes their place; the flow
  // asked here opens none, so they stay.
  EXPECT_TRUE(dlg.IsWindowVisible());
  dlg.DestroyWindow();
}

// A key that takes a box past its limit is refused with the box's message;
// the text before it comes back with the caret where the key left it, not
// at the end.
TEST(SearchDialogs, AKeyPastTheLimitKeepsTheCaret) {
  Host host;
  Boxes boxes;
  CSearchContact search(host);
  ASSERT_TRUE(search.Create(CSearchContact::IDD));
  // The number box is visible only in this mode, and the key has to be typed into a visible box.
  search.CheckDlgButton(CSearchContact::IDC_BY_NUMBER, 1);
  search.SendMessage(WM_COMMAND, MAKEWPARAM(CSearchContact::IDC_BY_NUMBER, BN_CLICKED), 0);
  CSearchDlg criteria(host);
  ASSERT_TRUE(criteria.Create(CSearchDlg::IDD));
  criteria.CheckDlgButton(CSearchDlg::IDC_USE_NICK, 1);
  criteria.SendMessage(WM_COMMAND, MAKEWPARAM(CSearchDlg::IDC_USE_NICK, BN_CLICKED), 0);
  CAddContactDlg add;
  add.m_strNumber = "100702";
  add.m_strServer = "mur";
  add.m_strQuestion = "我最喜欢的水果是什么？";
  ASSERT_TRUE(add.Create(CAddContactDlg::IDD));
  // Each full text is exactly as long as its box allows, for example 16 digits for the number, so
  // a single further key goes past the limit.
  const struct Case {
    CDialog* dlg;
    int id;
    std::string full;
    const char* refusal;
  } cases[] = {
      {&search, CSearchContact::IDC_NUMBER, "1234567890123456", "Zavi号不能超过16个字"},
      {&criteria, CSearchDlg::IDC_NICK, std::string(20, 'n'), "用户昵称不能超过20个字"},
      {&add, CAddContactDlg::IDC_NICK, std::string(20, 'n'), "昵称的长度不能超过20个字"},
      {&add, CAddContactDlg::IDC_ANSWER, std::string(30, 'a'), "答案的长度不能超过30个字"},
      {&add, CAddContactDlg::IDC_EXTRA, std::string(32, 'e'), "你的附加信息不能超过32个字"},
  };
  for (const Case& c : cases) {
    c.dlg->ShowWindow(SW_SHOW);
    // The cast gives TypeAt the edit box it needs; a wrong id or control type ends the test here
    // instead of dereferencing null.
    auto* edit = dynamic_cast<CEdit*>(c.dlg->GetDlgItem(c.id));
    ASSERT_NE(edit, nullptr) << c.refusal;
    c.dlg->SetDlgItemText(c.id, c.full);
    // Cleared after the box is filled, so that what remains is the message the key itself caused.
    boxes.texts.clear();
    // The key is typed at position 5 and the caret must stand at 6, where an accepted key would
    // have left it; a caret sent to the end would give 16 in the number box. The key is a digit,
    // so the number box refuses it for length and not for being a letter.
    EXPECT_EQ(testsupport::TypeAt(*edit, 5, '7'), 6) << c.refusal;
    EXPECT_EQ(boxes.texts, std::vector<std::string>{c.refusal});
    // The same text as before: the key is not in it, and no character at the end was pushed out
    // for it.
    EXPECT_EQ(c.dlg->GetDlgItemTextString(c.id), c.full) << c.refusal;
  }
  // The casts give the list one element type; three different dialog pointers could not be deduced
  // together.
  for (CDialog* d : {static_cast<CDialog*>(&search), static_cast<CDialog*>(&criteria), static_cast<CDialog*>(&add)})
    d->DestroyWindow();
}

}  // namespace
