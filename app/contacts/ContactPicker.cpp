/*
 * Shows the roster in a modal dialog and lets clicks tick contacts up to a limit. The dialog's
 * constructor registers the template, OnInitDialog loads the icons and builds the tree, and the
 * tree keeps the ticked ids in its selection, which the dialog's getters read. Presses on the tick
 * and click notifications both end in ClickAt, which decides by the kind of line.
 */
#include "app/contacts/ContactPicker.h"

#include "app/ui/Skin.h"
#include "app/uikit/TreeImages.h"

namespace {

// Runs in the constructor's base initialiser, through a comma expression, so that the template is
// known before CDialogXP gets its id. The static flag keeps later pickers from registering it
// again.
void RegisterPickerTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = int(CContactListDlg::kTemplate);
  t.style = WS_POPUP;
  t.cx = 145;
  t.cy = 242;
  t.fontFace = "宋体";
  t.pointSize = 9;
  t.caption = "选择好友";
  t.items = {{"BUTTON", "确定", IDOK, 59, 222, 38, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
             {"BUTTON", "取消", IDCANCEL, 102, 222, 38, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON}};
  RegisterDialogTemplate(t);
}

}  // namespace

// ---------------------------------------------------------------- CTagTreeWnd

CTagTreeWnd::CTagTreeWnd(CIconMap* icons, XMPPRoster* roster, int limit)
    : CContactList(icons, roster), limit_(limit) {}

void CTagTreeWnd::DrawItemExtra(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) {
  // The mark stands two image widths and 5 pixels left of the line's rectangle: with 16-pixel
  // images it starts at left - 37.
  if (!IsSelected(DWORD(GetItemData(item)))) return;
  const int mark = Model().Icon("MenuSelect");
  if (mark < 0 || !ctx.images) return;
  DrawTreeImageListEntry(*ctx.dc, ctx.images, mark, rect.left - 2 * ctx.imageWidth - 5,
                         rect.top + (rect.Height() - ctx.imageHeight) / 2);
}

BOOL CTagTreeWnd::OnReflectedNotify(NMHDR* hdr, LRESULT* result) {
  if (hdr && hdr->code == NM_CLICK) {
    OnClick();
    if (result) *result = 0;
    return TRUE;
  }
  // No menus in the picker.
  if (hdr && hdr->code == NM_RCLICK) {
    if (result) *result = 1;
    return TRUE;
  }
  // Goes to CTreeCtrlEx and not to CContactList, so the contacts pane's own answers to
  // notifications do not run here.
  return CTreeCtrlEx::OnReflectedNotify(hdr, result);
}

void CTagTreeWnd::OnLButtonDown(UINT flags, CPoint point) {
  // The tick stands where the contacts pane has its new-blog mark, in the
  // place the tree keeps for a group's button: a press there ticks, and
  // opens no blog.
  UINT hit = 0;
  HTREEITEM line = HitTest(point, &hit);
  if (line && (hit & TVHT_ONITEMBUTTON) && !ItemHasChildren(line)) {
    if (!hasFocus()) SetFocus();
    ClickAt(point);
    return;
  }
  CTreeCtrlEx::OnLButtonDown(flags, point);
}

void CTagTreeWnd::OnClick() {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(&p);
  ClickAt(CPoint(p.x, p.y));
}

void CTagTreeWnd::ClickAt(CPoint p) {
  HTREEITEM item = HitTestRow(p.x, p.y);
  if (!item) return;
  SelectItem(item);
  const int open = Model().Icon("GroupOpen"), close = Model().Icon("GroupClose");
  if (ItemHasChildren(item)) {
    const bool expanded = GetItemState(item, TVIS_EXPANDED) != 0;
    // A collapsed group has the image pair (close, open), as CreateGroup makes it; an expanded one
    // has the pair swapped.
    if (expanded) SetItemImage(item, close, open);
    else SetItemImage(item, open, close);
    ExpandByUser(item, expanded ? TVE_COLLAPSE : TVE_EXPAND);
    Invalidate();
    return;
  }
  const DWORD data = DWORD(GetItemData(item));
  if (contacts::IsLooseGroupData(data)) {
    // A group without lines has nothing to expand, so its selected image tells which of the two
    // states it shows.
    int image = 0, selected = 0;
    GetItemImage(item, image, selected);
    if (selected == close) SetItemImage(item, close, open);
    else SetItemImage(item, open, close);
  } else if (Model().IsContactItem(item, false)) {
    // Unticking is tried before the limit, so a full choice can still be changed: with a limit of
    // 3 and three ticked, a fourth contact brings the message, but a click on a ticked one frees a
    // place.
    if (IsSelected(data)) Deselect(data);
    else if (GetSelectedCount() < limit_) AddToSelection(data);
    else MessageBox("选中联系人数目超过限制", "Zavi", MB_OK);
  }
  Invalidate();
}

// ---------------------------------------------------------------- CContactListDlg

CContactListDlg::CContactListDlg(XMPPRoster* roster, int limit, IContactListHost* host)
    : CDialogXP((RegisterPickerTemplate(), kTemplate)), roster_(roster), host_(host), limit_(limit) {
  m_strTitle = "选择好友";
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  SetBackgroundOverride(TRUE, 0xFFFFFF);
}

CContactListDlg::~CContactListDlg() {
  // The window goes first, then the tree, while icons_, whose address the tree was given, still
  // exists.
  if (m_hWnd) DestroyWindow();
  tree_.reset();
}

BOOL CContactListDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  icons_.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
  CRect rc;
  GetInnerRect(&rc);
  // Leaves a strip at the bottom for the two buttons of the template.
  rc.bottom -= 35;
  tree_ = std::make_unique<CTagTreeWnd>(&icons_, roster_, limit_);
  tree_->SetHost(host_);
  tree_->Create(WS_CHILD | TVS_NOHSCROLL, rc, this, kTreeId);
  tree_->ContactsSetUp();
  tree_->LoadRoster();
  tree_->ShowWindow(SW_SHOW);
  return TRUE;
}

int CContactListDlg::GetSelectedCount() const { return tree_ ? tree_->GetSelectedCount() : 0; }

// Without a tree the answer is 0xFFFFFFFF, so ask GetSelectedCount first.
DWORD CContactListDlg::GetSelected(int n) const { return tree_ ? tree_->GetSelectedAt(n) : DWORD(-1); }
