// Voice records of an earlier version in the history window, through the
// real main window: one whose file name an attachment of the same pair
// wrote in (the attachment's path), one with a damaged name that would
// lead out of the Media folder. Deleted with the history's 删除, each takes
// the pair's recording with it, as it did, and nothing outside the Media
// folder goes: not the attachment, not a file beside record.db.
#include <gtest/gtest.h>

#include <string>

#include "app/chat/history/ChatRecordDlg.h"
#include "app/session/ChatHost.h"
#include "app/session/Neighbours.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "app/uikit/ListCtrl.h"
#include "platform/Path.h"
#include "tests/chatservice/ChatServiceWindow.h"
#include "tests/support/TestSupport.h"

using mainwndtest::BoxRecorder;

namespace {

class EarlierVoiceRecords : public chatservicetest::ChatServiceWindow {};

}  // namespace

TEST_F(EarlierVoiceRecords, DeletedInTheHistoryTheyTakeThePairsRecordingAndNothingElse) {
  const std::string user = UserFolderPath("10001");
  const std::string attachment = GetDataFolder() + "/My Zavi Files/report.txt";
  const std::string beside = user + "/beside";
  ASSERT_TRUE(CreateDirectories(NativePath(user + "/Media")));
  ASSERT_TRUE(CreateDirectories(NativePath(GetDataFolder() + "/My Zavi Files")));
  for (const std::string& f : {attachment, beside, VoiceFilePath("10001", 777, 1), VoiceFilePath("10001", 778, 2)})
    ASSERT_TRUE(testsupport::WriteFile(NativePath(f), "data"));
  {
    CRecordDB db;
    ASSERT_EQ(db.Open("10001", nullptr), 1);
    const struct {
      uint16_t message;
      std::string fileName;
    } rows[] = {{1, attachment}, {2, "..\\beside"}};
    for (const auto& row : rows) {
      ViewMessageRecord r;
      r.Sender = CJabberID("10002@mur/win");
      r.Receiver = CJabberID("10001@mur/win");
      r.Type = kRecordTypeMedia;
      r.FromType = kFromTypeChat;
      r.Flag = kRecordFlagShown;
      r.SubType = kMediaVoice;
      r.SessionID = 776 + row.message;
      r.MessageID = row.message;
      r.FileName = row.fileName;
      int id = -1;
      ASSERT_EQ(db.InsertMediaRecord(r, id), 1);
    }
  }
  CloseRecordDatabases();

  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  neighbours::ChatHost().OpenHistory(CJabberID("10002@mur"));
  auto* history = dynamic_cast<CChatRecordDlg*>(CWnd::FromHandle(neighbours::ChatHistoryWindow()));
  ASSERT_NE(history, nullptr);
  CListCtrl* list = history->Records();
  ASSERT_EQ(list->GetItemCount(), 2);
  for (int i = 0; i < 2; ++i) list->SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
  history->OnDeleteRecords();
  EXPECT_EQ(list->GetItemCount(), 0);

  EXPECT_FALSE(PathExists(VoiceFilePath("10001", 777, 1)));
  EXPECT_FALSE(PathExists(VoiceFilePath("10001", 778, 2)));
  EXPECT_TRUE(PathExists(attachment));
  EXPECT_TRUE(PathExists(beside));
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}
