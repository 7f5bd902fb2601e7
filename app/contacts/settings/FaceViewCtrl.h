// CFaceViewCtrl: the avatar picker. A popup that shows the pictures of an
// image list in titled groups; a click hides it and sends WM_USER+113 to its
// owner (wParam the group, lParam the item; -1 and -1 when the click hit no
// picture). It scrolls when the groups do not fit and frames the picture
// under the mouse. The geometry is in FaceLayout.h.
#pragma once

#include <QImage>
#include <vector>

#include "app/contacts/settings/FaceLayout.h"
#include "app/ui/Gdi.h"
#include "app/ui/ImageList.h"
#include "app/ui/Wnd.h"

class QScrollBar;

constexpr UINT WM_FACE_PICKED = WM_USER + 113;

class CFaceViewCtrl : public CWnd {
 public:
  explicit CFaceViewCtrl(ImageList* images);
  ~CFaceViewCtrl() override;

  // A popup tool window (hidden) whose top-left corner is the drop point
  // (owner client coordinates), sized for columns pictures per row.
  BOOL Create(POINT drop, int columns, CWnd* owner);
  int AddGroup(const char* title);
  int AddItem(int group, int image, const char* tip, int value);
  // Lays the picker out and draws its groups once into the content cache.
  void Redraw();
  bool GetItemValue(int group, int item, int& value) const;

  // The pointer at a client point (hover) and a click there.
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  // WM_VSCROLL's codes (SB_LINEUP ...); thumb for the thumb codes.
  void Scroll(int code, int thumb = 0);
  int ScrollPos() const { return scroll_; }
  int ScrollMax() const { return max_; }
  bool ScrollBarShown() const;
  int HoverGroup() const { return hoverGroup_; }
  const std::vector<face::CFaceGroup>& Groups() const { return groups_; }

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnKillFocus(CWnd* newWnd) override;
  BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
  void OnSize(UINT type, int cx, int cy) override;

 private:
  void UpdateLayout();
  int VisibleWidth() const;
  int TextHeight() const { return 12; }
  void PictureSize(int* w, int* h) const;

  ImageList* images_;
  std::vector<face::CFaceGroup> groups_;
  int hoverGroup_ = -1;
  int spacing_ = 2;
  int scroll_ = 0;
  int max_ = 0;
  QScrollBar* bar_ = nullptr;
  CWnd* owner_ = nullptr;
  CFont font_;
  QImage cache_;
};
