/*
 * Each member has a number, stored both in m_members and as the data of its tree row; drawing, the
 * menu and the commands go from row to number to address through FindMember. Names are fixed when
 * a row is added, while pictures are looked up afresh at each paint, so a repaint is enough to
 * show a new state. A right click selects the row before the menu opens, because RunCommand works
 * on the selection.
 */
#include "app/chat/MemberList.h"

#include "app/chat/ChatLogic.h"
#include "app/chat/ChatPictures.h"
#include "app/chat/InfoCenterDlg.h"
#include "app/session/ChatHost.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PictureManage.h"
#include "app/ui/Skin.h"
#include "app/uikit/MenuEx.h"
#include "app/uikit/MenuResources.h"

namespace {

std::string DisplayName(const CJabberID& jid) {
  return neighbours::ChatHost().DisplayName(jid);
}

}  // namespace

CMemberList::CMemberList(CIconMap* iconMap) : m_pIconMap(iconMap) {}

// Call this before the first Fill. It sets the counter back to 1000 without emptying m_members, so
// a later call would hand out numbers already in use.
void CMemberList::Init() {
  if (m_pIconMap && m_pIconMap->GetImageList()) {
    SetImageList(m_pIconMap->GetImageList(), TVSIL_NORMAL);
  } else {
    // A transparent 16 by 16 image keeps the space in each row that DrawItemImage paints into.
    m_space.Create(16, 16, ILC_COLOR32, 1, 1);
    QImage blank(16, 16, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    m_space.Add(blank);
    SetImageList(&m_space, TVSIL_NORMAL);
  }
  m_nNextId = 1000;
}

// Adding a member twice has no effect. The first gets number 1000, the next 1001, and the row
// carries that number as its data.
void CMemberList::Fill(const CJabberID& jid) {
  if (Contains(jid)) return;
  const int id = m_nNextId++;
  m_members.push_back({jid, id});
  const int image = m_pIconMap ? m_pIconMap->Find("Member") : 0;
  HTREEITEM item = InsertItem(DisplayName(jid), image, image);
  SetItemData(item, DWORD_PTR(id));
  Invalidate();
}

bool CMemberList::Contains(const CJabberID& jid) const {
  for (const Member& m : m_members)
    if (m.jid == jid) return true;
  return false;
}

// Returns 0 and leaves out unchanged when the number is unknown.
int CMemberList::FindMember(int id, CJabberID& out) const {
  for (const Member& m : m_members)
    if (m.id == id) {
      out = m.jid;
      return 1;
    }
  return 0;
}

void CMemberList::DrawItemImage(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) {
  CJabberID jid;
  if (!FindMember(int(GetItemData(item)), jid)) return;
  int face = 0, show = 0, picKey = 0;
  const bool inRoster = neighbours::ChatHost().RosterState(jid, &face, &show, &picKey);
  ChatPicture picture;
  picture.look = MemberPictureFor(inRoster, face, show, ChatFaceCount(), picKey);
  picture.user = jid.User();
  picture.picKey = picKey;
  const CSize size = ChatFaceSize(0, picture.look.face);
  // The picture sits left of rect with a one-pixel gap, centred in height. With rect at left 20,
  // top 40, height 20 and a 16 by 16 face, it is drawn at 3, 42.
  DrawChatPicture(ctx.dc, rect.left - size.cx - 1, rect.top + (rect.Height() - size.cy) / 2, 0, picture, m_hWnd);
}

LRESULT CMemberList::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A photo this tree asked for has arrived.
  if (msg == WM_PHOTO_READY) {
    Invalidate();
    return 0;
  }
  return CTreeCtrlEx::WindowProc(msg, wParam, lParam);
}

bool CMemberList::SelectedMember(CJabberID& out) const {
  HTREEITEM item = GetSelectedItem();
  return item && FindMember(int(GetItemData(item)), out);
}

bool CMemberList::OpenMenuAt(CPoint point) {
  HTREEITEM item = HitTestRow(point.x, point.y);
  CJabberID jid;
  if (!item || !FindMember(int(GetItemData(item)), jid)) return false;
  // RunCommand reads the selection, so without this the command would go to the member selected
  // before.
  SelectItem(item);
  CMenuEx menu;
  if (!menu.LoadMenu(IDR_MENU_MEMBERS)) return false;
  CMenu* sub = menu.GetSubMenu(0);
  if (!sub) return false;
  if (!MemberCardEnabled(jid)) sub->EnableMenuItem(ID_MEMBER_CARD, MF_BYCOMMAND | MF_GRAYED);
  // ClientToScreen changes its argument, and the menu wants screen coordinates, so a copy is
  // converted.
  POINT screen = point;
  ClientToScreen(&screen);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message; 0
  // means the menu was dismissed, which still counts as opened.
  const UINT cmd = sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, screen.x, screen.y, this);
  if (cmd) RunCommand(cmd);
  return true;
}

void CMemberList::RunCommand(UINT id) {
  CJabberID jid;
  if (!SelectedMember(jid)) return;
  IChatHost& host = neighbours::ChatHost();
  CJabberID bare = jid;
  // The card and the history go by the address without its resource; the private chat uses the
  // full one.
  bare.SetResource("");
  switch (id) {
    case ID_MEMBER_PRIVATE: {
      CMessageViewList* windows = host.WindowList();
      // An open chat with this member is reused. Only a newly created view is given the user's own
      // address through SetPeer.
      IMessageView* view = windows ? windows->Find(jid, kRegistryChat, 1) : nullptr;
      if (!view) {
        view = neighbours::CreateChatWindow(jid, 1, -1, -1, nullptr);
        const std::optional<CJabberID> own = host.OwnJid();
        if (view && own) view->SetPeer(*own);
      }
      // Posted, not sent, so the window handles it after this command has returned.
      if (view && view->GetFrame()) ::PostMessage(view->GetFrame(), WM_CHAT_SHOW, kChatShowRaise, 1);
      break;
    }
    case ID_MEMBER_CARD: {
      POINT p{0, 0};
      GetCursorPos(&p);
      neighbours::MainWindow().ShowContactCard(bare.Full(), &p, 0);
      break;
    }
    case ID_MEMBER_HISTORY:
      host.OpenHistory(bare);
      break;
    default: break;
  }
}

BOOL CMemberList::OnReflectedNotify(NMHDR* hdr, LRESULT* result) {
  if (hdr && hdr->code == NM_DBLCLK) {
    if (result) *result = 1;  // no default action
    return TRUE;
  }
  if (hdr && hdr->code == NM_RCLICK) {
    POINT p{0, 0};
    // The notification carries no position, so the cursor's is taken and converted to client
    // coordinates.
    GetCursorPos(&p);
    ScreenToClient(&p);
    OpenMenuAt(CPoint(p.x, p.y));
    if (result) *result = 1;
    return TRUE;
  }
  return CTreeCtrlEx::OnReflectedNotify(hdr, result);
}
