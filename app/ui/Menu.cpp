/*
 * Keeps each menu as a plain vector of items and turns it into Qt widgets when it is shown.
 * LoadMenu copies a registered template into a tree of CMenu objects, the editing calls find their
 * item through IndexOf, and TrackPopupMenu has BuildQtMenu make the popup, runs it and reports the
 * choice. An ordinary item's id comes back as the data of the action that exec returns, while an
 * owner-drawn row writes its id into the TrackState that g_track points at. A handler set
 * beforehand replaces the whole Qt part.
 */
#include "app/ui/Menu.h"

#include <QAction>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>
#include <algorithm>
#include <map>

#include "app/ui/UiText.h"

namespace {

// A function-local static exists from its first use, so static initialisers elsewhere can register
// menus in any order.
std::map<int, std::vector<MenuItemTemplate>>& Resources() {
  static std::map<int, std::vector<MenuItemTemplate>> r;
  return r;
}

PopupMenuHandler g_menuHandler;

// What the open popup has chosen so far (owner-drawn items report here).
struct TrackState {
  // 0 means that no owner-drawn row was clicked; TrackPopupMenu then looks at the action exec
  // returned.
  UINT chosen = 0;
  QMenu* root = nullptr;
};
// Points into the stack frame of the running TrackPopupMenu and is null while none runs.
TrackState* g_track = nullptr;

class WidgetDC : public CDC {
 public:
  explicit WidgetDC(QWidget* w) { BeginOn(w); }
};

bool Disabled(UINT flags) { return flags & (MF_GRAYED | MF_DISABLED); }

// One owner-drawn item inside a Qt popup.
class OwnerDrawItem : public QWidget {
 public:
  // The row keeps the item's index and looks the item up again on each event. The menu must
  // outlive the popup, and its items must keep their positions while the popup exists.
  OwnerDrawItem(CMenu* menu, int index, CWnd* owner, QMenu* qmenu)
      : menu_(menu), index_(index), owner_(owner), qmenu_(qmenu) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    const CMenu::Item& it = menu_->Items()[size_t(index_)];
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
    const bool answered = owner_ && owner_->m_hWnd &&
                          owner_->WindowProc(WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis)) != 0;
    if (!answered) menu_->MeasureItem(&mis);
    // A separator measures no width; the popup would skip an empty item.
    size_ = QSize(std::max(1, int(mis.itemWidth)), int(mis.itemHeight));
    // At least the measured size; as wide as the popup, as a menu item's
    // rectangle is, so fills, highlights and right-hand marks span the row.
    setMinimumSize(size_);
    // This fixes the height at both ends but leaves the width free to grow beyond the measured
    // minimum.
    setFixedHeight(size_.height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const CMenu::Item& it = menu_->Items()[size_t(index_)];
    WidgetDC dc(this);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemID = it.id;
    dis.itemAction = ODA_DRAWENTIRE;
    // The hover state and the item's own flags are combined afresh at each paint: a hovered,
    // checked item gives 0x0001 | 0x0008 = 0x0009.
    dis.itemState = (hot_ ? ODS_SELECTED : 0) | ((it.flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                    ((it.flags & MF_DISABLED) ? ODS_DISABLED : 0) | ((it.flags & MF_CHECKED) ? ODS_CHECKED : 0);
    dis.pDC = &dc;
    dis.rcItem = CRect(0, 0, width(), height());
    dis.itemData = it.data;
    const bool answered = owner_ && owner_->m_hWnd &&
                          owner_->WindowProc(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis)) != 0;
    if (!answered) menu_->DrawItem(&dis);
  }

  void enterEvent(QEnterEvent*) override {
    const CMenu::Item& it = menu_->Items()[size_t(index_)];
    if (it.flags & MF_SEPARATOR) return;
    hot_ = true;
    update();
    if (it.popup && !Disabled(it.flags)) {
      // The submenu is built at the first hover and kept for later ones. Its parent is this row's
      // popup, which deletes it, hence the QPointer.
      if (!sub_) sub_ = it.popup->BuildQtMenu(owner_, qmenu_);
      sub_->popup(mapToGlobal(QPoint(width(), 0)));
    }
  }

  void leaveEvent(QEvent*) override {
    hot_ = false;
    update();
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    const CMenu::Item& it = menu_->Items()[size_t(index_)];
    // Separators, disabled rows and rows that open a submenu ignore the click, so the popup stays
    // open.
    if (e->button() != Qt::LeftButton || (it.flags & MF_SEPARATOR) || it.popup || Disabled(it.flags)) return;
    if (g_track) {
      g_track->chosen = it.id;
      // Closing the root, not just this row's popup, ends the exec in TrackPopupMenu even when the
      // click was in a submenu.
      if (g_track->root) g_track->root->close();
    }
  }

 private:
  CMenu* menu_;
  int index_;
  CWnd* owner_;
  QMenu* qmenu_;
  QPointer<QMenu> sub_;
  QSize size_;
  bool hot_ = false;
};

class FramedMenu : public QMenu {
 public:
  explicit FramedMenu(QWidget* parent) : QMenu(parent) { setContentsMargins(1, 1, 1, 1); }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QMenu::paintEvent(e);
    QPainter p(this);
    p.setPen(QColor(160, 160, 160));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges at x + width and y + height, so a 100 by 50
    // popup needs a 99 by 49 rectangle to keep them inside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

// Copies the templates depth first. Popups of every level go into the one store, so the menu being
// loaded owns the whole tree and a nested menu does not own its own children.
void Build(CMenu& menu, const std::vector<MenuItemTemplate>& items,
           std::vector<std::unique_ptr<CMenu>>& store) {
  for (const MenuItemTemplate& t : items) {
    if (t.flags & MF_POPUP) {
      auto sub = std::make_unique<CMenu>();
      sub->CreatePopupMenu();
      Build(*sub, t.children, store);
      menu.AppendMenu(t.flags, sub.get(), t.text);
      // Moving the unique_ptr leaves the CMenu where it is, so the raw pointer just given to the
      // item stays good.
      store.push_back(std::move(sub));
    } else {
      menu.AppendMenu(t.flags, t.id, t.text);
    }
  }
}

// Walks depth first, and a disabled popup hides its whole branch. Items 10, a popup with 20
// (grayed) and 21, then 30 give 10, 21, 30.
void CollectCommands(const CMenu& menu, std::vector<UINT>& out) {
  for (const CMenu::Item& it : menu.Items()) {
    if (it.flags & MF_SEPARATOR) continue;
    if (it.popup) {
      if (!Disabled(it.flags)) CollectCommands(*it.popup, out);
      continue;
    }
    if (!Disabled(it.flags)) out.push_back(it.id);
  }
}

}  // namespace

// A second registration under the same id replaces the first; menus already loaded keep their own
// copies.
void RegisterMenuResource(int id, std::vector<MenuItemTemplate> items) { Resources()[id] = std::move(items); }

void SetPopupMenuHandler(PopupMenuHandler handler) { g_menuHandler = std::move(handler); }

std::vector<UINT> MenuCommands(const CMenu& menu) {
  std::vector<UINT> out;
  CollectCommands(menu, out);
  return out;
}

CMenu::~CMenu() = default;

BOOL CMenu::CreateMenu() {
  if (created_) return FALSE;
  created_ = true;
  return TRUE;
}

BOOL CMenu::CreatePopupMenu() { return CreateMenu(); }

BOOL CMenu::LoadMenu(UINT resourceId) {
  if (created_) return FALSE;
  const auto it = Resources().find(int(resourceId));
  if (it == Resources().end()) return FALSE;
  created_ = true;
  Build(*this, it->second, popups_);
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  if (!created_) return FALSE;
  // The items go first because they hold raw pointers into popups_. Popups supplied by the caller
  // are not deleted, but pointers got from GetSubMenu to loaded ones end here.
  items_.clear();
  popups_.clear();
  created_ = false;
  return TRUE;
}

// Searches this level only, not the submenus. By command, popups and separators are passed over
// and the first of duplicate ids wins. With 10, a separator and 20, both command 20 and position 2
// give index 2, and position 3 gives -1.
int CMenu::IndexOf(UINT item, UINT flags) const {
  if (flags & MF_BYPOSITION) return item < items_.size() ? int(item) : -1;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i].popup && !(items_[i].flags & MF_SEPARATOR) && items_[i].id == item) return int(i);
  }
  return -1;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text, uintptr_t data) {
  // A position equal to the size is not below it, so InsertMenu puts the item at the end.
  return InsertMenu(UINT(items_.size()), flags | MF_BYPOSITION, id, text, data);
}

BOOL CMenu::AppendMenu(UINT flags, CMenu* popup, const char* text, uintptr_t data) {
  return InsertMenu(UINT(items_.size()), flags | MF_BYPOSITION, popup, text, data);
}

// Inserts before the item addressed by position or command id; a position past the end or an
// unknown id appends.
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, const char* text, uintptr_t data) {
  // Inserting brings a menu into existence by itself, after which CreateMenu and LoadMenu refuse
  // it.
  if (!created_) created_ = true;
  size_t at = items_.size();
  if (flags & MF_BYPOSITION) {
    if (position < items_.size()) at = position;
  } else {
    const int i = IndexOf(position, flags);
    if (i >= 0) at = size_t(i);
  }
  Item it;
  // MF_BYPOSITION describes the call, not the item, and MF_POPUP is set by the other overload
  // together with the pointer, so that flag and pointer agree.
  it.flags = flags & ~(MF_BYPOSITION | MF_POPUP);
  it.id = (flags & MF_SEPARATOR) ? 0 : UINT(id);
  it.text = (flags & MF_OWNERDRAW) || !text ? std::string() : std::string(text);
  it.data = data;
  // The insertion may move the items in memory, so references and pointers to them must not be
  // kept across it.
  items_.insert(items_.begin() + long(at), it);
  return TRUE;
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, CMenu* popup, const char* text, uintptr_t data) {
  if (!popup) return FALSE;
  if (!InsertMenu(position, flags & ~MF_POPUP, UINT_PTR(0), text, data)) return FALSE;
  size_t at = items_.size() - 1;
  // The new entry is found by the same rule that placed it. With three items before, the size is
  // now 4: position 1 is below 3 and is used, while position 3 means the last entry.
  if (flags & MF_BYPOSITION) {
    if (position < items_.size() - 1) at = position;
  } else {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].id == 0 && !items_[i].popup && items_[i].text == (text ? text : "") && !(items_[i].flags & MF_SEPARATOR)) {
        at = i;
        break;
      }
    }
  }
  items_[at].popup = popup;
  items_[at].flags |= MF_POPUP;
  // All popups share this id, the value GetMenuItemID reports for them.
  items_[at].id = UINT(-1);
  return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, const char* text, uintptr_t data) {
  const int i = IndexOf(position, flags);
  if (i < 0) return FALSE;
  Item& it = items_[size_t(i)];
  // The flags are replaced whole, so a check or default mark missing from the argument is lost. A
  // popup item keeps its submenu and its id.
  it.flags = (flags & ~(MF_BYPOSITION | MF_POPUP)) | (it.popup ? MF_POPUP : 0);
  if (!it.popup) it.id = (flags & MF_SEPARATOR) ? 0 : UINT(id);
  // A null text leaves the old text in place.
  it.text = (flags & MF_OWNERDRAW) || !text ? it.text : std::string(text);
  if (flags & MF_OWNERDRAW) it.data = data;
  return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return RemoveMenu(position, flags); }

BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
  const int i = IndexOf(position, flags);
  if (i < 0) return FALSE;
  // Only the entry goes: a submenu made by LoadMenu stays in popups_ until the menu is destroyed.
  items_.erase(items_.begin() + i);
  return TRUE;
}

UINT CMenu::GetMenuItemID(int position) const {
  if (position < 0 || size_t(position) >= items_.size()) return UINT(-1);
  const Item& it = items_[size_t(position)];
  if (it.popup) return UINT(-1);
  if (it.flags & MF_SEPARATOR) return 0;
  return it.id;
}

int CMenu::GetMenuString(UINT item, std::string& out, UINT flags) const {
  const int i = IndexOf(item, flags);
  out = i < 0 ? std::string() : items_[size_t(i)].text;
  return int(out.size());
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
  const int i = IndexOf(item, flags);
  // The failure value has every bit set, so callers must compare with it before testing single
  // flags.
  return i < 0 ? UINT(-1) : items_[size_t(i)].flags;
}

// The second argument carries both the new state and the way the item is addressed, as in
// MF_BYPOSITION | MF_CHECKED. The result is the earlier check bit, or UINT(-1) when there is no
// such item.
UINT CMenu::CheckMenuItem(UINT item, UINT check) {
  const int i = IndexOf(item, check);
  if (i < 0) return UINT(-1);
  Item& it = items_[size_t(i)];
  const UINT prev = it.flags & MF_CHECKED;
  if (check & MF_CHECKED) it.flags |= MF_CHECKED;
  else it.flags &= ~MF_CHECKED;
  return prev;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
  const int i = IndexOf(item, enable);
  if (i < 0) return UINT(-1);
  Item& it = items_[size_t(i)];
  const UINT prev = it.flags & (MF_GRAYED | MF_DISABLED);
  // Both bits are cleared first, so MF_ENABLED, which is 0, enables the item.
  it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return prev;
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition) {
  const int i = IndexOf(item, byPosition ? MF_BYPOSITION : 0);
  if (i < 0) return FALSE;
  // A menu has one default item at this level, so the mark is taken from all before it is given.
  for (Item& it : items_) it.flags &= ~MF_DEFAULT;
  items_[size_t(i)].flags |= MF_DEFAULT;
  return TRUE;
}

CMenu* CMenu::GetSubMenu(int position) const {
  if (position < 0 || size_t(position) >= items_.size()) return nullptr;
  return items_[size_t(position)].popup;
}

void CMenu::MeasureItem(MEASUREITEMSTRUCT* mis) {
  if (!mis) return;
  CDC dc;
  std::string text;
  // Item data and id must both match, since popups share one id.
  for (const Item& it : items_) {
    if (it.data == mis->itemData && it.id == mis->itemID) { text = it.text; break; }
  }
  const CSize sz = dc.GetTextExtent(text);
  mis->itemWidth = UINT(sz.cx + 40);
  // Text of 60 by 13 gives a row of 100 by 22: 60 + 40, and the minimum of 16 plus 6.
  mis->itemHeight = UINT(std::max<int>(sz.cy, 16) + 6);
}

void CMenu::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!dis || !dis->pDC) return;
  CDC* dc = dis->pDC;
  CRect rc(dis->rcItem);
  const bool selected = dis->itemState & ODS_SELECTED;
  dc->FillSolidRect(rc, selected ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_MENU));
  std::string text;
  for (const Item& it : items_) {
    if (it.data == dis->itemData && it.id == dis->itemID) { text = it.text; break; }
  }
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor((dis->itemState & (ODS_GRAYED | ODS_DISABLED)) ? GetSysColor(COLOR_GRAYTEXT)
                   : selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_MENUTEXT));
  // Of the 40 pixels MeasureItem adds to the text, 24 lie to its left and 16 remain on the right.
  rc.left += 24;
  dc->DrawText(text, &rc, DT_SINGLELINE | DT_VCENTER);
}

// Submenus and row widgets become children of the popup returned, so deleting that one frees the
// whole tree. The caller does the deleting.
QMenu* CMenu::BuildQtMenu(CWnd* owner, QWidget* parent) {
  // Owner-drawn items fill their rows; the popup keeps a one-pixel frame
  // round them, as the system's menus have.
  bool ownerDrawn = false;
  for (const Item& it : items_) ownerDrawn = ownerDrawn || (it.flags & MF_OWNERDRAW);
  QMenu* m = ownerDrawn ? new FramedMenu(parent) : new QMenu(parent);
  // TrackPopupMenu reads the chosen action's data after the popup has closed, so closing must not
  // delete it.
  m->setAttribute(Qt::WA_DeleteOnClose, false);
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item& it = items_[i];
    if ((it.flags & MF_SEPARATOR) && !(it.flags & MF_OWNERDRAW)) {
      m->addSeparator();
      continue;
    }
    if (it.flags & MF_OWNERDRAW) {
      auto* wa = new QWidgetAction(m);
      wa->setDefaultWidget(new OwnerDrawItem(this, int(i), owner, m));
      // A row with a submenu stays enabled here even when its item is disabled; enterEvent is what
      // declines to open it.
      wa->setEnabled(!Disabled(it.flags) || it.popup);
      m->addAction(wa);
      continue;
    }
    const QString text = AnsiToQString(it.text);
    if (it.popup) {
      QMenu* sub = it.popup->BuildQtMenu(owner, m);
      sub->setTitle(text);
      QAction* a = m->addMenu(sub);
      a->setEnabled(!Disabled(it.flags));
      continue;
    }
    QAction* a = m->addAction(text);
    // The id travels as the action's data. Actions that open a submenu get none, which
    // TrackPopupMenu reads as no command.
    a->setData(QVariant::fromValue(uint(it.id)));
    a->setEnabled(!Disabled(it.flags));
    if (it.flags & MF_CHECKED) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    if (it.flags & MF_DEFAULT) {
      QFont f = a->font();
      f.setBold(true);
      a->setFont(f);
    }
  }
  return m;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT*) {
  UINT cmd = 0;
  if (g_menuHandler) {
    // The handler's answer takes the same way out below as a real choice, through TPM_RETURNCMD or
    // the posted command.
    cmd = g_menuHandler(PopupMenuRequest{this, x, y, flags, owner ? owner->m_hWnd : nullptr});
  } else {
    TrackState state;
    // exec runs an event loop in which another popup can be tracked, so the outer state is kept
    // and put back afterwards.
    TrackState* outer = g_track;
    g_track = &state;
    // The popup is the owner window's child (it opens over it, on its
    // screen); the owner may still go while the popup runs, and the popup
    // with it, so both are watched rather than assumed.
    const QPointer<CWnd> guard(owner);
    QPointer<QMenu> m = BuildQtMenu(owner, owner ? owner->window() : nullptr);
    state.root = m;
    // The size is needed before the popup shows. At x = 500 with a width of 120, right alignment
    // opens it at 380 and centring at 440.
    const QSize s = m->sizeHint();
    QPoint at(x, y);
    if (flags & TPM_RIGHTALIGN) at.rx() -= s.width();
    else if (flags & TPM_CENTERALIGN) at.rx() -= s.width() / 2;
    if (flags & TPM_BOTTOMALIGN) at.ry() -= s.height();
    else if (flags & TPM_VCENTERALIGN) at.ry() -= s.height() / 2;
    QPointer<QAction> a = m->exec(at);
    // An owner-drawn choice comes first, since closing the root makes exec return no action for
    // it.
    cmd = state.chosen ? state.chosen : (a && a->data().isValid() ? a->data().toUInt() : 0);
    g_track = outer;
    delete m.data();  // null when it went with its owner
    if (!guard) return FALSE;  // the owner is gone: nobody to tell
  }
  if (flags & TPM_RETURNCMD) return BOOL(cmd);
  // Posting lets the owner handle the command after this call has returned.
  if (cmd && owner && owner->m_hWnd && !(flags & TPM_NONOTIFY)) {
    ::PostMessage(owner->m_hWnd, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
  }
  return TRUE;
}
