// CTreeCtrl: the tree control as a window. The model (TreeModel.h) holds the
// items and their geometry; this class paints them, turns mouse, wheel and
// keys into the control's behaviour and sends its notifications:
//
// - a left press on an item's button column toggles it (TVN_ITEMEXPANDING,
//   TVN_ITEMEXPANDED); a press on an item and a move of more than 4 pixels
//   with the button held sends TVN_BEGINDRAG (unless TVS_DISABLEDRAGDROP);
//   otherwise the release sends NM_CLICK and, when the parent answers 0 and
//   the press was on an item's icon or label, selects it (TVC_BYMOUSE);
// - a double-click sends NM_DBLCLK; answered 0 over an item it toggles it;
// - a right click sends NM_RCLICK on release, and WM_CONTEXTMENU to the
//   parent when that is answered 0;
// - keys send TVN_KEYDOWN, then move the caret (TreeModel::HandleKeyDown);
//   Return sends NM_RETURN;
// - typed characters move the caret (TVC_BYKEYBOARD) to the next shown item
//   whose text begins with them (ListSearch.h's TypeAhead over the rows): a
//   pause starts a new search, the same letter again steps to the next item
//   with that letter;
// - the wheel scrolls three rows a notch; a vertical scroll bar shows while
//   rows are hidden (unless TVS_NOSCROLL), and the client rectangle that
//   GetClientRect gives here leaves it out. The model's changes repaint the
//   window and set the scroll bar once for a run of them (posted to the UI
//   thread's loop), so that a load of many items counts the rows once, not
//   once an item; GetClientRect and painting set the scroll bar first when
//   it is due.
//
// Notifications go first to the tree itself (OnReflectedNotify, where a
// derived tree handles its own NM_CLICK, NM_DBLCLK, TVN_BEGINDRAG...: the
// reflected notifications of MFC); what it does not take goes to the parent
// as WM_NOTIFY (wParam = control id, lParam = the NMHDR-headed record).
#pragma once

#include <QImage>

#include "app/ui/Wnd.h"
#include "app/ui/ListSearch.h"
#include "app/uikit/TreeModel.h"

class QScrollBar;
class CImageList;

struct NMTREEVIEW {
  NMHDR hdr;
  UINT action;
  TVITEM itemOld;
  TVITEM itemNew;
  POINT ptDrag;
};

struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

class CTreeCtrl : public CWnd, public TreeModel {
  Q_OBJECT

 public:
  CTreeCtrl();
  ~CTreeCtrl() override;

  // Creates the control as a child window (style: WS_* | TVS_*).
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  using CWnd::Create;

  // The control's image lists (TVSIL_NORMAL, TVSIL_STATE); not owned.
  // Returns the previous list of that kind.
  CImageList* SetImageList(CImageList* list, int kind);
  CImageList* GetImageList(int kind) const;

  // The client rectangle without the scroll bar.
  void GetClientRect(RECT* rc) const;

  // A picture of the item's row (image and text) for dragging; null image
  // for no item.
  QImage CreateDragImage(HTREEITEM item);

  // The tree's own handling of its notifications; TRUE keeps the
  // notification from the parent (result is the answer).
  virtual BOOL OnReflectedNotify(NMHDR* hdr, LRESULT* result);

  // Background colour of the default painting.
  void SetBkColor(COLORREF c) { bkColor_ = c; Invalidate(); }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnRButtonDown(UINT flags, CPoint point) override;
  void OnRButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
  void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  // The control asks its parent for the context menu itself (OnRButtonUp).
  void mouseReleaseEvent(QMouseEvent* e) override;

  // The default painting of one row (derived trees paint themselves).
  virtual void DrawDefaultItem(CDC& dc, HTREEITEM item);

  // TreeModel hooks.
  LRESULT OnTreeEvent(TreeEvent& event) override;
  DWORD TreeStyle() const override { return GetStyle(); }
  SIZE TreeClientSize() const override;
  int MeasureItemText(const std::string& text, bool bold) const override;
  int TreeFontHeight() const override;
  SIZE TreeImageSize() const override;
  void OnTreeChanged(const RECT* rc) override;

  // Sends a notification record (its hdr is filled here).
  LRESULT SendNotify(NMHDR* hdr, UINT code);
  void SyncScrollBar();

  CImageList* normalList_ = nullptr;
  CImageList* stateList_ = nullptr;
  COLORREF bkColor_ = 0xFFFFFF;
  QScrollBar* vscroll_ = nullptr;
  bool syncingScroll_ = false;
  // The rows changed since the scroll bar was last set.
  bool scrollSyncDue_ = false;
  // The repaint and scroll-bar setting of the changes is posted.
  bool changeQueued_ = false;

  // A left or right press waiting for its release (or a drag).
  struct Press {
    bool active = false;
    HTREEITEM item = nullptr;
    UINT flags = 0;
    CPoint point;
    bool captured = false;
  };
  Press left_, right_;
  TypeAhead typeAhead_;
};
