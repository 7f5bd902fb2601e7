/*
 * Shows the emoticons as a popup grid, still pictures from its own table and the hovered one
 * animated from the shared table, and sends the picked index to the owner. A mouse move arms the
 * timer through WakeSoon; the timer runs TakeDueSteps, which replays the passed steps through
 * TimerProc and arms the next wake-up. TimerProc invalidates and OnPaint draws. They share
 * m_nHover, the cell under the mouse, m_nAnimated, the table index last animated, and m_armedStep
 * and m_lastStep, counted in clock steps.
 */
#include "app/chat/BrowSelector.h"

#include "app/chat/EmoticonText.h"
#include "app/chat/MessageEdit.h"
#include "app/ui/PopupDismiss.h"
#include "app/ui/Skin.h"
#include "core/Text.h"
#include "platform/Clock.h"
#include <algorithm>

namespace {
constexpr UINT_PTR kHoverTimer = 1;
constexpr UINT kHoverMs = 10;
// The most steps one wake-up takes (the program was busy meanwhile).
constexpr uint64_t kMostStepsAtOnce = 1000;
// Counts whole 10 ms steps of the program clock: 12345 ms is step 1234.
uint64_t HoverStepNow() { return ProgramClock().NowMs() / kHoverMs; }
// Title pixels of this colour are left out by TransparentBlt, so the background fill shows there.
constexpr COLORREF kTitleKey = RGB(255, 0, 255);
}  // namespace

BrowSelector::BrowSelector(BrowManage* table) : m_pTable(table) {
  m_grid.cellWidth = table ? table->GetCellWidth() : 0;
  m_grid.cellHeight = table ? table->GetCellHeight() : 0;
  // OnPaint uses this count for both tables, so the still table must list the same emoticons in
  // the same order; an index beyond its slots draws nothing.
  m_nCount = table ? table->GetCount() : 0;
  m_rcClient = {0, 0, m_grid.Width(), m_grid.Height()};
}

BrowSelector::~BrowSelector() {
  if (m_hWnd) DestroyWindow();
}

BOOL BrowSelector::Create(POINT* at, CWnd* owner) {
  m_pOwner = owner;
  m_rcClient = {0, 0, m_grid.Width(), m_grid.Height()};
  // Converts the caller's own point in place. Without an owner the point is taken as screen
  // coordinates already.
  if (owner && at) owner->ClientToScreen(at);
  const std::string base = GetAppFolder() + "\\" + GetSkinFolderName() + "\\Brow";
  // The result does not stop the creation: if this table fails to load, the hovered cell is still
  // drawn from the shared one.
  m_ownTable.Load((base + "\\brow.ini").c_str(), (base + "\\Static").c_str());
  const POINT p = at ? *at : POINT{0, 0};
  const RECT rc{p.x, p.y, p.x + m_rcClient.right, p.y + m_rcClient.bottom};
  return CreateEx(WS_EX_TOOLWINDOW, nullptr, WS_POPUP, rc, nullptr, 0);
}

int BrowSelector::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  EnableToolTips(TRUE);
  m_title = LoadSkinBitmap("InfoCenter\\RevertTitle.bmp", 1);
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  m_titleFont.Create(12, 500, "宋体");
  m_borderPen.CreatePen(PS_SOLID, 1, m_crBorder);
  m_hoverPen.CreatePen(PS_SOLID, 1, m_crHover);
  // The hover animation runs while the picker is shown (OnShowWindow): the
  // picker made hidden with its chat window wakes nobody.
  if (IsWindowVisible()) RestartTimer();
  // Escape and a click outside hide it as losing the focus does.
  ui::DismissLikeAPopup(*this, [this] {
    RestTimer();
    m_nAnimated = -1;
    ShowWindow(SW_HIDE);
  });
  return 0;
}

void BrowSelector::RestartTimer() {
  RestTimer();
  // Forgetting the animated index makes the next TimerProc treat a hovered cell as new and repaint
  // the window.
  m_nAnimated = -1;
  WakeSoon();
}

// The hover animation moves in 10 ms steps on the beats of the program
// clock, but its timer wakes only when something is due: the step after
// the mouse came to another cell, and then the steps at which the hovered
// picture's frame changes. With no cell hovered, or a still picture, it
// rests until the mouse moves.
void BrowSelector::WakeSoon() {
  const uint64_t now = HoverStepNow();
  // From a rest (or a wake-up long due): no step passed.
  if (m_armedStep == UINT64_MAX || m_armedStep <= now) {
    m_lastStep = now;
    m_armedStep = UINT64_MAX;
  }
  // Only ever brings a wake-up forward. At step 500 with one armed for 507 it arms 501 and leaves
  // m_lastStep alone, so the steps already passed are still counted.
  if (now + 1 < m_armedStep) ArmAt(now + 1);
}

void BrowSelector::ArmAt(uint64_t step) {
  m_armedStep = step;
  SetTimerOnBeat(kHoverTimer, kHoverMs, step * kHoverMs);
}

void BrowSelector::RestTimer() {
  KillTimer(kHoverTimer);
  // The largest value stands for no wake-up planned; WakeSoon and OnMouseMove test for it.
  m_armedStep = UINT64_MAX;
}

// From step 500 to 507 TimerProc runs seven times. A gap of 5000 runs it 1000 times and drops the
// rest, since m_lastStep still moves to now. If the clock reads earlier than m_lastStep, nothing
// runs and m_lastStep stays.
void BrowSelector::CatchUp(uint64_t now) {
  const uint64_t steps = std::min(now > m_lastStep ? now - m_lastStep : 0, kMostStepsAtOnce);
  m_lastStep = std::max(m_lastStep, now);
  for (uint64_t i = 0; i < steps; ++i) TimerProc();
}

void BrowSelector::TakeDueSteps() {
  const uint64_t now = HoverStepNow();
  CatchUp(now);
  // With no cell hovered on a later page this is the last index of the page before, not -1, so
  // m_nHover needs its own test below.
  const int current = m_nHover + m_grid.CellsPerPage() * m_nPage;
  if (m_nAnimated != current) {
    ArmAt(now + 1);
  } else if (m_nHover == -1 || !m_pTable) {
    RestTimer();
  } else if (!m_pTable->IsLoaded(current)) {
    ArmAt(now + 1);  // the paint that shows it loads it
  } else if (const uint32_t left = m_pTable->StepsLeft(current); left > 0) {
    // Sleeps through the steps that change nothing: with 4 steps left there is one wake-up, and
    // CatchUp then replays all four.
    ArmAt(now + left);
  } else {
    // The picture is loaded but never changes frame: it is still or it failed.
    RestTimer();
  }
}

void BrowSelector::OnShowWindow(BOOL show, UINT status) {
  CWnd::OnShowWindow(show, status);
  if (show) {
    RestartTimer();
  } else {
    RestTimer();
    m_nAnimated = -1;
  }
}

void BrowSelector::OnDestroy() {
  RestTimer();
  m_nPage = 0;
  CWnd::OnDestroy();
}

void BrowSelector::OnPaint() {
  CPaintDC dc(this);
  const int w = m_rcClient.right, h = m_rcClient.bottom;
  dc.FillSolidRect(0, 0, w, h, m_crBack);
  if (!m_title.isNull()) dc.TransparentBlt(0, 0, w, m_title.height(), m_title, 0, 0, m_title.width(), m_title.height(), kTitleKey);
  CPen* old = dc.SelectObject(&m_borderPen);
  dc.MoveTo(0, 0);
  dc.LineTo(0, h - 1);
  dc.LineTo(w - 1, h - 1);
  dc.LineTo(w - 1, 0);
  dc.SelectObject(old);
  CFont* oldFont = dc.SelectObject(&m_titleFont);
  dc.SetTextColor(m_crTitleText);
  dc.SetBkMode(TRANSPARENT);
  dc.TextOut(8, 10, std::string("表情"));
  dc.SelectObject(oldFont);
  int drawn = 0;
  const int perPage = m_grid.CellsPerPage();
  for (int i = 0; i < perPage && m_nPage * perPage + i < m_nCount; ++i) {
    const RECT rc = m_grid.Cell(i);
    const int index = m_nPage * perPage + i;
    // The hovered cell takes its picture from the shared table, whose frames TimerProc advances.
    // Drawing it also loads it, which TakeDueSteps waits for.
    if (i == m_nHover) {
      if (m_pTable) m_pTable->DrawEmoticon(&dc, index, POINT{rc.left, rc.top});
      CPen* prev = dc.SelectObject(&m_hoverPen);
      dc.SelectStockObject(NULL_BRUSH);
      const int l = rc.left - m_grid.gap + 1, t = rc.top - m_grid.gap + 1;
      dc.Rectangle(l, t, l + m_grid.cellWidth + 2, t + m_grid.cellHeight + 2);
      dc.SelectObject(prev);
    } else {
      m_ownTable.DrawEmoticon(&dc, index, POINT{rc.left, rc.top});
    }
    ++drawn;
  }
  m_nCellsDrawn = drawn;
}

void BrowSelector::OnMouseMove(UINT, CPoint point) {
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  const int hover = HitTest(point.x, point.y);
  // Moves within one cell stop here, so they neither replay steps nor arm the timer again.
  if (hover == m_nHover) return;
  // The steps that passed belong to the cell left.
  if (m_armedStep != UINT64_MAX) CatchUp(HoverStepNow());
  m_nHover = hover;
  // While the picker is hidden only the hovered cell is noted; OnShowWindow starts the animation
  // later.
  if (IsWindowVisible()) WakeSoon();
}

void BrowSelector::OnLButtonDown(UINT, CPoint point) {
  const int cell = HitTest(point.x, point.y);
  // Turns the cell on the page into a table index: with 20 cells a page, cell 3 of page 1 is index
  // 23.
  if (cell >= 0) SelectEmoticon(cell + m_grid.CellsPerPage() * m_nPage);
}

void BrowSelector::SelectEmoticon(int index) {
  if (!m_pOwner || !m_pOwner->GetSafeHwnd()) return;
  // Hides before sending, because SendMessage returns only once the owner has handled the pick.
  ShowWindow(SW_HIDE);
  m_pOwner->SendMessage(WM_EMOTICON_PICKED, WPARAM(index), 0);
}

void BrowSelector::OnSetFocus(CWnd* oldWnd) {
  CWnd::OnSetFocus(oldWnd);
  RestartTimer();
}

void BrowSelector::OnKillFocus(CWnd* newWnd) {
  CWnd::OnKillFocus(newWnd);
  RestTimer();
  m_nAnimated = -1;
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  ShowWindow(SW_HIDE);
}

void BrowSelector::OnTimer(UINT_PTR id) {
  if (id == kHoverTimer) {
    TakeDueSteps();
    return;
  }
  CWnd::OnTimer(id);
}

// Takes one 10 ms step. When the mouse has gone from index 3 to 5, the first step puts 3 back to
// its first frame and repaints the window; Tick runs for 5 from the next step on.
void BrowSelector::TimerProc() {
  const int current = m_nHover + m_grid.CellsPerPage() * m_nPage;
  if (m_nAnimated != current) {
    if (m_nAnimated != -1 && m_pTable) m_pTable->ResetFrame(m_nAnimated);
    m_nAnimated = current;
    Invalidate(TRUE);
  } else if (m_nHover != -1 && m_pTable && m_pTable->Tick(current)) {
    const RECT rc = m_grid.Cell(m_nHover);
    // Wider than the cell by the gap, so the hover frame drawn around the picture is repainted
    // with it.
    const RECT dirty{rc.left - m_grid.gap + 1, rc.top - m_grid.gap + 1, rc.right + m_grid.gap + 1, rc.bottom + m_grid.gap + 1};
    InvalidateRect(&dirty, TRUE);
  }
}

INT_PTR BrowSelector::OnToolHitTest(CPoint point, TOOLINFO* info) const {
  RECT rc;
  const int cell = HitTest(point.x, point.y, &rc);
  if (cell < 0) return -1;
  // The id is the table index, not the cell, so the same cell has another id on each page and
  // TipText can look it up directly.
  const UINT_PTR id = UINT_PTR(cell + m_grid.CellsPerPage() * m_nPage);
  if (info) {
    info->hwnd = m_hWnd;
    info->uId = id;
    info->textCallback = true;
    info->rect = rc;
  }
  return INT_PTR(id);
}

std::string BrowSelector::TipText(UINT_PTR id) const {
  const char* tip = m_pTable ? m_pTable->GetTip(int(id)) : nullptr;
  return EscapeTipAmpersands(tip ? tip : "");
}

BOOL BrowSelector::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr && (hdr->code == TTN_NEEDTEXTA || hdr->code == TTN_NEEDTEXTW)) {
    auto* a = reinterpret_cast<NMTTDISPINFOA*>(lParam);
    // With this flag idFrom holds a window handle, which must not be used as a table index.
    if (a->uFlags & TTF_IDISHWND) return FALSE;
    // The text lives in the picker, as long as it needs to: no fixed buffer.
    m_tip = TipText(hdr->idFrom);
    if (hdr->code == TTN_NEEDTEXTA) {
      // Points into m_tip, so the text holds until the next request replaces it.
      a->lpszText = m_tip.data();
    } else {
      auto* w = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      w->lpszText = nullptr;
      const std::u16string wide = AnsiToWide(m_tip);
      // Cuts a long tip to the size of szText, less one place for the closing zero.
      const size_t n = std::min(wide.size(), sizeof(w->szText) / sizeof(w->szText[0]) - 1);
      std::copy(wide.begin(), wide.begin() + long(n), w->szText);
      w->szText[n] = 0;
    }
    if (result) *result = 0;
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, result);
}
