/*
 * Shows a chat room's members as tree rows and carries out the commands on them. Mouse and menu
 * input selects a row first, and commands then act on the selected row through the model, which
 * holds the rows and their marks. Joins, departures and the two dialogs go through a short-lived
 * admin object made for each call from the room store and the current side. Drawing reads the
 * model afresh for each row, so a change shows once the row is invalidated.
 */
#include "app/contacts/rooms/ChatRoomMemberList.h"

#include "app/contacts/rooms/RoomDialogs.h"
#include "app/contacts/rooms/RoomMenus.h"
#include "app/uikit/TreeImages.h"
#include "xmpp/XMPPChatRoom.h"

namespace {
// Top edge that centres an image in a row: a row from 22 to 44 with a height of 16 gives 22 + 6 /
// 2 = 25.
int Centred(const CRect& rect, int height) { return rect.top + (rect.Height() - height) / 2; }
}  // namespace

CChatRoomMemberList::CChatRoomMemberList(CIconMap* icons, XMPPChatRoom* rooms)
    : icons_(icons), rooms_(rooms), model_(*this, *rooms) {}

CChatRoomMemberList::~CChatRoomMemberList() = default;

void CChatRoomMemberList::Init() {
  if (icons_) SetImageList(icons_->GetImageList(), 0);
  SetItemHeight(22);
}

void CChatRoomMemberList::AddMember(const char* nick, int face, int) {
  // Repaints only when the model reports that the call changed something.
  if (model_.AddMember(nick, face)) Invalidate();
}

void CChatRoomMemberList::RemoveMember(const char* nick) {
  model_.RemoveMember(nick);
  Invalidate();
}

void CChatRoomMemberList::DrawItemImage(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) {
  if (!faces_ || faces_->GetCount() <= 0) return;
  int face = 0, selected = 0;
  GetItemImage(item, face, selected);
  // The list's last picture (the offline face) is never drawn here.
  if (face < 0 || face >= faces_->GetCount() - 1) face = 0;
  int fw = 0, fh = 0;
  faces_->GetSize(face, fw, fh);
  // The face sits left of the given rectangle with one pixel between: left 40 and width 16 give x
  // 23. The mute mark reuses x and y and is drawn afterwards, so it lies over the face.
  const int x = rect.left - fw - 1;
  const int y = rect.top + (GetItemHeight() - fh) / 2;
  faces_->DrawAt(ctx.dc, face, x, y, TRUE);
  if (model_.IsMuted(item) && icons_ && ctx.images) {
    const int mute = icons_->Find("Prohibition");
    if (mute >= 0) DrawTreeImageListEntry(*ctx.dc, ctx.images, mute, x, y);
  }
}

void CChatRoomMemberList::DrawClientIcon(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item, int& width) {
  // Stays 0 on every path, even when a mark is drawn.
  width = 0;
  const std::string mark = model_.Mark(item);
  if (mark.empty() || !icons_ || !ctx.images) return;
  const int image = icons_->Find(mark);
  if (image < 0) return;
  DrawTreeImageListEntry(*ctx.dc, ctx.images, image, rect.right - ctx.imageWidth - 1, Centred(rect, ctx.imageHeight));
}

BOOL CChatRoomMemberList::OnReflectedNotify(NMHDR* hdr, LRESULT* result) {
  if (rooms::RouteTreeClicks(hdr, result, [this] { OnClick(); }, [this] { OnRightClick(); })) return TRUE;
  return CTreeCtrlEx::OnReflectedNotify(hdr, result);
}

void CChatRoomMemberList::OnClick() {
  const POINT p = rooms::ClientCursor(this);
  HTREEITEM item = HitTestRow(p.x, p.y);
  if (!item) return;
  SelectItem(item);
  if (ItemHasChildren(item))
    ExpandByUser(item, GetItemState(item, TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND);
}

void CChatRoomMemberList::OnLButtonDblClk(UINT, CPoint point) {
  HTREEITEM item = HitTestRow(point.x, point.y);
  if (!item) return;
  SelectItem(item);
  model_.Activate(item, Side());
}

rooms::MenuPlan CChatRoomMemberList::MenuFor(HTREEITEM item) {
  if (!item) return rooms::MenuPlan{};
  // Selecting here matters beyond the highlight, because RunCommand later takes its target from
  // the selection.
  SelectItem(item);
  return model_.Menu(item, OwnUser());
}

void CChatRoomMemberList::OnRightClick() {
  const POINT client = rooms::ClientCursor(this);
  rooms::TrackMenuPlan(this, icons_, MenuFor(HitTestRow(client.x, client.y)));
}

bool CChatRoomMemberList::RunCommand(UINT id) {
  HTREEITEM item = GetSelectedItem();
  // Starts at 0,0 so the model gets a defined point even if the cursor position cannot be read.
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  const bool done = model_.RunCommand(id, item, Side(), cursor);
  if (done && (id == rooms::kCmdMute || id == rooms::kCmdUnmute)) {
    CRect rc;
    // Muting changes only this row's picture, so the row alone is repainted; the whole list is the
    // fallback when the row has no rectangle.
    if (GetItemRect(item, &rc, FALSE)) InvalidateRect(&rc, TRUE);
    else Invalidate();
  }
  return done;
}

BOOL CChatRoomMemberList::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // The edit control's id is left to the base class. Any other menu-style command counts as
  // handled, whether or not RunCommand did anything.
  if (lParam == 0 && HIWORD(wParam) == 0 && id != kEditId) {
    RunCommand(id);
    return TRUE;
  }
  return CTreeCtrlEx::OnCommand(wParam, lParam);
}

void CChatRoomMemberList::MemberJoined(const CJabberID& own, const char* nick, int icon, int image) {
  Admin().MemberJoined(model_, own, nick, icon, image);
  Invalidate();
}

void CChatRoomMemberList::MemberLeft(const CJabberID& room, const char* nick) {
  Admin().MemberLeft(model_, room, nick);
  Invalidate();
}

int CChatRoomMemberList::RunRightsDialog(CWnd* parent, const CJabberID& room) {
  CImpowerDlg dlg(parent);
  // Anything but OK sends nothing and returns 0. The choices are read from the dialog object,
  // which outlives its window.
  if (dlg.DoModal() != IDOK) return 0;
  return Admin().ApplyRights(room, dlg.m_nRight, dlg.m_arrNumbers);
}

bool CChatRoomMemberList::RunForbidWordDialog(CWnd* parent, const CJabberID& room) {
  CEditDlg dlg(1, parent);
  if (dlg.DoModal() != IDOK) return false;
  return Admin().ForbidWord(room, dlg.m_strText);
}
