#include "app/contacts/ContactList.h"

#include <QApplication>
#include <QKeyEvent>

#include "app/store/CommonHelpers.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/uikit/TreeImages.h"
#include "core/JabberID.h"
#include "core/Text.h"
#include "xmpp/XMPPIds.h"
#include "xmpp/XMPPRoster.h"

namespace contacts {

namespace {

bool g_ctrlHeld = false;

// Ctrl counts only while it is the last key pressed and still down.
class CtrlFilter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      auto* ke = static_cast<QKeyEvent*>(e);
      g_ctrlHeld = e->type() == QEvent::KeyPress && ke->key() == Qt::Key_Control;
    }
    return false;
  }
};

}  // namespace

bool CtrlHeld() { return g_ctrlHeld; }

void InstallCtrlFilter() {
  static CtrlFilter* filter = nullptr;
  if (filter || !qApp) return;
  filter = new CtrlFilter;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace contacts

namespace {

constexpr UINT kTextFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr COLORREF kGrey = 0x959595;
constexpr UINT_PTR kTextZoneBits = 0x0F000000;
constexpr UINT_PTR kBlogTool = 1;

int Centred(const CRect& rect, int height) { return rect.top + (rect.Height() - height) / 2; }

}  // namespace

CContactList::CContactList(CIconMap* icons, XMPPRoster* roster)
    : icons_(icons),
      roster_(roster),
      model_(*this, *roster,
             contacts::ContactTree::Hooks{
                 [icons](const char* name) { return icons ? icons->Find(name) : -1; },
                 [this](const std::string& text) { MessageBox(text, "Zavi", MB_OK | MB_ICONWARNING); },
                 [this] {
                   if (env_.nickRefresh) env_.nickRefresh();
                 }}) {
  lineFont_.Create(12, FW_MEDIUM, "宋体");
  groupFont_.Create(12, FW_BOLD, "宋体");
  ownPictures_.LoadTransparent(SkinFilePath("FunctionVessel\\Userlist\\Stranger.bmp"), 0xFFFFFF);
  ownPictures_.LoadTransparent(SkinFilePath("FunctionVessel\\Userlist\\Blacklist.bmp"), 0xFFFFFF);
  SetFrame(FALSE);
}

CContactList::~CContactList() = default;

void CContactList::PlainSetUp() {
  SetItemHeight(22);
  SetImageList(icons_ ? icons_->GetImageList() : nullptr, 0);
}

void CContactList::ContactsSetUp() {
  PlainSetUp();
  EnableToolTips(TRUE);
  contacts::InstallCtrlFilter();
}

void CContactList::AddStranger(const CJabberID& jid) {
  model_.AddStranger(jid.User());
  Invalidate();
}

void CContactList::RemoveStranger(const CJabberID& jid) {
  model_.RemoveStranger(jid.User());
  Invalidate();
}

void CContactList::Reset() {
  if (IsEditFocused()) HideEdit();
  model_.Reset();
  Invalidate();
}

int CContactList::RosterIndexOf(HTREEITEM item) const {
  return item ? model_.RosterIndex(GetItemData(item)) : -1;
}

BOOL CContactList::OnEndRename(HTREEITEM item, const char* text) {
  const bool accepted = model_.OnEndRename(item, text);
  Invalidate();
  return accepted ? TRUE : FALSE;
}

// ----- drawing

void CContactList::DrawItemExtra(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) {
  const int index = RosterIndexOf(item);
  if (index < 0 || !roster_->IsNewBlog(index)) return;
  const int blog = model_.Icon("NewBlog");
  if (blog < 0) return;
  DrawTreeImageListEntry(*ctx.dc, ctx.images, blog, rect.left - 2 * ctx.imageWidth - 5,
                         Centred(rect, ctx.imageHeight));
}

void CContactList::DrawItemImage(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) {
  const int index = RosterIndexOf(item);
  ImageList* faces = env_.faces && env_.faces->GetCount() > 0 ? env_.faces : nullptr;
  if (index < 0) {
    const DWORD data = DWORD(ctx.data);
    if (data == contacts::kStrangerData || data == contacts::kBlacklistedData) {
      int fw = 16, fh = 16;
      if (faces) faces->GetSize(1, fw, fh);
      const int entry = data == contacts::kStrangerData ? 0 : 1;
      ownPictures_.DrawAt(ctx.dc, entry, rect.left - fw - 1, Centred(rect, fh), TRUE);
      return;
    }
    // Groups and services: the selected picture of the pair, so that a
    // closed group shows the arrow that opens it.
    int image = 0, selected = 0;
    if (ctx.images && GetItemImage(item, image, selected))
      DrawTreeImageListEntry(*ctx.dc, ctx.images, selected, rect.left - ctx.imageWidth,
                             Centred(rect, ctx.imageHeight));
    return;
  }
  const int show = int(roster_->GetShow(index));
  if (!faces) {
    // No faces: the status picture of the line.
    CTreeCtrlEx::DrawItemImage(ctx, rect, item);
    return;
  }
  int face = roster_->GetFace(index);
  if (face < 0 || face >= faces->GetCount()) face = 0;
  int overlay = -1;
  if (show == 0) face = faces->GetCount() - 1;
  else if (show == 3 || show == 4) overlay = 0;
  else if (show == 5) overlay = 1;
  int fw = 0, fh = 0;
  faces->GetSize(face, fw, fh);
  const int x = rect.left - fw - 1;
  const int y = Centred(rect, fh);
  faces->DrawAt(ctx.dc, face, x, y, TRUE);
  if (overlay >= 0 && env_.overlays) {
    int ow = 0, oh = 0;
    if (env_.overlays->GetSize(overlay, ow, oh)) env_.overlays->DrawAt(ctx.dc, overlay, x + fw - ow, y + fh - oh, TRUE);
  }
}

void CContactList::DrawClientIcon(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item, int& width) {
  width = 0;
  const int index = RosterIndexOf(item);
  if (index < 0 || !ctx.images) return;
  const CJabberID* jid = roster_->GetJabberID(index);
  if (!jid) return;
  const std::string name = contacts::ClientIconName(jid->Resource());
  const int icon = name.empty() ? -1 : model_.Icon(name.c_str());
  if (icon < 0) return;
  DrawTreeImageListEntry(*ctx.dc, ctx.images, icon, rect.right - ctx.imageWidth - 1, Centred(rect, ctx.imageHeight));
  width = ctx.imageWidth + 2;
}

bool CContactList::DistanceTo(int index, double* metres) const {
  if (index < 0 || roster_->GetShow(index) == 0 || !env_.ownLocation) return false;
  int ox = 0, oy = 0;
  if (!env_.ownLocation(&ox, &oy)) return false;
  int cx = 0, cy = 0;
  SYSTEMTIME time{};
  std::string desc;
  if (!roster_->GetLocation(index, cx, cy, time, desc)) return false;
  *metres = GroundDistance(ox, oy, cx, cy);
  return true;
}

void CContactList::DrawDistanceIcon(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item, int& width) {
  width = 0;
  double metres = 0;
  if (!ctx.images || !DistanceTo(RosterIndexOf(item), &metres)) return;
  const int icon = model_.Icon(contacts::DistanceIconName(metres).c_str());
  if (icon < 0) return;
  DrawTreeImageListEntry(*ctx.dc, ctx.images, icon, rect.right - ctx.imageWidth - 1, Centred(rect, ctx.imageHeight));
  width = ctx.imageWidth + 2;
}

void CContactList::DrawItemText(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) {
  CDC* dc = ctx.dc;
  const std::string text = GetItemText(item);
  CRect r = rect;
  if (contacts::IsLooseGroupData(DWORD(ctx.data))) {
    CFont* old = dc->SelectObject(&groupFont_);
    const size_t paren = text.rfind('(');
    const std::string name = paren == std::string::npos ? text : text.substr(0, paren);
    dc->DrawText(name, &r, kTextFlags);
    if (paren != std::string::npos) {
      r.left += dc->GetTextExtent(name).cx;
      const COLORREF oldColour = dc->SetTextColor(kGrey);
      dc->DrawText(text.substr(paren), &r, kTextFlags);
      dc->SetTextColor(oldColour);
    }
    dc->SelectObject(old);
    return;
  }
  CFont* old = dc->SelectObject(&lineFont_);
  dc->DrawText(text, &r, kTextFlags);
  const int textWidth = dc->GetTextExtent(text).cx;
  const int index = RosterIndexOf(item);
  const char* mood = index >= 0 ? roster_->GetMood(index) : nullptr;
  if (r.left + textWidth < r.right && mood && *mood) {
    r.left += textWidth;
    const COLORREF oldColour = dc->SetTextColor(kGrey);
    dc->DrawText("(" + std::string(mood) + ")", &r, kTextFlags);
    dc->SetTextColor(oldColour);
  }
  dc->SelectObject(old);
}

// ----- tooltips

INT_PTR CContactList::OnToolHitTest(CPoint point, TOOLINFO* info) const {
  if (!m_hWnd || !isVisible()) return -1;
  HTREEITEM item = HitTestRow(point.x, point.y);
  if (!item || item == GetRootItem() || model_.IsLooseGroup(item)) return -1;
  CRect row, text;
  if (!GetItemRect(item, &row, FALSE) || !GetItemRect(item, &text, TRUE)) return -1;
  const UINT_PTR data = GetItemData(item);
  const int index = RosterIndexOf(item);
  UINT_PTR id = 0;
  CRect zone;
  if (point.x >= row.right - 42 && point.x < row.right - 26) {
    id = data;
    zone = CRect(row.right - 42, row.top, row.right - 26, row.bottom);
  } else if (point.x >= row.left && point.x < row.left + 20) {
    if (index < 0 || !roster_->IsNewBlog(index)) return -1;
    id = kBlogTool;
    zone = CRect(row.left, row.top, row.left + 20, row.bottom);
  } else if (point.x >= text.left && point.x < row.right - 10) {
    id = data | kTextZoneBits;
    zone = CRect(text.left, row.top, row.right - 10, row.bottom);
  } else {
    return -1;
  }
  if (info) {
    info->hwnd = m_hWnd;
    info->uId = id;
    info->rect = zone;
    info->textCallback = true;
  }
  return INT_PTR(id);
}

bool CContactList::TooltipText(UINT_PTR id, std::string* text) const {
  if (id == kBlogTool) {
    *text = "点击查看此人的博客";
    return true;
  }
  const bool textZone = (id & kTextZoneBits) != 0;
  const DWORD data = DWORD(id & ~kTextZoneBits);
  const int index = model_.RosterIndex(data);
  if (index < 0) return false;
  double metres = 0;
  if (!textZone && DistanceTo(index, &metres)) {
    *text = contacts::DistanceTip(metres);
  } else {
    HTREEITEM line = model_.FindItemByData(nullptr, data);
    *text = line ? GetItemText(line) : std::string();
    const char* mood = roster_->GetMood(index);
    if (line && mood && *mood) *text += "(" + std::string(mood) + ")";
  }
  ReplaceAll(*text, "&", "\r&&");
  return true;
}

BOOL CContactList::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW)) {
    const UINT flags = hdr->code == TTN_NEEDTEXTA ? reinterpret_cast<NMTTDISPINFOA*>(hdr)->uFlags
                                                  : reinterpret_cast<NMTTDISPINFOW*>(hdr)->uFlags;
    if (flags & TTF_IDISHWND) return FALSE;
    std::string text;
    if (!TooltipText(hdr->idFrom, &text)) return FALSE;
    if (hdr->code == TTN_NEEDTEXTA) {
      const std::string cut = contacts::CutAtCharacter(text, sizeof tip_ - 1);
      std::memcpy(tip_, cut.c_str(), cut.size() + 1);
      reinterpret_cast<NMTTDISPINFOA*>(hdr)->lpszText = tip_;
    } else {
      std::memset(tip_, 0, sizeof tip_);
      std::u16string wide = AnsiToWide(text);
      const size_t room = sizeof tip_ / sizeof(char16_t) - 1;
      if (wide.size() > room) wide.resize(room);
      std::memcpy(tip_, wide.data(), wide.size() * sizeof(char16_t));
      reinterpret_cast<NMTTDISPINFOW*>(hdr)->lpszText = reinterpret_cast<char16_t*>(tip_);
    }
    if (result) *result = 0;
    return TRUE;
  }
  return CTreeCtrlEx::OnNotify(wParam, lParam, result);
}

// ----- mouse and keys

BOOL CContactList::OnReflectedNotify(NMHDR* hdr, LRESULT* result) {
  if (hdr && hdr->code == NM_CLICK) {
    OnClick();
    if (result) *result = 0;
    return TRUE;
  }
  return CTreeCtrlEx::OnReflectedNotify(hdr, result);
}

void CContactList::OnClick() {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(&p);
  HTREEITEM item = HitTestRow(p.x, p.y);
  if (!item) return;
  SelectItem(item);
  const DWORD data = DWORD(GetItemData(item));
  const int open = model_.Icon("GroupOpen"), close = model_.Icon("GroupClose");
  if (ItemHasChildren(item)) {
    const bool expanded = GetItemState(item, TVIS_EXPANDED) != 0;
    if (expanded) SetItemImage(item, close, open);
    else SetItemImage(item, open, close);
    ExpandByUser(item, expanded ? TVE_COLLAPSE : TVE_EXPAND);
    SelectOnly(DWORD(-1));
    Invalidate();
    return;
  }
  if (contacts::IsLooseGroupData(data)) {
    int image = 0, selected = 0;
    GetItemImage(item, image, selected);
    if (selected == close) SetItemImage(item, close, open);
    else SetItemImage(item, open, close);
    Invalidate();
    return;
  }
  if (model_.IsContactItem(item, false)) {
    if (!contacts::CtrlHeld()) {
      SelectOnly(data);
    } else if (IsSelected(data)) {
      Deselect(data);
    } else {
      AddToSelection(data);
    }
    Invalidate();
    return;
  }
  if (data == contacts::kStrangerData || data == contacts::kBlacklistedData) {
    const std::string jid = model_.GetItemJid(item, false);
    if (!contacts::CtrlHeld()) ResetNames(jid.c_str());
    else if (HasName(jid)) RemoveName(jid);
    else AddName(jid);
    Invalidate();
  }
}

void CContactList::OpenLine(HTREEITEM item) {
  if (!item) return;
  const DWORD_PTR data = GetItemData(item);
  if (model_.IsContactItem(item, false)) {
    if (env_.openConversation) env_.openConversation(1, model_.GetItemJid(item, false));
  } else if (data >= g_id_community) {
    if (env_.activateService) env_.activateService(DWORD(data));
  } else if (data == contacts::kStrangerData) {
    if (env_.openConversation) env_.openConversation(1, model_.GetItemJid(item, true));
  }
}

void CContactList::OnLButtonDblClk(UINT, CPoint point) {
  HTREEITEM item = HitTestRow(point.x, point.y);
  if (!item) return;
  SelectItem(item);
  OpenLine(item);
}

BOOL CContactList::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && !IsEditFocused()) {
    HTREEITEM item = GetSelectedItem();
    const DWORD_PTR data = item ? GetItemData(item) : 0;
    if (item && (model_.IsContactItem(item, false) || data >= g_id_community || data == contacts::kStrangerData)) {
      OpenLine(item);
      return TRUE;
    }
  }
  return CTreeCtrlEx::PreTranslateMessage(msg);
}

// ----- drag and drop

BOOL CContactList::CanDrag(HTREEITEM item) {
  return (model_.IsContactItem(item, true) || GetItemData(item) == contacts::kStrangerData) ? TRUE : FALSE;
}

BOOL CContactList::CanDrop(HTREEITEM, HTREEITEM& target) {
  if (!target) return FALSE;
  if (model_.IsStrictGroup(target)) return TRUE;
  if (ItemHasChildren(target)) return FALSE;
  HTREEITEM parent = GetParentItem(target);
  if (parent && model_.IsStrictGroup(parent)) {
    target = parent;
    return TRUE;
  }
  return FALSE;
}

BOOL CContactList::OnDrop(HTREEITEM dragged, HTREEITEM target) {
  if (!target || !IsItem(dragged)) return FALSE;
  HTREEITEM oldGroup = GetParentItem(dragged);
  if (oldGroup == target) return TRUE;
  const int open = model_.Icon("GroupOpen"), close = model_.Icon("GroupClose");
  HTREEITEM copy = CopyItem(dragged, target);
  if (GetItemState(target, TVIS_EXPANDED)) SetItemImage(target, open, close);
  else SetItemImage(target, close, open);
  DeleteItem(dragged);
  if (oldGroup && !ItemHasChildren(oldGroup)) SetItemImage(oldGroup, open, close);
  const int index = copy ? RosterIndexOf(copy) : -1;
  // The full path: a group inside another is kept by the server as "A/B".
  if (index >= 0) roster_->SetGroup(index, model_.GroupPath(target).c_str());
  SortAll(target);
  model_.GetCounts(nullptr, nullptr);
  Invalidate();
  return TRUE;
}
