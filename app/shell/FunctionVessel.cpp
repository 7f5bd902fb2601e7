/*
 * Draws and runs a panel with the own avatar, nickname, state and signature on top, three tabs in
 * the middle and three buttons below. Painting computes the nickname, signature and location
 * areas, and the mouse, tooltip and editor code use those of the last painting. Menu commands
 * reach RunCommand through OnCommand; a presence command is first turned into a plain decision,
 * then carried out on the XMPP client, the owner window and shown_. The signature is edited in
 * place and committed by a click, Enter or loss of focus.
 */
#include "app/shell/FunctionVessel.h"

#include <algorithm>

#include "app/shell/AboutDlg.h"
#include "app/session/Globals.h"
#include "app/shell/MurmoraDlg.h"
#include "app/session/Neighbours.h"
#include "app/session/PictureManage.h"
#include "app/session/ShellHelpers.h"
#include "app/ui/Menu.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "app/uikit/MenuResources.h"

namespace {
// Colour keys for loading images; white is also the background of the panel and its blank panes.
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr UINT_PTR kToolSignature = 4001;
}  // namespace

// Decides without side effects what a presence command does; RunCommand carries it out. Choosing
// the state already shown publishes nothing. The online command depends on the connection: 0 asks
// for a new login, 2 publishes show 1, and otherwise only the shown state changes.
PresenceCommand DecidePresenceCommand(UINT command, int shown, int connectState) {
  PresenceCommand c;
  if (command == ID_STATUS_ONLINE) {
    if (shown == 1) return c;
    c.newShown = 1;
    if (connectState == 0) c.relogin = true;
    else if (connectState == 2) {
      c.publish = true;
      c.show = 1;
    }
  } else if (command == ID_STATUS_INVISIBLE) {
    if (shown != 6) {
      c.publish = true;
      c.show = 6;
      c.newShown = 6;
    }
  } else if (command == ID_STATUS_AWAY) {
    // Plain away is -1, an automatic reply its index from 0. The choice is set outside the test,
    // so it also changes while away is already shown.
    c.chosenReply = -1;
    if (shown != 3) {
      c.publish = true;
      c.show = 3;
      c.newShown = 3;
    }
  } else if (command >= ID_AUTOREPLY_FIRST && command < ID_AUTOREPLY_FIRST + 128) {
    c.chosenReply = int(command - ID_AUTOREPLY_FIRST);
    if (shown != 3) {
      c.publish = true;
      c.show = 3;
      c.newShown = 3;
    }
  } else if (command == ID_STATUS_BUSY) {
    if (shown != 5) {
      c.publish = true;
      c.show = 5;
      c.newShown = 5;
    }
  } else if (command == ID_STATUS_OFFLINE) {
    c.askLogout = true;
  }
  return c;
}

// States 3 and 4 both read as away, or as the chosen reply's text. A choice past the end of
// replies gives an empty text instead of reading outside the table; values not listed read as
// online.
std::string ShowStateLabel(int shown, int chosenReply, const std::vector<std::string>& replies) {
  switch (shown) {
    case 0: return "离线";
    case 3:
    case 4:
      if (chosenReply < 0) return "离开";
      return chosenReply < int(replies.size()) ? replies[size_t(chosenReply)] : std::string();
    case 5: return "请勿打扰";
    case 6: return "隐身";
    default: return "在线";
  }
}

// Gives the one menu item to tick, with the same grouping as ShowStateLabel: state 3 with reply 2
// gives ID_AUTOREPLY_FIRST + 2, with reply -1 the plain away item.
UINT CheckedStatusItem(int shown, int chosenReply) {
  switch (shown) {
    case 0: return ID_STATUS_OFFLINE;
    case 3:
    case 4: return chosenReply >= 0 ? ID_AUTOREPLY_FIRST + UINT(chosenReply) : ID_STATUS_AWAY;
    case 5: return ID_STATUS_BUSY;
    case 6: return ID_STATUS_INVISIBLE;
    default: return ID_STATUS_ONLINE;
  }
}

FunctionVessel::FunctionVessel(CMurmoraDlg* owner) : owner_(owner) {}
FunctionVessel::~FunctionVessel() = default;

BOOL FunctionVessel::Create(const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id);
}

// Loads the images first, since Layout needs the size of image 6. The buttons are made one pixel
// large and get their places in OnSize.
int FunctionVessel::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  SetBackgroundColor(kWhite);
  hoverPen_.CreatePen(PS_SOLID, 1, RGB(170, 200, 30));
  panelFont_.Create(12, 500, "宋体");
  boldFont_.Create(12, 700, "宋体");
  iconMap_.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
  // An entry's place in this table is the image number the rest of the code uses: 0 to 2 the info
  // background, 6 the avatar frame, 12, 13 and 25 the state overlays. Add new entries at the end,
  // or the later numbers shift; the repeated head background holds number 7.
  struct {
    const char* file;
    COLORREF key;
  } files[] = {
      {"InfoBackground_Left.bmp", kMagenta}, {"InfoBackground_Middle.bmp", kMagenta},
      {"InfoBackground_Right.bmp", kMagenta}, {"ContactList.bmp", kWhite},
      {"ChatRoomList.bmp", kWhite}, {"CommunityList.bmp", kWhite},
      {"NormalHead_Background.bmp", kMagenta}, {"NormalHead_Background.bmp", kMagenta},
      {"changeline.bmp", kMagenta}, {"maps.bmp", kMagenta}, {"AddNews.bmp", kMagenta},
      {"MoreNews.bmp", kMagenta}, {"head_away.bmp", kMagenta}, {"head_busy.bmp", kMagenta},
      {"ContainerFrame\\left_tabbg.bmp", kMagenta}, {"ContainerFrame\\cantactbg.bmp", kWhite},
      {"ContainerFrame\\cantactbg2.bmp", kMagenta}, {"ContainerFrame\\cantactbg_move.bmp", kMagenta},
      {"ContainerFrame\\chatroombg.bmp", kWhite}, {"ContainerFrame\\chatroombg2.bmp", kMagenta},
      {"ContainerFrame\\chatroom_move.bmp", kMagenta}, {"ContainerFrame\\corner_l.bmp", kWhite},
      {"ContainerFrame\\corner_lt.BMP", kWhite}, {"ContainerFrame\\corner_r.bmp", kWhite},
      {"ContainerFrame\\corner_t.bmp", kWhite}, {"head_hide.bmp", kMagenta},
      {"Community.bmp", kWhite},
  };
  for (const auto& f : files)
    images_.LoadTransparent(SkinFilePath(std::string("FunctionVessel\\") + f.file), f.key);
  for (const char* f : {"MenuButton_Normal.bmp", "MenuButton_Hover.bmp", "MenuButton_Down.bmp"})
    menuButtonImages_.LoadTransparent(SkinFilePath(std::string("FunctionVessel\\") + f), kMagenta);

  const CRect one(0, 0, 1, 1);
  tabs_.Create(one, this);
  tabs_.SetImageList(&images_);
  // The contact panel, the room pane and the content page; a blank pane
  // stands in for one the program does not have.
  CWnd* windows[3] = {contacts_.Set(neighbours::CreateContactPanel(&tabs_)),
                      rooms_.Set(neighbours::CreateRoomPanel(&tabs_)), cms_.Set(neighbours::CreateCmsPage(&tabs_))};
  // The blank pane is owned by panes_; windows only lends its pointer to the tabs.
  for (int i = 0; i < 3; ++i) {
    if (windows[i]) continue;
    panes_[i] = std::make_unique<CWnd>();
    panes_[i]->Create(nullptr, WS_CHILD, one, &tabs_, 0);
    panes_[i]->SetBackgroundColor(kWhite);
    windows[i] = panes_[i].get();
  }
  tabs_.AddTab(windows[0], 101, 3, 15, "我的联系人");
  tabs_.AddTab(windows[1], 102, 4, 18, "请选择聊天室");
  tabs_.AddTab(windows[2], 103, 26, 18, "社区信息");
  Layout();
  // Only the chosen tab's pane shows.
  for (CWnd* w : windows) w->ShowWindow(SW_HIDE);
  tabs_.SelectPane(101);
  EnableToolTips(TRUE);

  menuButton_.Create(this, one, "", kMsgMenuButton);
  menuButton_.SetImageList(&menuButtonImages_);
  settingsButton_.Create(one, this, kMsgSettings);
  settingsButton_.SetText("设置", 19, RGB(0, 0, 0), RGB(0, 104, 183), FALSE);
  settingsButton_.SetIcon(&images_, 11, 0);
  settingsButton_.SetHoverFrame(FALSE);
  addButton_.Create(one, this, kMsgAdd);
  addButton_.SetText("添加", 19, RGB(0, 0, 0), RGB(0, 104, 183), FALSE);
  addButton_.SetIcon(&images_, 10, 0);
  addButton_.SetHoverFrame(FALSE);
  return 0;
}

// Splits the client area into 64 pixels of info on top, 40 pixels at the bottom and the tabs
// between. A client of 200 by 500 gives the tabs 0 to 199 across and 64 to 460 down.
void FunctionVessel::Layout() {
  CRect c;
  GetClientRect(&c);
  infoArea_ = CRect(c.left, c.top, c.right, c.top + 64);
  tabArea_ = CRect(c.left, c.top + 64, c.right - 1, c.bottom - 40);
  bottomBar_ = CRect(c.left, c.bottom - 40, c.right, c.bottom);
  int fw = 0, fh = 0;
  images_.GetSize(6, fw, fh);
  avatarFrame_ = CRect(infoArea_.left + 4, infoArea_.top + 2, infoArea_.left + 4 + fw, infoArea_.top + 2 + fh);
  if (tabs_.m_hWnd) tabs_.MoveWindow(tabArea_);
}

void FunctionVessel::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  Layout();
  CRect c;
  GetClientRect(&c);
  // Covers a size message that comes before the buttons are made. In a width of 200, settings
  // takes 150 to 200 and add 95 to 145.
  if (menuButton_.m_hWnd) {
    menuButton_.MoveWindow(CRect(c.left + 5, c.bottom - 28, c.left + 70, c.bottom));
    menuButton_.ShowWindow(SW_SHOW);
    settingsButton_.MoveWindow(CRect(c.right - 50, c.bottom - 28, c.right, c.bottom));
    settingsButton_.ShowWindow(SW_SHOW);
    addButton_.MoveWindow(CRect(c.right - 105, c.bottom - 28, c.right - 55, c.bottom));
    addButton_.ShowWindow(SW_SHOW);
  }
  Invalidate();
}

void FunctionVessel::SetNickName(const std::string& text) {
  nick_ = text;
  RedrawInfo();
}
void FunctionVessel::SetSignature(const std::string& text) {
  sign_ = text;
  RedrawInfo();
}
void FunctionVessel::SetShowState(int show) {
  shown_ = show;
  RedrawInfo();
}
// The setters may run before the window exists; the first painting then draws the stored values.
void FunctionVessel::RedrawInfo() {
  if (m_hWnd) InvalidateRect(&infoArea_);
}

void FunctionVessel::OnPaint() {
  CPaintDC dc(this);
  CRect c;
  GetClientRect(&c);
  dc.FillSolidRect(CRect(c.left, tabArea_.top, c.right, c.bottom), kWhite);
  PaintInfo(dc);
}

// Draws the info strip and, as it goes, sets nickArea_, nickFrame_, locationArea_ and signArea_.
// These follow the measured texts, so hit tests match only what was last painted.
void FunctionVessel::PaintInfo(CDC& dc) {
  const CRect& r = infoArea_;
  int w0 = 0, h0 = 0, w2 = 0, h2 = 0;
  images_.GetSize(0, w0, h0);
  images_.GetSize(2, w2, h2);
  dc.FillSolidRect(r, RGB(70, 140, 214));
  // The outer images keep their own width and the middle one fills the gap. In a strip from 0 to
  // 200 with widths 10 and 20, the middle runs from 12 to 178.
  images_.Draw(&dc, 0, CRect(r.left + 2, r.top, r.left + 2 + w0, r.top + h0), TRUE);
  images_.Draw(&dc, 1, CRect(r.left + 2 + w0, r.top, r.right - 2 - w2, r.top + h0), TRUE);
  images_.Draw(&dc, 2, CRect(r.right - 2 - w2, r.top, r.right - 2, r.top + h0), TRUE);
  images_.DrawAt(&dc, 6, avatarFrame_.left, avatarFrame_.top, TRUE);

  // Avatar and overlay by the shown state.
  const ImageList& faces = g_face_lists[1];
  int face = g_user_record.Face;
  // A face number outside the list falls back to 0. The offline picture is the last in the list
  // and is chosen after that check, so it wins over the profile's face.
  if (face < 0 || face >= faces.GetCount()) face = 0;
  if (shown_ == 0 && faces.GetCount() > 0) face = faces.GetCount() - 1;
  int aw = 0, ah = 0;
  faces.GetSize(face, aw, ah);
  const int ax = avatarFrame_.left + (avatarFrame_.Width() - aw) / 2;
  const int ay = avatarFrame_.top + (avatarFrame_.Height() - ah) / 2;
  // The own photo when the profile names one, else the avatar. The main
  // window hears when a photo it waits for arrives, and repaints the panel.
  bool photo = false;
  if (g_user_record.PicKey >= 1) {
    CWnd* main = GetParent();
    photo = DrawCachedPhoto(&dc, g_xmpp_client.GetUser(), 48, g_user_record.PicKey, CRect(ax, ay, ax + aw, ay + ah),
                            main ? main->m_hWnd : nullptr);
  }
  if (!photo) faces.DrawAt(&dc, face, ax, ay, TRUE);
  int overlay = -1;
  // Online gets no mark; the others are drawn into the avatar's lower right corner.
  if (shown_ == 0 || shown_ == 3 || shown_ == 4) overlay = 12;
  else if (shown_ == 5) overlay = 13;
  else if (shown_ == 6) overlay = 25;
  if (overlay >= 0) {
    int ow = 0, oh = 0;
    images_.GetSize(overlay, ow, oh);
    images_.DrawAt(&dc, overlay, ax + aw - ow, ay + ah - oh, TRUE);
  }

  dc.SetBkMode(TRANSPARENT);
  int w8 = 0, h8 = 0, w9 = 0, h9 = 0;
  images_.GetSize(8, w8, h8);
  images_.GetSize(9, w9, h9);
  const int nx = ax + aw + 10, ny = ay + 8;
  std::string nick = nick_.empty() ? std::string(g_xmpp_client.GetUser()) : nick_;
  const int chosen = owner_ ? owner_->ChosenAutoReply() : -1;
  const std::string label = "(" + ShowStateLabel(shown_, chosen, replies_) + ")";
  dc.SelectObject(&boldFont_);
  dc.SetTextColor(kWhite);
  // Each text is measured in the font it is drawn with, the name in bold and the label in the
  // panel font; a wrong font here would misplace everything to the right.
  CSize ns = dc.GetTextExtent(nick);
  CFont* old = dc.SelectObject(&panelFont_);
  CSize ls = dc.GetTextExtent(label);
  dc.SelectObject(old);
  int nickRight = nx + ns.cx;
  // The name gives way when name, label and images 8 and 9 do not fit. In a strip ending at 200,
  // with the name from 70 to 150, a label of 40 and images of 10 and 12, the sum 217 passes 190,
  // so the name ends at 123 with an ellipsis. The clamp leaves it at least 5 pixels.
  if (nickRight + 5 + ls.cx + w8 + w9 > r.right - 10)
    nickRight = std::max(nx + 5, r.right - 10 - 5 - ls.cx - w8 - w9);
  CRect nr(nx, ny, nickRight, ny + ns.cy);
  dc.SelectObject(&boldFont_);
  dc.DrawText(nick, &nr, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  dc.SelectObject(&panelFont_);
  dc.SetTextColor(RGB(255, 241, 0));
  CRect lr(nr.right + 5, ny, std::min(nr.right + 5 + ls.cx, int(r.right - 2 * w8 - 15)), ny + ns.cy);
  dc.DrawText(label, &lr, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  const int cy = ny + ns.cy / 2;
  images_.DrawAt(&dc, 8, lr.right, cy - h8 / 2, TRUE);
  // The click area spans name, label and image 8. The hover frame is larger but stops where the
  // location image begins.
  nickArea_ = CRect(nr.left, nr.top, lr.right + w8, nr.bottom);
  nickFrame_ = CRect(nickArea_.left - 3, nickArea_.top - 3,
                     std::min(int(nickArea_.right + w8 + 2), int(r.right - w9 - 5)), nickArea_.bottom + 3);
  if (nickHover_) {
    CPen* op = dc.SelectObject(&hoverPen_);
    dc.SelectObject(static_cast<CBrush*>(nullptr));
    dc.MoveTo(nickFrame_.left, nickFrame_.top);
    dc.LineTo(nickFrame_.right, nickFrame_.top);
    dc.LineTo(nickFrame_.right, nickFrame_.bottom);
    dc.LineTo(nickFrame_.left, nickFrame_.bottom);
    dc.LineTo(nickFrame_.left, nickFrame_.top);
    dc.SelectObject(op);
  }
  int lx = 0, ly = 0;
  if (g_xmpp_client.GetNevaroLocation(lx, ly)) {
    locationArea_ = CRect(r.right - w9 - 5, cy - h9 / 2, r.right - 5, cy - h9 / 2 + h9);
    images_.DrawAt(&dc, 9, locationArea_.left, locationArea_.top, TRUE);
  } else {
    // Emptied without a location, so the old place no longer takes clicks or tooltips.
    locationArea_ = CRect();
  }
  // The signature line.
  dc.SetTextColor(kWhite);
  const std::string sign = sign_.empty() ? std::string(shell::kSignaturePrompt) : sign_;
  CSize ss = dc.GetTextExtent(sign);
  CRect sr(nr.left, nr.bottom + 10, r.right - 10, nr.bottom + 10 + ss.cy);
  dc.DrawText(sign, &sr, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  // As high as the nickname frame rather than the text, because OpenSignatureEditor lays the edit
  // box over this area.
  signArea_ = CRect(sr.left - 3, sr.top - 3, r.right - 10, sr.top - 3 + nickFrame_.Height());
  if (signHover_) {
    CPen* op = dc.SelectObject(&hoverPen_);
    dc.MoveTo(signArea_.left, signArea_.top);
    dc.LineTo(signArea_.right, signArea_.top);
    dc.LineTo(signArea_.right, signArea_.bottom);
    dc.LineTo(signArea_.left, signArea_.bottom);
    dc.LineTo(signArea_.left, signArea_.top);
    dc.SelectObject(op);
  }
}

// Repaints only when the pointer enters or leaves an area, not on each move. Leave tracking is
// asked for while an area is hot, so OnMouseLeave can remove the frame once the pointer is outside
// the panel.
void FunctionVessel::OnMouseMove(UINT flags, CPoint point) {
  const bool overNick = nickArea_.PtInRect(point), overSign = signArea_.PtInRect(point);
  if (overNick != nickHover_ || overSign != signHover_) {
    nickHover_ = overNick;
    signHover_ = overSign;
    RedrawInfo();
    if (overNick || overSign) TrackMouseLeave();
  }
  CWnd::OnMouseMove(flags, point);
}

void FunctionVessel::OnMouseLeave() {
  if (nickHover_ || signHover_) {
    nickHover_ = signHover_ = false;
    RedrawInfo();
  }
}

void FunctionVessel::OnLButtonDown(UINT flags, CPoint point) {
  if (!locationArea_.IsRectEmpty() && locationArea_.PtInRect(point)) {
    g_nevaro_client.ModifyPositon();
    return;
  }
  if (nickArea_.PtInRect(point)) {
    // Committed before the menu opens, because Publish sends the signature from the user record
    // along with the new state.
    CommitSignature();
    OpenStatusMenu();
    return;
  }
  if (signArea_.PtInRect(point)) {
    OpenSignatureEditor();
    return;
  }
  CommitSignature();
  if (avatarFrame_.PtInRect(point)) {
    RedrawInfo();
    OpenOwnCard();
    return;
  }
  CWnd::OnLButtonDown(flags, point);
}

// Anchors the card at the main window's left edge and the avatar frame's top, both in screen
// coordinates.
void FunctionVessel::OpenOwnCard() {
  if (!owner_) return;
  CRect main;
  owner_->GetWindowRect(&main);
  CPoint top(avatarFrame_.left, avatarFrame_.top);
  ClientToScreen(&top);
  const POINT at{main.left, top.y};
  owner_->ShowContactCard(g_jid.Full(), &at, 1);
}

void FunctionVessel::OpenStatusMenu() {
  CMenuEx menu;
  if (!menu.LoadMenu(IDR_MENU_STATUS)) return;
  menu.SetIconMap(&iconMap_);
  menu.SetItem(ID_STATUS_ONLINE, nullptr, iconMap_.Find("mur-online"));
  menu.SetItem(ID_STATUS_INVISIBLE, nullptr, iconMap_.Find("mur-invisible"));
  menu.SetItem(ID_STATUS_OFFLINE, nullptr, iconMap_.Find("mur-offline"));
  menu.SetItem(ID_STATUS_AWAY, nullptr, iconMap_.Find("mur-away"));
  menu.SetItem(ID_STATUS_BUSY, nullptr, iconMap_.Find("mur-busy"));
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  auto* pop = static_cast<CMenuEx*>(popup);
  pop->SetDrawBackground(FALSE);
  pop->SetSeparatorStyle(1);
  pop->SetIconMap(&iconMap_);
  const bool loggedIn = g_xmpp_client.GetMurState() == 2;
  // Away, busy and offline can be chosen only while logged in; the reply items below follow the
  // same rule.
  if (!loggedIn)
    for (UINT id : {ID_STATUS_AWAY, ID_STATUS_BUSY, ID_STATUS_OFFLINE})
      popup->EnableMenuItem(id, MF_BYCOMMAND | MF_GRAYED);
  if (g_user_record.AutoRevert) {
    // Refreshed right before the items are made, so item ID_AUTOREPLY_FIRST + i and replies_[i]
    // are a pair when RunCommand looks the text up.
    replies_ = shell::AutoReplyTable(g_user_record.AutoRevertContents);
    for (size_t i = 0; i < replies_.size(); ++i) {
      pop->InsertOwnerDrawItem(ID_STATUS_OFFLINE, MF_BYCOMMAND | (loggedIn ? 0 : MF_GRAYED),
                               ID_AUTOREPLY_FIRST + UINT(i), replies_[i].c_str(),
                               iconMap_.Find("mur-away"));
    }
  }
  const int chosen = owner_ ? owner_->ChosenAutoReply() : -1;
  // Ticked after the replies are in, since the item to tick may be one of them.
  popup->CheckMenuItem(CheckedStatusItem(shown_, chosen), MF_BYCOMMAND | MF_CHECKED);
  // The menu opens a third of its width left of the nickname frame's end.
  int width = 0;
  // The width is needed before the menu opens, so the items are measured by hand and the widest
  // counts: 150 pixels put the menu 50 to the left.
  for (const auto& item : popup->Items()) {
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.id, 0, 0, item.data};
    pop->MeasureItem(&mis);
    width = std::max(width, int(mis.itemWidth));
  }
  CPoint at(nickFrame_.right, nickFrame_.bottom);
  ClientToScreen(&at);
  popup->TrackPopupMenu(TPM_LEFTALIGN, at.x - width / 3, at.y, this);
}

// Opens upwards: the menu's bottom edge lies on the button's top, its left edge on the panel's.
void FunctionVessel::OpenMainMenu() {
  CMenuEx menu;
  if (!menu.LoadMenu(IDR_MENU_MAIN)) return;
  menu.SetIconMap(&iconMap_);
  menu.SetItem(ID_MENU_POSITION, nullptr, iconMap_.Find("menu_trend"));
  menu.SetItem(ID_MENU_FIND_ONLINE, nullptr, iconMap_.Find("Find_Friendonline"));
  menu.SetItem(ID_MENU_HISTORY, nullptr, iconMap_.Find("Examine_log"));
  menu.SetItem(ID_MENU_LOGOFF, nullptr, iconMap_.Find("menu_Logout"));
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  auto* pop = static_cast<CMenuEx*>(popup);
  pop->SetHighlightStyle(0);
  pop->SetDrawBackground(FALSE);
  pop->SetIconMap(&iconMap_);
  SetForegroundWindow();
  CRect b;
  menuButton_.GetWindowRect(&b);
  CPoint left(0, 0);
  ClientToScreen(&left);
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_BOTTOMALIGN, left.x, b.top, this);
}

// Sends the own presence from the user record, with the location only when GetNevaroLocation
// answers 2. status is null when no reply text applies.
void FunctionVessel::Publish(int show, const char* status) {
  std::string x, y;
  const UserRecord& u = g_user_record;
  if (g_xmpp_client.GetNevaroLocation(x, y) == 2)
    g_xmpp_client.SetPresenceLocation(u.Face, show, status, u.Sign.c_str(), nullptr, x.c_str(), y.c_str(),
                                      nullptr, nullptr, u.PicKey, u.Ignore);
  else
    g_xmpp_client.SetPresence(u.Face, show, status, u.Sign.c_str(), nullptr, u.PicKey, u.Ignore);
}

// The tray icon and the panel show the same state, so both are refreshed, also after a refused
// command.
void FunctionVessel::AfterPresenceCommand() {
  if (owner_) owner_->UpdateTrayIcon();
  RedrawInfo();
}

// Answers TRUE for a command it knows, so OnCommand passes only the rest to the base class.
// Presence commands leave the switch and go on to the decision. Commands that need the owner do
// nothing without one but still count as handled.
BOOL FunctionVessel::RunCommand(UINT id) {
  CMurmoraDlg* dlg = owner_;
  switch (id) {
    case ID_MENU_POSITION: g_nevaro_client.ModifyPositon(); return TRUE;
    case ID_MENU_MYSPACE: g_nevaro_client.QueryMySpace(g_xmpp_client.GetUser()); return TRUE;
    case ID_MENU_HOME: g_nevaro_client.QueryMurmora(); return TRUE;
    case ID_MENU_FRIENDS: g_nevaro_client.QueryConfig(); return TRUE;
    case ID_MENU_FIND_ONLINE:
      if (dlg) dlg->FindOnline();
      return TRUE;
    case ID_MENU_HISTORY:
      if (dlg) dlg->OpenHistory();
      return TRUE;
    case ID_STATUS_SETTINGS:
      if (dlg) dlg->OpenSettings();
      return TRUE;
    case ID_MENU_LOGOFF:
      if (dlg) dlg->Logoff(0);
      return TRUE;
    case ID_MENU_EXIT:
      if (dlg) dlg->Logoff(1);
      return TRUE;
    case ID_MENU_HELP: HtmlHelp(nullptr, GetAppFolder() + "\\zavi.chm"); return TRUE;
    case ID_MENU_ABOUT: {
      CAboutDlg about;
      about.DoModal();
      return TRUE;
    }
    default: break;
  }
  const PresenceCommand c = DecidePresenceCommand(id, shown_, g_xmpp_client.GetMurState());
  // Handled apart because the user is asked first. On yes the panel turns offline and the owner's
  // session is cleared before both clients are closed; on no the shown state stays.
  if (id == ID_STATUS_OFFLINE) {
    if (ShowMessageBox(this, "你真的要离开吗？", "Zavi", MB_YESNO | MB_ICONQUESTION) == IDYES) {
      SetShowState(0);
      if (dlg) dlg->ClearSession();
      g_xmpp_client.Logout();
      g_nevaro_client.Disconnect();
    }
    AfterPresenceCommand();
    return TRUE;
  }
  const bool known = id == ID_STATUS_ONLINE || id == ID_STATUS_INVISIBLE || id == ID_STATUS_AWAY ||
                     id == ID_STATUS_BUSY || (id >= ID_AUTOREPLY_FIRST && id < ID_AUTOREPLY_FIRST + 128);
  if (!known) return FALSE;
  // -2 leaves the chosen reply as it is, -1 means plain away, and 0 or more picks a reply. The
  // panel's label and the menu's tick read the choice back from the owner.
  if (c.chosenReply != -2 && dlg) dlg->SetChosenAutoReply(c.chosenReply);
  if (c.relogin && (!dlg || !dlg->LogInAgain())) {
    // The account is another program's now (told), or no login started:
    // the user stays offline.
    AfterPresenceCommand();
    return TRUE;
  }
  if (c.publish) {
    const char* status = nullptr;
    // An index past the table sends no text instead of reading outside it.
    if (c.chosenReply >= 0 && c.chosenReply < int(replies_.size())) status = replies_[size_t(c.chosenReply)].c_str();
    Publish(c.show, status);
  }
  // Negative means no change, so shown_ keeps its value.
  if (c.newShown >= 0) shown_ = c.newShown;
  AfterPresenceCommand();
  return TRUE;
}

// Makes the edit box on first use and keeps it hidden between uses, so its visibility tells
// whether an edit is open. It is placed anew each time, because signArea_ moves with the painting.
void FunctionVessel::OpenSignatureEditor() {
  if (!signEdit_) {
    signEdit_ = std::make_unique<CEdit>();
    signEdit_->Create(nullptr, WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, CRect(0, 0, 1, 1), this, 9000);
    signEdit_->SetFont(&panelFont_);
    signEdit_->SetLimitText(159);
  }
  signHover_ = false;
  CRect c;
  GetClientRect(&c);
  CRect r = signArea_;
  r.InflateRect(1, 1);
  r.right = c.right - 10;
  signEdit_->MoveWindow(r);
  // An empty signature puts the prompt into the box; committed unchanged, that text counts as no
  // change.
  signEdit_->SetWindowText(sign_.empty() ? std::string(shell::kSignaturePrompt) : sign_);
  signEdit_->ShowWindow(SW_SHOW);
  signEdit_->SetSel(0, -1);
  signEdit_->SetFocus();
}

// Ends an open edit and sends a changed signature to the vCard, the presence and, when one is
// found, the blog service. Handlers call it without checking, so it returns at once when no editor
// is visible. A change that cannot be sent closes the box and leaves sign_ as it was.
void FunctionVessel::CommitSignature() {
  if (!signEdit_ || !signEdit_->m_hWnd || !signEdit_->IsWindowVisible()) return;
  const std::string text = signEdit_->GetWindowTextString();
  // Counts UTF-16 units of the converted text, not bytes, so 80 Chinese characters still pass.
  if (AnsiToQString(text).size() > 80) return;  // too long: the editor stays open
  // Hidden before any message box, so a commit started by the loss of focus finds no visible
  // editor and stops.
  signEdit_->ShowWindow(SW_HIDE);
  const shell::SignatureCommit c = shell::DecideSignatureCommit(text, sign_);
  if (c.publish && g_xmpp_client.GetMurState() != eLoggedIn) {
    // After 脱机, or while 上线's login runs: the vCard could not go, and
    // the next login would bring the service's signature back over it.
    ShowMessageBox(this, kProfileOfflineText, "Zavi", MB_OK | MB_ICONWARNING);
  } else if (c.publish && owner_ && owner_->OwnVcardUnknown()) {
    // The vCard this would send is not the account's (its avatar and the
    // rest would go): nothing is sent, the panel keeps what it showed.
    ShowMessageBox(this, kOwnVcardUnknownText, "Zavi", MB_OK | MB_ICONWARNING);
  } else if (c.publish) {
    sign_ = c.signature;
    UserRecord& u = g_user_record;
    // Stored before anything is sent, as the presence calls and the field-by-field vCard below
    // read the signature from the record.
    u.Sign = c.signature;
    XMPPRoster* roster = g_xmpp_client.GetRoster();
    const std::string vcard = shell::ReplaceVcardSignature(u.Description, c.signature);
    if (!vcard.empty()) {
      roster->SetVcard(vcard.c_str());
      // The own vCard text is what the service holds now: the personal-
      // information page edits and sends it, and would take the signature
      // back otherwise.
      u.Description = vcard;
    } else {
      roster->SetVcard(u.Nick.c_str(), u.Gender, u.Age, u.Province, u.Searched, u.Face, u.Sign.c_str(), u.PicKey,
                       u.Ignore);
    }
    const std::string status = GetAutoReplyText();
    std::string x, y;
    if (g_xmpp_client.GetNevaroLocation(x, y) == 2)
      g_xmpp_client.SetPresenceLocation(u.Face, g_xmpp_client.GetShowState(), status.c_str(), u.Sign.c_str(),
                                        u.Nick.c_str(), x.c_str(), y.c_str(), nullptr, nullptr, u.PicKey, u.Ignore);
    else
      g_xmpp_client.SetPresence(u.Face, g_xmpp_client.GetShowState(), status.c_str(), u.Sign.c_str(),
                                u.Nick.c_str(), u.PicKey, u.Ignore);
    CJabberID blog;
    // An emptied signature is not posted to the blog.
    if (!c.signature.empty() && FindBlogService(blog))
      g_xmpp_client.SendMessageBlog(nullptr, blog.Full().c_str(), c.signature.c_str(), 1, "", "", "", "", "", "",
                                    "");
  }
  RedrawInfo();
}

// Answers the id of the tool under the point, or -1 for none; 0 is a real id (the location), hence
// the test with >= 0. textCallback makes the tooltip ask for its text through OnNotify, so it gets
// the current signature.
INT_PTR FunctionVessel::OnToolHitTest(CPoint point, TOOLINFO* info) const {
  INT_PTR id = -1;
  CRect area;
  if (!locationArea_.IsRectEmpty() && locationArea_.PtInRect(point)) {
    id = 0;
    area = locationArea_;
  } else if (signArea_.PtInRect(point)) {
    id = kToolSignature;
    area = signArea_;
  }
  if (id >= 0 && info) {
    info->hwnd = m_hWnd;
    info->uId = UINT_PTR(id);
    info->rect = area;
    info->textCallback = true;
  }
  return id;
}

BOOL FunctionVessel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW)) {
    if (result) *result = 0;
    // The flags are read through the structure that fits the code, because the ANSI and wide forms
    // differ in layout.
    const UINT flags = hdr->code == TTN_NEEDTEXTA ? reinterpret_cast<NMTTDISPINFOA*>(hdr)->uFlags
                                                  : reinterpret_cast<NMTTDISPINFOW*>(hdr)->uFlags;
    // A tool that names a window is not one of the panel's.
    if (flags & TTF_IDISHWND) return TRUE;
    if (hdr->idFrom == kToolSignature)
      AnswerTooltip(hdr, sign_.empty() ? std::string(shell::kSignaturePrompt) : sign_, tipBuffer_, sizeof tipBuffer_);
    else if (hdr->idFrom == 0)
      AnswerTooltip(hdr, "点击修改位置", tipBuffer_, sizeof tipBuffer_);
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}

// Enter commits an open edit and goes no further; other keys, and Enter without an open edit, pass
// on.
BOOL FunctionVessel::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && signEdit_ && signEdit_->IsWindowVisible()) {
    CommitSignature();
    return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

BOOL FunctionVessel::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The editor commits when it loses the focus (a click elsewhere).
  if (LOWORD(wParam) == 9000 && HIWORD(wParam) == EN_KILLFOCUS && signEdit_) {
    CommitSignature();
    return TRUE;
  }
  if (LOWORD(wParam) == 9000 && HIWORD(wParam) == EN_CHANGE && signEdit_) {
    const QString text = AnsiToQString(signEdit_->GetWindowTextString());
    // The message box can take the focus and so start a commit; the text is still too long then,
    // so CommitSignature leaves the editor open. Setting the cut text may report a change again,
    // but 80 characters pass this test and the handling ends.
    if (text.size() > 80) {
      // The caret (or the selection) stays where the user left it, within
      // what is kept.
      const KeptSelection selection(signEdit_.get());
      ShowMessageBox(this, "长度不能超过80字", "Zavi", MB_OK);
      signEdit_->SetWindowText(QStringToAnsi(text.left(80)));
      selection.Restore();
    }
    return TRUE;
  }
  // lParam is 0 for menu commands and names the window for controls, so a control's id is not
  // mistaken for a menu item.
  if (lParam == 0 && RunCommand(UINT(LOWORD(wParam)))) return TRUE;
  return CWnd::OnCommand(wParam, lParam);
}

// The buttons report through the messages given at their creation. The main menu opens in any
// connection state, while settings and add act only when logged in.
LRESULT FunctionVessel::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kMsgMenuButton:
      OpenMainMenu();
      return 0;
    case kMsgSettings:
      if (g_xmpp_client.GetMurState() == 2) RunCommand(ID_STATUS_SETTINGS);
      return 0;
    case kMsgAdd:
      if (g_xmpp_client.GetMurState() != 2) return -1;
      if (owner_) owner_->FindContact();
      return 0;
    default:
      return CWnd::WindowProc(msg, wParam, lParam);
  }
}
