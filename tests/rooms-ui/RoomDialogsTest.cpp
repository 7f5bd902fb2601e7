// The one-field input dialog's modes and the authority dialog's number list,
// remembered action and answer, as windows.
#include <gtest/gtest.h>

#include <QDir>

#include "app/contacts/rooms/RoomDialogs.h"
#include "app/ui/UiRuntime.h"

namespace {

// Saves a picture of a window the caller has already shown. Pending events run first so that the
// layout and painting are up to date, and a failed save is reported without ending the test.
void SaveSample(CWnd& wnd, const char* name) {
  PumpUiEvents();
  const std::string dir = UI_SAMPLE_DIR;
  QDir().mkpath(QString::fromStdString(dir));
  EXPECT_TRUE(wnd.grab().save(QString::fromStdString(dir + "/" + name + ".png"), "PNG"));
}

TEST(RoomDialogs, EditDialogTakesCaptionAndLabelFromItsMode) {
  struct Case {
    unsigned mode;
    const char* caption;
    const char* label;
  } cases[] = {
      {0, "聊天室中的昵称", "昵  称:"}, {1, "被禁止的敏感词", "敏感词:"},
      {2, "聊天室权限管理", "Zavi号:"}, {6, "在消息中附加链接", "链接:"},
      {7, "聊天室昵称", ""},  // an unknown mode: the template's caption, an empty label
  };
  for (const Case& c : cases) {
    CEditDlg dlg(c.mode);
    ASSERT_TRUE(dlg.Create(CEditDlg::IDD));
    EXPECT_EQ(dlg.GetWindowTextString(), c.caption) << c.mode;
    EXPECT_EQ(dlg.GetDlgItemTextString(CEditDlg::IDC_LABEL), c.label) << c.mode;
    EXPECT_EQ(dlg.GetDlgItemTextString(CEditDlg::IDC_TEXT), "");
    if (c.mode == 2) {
      dlg.ShowWindow(SW_SHOW);
      dlg.SetDlgItemText(CEditDlg::IDC_TEXT, "10001 10002");
      SaveSample(dlg, "room_edit_numbers");
    }
    dlg.SetDlgItemText(CEditDlg::IDC_TEXT, "abc");
    // UpdateData(TRUE) copies the text from the control into m_strText; until then the member does
    // not follow what is typed.
    dlg.UpdateData(TRUE);
    EXPECT_EQ(dlg.m_strText, "abc");
    dlg.DestroyWindow();
  }
}

TEST(RoomDialogs, AuthorityDialogCollectsNumbersAndRemembersTheAction) {
  // The last action is kept outside the dialog for the life of the process, so this holds only if
  // no earlier test has confirmed another action.
  EXPECT_EQ(rooms::LastImpowerAction(), 0);
  // The first answer adds two numbers. The second adds only 1000: 10001 is already listed, and the
  // double and trailing spaces produce no entries.
  std::vector<std::string> typed = {"10001 10002", "1000  10001 ", ""};
  size_t next = 0;
  {
    CImpowerDlg dlg;
    dlg.askNumbers = [&](std::string* text) {
      *text = typed[next++];
      return true;
    };
    ASSERT_TRUE(dlg.Create(CImpowerDlg::IDD));
    EXPECT_EQ(dlg.GetWindowTextString(), "授权/取消授权");
    EXPECT_EQ(dlg.m_right.GetCount(), 3);
    EXPECT_EQ(dlg.m_right.GetCurSel(), 0);
    dlg.OnAdd();
    dlg.OnAdd();
    dlg.OnAdd();
    // "1000" begins a listed number and is still a number of its own.
    EXPECT_EQ(dlg.Numbers(), (std::vector<std::string>{"10001", "10002", "1000"}));
    dlg.m_right.SetCurSel(2);
    dlg.ShowWindow(SW_SHOW);
    SaveSample(dlg, "room_impower");
    // Index 1 is 10002, so 10001 and 1000 remain, in their old order.
    dlg.m_list.SetCurSel(1);
    dlg.OnDelete();
    dlg.OnOK();
    EXPECT_EQ(dlg.m_arrNumbers, (std::vector<std::string>{"10001", "1000"}));
    EXPECT_EQ(dlg.m_nRight, 2);
  }
  // Read after the dialog is gone, and the next dialog opens with the same choice selected.
  EXPECT_EQ(rooms::LastImpowerAction(), 2);
  CImpowerDlg again;
  ASSERT_TRUE(again.Create(CImpowerDlg::IDD));
  EXPECT_EQ(again.m_right.GetCurSel(), 2);
  again.OnClear();
  again.OnOK();
  EXPECT_TRUE(again.m_arrNumbers.empty());
  EXPECT_STREQ(rooms::ImpowerRequest(1).second, "outcast");
  EXPECT_STREQ(rooms::ImpowerRequest(2).first, "role");
  // Only actions 0 to 2 are offered. For 3 the first member is null, so a caller has to test it
  // before using the pair.
  EXPECT_EQ(rooms::ImpowerRequest(3).first, nullptr);
}

}  // namespace
