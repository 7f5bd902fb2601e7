// The contact picker: a small modal dialog (CContactListDlg) in which the
// user ticks up to a given number of roster contacts; it answers their
// roster ids in ticking order. Its tree (CTagTreeWnd) shows the groups and
// contacts as the contacts pane does, but a click on a contact ticks it,
// ticked lines carry a mark, and it has no distance or client icons, no
// menus and no dragging.
#pragma once

#include <memory>

#include "app/contacts/ContactList.h"
#include "app/ui/ImageList.h"
#include "app/uikit/DialogXP.h"

class CTagTreeWnd : public CContactList {
 public:
  CTagTreeWnd(CIconMap* icons, XMPPRoster* roster, int limit);

  int GetLimit() const { return limit_; }

  void DrawItemExtra(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) override;
  void DrawDistanceIcon(TreeDrawContext&, const CRect&, HTREEITEM, int& width) override { width = 0; }
  void DrawClientIcon(TreeDrawContext&, const CRect&, HTREEITEM, int& width) override { width = 0; }
  BOOL CanDrag(HTREEITEM) override { return FALSE; }
  BOOL CanDrop(HTREEITEM, HTREEITEM&) override { return FALSE; }
  BOOL OnDrop(HTREEITEM, HTREEITEM) override { return FALSE; }
  BOOL OnReflectedNotify(NMHDR* hdr, LRESULT* result) override;

 protected:
  // The picker opens nothing on a double click and has no menus; a press
  // on the tick (where the contacts pane has its new-blog mark) only ticks.
  void OnLButtonDblClk(UINT, CPoint) override {}
  void OnLButtonDown(UINT flags, CPoint point) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override { return CTreeCtrlEx::OnCommand(wParam, lParam); }

 private:
  void OnClick();
  void ClickAt(CPoint point);
  int limit_;
};

class CContactListDlg : public CDialogXP {
 public:
  static constexpr UINT kTemplate = 217;
  static constexpr UINT kTreeId = 10006;

  // host: what the tree asks of the program (faces, photos, the overlays,
  // the tray when a conversation it opens was waiting), as the contacts
  // pane's tree has it.
  CContactListDlg(XMPPRoster* roster, int limit, IContactListHost* host);
  ~CContactListDlg() override;

  // Valid after DoModal, while the dialog object lives.
  int GetSelectedCount() const;
  DWORD GetSelected(int n) const;
  CTagTreeWnd* Tree() const { return tree_.get(); }

  BOOL OnInitDialog() override;

 private:
  XMPPRoster* roster_;
  IContactListHost* host_;
  CIconMap icons_;
  std::unique_ptr<CTagTreeWnd> tree_;
  int limit_;
};
