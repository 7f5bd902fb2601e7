// BrowSelector: the pop-up grid from which the user picks an emoticon. Each
// message view owns one, created hidden, shown below its emoticon button.
// Still pictures of up to 72 emoticons (6 x 12); the cell under the mouse
// shows the animated picture in a frame, with the emoticon's tip. A click
// sends WM_USER+103 (index, 0) to the owner and hides the picker; losing the
// focus hides it too. The hover animation moves in 10 ms steps on a window
// timer of the UI thread (so the animated table needs no lock) that wakes
// only when the hovered cell changed or its picture's frame is due.
#pragma once

#include <cstdint>
#include <string>

#include "app/chat/BrowManage.h"
#include "app/chat/EmoticonGrid.h"
#include "app/ui/Wnd.h"

class BrowSelector : public CWnd {
  Q_OBJECT

 public:
  explicit BrowSelector(BrowManage* table);
  ~BrowSelector() override;

  // Keeps the owner, turns the point (owner's client coordinates) into
  // screen coordinates in place, loads the still pictures and creates the
  // hidden pop-up there.
  BOOL Create(POINT* at, CWnd* owner);
  // Hides the picker and sends the owner WM_USER+103 with the index.
  virtual void SelectEmoticon(int index);
  int HitTest(int x, int y, RECT* out = nullptr) const { return m_grid.HitTest(x, y, m_nCellsDrawn, out); }
  // The tooltip text of a tool id, with the caption convention applied.
  std::string TipText(UINT_PTR id) const;

  const EmoticonGrid& Grid() const { return m_grid; }
  int Hover() const { return m_nHover; }
  int Animated() const { return m_nAnimated; }
  int CellsDrawn() const { return m_nCellsDrawn; }
  BrowManage& OwnTable() { return m_ownTable; }
  // One 10 ms step of the hover animation.
  void TimerProc();
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

  // Colours.
  COLORREF m_crBack = RGB(255, 255, 255);
  COLORREF m_crBorder = RGB(223, 223, 223);
  COLORREF m_crHover = RGB(0, 16, 123);
  COLORREF m_crTitleText = RGB(0, 0, 0);

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnSetFocus(CWnd* oldWnd) override;
  void OnKillFocus(CWnd* newWnd) override;
  void OnTimer(UINT_PTR id) override;
  void OnShowWindow(BOOL show, UINT status) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnDestroy() override;

 private:
  void RestartTimer();
  // The timer wakes at the next step of the hover clock (10 ms of the
  // program clock), or at a given step; or rests.
  void WakeSoon();
  void ArmAt(uint64_t step);
  void RestTimer();
  // Takes the steps that passed since the last one taken, each a
  // TimerProc.
  void CatchUp(uint64_t now);
  // The timer's wake-up: the steps that passed, then the next wake-up, or
  // a rest.
  void TakeDueSteps();

  CWnd* m_pOwner = nullptr;
  RECT m_rcClient{0, 0, 0, 0};
  EmoticonGrid m_grid;
  int m_nCount = 0;
  int m_nPage = 0;
  int m_nCellsDrawn = 0;
  int m_nHover = -1;
  int m_nAnimated = -1;
  uint64_t m_lastStep = 0;             // the hover clock's step last taken
  uint64_t m_armedStep = UINT64_MAX;  // when the timer wakes (none: it rests)
  CPen m_borderPen;
  CPen m_hoverPen;
  CFont m_titleFont;
  QImage m_title;
  BrowManage* m_pTable;
  BrowManage m_ownTable;
  std::string m_tip;
};
