// Owner-drawn menus and menu buttons.
//
// CMenuEx turns a menu resource (or items added by hand) into owner-drawn
// popups: icons from an icon map, a background strip, a highlight frame,
// check marks and greyed text. Every item carries a record (its text,
// command id, icon and the CMenuEx that made it) as its item data; the menu
// that made the records owns them, and the CMenuEx objects it made for its
// popups. Items are measured and drawn with the settings of the record's
// owner, so settings given to the menu that loaded a resource (icon map,
// background strip, separator and highlight styles) apply to all its
// popups; a popup given one of these settings itself draws its own items
// with it (the status menu's popup without the strip, say). Owners open the
// first popup (GetSubMenu(0)) with TrackPopupMenu.
//
// CMenuStatic is a hover-highlighted text-and-icon button that sends its
// control id as a message to its parent on a click (a drop-down item: as
// soon as it is hovered), and 9999 when the mouse leaves it through its top
// or bottom edge.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ui/ImageList.h"
#include "app/ui/Menu.h"
#include "app/ui/Wnd.h"

class CMenuEx : public CMenu {
 public:
  struct Record {
    std::string text;   // GBK
    int id = 0;         // 0 separator, -1 popup, else the command id
    int image = -1;     // icon map index, -1 none
    CMenuEx* owner = nullptr;
  };

  CMenuEx();
  ~CMenuEx() override;

  // An owner-drawn copy of a menu resource; 0 when this menu exists
  // already or the resource is unknown.
  BOOL LoadMenu(UINT resourceId);
  // A new owner-drawn item before the item with the command id beforeId.
  BOOL InsertOwnerDrawItem(UINT beforeId, UINT flags, UINT commandId, const char* text, int image);
  // An owner-drawn popup at the position (flags as InsertMenu's) holding a
  // converted copy of source.
  BOOL InsertPopup(UINT position, UINT flags, const char* text, const CMenu* source);
  // Changes every record with the command id: the text when one is given,
  // the image when it is not -1. Id -1 matches nothing.
  virtual void SetItem(int commandId, const char* text, int image);

  // Given to a popup, these settings hold for that popup's own items, over
  // those of the menu that loaded them.
  void SetDrawBackground(BOOL flag) { drawBackground_ = flag; own_ |= kOwnBackground; }
  void SetSeparatorStyle(int style) { separatorStyle_ = style; own_ |= kOwnSeparator; }
  void SetHighlightStyle(int style) { highlightStyle_ = style; own_ |= kOwnHighlight; }
  void SetIconMap(CIconMap* map) { iconMap_ = map; own_ |= kOwnIconMap; }
  CIconMap* GetIconMap() const { return iconMap_; }
  void SetColors(COLORREF background, COLORREF text, COLORREF selectedText);

  // The size of an item (what WM_MEASUREITEM asks); an owner that answers
  // WM_MEASUREITEM itself may call it. The window layer asks MeasureItem,
  // which adds the column of the check image (as the system adds room for a
  // check mark to owner-drawn items), so a check never covers text.
  static void MeasureMenuItem(MEASUREITEMSTRUCT* mis);
  void MeasureItem(MEASUREITEMSTRUCT* mis) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;

  // The records this menu owns (tests, owners that look items up).
  const std::vector<std::unique_ptr<Record>>& Records() const { return records_; }

 private:
  enum : unsigned { kOwnBackground = 1, kOwnSeparator = 2, kOwnHighlight = 4, kOwnIconMap = 8 };
  // The settings an item of this popup is drawn with: this popup's own where
  // it was given them, else those of the item's owner.
  struct DrawSettings {
    BOOL drawBackground;
    int separatorStyle;
    int highlightStyle;
    CIconMap* iconMap;
  };
  DrawSettings SettingsFor(const CMenuEx& owner) const;
  void Convert(CMenuEx* target, const CMenu& source);
  Record* NewRecord(const std::string& text, int id, int image);

  COLORREF background_ = 0xFFFFFF;
  COLORREF textColor_;
  COLORREF selectedTextColor_;
  BOOL drawBackground_ = TRUE;
  int separatorStyle_ = 0;
  std::vector<std::unique_ptr<Record>> records_;
  std::vector<std::unique_ptr<CMenuEx>> subMenus_;
  CIconMap* iconMap_ = nullptr;
  int iconWidth_ = 16;
  int iconHeight_ = 16;
  int separatorHeight_ = 10;
  int highlightStyle_ = 0;
  unsigned own_ = 0;
  ImageList backgroundImage_;
};

class CMenuStatic : public CWnd {
  Q_OBJECT

 public:
  static constexpr UINT kLeaveMessage = 9999;

  CMenuStatic();
  ~CMenuStatic() override;

  // A child window (not visible) whose id is also its message number.
  BOOL Create(const RECT& rect, CWnd* parent, UINT id);
  using CWnd::Create;
  void SetText(const char* text, int x, COLORREF normal, COLORREF hover, BOOL bold);
  // Returns the previous image list.
  const ImageList* SetIcon(const ImageList* list, int index, int x);
  void SetDropArrow(BOOL flag, int arrowIndex);
  void SetBackground(const ImageList* list, BOOL flag, int index);
  void SetHoverFrame(BOOL flag) { hoverFrame_ = flag; Invalidate(); }
  void SetBorder(BOOL flag, COLORREF colour);
  BOOL IsHover() const { return hover_; }

 protected:
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* dc) override { return TRUE; }
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(UINT flags, CPoint point) override;

 private:
  void Paint(CDC& dc);

  BOOL hover_ = FALSE;
  BOOL dropDown_ = FALSE;
  int arrowIndex_ = -1;
  UINT message_ = 0;
  BOOL border_ = FALSE;
  COLORREF borderColor_ = 0xFFFFFF;
  BOOL bold_ = FALSE;
  std::string text_;
  int textX_ = 0;
  COLORREF normalColor_ = 0;
  COLORREF hoverColor_ = 0;
  const ImageList* images_ = nullptr;
  int iconIndex_ = -1;
  int iconX_ = 0;
  const ImageList* backgroundList_ = nullptr;
  BOOL hasBackground_ = FALSE;
  int backgroundIndex_ = 0;
  BOOL hoverFrame_ = TRUE;
  CFont normalFont_;
  CFont boldFont_;
};
