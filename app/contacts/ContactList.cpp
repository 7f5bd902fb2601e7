/*
 * Runs a contact tree: it paints the rows, answers tooltips, and turns clicks, keys, drags and
 * menu choices into selection changes, chats and roster updates. The number stored on a line is
 * the link between the parts: the model turns it into a roster index, and presence, mood, face and
 * location are read through that index. A right click moves the caret, collects the group names
 * and shows a menu; the chosen command then reads the caret and those same names again. Chosen
 * contacts are kept as ids, while strangers and blacklisted lines are kept as names. Calls to the
 * surrounding program pass through a host that may be absent.
 */
#include "app/contacts/ContactList.h"

#include <QApplication>
#include <QKeyEvent>
#include <cstdio>
#include <cstring>

#include "app/contacts/ContactCommands.h"
#include "app/session/ChatHost.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "app/session/PictureManage.h"
#include "app/store/CommonHelpers.h"
#include "app/ui/Menu.h"
#include "app/uikit/MenuEx.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/uikit/TreeImages.h"
#include "core/JabberID.h"
#include "core/Text.h"
#include "xmpp/XMPPIds.h"
#include "xmpp/XMPPRoster.h"

namespace contacts {

namespace {

// Written by the filter below and nowhere else, so it stays false until InstallCtrlFilter has run.
bool g_ctrlHeld = false;

// Ctrl counts only while it is the last key pressed and still down.
class CtrlFilter : public QObject {
 public:
  // Pressing Ctrl sets the flag; pressing A while Ctrl is down clears it, and so does releasing
  // whichever key. Returning false lets the events travel on to their widgets.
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
  // Before the application object exists this leaves the static pointer null, so a later call can
  // still install the filter. Once installed, further calls do nothing, which keeps several trees
  // from stacking filters.
  if (filter || !qApp) return;
  filter = new CtrlFilter;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace contacts

namespace {

// DT_NOPREFIX keeps an ampersand in a nickname as a visible character instead of an underline
// mark.
constexpr UINT kTextFlags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
constexpr COLORREF kGrey = 0x959595;
// Added to a line's number to say that the pointer is over its text rather than its right-hand
// icon. TooltipText strips these bits to get the number back, so line numbers have to leave them
// clear.
constexpr UINT_PTR kTextZoneBits = 0x0F000000;
constexpr UINT_PTR kBlogTool = 1;

// Gives the top for a picture centred in a row: a row from 44 to 66 with a 16 pixel picture gives
// 44 + (22 - 16) / 2 = 47. A picture taller than the row starts above it.
int Centred(const CRect& rect, int height) { return rect.top + (rect.Height() - height) / 2; }

}  // namespace

// The icon hook answers -1 for an unknown name or a missing icon map, and the drawing methods take
// a negative icon as nothing to draw. chats_ begins with an empty host here and gets its working
// callbacks from SetHost at the end of the body.
CContactList::CContactList(CIconMap* icons, XMPPRoster* roster)
    : icons_(icons),
      roster_(roster),
      model_(*this, *roster,
             contacts::ContactTree::Hooks{
                 [icons](const char* name) { return icons ? icons->Find(name) : -1; },
                 [this](const std::string& text) { MessageBox(text, "Zavi", MB_OK | MB_ICONWARNING); },
                 [](const std::string& jid) { neighbours::MainWindow().SetNickRefreshPending(jid); }}),
      chats_(contacts::Conversations::Host{}) {
  lineFont_.Create(12, FW_MEDIUM, "宋体");
  groupFont_.Create(12, FW_BOLD, "宋体");
  // The order of these two loads matters: DrawItemImage uses entry 0 for strangers and entry 1 for
  // blacklisted lines.
  ownPictures_.LoadTransparent(SkinFilePath("FunctionVessel\\Userlist\\Stranger.bmp"), 0xFFFFFF);
  ownPictures_.LoadTransparent(SkinFilePath("FunctionVessel\\Userlist\\Blacklist.bmp"), 0xFFFFFF);
  SetFrame(FALSE);
  // Even with no host this call is needed, because it hands the roster and the window-creating
  // callback to chats_.
  SetHost(nullptr);
}

CContactList::~CContactList() = default;

// With no host set, callers get a shared default object, so the other methods can call Host()
// without a null test.
IContactListHost& CContactList::Host() const {
  static IContactListHost none;
  return host_ ? *host_ : none;
}

// The host is held as a plain pointer and is not deleted here, so it must outlive its use or be
// replaced first. Each call also puts a fresh Conversations object in place of the current one.
void CContactList::SetHost(IContactListHost* host) {
  host_ = host;
  // The conversations use the session's registry and pending list.
  contacts::Conversations::Host chats;
  chats.roster = roster_;
  // The callbacks ask Host() at the moment they run, so they pick up the fallback object when
  // host_ is null. They capture this tree, which therefore must not move or die before chats_.
  chats.ownJid = [this] { return Host().OwnJid(); };
  chats.create = [this](int kind, const CJabberID& jid) { return OpenItem(kind, jid); };
  chats.pendingEmptied = [this] { Host().PendingEmptied(); };
  chats_ = contacts::Conversations(std::move(chats));
}

IMessageView* CContactList::OpenItem(int kind, const CJabberID& jid) {
  return neighbours::CreateChatWindow(jid, kind, -1, -1, nullptr);
}

void CContactList::PlainSetUp() {
  SetItemHeight(22);
  SetImageList(icons_ ? icons_->GetImageList() : nullptr, 0);
}

// A tree given just PlainSetUp has no tooltips and does not install the Ctrl filter itself. The
// filter is shared, so one tree set up this way makes CtrlHeld work for the others too.
void CContactList::ContactsSetUp() {
  PlainSetUp();
  EnableToolTips(TRUE);
  contacts::InstallCtrlFilter();
}

// Just the user part of the address goes to the model; RemoveStranger passes the same part, so the
// two agree on the key.
void CContactList::AddStranger(const CJabberID& jid) {
  model_.AddStranger(jid.User());
  Invalidate();
}

void CContactList::RemoveStranger(const CJabberID& jid) {
  model_.RemoveStranger(jid.User());
  Invalidate();
}

int CContactList::Reset() {
  // The rename box sits on a line that the reset may remove, so it is closed before the model
  // touches the lines.
  if (IsEditFocused()) HideEdit();
  const int lines = model_.Reset();
  Invalidate();
  return lines;
}

// Answers -1 both for a null item and for a line with no roster entry, such as a group. Callers
// rely on that negative value to tell contacts from the rest.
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
  // The new-blog mark goes to the left of the line's face. With rect.left at 60 and 16 pixel
  // images it starts at 60 - 32 - 5 = 23, which leaves room for the face beside the text.
  const int index = RosterIndexOf(item);
  if (index < 0 || !roster_->IsNewBlog(index)) return;
  const int blog = model_.Icon("NewBlog");
  if (blog < 0) return;
  DrawTreeImageListEntry(*ctx.dc, ctx.images, blog, rect.left - 2 * ctx.imageWidth - 5,
                         Centred(rect, ctx.imageHeight));
}

// Splits lines into three kinds: strangers and blacklisted lines use the tree's own two pictures,
// other lines outside the roster use the tree's image pair, and contacts get a face or photo with
// an optional overlay.
void CContactList::DrawItemImage(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) {
  const int index = RosterIndexOf(item);
  ImageList* faces = Host().Faces();
  // An empty face list is treated like a missing one, so the code below never asks it for a size
  // or an entry.
  if (faces && faces->GetCount() == 0) faces = nullptr;
  if (index < 0) {
    const DWORD data = DWORD(ctx.data);
    if (data == contacts::kStrangerData || data == contacts::kBlacklistedData) {
      // The size of face 1 sets the place, so these pictures line up with the contacts' faces;
      // without faces 16 by 16 is assumed.
      int fw = 16, fh = 16;
      if (faces) faces->GetSize(1, fw, fh);
      const int entry = data == contacts::kStrangerData ? 0 : 1;
      ownPictures_.DrawAt(ctx.dc, entry, rect.left - fw - 1, Centred(rect, fh), TRUE);
      return;
    }
    // Groups and services: the selected picture of the pair, so that a
    // closed group shows the arrow that opens it. A group with lines shows
    // the arrow of the state it is in, however it was opened (a click swaps
    // the pair, but opening every group or revealing a line opens groups
    // without a click).
    int image = 0, selected = 0;
    if (!ctx.images || !GetItemImage(item, image, selected)) return;
    const int open = model_.Icon("GroupOpen"), close = model_.Icon("GroupClose");
    // The test against the two group icons leaves services with their own picture. For a group
    // with lines the stored pair is overruled by the real state: expanded draws "GroupClose",
    // collapsed draws "GroupOpen". A group without lines keeps its stored picture, since it has no
    // expanded state to go by.
    if (ItemHasChildren(item) && (selected == open || selected == close))
      selected = GetItemState(item, TVIS_EXPANDED) ? close : open;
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
  const contacts::LinePicture pic =
      contacts::ChooseLinePicture(show, roster_->GetFace(index), faces->GetCount(), roster_->GetPicKey(index));
  int fw = 0, fh = 0;
  faces->GetSize(pic.face, fw, fh);
  // The face ends one pixel before the text: with rect.left at 60 and a face 20 wide it covers 39
  // up to 59.
  const int x = rect.left - fw - 1;
  const int y = Centred(rect, fh);
  // The photo is scaled into the box of the chosen face. When DrawPhoto fails for whatever reason,
  // the face itself is drawn, so the line does not stay blank.
  if (!pic.photo || !DrawPhoto(ctx.dc, index, CRect(x, y, x + fw, y + fh))) faces->DrawAt(ctx.dc, pic.face, x, y, TRUE);
  ImageList* overlays = Host().Overlays();
  if (pic.overlay >= 0 && overlays) {
    int ow = 0, oh = 0;
    // The overlay shares the face's bottom right corner: on a 20 pixel face an 8 pixel overlay
    // starts 12 pixels in from the left and the top.
    if (overlays->GetSize(pic.overlay, ow, oh))
      overlays->DrawAt(ctx.dc, pic.overlay, x + fw - ow, y + fh - oh, TRUE);
  }
}

// Returns false at each step that fails, which tells DrawItemImage to use the ordinary face. The
// host's picture store is preferred and the shared chat host's store is the fallback.
bool CContactList::DrawPhoto(CDC* dc, int index, const CRect& box) {
  CPictureManage* photos = Host().Photos() ? Host().Photos() : neighbours::ChatHost().Photos();
  const CJabberID* jid = roster_->GetJabberID(index);
  if (!photos || !jid) return false;
  const std::string user = jid->User();
  // The window handle goes along with the request, and WindowProc repaints on WM_PHOTO_READY, so a
  // photo that is not there at this paint can appear at a later one. A length below 1 means there
  // is nothing to read now.
  const int length = photos->GetPicture(user, 16, roster_->GetPicKey(index), m_hWnd);
  if (length < 1) return false;
  // One zero byte more than the picture is reserved and offered to ReadPicture, while the decoder
  // gets the true length: 1000 bytes need a buffer of 1001.
  std::vector<char> bytes(size_t(length) + 1, 0);
  if (!photos->ReadPicture(user, 16, bytes.data(), int(bytes.size()))) return false;
  CImageHolder photo;
  if (!photo.LoadFromMemory(bytes.data(), size_t(length))) return false;
  return photo.Draw(dc, &box) != 0;
}

LRESULT CContactList::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A photo this tree asked for has arrived.
  if (msg == WM_PHOTO_READY) {
    Invalidate();
    return 0;
  }
  return CTreeCtrlEx::WindowProc(msg, wParam, lParam);
}

// Reports through width how much of the right edge was used, and 0 when no icon was drawn. A 16
// pixel icon reports 18, which covers the icon with a pixel on both sides.
void CContactList::DrawClientIcon(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item, int& width) {
  width = 0;
  const int index = RosterIndexOf(item);
  if (index < 0 || !ctx.images) return;
  const CJabberID* jid = roster_->GetJabberID(index);
  if (!jid) return;
  // The icon is chosen from the resource part of the contact's address; an empty name or one
  // without an icon draws nothing.
  const std::string name = contacts::ClientIconName(jid->Resource());
  const int icon = name.empty() ? -1 : model_.Icon(name.c_str());
  if (icon < 0) return;
  DrawTreeImageListEntry(*ctx.dc, ctx.images, icon, rect.right - ctx.imageWidth - 1, Centred(rect, ctx.imageHeight));
  width = ctx.imageWidth + 2;
}

// Writes the distance only when it returns true, so callers must test the result first. It needs a
// valid index, a show other than 0 (the value SendPresence uses for unavailable), and a known
// location on both sides.
bool CContactList::DistanceTo(int index, double* metres) const {
  if (index < 0 || roster_->GetShow(index) == 0) return false;
  int ox = 0, oy = 0;
  if (!Host().OwnLocation(&ox, &oy)) return false;
  int cx = 0, cy = 0;
  SYSTEMTIME time{};
  std::string desc;
  if (!roster_->GetLocation(index, cx, cy, time, desc)) return false;
  *metres = GroundDistance(ox, oy, cx, cy);
  return true;
}

// Uses the same spot at the right edge of its rectangle as DrawClientIcon, so the two icons would
// overlap if both were given the same rectangle.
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
    // Searching from the end keeps brackets that belong to the name: "Work(old)(2/5)" splits into
    // "Work(old)" in the normal colour and "(2/5)" in grey.
    const size_t paren = text.rfind('(');
    const std::string name = paren == std::string::npos ? text : text.substr(0, paren);
    dc->DrawText(name, &r, kTextFlags);
    if (paren != std::string::npos) {
      // Measured while the bold font is still selected; with another font the grey part would
      // overlap the name or leave a gap.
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
  // The mood is added only if the name leaves room. With the text area from 60 to 200, a name 100
  // wide puts the mood at 160, while one 150 wide would reach 210 and so gets none.
  if (r.left + textWidth < r.right && mood && *mood) {
    r.left += textWidth;
    const COLORREF oldColour = dc->SetTextColor(kGrey);
    dc->DrawText("(" + std::string(mood) + ")", &r, kTextFlags);
    dc->SetTextColor(oldColour);
  }
  // The previous font goes back into the device context, so the context does not keep pointing at
  // a font this tree owns. The group branch above does the same before it returns.
  dc->SelectObject(old);
}

// ----- tooltips

INT_PTR CContactList::OnToolHitTest(CPoint point, TOOLINFO* info) const {
  // Answers with an id that encodes both line and zone, or -1 for no tip. The id comes back later
  // in OnNotify, where TooltipText decodes it, so the two must change together.
  if (!m_hWnd || !isVisible()) return -1;
  HTREEITEM item = HitTestRow(point.x, point.y);
  if (!item || item == GetRootItem() || model_.IsLooseGroup(item)) return -1;
  CRect row, text;
  if (!GetItemRect(item, &row, FALSE) || !GetItemRect(item, &text, TRUE)) return -1;
  const UINT_PTR data = GetItemData(item);
  const int index = RosterIndexOf(item);
  UINT_PTR id = 0;
  CRect zone;
  // Tested before the text zone, which it overlaps. In a row ending at 200 this zone covers 158 up
  // to 174, and the text zone takes the rest up to 190.
  if (point.x >= row.right - 42 && point.x < row.right - 26) {
    id = data;
    zone = CRect(row.right - 42, row.top, row.right - 26, row.bottom);
  } else if (point.x >= row.left && point.x < row.left + 20) {
    // The left 20 pixels give a tip just for a contact with a new blog; otherwise the search ends
    // here without trying the text zone.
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
    // The text is not supplied now: the tooltip asks for it with TTN_NEEDTEXT when it is about to
    // show.
    info->textCallback = true;
  }
  return INT_PTR(id);
}

bool CContactList::TooltipText(UINT_PTR id, std::string* text) const {
  // This id stands for a zone and not a line, so it has to be handled before the value is taken
  // apart as line data.
  if (id == kBlogTool) {
    *text = "点击查看此人的博客";
    return true;
  }
  const bool textZone = (id & kTextZoneBits) != 0;
  const DWORD data = DWORD(id & ~kTextZoneBits);
  const int index = model_.RosterIndex(data);
  if (index < 0) return false;
  double metres = 0;
  // Over the right-hand icon the distance is shown if it can be worked out. If not, that zone
  // falls back to the same name and mood as the text zone.
  if (!textZone && DistanceTo(index, &metres)) {
    *text = contacts::DistanceTip(metres);
  } else {
    HTREEITEM line = model_.FindItemByData(nullptr, data);
    *text = line ? GetItemText(line) : std::string();
    const char* mood = roster_->GetMood(index);
    if (line && mood && *mood) *text += "(" + std::string(mood) + ")";
  }
  // A tooltip takes a single ampersand as a prefix mark, so it is doubled, with a carriage return
  // put before it: "A&B" becomes "A\r&&B".
  ReplaceAll(*text, "&", "\r&&");
  return true;
}

BOOL CContactList::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW)) {
    const UINT flags = hdr->code == TTN_NEEDTEXTA ? reinterpret_cast<NMTTDISPINFOA*>(hdr)->uFlags
                                                  : reinterpret_cast<NMTTDISPINFOW*>(hdr)->uFlags;
    // With this flag idFrom holds a window handle instead of an id from OnToolHitTest, so it
    // cannot be decoded as a line.
    if (flags & TTF_IDISHWND) return FALSE;
    std::string text;
    if (!TooltipText(hdr->idFrom, &text)) return FALSE;
    if (hdr->code == TTN_NEEDTEXTA) {
      // The tooltip receives a pointer, so the text must live in the member buffer beyond this
      // call. The cut leaves one byte for the terminator, which the copy below includes.
      const std::string cut = contacts::CutAtCharacter(text, sizeof tip_ - 1);
      std::memcpy(tip_, cut.c_str(), cut.size() + 1);
      reinterpret_cast<NMTTDISPINFOA*>(hdr)->lpszText = tip_;
    } else {
      // The wide copy below carries no terminator of its own; clearing the buffer first and
      // keeping one character free provides it.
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
  if (hdr && hdr->code == NM_RCLICK) {
    OnRightClick();
    // Answered: the control asks no one else for a menu.
    if (result) *result = 1;
    return TRUE;
  }
  return CTreeCtrlEx::OnReflectedNotify(hdr, result);
}

void CContactList::OnClick() {
  POINT p;
  // NM_CLICK carries no position, so the cursor is asked for it.
  GetCursorPos(&p);
  ScreenToClient(&p);
  HTREEITEM item = HitTestRow(p.x, p.y);
  if (!item) return;
  SelectItem(item);
  const DWORD data = DWORD(GetItemData(item));
  const int open = model_.Icon("GroupOpen"), close = model_.Icon("GroupClose");
  if (ItemHasChildren(item)) {
    // Read before ExpandByUser changes it, because it decides both the new picture pair and the
    // direction. The pair's second picture is the one drawn as selected, so a group about to
    // collapse gets "GroupOpen" there.
    const bool expanded = GetItemState(item, TVIS_EXPANDED) != 0;
    if (expanded) SetItemImage(item, close, open);
    else SetItemImage(item, open, close);
    ExpandByUser(item, expanded ? TVE_COLLAPSE : TVE_EXPAND);
    // No single contact is chosen once a group is clicked; -1 stands for no line here and in the
    // key handling.
    SelectOnly(DWORD(-1));
    Invalidate();
    return;
  }
  if (contacts::IsLooseGroupData(data)) {
    // A group without lines has no expanded state to flip, so its picture pair serves as the state
    // and is simply swapped.
    int image = 0, selected = 0;
    GetItemImage(item, image, selected);
    if (selected == close) SetItemImage(item, close, open);
    else SetItemImage(item, open, close);
    Invalidate();
    return;
  }
  if (model_.IsContactItem(item, false)) {
    // A click on the blog mark is used up here, so it leaves the chosen contacts as they are.
    if (ClickedNewBlog(item, CPoint(p.x, p.y))) return;
    const std::string jid = model_.GetItemJid(item, true);
    if (!contacts::CtrlHeld()) {
      SelectOnly(data);
    } else if (!jid.empty()) {
      // The own combined window's recipients follow the contacts chosen
      // with Ctrl.
      if (IsSelected(data)) {
        Deselect(data);
        // Deselect has to come first, because ChosenJids is meant to list the contacts that
        // remain, without the one just removed.
        chats_.RemoveFromCombined(CJabberID(jid.c_str()), ChosenJids());
      } else if (AddToSelection(data)) {
        // Reached only when the selection accepted the contact, so a refused one does not become a
        // recipient either.
        chats_.AddToCombined(CJabberID(jid.c_str()));
      }
    }
    Invalidate();
    return;
  }
  if (data == contacts::kStrangerData || data == contacts::kBlacklistedData) {
    const std::string jid = model_.GetItemJid(item, false);
    // Strangers all carry the same line number, and so do blacklisted lines, so ids could not tell
    // them apart; their names serve as the selection. Without Ctrl the clicked name replaces the
    // list, with Ctrl it is toggled.
    if (!contacts::CtrlHeld()) ResetNames(jid.c_str());
    else if (HasName(jid)) RemoveName(jid);
    else AddName(jid);
    Invalidate();
  }
}

// Returns true when the click was on the mark and has been dealt with: the mark is cleared and the
// contact's space requested. The 20 pixel strip matches the blog zone in OnToolHitTest, so a
// change of width belongs in both.
bool CContactList::ClickedNewBlog(HTREEITEM item, CPoint point) {
  CRect row;
  if (!GetRowRect(item, &row, FALSE) || point.x < row.left || point.x >= row.left + 20) return false;
  const int index = RosterIndexOf(item);
  if (index < 0 || !roster_->IsNewBlog(index)) return false;
  roster_->SetNewBlog(index, 0);
  Host().QuerySpace(CJabberID(model_.GetItemJid(item, true).c_str()).User());
  Invalidate();
  return true;
}

// Shared by double click, Enter and the open-chat command. Groups and blacklisted lines match none
// of the branches and do nothing.
void CContactList::OpenLine(HTREEITEM item) {
  if (!item) return;
  const DWORD_PTR data = GetItemData(item);
  if (model_.IsContactItem(item, false)) {
    chats_.Open(CJabberID(model_.GetItemJid(item, false).c_str()));
  } else if (IsServiceId(DWORD(data))) {
    Host().ActivateService(DWORD(data), chats_);
  } else if (data == contacts::kStrangerData) {
    chats_.OpenStranger(CJabberID(model_.GetItemJid(item, true).c_str()));
  }
}

void CContactList::OnLButtonDown(UINT flags, CPoint point) {
  // The new-blog mark of a line inside a group stands where a group's
  // button would be, which the tree control keeps for itself.
  UINT hit = 0;
  HTREEITEM line = HitTest(point, &hit);
  // ClickedNewBlog stands last because it clears the mark as a side effect; the checks before it
  // make sure that the line is a contact without lines below it. Clicks that fail the test go to
  // the control as usual.
  if (line && (hit & TVHT_ONITEMBUTTON) && !ItemHasChildren(line) && model_.IsContactItem(line, false) &&
      ClickedNewBlog(line, point)) {
    SelectItem(line);
    return;
  }
  CTreeCtrlEx::OnLButtonDown(flags, point);
}

// The base class is not called, so the control's own double-click handling does not run on top of
// opening the line.
void CContactList::OnLButtonDblClk(UINT, CPoint point) {
  HTREEITEM item = HitTestRow(point.x, point.y);
  if (!item) return;
  SelectItem(item);
  OpenLine(item);
}

BOOL CContactList::PreTranslateMessage(MSG* msg) {
  // Keys typed into the rename box are left alone. HandleKey returns true just for an Enter that
  // opened a line; for other keys it adjusts the choice and the tree still handles the key.
  if (msg && msg->message == WM_KEYDOWN && !IsEditFocused() && HandleKey(UINT(msg->wParam))) return TRUE;
  return CTreeCtrlEx::PreTranslateMessage(msg);
}

void CContactList::OnChar(UINT ch, UINT repeat, UINT flags) {
  if (IsEditFocused()) return;
  // Typing letters can move the caret inside the base class, so the caret is compared before and
  // after, and the choice follows only if it moved. Landing on a group with lines clears the
  // choice.
  const HTREEITEM before = GetSelectedItem();
  CTreeCtrlEx::OnChar(ch, repeat, flags);
  const HTREEITEM item = GetSelectedItem();
  if (!item || item == before) return;
  SelectOnly(ItemHasChildren(item) ? DWORD(-1) : DWORD(GetItemData(item)));
  Invalidate();
}

bool CContactList::HandleKey(UINT vk) {
  // The chosen contact follows the caret as the tree's own keys move it
  // (they run after this, unless Enter is eaten here).
  HTREEITEM item = GetSelectedItem();
  if (!item) return false;
  auto choose = [this](HTREEITEM line) {
    SelectOnly(DWORD(GetItemData(line)));
    Invalidate();
  };
  auto clear = [this] {
    SelectOnly(DWORD(-1));
    Invalidate();
  };
  const bool hasLines = ItemHasChildren(item) != FALSE;
  const bool expanded = GetItemState(item, TVIS_EXPANDED) != 0;
  HTREEITEM parent = GetParentItem(item);
  const int open = model_.Icon("GroupOpen"), close = model_.Icon("GroupClose");
  switch (vk) {
    // Above a group may stand an expanded one, and then the caret will land on that one's last
    // line: from group B below an open group A with three lines, Up chooses A's third. From the
    // first line in a group the caret goes to the group itself, so the choice is cleared.
    case VK_UP: {
      HTREEITEM prev = GetPrevSiblingItem(item);
      if (hasLines || !parent) {
        if (prev && GetItemState(prev, TVIS_EXPANDED)) {
          HTREEITEM last = GetChildItem(prev);
          while (last && GetNextSiblingItem(last)) last = GetNextSiblingItem(last);
          if (last) choose(last);
        }
      } else if (!prev) {
        clear();
      } else {
        choose(prev);
      }
      return false;
    }
    case VK_DOWN:
      if (hasLines) choose(GetChildItem(item));
      else if (HTREEITEM next = GetNextSiblingItem(item)) choose(next);
      else if (parent && GetNextSiblingItem(parent)) clear();
      return false;
    case VK_LEFT:
      // The picture is set in advance, since the tree collapses the group after this returns. On a
      // line inside a group, Left moves the caret to the group, so no contact stays chosen.
      if (hasLines && expanded) SetItemImage(item, close, open);
      else if (!hasLines) clear();
      return false;
    case VK_RIGHT:
      // In an open group Right steps to the first line, which becomes the choice; a closed group
      // is about to open, so its picture changes and the choice is cleared.
      if (hasLines && expanded) {
        choose(GetChildItem(item));
      } else if (hasLines) {
        SetItemImage(item, open, close);
        clear();
      }
      return false;
    case VK_RETURN: {
      const DWORD_PTR data = GetItemData(item);
      // Enter is consumed for the kinds of line that OpenLine can open; on other lines it goes on
      // to the tree.
      if (model_.IsContactItem(item, false) || IsServiceId(DWORD(data)) || data == contacts::kStrangerData) {
        OpenLine(item);
        return true;
      }
      return false;
    }
    default: return false;
  }
}

// ----- drag and drop

BOOL CContactList::CanDrag(HTREEITEM item) {
  return (model_.IsContactItem(item, true) || GetItemData(item) == contacts::kStrangerData) ? TRUE : FALSE;
}

// target is changed on purpose: dropping on a contact means dropping into its group, so the parent
// is handed back and OnDrop sees a group.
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
  // The dragged line may have been deleted while the drag was under way, so its handle is checked
  // before use.
  if (!target || !IsItem(dragged)) return FALSE;
  HTREEITEM oldGroup = GetParentItem(dragged);
  // A drop into the group the line is already in counts as success and leaves tree and roster
  // untouched.
  if (oldGroup == target) return TRUE;
  // Moved here but never at the service, the line would go back at the
  // next login: it stays where it is.
  if (!LoggedIn()) {
    MessageBox(contacts::kMoveOfflineText, "Zavi", MB_OK);
    return FALSE;
  }
  const int open = model_.Icon("GroupOpen"), close = model_.Icon("GroupClose");
  // The move is a copy followed by a delete, so the copy must be made while the dragged line still
  // exists. From then on the new handle is the one to use.
  HTREEITEM copy = CopyItem(dragged, target);
  if (GetItemState(target, TVIS_EXPANDED)) SetItemImage(target, open, close);
  else SetItemImage(target, close, open);
  DeleteItem(dragged);
  if (oldGroup && !ItemHasChildren(oldGroup)) SetItemImage(oldGroup, open, close);
  const int index = copy ? RosterIndexOf(copy) : -1;
  // The full path: a group inside another is kept by the server as "A/B".
  if (index >= 0) roster_->SetGroup(index, model_.GroupPath(target).c_str());
  // The group gained a line, so it is sorted again and the counts are renewed; the null arguments
  // mean that the totals themselves are not wanted here.
  SortAll(target);
  model_.GetCounts(nullptr, nullptr);
  Invalidate();
  return TRUE;
}

// ----- menus and commands

std::vector<DWORD> CContactList::ChosenIds() const {
  std::vector<DWORD> ids;
  for (int i = 0; i < GetSelectedCount(); ++i) ids.push_back(GetSelectedAt(i));
  return ids;
}

// Ids without a roster entry are skipped, so the result can be shorter than the selection.
std::vector<CJabberID> CContactList::ChosenJids() const {
  std::vector<CJabberID> jids;
  for (DWORD chosen : ChosenIds()) {
    const int i = model_.RosterIndex(chosen);
    if (const CJabberID* jid = i >= 0 ? roster_->GetJabberID(i) : nullptr) jids.push_back(*jid);
  }
  return jids;
}

void CContactList::OnRightClick() {
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(&p);
  HTREEITEM item = HitTestRow(p.x, p.y);
  if (!item) {
    if (model_.IsOnlineOnly()) ShowMenu(contacts::EmptyAreaMenu());
    return;
  }
  // Moving the caret is essential: RunCommand works on the selected item and knows nothing of the
  // position that was clicked.
  SelectItem(item);
  const DWORD data = DWORD(GetItemData(item));
  if (contacts::IsLooseGroupData(data)) {
    SelectOnly(DWORD(-1));
    Invalidate();
    // The names are kept in a member because the chosen command is a number that RunCommand
    // resolves later with the same list; the menu and the command must see the same order.
    model_.CollectGroupNames(&groupNames_, model_.GroupName(item).c_str());
    ShowMenu(contacts::GroupMenu(LoggedIn(), data, ItemHasChildren(item) != FALSE, model_.IsOnlineOnly(),
                                 groupNames_));
  } else if (data == contacts::kStrangerData || data == contacts::kBlacklistedData) {
    // With two or more names chosen, a right click keeps them so that the menu acts on them all.
    // Otherwise the clicked line becomes the choice, and the count used for the menu below is read
    // after that.
    if (GetNameCount() <= 1) {
      ResetNames(model_.GetItemJid(item, false).c_str());
      Invalidate();
    }
    ShowMenu(data == contacts::kStrangerData ? contacts::StrangerMenu(GetNameCount())
                                             : contacts::BlacklistMenu(GetNameCount()));
  } else if (data >= g_id_user && !IsServiceId(DWORD(data))) {
    if (GetSelectedCount() <= 1) {
      SelectOnly(data);
      Invalidate();
    }
    const int listed = roster_->Find(data, 1);
    int x = 0, y = 0;
    SYSTEMTIME time{};
    std::string desc;
    // The position itself is thrown away; the menu only needs to know whether there is one.
    const bool located = listed >= 0 && roster_->GetLocation(listed, x, y, time, desc) != 0;
    model_.CollectGroupNames(&groupNames_, model_.GroupName(item).c_str());
    ShowMenu(contacts::ContactMenu(LoggedIn(), model_.IsContactItem(item, true), located, GetSelectedCount(),
                                   groupNames_));
  }
}

void CContactList::ShowMenu(const contacts::MenuPlan& plan) {
  CMenuEx menu;
  menu.SetIconMap(icons_);
  if (!menu.LoadMenu(plan.resource)) return;
  auto* popup = dynamic_cast<CMenuEx*>(menu.GetSubMenu(0));
  if (!popup) return;
  for (const auto& [command, text] : plan.texts) menu.SetItem(int(command), text.c_str(), -1);
  for (UINT command : plan.greyed) popup->EnableMenuItem(command, MF_BYCOMMAND | MF_GRAYED);
  if (!plan.names.empty()) {
    CMenu names;
    names.CreatePopupMenu();
    // Commands are numbered in step with the list, so the third name gets firstCommand + 2.
    // Reordering the names between here and RunCommand would pick the wrong group.
    for (size_t i = 0; i < plan.names.size(); ++i)
      names.AppendMenu(MF_STRING, plan.firstCommand + i, plan.names[i].c_str());
    popup->InsertPopup(plan.submenuPosition, MF_BYPOSITION, plan.submenuText.c_str(), &names);
  }
  POINT at;
  GetCursorPos(&at);
  // A popup menu whose owner is not in the foreground may stay open when the user clicks
  // elsewhere.
  SetForegroundWindow();
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

BOOL CContactList::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // A menu choice has no control handle in lParam and a zero high word. The rename box's id is
  // excluded, so its messages reach the base class. Menu ids that RunCommand does not know still
  // count as handled.
  if (lParam == 0 && HIWORD(wParam) == 0 && id != kEditId) {
    RunCommand(id);
    return TRUE;
  }
  return CTreeCtrlEx::OnCommand(wParam, lParam);
}

// The tree's part of the contact commands: its caret line, its boxes, the
// roster and the program's hooks.
class CContactList::CommandSide final : public contacts::IContactCommandSide {
 public:
  // Made for a single command and tied to the line that had the caret when the command began, even
  // if the selection changes meanwhile.
  CommandSide(CContactList& tree, HTREEITEM caret) : tree_(tree), caret_(caret) {}

  bool LoggedIn() override { return tree_.LoggedIn(); }
  bool AskYesNo(const std::string& question) override {
    return tree_.MessageBox(question.c_str(), "Zavi", MB_YESNO | MB_ICONQUESTION) == IDYES;
  }
  void Tell(const std::string& text) override { tree_.MessageBox(text.c_str(), "Zavi", MB_OK); }
  void LogoutOtherIm(const char* gateway) override {
    tree_.Host().OtherImLogout(gateway);
  }
  void DeleteGroupLine(bool recount) override {
    // The stored handle is dead after this, so ChildRosterIndexes must be called before it and not
    // after.
    tree_.DeleteItem(caret_);
    if (recount) tree_.model_.GetCounts(nullptr, nullptr);
    tree_.Invalidate();
  }
  void QuerySpace(const std::string& user) override {
    tree_.Host().QuerySpace(user);
  }
  void QueryMap(const std::string& user) override {
    tree_.Host().QueryMap(user);
  }
  void ClearNewBlog(int index) override {
    if (!tree_.roster_->IsNewBlog(index)) return;
    tree_.roster_->SetNewBlog(index, 0);
    tree_.Invalidate();
  }
  void OpenHistory(const std::string& jid, int category) override {
    // The window of the whole program, on the caret line's records.
    IChatHistory* history = neighbours::CreateChatHistory(nullptr);
    if (!history) return;
    history->SetSearchCategory(category);
    history->SetPeer(jid, 1);
    history->Reload();
  }
  void SendPresence(const std::string& jid, contacts::PresenceForm form) override {
    IContactListHost& host = tree_.Host();
    const int face = host.OwnFace();
    // Unavailable is sent as show 0 and the other forms use the own show. The picture key and
    // ignore value are filled in for the photo form alone and are 0 otherwise.
    const int show = form == contacts::PresenceForm::kUnavailable ? 0 : host.OwnShow();
    const bool photo = form == contacts::PresenceForm::kOwnShowWithPhoto;
    tree_.roster_->SendPresence(jid.c_str(), face, ikshowtype(show), nullptr,
                                photo ? host.OwnPicKey() : 0, photo ? host.OwnPicIgnore() : 0);
  }
  void AddBlacklistMember(const std::string& jid) override { tree_.roster_->AddBlacklistMember(jid.c_str()); }
  void RemoveBlacklistMember(const std::string& jid) override { tree_.roster_->RemoveBlacklistMember(jid.c_str()); }
  void Subscribe(const std::string& jid) override { tree_.roster_->Subscribe(jid.c_str(), nullptr, nullptr); }
  void Unsubscribe(const std::string& jid) override { tree_.roster_->Unsubscribe(jid.c_str()); }
  bool HasNoSubscription(const std::string& jid) override {
    const int r = tree_.roster_->Find(jid.c_str(), 0);
    // An address the roster does not list gives false, so it is not mistaken for a contact whose
    // subscription is none.
    if (r < 0) return false;
    const char* subscription = tree_.roster_->GetSubscribe(r);
    return std::string(subscription ? subscription : "") == g_subscribe_none;
  }
  void SetGroup(int index, const std::string& group) override { tree_.roster_->SetGroup(index, group.c_str()); }
  // Covers the direct lines of the group in their order on screen. A line without a roster entry
  // is reported as -1, so the receiver has to check each index.
  std::vector<int> ChildRosterIndexes() override {
    std::vector<int> indexes;
    for (HTREEITEM c = tree_.GetChildItem(caret_); c; c = tree_.GetNextSiblingItem(c))
      indexes.push_back(tree_.RosterIndexOf(c));
    return indexes;
  }
  void DeleteStranger(const std::string& jid) override {
    tree_.Host().DeleteStranger(jid);
  }
  void AddContact(const std::string& jid) override {
    tree_.Host().AddContact(jid);
  }

 private:
  CContactList& tree_;
  HTREEITEM caret_;
};

// Takes a snapshot of the caret line and the chosen names, then offers the command to
// ContactCommands. The switch below handles what that leaves, mostly commands that need the tree,
// its rename box or the chat windows.
void CContactList::RunCommand(UINT id) {
  using namespace contacts;
  HTREEITEM caret = GetSelectedItem();
  const DWORD data = caret ? DWORD(GetItemData(caret)) : 0;
  CommandLine line;
  if (caret) {
    // Without a caret the line stays marked as absent, and the cases below that need one test
    // caret themselves.
    line.present = true;
    line.data = data;
    line.rosterIndex = RosterIndexOf(caret);
    line.text = GetItemText(caret);
    line.group = model_.GroupName(caret);
    line.hasLines = ItemHasChildren(caret);
    line.jid = model_.GetItemJid(caret, false);
    line.fullJid = model_.GetItemJid(caret, true);
  }
  std::vector<std::string> names;
  for (int i = 0; i < GetNameCount(); ++i) names.push_back(GetNameAt(i));
  CommandSide side(*this, caret);
  if (ContactCommands(side).Run(id, line, names, groupNames_)) return;
  switch (id) {
    case kCmdNewGroup: {
      const std::string name = model_.MakeNewGroupName();
      HTREEITEM group = model_.AddNewGroup(name);
      BeginRename(group, 16, name.c_str());
      return;
    }
    case kCmdRenameGroup:
      // The box starts with the group's name from the model and not with the line's text, which
      // can carry a bracketed part after the name.
      if (caret) BeginRename(caret, 16, model_.GroupName(caret).c_str());
      return;
    case kCmdMessageGroup: {
      if (!caret) return;
      SelectOnly(DWORD(-1));
      for (HTREEITEM c = GetChildItem(caret); c; c = GetNextSiblingItem(c)) {
        if (!model_.IsContactItem(c, false)) continue;
        const DWORD member = DWORD(GetItemData(c));
        const std::string jid = model_.GetItemJid(c, true);
        if (jid.empty() || IsSelected(member)) continue;
        if (!AddToSelection(member)) break;  // the limit, with its warning
        // Added only after the selection took the member, which keeps the recipients in step with
        // the choice when the limit stops the loop.
        chats_.AddToCombined(CJabberID(jid.c_str()));
      }
      Invalidate();
      // Opens the window through the ordinary command, which reads the contacts just chosen, so
      // the selection must be complete by now.
      RunCommand(kCmdOpenMultiChat);
      return;
    }
    case kCmdClearChoice: ClearSelection(); return;
    case kCmdOnlineOnly:
      model_.SetOnlineOnly(!model_.IsOnlineOnly());
      // The filter is switched before the roster is loaded again, so the new lines follow the new
      // setting.
      LoadRoster();
      return;
    case kCmdOpenChat:
      if (caret) OpenLine(caret);
      return;
    case kCmdOpenMultiChat:
      chats_.OpenMulti(ChosenJids());
      return;
    case kCmdCard: {
      // Beside the main window's left edge, level with the line.
      if (!caret) return;
      CRect text;
      GetItemRect(caret, &text, TRUE);
      // Only the height is taken from the line; after the conversion to screen coordinates x is
      // replaced by the main window's left edge.
      CPoint at(0, text.top);
      ClientToScreen(&at);
      CRect top;
      GetTopLevelParent()->GetWindowRect(&top);
      at.x = top.left;
      const POINT point{at.x, at.y};
      neighbours::MainWindow().ShowContactCard(model_.GetItemJid(caret, false), &point, 1);
      return;
    }
    case kCmdRenameContact:
      if (caret) BeginRename(caret, 20, GetItemText(caret).c_str());
      return;
    case kCmdDeleteContact: {
      // The contact under the menu, or every chosen one when it is one of
      // them; ids the roster no longer lists are left out.
      auto listed = [](DWORD i, void* self) { return static_cast<XMPPRoster*>(self)->Find(i, 1) >= 0; };
      for (DWORD target : DeleteTargets(data, ChosenIds(), listed, roster_)) {
        // The index is looked up anew for each id, so the loop does not depend on indexes staying
        // put while contacts are deleted.
        const int i = roster_->Find(target, 1);
        const CJabberID* jid = roster_->GetJabberID(i);
        if (jid) Host().DeleteContact(jid->Partial());
      }
      return;
    }
    default:
      break;
  }
}
