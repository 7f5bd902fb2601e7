// The sound, message-settings and file-transfer pages.
#include <gtest/gtest.h>

#include "app/contacts/settings/MediaPages.h"
#include "app/contacts/settings/MediaSettings.h"
#include "app/contacts/settings/SettingDlg.h"
#include "app/session/Globals.h"
#include "app/store/ConfigDB.h"
#include "app/store/StorePaths.h"
#include "app/ui/UiRuntime.h"
#include "tests/settings/SettingsTestEnv.h"
#include "tests/support/MainWindowDouble.h"

using namespace settingstest;
using namespace settings;


// Each Save compares the page with the record and writes just the differences, so pressing OK on
// untouched pages leaves the store alone.
TEST(MediaSettingsTest, UnchangedPagesWriteNothing) {
  UserRecord r = Defaults();
  SoundSettings s;
  s.Load(r, "/app");
  MessageSettings m;
  m.Load(r);
  RecordingStore store;
  s.Save(store, r);
  EXPECT_FALSE(m.Save(store, r));
  EXPECT_TRUE(store.writes.empty());

  // AutoPlay off is reported (the waiting voice messages go); on is not.
  m.autoPlay = 0;
  m.brow = 0;
  EXPECT_TRUE(m.Save(store, r));
  // The whole list is compared, so this also holds the order of the writes and that no unchanged
  // setting slips in between.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"AutoPlay", "0"}, {"Brow", "0"}}),
            store.writes);
  m.autoPlay = 1;
  EXPECT_FALSE(m.Save(store, r));
}

// SelectKind takes the file shown for the kind being left, keeps it there, and returns the file of
// the kind now chosen. Here the system sound gets /x/chosen.wav when the page goes back to kind 0,
// and returning to kind 1 finds it again. Save then writes that one file, as the other kind still
// equals the record.
TEST(MediaSettingsTest, KindsKeepTheirFilesAndWindowsPathsGiveDefaults) {
  UserRecord r = Defaults();
  SoundSettings s;
  s.Load(r, "/app");
  EXPECT_FALSE(s.Replaced());
  EXPECT_EQ(r.SysMsgPrompt, s.SelectKind(1, s.File(0)));
  EXPECT_EQ(r.MsgPrompt, s.SelectKind(0, "/x/chosen.wav"));  // the system sound was chosen
  EXPECT_EQ("/x/chosen.wav", s.SelectKind(1, r.MsgPrompt));
  RecordingStore store;
  s.Save(store, r);
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"SysMsgPrompt", "/x/chosen.wav"}}),
            store.writes);

  UserRecord win = Defaults();
  win.MsgPrompt = "C:\\Program Files\\Zavi\\Sound\\default.WAV";
  win.FileSavePath = "D:/Files";
  // The same object is loaded again: the earlier choice must be gone, which the check of File(1)
  // shows. Each kind is judged by itself, so only the drive-letter path gives way to the default.
  s.Load(win, "/app");
  EXPECT_TRUE(s.Replaced());
  EXPECT_EQ(DefaultMsgPrompt("/app"), s.File(0));
  EXPECT_EQ(win.SysMsgPrompt, s.File(1));
  bool replaced = false;
  EXPECT_EQ(DefaultFileSavePath("/docs"), ShownSaveFolder(win, "/docs", &replaced));
  EXPECT_TRUE(replaced);
  // The flag is still true from the call before. ShownSaveFolder must write it on each call, not
  // just set it when it replaces a folder.
  EXPECT_EQ(r.FileSavePath, ShownSaveFolder(r, "/docs", &replaced));
  EXPECT_FALSE(replaced);
}

// The name is what follows the last separator, and '/' and '\\' may be mixed in one path. The
// search has to go by characters: byte by byte it would cut /home/u/铃声/淺唱.wav inside 淺 and show
// 唱.wav. A path without a separator is shown whole, an empty one as empty.
TEST(MediaSettingsTest, TheSoundPageShowsTheFilesOwnName) {
  const struct Case {
    const char* path;
    const char* shown;
  } cases[] = {
      {"/opt/zavi/bin\\Sound\\default.WAV", "default.WAV"},
      {"/tmp/ding.wav", "ding.wav"},
      {"C:\\Program Files\\Zavi\\Sound\\bubble.WAV", "bubble.WAV"},
      // The second byte of 淺 is the code of '\\': it stays in the name.
      {"/home/u/铃声/淺唱.wav", "淺唱.wav"},
      {"叮咚.wav", "叮咚.wav"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SoundFileName(c.path), c.shown) << c.path;
}

TEST(MediaPagesTest, SoundPageEnablingAndSaving) {
  SettingsFixture fx;
  // The handler stands in for the file dialog, which would otherwise wait for a user. It is global
  // and has to be taken back at the end.
  SetFileDialogHandler([](const FileDialogRequest& r) {
    EXPECT_EQ("wav", r.defaultExt);
    return std::vector<std::string>{"/tmp/ding.wav"};
  });
  CSettingDlg dlg;
  ASSERT_TRUE(dlg.Create(CSettingDlg::IDD));
  dlg.ShowWindow(SW_SHOW);
  dlg.SendMessage(settings::kPages[3].buttonMessage, 0, 0);
  auto* page = dynamic_cast<CSoundSetDlg*>(dlg.Page(3));
  ASSERT_NE(nullptr, page);
  auto* kinds = dynamic_cast<CComboBox*>(page->GetDlgItem(CSoundSetDlg::IDC_KIND));
  // The sound shows by its own name, not by the folder it lies in.
  EXPECT_EQ("default.WAV", page->GetDlgItemTextString(CSoundSetDlg::IDC_FILE));
  PumpUiEvents();
  SaveSample(dlg.grab().toImage(), "setting_sound_default");
  kinds->SetCurSel(1);
  // Selecting an entry from code sends no change notice in MFC, so the test calls the handler
  // itself after each SetCurSel.
  page->OnKindChange();
  EXPECT_EQ("bubble.WAV", page->GetDlgItemTextString(CSoundSetDlg::IDC_FILE));
  page->OnBrowse();
  EXPECT_EQ("ding.wav", page->GetDlgItemTextString(CSoundSetDlg::IDC_FILE));
  // Going to the other kind and back must not lose the browsed file. The control holds only
  // ding.wav, so the page has to keep the full path itself; the stored value checked below would
  // lack its folder if it were read back from the control.
  kinds->SetCurSel(0);
  page->OnKindChange();
  EXPECT_EQ("default.WAV", page->GetDlgItemTextString(CSoundSetDlg::IDC_FILE));
  kinds->SetCurSel(1);
  page->OnKindChange();
  EXPECT_EQ("ding.wav", page->GetDlgItemTextString(CSoundSetDlg::IDC_FILE));

  // Setting one button from code does not clear its partner, so both are set before OnSwitch reads
  // them.
  page->CheckDlgButton(CSoundSetDlg::IDC_ON, 0);
  page->CheckDlgButton(CSoundSetDlg::IDC_OFF, 1);
  page->OnSwitch();
  EXPECT_FALSE(page->GetDlgItem(CSoundSetDlg::IDC_KIND)->IsWindowEnabled());
  EXPECT_FALSE(page->GetDlgItem(CSoundSetDlg::IDC_BROWSE)->IsWindowEnabled());
  EXPECT_FALSE(page->GetDlgItem(CSoundSetDlg::IDC_FILE)->IsWindowEnabled());
  // "播放" lets the user hear the file shown whatever the switch.
  EXPECT_TRUE(page->GetDlgItem(CSoundSetDlg::IDC_PLAY)->IsWindowEnabled());
  PumpUiEvents();
  SaveSample(dlg.grab().toImage(), "setting_sound");

  dlg.OnOK();
  EXPECT_TRUE(dlg.IsEnded());
  CConfigDB db;
  ASSERT_TRUE(db.Open(kUser));
  // What is stored is the whole path, as before.
  EXPECT_EQ("/tmp/ding.wav", db.GetString("SysMsgPrompt", ""));
  EXPECT_EQ("/tmp/ding.wav", g_user_record.SysMsgPrompt);
  // The message sound was shown but not changed, so it has no entry and the empty fallback comes
  // back. For SoundPrompt the fallback is 1, so a 0 can only have been stored.
  EXPECT_EQ("", db.GetString("MsgPrompt", ""));
  EXPECT_EQ(0, db.GetInt("SoundPrompt", 1));
  db.Close();
  dlg.DestroyWindow();
  SetFileDialogHandler(nullptr);
}

TEST(MediaPagesTest, MessageAndFilePages) {
  SettingsFixture fx;
  // Set before the dialog is created, so that the page finds a Windows folder in the record and
  // shows the default with a notice.
  g_user_record.FileSavePath = "C:\\Documents and Settings\\u\\My Zavi Files";
  testsupport::RecordingMainWindow main;
  SetFolderDialogHandler([](const FolderDialogRequest& r) {
    EXPECT_EQ("请选择路径: ", r.title);
    return std::string("/home/u/收到的文件");
  });
  CSettingDlg dlg;
  ASSERT_TRUE(dlg.Create(CSettingDlg::IDD));
  dlg.ShowWindow(SW_SHOW);
  auto* files = dynamic_cast<CFileTransSetDlg*>(dlg.Page(5));
  ASSERT_NE(nullptr, files);
  EXPECT_EQ(DefaultFileSavePath(DocumentsFolder()), files->GetDlgItemTextString(CFileTransSetDlg::IDC_FOLDER));
  // A control counts as visible only while its parents are, so on a page not yet shown the notice
  // cannot be seen. The strict check follows once page 5 is in front.
  EXPECT_TRUE(files->GetDlgItem(IDC_PATH_NOTICE)->IsWindowVisible() ||
              !files->IsWindowVisible());
  dlg.SendMessage(settings::kPages[5].buttonMessage, 0, 0);
  EXPECT_TRUE(files->GetDlgItem(IDC_PATH_NOTICE)->IsWindowVisible());
  PumpUiEvents();
  SaveSample(dlg.grab().toImage(), "setting_files");
  files->OnBrowse();

  dlg.SendMessage(settings::kPages[4].buttonMessage, 0, 0);
  CDialog* messages = dlg.Page(4);
  messages->CheckDlgButton(COtherSetDlg::IDC_AUTO_PLAY, 0);
  PumpUiEvents();
  SaveSample(dlg.grab().toImage(), "setting_messages");
  // One OK saves both pages, though only the message page is in front: the folder browsed on page
  // 5 and the tick removed on page 4.
  dlg.OnOK();
  EXPECT_TRUE(dlg.IsEnded());
  // Turning automatic play off makes the message page's Save report true, and the waiting voice
  // messages are dropped, exactly once. Nothing else may reach the main window.
  EXPECT_EQ(main.log, std::vector<std::string>{"voice-queue-cleared"});
  EXPECT_EQ(0, g_user_record.AutoPlay);
  EXPECT_EQ("/home/u/收到的文件", g_user_record.FileSavePath);
  dlg.DestroyWindow();
  SetFolderDialogHandler(nullptr);
}
