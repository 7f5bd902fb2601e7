// CTreeCtrlEx: the owner-drawn tree of the contact, room, member and service
// lists. It paints every visible line itself through virtual hooks, so a
// derived tree overrides only what it draws differently, and adds:
// - a multi-selection of item data values (at most 20, the recipient limit)
//   beside the caret line, with check images;
// - a hot item, a list of names, tooltips with the line's text;
// - in-place renaming with a length limit in characters (CTreeEdit, id 1000);
// - recursive sorting through CompareItems;
// - drag and drop with a drag image, auto-scroll near the edges (timer 1001)
//   and auto-expand of a group hovered for 100 ms (timer 1).
//
// Painting, for each visible line: DrawSelection (multi-selected lines below
// the top level), DrawItemExtra, DrawItemImage, DrawClientIcon, then the
// rectangle's left moves 4 pixels right and its right edge leaves room for
// the client icon, DrawDistanceIcon, DrawItemText. The rectangle handed to
// the hooks is the line's text rectangle with its right edge at the client
// right less 3 (less the icons already drawn).
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/Controls.h"
#include "app/ui/ImageList.h"
#include "app/uikit/TreeCtrl.h"

class CTreeCtrlEx;

// The in-place editor of CTreeCtrlEx.
class CTreeEdit : public CEdit {
  Q_OBJECT

 public:
  explicit CTreeEdit(CTreeCtrlEx* tree) : tree_(tree) {}
  // Return with nothing selected gives the focus back to the tree (which
  // ends the rename) and is consumed; with a selection the selection is
  // deleted and the key goes on.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnShowWindow(BOOL show, UINT status) override;

 private:
  CTreeCtrlEx* tree_;
};

// What the drawing hooks are given.
struct TreeDrawContext {
  CDC* dc = nullptr;
  CImageList* images = nullptr;  // the drawing image list
  int imageWidth = 0;            // size of its image 0
  int imageHeight = 0;
  // The check image when exactly one value is multi-selected, else the
  // multi-check image; -1 without a drawing image list.
  int checkImage = -1;
  // The line.
  HTREEITEM item = nullptr;
  UINT state = 0;
  DWORD_PTR data = 0;
  BOOL selected = FALSE;    // its data is in the multi-selection
  BOOL topLevel = FALSE;
  BOOL nameListed = FALSE;  // data 8 or 10 and the name list holds its text + "@mur"
};

class CTreeCtrlEx : public CTreeCtrl {
  Q_OBJECT

 public:
  // The most values the multi-selection holds (one message's recipients).
  static constexpr int kRecipientLimit = 20;
  static constexpr UINT kEditId = 1000;
  static constexpr UINT kHoverTimer = 1;
  static constexpr UINT kScrollTimer = 1001;

  CTreeCtrlEx();
  ~CTreeCtrlEx() override;

  // Kind 0: the control reserves 18 x 18 pictures (a blank list of its own,
  // made once) and list becomes the drawing image list of the hooks. Other
  // kinds set the control's own list of that kind.
  CImageList* SetImageList(CImageList* list, int kind);
  CImageList* GetDrawingImageList() const { return images_; }

  // ----- multi-selection of item data values -----
  // 0 when present already; at the limit a warning box and 0; else 1.
  BOOL AddToSelection(DWORD data);
  void Deselect(DWORD data);
  // Empties the selection and adds data unless it is -1 (no repaint).
  void SelectOnly(DWORD data);
  void ClearSelection();
  BOOL IsSelected(DWORD data) const;
  BOOL IsLastSelected(DWORD data) const;
  int GetSelectedCount() const { return int(selection_.size()); }
  DWORD GetSelectedAt(int index) const;
  // Chooses the line's data as a click with the keys of flags would: plain,
  // the line alone; MK_CONTROL, toggles it; MK_SHIFT, adds every line below
  // the top level from the last chosen one to this one (stopping at the
  // limit). Returns FALSE when nothing changed.
  BOOL SelectWithKeys(HTREEITEM item, UINT flags);

  void SetCheckImages(int check, int multiCheck);
  void GetCheckImages(int& check, int& multiCheck) const;

  // ----- hot item (item data) -----
  void SetHotItem(int data);
  void ClearHotItem();
  int GetHotItem() const { return hot_; }

  // Sorts the children of every item below parent (deepest first), then the
  // parent's own, with CompareItems; null means the root.
  void SortAll(HTREEITEM parent = nullptr);
  // A copy of the item (text, images, state and data) under newParent.
  HTREEITEM CopyItem(HTREEITEM item, HTREEITEM newParent, HTREEITEM after = TVI_LAST);
  // The item rectangle with its left edge at the first root item's.
  BOOL GetRowRect(HTREEITEM item, RECT* rc, BOOL textOnly) const;
  // With flags: the control's hit test. Without: the first visible line
  // whose row (widened to the left by the drawing image width, to the client
  // right less 3) holds the point.
  HTREEITEM HitTestRow(int x, int y, UINT* flags = nullptr) const;

  // ----- renaming -----
  void BeginRename(HTREEITEM item, int limit, const char* text = nullptr);
  BOOL IsEditFocused() const;
  // Empties and hides the editor without asking OnEndRename.
  void HideEdit();
  CTreeEdit* GetEdit() const { return edit_.get(); }
  HTREEITEM GetEditItem() const { return editItem_; }

  // ----- names -----
  BOOL AddName(const std::string& name);
  BOOL HasName(const std::string& name) const;
  void RemoveName(const std::string& name);
  void ResetNames(const char* name);
  int GetNameCount() const { return int(names_.size()); }
  std::string GetNameAt(int index) const;

  // ----- look -----
  void SetFrame(BOOL frame) { frame_ = frame; Invalidate(); }
  COLORREF GetColorA() const { return colorA_; }
  COLORREF GetSelectionColor() const { return selectionColor_; }
  void SetSelectionColor(COLORREF c) { selectionColor_ = c; }
  CFont* GetEditFont() { return &font_; }

  // ----- dragging (state, for derived trees and tests) -----
  BOOL IsDragging() const { return dragging_; }
  HTREEITEM GetDragItem() const { return dragItem_; }
  HTREEITEM GetDropTarget() const { return dropTarget_; }

  // The hooks (derived trees override what they need).
  virtual int CompareItems(DWORD_PTR data1, DWORD_PTR data2);
  // Text is null when empty; non-zero accepts the new name.
  virtual BOOL OnEndRename(HTREEITEM item, const char* text);
  virtual void DrawBackground(CDC* dc);
  virtual void DrawSelection(TreeDrawContext& ctx, const CRect& rect);
  virtual void DrawItemExtra(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item);
  virtual void DrawItemState(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item);
  virtual void DrawItemImage(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item);
  virtual void DrawDistanceIcon(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item, int& width);
  virtual void DrawClientIcon(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item, int& width);
  virtual void DrawGroupCount(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item, int& width);
  virtual void DrawItemText(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item);
  virtual BOOL CanDrag(HTREEITEM item);
  // May replace target.
  virtual BOOL CanDrop(HTREEITEM dragged, HTREEITEM& target);
  virtual BOOL OnDrop(HTREEITEM dragged, HTREEITEM target);

  // Paints the whole client area into dc (what OnPaint copies to the
  // window); tests sample it.
  void PaintTree(CDC& dc);

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
  BOOL OnReflectedNotify(NMHDR* hdr, LRESULT* result) override;

 protected:
  void OnPaint() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnTimer(UINT_PTR id) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnItemDeleting(HTREEITEM item) override;

  TreeDrawContext MakeContext(CDC* dc) const;
  void FillContext(TreeDrawContext& ctx, HTREEITEM item) const;
  void BeginDrag(const NMTREEVIEW* nm);
  void EndDrag();
  void OfferDropTarget(HTREEITEM item);
  void PlaceEdit(const std::string& text);
  void OnEditChange();
  void OnEditKillFocus();
  static int SortCallback(LPARAM a, LPARAM b, LPARAM self);

  std::unique_ptr<CTreeEdit> edit_;
  std::string textBefore_;
  std::string renameText_;
  int renameLimit_ = 0;
  HTREEITEM editItem_ = nullptr;
  bool warningShown_ = false;
  bool settingEditText_ = false;

  COLORREF colorA_ = 0xC39683;
  COLORREF selectionColor_ = 0x8FE6D6;
  std::vector<DWORD> selection_;
  int hot_ = -1;
  int checkImage_ = -1;
  int multiCheckImage_ = -1;
  CImageList* images_ = nullptr;
  CImageList defaultList_;  // the blank 18 x 18 list of kind 0
  DWORD pressTime_ = 0;

  QImage dragImage_;
  HTREEITEM dragItem_ = nullptr;
  HTREEITEM dropTarget_ = nullptr;
  BOOL dragging_ = FALSE;
  CPoint lastPoint_;
  CPoint dragHotSpot_{8, 8};
  CFont font_;
  BOOL frame_ = FALSE;
  alignas(char16_t) char tipBuffer_[160] = {};
  std::vector<std::string> names_;
};
