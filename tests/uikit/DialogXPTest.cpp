// The dialog skin and the skinned dialog base: skin reading, geometry, the
// caption hit test, caption buttons, painting, the caption menu, moving,
// sizing and maximising.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <cstdio>
#include <string>

#include "app/ui/Controls.h"
#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/DialogXP.h"
#include "platform/Path.h"
#include "tests/uikit/UiTestEnv.h"

using namespace uikittest;

namespace {

constexpr UINT kTemplate = 30001;

// Frame image i is a 26 x 26 square of its own colour (corners 20 wide),
// so a sampled pixel tells which image was drawn.
COLORREF FrameColour(int i) { return RGB(uint8_t(10 + i * 5), 40, 90); }

void WriteDialogSkin(const std::string& iniName, bool withAllKeys, int border = 26) {
  std::string ini =
      "[Size]\r\nTitleHieght=26\r\nButtonWidth=26\r\nButtonHeight=26\r\nBorderWidth=" +
      std::to_string(border) + "\r\n"
      "[Font]\r\nTitleFontHeight=14\r\nTitleFontName=宋体\r\n"
      "[Color]\r\nBackGround=240,240,240\r\nTitleTextColor=0,0,0\r\n"
      "FocusBorder=0,0,255\r\nNormalBorder=128,128,128\r\nButtonMask=255,0,255\r\n[Icon]\r\n";
  for (int i = 0; i < CDialogXPSkin::kIconCount; ++i) {
    if (!withAllKeys && i == 3) continue;  // Max_Hover left out
    const std::string file = std::string("Interface\\Dialog\\") + CDialogXPSkin::IconKey(i) + ".bmp";
    ini += std::string(CDialogXPSkin::IconKey(i)) + "=" + file + "\r\n";
    const bool corner = i == 15 || i == 17 || i == 18 || i == 27 || i == 29 || i == 30;
    WriteSkinBitmap(file, corner ? 20 : 26, 26, FrameColour(i));
  }
  WriteSkinFile("Interface\\" + iniName, ini);
}

class TestDialog : public CDialogXP {
 public:
  TestDialog() : CDialogXP(kTemplate) {}
  explicit TestDialog(CDialogXPSkin* skin) : CDialogXP(skin, kTemplate) {}
  using CDialogXP::SetCaptionStyle;
  int closes = 0;
  std::vector<UINT> sysCommands;

 protected:
  void OnClose() override { ++closes; }
  void OnSysCommand(UINT id, LPARAM lParam) override {
    sysCommands.push_back(id & 0xFFF0);
    CDialogXP::OnSysCommand(id, lParam);
  }
};

class DialogXPTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DialogTemplate t;
    t.id = int(kTemplate);
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 200;
    t.cy = 150;
    RegisterDialogTemplate(t);
    WriteDialogSkin("Dialog.ini", true);
    WriteSkinBitmap("Interface\\Dialog\\MinLogo.bmp", 16, 16, RGB(1, 2, 3));
    WriteSkinBitmap("Menubmp\\MenuBackGround.bmp", 24, 24, RGB(230, 240, 250));
    DialogSkin().Load("Interface\\Dialog.ini");
  }
  void SetUp() override {
    const CRect work(0, 0, 800, 600);
    SetWorkAreaOverride(&work);
    dlg = std::make_unique<TestDialog>();
  }
  void TearDown() override {
    if (dlg && dlg->m_hWnd) dlg->DestroyWindow();
    dlg.reset();
    SetWorkAreaOverride(nullptr);
  }
  void CreateDialog(int w = 400, int h = 300) {
    ASSERT_TRUE(dlg->Create(kTemplate));
    dlg->MoveWindow(100, 100, w, h);
  }
  std::unique_ptr<TestDialog> dlg;
};

TEST_F(DialogXPTest, SkinRecordFromTheIniFile) {
  const CDialogXPSkin& s = DialogSkin();
  EXPECT_EQ(s.GetTitleFontHeight(), 14);
  EXPECT_EQ(s.GetTitleFontName(), "宋体");
  EXPECT_EQ(s.GetBackground(), RGB(240, 240, 240));
  EXPECT_EQ(s.GetFocusBorder(), RGB(0, 0, 255));
  EXPECT_EQ(s.GetButtonMask(), RGB(255, 0, 255));
  EXPECT_EQ(s.GetImageList()->GetCount(), CDialogXPSkin::kIconCount);
  LOGFONT lf;
  DialogSkin().GetTitleFont()->GetLogFont(&lf);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);

  // A missing key keeps the other images at their indices; a missing file
  // gives the defaults.
  WriteDialogSkin("Partial.ini", false);
  CDialogXPSkin partial;
  ASSERT_TRUE(partial.Load("Interface\\Partial.ini"));
  EXPECT_EQ(partial.GetImageList()->GetCount(), CDialogXPSkin::kIconCount);
  int w = 1, h = 1;
  partial.GetImageList()->GetSize(3, w, h);
  EXPECT_EQ(w, 0);
  partial.GetImageList()->GetSize(4, w, h);
  EXPECT_EQ(w, 26);
  CDialogXPSkin missing;
  EXPECT_FALSE(missing.Load("Interface\\Nothing.ini"));
  EXPECT_EQ(missing.GetTitleHeight(), 26);
  EXPECT_EQ(missing.GetBorderWidth(), 26);
  EXPECT_EQ(missing.GetTitleFontName(), "宋体");
  EXPECT_EQ(missing.GetBackground(), 0xFFFFFFu);
  CDialogXPSkin none;
  EXPECT_TRUE(none.Load(nullptr));
  EXPECT_EQ(none.GetPath(), "");
  // A malformed file: numbers that are not numbers, colours that are not
  // colours. Defaults or zeros, no failure.
  WriteSkinFile("Interface\\Bad.ini", "[Size]\nTitleHieght=abc\n[Color]\nBackGround=red\n[Icon]\nHelp=\x01\x02");
  CDialogXPSkin bad;
  EXPECT_TRUE(bad.Load("Interface\\Bad.ini"));
  EXPECT_EQ(bad.GetBackground(), 0xFFFFFFu);
}

TEST_F(DialogXPTest, GeometryAndHitTest) {
  CreateDialog();
  CRect inner, bar;
  dlg->GetInnerRect(&inner);
  dlg->GetTitleBarRect(&bar);
  EXPECT_EQ(inner, CRect(29, 55, 371, 271));
  EXPECT_EQ(bar, CRect(26, 26, 374, 52));
  struct Case {
    int x, y, hit;
  };
  // Close 345-371 (hit 3 pixels wider, to 374), y 11-37 (15 above the
  // title bar's bottom), hit only inside the title bar (from 26);
  // maximise 316-342; minimise 287-313.
  const Case cases[] = {
      {345, 30, HTCLOSE}, {373, 30, HTCLOSE},     {344, 30, HTCAPTION},  {316, 30, HTMAXBUTTON},
      {341, 30, HTMAXBUTTON}, {287, 30, HTMINBUTTON}, {200, 30, HTCAPTION}, {345, 37, HTCAPTION},
      {345, 5, HTTOP},
      {2, 2, HTTOPLEFT},  {397, 2, HTTOPRIGHT},   {2, 297, HTBOTTOMLEFT}, {397, 297, HTBOTTOMRIGHT},
      {200, 2, HTTOP},    {200, 297, HTBOTTOM},   {2, 150, HTLEFT},       {397, 150, HTRIGHT},
      {200, 150, HTCLIENT},
  };
  for (const auto& c : cases) EXPECT_EQ(dlg->HitTestCaption(c.x, c.y), c.hit) << c.x << "," << c.y;
  // The caption icon, where it was last painted.
  Grab(*dlg);
  const CRect icon = dlg->GetCaptionIconRect();
  EXPECT_EQ(icon, CRect(5, 31, 21, 47));
  // With the close button alone, the minimise place is caption.
  dlg->SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  EXPECT_EQ(dlg->HitTestCaption(316, 30), HTCAPTION);
  dlg->SetFrameStyle(FALSE, TRUE, FALSE, FALSE, FALSE);  // maximise takes slot 1
  EXPECT_EQ(dlg->HitTestCaption(350, 30), HTMAXBUTTON);
  // Caption style 1 (and a maximised window) has no edges.
  dlg->SetCaptionStyle(CDialogXP::kCaptionNoEdges);
  EXPECT_EQ(dlg->HitTestCaption(2, 2), HTCLIENT);
}

TEST_F(DialogXPTest, CaptionButtonsActOnRelease) {
  CreateDialog();
  Mouse(*dlg, WM_LBUTTONDOWN, 350, 30, MK_LBUTTON);
  EXPECT_EQ(dlg->GetPressedButton(), HTCLOSE);
  EXPECT_EQ(dlg->GetButtonState(HTCLOSE), 2);
  // Off the button and released elsewhere: nothing closes, all normal.
  Mouse(*dlg, WM_MOUSEMOVE, 200, 150, MK_LBUTTON);
  Mouse(*dlg, WM_LBUTTONUP, 200, 150);
  EXPECT_EQ(dlg->closes, 0);
  for (int hit : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON}) EXPECT_EQ(dlg->GetButtonState(hit), 0);
  // Hover, then a click.
  Mouse(*dlg, WM_MOUSEMOVE, 300, 30);
  EXPECT_EQ(dlg->GetButtonState(HTMINBUTTON), 1);
  Mouse(*dlg, WM_MOUSEMOVE, 350, 30);
  EXPECT_EQ(dlg->GetButtonState(HTMINBUTTON), 0);
  EXPECT_EQ(dlg->GetButtonState(HTCLOSE), 1);
  Mouse(*dlg, WM_LBUTTONDOWN, 350, 30, MK_LBUTTON);
  Mouse(*dlg, WM_LBUTTONUP, 350, 30);
  EXPECT_EQ(dlg->closes, 1);
  // Pressed on minimise, released on close: nothing.
  Mouse(*dlg, WM_LBUTTONDOWN, 300, 30, MK_LBUTTON);
  Mouse(*dlg, WM_LBUTTONUP, 350, 30);
  EXPECT_TRUE(dlg->sysCommands.empty());
}

TEST_F(DialogXPTest, MaximiseRestoreAndTheirImages) {
  CreateDialog();
  dlg->ShowWindow(SW_SHOW);
  dlg->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
  QImage img = Grab(*dlg);
  EXPECT_EQ(Pixel(img, 320, 30), FrameColour(2));  // Max_Normal
  // Maximised: the work area, and the Resume images.
  Mouse(*dlg, WM_LBUTTONDOWN, 320, 30, MK_LBUTTON);
  Mouse(*dlg, WM_LBUTTONUP, 320, 30);
  ASSERT_EQ(dlg->sysCommands, (std::vector<UINT>{SC_MAXIMIZE}));
  EXPECT_TRUE(dlg->IsZoomed());
  CRect wr;
  dlg->GetWindowRect(&wr);
  EXPECT_EQ(wr, CRect(0, 0, 800, 600));
  EXPECT_EQ(dlg->HitTestCaption(2, 2), HTCLIENT);  // no edges while maximised
  img = Grab(*dlg);
  EXPECT_EQ(Pixel(img, 800 - 26 - 58 + 4, 30), FrameColour(11));  // Resume_Normal
  // A double-click on the caption restores.
  Mouse(*dlg, WM_LBUTTONDBLCLK, 400, 40, MK_LBUTTON);
  EXPECT_FALSE(dlg->IsZoomed());
  dlg->GetWindowRect(&wr);
  EXPECT_EQ(wr, CRect(100, 100, 500, 400));
  // Inactive: the no-focus images 37 (maximise) and 36 (close).
  dlg->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(dlg->IsActive());
  img = Grab(*dlg);
  EXPECT_EQ(Pixel(img, 320, 30), FrameColour(0));
  EXPECT_EQ(Pixel(img, 350, 30), FrameColour(36));
  // The rounded region leaves the corner pixel out.
  EXPECT_FALSE(dlg->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(dlg->mask().contains(QPoint(200, 150)));
}

TEST_F(DialogXPTest, CaptionImagesAndTitle) {
  CreateDialog();
  dlg->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
  QImage img = Grab(*dlg);
  EXPECT_EQ(Pixel(img, 385, 5), FrameColour(17));  // TopRight with several buttons
  EXPECT_EQ(Pixel(img, 5, 5), FrameColour(15));    // TopLeft
  EXPECT_EQ(Pixel(img, 200, 5), FrameColour(16));  // TopMiddle, stretched
  EXPECT_EQ(Pixel(img, 200, 150), RGB(240, 240, 240));
  EXPECT_EQ(Pixel(img, 10, 150), RGB(0, 0, 255));  // focus border
  dlg->SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  img = Grab(*dlg);
  EXPECT_EQ(Pixel(img, 385, 5), FrameColour(18));  // TopRightMid: close alone
  // An ampersand in the title is drawn as itself.
  dlg->SetTitle("A&B");
  EXPECT_EQ(dlg->GetWindowTextString(), "A&B");
  CImageDC withAmp(400, 300), plain(400, 300), single(400, 300);
  dlg->PaintSkin(withAmp);
  dlg->SetTitle("A&&B");
  dlg->PaintSkin(plain);
  dlg->SetTitle("AB");
  dlg->PaintSkin(single);
  const QImage a = withAmp.Image().copy(20, 26, 200, 26);
  EXPECT_NE(a, single.Image().copy(20, 26, 200, 26));
}

// A label is drawn on the dialog's own background (the skin's, or the
// dialog's own colour), never on a patch of another shade.
TEST_F(DialogXPTest, LabelsShowTheDialogsBackground) {
  constexpr UINT kLabelled = kTemplate + 1;
  DialogTemplate t;
  t.id = int(kLabelled);
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 200;
  t.cy = 150;
  t.items = {{"STATIC", "名称：", 1001, 10, 10, 120, 10, SS_LEFT}};
  RegisterDialogTemplate(t);
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own);
    CDialogXP labelled(kLabelled);
    if (own) labelled.SetBackgroundOverride(TRUE, RGB(255, 255, 255));
    ASSERT_TRUE(labelled.Create(kLabelled));
    labelled.MoveWindow(100, 100, 400, 300);
    labelled.ShowWindow(SW_SHOW);
    CWnd* label = labelled.GetDlgItem(1001);
    ASSERT_NE(label, nullptr);
    CRect rc;
    label->GetWindowRect(&rc);
    labelled.ScreenToClient(&rc);
    const QImage img = Grab(labelled);
    const COLORREF background = own ? RGB(255, 255, 255) : RGB(240, 240, 240);
    EXPECT_EQ(Pixel(img, rc.right - 3, rc.top + rc.Height() / 2), background) << "behind the label";
    EXPECT_EQ(Pixel(img, rc.right + 5, rc.top + rc.Height() / 2), background) << "beside it";
    labelled.DestroyWindow();
  }
}

TEST_F(DialogXPTest, CaptionMenuCommands) {
  // A skin with a thin border, where the caption icon lies in the title bar.
  WriteDialogSkin("Thin.ini", true, 4);
  CDialogXPSkin thin;
  thin.Load("Interface\\Thin.ini");
  dlg = std::make_unique<TestDialog>(&thin);
  CreateDialog();
  dlg->SetFrameStyle(TRUE, TRUE, TRUE, FALSE, TRUE);
  dlg->ShowWindow(SW_SHOW);
  Grab(*dlg);  // places the caption icon
  static std::vector<std::string> opened;
  opened.clear();  // this run's pages, when the case is repeated in one process
  SetWebPageOpener([](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  std::vector<std::string> helps;
  SetHelpOpener([&](const std::string& page) {
    helps.push_back(page);
    return true;
  });
  struct CaptionMenu : ICaptionMenuHost {
    CWnd* dialog = nullptr;
    int abouts = 0;
    bool online = false;
    bool OpenHomePage() override { return online; }
    std::string PublicWebSite() override { return "http://public.example/"; }
    void ShowAbout(CWnd* owner) override {
      EXPECT_EQ(owner, dialog);
      ++abouts;
    }
  } host;
  host.dialog = dlg.get();
  SetCaptionMenuHost(&host);
  UINT pick = 0;
  std::vector<UINT> offered;
  MenuPicker picker([&](const PopupMenuRequest& r) {
    offered = MenuCommands(*r.menu);
    return pick;
  });
  auto chooseFromMenu = [&](UINT cmd) {
    pick = cmd;
    Mouse(*dlg, WM_LBUTTONDOWN, 10, 12, MK_LBUTTON);
    Mouse(*dlg, WM_LBUTTONUP, 10, 12);
    PumpUiEvents();
  };
  chooseFromMenu(CDialogXP::kCmdHomePage);
  EXPECT_EQ(offered, (std::vector<UINT>{32829, 57670, 12778, 9006}));
  EXPECT_EQ(opened, (std::vector<std::string>{"http://public.example/"}));
  host.online = true;
  chooseFromMenu(CDialogXP::kCmdHomePage);
  EXPECT_EQ(opened.size(), 1u);  // the location client opened it
  chooseFromMenu(CDialogXP::kCmdAbout);
  EXPECT_EQ(host.abouts, 1);
  chooseFromMenu(CDialogXP::kCmdHelp);
  chooseFromMenu(CDialogXP::kCmdExit);
  EXPECT_EQ(dlg->closes, 1);
  chooseFromMenu(0);  // dismissed
  EXPECT_EQ(dlg->closes, 1);
  // Without the caption-icon menu the icon is only caption.
  dlg->SetFrameStyle(TRUE, TRUE, TRUE, FALSE, FALSE);
  offered.clear();
  chooseFromMenu(CDialogXP::kCmdExit);
  EXPECT_TRUE(offered.empty());
  SetWebPageOpener(nullptr);
  SetHelpOpener(nullptr);
  SetCaptionMenuHost(nullptr);
  dlg->DestroyWindow();
  dlg.reset();
}

TEST_F(DialogXPTest, MovingAndSizingWithTheMouse) {
  CreateDialog();
  dlg->SetResizable(TRUE);
  dlg->ShowWindow(SW_SHOW);
  dlg->SetActiveWindow();
  PumpUiEvents();
  QWindow* win = dlg->windowHandle();
  ASSERT_NE(win, nullptr);
  // The pointer moves in small steps, each relative to the window where
  // it then is, as a real drag does.
  auto drag = [&](QPoint from, QPoint step, int steps) {
    QTest::mouseMove(win, from);
    PumpUiEvents();
    QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, from);
    PumpUiEvents();
    QPoint at = from;
    for (int i = 0; i < steps; ++i) {
      const QPoint global = win->mapToGlobal(at) + step;
      at = win->mapFromGlobal(global);
      QTest::mouseMove(win, at);
      PumpUiEvents();
      at = win->mapFromGlobal(global);
    }
    QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, at);
    PumpUiEvents();
  };
  // The caption moves the window by (30, 20).
  drag(QPoint(200, 40), QPoint(3, 2), 10);
  CRect wr;
  dlg->GetWindowRect(&wr);
  EXPECT_EQ(wr, CRect(130, 120, 530, 420));
  EXPECT_EQ(GetCapture(), nullptr);
  // The bottom-right corner sizes it by (40, 30); the cursor shows it.
  QTest::mouseMove(win, QPoint(396, 296));
  PumpUiEvents();
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZENWSE));
  drag(QPoint(396, 296), QPoint(4, 3), 10);
  dlg->GetWindowRect(&wr);
  EXPECT_EQ(wr, CRect(130, 120, 570, 450));
  // Not resizable: the edges size nothing.
  dlg->SetResizable(FALSE);
  drag(QPoint(436, 326), QPoint(-4, -3), 5);
  dlg->GetWindowRect(&wr);
  EXPECT_EQ(wr, CRect(130, 120, 570, 450));
  // Not movable: the caption moves nothing.
  dlg->SetMovable(FALSE);
  drag(QPoint(200, 40), QPoint(3, 2), 5);
  dlg->GetWindowRect(&wr);
  EXPECT_EQ(wr, CRect(130, 120, 570, 450));
}

}  // namespace

// F1 typed anywhere in a skinned dialog asks it for help (WM_HELP): the
// help page opens unless the dialog answers WM_HELP itself.
TEST_F(DialogXPTest, F1OpensTheHelpPage) {
  const std::string folder = NativePathFromAnsi(GetAppFolder());
  ASSERT_FALSE(folder.empty());
  {
    FILE* f = std::fopen((folder + "/zavi.html").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("<html></html>", f);
    std::fclose(f);
  }
  std::vector<std::string> opened;
  SetHelpOpener([&](const std::string& page) {
    opened.push_back(page);
    return true;
  });
  CreateDialog();
  dlg->ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
  QTest::keyClick(dlg.get(), Qt::Key_F1);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], folder + "/zavi.html");

  class OwnHelp : public CDialogXP {
   public:
    OwnHelp() : CDialogXP(kTemplate) {}
    int helps = 0;

   protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
      if (msg == WM_HELP) {
        ++helps;
        return TRUE;
      }
      return CDialogXP::WindowProc(msg, wParam, lParam);
    }
  } own;
  ASSERT_TRUE(own.Create(kTemplate));
  own.ShowWindow(SW_SHOW);
  QTest::keyClick(&own, Qt::Key_F1);
  EXPECT_EQ(own.helps, 1);
  EXPECT_EQ(opened.size(), 1u);
  own.DestroyWindow();
  SetHelpOpener(nullptr);
  std::remove((folder + "/zavi.html").c_str());
}

// A window that goes with its own close (as a chat window deletes itself once
// destroyed): the handler that closed it returns before it is freed, whether
// the close came from the caption's × or from a button inside it.
constexpr UINT kCloseButton = 1201;

class SelfDeletingDialog : public CDialogXP {
 public:
  explicit SelfDeletingDialog(int* deleted) : CDialogXP(kTemplate), deleted_(deleted) {}
  ~SelfDeletingDialog() override { ++*deleted_; }

 protected:
  void OnClose() override { DestroyWindow(); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kCloseButton) {
      SendMessage(WM_CLOSE);
      return TRUE;
    }
    return CDialogXP::OnCommand(wParam, lParam);
  }
  void PostNcDestroy() override {
    CDialogXP::PostNcDestroy();
    delete this;
  }

 private:
  int* deleted_;
};

TEST_F(DialogXPTest, AWindowThatDeletesItselfOnCloseIsFreedAfterTheHandler) {
  for (const bool byButton : {false, true}) {
    SCOPED_TRACE(byButton ? "a button inside it" : "the caption's close button");
    int deleted = 0;
    auto* own = new SelfDeletingDialog(&deleted);
    ASSERT_TRUE(own->Create(kTemplate));
    own->MoveWindow(100, 100, 400, 300);
    own->ShowWindow(SW_SHOW);
    QPointer<CWnd> alive(own);
    QWidget* target = own;
    QPoint at(350, 30);
    if (byButton) {
      auto* button = new CButton;
      ASSERT_TRUE(button->Create("Close", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(20, 200, 100, 230), own,
                                 kCloseButton));
      target = button->findChild<QAbstractButton*>();  // the toolkit's button inside
      ASSERT_NE(target, nullptr);
      at = QPoint(40, 15);
    }
    // Real Qt events, through the window layer's own entry.
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(alive);
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(alive);
    EXPECT_EQ(deleted, 1);
  }
}

TEST_F(DialogXPTest, DestroyedOutsideAHandlerItGoesAtOnce) {
  int deleted = 0;
  auto* own = new SelfDeletingDialog(&deleted);
  ASSERT_TRUE(own->Create(kTemplate));
  own->SendMessage(WM_CLOSE);  // a message from outside: its handler ends first
  EXPECT_EQ(deleted, 1);
  deleted = 0;
  own = new SelfDeletingDialog(&deleted);
  ASSERT_TRUE(own->Create(kTemplate));
  own->DestroyWindow();  // no handler of it runs
  EXPECT_EQ(deleted, 1);
}
