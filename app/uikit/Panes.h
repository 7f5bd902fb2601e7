// Pane containers.
//
// CStackedWndCtrl: panes stacked vertically, each a caption strip (usually a
// CRubricWnd) over a content window, exactly one open (an accordion). The
// open pane's content fills what the captions above and below it leave.
// The stack owns both windows of every pane.
//
// CWndContainers: one of several panes beside a vertical strip of picture
// tabs (the top panel's functions).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ui/ImageList.h"
#include "app/ui/Wnd.h"

constexpr UINT WM_STACK_REFRESH = WM_USER + 109;  // 0x46D

// Answers a tooltip request (TTN_NEEDTEXTA / TTN_NEEDTEXTW) of a callback
// tool with text (GBK), "&" shown as itself, cut to the buffer of size bytes
// on a character boundary.
void AnswerTooltip(NMHDR* hdr, std::string text, char* buffer, size_t size);

class CStackedWndCtrl : public CWnd {
  Q_OBJECT

 public:
  struct TDS_PANE {
    CWnd* caption = nullptr;
    CWnd* content = nullptr;
    int open = 0;
  };
  static constexpr int kCaptionHeight = 25;

  CStackedWndCtrl();
  ~CStackedWndCtrl() override;

  // Takes both windows (made with new). Every pane after the first starts
  // closed. Returns the pane's index, or -1 (with a message box) when the
  // pane cannot be added.
  int AddPane(CWnd* caption, CWnd* content);
  // The content window (null past the end); open gets its open flag.
  CWnd* GetPaneWnd(int index, int* open = nullptr) const;
  CWnd* GetPaneCaption(int index) const;
  int GetPaneCount() const { return int(panes_.size()); }
  // Places the captions and the open content in the parent's client area.
  void Layout();

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;

 private:
  BOOL OnCaptionClicked(HWND caption);
  void DestroyPanes();

  std::vector<std::unique_ptr<TDS_PANE>> panes_;
};

class CWndContainers : public CWnd {
  Q_OBJECT

 public:
  struct Tab {
    CWnd* pane = nullptr;
    int id = 0;
    int value = 0;
    std::string tip;  // GBK
    int normal = 0;
    int selected = 1;
    int hover = 2;
  };
  static constexpr int kTabHeight = 41;

  CWndContainers();
  ~CWndContainers() override;

  BOOL Create(const RECT& rect, CWnd* parent);
  using CWnd::Create;
  void SetImageList(const ImageList* list) { images_ = list; Invalidate(); }
  void AddTab(CWnd* pane, int id, int value, int normalPicture, const char* tip);
  // Hides the selected pane and shows the one of the tab with the id (an
  // unknown id leaves the selection index as it was).
  void SelectPane(int id);
  void RemoveTab(int id);
  CWnd* FindTabWindow(int id) const;
  int GetTabCount() const { return int(tabs_.size()); }
  int GetSelectedId() const;
  int GetSelectedIndex() const { return selected_; }
  int GetHotIndex() const { return hot_; }
  void SetTabText(int id, const char* text);
  // Moves the selection index one tab on or back (without showing panes).
  void StepForward();
  void StepBack();
  void SetSinglePaneMode(BOOL flag) { singlePane_ = flag; }
  // The tab at a client point, -1 for none.
  int TabFromPoint(CPoint point) const;
  int GetVisibleTabCount() const { return visibleCount_; }
  BOOL IsOverflow() const { return overflow_; }

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT type, int cx, int cy) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  bool NoStrip() const { return singlePane_ && tabs_.size() == 1; }
  void ShowPane(CWnd* pane);
  void Paint(CDC& dc);
  void DrawPicture(CDC& dc, int index, const CRect& rc);

  std::vector<Tab> tabs_;
  int selected_ = -1;
  int hot_ = -1;
  const ImageList* images_ = nullptr;
  int tabWidth_ = 35;
  int tabHeight_ = kTabHeight;
  COLORREF colors_[5] = {0xFAF0E9, 0xC1C1C1, 0xFFFFFF, 0xA05818, 0xE8D0A0};
  CPen framePen_;
  CPen whitePen_;
  CPen darkPen_;
  CPen lightPen_;
  BOOL overflow_ = FALSE;
  int visibleCount_ = 0;
  int firstVisible_ = 0;
  BOOL singlePane_ = TRUE;
  alignas(char16_t) char tipBuffer_[160] = {};
};
