// The settings frame: OK's round in page order, refusals, page switching.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/contacts/settings/SettingDlg.h"
#include "app/contacts/settings/StatusSetDlg.h"
#include "app/ui/UiRuntime.h"
#include "tests/settings/SettingsTestEnv.h"

using namespace settingstest;

namespace {

constexpr UINT kStubTemplate = 39150;

// A page that records its validations and answers as told.
class StubPage : public CSettingPage {
 public:
  // All stubs of a frame share one log, so its order is the order in which the dialog asked them.
  // The pointer is borrowed from Frame.
  StubPage(int index, std::vector<int>* log) : CSettingPage(kStubTemplate), index_(index), log_(log) {}
  int ValidateAndSave() override {
    log_->push_back(index_);
    return answer;
  }
  // 0 accepts and 1 refuses, as with the real pages. It is public so that a test can change a
  // page's mind between two rounds.
  int answer = 0;

 private:
  int index_;
  std::vector<int>* log_;
};

// The template is registered once per process, whichever test comes first; later calls return at
// the guard.
void RegisterStubTemplate() {
  static bool done = false;
  if (done) return;
  DialogTemplate t;
  t.id = kStubTemplate;
  t.style = WS_CHILD | DS_CONTROL;
  t.cx = 218;
  t.cy = 164;
  t.items = {{"STATIC", "页面", -1, 10, 10, 100, 10, 0}};
  RegisterDialogTemplate(t);
  done = true;
}

// A shown dialog with a stub in every slot. The default of -1 matches no index, so every page
// accepts.
struct Frame {
  explicit Frame(int refusing = -1) {
    RegisterStubTemplate();
    for (int i = 0; i < settings::kPageCount; ++i) {
      auto page = std::make_unique<StubPage>(i, &log);
      if (i == refusing) page->answer = 1;
      // The plain pointer is taken before the move below hands ownership to the dialog; it serves
      // only to look at the page while the dialog holds it.
      pages[size_t(i)] = page.get();
      dlg.ReplacePage(i, std::move(page));
    }
    EXPECT_TRUE(dlg.Create(CSettingDlg::IDD));
    dlg.ShowWindow(SW_SHOW);
  }
  ~Frame() { dlg.DestroyWindow(); }
  CSettingDlg dlg;
  std::array<StubPage*, settings::kPageCount> pages{};
  std::vector<int> log;
};

}  // namespace

TEST(SettingDlgTest, AllPagesAcceptingEndsWithOk) {
  SettingsFixture fx;
  Frame f;
  f.dlg.OnOK();
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), f.log);
  EXPECT_TRUE(f.dlg.IsEnded());
}

TEST(SettingDlgTest, RefusingPageStaysShownWithItsButton) {
  SettingsFixture fx;
  Frame f(6);
  f.dlg.OnOK();
  // Page 7 is missing from the log: the round ends at the first refusal, and later pages are not
  // asked.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), f.log);
  EXPECT_FALSE(f.dlg.IsEnded());
  EXPECT_EQ(6, f.dlg.CurrentIndex());
  EXPECT_TRUE(f.pages[6]->IsWindowVisible());
  EXPECT_FALSE(f.pages[0]->IsWindowVisible());
  // Exactly one button may be checked, so the button of the page shown before has to be released.
  for (int i = 0; i < settings::kPageCount; ++i) EXPECT_EQ(i == 6, bool(f.dlg.Button(i).IsChecked())) << i;
  // Once the page accepts, OK asks every page again and ends.
  f.pages[6]->answer = 0;
  // Cleared so that the size checked below counts the second round alone, which starts again from
  // page 0.
  f.log.clear();
  f.dlg.OnOK();
  EXPECT_EQ(8u, f.log.size());
  EXPECT_TRUE(f.dlg.IsEnded());
}

TEST(SettingDlgTest, SwitchingPagesSavesNothing) {
  SettingsFixture fx;
  Frame f;
  // The jumps go forwards and backwards through the table.
  for (int i : {5, 6, 7, 0, 3}) {
    f.dlg.SendMessage(settings::kPages[i].buttonMessage, 0, 0);
    EXPECT_TRUE(f.pages[size_t(i)]->IsWindowVisible());
    EXPECT_TRUE(f.dlg.Button(i).IsChecked());
  }
  EXPECT_TRUE(f.log.empty());
  // Cancel ends without asking the pages, so the log stays empty.
  f.dlg.OnCancel();
  EXPECT_TRUE(f.log.empty());
}

TEST(SettingDlgTest, TheRealDialogShowsItsPages) {
  SettingsFixture fx;
  CSettingDlg dlg;
  ASSERT_TRUE(dlg.Create(CSettingDlg::IDD));
  dlg.ShowWindow(SW_SHOW);
  dlg.SendMessage(settings::kPages[6].buttonMessage, 0, 0);
  PumpUiEvents();
  SaveSample(dlg.grab().toImage(), "setting_status");
  ASSERT_NE(nullptr, dlg.Page(6));
  EXPECT_TRUE(dlg.Page(6)->IsWindowVisible());
  // Nothing changed: OK ends the dialog and writes nothing.
  dlg.OnOK();
  EXPECT_TRUE(dlg.IsEnded());
  EXPECT_TRUE(fx.boxes.empty());
  dlg.DestroyWindow();
}
