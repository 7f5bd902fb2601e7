/*
 * Builds one dialog full of sample controls and offers it for viewing, for export as PNG files and
 * for a driver that feeds it real input. The Gallery constructor sets up the skin, the kit's
 * resources and the dialog template, which must precede Build; creating the dialog then runs
 * OnInitDialog, which lays out the controls and lists them in shown for RenderPng. Notifications
 * reach the dialog's WindowProc and become trace lines, while the stack and the tabs report
 * through a pointer to the same trace function. Locate goes the other way and turns a named spot
 * into a screen point.
 */
#include "tools/uikit-gallery/Gallery.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <cstdio>

#include "app/ui/Dialog.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/uikit/Bars.h"
#include "app/uikit/Buttons.h"
#include "app/uikit/DialogXP.h"
#include "app/uikit/Links.h"
#include "app/uikit/ListCtrl.h"
#include "app/uikit/MenuEx.h"
#include "app/uikit/MenuResources.h"
#include "app/uikit/Panes.h"
#include "app/uikit/TreeCtrlEx.h"
#include "tools/uikit-gallery/ControlsPage.h"

namespace {

// The constructor of the dialog, the registered template and the Create call in Build must agree
// on this id.
constexpr UINT kGalleryTemplate = 39001;

// Paints the items of a menu's first popup as the open menu shows them:
// one hovered, one checked, the greyed ones greyed.
class MenuPreview : public CWnd {
 public:
  MenuPreview(UINT resource, CIconMap* icons) {
    menu_.LoadMenu(resource);
    menu_.SetIconMap(icons);
  }
  CMenuEx& Menu() { return menu_; }

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(rc, 0xFFFFFF);
    CMenu* popup = menu_.GetSubMenu(0);
    if (!popup) return;
    int y = 0;
    int index = 0;
    for (const CMenu::Item& it : popup->Items()) {
      // The height of an item comes from the measuring call, so it has to run before the rectangle
      // is set up; y then adds up the heights to stack the items.
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
      CMenuEx::MeasureMenuItem(&mis);
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_MENU;
      dis.itemID = it.id;
      dis.pDC = &dc;
      dis.rcItem = CRect(0, y, rc.right, y + int(mis.itemHeight));
      dis.itemData = it.data;
      // The first item is drawn checked and the second hovered, by position; the greyed state
      // comes from the item's own flags and can be combined with either.
      dis.itemState = (index == 1 ? ODS_SELECTED : 0) | ((it.flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                      (index == 0 ? ODS_CHECKED : 0);
      popup->DrawItem(&dis);
      y += int(mis.itemHeight);
      ++index;
    }
  }

 private:
  CMenuEx menu_;
};

// A window that draws a row of inline buttons.
class VesselHost : public CWnd {
 public:
  ButtonVessel vessel;

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(rc, 0xFFFFFF);
    vessel.Draw(&dc);
  }
};

// The gallery's stacked panes and tabs report which pane a click opened.
using TraceFn = std::function<void(const std::string&)>;

class GalleryStack : public CStackedWndCtrl {
 public:
  TraceFn* trace = nullptr;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The base class handles the click first, so the loop below reads the panes as the click left
    // them. A click that leaves no pane open produces no line.
    const LRESULT r = CStackedWndCtrl::WindowProc(msg, wParam, lParam);
    if (msg == WM_RUBRIC_CLICK && trace && *trace) {
      for (int i = 0; i < GetPaneCount(); ++i) {
        int open = 0;
        GetPaneWnd(i, &open);
        if (open) (*trace)("pane " + std::to_string(i));
      }
    }
    return r;
  }
};

class GalleryTabs : public CWndContainers {
 public:
  TraceFn* trace = nullptr;

 protected:
  void OnLButtonDown(UINT flags, CPoint point) override {
    // The selection is compared before and after the click, so a click on the current tab or
    // beside the tabs gives no line.
    const int before = GetSelectedId();
    CWndContainers::OnLButtonDown(flags, point);
    if (trace && *trace && GetSelectedId() != before) (*trace)("tab " + std::to_string(GetSelectedId()));
  }
};

// The gallery's tree does what the program's trees do with the user's input:
// a click chooses the line (Ctrl adds, Shift extends), and a group's arrow
// follows its state.
class GalleryTree : public CTreeCtrlEx {
 public:
  BOOL OnReflectedNotify(NMHDR* hdr, LRESULT* result) override {
    if (hdr && hdr->code == NM_CLICK) {
      // The click notification is a bare NMHDR without a position, so the point is taken from the
      // cursor and converted to the tree's coordinates for the hit test.
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(&p);
      UINT flags = 0;
      HTREEITEM item = HitTest(p, &flags);
      // The item must have a parent, so a click on a group line selects nothing here, and neither
      // does one outside the parts of a line that TVHT_ONITEM covers.
      if (item && (flags & TVHT_ONITEM) && GetParentItem(item)) {
        UINT keys = 0;
        // The high bit of GetKeyState tells that the key is down; the low bit is its toggle state
        // and must not count.
        if (GetKeyState(int(VK_CONTROL)) & 0x8000) keys |= MK_CONTROL;
        if (GetKeyState(int(VK_SHIFT)) & 0x8000) keys |= MK_SHIFT;
        SelectWithKeys(item, keys);
      }
    } else if (hdr && hdr->code == TVN_ITEMEXPANDED) {
      HTREEITEM item = reinterpret_cast<NMTREEVIEW*>(hdr)->itemNew.hItem;
      int image = 0, selected = 0;
      // The two images trade places. The notification comes for expanding and for collapsing
      // alike, so one swap serves both directions, provided the starting pair matches the group's
      // state, as OnInitDialog sets it up.
      if (GetItemImage(item, image, selected)) SetItemImage(item, selected, image);
    }
    return CTreeCtrlEx::OnReflectedNotify(hdr, result);
  }

  void DrawItemText(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) override {
    int count = 0;
    // DrawGroupCount reports in count how much width it took, and the label gets the rest: with a
    // 200 pixel wide rectangle and a count of 30, the text has 170. When count stays 0 the label
    // keeps the full width.
    DrawGroupCount(ctx, rect, item, count);
    CRect r = rect;
    r.right -= count;
    CTreeCtrlEx::DrawItemText(ctx, r, item);
  }
};

}  // namespace

// The dialog owns the sample controls as members and wires them together in OnInitDialog. The
// image lists and the icon map are declared before the controls that hold pointers to them;
// members are destroyed in reverse order, so they outlast those controls. Keep that order when
// adding members.
class GalleryDialog : public CDialogXP {
 public:
  GalleryDialog() : CDialogXP(kGalleryTemplate) {
    SetResizable(TRUE);
    m_strTitle = "控件一览 & 样式";
  }

  // The name becomes the PNG file's name without its extension, so it must be unique; wnd is a
  // plain pointer that does not own the window.
  struct Named {
    std::string name;
    CWnd* wnd;
  };
  std::vector<Named> shown;

  CIconMap icons;
  ImageList slices, animFrames, panel, menuButton;
  CBtnWnd menuBtn;
  CBtnWnd buttons[4];
  CRubricWnd caption, captionSelected, nav;
  CWnd stackHost;
  // Created with new in OnInitDialog and null until then, which Locate checks before it asks for a
  // pane.
  GalleryStack* stack = nullptr;
  GalleryTree tree;
  GalleryTabs tabs;
  CWnd tabA, tabB;
  CListCtrlEx list;
  CProgressBar progress;
  AudioWnd audio;
  CHyperLinkWnd links;
  CSkinStatic skinStatic;
  CAnimateWnd anim;
  CMenuStatic menuStatic, menuStaticHover;
  std::unique_ptr<MenuPreview> mainMenu, captionMenu;
  VesselHost vesselHost;
  CFont listFont;
  std::unique_ptr<CWnd> controlsPage;

  BOOL OnInitDialog() override {
    CDialogXP::OnInitDialog();
    icons.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
    // The nested loops fix the slice order: state times 3 plus side, counted from 0. Down is state
    // 2 and Middle is side 1, so that picture is number 7. The sliced buttons and the inline
    // buttons share this list, so reordering the loops would change the look of both.
    for (const char* state : {"Normal", "Hover", "Down", "Pick"})
      for (const char* side : {"Left", "Middle", "Right"})
        slices.LoadTransparent(SkinFilePath(std::string("FunctionVessel\\FriendBackGround_") + state +
                                            "_" + side + ".bmp"),
                               0xFF00FF);
    // The top panel's picture list, in its load order (its tabs use 15 and 18).
    struct Pic {
      const char* file;
      COLORREF key;
    };
    // The transparent colour of a bitmap, magenta or white. Both values have equal red and blue
    // parts, so they read the same in RGB and in BGR order.
    const COLORREF M = 0xFF00FF, W = 0xFFFFFF;
    // Position is what counts here. NormalHead_Background.bmp fills both 6 and 7; dropping the
    // repeat would move cantactbg.bmp from 15 to 14 and chatroombg.bmp from 18 to 17, and the tabs
    // would show the wrong pictures. New entries belong at the end.
    const Pic pics[] = {
        {"InfoBackground_Left.bmp", M}, {"InfoBackground_Middle.bmp", M}, {"InfoBackground_Right.bmp", M},
        {"ContactList.bmp", W}, {"ChatRoomList.bmp", W}, {"CommunityList.bmp", W},
        {"NormalHead_Background.bmp", M}, {"NormalHead_Background.bmp", M}, {"changeline.bmp", M},
        {"maps.bmp", M}, {"AddNews.bmp", M}, {"MoreNews.bmp", M}, {"head_away.bmp", M},
        {"head_busy.bmp", M}, {"ContainerFrame\\left_tabbg.bmp", M},
        {"ContainerFrame\\cantactbg.bmp", W}, {"ContainerFrame\\cantactbg2.bmp", M},
        {"ContainerFrame\\cantactbg_move.bmp", M}, {"ContainerFrame\\chatroombg.bmp", W},
        {"ContainerFrame\\chatroombg2.bmp", M}, {"ContainerFrame\\chatroom_move.bmp", M},
        {"ContainerFrame\\corner_l.bmp", W}, {"ContainerFrame\\corner_lt.BMP", W},
        {"ContainerFrame\\corner_r.bmp", W}, {"ContainerFrame\\corner_t.bmp", W},
        {"head_hide.bmp", M}, {"Community.bmp", W}};
    for (const Pic& p : pics)
      panel.LoadTransparent(SkinFilePath(std::string("FunctionVessel\\") + p.file), p.key);
    for (const char* f : {"MenuButton_Normal.bmp", "MenuButton_Hover.bmp", "MenuButton_Down.bmp"})
      menuButton.LoadTransparent(SkinFilePath(std::string("FunctionVessel\\") + f), M);
    CRect in;
    GetInnerRect(&in);
    // The coordinates of the controls placed directly in the dialog are offsets from this corner,
    // so they move along with the frame's thickness.
    const int x0 = in.left, y0 = in.top;

    // Bitmap buttons: normal, hover (checked look), pressed, selected.
    const char* labels[] = {"普通", "悬停", "按下", "选中"};
    // Buttons are 64 pixels wide at a step of 70, which leaves gaps of 6. Their ids run from 2000
    // to 2003, the range that Observe recognises as button messages: the third has id 2002 and is
    // traced as "button 2".
    for (int i = 0; i < 4; ++i) {
      buttons[i].Create(this, CRect(x0 + i * 70, y0, x0 + i * 70 + 64, y0 + 25), labels[i],
                        UINT(2000 + i));
      buttons[i].SetImageList(&slices);
      buttons[i].SetSlicedImages(TRUE);
      buttons[i].ShowWindow(SW_SHOW);
      shown.push_back({std::string("button_") + std::to_string(i), &buttons[i]});
    }
    buttons[1].SetChecked(TRUE);
    // A press without a release, so the button stays in its pressed look.
    buttons[2].SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, 0);
    buttons[3].SetSelected(TRUE);

    // Header strips.
    caption.Create("  我的好友 (3/10)", WS_CHILD | WS_VISIBLE, CRect(x0, y0 + 35, x0 + 200, y0 + 60),
                   this, 0);
    captionSelected.Create("  陌生人 (2)", WS_CHILD | WS_VISIBLE,
                           CRect(x0, y0 + 65, x0 + 200, y0 + 90), this, 0);
    captionSelected.SetSelected(TRUE);
    nav.SetMode(1);
    nav.Create("社区", WS_CHILD | WS_VISIBLE, CRect(x0 + 210, y0 + 35, x0 + 420, y0 + 60), this, 0);
    nav.SendMessage(WM_RUBRIC_SETNAV, 1, 0);
    shown.push_back({"rubric", &caption});
    shown.push_back({"rubric_selected", &captionSelected});
    shown.push_back({"rubric_navigation", &nav});

    // The owner-drawn tree with groups, a multi-selection and its count.
    tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT,
                CRect(x0, y0 + 100, x0 + 200, y0 + 300), this, 2004);
    tree.SetItemHeight(22);
    tree.SetImageList(icons.GetImageList(), 0);
    tree.SetFrame(TRUE);
    const int online = icons.Find("mur-online");
    const int open = icons.Find("GroupOpen"), closed = icons.Find("GroupClose");
    const char* groups[] = {"我的好友", "同事", "家人"};
    // The counter runs on across the groups, so contacts carry 100 to 108 while the groups carry 1
    // to 3. The numbers never collide, which lets trace lines and Locate name a line of the tree
    // by its data alone.
    int data = 100;
    for (int g = 0; g < 3; ++g) {
      HTREEITEM group = tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
                                        groups[g], closed, open, 0, 0, LPARAM(g + 1), TVI_ROOT,
                                        TVI_LAST);
      for (int i = 0; i < 3; ++i, ++data)
        tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
                        ("联系人" + std::to_string(data)).c_str(), online, online, 0, 0, data,
                        group, TVI_LAST);
      // The skin's "GroupOpen" is the arrow that opens a group: a closed
      // group shows it.
      if (g < 2) tree.Expand(group, TVE_EXPAND);
      // The pair is set outright after Expand, so it comes out right whether or not
      // OnReflectedNotify has already swapped the images. The third group stays collapsed and
      // starts with the opposite pair.
      if (g < 2) tree.SetItemImage(group, closed, open);
      else tree.SetItemImage(group, open, closed);
    }
    // Contact 101 is in the first group, 103 and 104 are in the second. Both groups are expanded,
    // so the multi-selection spans two groups in view.
    tree.SelectOnly(101);
    tree.AddToSelection(103);
    tree.AddToSelection(104);
    shown.push_back({"tree", &tree});

    // Stacked panes, each a strip over a list.
    // The stack fills its parent, as in the contact panel.
    stackHost.Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(x0 + 210, y0 + 100, x0 + 420, y0 + 300), this, 0);
    stack = new GalleryStack;
    // A pointer to the dialog's member and not a copy: SetTrace fills the function in later, and
    // the stack sees it then. Until that happens the function is empty, so the clicks sent during
    // setup are not reported.
    stack->trace = &trace;
    stack->Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 210, 200), &stackHost, 0);
    const char* titles[] = {"  联系人", "  陌生人", "  黑名单"};
    for (int i = 0; i < 3; ++i) {
      auto* cap = new CRubricWnd;
      // Captions have ids 0 to 2 and bodies 10 to 12, so siblings in the stack do not share an id.
      cap->Create(titles[i], WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 25), stack, UINT(i));
      auto* body = new CTreeCtrlEx;
      body->Create(WS_CHILD | TVS_HASBUTTONS, CRect(0, 0, 10, 10), stack, UINT(10 + i));
      body->SetImageList(icons.GetImageList(), 0);
      body->SetItemHeight(22);
      for (int k = 0; k < 4; ++k)
        body->InsertItem(("条目 " + std::to_string(k + 1)).c_str(), online, online);
      stack->AddPane(cap, body);
    }
    // The message names the strip by its window handle in wParam, so the second pane is opened
    // along the same path as by a click.
    stack->SendMessage(WM_RUBRIC_CLICK, reinterpret_cast<WPARAM>(stack->GetPaneCaption(1)->m_hWnd));
    shown.push_back({"stacked_panes", &stackHost});

    // The list control.
    listFont.Create(12, FW_MEDIUM, "宋体");
    list.Create(WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(x0 + 430, y0, x0 + 720, y0 + 150),
                this, 1092);
    list.SetFont(&listFont);
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const char* columns[] = {"发信人", "收信人", "时间", "内容"};
    // The widths add up to 290, the full width of the list (720 - 430).
    const int widths[] = {60, 60, 70, 100};
    for (int c = 0; c < 4; ++c) list.InsertColumn(c, columns[c], LVCFMT_LEFT, widths[c]);
    // Senders differ, so that typing selects by the beginning of the number.
    const char* senders[] = {"10001", "10002", "20001", "10003", "30001", "10004"};
    // The time text puts the row number behind "12:0", which gives 12:00 to 12:05; from row 10 on
    // it would need another format.
    for (int r = 0; r < 6; ++r) {
      list.InsertItem(r, senders[r]);
      list.SetItemText(r, 1, "10002");
      list.SetItemText(r, 2, ("12:0" + std::to_string(r)).c_str());
      list.SetItemText(r, 3, "你好, & 欢迎");
    }
    // The mask limits the change to the selected bit. Row 2 is the sender 20001.
    list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    shown.push_back({"list", &list});

    // The tab container.
    tabs.trace = &trace;
    tabs.Create(CRect(x0 + 430, y0 + 160, x0 + 720, y0 + 300), this);
    // The pages start hidden and 1 by 1 pixel in size; the container takes them over in AddTab.
    // Their ids 1 and 2 are the ones that SelectPane, the trace and Locate use.
    tabA.Create(nullptr, WS_CHILD, CRect(0, 0, 1, 1), &tabs, 1);
    tabB.Create(nullptr, WS_CHILD, CRect(0, 0, 1, 1), &tabs, 2);
    tabs.SetImageList(&panel);
    tabs.AddTab(&tabA, 1, 0, 15, "联系人");
    tabs.AddTab(&tabB, 2, 0, 18, "聊天室");
    tabs.SelectPane(1);
    shown.push_back({"tabs", &tabs});

    // Bars.
    progress.Create(CRect(x0, y0 + 310, x0 + 200, y0 + 330), this, 3001);
    progress.SetTotal(4096);
    // 1536 of 4096 fills the bar to 37.5 %.
    progress.AddProgress(1536);
    progress.SetShowProgress(TRUE);
    progress.Start();
    audio.Create(CRect(x0 + 210, y0 + 310, x0 + 330, y0 + 330), this);
    audio.SetValue(25);
    audio.ShowWindow(SW_SHOW);
    shown.push_back({"progress", &progress});
    shown.push_back({"voice_bar", &audio});

    // Links, the skinned static, the animation.
    links.Create(CRect(x0, y0 + 340, x0 + 330, y0 + 365), this);
    links.Links().SetItem(1, "注册新帐号", 4, 4, 0x9C5A2B, 0x0000FF,
                          CLinkList::kVisible | CLinkList::kSeparator);
    links.Links().SetItem(2, "忘记密码", 90, 4, 0x9C5A2B, 0x0000FF, CLinkList::kVisible);
    links.Links().SetItem(3, "一个放不下的很长很长的链接文字", 170, 4, 0x9C5A2B, 0x0000FF,
                          CLinkList::kVisible | CLinkList::kFixedRect);
    // Link 3 has kFixedRect and so gets its rectangle from here: 150 by 16 pixels, ending 10
    // pixels before the right edge of the 330 pixel wide window.
    links.Links().SetItemRect(3, CRect(170, 4, 320, 20));
    CImageDC measure(1, 1);
    // Runs the list's drawing code once before the window paints. The pixels go into a throwaway 1
    // by 1 image and are not used.
    links.Links().Draw(&measure);
    links.Links().SetHover(2);
    shown.push_back({"links", &links});
    skinStatic.Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(x0 + 340, y0 + 310, x0 + 420, y0 + 365),
                      this, 3002);
    skinStatic.LoadPicture(SkinFilePath("Interface\\Dialog\\MinLogo.bmp").c_str());
    skinStatic.SetText("", 0, 0);
    shown.push_back({"skin_static", &skinStatic});
    for (int i = 1; i <= 8; ++i)
      animFrames.LoadTransparent(SkinFilePath("Login\\gif" + std::to_string(i) + ".bmp"), M);
    anim.Create(CRect(x0 + 340, y0 + 370, x0 + 500, y0 + 395), this);
    anim.SetImageList(&animFrames);
    anim.Start(100);
    // Timer messages sent by hand step the animation five times at once, so that a picture taken
    // right after setup shows it under way without waiting for the clock.
    for (int i = 0; i < 5; ++i) anim.SendMessage(WM_TIMER, CAnimateWnd::kTimerId);
    shown.push_back({"animation", &anim});

    // Menu buttons and menus.
    menuStatic.Create(CRect(x0 + 480, y0 + 310, x0 + 540, y0 + 332), this, 1139);
    menuStatic.SetText("添加", 3, 0, 0x9C5A2B, TRUE);
    menuStatic.ShowWindow(SW_SHOW);
    // This button is not entered in shown, so it has no PNG of its own. It appears in the picture
    // of the whole dialog, with the hover that HoverMenuButton gives it.
    menuStaticHover.Create(CRect(x0 + 550, y0 + 310, x0 + 610, y0 + 332), this, 1140);
    menuStaticHover.SetText("设置", 3, 0, 0x9C5A2B, TRUE);
    menuStaticHover.ShowWindow(SW_SHOW);
    shown.push_back({"menu_button", &menuStatic});
    menuBtn.Create(this, CRect(x0 + 620, y0 + 308, x0 + 682, y0 + 332), "", 1138);
    menuBtn.SetImageList(&menuButton);
    menuBtn.ShowWindow(SW_SHOW);
    shown.push_back({"bitmap_button", &menuBtn});
    mainMenu = std::make_unique<MenuPreview>(IDR_MENU_MAIN, &icons);
    mainMenu->Menu().SetItem(32817, nullptr, icons.Find("Find_Friendonline"));
    mainMenu->Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(x0 + 730, y0, x0 + 880, y0 + 180), this, 0);
    captionMenu = std::make_unique<MenuPreview>(IDR_MENU_CAPTION, &icons);
    captionMenu->Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(x0 + 730, y0 + 190, x0 + 880, y0 + 300),
                        this, 0);
    shown.push_back({"menu_main", mainMenu.get()});
    shown.push_back({"menu_caption", captionMenu.get()});

    // Inline buttons.
    vesselHost.Create(nullptr, WS_CHILD | WS_VISIBLE, CRect(x0 + 480, y0 + 340, x0 + 880, y0 + 365),
                      this, 0);
    vesselHost.vessel.SetOwner(&vesselHost);
    vesselHost.vessel.SetImageList(&slices);
    // The buttons are 60 pixels wide with gaps of 6, from 4 to 64, 70 to 130 and 136 to 196. The
    // first argument is the id by which SetActive and SetState address them.
    vesselHost.vessel.AddButton(1, "表情", 4, 2, 64, 22, 1, 1, 4, 7, 0);
    vesselHost.vessel.AddButton(2, "语音", 70, 2, 130, 22, 1, 1, 4, 7, 0);
    vesselHost.vessel.AddButton(3, "文件", 136, 2, 196, 22, 1, 1, 4, 7, 1);
    vesselHost.vessel.SetActive(2);
    vesselHost.vessel.SetState(3, 3);
    shown.push_back({"inline_buttons", &vesselHost});
    // The menu that a right click opens in trace mode. It is loaded separately from captionMenu,
    // which merely paints the same resource as a preview.
    popup.LoadMenu(IDR_MENU_CAPTION);
    popup.SetIconMap(&icons);

    controlsPage = CreateControlsPage(this, CRect(x0 + 510, y0 + 366, x0 + 880, y0 + 426));
    shown.push_back({"embedded_controls", controlsPage.get()});
    return TRUE;
  }

  // Trace mode: one line for each notification of the controls.
  TraceFn trace;
  CMenuEx popup;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The line is written before the message is handled, so the driver reads about a click ahead
    // of its consequences. Without a trace function the dialog behaves as a plain CDialogXP.
    if (trace) Observe(msg, wParam, lParam);
    if (trace && msg == WM_CONTEXTMENU) {
      // The tree's right click opens the caption menu; the choice comes
      // back as WM_COMMAND.
      CMenu* sub = popup.GetSubMenu(0);
      if (!sub) return 0;
      // Reported before the menu opens, because TrackPopupMenu may not return until the menu is
      // closed. The coordinates in lParam are already screen coordinates, as that call expects.
      trace("popup");
      sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam),
                          this);
      return 0;
    }
    return CDialogXP::WindowProc(msg, wParam, lParam);
  }

  void Observe(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= 2000 && msg <= 2003) {
      trace("button " + std::to_string(msg - 2000));
    } else if (msg == WM_COMMAND && lParam == 0) {
      trace("command " + std::to_string(LOWORD(wParam)));
    } else if (msg == WM_NOTIFY) {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr) return;
      if (hdr->hwndFrom == tree.m_hWnd) {
        // The cast is valid just for the TVN_ codes. The NM_ notifications may be bare headers, so
        // their cases must not read nm.
        const auto* nm = reinterpret_cast<const NMTREEVIEW*>(hdr);
        switch (hdr->code) {
          case NM_CLICK: trace("tree click"); break;
          case NM_DBLCLK: trace("tree dblclk"); break;
          case NM_RCLICK: trace("tree rclick"); break;
          case NM_RETURN: trace("tree return"); break;
          case TVN_SELCHANGED: trace("tree select " + std::to_string(nm->itemNew.lParam)); break;
          case TVN_ITEMEXPANDED:
            trace("tree " + std::string((nm->itemNew.state & TVIS_EXPANDED) ? "expand " : "collapse ") +
                  std::to_string(nm->itemNew.lParam));
            break;
          default: break;
        }
      } else if (hdr->hwndFrom == list.m_hWnd && hdr->code == LVN_ITEMCHANGED) {
        const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
        // The notification comes for any change of a row's state, so just the step from unselected
        // to selected counts. Moving from row 2 to row 4 gives "list select 4" and nothing for row
        // 2.
        if ((nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED))
          trace("list select " + std::to_string(nm->iItem));
      }
    }
  }

  // Screen point of a spot named for a driver: "tree-item <data>",
  // "tree-button <data>", "list-row <row>", "pane <index>", "tab <id>",
  // "button <index>", "menu-item <position>" (in the open popup).
  bool Locate(const std::string& kind, int arg, POINT* at) {
    CWnd* wnd = nullptr;
    CPoint p;
    if (kind == "tree-item" || kind == "tree-button") {
      HTREEITEM item = nullptr;
      // The loop stops at the first row whose data matches; with no match item stays null and the
      // spot is reported as not found.
      for (int r = 0; r < tree.GetRowCount() && !item; ++r)
        if (int(tree.GetItemData(tree.GetItemAtRow(r))) == arg) item = tree.GetItemAtRow(r);
      CRect rc;
      if (!item || !tree.GetItemRect(item, &rc, FALSE)) return false;
      // The middle of the part of the row that the control's hit test names.
      const UINT want = kind == "tree-item" ? UINT(TVHT_ONITEMLABEL) : UINT(TVHT_ONITEMBUTTON);
      const int y = rc.top + rc.Height() / 2;
      // The row is probed pixel by pixel along its middle, and the first and last hits bound the
      // wanted part. Hits from 40 to 79 give x = 59. Asking the hit test keeps the point right
      // when indents or icon widths change; first stays -1 if the row has no such part.
      int first = -1, last = -1;
      for (int x = 0; x < rc.right; ++x) {
        UINT flags = 0;
        if (tree.HitTest(POINT{x, y}, &flags) == item && (flags & want)) {
          if (first < 0) first = x;
          last = x;
        }
      }
      if (first < 0) return false;
      wnd = &tree;
      p = CPoint((first + last) / 2, y);
    } else if (kind == "list-row") {
      CRect rc;
      if (!list.GetItemRect(arg, &rc)) return false;
      wnd = &list;
      // 20 pixels in lies within the first column, which is 60 wide.
      p = CPoint(rc.left + 20, rc.top + rc.Height() / 2);
    } else if (kind == "pane") {
      wnd = stack ? stack->GetPaneCaption(arg) : nullptr;
      if (!wnd) return false;
      p = CPoint(wnd->width() / 2, wnd->height() / 2);
    } else if (kind == "tab") {
      // Tabs 1 and 2 sit in the strip in that order, 41 pixels a tab.
      if (!tabs.FindTabWindow(arg)) return false;
      wnd = &tabs;
      // The point for tab 1 is y = 20 and for tab 2 y = 20 + 41 = 61, so this formula holds just
      // while ids follow the order of the tabs from 1.
      p = CPoint(17, (arg - 1) * 41 + 20);
    } else if (kind == "button") {
      // The index comes from the driver's input and is checked before it is used on the array of
      // four.
      if (arg < 0 || arg > 3) return false;
      wnd = &buttons[arg];
      p = CPoint(wnd->width() / 2, wnd->height() / 2);
    } else if (kind == "menu-item") {
      // The open menu is a Qt popup and not one of the dialog's windows. Its point is mapped to
      // the screen here, so this branch returns without passing through the ClientToScreen call
      // below.
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || arg < 0 || arg >= menu->actions().size()) return false;
      const QRect r = menu->actionGeometry(menu->actions()[arg]);
      const QPoint g = menu->mapToGlobal(r.center());
      at->x = g.x();
      at->y = g.y();
      return true;
    }
    // An unknown kind falls through the branches with wnd still null. For the known ones p is in
    // client coordinates of wnd until the next line converts it.
    if (!wnd) return false;
    wnd->ClientToScreen(&p);
    *at = p;
    return true;
  }

  void HoverMenuButton() {
    POINT p{5, 5};
    menuStaticHover.ClientToScreen(&p);
    // The recorded cursor position is set before the move message, so that code asking for the
    // cursor during the message finds it at the same spot, 5 pixels into the button.
    uiinternal::SetLastCursorPos(p.x, p.y);
    menuStaticHover.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  }
};

Gallery::Gallery(const std::string& programFolder) {
  // Must come before the skin is loaded, since the skin's path below is relative.
  if (!programFolder.empty()) SetAppFolder(programFolder);
  dialogSkin_ = std::make_unique<CDialogXPSkin>();
  dialogSkin_->Load("Interface\\Dialog.ini");
  // Hands over a plain pointer; dialogSkin_ keeps the ownership, and the destructor withdraws the
  // pointer before the skin is freed.
  SetDialogSkin(dialogSkin_.get());
  RegisterKitMenuResources();
  RegisterKitControlClasses();
  DialogTemplate t;
  t.id = int(kGalleryTemplate);
  t.style = WS_POPUP;
  // Template units, which come out as pixels times 1.5 in both directions: 620 gives 930 and 310
  // gives 465.
  t.cx = 620;  // 930 x 465 pixels
  t.cy = 310;
  t.caption = "控件一览";
  RegisterDialogTemplate(t);
}

// The order matters: the window is destroyed while the dialog object is still whole, so its own
// overrides handle the closing messages. Then the object goes, and the skin is unregistered last,
// when no gallery dialog can draw with it.
Gallery::~Gallery() {
  if (dialog_ && dialog_->m_hWnd) dialog_->DestroyWindow();
  dialog_.reset();
  SetDialogSkin(nullptr);
}

// dialog_ stays set when Create fails, so a non-null pointer does not prove that there is a
// window; the destructor checks m_hWnd for that reason.
bool Gallery::Build() {
  dialog_ = std::make_unique<GalleryDialog>();
  return dialog_->Create(kGalleryTemplate) != FALSE;
}

void Gallery::Show() {
  if (!dialog_) return;
  dialog_->ShowWindow(SW_SHOW);
  dialog_->SetActiveWindow();
  // Comes last because the hover needs the button's screen position, which is settled once the
  // dialog is shown.
  dialog_->HoverMenuButton();
}

// Shows the dialog and lets pending events run before grabbing, so that the controls have their
// layout and hover state. Files come in the order of shown, beginning with button_0.png, and
// gallery.png is last. A picture that cannot be saved is left out of the result, and before Build
// the result is empty.
std::vector<std::string> Gallery::RenderPng(const std::string& folder) {
  std::vector<std::string> written;
  if (!dialog_) return written;
  QDir().mkpath(QString::fromStdString(folder));
  Show();
  PumpUiEvents();
  auto save = [&](QWidget* w, const std::string& name) {
    const std::string path = folder + "/" + name + ".png";
    if (w->grab().toImage().save(QString::fromStdString(path), "PNG")) written.push_back(path);
  };
  for (const auto& n : dialog_->shown) save(n.wnd, n.name);
  save(dialog_.get(), "gallery");
  return written;
}

// Has an effect after Build; without a dialog the function is dropped. An empty function turns
// tracing off again.
void Gallery::SetTrace(std::function<void(const std::string&)> trace) {
  if (dialog_) dialog_->trace = std::move(trace);
}

// On failure x and y keep their old values, so the caller must test the result before using them.
bool Gallery::Locate(const std::string& kind, int arg, int* x, int* y) {
  POINT p{0, 0};
  if (!dialog_ || !dialog_->Locate(kind, arg, &p)) return false;
  *x = p.x;
  *y = p.y;
  return true;
}

// Window id 0 stands for the whole screen in Qt. The result is false without a primary screen and
// also when the file cannot be written.
bool Gallery::GrabScreen(const std::string& path) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return false;
  return screen->grabWindow(0).save(QString::fromStdString(path), "PNG");
}
