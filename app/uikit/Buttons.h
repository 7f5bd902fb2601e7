// Skinned buttons and the header strip.
//
// CBtnWnd: one bitmap button window (one picture per state, or three slices
// per state). It sends its message number (also its control id) to its
// parent, with its own handle, on every left-button release and
// double-click, and 9999 when the mouse leaves it through its top or bottom
// edge.
//
// ButtonVessel: inline text-and-picture buttons that a window draws inside
// itself (the message view's toolbar); no windows of their own.
//
// CRubricWnd: the header strip: the clickable caption of a stacked pane
// (mode 0, sends 0x8840 with its handle) or a navigation bar with five
// buttons (mode 1, sends 0x8841 with the button's index: 0 back, 1 go,
// 2 stop, 3 refresh, 4 space). 0x47C enables or disables back and go.
#pragma once

#include <string>
#include <vector>

#include "app/ui/ImageList.h"
#include "app/ui/Wnd.h"

constexpr UINT WM_BUTTON_LEAVE = 9999;             // a button left through its top or bottom
constexpr UINT WM_RUBRIC_CLICK = 0x8840;           // a pane caption was clicked
constexpr UINT WM_RUBRIC_NAVIGATE = 0x8841;        // a navigation button was clicked
constexpr UINT WM_RUBRIC_SETNAV = WM_USER + 124;   // 0x47C: wParam back off, lParam go off

class CBtnWnd : public CWnd {
  Q_OBJECT

 public:
  CBtnWnd();
  ~CBtnWnd() override;

  // A child window (not visible) whose control id is the message number.
  BOOL Create(CWnd* parent, const RECT& rect, const char* text, UINT message);
  using CWnd::Create;
  // The caller's list; returns the previous one.
  ImageList* SetImageList(ImageList* list);
  void SetSlicedImages(BOOL flag) { sliced_ = flag; Invalidate(); }
  // The selected look (mouse ignored, selected image, white text). Clearing
  // it also returns the state to normal. No repaint.
  void SetSelected(BOOL flag);
  // The checked look (state 1); ignored while selected.
  void SetChecked(BOOL flag);
  BOOL IsSelected() const { return selected_; }
  BOOL IsChecked() const { return checked_; }
  int GetState() const { return state_; }
  UINT GetMessageId() const { return message_; }

 protected:
  void OnPaint() override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;

 private:
  void Paint(CDC& dc);
  void SendToParent(UINT msg);

  int state_ = 0;
  BOOL checked_ = FALSE;
  ImageList* images_ = nullptr;
  UINT message_ = 0;
  BOOL selected_ = FALSE;
  BOOL sliced_ = FALSE;
  CFont normalFont_;
  CFont boldFont_;
  std::string caption_;
};

class ButtonVessel {
 public:
  struct Button {
    std::string text;
    int id = 0;
    CRect rect;
    int framed = 0;
    int picture[3] = {0, 0, 0};  // for states 1, 2 and 3
    int state = 1;               // 0 hidden, 1 normal, 2 hot or active, 3 pressed
    int bold = 0;
  };

  ButtonVessel();
  ~ButtonVessel();

  void SetImageList(const ImageList* list) { pictures_ = list; }
  void SetOwner(CWnd* owner) { owner_ = owner; }
  // A new button in state 1; for an existing id only its rectangle and
  // pictures change (and its state returns to 1).
  void AddButton(int id, const char* text, int left, int top, int right, int bottom, int framed,
                 int picture1, int picture2, int picture3, int bold);
  // State 1 when flag is non-zero, else 0 (hidden).
  void SetEnabled(int id, BOOL flag);
  void SetState(int id, int state);
  // The previous active button returns to state 1, this one gets state 2;
  // returns the previous active id.
  int SetActive(int id);
  int GetActive() const { return active_; }
  // The first shown button at the point: 1 with its id, else 0.
  BOOL HitTest(int x, int y, int* id) const;
  // The painted rectangle (a framed button one pixel taller at the top and
  // the bottom); 0 for an unknown id.
  BOOL GetButtonRect(int id, RECT* rc) const;
  void SetButtonRect(int id, const RECT& rc);
  void RedrawButton(int id);
  void Draw(CDC* dc);
  const Button* Find(int id) const;
  int GetCount() const { return int(buttons_.size()); }

 private:
  Button* FindButton(int id);

  std::vector<Button> buttons_;
  const ImageList* pictures_ = nullptr;
  CFont normalFont_;
  CFont boldFont_;
  COLORREF normalColor_ = 0x634539;
  COLORREF hotColor_ = 0xFF0000;
  int active_ = 0;
  CWnd* owner_ = nullptr;
  BOOL mouseDown_ = FALSE;
  ImageList slices_;
};

class CRubricWnd : public CWnd {
  Q_OBJECT

 public:
  struct NavItem {
    int id = 0;
    int normal = 0;
    int hover = 0;
    int disabled = -1;
    CRect rect;
    int state = 0;  // 0 normal, 1 hover, 2 disabled
  };

  CRubricWnd();
  ~CRubricWnd() override;

  void SetSelected(BOOL flag);
  BOOL IsSelected() const { return selected_; }
  void SetText(const char* text);
  // 0 pane caption, 1 navigation bar; before the window is created.
  void SetMode(int mode) { mode_ = mode; }
  int GetMode() const { return mode_; }
  int GetState() const { return state_; }
  const std::vector<NavItem>& NavItems() const { return items_; }
  const ImageList& Images() const { return images_; }

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;

 private:
  void Paint(CDC& dc);
  int ItemAt(CPoint point) const;

  BOOL selected_ = FALSE;
  ImageList images_;
  int state_ = 0;
  CFont boldFont_;
  CFont normalFont_;
  int mode_ = 0;
  std::vector<NavItem> items_;
  int itemCount_ = 5;
};

// Draws three slices: left at the left edge and right at the right edge,
// both vertically centred and transparent, the middle stretched opaquely
// between them.
void DrawSlices(CDC& dc, const ImageList& list, int left, const CRect& rc);
