// Desktop services answered by the tests: message boxes, popup menus, file
// choosers, web pages, help, sound, tray, hot key, idle time, work area.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/ui/Menu.h"
#include "app/ui/Services.h"
#include "app/ui/UiRuntime.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "tests/support/TestSupport.h"

namespace {

// Records what the services deliver to their owner window. Deliveries come through the message
// queue, so a test pumps until one of the lists is no longer empty before it reads an entry.
class CommandWnd : public CWnd {
 public:
  std::vector<UINT> commands;
  std::vector<std::pair<WPARAM, LPARAM>> user;
  // The command id is the low word of wParam; the high word is dropped. Returning TRUE marks the
  // command as handled.
  BOOL OnCommand(WPARAM w, LPARAM) override {
    commands.push_back(LOWORD(w));
    return TRUE;
  }
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    // WM_USER + 100 is the callback message the tray test asks for. Tray and hot key messages
    // share one list, so a test that uses both must clear it in between. The message still goes on
    // to the base class.
    if (msg == WM_USER + 100 || msg == WM_HOTKEY) user.emplace_back(w, l);
    return CWnd::WindowProc(msg, w, l);
  }
};

TEST(UiServices, MessageBoxesAreAnsweredByTheTest) {
  std::vector<MessageBoxRequest> seen;
  // The answer depends on the button set alone. MB_TYPEMASK strips the icon bits, so MB_YESNO |
  // MB_ICONQUESTION compares equal to MB_YESNO and gives IDYES, while a plain box gives IDOK. The
  // handler holds a reference to a local list, so it must be taken out again before the test
  // returns.
  SetMessageBoxHandler([&](const MessageBoxRequest& r) {
    seen.push_back(r);
    return (r.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  });
  CommandWnd owner;
  ASSERT_TRUE(owner.Create("", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  EXPECT_EQ(owner.MessageBox("你真的要离开吗？", "Zavi", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(AfxMessageBox("长度不能超过80字"), IDOK);
  SetMessageBoxHandler(nullptr);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "你真的要离开吗？");
  EXPECT_EQ(seen[0].caption, "Zavi");
  EXPECT_EQ(seen[0].owner, owner.m_hWnd);
  EXPECT_EQ(seen[0].type & MB_ICONMASK, MB_ICONQUESTION);
  EXPECT_EQ(seen[1].caption, "Zavi") << "the program's title when no caption is given";
  EXPECT_EQ(seen[1].type & MB_ICONMASK, 0u);
}

TEST(UiServices, PopupMenusFromResourcesAreAnsweredByTheTest) {
  // The outer unnamed popup is item 0 of the resource, which is why GetSubMenu(0) gives the menu
  // to show. Its five items count the nested popup as one and the separator as one.
  RegisterMenuResource(7205, {{MF_POPUP, 0, "",
                               {{MF_STRING, 32815, "修改位置"},
                                {MF_POPUP, 0, "社区", {{MF_STRING, 32822, "我的空间"}, {MF_STRING, 32823, "Zavi首页"}}},
                                {MF_SEPARATOR, 0, nullptr},
                                {MF_GRAYED, 9004, "注销"},
                                {MF_STRING, 9006, "退出"}}}});
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(7205));
  EXPECT_FALSE(menu.LoadMenu(7205)) << "a menu that exists is not loaded again";
  CMenu* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->GetMenuItemCount(), 5);
  // An entry that opens a submenu has no id of its own and reports -1, while a separator reports
  // 0.
  EXPECT_EQ(popup->GetMenuItemID(1), UINT(-1));
  EXPECT_EQ(popup->GetMenuItemID(2), 0u);
  // The list goes down into the nested popup in display order and leaves out what cannot be
  // chosen: the popup entry itself, the separator and the grayed 9004.
  EXPECT_EQ(MenuCommands(*popup), (std::vector<UINT>{32815, 32822, 32823, 9006}));
  std::string text;
  popup->GetMenuString(32815, text, MF_BYCOMMAND);
  EXPECT_EQ(text, "修改位置");
  // MF_BYCOMMAND is zero, so MF_CHECKED alone still means that 9006 is an id and not a position.
  popup->CheckMenuItem(9006, MF_CHECKED);
  EXPECT_TRUE(popup->GetMenuState(9006, MF_BYCOMMAND) & MF_CHECKED);

  CommandWnd owner;
  ASSERT_TRUE(owner.Create("", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  std::vector<PopupMenuRequest> shown;
  // The answer 32823 is an item of the nested popup, so this also covers a choice made below the
  // top level.
  SetPopupMenuHandler([&](const PopupMenuRequest& r) {
    shown.push_back(r);
    return UINT(32823);
  });
  EXPECT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN, 30, 40, &owner));
  EXPECT_TRUE(owner.commands.empty()) << "the command is posted, as Windows does";
  ASSERT_TRUE(PumpUiUntil([&] { return !owner.commands.empty(); }, testsupport::kLongWaitMs));
  EXPECT_EQ(owner.commands, std::vector<UINT>{32823});
  // With TPM_RETURNCMD the return value is the chosen id itself, not a success flag.
  EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), BOOL(32823));
  // The condition is never true, so the pump runs for its whole 20 ms and gives a wrongly posted
  // command time to arrive.
  PumpUiUntil([] { return false; }, 20);
  EXPECT_EQ(owner.commands.size(), 1u) << "TPM_RETURNCMD sends nothing";
  // Zero stands for a menu closed without a choice. This handler does not record its request, so
  // the list checked below stays at two entries.
  SetPopupMenuHandler([](const PopupMenuRequest&) { return UINT(0); });
  EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), 0);
  SetPopupMenuHandler(nullptr);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].x, 30);
  EXPECT_EQ(shown[0].owner, owner.m_hWnd);
}

// Counts how often it is measured and keeps the item data in the order of drawing. The fill colour
// differs for grayed items, so one pixel of a row tells which state was passed in.
class OwnerDrawnMenu : public CMenu {
 public:
  int measured = 0;
  std::vector<uintptr_t> drawn;
  void MeasureItem(MEASUREITEMSTRUCT* mis) override {
    ++measured;
    mis->itemWidth = 120;
    mis->itemHeight = 24;
  }
  void DrawItem(DRAWITEMSTRUCT* dis) override {
    drawn.push_back(dis->itemData);
    dis->pDC->FillSolidRect(dis->rcItem, (dis->itemState & ODS_GRAYED) ? RGB(200, 200, 200) : RGB(214, 230, 143));
  }
};

// Answers WM_MEASUREITEM itself and does not pass it on. Its 80 by 30 differs from the menu's own
// 120 by 24, so the size of a row shows who measured it.
class MeasuringOwner : public CWnd {
 public:
  int measures = 0;
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_MEASUREITEM) {
      ++measures;
      // lParam carries a pointer to the caller's structure; the answer is written in place.
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      mis->itemWidth = 80;
      mis->itemHeight = 30;
      return TRUE;
    }
    return CWnd::WindowProc(msg, w, l);
  }
};

TEST(UiServices, OwnerDrawnItemsAreMeasuredAndPaintedByTheProgram) {
  OwnerDrawnMenu menu;
  menu.CreatePopupMenu();
  // An owner-drawn item has no text here. The last argument is the item data, which comes back in
  // DrawItem and identifies the row.
  menu.AppendMenu(MF_OWNERDRAW, 100, nullptr, 0x1234);
  menu.AppendMenu(MF_OWNERDRAW | MF_GRAYED, 101, nullptr, 0x5678);
  CWnd plainOwner;
  ASSERT_TRUE(plainOwner.Create("", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  // The caller owns the built menu. It is declared after the CMenu, so it is destroyed first,
  // while the object that draws its items still exists. Measuring takes place during the build:
  // the count is already 2 before any layout.
  std::unique_ptr<QMenu> q(menu.BuildQtMenu(&plainOwner, nullptr));
  EXPECT_EQ(q->actions().size(), 2);
  EXPECT_EQ(menu.measured, 2) << "an owner that does not answer leaves measuring to the menu";
  q->adjustSize();
  // Grabbing paints the menu without showing it, and that is what fills the drawn list.
  const QImage shot = q->grab().toImage();
  EXPECT_EQ(menu.drawn, (std::vector<uintptr_t>{0x1234, 0x5678}));
  const QRect first = q->actionGeometry(q->actions()[0]);
  EXPECT_EQ(first.size(), QSize(120, 24));
  EXPECT_EQ(PixelRef(shot, first.center().x(), first.center().y()), RGB(214, 230, 143));
  const QRect second = q->actionGeometry(q->actions()[1]);
  EXPECT_EQ(PixelRef(shot, second.center().x(), second.center().y()), RGB(200, 200, 200));

  MeasuringOwner owner;
  ASSERT_TRUE(owner.Create("", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  std::unique_ptr<QMenu> q2(menu.BuildQtMenu(&owner, nullptr));
  EXPECT_EQ(owner.measures, 2);
  // The count is still 2 from the first build, so MeasureItem was not called for this owner.
  EXPECT_EQ(menu.measured, 2) << "the owner answered WM_MEASUREITEM";
  EXPECT_EQ(q2->actionGeometry(q2->actions()[0]).size(), QSize(80, 30));
}

TEST(UiServices, FileChoosersWebPagesAndHelp) {
  // A Windows filter is a row of description|pattern pairs closed by an extra bar. The pattern in
  // the description's brackets is replaced by the real one, with spaces for semicolons: "wav
  // File(*.wav)|*.wav||" becomes "wav File (*.wav)". When nothing is left of the description, as
  // in "(*.txt)", no leading space is written.
  const struct {
    const char* windows;
    const char* qt;
  } filters[] = {
      {"所有文件 (*.*)|*.*|文本文件 (*.txt;*.ini)|*.txt; *.ini||", "所有文件 (*.*);;文本文件 (*.txt *.ini)"},
      {"wav File(*.wav)|*.wav||", "wav File (*.wav)"},
      {"(*.txt)|*.txt|All Files (*.*)|*.*||", "(*.txt);;All Files (*.*)"},
      {"图片类型 (*.png;*.jpg;*.gif)|*.png; *.jpg; *.gif||", "图片类型 (*.png *.jpg *.gif)"},
  };
  for (const auto& f : filters) EXPECT_EQ(QtFilterFromWindows(f.windows), f.qt) << f.windows;

  FileDialogRequest req;
  req.filter = filters[0].windows;
  // Without OFN_ALLOWMULTISELECT only the first of the two paths returned by the handler below is
  // kept.
  req.flags = OFN_HIDEREADONLY;
  SetFileDialogHandler([](const FileDialogRequest& r) {
    EXPECT_EQ(r.flags, DWORD(OFN_HIDEREADONLY));
    return std::vector<std::string>{"/tmp/a.txt", "/tmp/b.txt"};
  });
  std::vector<std::string> paths;
  EXPECT_TRUE(ShowFileDialog(req, paths));
  EXPECT_EQ(paths, std::vector<std::string>{"/tmp/a.txt"}) << "one file without multi-select";
  // An empty list means the user cancelled, and the call reports false.
  SetFileDialogHandler([](const FileDialogRequest&) { return std::vector<std::string>{}; });
  EXPECT_FALSE(ShowFileDialog(req, paths));
  SetFileDialogHandler(nullptr);
  SetFolderDialogHandler([](const FolderDialogRequest&) { return std::string("/tmp/收件"); });
  std::string folder;
  EXPECT_TRUE(BrowseForFolder(FolderDialogRequest{}, folder));
  EXPECT_EQ(folder, "/tmp/收件");
  SetFolderDialogHandler(nullptr);

  // Static storage lets the opener use the list without a capture. It outlives one run of the
  // test, so it is cleared first for the case of repeated runs in one process.
  static std::vector<std::string> opened;
  opened.clear();
  SetWebPageOpener([](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(OpenWebPageInBrowser("https://www.example.org/space?a=1"));
  // Addresses with these schemes are refused before the opener is called; the list compared below
  // holds the https address alone.
  EXPECT_FALSE(OpenWebPageInBrowser("file:///etc/passwd"));
  EXPECT_FALSE(OpenWebPageInBrowser("javascript:alert(1)"));
  SetWebPageOpener(nullptr);
  EXPECT_EQ(opened, std::vector<std::string>{"https://www.example.org/space?a=1"});

  testsupport::TempDir dir;
  // The temporary stream closes at the end of the statement, so the page is on disk when HtmlHelp
  // looks for it. The call names zavi.chm, and the page opened is the zavi.html in the same
  // folder.
  std::ofstream(dir.File("zavi.html")) << "<html></html>";
  std::string helpOpened;
  SetHelpOpener([&](const std::string& page) {
    helpOpened = page;
    return true;
  });
  EXPECT_TRUE(HtmlHelp(nullptr, dir.path() + "\\zavi.chm"));
  EXPECT_EQ(helpOpened, dir.File("zavi.html"));
  EXPECT_FALSE(HtmlHelp(nullptr, dir.path() + "/none/other.chm"));
  SetHelpOpener(nullptr);
}

TEST(UiServices, SoundTrayAndHotKey) {
  testsupport::TempDir dir;
  // Four bytes are enough, as the test's player only notes the path and decodes nothing.
  std::ofstream(dir.File("click.WAV")) << "RIFF";
  std::vector<std::string> played;
  SetSoundPlayer([&](const std::string& path, DWORD) {
    played.push_back(path);
    return true;
  });
  EXPECT_TRUE(PlaySound((dir.path() + "\\click.WAV").c_str(), nullptr, SND_ASYNC | SND_FILENAME));
  // A missing file fails before the player is called, so the played list keeps its single entry.
  EXPECT_FALSE(PlaySound((dir.path() + "\\none.WAV").c_str(), nullptr, SND_ASYNC | SND_FILENAME));
  SetSoundPlayer(nullptr);
  EXPECT_EQ(played, std::vector<std::string>{dir.File("click.WAV")});

  CommandWnd wnd;
  ASSERT_TRUE(wnd.Create("", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  NOTIFYICONDATA nid;
  nid.hWnd = wnd.m_hWnd;
  nid.uID = 1;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = WM_USER + 100;
  nid.szTip = "Zavi - 在线";
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, &nid));
  // Window and id together name a tray icon, so the same pair cannot be added twice.
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &nid));
  NOTIFYICONDATA tip;
  tip.hWnd = wnd.m_hWnd;
  tip.uID = 1;
  // Only the tip is marked as valid. The callback message given with NIM_ADD has to survive this
  // change, or the simulated double click below would not arrive.
  tip.uFlags = NIF_TIP;
  tip.szTip = "Zavi - 离开";
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &tip));
  ASSERT_NE(FindTrayIcon(wnd.m_hWnd, 1), nullptr);
  EXPECT_EQ(FindTrayIcon(wnd.m_hWnd, 1)->szTip, "Zavi - 离开");
  SimulateTrayMouse(wnd.m_hWnd, 1, WM_LBUTTONDBLCLK);
  ASSERT_TRUE(PumpUiUntil([&] { return !wnd.user.empty(); }, testsupport::kLongWaitMs));
  EXPECT_EQ(wnd.user[0], (std::pair<WPARAM, LPARAM>(1, WM_LBUTTONDBLCLK)));
  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &nid));
  EXPECT_EQ(FindTrayIcon(wnd.m_hWnd, 1), nullptr);

  // Without X11 the hot key reports failure; a back end that takes it
  // delivers WM_HOTKEY.
  EXPECT_FALSE(RegisterHotKey(wnd.m_hWnd, 1, MOD_CONTROL | MOD_ALT, 'Z'));
  // This back end accepts every key. Id 1 can be registered now, so the failed attempt above has
  // not left it taken.
  SetHotKeyBackend([](HWND, int, UINT, UINT, bool) { return true; });
  ASSERT_TRUE(RegisterHotKey(wnd.m_hWnd, 1, MOD_CONTROL | MOD_ALT, 'Z'));
  EXPECT_FALSE(RegisterHotKey(wnd.m_hWnd, 1, MOD_CONTROL, 'Q')) << "an id is registered once";
  // Drops the tray message; otherwise the pump would return at once and user[0] would be the old
  // entry.
  wnd.user.clear();
  SimulateHotKey(1);
  ASSERT_TRUE(PumpUiUntil([&] { return !wnd.user.empty(); }, testsupport::kLongWaitMs));
  EXPECT_EQ(wnd.user[0].first, WPARAM(1));
  // The low word holds the modifiers and the high word the key: control (2) and alt (1) with 'Z'
  // (0x5A) give 0x005A0003.
  EXPECT_EQ(wnd.user[0].second, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'Z'));
  EXPECT_TRUE(UnregisterHotKey(wnd.m_hWnd, 1));
  SetHotKeyBackend(nullptr);
}

TEST(UiServices, IdleTimeAndWorkArea) {
  ScopedTestClock clock;
  CWnd seen;
  ASSERT_TRUE(seen.Create("", WS_POPUP | WS_VISIBLE, CRect(0, 0, 50, 50), nullptr, 0));
  QTest::mouseMove(&seen, QPoint(5, 5));  // the user's last input
  EXPECT_EQ(GetIdleTimeMs(), 0u);
  clock.Advance(60000);
  EXPECT_EQ(GetIdleTimeMs(), 60000u) << "idle time follows the program clock";
  // A source that is set replaces the count kept from the last input, so the minute advanced above
  // no longer shows.
  SetIdleSource([] { return DWORD(123); });
  EXPECT_EQ(GetIdleTimeMs(), 123u);
  SetIdleSource(nullptr);

  const RECT wa{0, 0, 1280, 760};
  SetWorkAreaOverride(&wa);
  RECT got{};
  EXPECT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &got, 0));
  EXPECT_EQ(CRect(got), CRect(wa));
  // A maximised window fills the work area and knows it is maximised.
  CWnd top;
  ASSERT_TRUE(top.Create("", WS_POPUP, CRect(100, 100, 300, 200), nullptr, 0));
  // Maximising goes through the system command, as a caption button would send it. The old
  // rectangle has to be remembered here, since SC_RESTORE must bring back 100,100 to 300,200.
  top.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
  EXPECT_TRUE(top.IsZoomed());
  CRect r;
  top.GetWindowRect(&r);
  EXPECT_EQ(r, CRect(wa));
  top.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_FALSE(top.IsZoomed());
  top.GetWindowRect(&r);
  EXPECT_EQ(r, CRect(100, 100, 300, 200));
  SetWorkAreaOverride(nullptr);

  EXPECT_EQ(RegisterWindowMessage("TaskbarCreated"), RegisterWindowMessage("TaskbarCreated"));
  // Windows gives registered messages numbers from 0xC000 up, clear of the WM_USER and WM_APP
  // ranges.
  EXPECT_GE(RegisterWindowMessage("TaskbarCreated"), 0xC000u);
}

}  // namespace

namespace {

// Icon files: a real icon, PNG or BMP loads and draws; a file that is none
// (garbage, empty, missing) loads as no icon.
TEST(UiServices, IconFilesLoadOnlyWhenTheyArePictures) {
  testsupport::TempDir dir;
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(QColor(255, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString(dir.File("a.ico")), "ICO"));
  ASSERT_TRUE(red.save(QString::fromStdString(dir.File("a.png")), "PNG"));
  ASSERT_TRUE(red.save(QString::fromStdString(dir.File("a.bmp")), "BMP"));
  std::ofstream(dir.File("junk.ico"), std::ios::binary) << "no icon, only words";
  // The explicit length matters: built from the literal alone, the string would end at its first
  // zero byte and the file would have no content.
  std::ofstream(dir.File("empty.ico"), std::ios::binary) << std::string("\0\0\1\0\0\0\0\0", 8);
  const struct {
    const char* file;
    bool loads;
  } cases[] = {{"a.ico", true},     {"a.png", true},      {"a.bmp", true},
               {"junk.ico", false}, {"empty.ico", false}, {"missing.ico", false}};
  for (const auto& c : cases) {
    const HICON icon = LoadIconFile(dir.path() + "\\" + c.file);
    EXPECT_EQ(icon != nullptr, c.loads) << c.file;
    // An icon that loads against expectation has already been reported above, so its pixels are
    // not examined.
    if (icon && c.loads) {
      const QImage drawn = icon->pixmap(16, 16).toImage();
      ASSERT_FALSE(drawn.isNull()) << c.file;
      EXPECT_EQ(QColor(drawn.pixel(8, 8)), QColor(255, 0, 0)) << c.file;
    }
  }
}

}  // namespace
