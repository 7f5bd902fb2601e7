/*
 * Reads a frame skin from an ini file and uses it to paint and run dialogs whose caption, border
 * and caption buttons lie inside their own client area. Painting picks pictures by fixed index, by
 * activation and by button state. Mouse input goes the other way: a client point becomes a hit
 * code, which is forwarded as a non-client message, changes a button state or opens the caption
 * menu. Painting and hit testing share the button geometry and the icon rectangle, so a layout
 * change must serve both. The skin and the menu host are registered from outside as plain pointers
 * and must outlive the dialogs that use them.
 */
#include "app/uikit/DialogXP.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/uikit/MenuEx.h"
#include "app/uikit/MessageBoxXP.h"
#include "core/NameBound.h"
#include "core/Text.h"
#include "platform/Profile.h"

namespace {
CDialogXPSkin* g_registered_skin = nullptr;

// The title as a caption of the width shows it, in the font selected into
// dc: whole when it fits, else its longest head that fits followed by an
// ellipsis (a conversation's title is a name, and a name may be longer
// than any caption). No glyph is narrower than a pixel, so no more than
// the first width + 1 characters are ever measured, however long the title.
std::string CaptionTitle(const CDC& dc, const std::string& title, int width) {
  // Taking at most width + 1 characters bounds the work: at width 100, a title of 5000 characters
  // is treated as its first 101. A negative width counts as 0.
  const size_t seen = GbkHeadBytes(title, size_t(std::max(width, 0)) + 1);
  // The size test comes first, so a title that was cut above is never measured whole.
  if (seen == title.size() && dc.GetTextExtent(title).cx <= width) return title;
  static const std::string kEllipsis = "…";
  std::vector<size_t> ends{0};  // the byte end of each head, by characters
  for (size_t i = 0; i < seen;) {
    // Stepping by whole characters keeps a cut from falling inside a two-byte one: one single-byte
    // and two double-byte characters give ends 0, 1, 3, 5.
    i += GbkHeadBytes(std::string_view(title).substr(i), 1);
    ends.push_back(i);
  }
  size_t lo = 0, hi = ends.size() - 1;  // the longest head that fits lies in [lo, hi]
  while (lo < hi) {
    // Rounding up is what ends the loop: with lo 0 and hi 1, rounding down would give mid 0 and lo
    // would never move. Head 0 is never tested, so when nothing fits the result is the ellipsis
    // alone.
    const size_t mid = (lo + hi + 1) / 2;
    if (dc.GetTextExtent(title.substr(0, ends[mid]) + kEllipsis).cx <= width) lo = mid;
    else hi = mid - 1;
  }
  return title.substr(0, ends[lo]) + kEllipsis;
}
}  // namespace

void SetDialogSkin(CDialogXPSkin* skin) { g_registered_skin = skin; }

// Dialogs take this address when they are constructed, so one built before a skin is registered
// keeps the empty fallback for its whole life. The fallback is never loaded: it has the default
// sizes and no pictures.
CDialogXPSkin& DialogSkin() {
  if (g_registered_skin) return *g_registered_skin;
  static CDialogXPSkin empty;
  return empty;
}

namespace {
// Wherever the skinned dialogs are, the message boxes are skinned too.
[[maybe_unused]] const bool g_skinnedBoxes = (SetMessageBoxPresenter(&ShowSkinnedMessageBox), true);
}  // namespace

namespace {

// The position in this table is the picture index that the drawing code uses as a bare number, so
// entries must not be reordered or removed. Normal, hover and down stand next to each other in
// that order because the code adds the button state (0, 1, 2) to the first of them.
const char* const kIconKeys[CDialogXPSkin::kIconCount] = {
    "MaxButtonNofocus",      "MinButtonNofocus",       "Max_Normal",
    "Max_Hover",             "Max_Down",               "Min_Normal",
    "Min_Hover",             "Min_Down",               "Close_Normal",
    "Close_Hover",           "Close_Down",             "Resume_Normal",
    "Resume_Hover",          "Resume_Down",            "Help",
    "TopLeft",               "TopMiddle",              "TopRight",
    "TopRightMid",           "TopLeftSmall",           "TopMiddleSmall",
    "TopRightSmall",         "DownLeft",               "DownRight",
    "CloseSmall_Normal",     "CloseSmall_Hover",       "CloseSmall_Down",
    "TopLeftNofocus",        "TopMiddleNofocus",       "TopRightNofocus",
    "TopRightMidNofocus",    "TopLeftSmallNofocus",    "TopMiddleSmallNofocus",
    "TopRightSmallNofocus",  "DownLeftNofocus",        "DownRightNofocus",
    "CloseButtonNofocus",    "ResumeButtonNofocus",    "CloseSmallButtonNofocus",
};

// RDW_UPDATENOW makes the repaint happen inside the call, unlike the title bar's invalidation,
// which waits for the next paint.
constexpr UINT kRedrawAll =
    RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ERASENOW | RDW_FRAME;  // 0x705
constexpr int kEdgeMargin = 10;
constexpr int kHitCaptionIcon = 5;  // the caption icon (system menu)

// Also guards StateOf, which answers with the close button's state for any code it does not know.
bool IsButtonHit(int hit) {
  return hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE || hit == HTHELP;
}

HCURSOR Arrow() { return LoadCursor(nullptr, IDC_ARROW); }

}  // namespace

// ---------------------------------------------------------------- CDialogXPSkin

const char* CDialogXPSkin::IconKey(int index) {
  return index >= 0 && index < kIconCount ? kIconKeys[index] : "";
}

CDialogXPSkin::CDialogXPSkin() : titleFontName_("宋体") {}

CDialogXPSkin::~CDialogXPSkin() { Clear(); }

// Deleting the font matters as much as resetting the numbers: GetTitleFont builds one only when
// there is none, so a font left here would keep the previous skin's height and name.
void CDialogXPSkin::Clear() {
  images_.Clear();
  titleFont_.DeleteObject();
  path_.clear();
  titleHeight_ = buttonWidth_ = buttonHeight_ = borderWidth_ = titleFontHeight_ = 26;
  titleFontName_ = "宋体";
  background_ = titleTextColor_ = focusBorder_ = normalBorder_ = buttonMask_ = 0xFFFFFF;
}

// Starts from a cleared record, so nothing of an earlier skin survives, not even when the new file
// is missing.
BOOL CDialogXPSkin::Load(const char* relativePath) {
  Clear();
  if (!relativePath) return TRUE;
  path_ = SkinFilePath(relativePath);
  const std::string file = ResolveProgramPath(path_);
  if (file.empty()) {
    // Defaults throughout; every frame image keeps its place, empty.
    for (int i = 0; i < kIconCount; ++i) images_.LoadTransparent(nullptr, buttonMask_);
    return FALSE;
  }
  const char* f = file.c_str();
  // A missing key yields 26, the same default that Clear sets.
  auto readInt = [f](const char* section, const char* key) {
    return int(GetPrivateProfileInt(section, key, 26, f));
  };
  auto readText = [f](const char* section, const char* key, const char* def, DWORD size) {
    // The buffer is filled in place and then cut to the returned length, which drops the
    // terminator and the unused tail.
    std::string buf(size, '\0');
    const DWORD n = GetPrivateProfileString(section, key, def, buf.data(), size, f);
    buf.resize(n);
    return buf;
  };
  // Key names must match the ini file letter by letter; after a respelling here, existing skin
  // files would silently fall back to 26.
  titleHeight_ = readInt("Size", "TitleHieght");
  buttonWidth_ = readInt("Size", "ButtonWidth");
  buttonHeight_ = readInt("Size", "ButtonHeight");
  borderWidth_ = readInt("Size", "BorderWidth");
  titleFontHeight_ = readInt("Font", "TitleFontHeight");
  titleFontName_ = readText("Font", "TitleFontName", "宋体", 256);
  background_ = ParseColor(readText("Color", "BackGround", "", 256).c_str());
  titleTextColor_ = ParseColor(readText("Color", "TitleTextColor", "", 256).c_str());
  focusBorder_ = ParseColor(readText("Color", "FocusBorder", "", 256).c_str());
  normalBorder_ = ParseColor(readText("Color", "NormalBorder", "", 256).c_str());
  // Must be read before the pictures, because each of them is loaded with this colour as its
  // transparent one.
  buttonMask_ = ParseColor(readText("Color", "ButtonMask", "", 256).c_str());
  for (int i = 0; i < kIconCount; ++i) {
    const std::string rel = readText("Icon", kIconKeys[i], "", 260);
    // A missing key or file still takes its index, so the others keep theirs.
    if (rel.empty()) images_.LoadTransparent(nullptr, buttonMask_);
    else images_.LoadTransparent(SkinFilePath(rel), buttonMask_);
  }
  return TRUE;
}

// Built from the height and name held at the first request and kept until Clear.
CFont* CDialogXPSkin::GetTitleFont() {
  if (titleFont_.IsNull()) {
    titleFont_.CreateFont(titleFontHeight_, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                          titleFontName_.c_str());
  }
  return &titleFont_;
}

namespace {
// Not owned and possibly null; the commands that use it check it first.
ICaptionMenuHost* g_caption_menu_host = nullptr;
}  // namespace

void SetCaptionMenuHost(ICaptionMenuHost* host) { g_caption_menu_host = host; }

// ---------------------------------------------------------------- CDialogXP

CDialogXP::CDialogXP(CDialogXPSkin* skin, UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), skin_(skin) {
  captionIcon_.LoadTransparent(SkinFilePath("Interface\\Dialog\\MinLogo.bmp"), 0xFFFFFF);
}

CDialogXP::CDialogXP(UINT templateId, CWnd* parent)
    : CDialogXP(&DialogSkin(), templateId, parent) {}

CDialogXP::~CDialogXP() = default;

void CDialogXP::SetFrameStyle(BOOL close, BOOL maximise, BOOL minimise, BOOL help, BOOL iconMenu) {
  closeButton_ = close;
  maxButton_ = maximise;
  minButton_ = minimise;
  helpButton_ = help;
  iconMenu_ = iconMenu;
}

// Works before the window exists too: the text is kept in m_strTitle and OnInitDialog applies it
// again.
void CDialogXP::SetTitle(const std::string& text) {
  SetWindowText(text);
  m_strTitle = text;
  if (m_hWnd) RedrawWindow(nullptr, nullptr, kRedrawAll);
}

void CDialogXP::SetBackgroundOverride(BOOL flag, COLORREF colour) {
  backgroundOverride_ = flag;
  backgroundColor_ = colour;
  // With neither an override nor a skin, ClientBackground would only return the colour already
  // set, so there is nothing to apply.
  if (flag || skin_) SetBackgroundColor(ClientBackground());
}

// The colour the client area is filled with; the controls fill their own
// background with it too, so labels show no patch of another shade.
COLORREF CDialogXP::ClientBackground() const {
  if (backgroundOverride_) return backgroundColor_;
  return skin_ ? skin_->GetBackground() : GetBackgroundColor();
}

void CDialogXP::SetCaptionIcon(const ImageList& list) { captionIcon_ = list; }

// With a border of 4, a title height of 26 and a client area of 300 by 200, the result is left 7,
// top 33, right 293, bottom 193. Without a skin only the 3 pixel inset remains.
void CDialogXP::GetInnerRect(RECT* rc) const {
  if (!rc) return;
  CRect c;
  GetClientRect(&c);
  const int b = skin_ ? skin_->GetBorderWidth() : 0;
  const int th = skin_ ? skin_->GetTitleHeight() : 0;
  *rc = RECT{c.left + b + 3, c.top + b + th + 3, c.right - b - 3, c.bottom - b - 3};
}

void CDialogXP::GetTitleBarRect(RECT* rc) const {
  if (!rc) return;
  CRect c;
  GetClientRect(&c);
  const int b = skin_ ? skin_->GetBorderWidth() : 0;
  const int th = skin_ ? skin_->GetTitleHeight() : 0;
  *rc = RECT{b, b, c.Width() - b, b + th};
}

BOOL CDialogXP::OnInitDialog() {
  CDialog::OnInitDialog();
  // The skin draws the caption and the frame: no system caption.
  if (skin_) ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0);
  if (skin_ || backgroundOverride_) SetBackgroundColor(ClientBackground());
  // SetTitle stores its argument back into m_strTitle and, now that the window exists, repaints it
  // at once.
  if (!m_strTitle.empty()) SetTitle(m_strTitle);
  return TRUE;
}

void CDialogXP::DoDataExchange(CDataExchange* dx) { CDialog::DoDataExchange(dx); }

void CDialogXP::LayOutTemplate(DWORD style, QRect& window, std::vector<CRect>& items) {
  // Windows that lay themselves out (sizable ones, child panes) are left
  // as they are.
  if (!skin_ || (style & WS_CHILD) || resizable_ || items.empty()) return;
  constexpr int kMargin = 10;  // 7 dialog units, the system's margin
  const int border = skin_->GetBorderWidth();
  // The union of all items decides one common shift, so their positions relative to each other
  // stay as the template has them.
  CRect bounds = items.front();
  for (const CRect& rc : items) {
    bounds.left = std::min(bounds.left, rc.left);
    bounds.top = std::min(bounds.top, rc.top);
    bounds.right = std::max(bounds.right, rc.right);
    bounds.bottom = std::max(bounds.bottom, rc.bottom);
  }
  // The shift is never negative, so items already far enough in stay put. With a border of 4, a
  // title height of 26 and items spanning (7,7) to (200,100), dx is 7 and dy is 33, giving (14,40)
  // to (207,133); a 210 by 110 window then grows to 222 by 148.
  const int dx = std::max(0, border + kMargin - int(bounds.left));
  const int dy = std::max(0, border + skin_->GetTitleHeight() + kMargin - int(bounds.top));
  for (CRect& rc : items) rc.OffsetRect(dx, dy);
  bounds.OffsetRect(dx, dy);
  // The right and bottom frames are one pixel wider than the others.
  window.setWidth(std::max(window.width(), int(bounds.right) + kMargin + border + 1));
  window.setHeight(std::max(window.height() + dy, int(bounds.bottom) + kMargin + border + 1));
}

BOOL CDialogXP::PreTranslateMessage(MSG* msg) {
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F1 && m_hWnd) {
    // Sent as a message rather than calling OnHelp, so a derived dialog can answer WM_HELP in its
    // own WindowProc. Returning TRUE ends the key's processing here.
    SendMessage(WM_HELP, 0, 0);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(msg);
}

LRESULT CDialogXP::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HELP) {
    OnHelp();
    return TRUE;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

// Returns a reference so that callers can set the state in place. Check the code with IsButtonHit
// first, since anything unknown lands on the close button.
int& CDialogXP::StateOf(int hit) {
  switch (hit) {
    case HTMINBUTTON: return minState_;
    case HTMAXBUTTON: return maxState_;
    case HTHELP: return helpState_;
    default: return closeState_;
  }
}

int CDialogXP::GetButtonState(int hit) const {
  switch (hit) {
    case HTMINBUTTON: return minState_;
    case HTMAXBUTTON: return maxState_;
    case HTHELP: return helpState_;
    case HTCLOSE: return closeState_;
    default: return 0;
  }
}

// ----- painting

BOOL CDialogXP::OnEraseBkgnd(CDC* dc) {
  // Reports the background as erased without filling it, because DrawFrame fills the whole client
  // area on each paint.
  if (skin_) return TRUE;
  return CDialog::OnEraseBkgnd(dc);
}

void CDialogXP::OnPaint() {
  if (!skin_) {
    CDialog::OnPaint();
    return;
  }
  mouseDown_ = FALSE;
  // Straight into the window: its painting is already buffered by the
  // toolkit, so a frame of its own to copy from would only cost an image
  // of the window's size, filled and copied on every paint.
  CPaintDC paint(this);
  PaintSkin(paint);
}

void CDialogXP::PaintSkin(CDC& dc) {
  if (!skin_) return;
  DrawFrame(dc);
  DrawCaption(dc);
}

void CDialogXP::DrawFrame(CDC& dc) {
  CRect c;
  GetClientRect(&c);
  const int b = skin_->GetBorderWidth();
  // The fill covers everything, so it must come before the border strips and the caption pictures.
  dc.FillSolidRect(c, ClientBackground());
  const COLORREF border = active_ ? skin_->GetFocusBorder() : skin_->GetNormalBorder();
  dc.FillSolidRect(CRect(c.left, c.top, c.left + b, c.bottom), border);
  // The right and bottom strips are border + 1 pixels wide; LayOutTemplate allows for that extra
  // pixel when it sizes the window.
  dc.FillSolidRect(CRect(c.right - b - 1, c.top, c.right, c.bottom), border);
  dc.FillSolidRect(CRect(c.left, c.top, c.right, c.top + b), border);
  dc.FillSolidRect(CRect(c.left, c.bottom - b - 1, c.right, c.bottom), border);
}

void CDialogXP::DrawCaption(CDC& dc) {
  CRect c;
  GetClientRect(&c);
  const int l = c.left, t = c.top, r = c.right, b = c.bottom;
  const int B = skin_->GetBorderWidth();
  const int TH = skin_->GetTitleHeight();
  const ImageList& L = *skin_->GetImageList();
  const bool small = IsSmall();
  int w = 0, h = 0;

  // Top-left corner.
  const int tl = small ? (active_ ? 19 : 31) : (active_ ? 15 : 27);
  L.GetSize(tl, w, h);
  L.DrawAt(&dc, tl, l, t, FALSE);
  const int xL = l + w;
  // Top-right corner.
  const int tr = small ? (active_ ? 21 : 33) : CloseOnly() ? (active_ ? 18 : 30) : (active_ ? 17 : 29);
  L.GetSize(tr, w, h);
  // The right corner ends one pixel short of the client edge, and its left side, xR, is also where
  // the middle picture and a left-aligned title stop.
  L.Draw(&dc, tr, CRect(r - 1 - w, t, r - 1, t + TH), FALSE);
  const int xR = r - 1 - w;
  // Top middle, stretched between the corners.
  const int tm = small ? (active_ ? 20 : 32) : (active_ ? 16 : 28);
  L.GetSize(tm, w, h);
  // An empty picture has no source area to stretch, so it is skipped.
  if (w > 0 && h > 0) L.StretchDraw(&dc, tm, CRect(xL, t, xR, t + TH), CRect(0, 0, w, h));
  // Bottom corners.
  const int bl = active_ ? 22 : 34;
  L.GetSize(bl, w, h);
  L.Draw(&dc, bl, CRect(l, b - h - 1, l + w, b), FALSE);
  const int br = active_ ? 23 : 35;
  L.GetSize(br, w, h);
  L.Draw(&dc, br, CRect(r - 1 - w, b - h - 1, r - 1, b), FALSE);

  // HitTestCaption builds the same rectangle for ButtonRect; if one changes alone, buttons react
  // beside where they are drawn.
  const CRect titleBar(l + B, t + B, r - B, t + B + TH);
  // Caption icon.
  const int ix = (TH - 16) / 2;
  if (showIcon_) {
    const int iy = t + B + ix;
    // Hit testing reads this rectangle, so the icon answers clicks only once it has been painted.
    iconRect_ = CRect(ix, iy, ix + 16, iy + 16);
    captionIcon_.Draw(&dc, 0, iconRect_, TRUE);
  }
  // Title: cut with an ellipsis at the caption's width; every "&" shows
  // as itself.
  CFont* old = dc.SelectObject(skin_->GetTitleFont());
  dc.SetBkMode(TRANSPARENT);
  const bool centred = !closeButton_ && !small;
  CRect rc = centred ? CRect(xR + 15, t + B, r - B, t + B + 25) : CRect(ix + 18, t + B, xR, t + B + TH);
  // The title font must already be selected, since the text is measured in it.
  std::string title = CaptionTitle(dc, m_strTitle, rc.Width());
  // Done after the cut: doubling first would make the title measure wider and could let the cut
  // split a pair, leaving a single "&" that DrawText takes as a prefix.
  ReplaceAll(title, "&", "\r&&");
  if (centred) {
    dc.SetTextColor(0xFFFFFF);
    dc.DrawText(title, &rc, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  } else {
    dc.SetTextColor(skin_->GetTitleTextColor());
    dc.DrawText(title, &rc, DT_SINGLELINE | DT_VCENTER);
  }
  dc.SelectObject(old);
  DrawCaptionButtons(dc, titleBar);
}

// Painting and hit testing both get button positions here, with R as the title bar inside the
// border. Without a skin, or for a button that is not shown, the result is an empty rectangle that
// contains no point.
CRect CDialogXP::ButtonRect(int hit, const CRect& R) const {
  if (!skin_) return CRect();
  const int TH = skin_->GetTitleHeight();
  const int BW = skin_->GetButtonWidth();
  const int BH = skin_->GetButtonHeight();
  int top, bottom;
  if (IsSmall()) {
    top = R.top + (TH - BH) / 2;
    bottom = top + BH;
  } else {
    bottom = R.bottom - 15;
    top = bottom - BH;
  }
  if (hit == HTCLOSE) {
    if (!closeButton_) return CRect();
    return IsSmall() ? CRect(R.right - BW - 5, top, R.right - 5, bottom)
                     : CRect(R.right - BW - 3, top, R.right - 3, bottom);
  }
  // Slots count from the right, and slot 1 belongs to the close button when there is one. With
  // R.right 296 and a button width of 26, maximise starts at 296 - 29 * 2 = 238 and minimise at
  // 209; without a close button maximise moves to 267.
  int slot = closeButton_ ? 2 : 1;
  const int order[] = {HTMAXBUTTON, HTMINBUTTON, HTHELP};
  const BOOL shown[] = {maxButton_, minButton_, helpButton_};
  for (int i = 0; i < 3; ++i) {
    // A hidden button uses up no slot, so the ones after it close the gap.
    if (!shown[i]) continue;
    if (order[i] == hit) {
      const int left = R.right - (BW + 3) * slot;
      return CRect(left, top, left + BW, bottom);
    }
    ++slot;
  }
  return CRect();
}

void CDialogXP::DrawCaptionButtons(CDC& dc, const CRect& R) {
  const ImageList& L = *skin_->GetImageList();
  const bool small = IsSmall();
  if (closeButton_) {
    // The state is an offset from the normal picture: an active dialog with the close button
    // hovered draws 8 + 1 = 9, or 24 + 1 = 25 in the small style. An inactive dialog has one
    // picture per button, whatever its state.
    const int image = small ? (active_ ? 24 + closeState_ : 38) : (active_ ? 8 + closeState_ : 36);
    L.Draw(&dc, image, ButtonRect(HTCLOSE, R), TRUE);
  }
  if (maxButton_) {
    // A maximised window shows the restore pictures instead, so pressed is 11 + 2 = 13 there and 2
    // + 2 = 4 otherwise.
    const int image = IsZoomed() ? (active_ ? 11 + maxState_ : 37) : (active_ ? 2 + maxState_ : 0);
    L.Draw(&dc, image, ButtonRect(HTMAXBUTTON, R), TRUE);
  }
  if (minButton_) L.Draw(&dc, active_ ? 5 + minState_ : 1, ButtonRect(HTMINBUTTON, R), TRUE);
  // Help has a single picture, so its state is tracked but does not change what is drawn.
  if (helpButton_) L.Draw(&dc, 14, ButtonRect(HTHELP, R), TRUE);
}

// ----- hit testing and the mouse

int CDialogXP::HitTestCaption(int x, int y) const {
  if (!skin_) return HTCLIENT;
  CRect c;
  GetClientRect(&c);
  const int B = skin_->GetBorderWidth();
  const int TH = skin_->GetTitleHeight();
  const int BW = skin_->GetButtonWidth();
  // Keeps at least 3 pixels outside the caption, so the top edge can still be grabbed when the
  // skin's border is thinner.
  const int B2 = std::max(B, 3);
  const CRect T(c.left + B2, c.top + B2, c.right - B2, c.top + B + TH);
  const POINT p{x, y};
  if (!T.PtInRect(p)) {
    if (IsZoomed() || captionStyle_ != kCaptionNormal) return HTCLIENT;
    // Corners win over sides: in a 300 by 200 client area, (5,195) is near the bottom and the left
    // and gives HTBOTTOMLEFT, while (5,100) gives HTLEFT.
    const bool nearLeft = std::abs(x - c.left) < kEdgeMargin;
    const bool nearRight = std::abs(c.right - x) < kEdgeMargin;
    if (std::abs(y - c.top) < kEdgeMargin) return nearLeft ? HTTOPLEFT : nearRight ? HTTOPRIGHT : HTTOP;
    if (std::abs(c.bottom - y) < kEdgeMargin)
      return nearLeft ? HTBOTTOMLEFT : nearRight ? HTBOTTOMRIGHT : HTBOTTOM;
    if (nearLeft) return HTLEFT;
    if (nearRight) return HTRIGHT;
    return HTCLIENT;
  }
  const CRect R(c.left + B, c.top + B, c.right - B, c.top + B + TH);
  if (closeButton_) {
    // Three pixels wider than painted.
    CRect close = ButtonRect(HTCLOSE, R);
    close.left = IsSmall() ? T.right - BW - 5 : T.right - BW - 3;
    close.right = IsSmall() ? T.right - 5 : T.right;
    if (close.PtInRect(p)) return HTCLOSE;
  }
  // Buttons are tested before the icon and the plain caption because they lie on top of it.
  for (int hit : {HTMAXBUTTON, HTMINBUTTON, HTHELP})
    if (ButtonRect(hit, R).PtInRect(p)) return hit;
  if (showIcon_ && iconRect_.PtInRect(p)) return kHitCaptionIcon;
  return HTCAPTION;
}

// Passes on only caption and edge hits, so presses on caption buttons stay with the dialog's own
// button handling.
void CDialogXP::ForwardNcMessage(int hit, UINT message, int x, int y) {
  // A move or size that started keeps its code until the button is
  // released, as the system's move loop does; the mouse stays with the
  // dialog meanwhile, even where the cursor runs ahead of the frame.
  if (ncDrag_ && message != WM_NCLBUTTONDOWN) {
    // The high bit of GetKeyState says the left button is down now. If it is not, even a mouse
    // move is turned into a button-up, so a drag whose release never arrived still ends.
    const bool held = (GetKeyState(0x01) & 0x8000) != 0;
    PostMessage(held ? message : WM_NCLBUTTONUP, WPARAM(ncDrag_), MAKELPARAM(x, y));
    if (message == WM_NCLBUTTONUP || !held) EndNcDrag();
    return;
  }
  // The eight edge and corner codes are consecutive, 10 to 17, so a range test covers them.
  const bool edge = hit >= HTLEFT && hit <= HTBOTTOMRIGHT;
  if ((hit == HTCAPTION && movable_) || (edge && resizable_ && movable_)) {
    PostMessage(message, WPARAM(hit), MAKELPARAM(x, y));
    if (message == WM_NCLBUTTONDOWN) {
      ncDrag_ = hit;
      // Takes the capture only when nobody holds it.
      if (!GetCapture()) SetCapture();
    }
  }
}

void CDialogXP::EndNcDrag() {
  ncDrag_ = 0;
  // Releases only a capture held by this dialog, so another window's is left alone.
  if (GetCapture() == this) ReleaseCapture();
}

void CDialogXP::OnCaptureChanged(CWnd* newCapture) {
  // Losing the capture ends the drag, since later moves may no longer arrive here.
  ncDrag_ = 0;
  CDialog::OnCaptureChanged(newCapture);
}

void CDialogXP::UpdateCursor(int hit) {
  if (!resizable_) return;
  int id = 0;
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: id = IDC_SIZEWE; break;
    case HTTOP:
    case HTBOTTOM: id = IDC_SIZENS; break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: id = IDC_SIZENWSE; break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: id = IDC_SIZENESW; break;
    default: break;
  }
  if (id) {
    // A sizing cursor replaces only the plain arrow, so a cursor set by someone else is kept over
    // an edge.
    if (movable_ && GetCursor() == Arrow()) SetCursor(LoadCursor(nullptr, id));
  } else if (GetCursor() != Arrow()) {
    SetCursor(Arrow());
  }
}

void CDialogXP::RepaintTitleBar() {
  CRect r;
  GetTitleBarRect(&r);
  InvalidateRect(&r, TRUE);
}

void CDialogXP::OnLButtonDown(UINT flags, CPoint point) {
  if (!skin_) {
    CDialog::OnLButtonDown(flags, point);
    return;
  }
  const int hit = HitTestCaption(point.x, point.y);
  ForwardNcMessage(hit, WM_NCLBUTTONDOWN, point.x, point.y);
  UpdateCursor(hit);
  mouseDown_ = TRUE;
  bool changed = false;
  if (hit == kHitCaptionIcon) {
    if (iconMenu_) OpenCaptionMenu();
  } else if (IsButtonHit(hit)) {
    // The press is only remembered here; the command runs on release, and only over the same
    // button.
    pressed_ = hit;
    StateOf(hit) = 2;
    changed = true;
  } else if (pressed_ != -1) {
    pressed_ = -1;
    closeState_ = maxState_ = minState_ = helpState_ = 0;
    changed = true;
  }
  if (changed && m_hWnd) RepaintTitleBar();
  CDialog::OnLButtonDown(flags, point);
}

void CDialogXP::OnMouseMove(UINT flags, CPoint point) {
  if (!skin_) {
    CDialog::OnMouseMove(flags, point);
    return;
  }
  const int hit = HitTestCaption(point.x, point.y);
  ForwardNcMessage(hit, WM_NCMOUSEMOVE, point.x, point.y);
  UpdateCursor(hit);
  bool changed = false;
  if (IsButtonHit(hit)) {
    int& state = StateOf(hit);
    if (!mouseDown_) {
      if (state != 1) {
        closeState_ = maxState_ = minState_ = helpState_ = 0;
        state = 1;
        changed = true;
      }
    } else if (pressed_ == hit) {
      if (state != 2) {
        state = 2;
        changed = true;
      }
    } else if (pressed_ != -1) {
      // Dragging a press onto another button cancels it, so a release there triggers nothing.
      pressed_ = -1;
      closeState_ = maxState_ = minState_ = helpState_ = 0;
      changed = true;
    }
  } else {
    // Off the buttons both hover and press are dropped, so coming back before the release does not
    // revive the press.
    pressed_ = -1;
    closeState_ = maxState_ = minState_ = helpState_ = 0;
    changed = true;
  }
  if (changed) RepaintTitleBar();
  CDialog::OnMouseMove(flags, point);
}

void CDialogXP::OnLButtonUp(UINT flags, CPoint point) {
  if (!skin_) {
    CDialog::OnLButtonUp(flags, point);
    return;
  }
  const int hit = HitTestCaption(point.x, point.y);
  ForwardNcMessage(hit, WM_NCLBUTTONUP, point.x, point.y);
  UpdateCursor(HTCLIENT);
  bool repaint = false;
  int act = 0;
  if (IsButtonHit(hit) && hit == pressed_) {
    StateOf(hit) = 0;
    pressed_ = -1;
    // The command is noted now and sent last, after states and the repaint are settled, because
    // sending it may close the dialog.
    act = hit;
    repaint = true;
  } else if (!IsButtonHit(hit) && pressed_ != -1) {
    pressed_ = -1;
    closeState_ = maxState_ = minState_ = helpState_ = 0;
    repaint = true;
  }
  mouseDown_ = FALSE;
  if (repaint) RepaintTitleBar();
  const LPARAM at = MAKELPARAM(point.x, point.y);
  switch (act) {
    case HTMINBUTTON: SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, at); break;
    case HTMAXBUTTON: SendMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, at); break;
    case HTHELP: SendMessage(WM_SYSCOMMAND, SC_CONTEXTHELP, at); break;
    case HTCLOSE: SendMessage(WM_CLOSE, 0, 0); break;
    default: break;
  }
  // A synchronous WM_CLOSE may have destroyed the window by now, hence the check.
  if (m_hWnd) CDialog::OnLButtonUp(flags, point);
}

void CDialogXP::OnLButtonDblClk(UINT flags, CPoint point) {
  // Double-clicks on buttons, the icon or an edge have other hit codes and do not toggle the size.
  if (skin_ && maxButton_ && movable_ && HitTestCaption(point.x, point.y) == HTCAPTION)
    SendMessage(WM_SYSCOMMAND, IsZoomed() ? SC_RESTORE : SC_MAXIMIZE, 0);
  if (m_hWnd) CDialog::OnLButtonDblClk(flags, point);
}

// ----- shape, activation, size

void CDialogXP::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (!skin_ || !m_hWnd) return;
  // A minimised window keeps its region, as the reported size is not that of the restored window.
  if (type == SIZE_MINIMIZED) {
    RedrawWindow(nullptr, nullptr, kRedrawAll);
    return;
  }
  // The window is frameless here: its rectangle is the client rectangle,
  // and there is no system frame for the sizing-frame inset to leave out.
  CRgn region;
  region.CreateRoundRectRgn(0, 0, cx, cy, 9, 9);
  // Only a top-level window gets rounded corners; a dialog used as a child pane stays rectangular.
  if (isWindow()) SetWindowRgn(&region, TRUE);
  Invalidate(TRUE);
  UpdateWindow();
}

void CDialogXP::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CDialog::OnActivate(state, other, minimized);
  // Activation by click and by other means both count as active; the flag selects the border
  // colour and the picture set.
  active_ = state != WA_INACTIVE;
  if (m_hWnd) RedrawWindow(nullptr, nullptr, kRedrawAll);
}

void CDialogXP::OnGetMinMaxInfo(MINMAXINFO* info) {
  CDialog::OnGetMinMaxInfo(info);
  if (!info) return;
  // Limits a maximised window to the work area, so it does not cover the taskbar.
  const CRect wa = GetWorkArea();
  info->ptMaxPosition = POINT{wa.left, wa.top};
  info->ptMaxSize = POINT{wa.Width(), wa.Height()};
}

// ----- the caption menu

void CDialogXP::OpenCaptionMenu() {
  CMenuEx menu;
  if (!menu.LoadMenu(kCaptionMenu)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  POINT p;
  GetCursorPos(&p);
  // The dialog is passed as the owner, so the chosen command arrives in its OnCommand.
  popup->TrackPopupMenu(TPM_LEFTALIGN, p.x, p.y, this);
}

BOOL CDialogXP::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Menu commands have a zero high word and no control handle in lParam; control notifications
  // carry the handle and go to the base class.
  if (HIWORD(wParam) == 0 && lParam == 0) {
    switch (LOWORD(wParam)) {
      case kCmdHomePage: OnHomePage(); return TRUE;
      case kCmdHelp: OnHelp(); return TRUE;
      case kCmdAbout: OnAbout(); return TRUE;
      case kCmdExit: OnExit(); return TRUE;
      default: break;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CDialogXP::OnHomePage() {
  ICaptionMenuHost* host = g_caption_menu_host;
  // The browser is the fallback, used when there is no host or the host answers false.
  if (host && host->OpenHomePage()) return;
  OpenWebPageInBrowser(host ? host->PublicWebSite() : std::string("http://127.0.0.1/"));
}

void CDialogXP::OnHelp() { HtmlHelp(nullptr, GetAppFolder() + "\\zavi.chm", HH_DISPLAY_TOPIC, 0); }

void CDialogXP::OnAbout() {
  if (g_caption_menu_host) g_caption_menu_host->ShowAbout(this);
}

// Takes the same way as the close button, so a derived dialog that handles WM_CLOSE covers both.
void CDialogXP::OnExit() { SendMessage(WM_CLOSE, 0, 0); }
