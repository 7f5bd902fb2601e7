/*
 * Paints two owner-drawn bars and keeps the numbers behind them. The progress bar's setters only
 * store totals, bytes or text; Paint reads them back through GetDisplayText and FillWidth, and the
 * timer's repaints bring new values to the screen while the animation runs. Start and Stop share
 * one stopped flag with OnCreate and OnTimer, so a bar started early still gets its timer at
 * creation. The audio bar has no timer: its value changes through Reset and SetValue, which
 * repaint at once.
 */
#include "app/uikit/Bars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/ui/Skin.h"

// ---------------------------------------------------------------- CProgressBar

CProgressBar::CProgressBar() : status_("正在连接服务器....") {
  pen_.CreatePen(PS_SOLID, 1, 0x00A918);
  font_.Create(12, FW_MEDIUM, "宋体");
}

CProgressBar::~CProgressBar() = default;

BOOL CProgressBar::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style) {
  return CWnd::Create(nullptr, style | WS_CHILD, rect, parent, id);
}

int CProgressBar::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // Covers a Start that came before the window existed: the flag is already clear, so the timer
  // begins here.
  if (!stopped_ && frameCount_ != 0) SetTimer(kTimerId, kTimerMs);
  // Paint addresses images by position, so a second creation must start from an empty list.
  images_.Clear();
  // Frames take indexes 0 to 4, the background 5 and the fill 6. Paint finds the last two as
  // frameCount_ and frameCount_ + 1, which matches this order while frameCount_ is 5.
  for (int i = 1; i <= 5; ++i)
    images_.LoadTransparent(SkinFilePath("FunctionVessel\\Progress_" + std::to_string(i) + ".bmp"),
                            0xFF00FF);
  images_.LoadTransparent(SkinFilePath("FunctionVessel\\Progress_BK.bmp"), 0xFF00FF);
  images_.LoadTransparent(SkinFilePath("FunctionVessel\\progress_cur.bmp"), 0xFF00FF);
  return 0;
}

void CProgressBar::OnDestroy() {
  KillTimer(kTimerId);
  CWnd::OnDestroy();
}

// The animation's timer runs only while the bar animates: a bar that waits
// hidden for the next page wakes nobody.
void CProgressBar::Start() {
  stopped_ = FALSE;
  frame_ = 0;
  if (frameCount_ != 0) SetTimer(kTimerId, kTimerMs);
  Invalidate();
}

void CProgressBar::Stop() {
  stopped_ = TRUE;
  frame_ = 0;
  KillTimer(kTimerId);
}

// Starts a new transfer, so the byte count returns to zero with it.
void CProgressBar::SetTotal(uint32_t total) {
  total_ = total;
  current_ = 0;
}

void CProgressBar::AddProgress(uint32_t bytes) { current_ += bytes; }

void CProgressBar::OnTimer(UINT_PTR id) {
  if (id != kTimerId) {
    CWnd::OnTimer(id);
    return;
  }
  // Keeps frame 0 in place if a tick arrives while stopped, and keeps a zero count out of the
  // modulo below. With 5 frames, 4 is followed by 0.
  if (stopped_ || frameCount_ <= 0) return;
  frame_ = (frame_ + 1) % frameCount_;
  Invalidate();
}

std::string CProgressBar::GetDisplayText() const {
  if (!showCounter_) return status_;
  char buf[64];
  // The total alone picks the unit, so both numbers share it: 512 of 2048 reads "0.5/2.0 K".
  if (total_ < 1024) {
    std::snprintf(buf, sizeof buf, "%d/%d B", int(current_), int(total_));
  } else {
    std::snprintf(buf, sizeof buf, "%.1f/%.1f K", double(current_) / 1024.0, double(total_) / 1024.0);
  }
  return buf;
}

int CProgressBar::FillWidth(int clientWidth) const {
  if (total_ == 0 || clientWidth <= 0) return 0;
  // In 64 bits and within the bar, however large the transfer.
  const uint64_t w = uint64_t(clientWidth) * current_ / total_;
  // Holds the bar full if more bytes arrive than announced. For a width of 200, 512 of 2048 gives
  // 50.
  return int(std::min<uint64_t>(w, uint64_t(clientWidth)));
}

void CProgressBar::OnPaint() { PaintBuffered(this, [this](CDC& dc) { Paint(dc); }); }

void CProgressBar::Paint(CDC& dc) {
  CRect rc;
  GetClientRect(&rc);
  const int W = rc.Width(), H = rc.Height(), T = rc.top;
  CFont* old = dc.SelectObject(&font_);
  // OnEraseBkgnd erases nothing, so this fill has to cover the whole client area.
  dc.FillSolidRect(rc, 0xFFFFFF);
  images_.Draw(&dc, frameCount_, rc, TRUE);
  if (showCounter_) {
    int w = 0, h = 0;
    images_.GetSize(frameCount_ + 1, w, h);
    const int top = T + (H - h) / 2;
    const int fill = FillWidth(W);
    if (fill > 0) images_.Draw(&dc, frameCount_ + 1, CRect(0, top, fill, top + h), TRUE);
  }
  const std::string text = GetDisplayText();
  const CSize size = dc.GetTextExtent(text);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(0);
  // Sized from the measured text and centred: with H 20 and a text 12 high it spans 4 to 16 below
  // T.
  CRect textRc(4, T + (H - size.cy) / 2, 4 + size.cx, T + (H + size.cy) / 2);
  dc.DrawText(text, &textRc, DT_SINGLELINE | DT_NOCLIP);
  int fw = 0, fh = 0;
  images_.GetSize(frame_, fw, fh);
  images_.DrawAt(&dc, frame_, W - fw - 2, T + (H - fh) / 2, TRUE);
  dc.SelectObject(old);
}

// ---------------------------------------------------------------- AudioWnd

AudioWnd::AudioWnd() = default;

AudioWnd::~AudioWnd() = default;

BOOL AudioWnd::Create(const RECT& rect, CWnd* parent) {
  return CWnd::Create(nullptr, WS_CHILD, rect, parent, kControlId);
}

int AudioWnd::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  pen_.CreatePen(PS_SOLID, 0, 0xCE9E84);
  return 0;
}

void AudioWnd::Reset() {
  maximum_ = 60;
  value_ = 60;
  Invalidate();
}

void AudioWnd::SetValue(int seconds) {
  // The lower bound keeps the fill from going negative, the upper keeps it inside the bar.
  value_ = std::clamp(seconds, 0, maximum_);
  Invalidate();
}

std::string AudioWnd::GetLabel() const {
  char buf[32];
  // Pads to two places with a space: 5 gives "0: 5", and the full value gives "0:60".
  std::snprintf(buf, sizeof buf, "0:%2d", value_);
  return buf;
}

void AudioWnd::OnPaint() {
  CPaintDC dc(this);
  Paint(dc);
}

void AudioWnd::Paint(CDC& dc) {
  CRect rc;
  GetClientRect(&rc);
  const int W = rc.Width(), H = rc.Height();
  dc.FillSolidRect(rc, 0xFFFFFF);
  // A width of 120 with 30 of 60 seconds left fills 60 pixels.
  const int fill = maximum_ > 0 ? int(std::floor(double(W) * value_ / maximum_)) : 0;
  if (fill > 0) dc.FillSolidRect(CRect(0, 0, fill, H), 0xF7D594);
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(0x634539);
  CRect text = rc;
  dc.DrawText(GetLabel(), &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  CPen* old = dc.SelectObject(&pen_);
  // Ends where it starts to close the frame; the - 1 keeps the right and bottom edges inside the
  // client area.
  const POINT border[] = {{W - 1, 0}, {W - 1, H - 1}, {0, H - 1}, {0, 0}, {W - 1, 0}};
  dc.Polyline(border, 5);
  dc.SelectObject(old);
}
