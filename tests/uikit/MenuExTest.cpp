// Owner-drawn menus and menu buttons: loading and converting resources,
// item records, measuring, drawing, choosing a command; CMenuStatic.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>

#include <memory>
#include <vector>

#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/MenuEx.h"
#include "app/uikit/MenuResources.h"
#include "tests/uikit/UiTestEnv.h"

using namespace uikittest;

namespace {

COLORREF IconColour(int i) { return RGB(uint8_t(5 * i), 150, 60); }

// An icon map of 36 icons named i0 .. i35.
CIconMap& Icons() {
  static CIconMap* map = [] {
    std::string manifest = "36 16 16 255 0 255\r\n";
    for (int i = 0; i < 36; ++i) {
      const std::string file = "Userlist\\i" + std::to_string(i) + ".bmp";
      WriteSkinBitmap(file, 16, 16, IconColour(i));
      manifest += "i" + std::to_string(i) + " " + file + "\r\n";
    }
    WriteSkinFile("Userlist\\Userlist.txt", manifest);
    auto* m = new CIconMap;
    m->Load(SkinFilePath("Userlist\\Userlist.txt"));
    return m;
  }();
  return *map;
}

// Drawing one menu item into a 150 x 20 picture.
DRAWITEMSTRUCT ItemDraw(CDC& dc, uintptr_t data) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_MENU;
  dis.pDC = &dc;
  dis.rcItem = CRect(0, 0, 150, 20);
  dis.itemData = data;
  return dis;
}

const CMenuEx::Record* RecordOf(const CMenu& menu, int position) {
  return reinterpret_cast<const CMenuEx::Record*>(menu.Items()[size_t(position)].data);
}

TEST(MenuExTest, LoadConvertsEveryPopup) {
  CMenuEx menu;
  ASSERT_TRUE(menu.LoadMenu(IDR_MENU_MAIN));
  EXPECT_FALSE(menu.LoadMenu(IDR_MENU_CAPTION));  // already holds a menu
  CMenuEx unknown;
  EXPECT_FALSE(unknown.LoadMenu(4242));
  // The top level stays plain; its popup is owner-drawn throughout.
  ASSERT_EQ(menu.GetMenuItemCount(), 1);
  EXPECT_FALSE(menu.Items()[0].flags & MF_OWNERDRAW);
  CMenu* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(popup->GetMenuItemCount(), 7);
  for (const auto& it : popup->Items()) EXPECT_TRUE(it.flags & MF_OWNERDRAW);
  EXPECT_EQ(RecordOf(*popup, 0)->id, 32815);
  EXPECT_EQ(RecordOf(*popup, 0)->text, "修改位置");
  EXPECT_EQ(RecordOf(*popup, 0)->image, -1);
  EXPECT_EQ(RecordOf(*popup, 1)->id, -1);  // "社区"
  CMenu* community = popup->GetSubMenu(1);
  ASSERT_NE(community, nullptr);
  EXPECT_EQ(RecordOf(*community, 1)->text, "Zavi首页");
  // The records are the loading menu's, popups included.
  for (const auto& r : menu.Records()) EXPECT_EQ(r->owner, &menu);
  EXPECT_EQ(MenuCommands(*popup),
            (std::vector<UINT>{32815, 32822, 32823, 32824, 32817, 32818, 9004, 57670, 12778, 9006}));
  // SetItem from the top level reaches the nested items.
  menu.SetItem(32823, "首页", 5);
  EXPECT_EQ(RecordOf(*community, 1)->text, "首页");
  EXPECT_EQ(RecordOf(*community, 1)->image, 5);
  menu.SetItem(32823, nullptr, -1);  // keeps both
  EXPECT_EQ(RecordOf(*community, 1)->text, "首页");
  EXPECT_EQ(RecordOf(*community, 1)->image, 5);
  // Separators and greyed items of a resource.
  CMenuEx admin;
  admin.LoadMenu(IDR_MENU_ROOMADMIN);
  EXPECT_TRUE(admin.GetSubMenu(0)->GetMenuState(12805, MF_BYCOMMAND) & MF_GRAYED);
  CMenuEx group;
  group.LoadMenu(IDR_MENU_GROUP);
  EXPECT_EQ(RecordOf(*group.GetSubMenu(0), 3)->id, 0);
  // Every resource loads.
  for (UINT id : MenuResourceIds()) {
    CMenuEx m;
    EXPECT_TRUE(m.LoadMenu(id)) << id;
  }
}

TEST(MenuExTest, InsertedItemsAndPopups) {
  CMenuEx menu;
  menu.LoadMenu(IDR_MENU_GROUP);
  auto* popup = static_cast<CMenuEx*>(menu.GetSubMenu(0));
  CMenu groups;
  groups.CreatePopupMenu();
  groups.AppendMenu(MF_STRING, UINT_PTR(5100), "朋友");
  groups.AppendMenu(MF_STRING, UINT_PTR(5101), "同事");
  popup->InsertPopup(2, MF_BYPOSITION, "转移组", &groups);
  EXPECT_EQ(RecordOf(*popup, 2)->text, "转移组");
  EXPECT_EQ(RecordOf(*popup, 2)->id, -1);
  ASSERT_NE(popup->GetSubMenu(2), nullptr);
  EXPECT_EQ(RecordOf(*popup->GetSubMenu(2), 1)->id, 5101);
  popup->InsertOwnerDrawItem(12778, MF_STRING, 12777, "新项", 3);
  EXPECT_EQ(RecordOf(*popup, 7)->text, "新项");
  EXPECT_EQ(RecordOf(*popup, 7)->image, 3);
}

TEST(MenuExTest, MeasureAndDraw) {
  CMenuEx menu;
  menu.LoadMenu(IDR_MENU_STATUS);
  CMenu* popup = menu.GetSubMenu(0);
  const uintptr_t online = popup->Items()[0].data;     // "上线"
  const uintptr_t separator = popup->Items()[3].data;
  MEASUREITEMSTRUCT mis{ODT_MENU, 0, 12787, 0, 0, online};
  CMenuEx::MeasureMenuItem(&mis);
  EXPECT_EQ(mis.itemWidth, 24u + 15);  // two characters; no icon map yet
  EXPECT_EQ(mis.itemHeight, 16u + 4);
  menu.SetIconMap(&Icons());
  CMenuEx::MeasureMenuItem(&mis);
  EXPECT_EQ(mis.itemWidth, 24u + 16 + 15);
  MEASUREITEMSTRUCT sep{ODT_MENU, 0, 0, 0, 0, separator};
  CMenuEx::MeasureMenuItem(&sep);
  EXPECT_EQ(sep.itemHeight, 10u);

  // Drawing: the background strip, the selection fill and frame, icons.
  menu.SetItem(12787, nullptr, 7);
  CImageDC dc(150, 20);
  DRAWITEMSTRUCT dis = ItemDraw(dc, online);
  popup->DrawItem(&dis);
  EXPECT_EQ(PixelRef(dc.Image(), 20, 1), skin::kMenuStrip);
  EXPECT_EQ(PixelRef(dc.Image(), 140, 1), 0xFFFFFFu);
  EXPECT_EQ(PixelRef(dc.Image(), 5, 5), IconColour(7));  // its icon at (2, 2)
  dis.itemState = ODS_SELECTED;
  popup->DrawItem(&dis);
  EXPECT_EQ(PixelRef(dc.Image(), 140, 10), RGB(214, 230, 143));
  EXPECT_EQ(PixelRef(dc.Image(), 140, 0), RGB(214, 230, 143));  // frame in the fill colour
  EXPECT_EQ(PixelRef(dc.Image(), 5, 4), IconColour(7));        // one pixel higher
  menu.SetHighlightStyle(1);
  popup->DrawItem(&dis);
  EXPECT_EQ(PixelRef(dc.Image(), 140, 0), RGB(49, 106, 197));
  // Checked: image 33, or 34 when disabled, at the right.
  dis.itemState = ODS_CHECKED;
  popup->DrawItem(&dis);
  EXPECT_EQ(PixelRef(dc.Image(), 150 - 16 - 6 + 3, 5), IconColour(33));
  dis.itemState = ODS_CHECKED | ODS_GRAYED;
  popup->DrawItem(&dis);
  EXPECT_EQ(PixelRef(dc.Image(), 150 - 16 - 6 + 3, 5), IconColour(34));
  // No strip when switched off; separators from the left edge with style 1.
  menu.SetDrawBackground(FALSE);
  menu.SetSeparatorStyle(1);
  dis.itemState = 0;
  dis.itemData = separator;
  popup->DrawItem(&dis);
  EXPECT_EQ(PixelRef(dc.Image(), 20, 1), 0xFFFFFFu);
  EXPECT_EQ(PixelRef(dc.Image(), 1, 10), RGB(203, 220, 147));
  menu.SetSeparatorStyle(0);
  popup->DrawItem(&dis);
  EXPECT_EQ(PixelRef(dc.Image(), 1, 10), 0xFFFFFFu);
  EXPECT_EQ(PixelRef(dc.Image(), 27, 10), RGB(203, 220, 147));
}

// Settings given to a popup hold for its own items: the status menu's popup
// draws no strip and its separators start at the left edge, while a popup
// without settings of its own keeps those of the loading menu.
TEST(MenuExTest, PopupSettingsOverTheLoadingMenus) {
  CMenuEx menu;
  menu.LoadMenu(IDR_MENU_STATUS);
  menu.SetIconMap(&Icons());
  auto* popup = static_cast<CMenuEx*>(menu.GetSubMenu(0));
  const uintptr_t online = popup->Items()[0].data;
  const uintptr_t separator = popup->Items()[3].data;
  CImageDC dc(150, 20);
  DRAWITEMSTRUCT dis = ItemDraw(dc, online);
  popup->DrawItem(&dis);
  EXPECT_EQ(PixelRef(dc.Image(), 20, 1), skin::kMenuStrip) << "the loading menu's strip";
  popup->SetDrawBackground(FALSE);
  popup->SetSeparatorStyle(1);
  popup->DrawItem(&dis);
  EXPECT_EQ(PixelRef(dc.Image(), 20, 1), 0xFFFFFFu);
  dis.itemData = separator;
  popup->DrawItem(&dis);
  EXPECT_EQ(PixelRef(dc.Image(), 1, 10), RGB(203, 220, 147));
  // The loading menu's own setting does not undo the popup's.
  menu.SetDrawBackground(TRUE);
  dis.itemData = online;
  popup->DrawItem(&dis);
  EXPECT_EQ(PixelRef(dc.Image(), 20, 1), 0xFFFFFFu);
}

// Chooses a command of an open menu: it comes back as WM_COMMAND.
TEST(MenuExTest, ChosenCommandReachesTheOwner) {
  class Owner : public CWnd {
   public:
    std::vector<UINT> commands;

   protected:
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
      commands.push_back(LOWORD(wParam));
      return TRUE;
    }
  } owner;
  owner.Create(nullptr, WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0);
  MenuPicker picker([](const PopupMenuRequest& r) {
    const std::vector<UINT> cmds = MenuCommands(*r.menu);
    return cmds.size() > 2 ? cmds[2] : 0;
  });
  CMenuEx menu;
  menu.LoadMenu(IDR_MENU_TRAY);
  menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN, 10, 10, &owner);
  PumpUiEvents();
  EXPECT_EQ(owner.commands, (std::vector<UINT>{12785}));
  owner.DestroyWindow();
}

// Opens the popup as the user sees it and returns its picture.
QImage GrabOpenPopup(CMenu& popup) {
  CWnd owner;
  owner.Create(nullptr, WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 300), nullptr, 0);
  QImage shot;
  QTimer::singleShot(0, [&] {
    QWidget* open = QApplication::activePopupWidget();
    if (!open) return;
    PumpUiEvents();
    shot = open->grab().toImage();
    open->close();
  });
  popup.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, 120, 120, &owner);
  owner.DestroyWindow();
  return shot;
}

// The rightmost dark (text) pixel of the band of rows, -1 when none.
int RightmostDark(const QImage& image, int top, int bottom) {
  int right = -1;
  for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 100) right = std::max(right, x);
  return right;
}

// In the open popup the check mark of the widest item stands clear of its
// text, and the icons stay in their column.
TEST(MenuExTest, OpenPopupKeepsTheCheckMarkClearOfTheText) {
  CMenuEx menu;
  menu.LoadMenu(IDR_MENU_MAIN);
  menu.SetIconMap(&Icons());
  for (UINT id : {32815u, 32817u, 32818u, 9004u}) menu.SetItem(int(id), nullptr, 7);
  auto* popup = static_cast<CMenuEx*>(menu.GetSubMenu(0));
  const QImage plain = GrabOpenPopup(*popup);
  popup->CheckMenuItem(32817, MF_BYCOMMAND | MF_CHECKED);  // "查找在线联系人", the widest
  popup->EnableMenuItem(32818, MF_BYCOMMAND | MF_GRAYED);
  const QImage checked = GrabOpenPopup(*popup);
  ASSERT_FALSE(plain.isNull());
  ASSERT_FALSE(checked.isNull());
  checked.save(QStringLiteral(UI_SAMPLE_DIR "/uikit_menu_main_open.png"));
  // The third item's band: where the check image (colour 33) is drawn.
  int top = -1, bottom = -1, checkLeft = checked.width();
  for (int y = 0; y < checked.height(); ++y)
    for (int x = 0; x < checked.width(); ++x)
      if (checked.pixel(x, y) == QColor(qRgb(5 * 33, 150, 60)).rgb()) {
        if (top < 0) top = y;
        bottom = y + 1;
        checkLeft = std::min(checkLeft, x);
      }
  ASSERT_GE(top, 0) << "the check image is drawn";
  const int textRight = RightmostDark(plain, top, bottom);
  ASSERT_GT(textRight, 30);
  EXPECT_LT(textRight, checkLeft) << "the text ends before the check mark";
  // The item's own icon sits left of the text.
  EXPECT_EQ(QColor(checked.pixel(8, (top + bottom) / 2)), QColor(qRgb(5 * 7, 150, 60)));

  // A short item's row is as wide as the popup: its check mark stands in
  // the same column, and its highlight spans the row.
  popup->CheckMenuItem(32817, MF_BYCOMMAND | MF_UNCHECKED);
  popup->CheckMenuItem(9004, MF_BYCOMMAND | MF_CHECKED);  // "注销"
  const QImage shortChecked = GrabOpenPopup(*popup);
  shortChecked.save(QStringLiteral(UI_SAMPLE_DIR "/uikit_menu_main_open_short_checked.png"));
  int shortLeft = shortChecked.width();
  for (int y = 0; y < shortChecked.height(); ++y)
    for (int x = 0; x < shortChecked.width(); ++x)
      if (shortChecked.pixel(x, y) == QColor(qRgb(5 * 33, 150, 60)).rgb()) shortLeft = std::min(shortLeft, x);
  EXPECT_EQ(shortLeft, checkLeft);
}

// A separator of an open popup keeps its row and draws its line.
TEST(MenuExTest, OpenPopupShowsItsSeparators) {
  CMenuEx menu;
  menu.LoadMenu(IDR_MENU_CAPTION);  // four commands and a separator
  menu.SetIconMap(&Icons());
  const QImage shot = GrabOpenPopup(*menu.GetSubMenu(0));
  ASSERT_FALSE(shot.isNull());
  shot.save(QStringLiteral(UI_SAMPLE_DIR "/uikit_menu_caption_open.png"));
  int lineRows = 0;
  for (int y = 0; y < shot.height(); ++y)
    lineRows += shot.pixel(shot.width() / 2, y) == QColor(qRgb(203, 220, 147)).rgb();
  EXPECT_EQ(lineRows, 1);
  EXPECT_GE(shot.height(), 4 * 20 + 10);
}

// The contact menus (with the icon band), the main menu and the status menu
// (without it, as their owners set them) open in one style: a one-pixel
// frame round the items, and the text after the icon column.
TEST(MenuExTest, OpenPopupsShareTheFrameAndTheTextsPlace) {
  const struct {
    UINT resource;
    bool band;
  } cases[] = {{IDR_MENU_CONTACT, true}, {IDR_MENU_MAIN, false}, {IDR_MENU_STATUS, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    CMenuEx menu;
    menu.LoadMenu(c.resource);
    menu.SetIconMap(&Icons());
    auto* popup = static_cast<CMenuEx*>(menu.GetSubMenu(0));
    if (!c.band) popup->SetDrawBackground(FALSE);
    const QImage shot = GrabOpenPopup(*popup);
    ASSERT_FALSE(shot.isNull());
    const QRgb frame = shot.pixel(0, 0);
    EXPECT_NE(frame, qRgb(255, 255, 255)) << "a frame";
    for (int y = 0; y < shot.height(); ++y) {
      EXPECT_EQ(shot.pixel(0, y), frame);
      EXPECT_EQ(shot.pixel(shot.width() - 1, y), frame);
    }
    // The first item's text stands after the icon column, band or not.
    const int row = 1 + 10;
    int textLeft = -1;
    for (int x = 1; x < shot.width() && textLeft < 0; ++x)
      if (qGray(shot.pixel(x, row)) < 100) textLeft = x;
    EXPECT_GE(textLeft, 1 + 16 + 10) << "the text after the icon column";
    EXPECT_LE(textLeft, 1 + 16 + 10 + 5);
  }
}

class MenuStaticTest : public ::testing::Test {
 protected:
  class Host : public CWnd {
   public:
    std::vector<UINT> got;

   protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
      if (msg == 1139 || msg == 1140 || msg == 9999) got.push_back(msg);
      return CWnd::WindowProc(msg, wParam, lParam);
    }
  };
  void SetUp() override {
    host.Create(nullptr, WS_OVERLAPPED, CRect(40, 40, 340, 240), nullptr, 0);
    host.ShowWindow(SW_SHOW);
    host.SetActiveWindow();
    PumpUiEvents();
  }
  void TearDown() override { host.DestroyWindow(); }
  void Cursor(CWnd& w, int x, int y) {
    POINT p{x, y};
    w.ClientToScreen(&p);
    uiinternal::SetLastCursorPos(p.x, p.y);
  }
  Host host;
};

TEST_F(MenuStaticTest, ClickNeedsHoverAndDropDownSendsOnHover) {
  CMenuStatic add;
  ASSERT_TRUE(add.Create(CRect(10, 10, 70, 30), &host, 1139));
  EXPECT_FALSE(add.IsWindowVisible());
  add.ShowWindow(SW_SHOW);
  add.SetText("添加", 3, 0, 0, 1);
  // A click while the cursor is not over the button (it never hovered)
  // does nothing.
  Cursor(add, 100, 5);
  Mouse(add, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  EXPECT_TRUE(host.got.empty());
  Cursor(add, 5, 5);
  Mouse(add, WM_MOUSEMOVE, 5, 5);
  EXPECT_TRUE(add.IsHover());
  EXPECT_EQ(Pixel(Grab(add), 55, 2), RGB(214, 230, 143));
  Mouse(add, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  EXPECT_EQ(host.got, (std::vector<UINT>{1139}));
  // Leaving through the top: 9999; sideways: nothing.
  Cursor(add, 5, -3);
  add.SendMessage(WM_MOUSELEAVE);
  EXPECT_EQ(host.got.back(), 9999u);
  EXPECT_FALSE(add.IsHover());
  EXPECT_EQ(Pixel(Grab(add), 55, 2), 0xFFFFFFu);
  host.got.clear();
  Cursor(add, 5, 5);
  Mouse(add, WM_MOUSEMOVE, 5, 5);
  Cursor(add, 80, 5);
  add.SendMessage(WM_MOUSELEAVE);
  EXPECT_TRUE(host.got.empty());

  CMenuStatic settings;
  settings.Create(CRect(100, 10, 160, 30), &host, 1140);
  settings.ShowWindow(SW_SHOW);
  settings.SetDropArrow(TRUE, 0);
  Cursor(settings, 5, 5);
  Mouse(settings, WM_MOUSEMOVE, 5, 5);
  EXPECT_EQ(host.got, (std::vector<UINT>{1140}));
  Mouse(settings, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);  // no click message
  EXPECT_EQ(host.got.size(), 1u);
}

}  // namespace
