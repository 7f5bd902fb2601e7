#include "app/chat/MemberList.h"

#include "app/chat/ChatLogic.h"
#include "app/chat/ChatServices.h"
#include "app/chat/InfoCenterDlg.h"
#include "app/shell/MessageViewList.h"
#include "app/shell/Neighbours.h"
#include "app/ui/Skin.h"
#include "app/uikit/MenuEx.h"
#include "app/uikit/MenuResources.h"

namespace {

constexpr int kFaceCount = 25;  // the 16-pixel faces of the skin's Face folder
constexpr COLORREF kMagenta = RGB(255, 0, 255);

std::string DisplayName(const CJabberID& jid) {
  ChatServices& s = GetChatServices();
  return s.displayName ? s.displayName(jid) : jid.User();
}

}  // namespace

CMemberList::CMemberList(CIconMap* iconMap) : m_pIconMap(iconMap) {}

void CMemberList::Init() {
  if (m_pIconMap && m_pIconMap->GetImageList()) {
    SetImageList(m_pIconMap->GetImageList(), TVSIL_NORMAL);
  } else {
    m_space.Create(16, 16, ILC_COLOR32, 1, 1);
    QImage blank(16, 16, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    m_space.Add(blank);
    SetImageList(&m_space, TVSIL_NORMAL);
  }
  m_nNextId = 1000;
}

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
  ChatServices& s = GetChatServices();
  const bool inRoster = s.rosterState && s.rosterState(jid, &face, &show, &picKey);
  const MemberPicture p = MemberPictureFor(inRoster, face, show, kFaceCount, picKey);
  ImageList faces;
  faces.LoadTransparent(GetAppFolder() + "\\Face\\16_" + std::to_string(p.face) + ".bmp", kMagenta);
  int w = 0, h = 0;
  if (!faces.GetSize(0, w, h) || w <= 0) return;
  const int x = rect.left - w - 1, y = rect.top + (rect.Height() - h) / 2;
  faces.DrawAt(ctx.dc, 0, x, y, TRUE);
  if (p.overlay >= 0) {
    ImageList overlay;
    overlay.LoadTransparent(SkinFilePath(p.overlay == 0 ? "FunctionVessel\\away.bmp" : "FunctionVessel\\busy.bmp"), kMagenta);
    int ow = 0, oh = 0;
    if (overlay.GetSize(0, ow, oh) && ow > 0) overlay.DrawAt(ctx.dc, 0, x + w - ow, y + h - oh, TRUE);
  }
}

bool CMemberList::SelectedMember(CJabberID& out) const {
  HTREEITEM item = GetSelectedItem();
  return item && FindMember(int(GetItemData(item)), out);
}

bool CMemberList::OpenMenuAt(CPoint point) {
  HTREEITEM item = HitTestRow(point.x, point.y);
  CJabberID jid;
  if (!item || !FindMember(int(GetItemData(item)), jid)) return false;
  SelectItem(item);
  CMenuEx menu;
  if (!menu.LoadMenu(IDR_MENU_MEMBERS)) return false;
  CMenu* sub = menu.GetSubMenu(0);
  if (!sub) return false;
  if (!MemberCardEnabled(jid)) sub->EnableMenuItem(ID_MEMBER_CARD, MF_BYCOMMAND | MF_GRAYED);
  POINT screen = point;
  ClientToScreen(&screen);
  const UINT cmd = sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, screen.x, screen.y, this);
  if (cmd) RunCommand(cmd);
  return true;
}

void CMemberList::RunCommand(UINT id) {
  CJabberID jid;
  if (!SelectedMember(jid)) return;
  ChatServices& s = GetChatServices();
  CJabberID bare = jid;
  bare.SetResource("");
  switch (id) {
    case ID_MEMBER_PRIVATE: {
      IMessageView* view = g_window_list.Find(jid, 6, 1);
      if (!view) {
        view = neighbours::CreateChatWindow(jid, 1, -1, -1, nullptr);
        if (view && s.ownJid) view->SetPeer(s.ownJid());
      }
      if (view && view->GetFrame()) ::PostMessage(view->GetFrame(), WM_CHAT_SHOW, kChatShowRaise, 1);
      break;
    }
    case ID_MEMBER_CARD:
      if (s.showContactCard) {
        POINT p{0, 0};
        GetCursorPos(&p);
        s.showContactCard(bare, p);
      }
      break;
    case ID_MEMBER_HISTORY:
      if (s.openHistory) s.openHistory(bare);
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
    GetCursorPos(&p);
    ScreenToClient(&p);
    OpenMenuAt(CPoint(p.x, p.y));
    if (result) *result = 1;
    return TRUE;
  }
  return CTreeCtrlEx::OnReflectedNotify(hdr, result);
}
