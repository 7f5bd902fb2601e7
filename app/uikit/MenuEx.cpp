/*
 * Builds menus whose items are measured and painted from records, and a hover button that messages
 * its parent. LoadMenu reads a resource into a temporary menu and copies it: the top level keeps
 * plain items, while Convert turns the popups at every depth into owner-drawn ones. A record's
 * address travels as item data into MeasureItem and DrawItem, where SettingsFor chooses between
 * the showing popup's settings and those of the record's owner. The button's setters store state
 * and invalidate; its mouse handlers keep hover_, which Paint and the click test read.
 */
#include "app/uikit/MenuEx.h"

#include <algorithm>

#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "app/uikit/MenuResources.h"

namespace {

constexpr COLORREF kSeparatorColor = RGB(203, 220, 147);
constexpr COLORREF kHighlightFill = RGB(214, 230, 143);
constexpr COLORREF kHighlightFrame = RGB(49, 106, 197);
// Both check images are indexes into the image list of the icon map in effect, the same list the
// item icons come from.
constexpr int kCheckImage = 33;
constexpr int kCheckImageDisabled = 34;

bool IsDisabledState(UINT state) { return (state & (ODS_GRAYED | ODS_DISABLED)) != 0; }

}  // namespace

// ---------------------------------------------------------------- CMenuEx

CMenuEx::CMenuEx()
    : textColor_(GetSysColor(COLOR_MENUTEXT)), selectedTextColor_(GetSysColor(COLOR_MENUTEXT)) {
  backgroundImage_.LoadTransparent(SkinFilePath("Menubmp\\MenuBackGround.bmp"), 0xFF00FF);
}

CMenuEx::~CMenuEx() {
  // The base destroys the items; the popups and records go after them.
  DestroyMenu();
  // Popups go before records, since the items of converted popups hold bare pointers into this
  // menu's records_.
  subMenus_.clear();
  records_.clear();
}

// Reaches the items whose records this menu made, in its popups too. Colours are not among the
// settings SettingsFor lets a popup override, so DrawItem takes them from the record's owner.
void CMenuEx::SetColors(COLORREF background, COLORREF text, COLORREF selectedText) {
  background_ = background;
  textColor_ = text;
  selectedTextColor_ = selectedText;
}

// Each record is allocated on its own, so the pointer handed out as item data stays valid when the
// vector grows and moves its elements.
CMenuEx::Record* CMenuEx::NewRecord(const std::string& text, int id, int image) {
  auto r = std::make_unique<Record>();
  r->text = text;
  r->id = id;
  r->image = image;
  r->owner = this;
  records_.push_back(std::move(r));
  return records_.back().get();
}

// Runs on the menu that will own everything: the recursion changes target but not this, so records
// and nested popups at any depth land in this menu's vectors. That is why SetItem on the loading
// menu reaches deep items, while SetItem on a converted popup sees only records the popup made
// itself.
void CMenuEx::Convert(CMenuEx* target, const CMenu& source) {
  for (const CMenu::Item& it : source.Items()) {
    // Only these four state bits are copied; the separator, popup and owner-draw bits are set
    // again by the branch that applies.
    const UINT state = it.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    if (it.flags & MF_SEPARATOR) {
      Record* r = NewRecord(std::string(), 0, -1);
      target->AppendMenu(MF_SEPARATOR | MF_OWNERDRAW, UINT_PTR(0), nullptr, reinterpret_cast<uintptr_t>(r));
    } else if (it.popup) {
      Record* r = NewRecord(it.text, -1, -1);
      auto sub = std::make_unique<CMenuEx>();
      sub->CreatePopupMenu();
      Convert(sub.get(), *it.popup);
      target->AppendMenu(state | MF_POPUP | MF_OWNERDRAW, sub.get(), nullptr,
                         reinterpret_cast<uintptr_t>(r));
      subMenus_.push_back(std::move(sub));
    } else {
      Record* r = NewRecord(it.text, int(it.id), -1);
      target->AppendMenu(state | MF_OWNERDRAW, it.id, nullptr, reinterpret_cast<uintptr_t>(r));
    }
  }
}

BOOL CMenuEx::LoadMenu(UINT resourceId) {
  if (GetSafeHmenu()) return FALSE;
  RegisterKitMenuResources();
  CMenu source;
  // The resource is loaded into the local menu before CreateMenu, so an unknown id leaves this
  // menu without a handle and LoadMenu can be called again.
  if (!source.LoadMenu(resourceId)) return FALSE;
  CreateMenu();
  for (const CMenu::Item& it : source.Items()) {
    if (it.flags & MF_SEPARATOR) {
      // Top-level items get no record and stay plain, so SetItem does not change them.
      AppendMenu(MF_SEPARATOR);
    } else if (it.popup) {
      auto sub = std::make_unique<CMenuEx>();
      sub->CreatePopupMenu();
      Convert(sub.get(), *it.popup);
      AppendMenu((it.flags & ~MF_OWNERDRAW) | MF_POPUP, sub.get(), it.text.c_str());
      subMenus_.push_back(std::move(sub));
    } else {
      AppendMenu(it.flags & ~MF_OWNERDRAW, it.id, it.text.c_str());
    }
  }
  return TRUE;
}

BOOL CMenuEx::InsertOwnerDrawItem(UINT beforeId, UINT flags, UINT commandId, const char* text,
                                  int image) {
  Record* r = NewRecord(text ? text : "", int(commandId), image);
  // DrawItem and MeasureMenuItem recognise a separator by record id 0, not by the menu flag, so
  // the id is forced whatever commandId was passed.
  if ((flags & MF_SEPARATOR)) r->id = 0;
  // Clearing MF_BYPOSITION makes InsertMenu read beforeId as a command id even when the caller's
  // flags include that bit.
  InsertMenu(beforeId, (flags & ~MF_BYPOSITION) | MF_OWNERDRAW, commandId, nullptr,
             reinterpret_cast<uintptr_t>(r));
  return TRUE;
}

BOOL CMenuEx::InsertPopup(UINT position, UINT flags, const char* text, const CMenu* source) {
  Record* r = NewRecord(text ? text : "", -1, -1);
  auto sub = std::make_unique<CMenuEx>();
  sub->CreatePopupMenu();
  // A null source gives an empty popup, which still gets its record and arrow.
  if (source) Convert(sub.get(), *source);
  InsertMenu(position, flags | MF_POPUP | MF_OWNERDRAW, sub.get(), nullptr,
             reinterpret_cast<uintptr_t>(r));
  subMenus_.push_back(std::move(sub));
  return TRUE;
}

void CMenuEx::SetItem(int commandId, const char* text, int image) {
  // Popup records all carry id -1, so letting it through would rename every popup at once.
  if (commandId == -1) return;
  for (auto& r : records_) {
    if (r->id != commandId) continue;
    if (text) r->text = text;
    if (image != -1) r->image = image;
  }
}

// Called on the popup being shown, with the menu that made the record as owner. A popup given only
// SetDrawBackground(FALSE) has own_ == 1: it drops the strip and takes the other three settings
// from owner.
CMenuEx::DrawSettings CMenuEx::SettingsFor(const CMenuEx& owner) const {
  return DrawSettings{(own_ & kOwnBackground) ? drawBackground_ : owner.drawBackground_,
                      (own_ & kOwnSeparator) ? separatorStyle_ : owner.separatorStyle_,
                      (own_ & kOwnHighlight) ? highlightStyle_ : owner.highlightStyle_,
                      (own_ & kOwnIconMap) ? iconMap_ : owner.iconMap_};
}

void CMenuEx::MeasureMenuItem(MEASUREITEMSTRUCT* mis) {
  if (!mis) return;
  const auto* r = reinterpret_cast<const Record*>(mis->itemData);
  if (!r || !r->owner) return;
  const CMenuEx& o = *r->owner;
  if (r->id == 0) {
    // Width 0 keeps a separator from widening the popup; the other items decide its width.
    mis->itemWidth = 0;
    mis->itemHeight = UINT(o.separatorHeight_);
    return;
  }
  CDC dc;  // measures with 宋体 12, the menus' font
  const CSize sz = dc.GetTextExtent(r->text);
  mis->itemWidth = UINT(sz.cx + (o.iconMap_ ? o.iconWidth_ : 0) + 15);
  // With the default icon height of 16, a 12-pixel text gives max(16, 12) + 4 = 20, so a row has
  // room for the icon even when the font is smaller.
  mis->itemHeight = UINT(std::max(o.iconHeight_, int(sz.cy)) + 4);
}

void CMenuEx::MeasureItem(MEASUREITEMSTRUCT* mis) {
  if (!mis || !mis->itemData) {
    CMenu::MeasureItem(mis);
    return;
  }
  MeasureMenuItem(mis);
  // As the system widens owner-drawn items by a check mark: the check image
  // (or a popup's arrow) stands at the item's right (icon width + 6 from the
  // edge), so the open popup keeps that column free of the widest item's
  // text. The text starts after the icon column whether or not the menu has
  // icons, so an item without an icon map needs that column too.
  const auto* r = reinterpret_cast<const Record*>(mis->itemData);
  if (!r->owner || r->id == 0) return;
  mis->itemWidth += UINT(r->owner->iconWidth_ + 6);
  // Example for a text 60 wide: with the owner's icon map 60 + 16 + 15 + 22 = 113, with no map at
  // all 60 + 15 + 22 + 16 = 113. Text drawn from 26 ends at 86, clear of the check image at 113 -
  // 22 = 91.
  if (!SettingsFor(*r->owner).iconMap) mis->itemWidth += UINT(r->owner->iconWidth_);
}

void CMenuEx::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!dis || !dis->pDC) return;
  // Item data must be 0 or the address of a live Record; any other value would be read as one
  // here.
  const auto* r = reinterpret_cast<const Record*>(dis->itemData);
  if (!r || !r->owner) {
    CMenu::DrawItem(dis);
    return;
  }
  const CMenuEx& o = *r->owner;
  const DrawSettings set = SettingsFor(o);
  CDC* dc = dis->pDC;
  const CRect rc(dis->rcItem);
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  const bool disabled = IsDisabledState(dis->itemState);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(selected ? o.selectedTextColor_ : o.textColor_);
  // Paint order matters from here: the fill, then the strip, then the highlight over both, then
  // text and icons on top. Transparent text mode keeps the text from painting a box over the
  // highlight.
  dc->FillSolidRect(rc, o.background_);
  if (set.drawBackground) {
    int w = 0, h = 0;
    if (o.backgroundImage_.GetSize(0, w, h))
      o.backgroundImage_.Draw(dc, 0, CRect(rc.left, rc.top, rc.left + w, rc.bottom), TRUE);
  }
  if (r->id == 0) {
    const int y = rc.top + rc.Height() / 2;
    // A non-zero style draws the line from the left edge; 0 starts it at the text column, 26
    // pixels in with the default icon width. Both stop 2 pixels short of the right edge.
    const int x = set.separatorStyle ? rc.left : rc.left + o.iconWidth_ + 10;
    dc->Draw3dRect(x, y, rc.right - 2 - x, 1, kSeparatorColor, kSeparatorColor);
    dc->SetBkMode(OPAQUE);
    return;
  }
  if (selected) {
    // With style 0 the pen has the fill's colour, so no frame shows.
    CPen pen(PS_SOLID, 1, set.highlightStyle ? kHighlightFrame : kHighlightFill);
    CBrush brush(kHighlightFill);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    dc->Rectangle(rc.left, rc.top, rc.right, rc.bottom);
    // The old pen and brush go back before the local ones are destroyed at the end of this block;
    // the DC must not be left holding a deleted object.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
  }
  const int x = rc.left + o.iconWidth_ + 10;
  const CSize sz = dc->GetTextExtent(r->text);
  const int y = rc.top + (rc.Height() - sz.cy) / 2;
  if (disabled) {
    dc->DrawDisabledText(x, y, StripPrefixMarks(AnsiToQString(r->text)));
  } else {
    CRect text(x, rc.top, rc.right, rc.bottom);
    dc->DrawText(r->text, &text, DT_SINGLELINE | DT_VCENTER);
  }
  if (r->id == -1) {
    // A popup: the system's arrow at the right, pointing to where it opens.
    const int cx = rc.right - o.iconWidth_ / 2 - 4;
    const int cy = rc.top + rc.Height() / 2;
    const COLORREF ink = disabled ? GetSysColor(COLOR_GRAYTEXT) : (selected ? o.selectedTextColor_ : o.textColor_);
    // Four one-pixel columns of heights 7, 5, 3 and 1 around cy make a triangle pointing right.
    for (int i = 0; i < 4; ++i) dc->FillSolidRect(CRect(cx - 2 + i, cy - 3 + i, cx - 1 + i, cy + 4 - i), ink);
  }
  const CImageList* icons = set.iconMap ? set.iconMap->GetImageList() : nullptr;
  if ((dis->itemState & ODS_CHECKED) && icons) {
    icons->Draw(dc, disabled ? kCheckImageDisabled : kCheckImage,
                POINT{rc.right - o.iconWidth_ - 6, rc.top + 2});
    if (r->image >= 0) icons->Draw(dc, r->image, POINT{rc.left + 2, rc.top + 2});
  } else if (icons && r->image >= 0) {
    // A selected item's icon is drawn one pixel higher, so it appears to lift.
    const POINT at{rc.left + 2, rc.top + 2 - (selected ? 1 : 0)};
    if (disabled) icons->DrawDisabled(dc, r->image, at);
    else icons->Draw(dc, r->image, at);
  }
  dc->SetBkMode(OPAQUE);
}

// ---------------------------------------------------------------- CMenuStatic

CMenuStatic::CMenuStatic() {
  // 宋体, 12 pixels high and 6 wide.
  normalFont_.CreateFont(12, 6, 0, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
  boldFont_.CreateFont(12, 6, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
}

CMenuStatic::~CMenuStatic() = default;

BOOL CMenuStatic::Create(const RECT& rect, CWnd* parent, UINT id) {
  message_ = id;
  return CWnd::Create(nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, parent, id);
}

void CMenuStatic::SetText(const char* text, int x, COLORREF normal, COLORREF hover, BOOL bold) {
  text_ = text ? text : "";
  textX_ = x;
  normalColor_ = normal;
  hoverColor_ = hover;
  bold_ = bold;
  Invalidate();
}

// The button keeps the bare pointer and does not own the list, so the list must outlive its use
// here. The drop arrow is drawn from this list too; index -1 hides the icon and leaves the arrow.
const ImageList* CMenuStatic::SetIcon(const ImageList* list, int index, int x) {
  const ImageList* prev = images_;
  images_ = list;
  iconIndex_ = index;
  iconX_ = x;
  Invalidate();
  return prev;
}

void CMenuStatic::SetDropArrow(BOOL flag, int arrowIndex) {
  dropDown_ = flag;
  arrowIndex_ = arrowIndex;
  Invalidate();
}

void CMenuStatic::SetBackground(const ImageList* list, BOOL flag, int index) {
  backgroundList_ = list;
  hasBackground_ = flag;
  backgroundIndex_ = index;
  Invalidate();
}

void CMenuStatic::SetBorder(BOOL flag, COLORREF colour) {
  border_ = flag;
  borderColor_ = colour;
  Invalidate();
}

void CMenuStatic::OnPaint() {
  CPaintDC dc(this);
  Paint(dc);
}

void CMenuStatic::Paint(CDC& dc) {
  CRect rc;
  GetClientRect(&rc);
  // Without the hover frame the box looks the same hovered or not, and border_ adds a one-pixel
  // edge. With it, border_ only picks the frame colour while hovered.
  if (!hoverFrame_) {
    if (border_) {
      dc.FillSolidRect(rc, borderColor_);
      dc.FillSolidRect(CRect(rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1), 0xFFFFFF);
    } else {
      dc.FillSolidRect(rc, 0xFFFFFF);
    }
  } else if (hover_) {
    // The same colours as the menu highlight constants above, so a hovered button matches a
    // selected menu item.
    CPen pen(PS_SOLID, 1, border_ ? RGB(49, 106, 197) : RGB(214, 230, 143));
    CBrush brush(RGB(214, 230, 143));
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush* oldBrush = dc.SelectObject(&brush);
    dc.Rectangle(rc.left, rc.top, rc.right, rc.bottom);
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
  } else {
    dc.FillSolidRect(rc, 0xFFFFFF);
  }
  if (hasBackground_ && backgroundList_)
    backgroundList_->Draw(&dc, backgroundIndex_, CRect(rc.left + 1, rc.top, rc.right - 1, rc.bottom),
                          TRUE);
  if (images_ && iconIndex_ != -1) {
    int w = 0, h = 0;
    images_->GetSize(iconIndex_, w, h);
    images_->DrawAt(&dc, iconIndex_, rc.left + iconX_, rc.top + (rc.Height() - h) / 2, TRUE);
  }
  if (!text_.empty()) {
    CFont* old = dc.SelectObject(bold_ ? &boldFont_ : &normalFont_);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(hover_ ? hoverColor_ : normalColor_);
    CRect text(rc.left + textX_, rc.top, rc.right, rc.bottom);
    dc.DrawText(text_, &text, DT_SINGLELINE | DT_VCENTER);
    dc.SelectObject(old);
  }
  if (dropDown_ && images_ && arrowIndex_ >= 0) {
    int w = 0, h = 0;
    images_->GetSize(arrowIndex_, w, h);
    images_->DrawAt(&dc, arrowIndex_, rc.right - w, rc.top + (rc.Height() - h) / 2, TRUE);
  }
}

void CMenuStatic::OnMouseMove(UINT, CPoint) {
  POINT cursor;
  GetCursorPos(&cursor);
  // Asks for the window really under the cursor and ignores the handler's arguments, which lets
  // OnLButtonDown call this to find out whether the button is hovered.
  if (WindowFromPoint(cursor) == this && GetActiveWindow()) {
    if (!hover_) {
      // Set before the message is sent, so a drop-down button reports once per entry and the
      // parent already sees IsHover as TRUE. The parent must not delete the button while handling
      // it, as TrackMouseLeave still runs on it afterwards.
      hover_ = TRUE;
      Invalidate();
      if (dropDown_) {
        CWnd* parent = GetParent();
        if (parent) parent->SendMessage(message_, reinterpret_cast<WPARAM>(m_hWnd), 0);
      }
    }
    TrackMouseLeave();
  } else if (hover_) {
    hover_ = FALSE;
    Invalidate();
  }
}

void CMenuStatic::OnMouseLeave() {
  // A hover already ended by OnMouseMove sends no leave message.
  if (!hover_) return;
  hover_ = FALSE;
  POINT cursor;
  GetCursorPos(&cursor);
  ScreenToClient(&cursor);
  CRect rc;
  GetClientRect(&rc);
  // For a button 20 pixels high, y = -1 or y = 20 tells the parent; leaving sideways with y from 0
  // to 19 only clears the highlight.
  if (cursor.y < rc.top || cursor.y >= rc.bottom) {
    CWnd* parent = GetParent();
    if (parent) parent->SendMessage(kLeaveMessage, reinterpret_cast<WPARAM>(m_hWnd), 0);
  }
  Invalidate();
}

void CMenuStatic::OnLButtonDown(UINT flags, CPoint point) {
  // A press that no move came before (a tap, a pointer resting where the
  // button appeared) finds the cursor as a move would: over the button it
  // is hovered, so the click counts.
  if (!hover_) OnMouseMove(flags, point);
  // A drop-down button has already sent its message on hover, perhaps in the call just above, so
  // sending here would deliver it twice.
  if (!hover_ || dropDown_) return;
  CWnd* parent = GetParent();
  if (parent) parent->SendMessage(message_, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
