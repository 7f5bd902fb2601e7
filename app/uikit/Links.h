// Link areas, the skinned static and the login animation.
//
// CLinkList: text links that a window draws and hit-tests (underlined while
// hovered). CHyperLinkWnd: a child window hosting one, which sends
// WM_COMMAND (link id, its handle) to its parent when a link is pressed.
// CSkinStatic: a static shaped to its picture, with a text. CAnimateWnd:
// the login page's busy picture built up from eight overlay frames.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ui/EnBitmap.h"
#include "app/ui/ImageList.h"
#include "app/ui/Wnd.h"

class CLinkList {
 public:
  static constexpr int kVisible = 1;
  static constexpr int kSeparator = 2;
  static constexpr int kFixedRect = 4;

  struct Item {
    int id = 0;
    std::string text;  // GBK
    CRect rect;        // right and bottom 0 until first drawn, unless fixed
    COLORREF normal = 0;
    COLORREF hover = 0;
    int flags = 0;
  };

  CLinkList();
  ~CLinkList();

  // Creates (id new) or updates the link; its rectangle's left and top are
  // set and its right and bottom reset to 0.
  void SetItem(int id, const char* text, int left, int top, COLORREF normal, COLORREF hover,
               int flags);
  void SetItemFlags(int id, int flags);
  // The text, or null for an unknown id.
  const char* GetItemText(int id) const;
  void SetItemText(int id, const char* text);
  BOOL GetItemRect(int id, RECT* rc) const;
  // Only for links with a fixed rectangle.
  void SetItemRect(int id, const RECT& rc);
  // The first visible link at the point, else 0.
  int HitTest(int x, int y) const;
  // The id of the first visible link, 0 when none.
  int FirstVisible() const;
  int GetHover() const { return hover_; }
  // Invalidates the old and the new hover link in the owner window.
  void SetHover(int id);
  void Draw(CDC* dc);
  void Clear();
  void SetOwner(CWnd* owner) { owner_ = owner; }
  int GetCount() const { return int(items_.size()); }

 private:
  Item* Find(int id);
  const Item* Find(int id) const;
  void InvalidateItem(int id);

  std::vector<std::unique_ptr<Item>> items_;
  CFont font_;
  CFont underlined_;
  CPen separatorPen_;
  CWnd* owner_ = nullptr;
  int hover_ = 0;
};

class CHyperLinkWnd : public CWnd {
  Q_OBJECT

 public:
  static constexpr UINT kControlId = 7003;

  CHyperLinkWnd();
  ~CHyperLinkWnd() override;

  BOOL Create(const RECT& rect, CWnd* parent);
  using CWnd::Create;
  CLinkList& Links() { return links_; }
  // The window becomes a stop of the Tab key: while it has the focus its
  // first visible link wears a dotted frame, and Enter or Space follow that
  // link as a click does.
  void SetTabStop(BOOL on);
  // The link the keys follow (the first visible one), 0 when none.
  int KeyboardLink() const;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnPaint() override;
  void OnSetFocus(CWnd* oldWnd) override;
  void OnKillFocus(CWnd* newWnd) override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(UINT flags, CPoint point) override;

 private:
  void Follow(int id);
  CLinkList links_;
};

class CSkinStatic : public CWnd {
  Q_OBJECT

 public:
  CSkinStatic();
  ~CSkinStatic() override;

  // Loads the picture (a program path); the window takes its shape when it
  // is loaded and when its size changes.
  BOOL LoadPicture(const char* path, COLORREF background = 0);
  void SetText(const char* text, int left, COLORREF colour);
  const CEnBitmap& Picture() const { return picture_; }

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnSize(UINT type, int cx, int cy) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Shape();

  CEnBitmap picture_;
  QRegion region_;
  std::string text_;
  int textLeft_ = 0;
  COLORREF textColor_ = 0;
};

class CAnimateWnd : public CWnd {
  Q_OBJECT

 public:
  static constexpr UINT kControlId = 7003;
  static constexpr UINT kTimerId = 1;

  CAnimateWnd();
  ~CAnimateWnd() override;

  BOOL Create(const RECT& rect, CWnd* parent);
  using CWnd::Create;
  // The frames (not owned); returns the previous list.
  const ImageList* SetImageList(const ImageList* list);
  const ImageList* GetImageList() const { return images_; }
  void Start(UINT intervalMs);
  void Stop();
  int GetFrame() const { return frame_; }
  int GetFrameCount() const { return frameCount_; }
  BOOL IsRunning() const { return timer_ != 0; }
  void Paint(CDC& dc);

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnTimer(UINT_PTR id) override;

 private:
  const ImageList* images_ = nullptr;
  UINT timer_ = 0;
  int frame_ = -1;
  int frameCount_ = 0;
};
