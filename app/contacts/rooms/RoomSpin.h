// CRoomSpin: an up-down pair of arrows attached to a number box (its buddy):
// it takes its place at the buddy's right end (the buddy narrows by its
// width), and each arrow, or the Up and Down keys in the buddy, steps the
// buddy's integer by one and writes it back. No range is set: the value
// only never steps below 0; what is typed stays as typed.
//
// UI thread only.
#pragma once

#include "app/ui/Controls.h"

class CRoomSpin : public CControlWnd {
 public:
  static constexpr int kWidth = 16;

  // Creates the arrows as child id of the buddy's parent and attaches them.
  BOOL Attach(CWnd* buddy, UINT id);
  CWnd* GetBuddy() const { return buddy_; }
  // One step up (+1) or down (-1); the value written.
  int Step(int delta);

 protected:
  QWidget* MakeInner(DWORD style) override;
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  CWnd* buddy_ = nullptr;
};
