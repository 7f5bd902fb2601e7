/*
 * Draws and tracks three kinds of skinned button: a single button window, a set of windowless
 * buttons painted into an owner's DC, and a title strip that can carry navigation items. In each,
 * a small state number selects the picture, so mouse handlers change the state, invalidate, and
 * leave drawing to the paint code. The two window classes report clicks to their parent by
 * synchronous messages. The windowless set handles no messages itself: its owner calls HitTest,
 * the state setters and Draw. Picture indexes depend on load order throughout, so the load lists
 * and the index arithmetic must change together.
 */
#include "app/uikit/Buttons.h"

#include <algorithm>

#include "app/ui/Skin.h"

namespace {

constexpr COLORREF kMagenta = 0xFF00FF;
constexpr COLORREF kWhite = 0xFFFFFF;

// Is the cursor over this window, in an active application?
bool CursorOver(const CWnd* wnd) {
  POINT cursor;
  GetCursorPos(&cursor);
  // GetActiveWindow gives null when the active window belongs to another application, so a
  // background window does not light up under the cursor.
  return WindowFromPoint(cursor) == wnd && GetActiveWindow() != nullptr;
}

// Left through the top or the bottom edge (not sideways)?
bool LeftVertically(CWnd* wnd) {
  POINT cursor;
  GetCursorPos(&cursor);
  wnd->ScreenToClient(&cursor);
  CRect rc;
  wnd->GetClientRect(&rc);
  // The bottom edge is exclusive: in a client area 20 high, y = 20 is already outside. A cursor
  // that is out only in x gives false.
  return cursor.y < rc.top || cursor.y >= rc.bottom;
}

}  // namespace

// Expects three consecutive images: left cap, middle, right cap. The caps keep their size at the
// two ends and the middle is stretched between them; with 5-pixel caps in a 100-pixel rectangle it
// runs from 5 to 95. Each piece is centred vertically on its own height.
void DrawSlices(CDC& dc, const ImageList& list, int left, const CRect& rc) {
  int lw = 0, lh = 0, mw = 0, mh = 0, rw = 0, rh = 0;
  list.GetSize(left, lw, lh);
  list.GetSize(left + 1, mw, mh);
  list.GetSize(left + 2, rw, rh);
  const int h = rc.Height();
  list.DrawAt(&dc, left, rc.left, rc.top + (h - lh) / 2, TRUE);
  list.DrawAt(&dc, left + 2, rc.right - rw, rc.top + (h - rh) / 2, TRUE);
  // Skips the middle when it has no size or when the caps already meet, which would give an empty
  // or reversed target.
  if (mw > 0 && mh > 0 && rc.right - rw > rc.left + lw) {
    const int top = rc.top + (h - mh) / 2;
    list.StretchDraw(&dc, left + 1, CRect(rc.left + lw, top, rc.right - rw, top + mh),
                     CRect(0, 0, mw, mh));
  }
}

// ---------------------------------------------------------------- CBtnWnd

CBtnWnd::CBtnWnd() {
  normalFont_.Create(12, FW_MEDIUM, "宋体");
  boldFont_.Create(12, FW_BOLD, "宋体");
}

CBtnWnd::~CBtnWnd() = default;

BOOL CBtnWnd::Create(CWnd* parent, const RECT& rect, const char* text, UINT message) {
  caption_ = text ? text : "";
  message_ = message;
  // The click message doubles as the control id. The window starts hidden, as WS_VISIBLE is not in
  // the style.
  return CWnd::Create(text, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect, parent, message);
}

// Keeps the pointer and hands back the previous one, so the list must stay alive for as long as
// this button paints with it.
ImageList* CBtnWnd::SetImageList(ImageList* list) {
  ImageList* prev = images_;
  images_ = list;
  Invalidate();
  return prev;
}

// Does not repaint; the new look appears with the next paint. Deselecting also drops any hover or
// pressed state left from before.
void CBtnWnd::SetSelected(BOOL flag) {
  if (bool(flag) == bool(selected_)) return;
  selected_ = flag;
  if (!flag) state_ = 0;
}

void CBtnWnd::SetChecked(BOOL flag) {
  if (selected_ || bool(flag) == bool(checked_)) return;
  checked_ = flag;
  // Being checked borrows the hover picture, state 1. A selected button ignores the call
  // altogether.
  state_ = flag ? 1 : 0;
  Invalidate();
}

// The send is synchronous: the parent's handler has finished before this returns, and it may have
// destroyed this window by then.
void CBtnWnd::SendToParent(UINT msg) {
  CWnd* parent = GetParent();
  if (parent && parent->m_hWnd) parent->SendMessage(msg, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CBtnWnd::OnMouseMove(UINT, CPoint) {
  if (selected_) return;
  if (CursorOver(this)) {
    // Also ends the pressed look: state 2 returns to 1 on the first move after the press.
    if (state_ != 1) {
      state_ = 1;
      Invalidate();
    }
    // Win32 leave tracking ends once it has fired, so it is asked for again on each move over the
    // button.
    TrackMouseLeave();
  } else if (state_ != 0) {
    state_ = 0;
    Invalidate();
  }
}

void CBtnWnd::OnMouseLeave() {
  // Only an exit through the top or bottom is reported to the parent; a sideways exit just resets
  // the look.
  if (LeftVertically(this)) SendToParent(WM_BUTTON_LEAVE);
  // The parent may have destroyed the window while handling the message above.
  if (!m_hWnd) return;
  state_ = 0;
  Invalidate();
}

void CBtnWnd::OnLButtonDown(UINT, CPoint) {
  if (selected_ || state_ == 2) return;
  state_ = 2;
  Invalidate();
}

void CBtnWnd::OnLButtonUp(UINT, CPoint) { SendToParent(message_); }

void CBtnWnd::OnLButtonDblClk(UINT, CPoint) { SendToParent(message_); }

void CBtnWnd::OnPaint() {
  CPaintDC dc(this);
  Paint(dc);
}

void CBtnWnd::Paint(CDC& dc) {
  CRect rc;
  GetClientRect(&rc);
  if (images_) {
    if (!sliced_) {
      int w = 0, h = 0;
      images_->GetSize(state_, w, h);
      images_->DrawAt(&dc, state_, rc.left + (rc.Width() - w) / 2, rc.top + (rc.Height() - h) / 2,
                      TRUE);
    } else {
      // Each look takes three images: state 0 starts at 0, 1 at 3, 2 at 6, and selected at 9
      // whatever the state. A sliced list therefore needs 12 images.
      DrawSlices(dc, *images_, selected_ ? 9 : state_ * 3, rc);
    }
  }
  if (!caption_.empty()) {
    CFont* old = dc.SelectObject(&normalFont_);
    dc.SetTextColor(selected_ ? kWhite : 0);
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(caption_, &rc, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    dc.SelectObject(old);
  }
}

// ---------------------------------------------------------------- ButtonVessel

ButtonVessel::ButtonVessel() {
  normalFont_.Create(12, FW_MEDIUM, "宋体");
  boldFont_.Create(12, FW_BOLD, "宋体");
  // The order here is left, right, middle, unlike the left, middle, right that DrawSlices expects.
  // Draw relies on it with base 0 for hover and 3 for down.
  static const char* const kSlices[] = {
      "InfoCenter\\ButtonVessel_Hover_Left.bmp", "InfoCenter\\ButtonVessel_Hover_Right.bmp",
      "InfoCenter\\ButtonVessel_Hover_Middle.bmp", "InfoCenter\\ButtonVessel_Down_Left.bmp",
      "InfoCenter\\ButtonVessel_Down_Right.bmp", "InfoCenter\\ButtonVessel_Down_Middle.bmp"};
  for (const char* name : kSlices) slices_.LoadTransparent(SkinFilePath(name), kMagenta);
}

ButtonVessel::~ButtonVessel() = default;

// The result points into buttons_, so do not keep it across AddButton. Null means the id is
// unknown.
ButtonVessel::Button* ButtonVessel::FindButton(int id) {
  for (Button& b : buttons_)
    if (b.id == id) return &b;
  return nullptr;
}

const ButtonVessel::Button* ButtonVessel::Find(int id) const {
  for (const Button& b : buttons_)
    if (b.id == id) return &b;
  return nullptr;
}

void ButtonVessel::AddButton(int id, const char* text, int left, int top, int right, int bottom,
                             int framed, int picture1, int picture2, int picture3, int bold) {
  // A known id is updated in place, so ids stay unique. It takes the new rectangle and pictures
  // and becomes visible in state 1, but keeps its old text, frame and weight.
  if (Button* b = FindButton(id)) {
    b->rect = CRect(left, top, right, bottom);
    b->picture[0] = picture1;
    b->picture[1] = picture2;
    b->picture[2] = picture3;
    b->state = 1;
    return;
  }
  Button b;
  b.text = text ? text : "";
  b.id = id;
  b.rect = CRect(left, top, right, bottom);
  b.framed = framed;
  b.picture[0] = picture1;
  b.picture[1] = picture2;
  b.picture[2] = picture3;
  b.bold = bold;
  buttons_.push_back(b);
}

// RedrawButton ignores buttons in state 0, so hiding has to invalidate while the button still
// counts as visible. Invalidation only marks the area; the paint that follows sees state 0 and
// leaves the button out. When showing, the second call does the work.
void ButtonVessel::SetEnabled(int id, BOOL flag) {
  Button* b = FindButton(id);
  if (!b) return;
  // A button being hidden is repainted away first.
  if (!flag) RedrawButton(id);
  b->state = flag ? 1 : 0;
  RedrawButton(id);
}

void ButtonVessel::SetState(int id, int state) {
  Button* b = FindButton(id);
  if (!b || b->state == state) return;
  b->state = state;
  RedrawButton(id);
}

// Moves the highlight, state 2, from the old button to the new one and returns the previous id so
// that a caller can restore it. An id without a button just clears the old highlight, though
// active_ still takes it.
int ButtonVessel::SetActive(int id) {
  const int prev = active_;
  if (id == active_) return prev;
  if (Button* old = FindButton(active_)) {
    old->state = 1;
    RedrawButton(active_);
  }
  active_ = id;
  if (Button* b = FindButton(id)) {
    b->state = 2;
    RedrawButton(id);
  }
  return prev;
}

// Hidden buttons are passed over, and where rectangles overlap the one added first wins. On a miss
// *id is left untouched; id may be null when only the yes or no matters.
BOOL ButtonVessel::HitTest(int x, int y, int* id) const {
  for (const Button& b : buttons_) {
    if (b.state == 0 || !b.rect.PtInRect(POINT{x, y})) continue;
    if (id) *id = b.id;
    return TRUE;
  }
  return FALSE;
}

BOOL ButtonVessel::GetButtonRect(int id, RECT* rc) const {
  const Button* b = Find(id);
  if (!b || !rc) return FALSE;
  CRect r = b->rect;
  // The frame in Draw reaches one pixel above and below the button, so the reported area must too,
  // or a redraw would leave its edges behind. A button from 10 to 30 reports 9 to 31.
  if (b->framed) {
    r.top -= 1;
    r.bottom += 1;
  }
  *rc = r;
  return TRUE;
}

// Changes only the stored rectangle; neither the old nor the new area is invalidated.
void ButtonVessel::SetButtonRect(int id, const RECT& rc) {
  if (Button* b = FindButton(id)) b->rect = rc;
}

void ButtonVessel::RedrawButton(int id) {
  const Button* b = Find(id);
  if (!b || b->state == 0 || !owner_ || !owner_->m_hWnd) return;
  CRect r;
  GetButtonRect(id, &r);
  owner_->InvalidateRect(&r, TRUE);
}

void ButtonVessel::Draw(CDC* dc) {
  if (!dc) return;
  for (const Button& b : buttons_) {
    if (b.state == 0) continue;
    CFont* old = dc->SelectObject(b.bold ? &boldFont_ : &normalFont_);
    dc->SetBkMode(TRANSPARENT);
    // States 1, 2 and 3 use pictures 0, 1 and 2; the clamp keeps a higher state on the last one.
    const int picture = b.picture[std::clamp(b.state, 1, 3) - 1];
    int pw = 0, ph = 0;
    if (pictures_) pictures_->GetSize(picture, pw, ph);
    const int width = b.rect.Width();
    const int height = b.rect.Height();
    int px = 0, contentRight = 0;
    CSize textSize;
    // Works out the content's extent before drawing, because the frame is sized to the content and
    // goes underneath it. With left 10, a 16-pixel picture and text 30 wide, px is 12,
    // contentRight is 60 and the frame runs from 10 to 61. Without text the picture is centred: in
    // a button 24 wide it starts at 14.
    if (!b.text.empty()) {
      px = b.rect.left + 2;
      textSize = dc->GetTextExtent(b.text);
      contentRight = px + pw + 2 + textSize.cx;
    } else {
      px = b.rect.left + (width - pw - 4) / 2 + 2;
      contentRight = px + pw;
    }
    if (b.framed && (b.state == 2 || b.state == 3)) {
      const CRect area(px - 2, b.rect.top - 1, contentRight + 1, b.rect.bottom + 1);
      const int base = b.state == 2 ? 0 : 3;
      int lw = 0, lh = 0, rw = 0, rh = 0, mw = 0, mh = 0;
      slices_.GetSize(base, lw, lh);
      slices_.GetSize(base + 1, rw, rh);
      slices_.GetSize(base + 2, mw, mh);
      slices_.DrawAt(dc, base, area.left, area.top, TRUE);
      slices_.DrawAt(dc, base + 1, area.right - rw, area.top, TRUE);
      if (area.right - rw > area.left + lw)
        slices_.Draw(dc, base + 2, CRect(area.left + lw, area.top, area.right - rw, area.bottom), TRUE);
    }
    if (pictures_) pictures_->DrawAt(dc, picture, px, b.rect.top, TRUE);
    if (!b.text.empty()) {
      dc->SetTextColor(b.state >= 2 ? hotColor_ : normalColor_);
      // Centres the text in the button's height: 20 high with text 12 high puts it 4 below the
      // top.
      const int ty = b.rect.top + (height - textSize.cy - 4) / 2 + 2;
      dc->TextOut(px + pw + 2, ty, b.text);
    }
    dc->SelectObject(old);
  }
}

// ---------------------------------------------------------------- CRubricWnd

CRubricWnd::CRubricWnd() {
  boldFont_.Create(12, FW_BOLD, "宋体");
  normalFont_.Create(12, FW_MEDIUM, "宋体");
}

CRubricWnd::~CRubricWnd() = default;

int CRubricWnd::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  struct File {
    const char* name;
    COLORREF key;
  };
  // The order fixes the indexes: 0 to 11 are four left, middle, right triples, 12 and 13 the icons
  // Paint uses in mode 0, 14 to 23 normal and hover pairs, 24 and 25 the gray pictures of the
  // first two items.
  static const File kFiles[] = {
      {"FriendBackGround_Normal_Left.bmp", kMagenta}, {"FriendBackGround_Normal_Middle.bmp", kMagenta},
      {"FriendBackGround_Normal_Right.bmp", kMagenta}, {"FriendBackGround_Hover_Left.bmp", kWhite},
      {"FriendBackGround_Hover_Middle.bmp", kWhite},  {"FriendBackGround_Hover_Right.bmp", kWhite},
      {"FriendBackGround_Down_Left.bmp", kMagenta},   {"FriendBackGround_Down_Middle.bmp", kMagenta},
      {"FriendBackGround_Down_Right.bmp", kMagenta},  {"FriendBackGround_Pick_Left.bmp", kMagenta},
      {"FriendBackGround_Pick_Middle.bmp", kMagenta}, {"FriendBackGround_Pick_Right.bmp", kMagenta},
      {"CloseShrink.bmp", kMagenta},                  {"OpenExpand.bmp", kMagenta},
      {"Back.bmp", kMagenta},                         {"BackOn.bmp", kWhite},
      {"Go.bmp", kMagenta},                           {"GoOn.bmp", kWhite},
      {"Stop.bmp", kMagenta},                         {"StopOn.bmp", kWhite},
      {"Refresh.bmp", kMagenta},                      {"RefreshOn.bmp", kWhite},
      {"Space.bmp", kMagenta},                        {"SpaceOn.bmp", kWhite},
      {"BackGray .bmp", kMagenta},                    {"GoGray.bmp", kMagenta},
  };
  images_.Clear();
  for (const File& f : kFiles)
    images_.LoadTransparent(SkinFilePath(std::string("FunctionVessel\\") + f.name), f.key);
  items_.clear();
  // Items are built only here, so mode_ and itemCount_ must be set before the window is created.
  if (mode_ == 1) {
    int w = 0, h = 0;
    // The size of the first item's picture serves for all. With pictures 16 wide, the items start
    // at 50, 69 and 88.
    images_.GetSize(14, w, h);
    int x = 50;
    for (int i = 0; i < itemCount_; ++i) {
      NavItem it;
      it.id = i;
      it.normal = 14 + 2 * i;
      it.hover = 15 + 2 * i;
      // Only the first two items have a gray picture, and they start disabled until
      // WM_RUBRIC_SETNAV enables them. Item 1, for example, uses 16, 17 and 25.
      it.disabled = i < 2 ? 24 + i : -1;
      it.state = i < 2 ? 2 : 0;
      it.rect = CRect(x, 0, x + w, h);
      x = it.rect.right + 3;
      items_.push_back(it);
    }
  }
  return 0;
}

void CRubricWnd::SetSelected(BOOL flag) {
  if (bool(flag) == bool(selected_)) return;
  selected_ = flag;
  if (!flag) state_ = 0;
}

// The window text is the only store for the caption; Paint reads it back from there.
void CRubricWnd::SetText(const char* text) {
  SetWindowText(text ? text : "");
  Invalidate();
}

LRESULT CRubricWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // A nonzero parameter disables its item: wParam goes to the first, lParam to the second. Nothing
  // is invalidated here, and the answer is 1 even when there are no items.
  if (msg == WM_RUBRIC_SETNAV) {
    if (items_.size() >= 2) {
      items_[0].state = wParam ? 2 : 0;
      items_[1].state = lParam ? 2 : 0;
    }
    return 1;
  }
  return CWnd::WindowProc(msg, wParam, lParam);
}

// Gives -1 for the gaps between items. An id equals the item's position in items_, which
// OnLButtonUp uses to index the list.
int CRubricWnd::ItemAt(CPoint point) const {
  for (const NavItem& it : items_)
    if (it.rect.PtInRect(point)) return it.id;
  return -1;
}

void CRubricWnd::OnMouseMove(UINT, CPoint point) {
  if (!selected_) {
    if (CursorOver(this)) {
      if (state_ != 1) {
        state_ = 1;
        Invalidate();
      }
      TrackMouseLeave();
      // Returning here means items light up only while the strip is selected; otherwise the strip
      // as a whole shows the hover.
      return;
    }
    if (state_ != 0) {
      state_ = 0;
      Invalidate();
    }
  }
  if (mode_ != 1) return;
  const int under = CursorOver(this) ? ItemAt(point) : -1;
  bool changed = false;
  for (NavItem& it : items_) {
    // Disabled items never take the hover state, so moving the mouse cannot enable them.
    if (it.state == 2) continue;
    if (it.id == under && it.state == 0) {
      // At most one item is under the cursor; the other branch resets the one just left. The
      // repaint is held back until the loop ends, and skipped if nothing changed.
      it.state = 1;
      changed = true;
    } else if (it.id != under && it.state == 1) {
      it.state = 0;
      changed = true;
    }
  }
  if (changed) Invalidate();
  TrackMouseLeave();
}

void CRubricWnd::OnMouseLeave() {
  bool changed = state_ != 0;
  state_ = 0;
  for (NavItem& it : items_) {
    // Touches only hovered items, so disabled ones stay disabled.
    if (it.state == 1) {
      it.state = 0;
      changed = true;
    }
  }
  if (changed) Invalidate();
}

void CRubricWnd::OnLButtonDown(UINT, CPoint) {
  // In mode 1 the strip has no pressed look, as clicks there belong to the items.
  if (selected_ || state_ == 2 || mode_ == 1) return;
  state_ = 2;
  Invalidate();
}

void CRubricWnd::OnLButtonUp(UINT, CPoint point) {
  CWnd* parent = GetParent();
  if (!parent || !parent->m_hWnd) return;
  if (mode_ == 0) {
    parent->SendMessage(WM_RUBRIC_CLICK, reinterpret_cast<WPARAM>(m_hWnd), 0);
    return;
  }
  const int id = ItemAt(point);
  // The id is checked before it is used as an index, and a disabled item sends nothing.
  if (id >= 0 && items_[size_t(id)].state != 2) parent->SendMessage(WM_RUBRIC_NAVIGATE, WPARAM(id), 0);
}

void CRubricWnd::OnLButtonDblClk(UINT, CPoint) {
  if (mode_ != 0) return;
  CWnd* parent = GetParent();
  if (parent && parent->m_hWnd)
    parent->SendMessage(WM_RUBRIC_CLICK, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

void CRubricWnd::OnPaint() { PaintBuffered(this, [this](CDC& dc) { Paint(dc); }); }

void CRubricWnd::Paint(CDC& dc) {
  CRect rc;
  GetClientRect(&rc);
  dc.FillSolidRect(rc, kWhite);
  // Uses the same layout as a sliced button: state 1 starts at image 3, and selected at 9.
  DrawSlices(dc, images_, selected_ ? 9 : state_ * 3, rc);
  dc.SetBkMode(TRANSPARENT);
  const std::string text = GetWindowTextString();
  if (mode_ == 0) {
    const int icon = selected_ ? 13 : 12;
    int w = 0, h = 0;
    images_.GetSize(icon, w, h);
    images_.DrawAt(&dc, icon, 5, (rc.Height() - h) / 2, TRUE);
    CFont* old = dc.SelectObject(selected_ ? &boldFont_ : &normalFont_);
    dc.SetTextColor(selected_ ? kWhite : 0);
    CRect t(5 + w, 0, rc.right, rc.bottom);
    dc.DrawText(text, &t, DT_SINGLELINE | DT_VCENTER);
    dc.SelectObject(old);
  } else {
    for (const NavItem& it : items_) {
      // A disabled item without a gray picture has -1 here and is not drawn at all.
      const int picture = it.state == 1 ? it.hover : it.state == 2 ? it.disabled : it.normal;
      if (picture >= 0) images_.Draw(&dc, picture, it.rect, TRUE);
    }
    CFont* old = dc.SelectObject(&boldFont_);
    dc.SetTextColor(kWhite);
    CRect t = rc;
    dc.DrawText(text, &t, DT_SINGLELINE | DT_VCENTER);
    dc.SelectObject(old);
  }
}
