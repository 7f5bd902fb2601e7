// Quick replies: the file format, and the pop-up's list and edit modes.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/chat/MessageView.h"
#include "app/chat/QuickReplies.h"
#include "app/chat/RevertQuicklyDlg.h"
#include "app/store/StorePaths.h"
#include "app/ui/Controls.h"
#include "tests/chat/ChatTestEnv.h"
#include "tests/support/TestSupport.h"

using namespace chattest;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A record is a four-byte little-endian length, counted in UTF-8 bytes, then the text with no
// terminator: 4 + 6 for the first and 4 + 12 for the second make 26.
TEST(QuickReplyFileTest, RecordsOfLengthAndUtf8) {
  const std::string bytes = SerializeQuickReplies({"你好", "马上就到"});
  EXPECT_EQ(bytes.size(), 26u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x06\x00\x00\x00", 4));
  EXPECT_EQ(bytes.substr(4, 6), "\xE4\xBD\xA0\xE5\xA5\xBD");  // UTF-8 of the first text
  EXPECT_EQ(bytes.substr(10, 4), std::string("\x0C\x00\x00\x00", 4));
  EXPECT_EQ(ParseQuickReplies(bytes), (std::vector<std::string>{"你好", "马上就到"}));
  EXPECT_EQ(SerializeQuickReplies({}), "");
  // Cut inside the second record, or a length far past the end: the first stays.
  EXPECT_EQ(ParseQuickReplies(bytes.substr(0, 20)), std::vector<std::string>{"你好"});
  // Here the cut falls in the length itself, with two of its four bytes left.
  EXPECT_EQ(ParseQuickReplies(bytes.substr(0, 12)), std::vector<std::string>{"你好"});
  // Only three bytes follow this length. Added to offset 14 in 32 bits it would wrap to 13 and
  // look in range.
  std::string huge = bytes.substr(0, 10) + std::string("\xFF\xFF\xFF\xFF", 4) + "abc";
  EXPECT_EQ(ParseQuickReplies(huge), std::vector<std::string>{"你好"});
}

TEST(QuickReplyFileTest, LivesInTheUsersFolderAndReportsFailedSaves) {
  TempDir dir;
  SetDataFolder(dir.path());
  const std::string path = QuickRevertPath("10001");
  EXPECT_EQ(path, dir.path() + "/10001/QuickRevert.ini");
  EXPECT_TRUE(QuickRevertPath("../x").empty());
  // A file that does not exist yet reads as an empty list.
  EXPECT_TRUE(LoadQuickReplies(path).empty());
  ASSERT_TRUE(SaveQuickReplies(path, {"好的"}));
  EXPECT_EQ(LoadQuickReplies(path), std::vector<std::string>{"好的"});
  ASSERT_TRUE(SaveQuickReplies(path, {}));
  EXPECT_EQ(ReadFile(path).size(), 0u);
  // A plain file stands where the folder would have to be, so the save cannot succeed whatever the
  // permissions are.
  WriteFile(dir.File("blocker"), "x");
  EXPECT_FALSE(SaveQuickReplies(dir.File("blocker") + "/QuickRevert.ini", {"a"}));
}

// Members are destroyed in reverse order: the dialog goes before the owner it points to, and the
// folder goes last.
class QuickReplyDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataFolder(dir.path());
    // The folder has to exist before the file is written straight into it.
    ASSERT_TRUE(EnsureUserFolder("10001"));
    WriteFile(dir.File("10001/QuickRevert.ini"), SerializeQuickReplies({"你好", "马上就到"}));
    dlg = std::make_unique<CRevertQuicklyDlg>(&owner);
    dlg->SetFile(QuickRevertPath("10001"));
    ASSERT_TRUE(dlg->CreatePopup());
    dlg->Load();
  }
  CListBox* List() { return static_cast<CListBox*>(dlg->GetDlgItem(IDC_QR_LIST)); }
  // SendMessage returns after the command is handled, so a test can check the result on its next
  // line.
  void Click(UINT id) { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  TempDir dir;
  RecorderWnd owner;
  std::unique_ptr<CRevertQuicklyDlg> dlg;
};

TEST_F(QuickReplyDialogTest, AddCancelPickAndDelete) {
  dlg->ShowList(owner.GetSafeHwnd());
  EXPECT_EQ(dlg->Texts(), (std::vector<std::string>{"你好", "马上就到"}));
  EXPECT_FALSE(dlg->GetDlgItem(IDC_QR_DELETE)->IsWindowEnabled());  // nothing selected
  // Adding appends at the end and saves at once.
  Click(IDOK);
  // IDOK has two roles: in list mode it opens the edit box, in edit mode it stores the text.
  EXPECT_TRUE(dlg->IsEditMode());
  dlg->SetDlgItemText(IDC_QR_EDIT, "稍等");
  Click(IDOK);
  EXPECT_FALSE(dlg->IsEditMode());
  EXPECT_EQ(LoadQuickReplies(QuickRevertPath("10001")), (std::vector<std::string>{"你好", "马上就到", "稍等"}));
  // "取消" in edit mode changes nothing.
  Click(IDOK);
  dlg->SetDlgItemText(IDC_QR_EDIT, "不要了");
  // In edit mode the delete button is the cancel button, so the selected entry is not touched.
  Click(IDC_QR_DELETE);
  EXPECT_EQ(dlg->Texts().size(), 3u);
  // A double click sends the text to the view and hides the pop-up.
  List()->SetCurSel(1);
  // SetCurSel sends no notification, so the test sends the list box's message itself.
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QR_LIST, LBN_DBLCLK), 0);
  EXPECT_EQ(owner.inserted, std::vector<std::string>{"马上就到"});
  EXPECT_FALSE(dlg->IsWindowVisible());
  // Deleting every entry disables "删除".
  dlg->ShowList(owner.GetSafeHwnd());
  // Three entries are left, and the loop ends only because each click removes one.
  while (List()->GetCount() > 0) {
    List()->SetCurSel(0);
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QR_LIST, LBN_SELCHANGE), 0);
    EXPECT_TRUE(dlg->GetDlgItem(IDC_QR_DELETE)->IsWindowEnabled());
    Click(IDC_QR_DELETE);
  }
  EXPECT_FALSE(dlg->GetDlgItem(IDC_QR_DELETE)->IsWindowEnabled());
  EXPECT_EQ(ReadFile(dir.File("10001/QuickRevert.ini")).size(), 0u);
}

TEST_F(QuickReplyDialogTest, RendersTheList) {
  dlg->ShowList(owner.GetSafeHwnd());
  List()->SetCurSel(0);
  dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QR_LIST, LBN_SELCHANGE), 0);
  const QImage shot = dlg->grab().toImage();
  // Only the saving is checked; the picture itself is for a person to look at.
  EXPECT_TRUE(shot.save(QString::fromUtf8((SampleDir() + "/chat-quick-replies.png").c_str())));
}

}  // namespace
