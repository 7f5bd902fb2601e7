// The standard controls of dialogs as windows of the window layer: each is a
// CWnd (with a handle, an id, messages) that hosts one Qt widget filling its
// client area, speaks GBK, and reports to its parent with WM_COMMAND
// (MAKEWPARAM(id, notification code), its own handle) as Windows controls
// do: BN_CLICKED, EN_CHANGE / EN_SETFOCUS / EN_KILLFOCUS / EN_MAXTEXT,
// CBN_SELCHANGE / CBN_EDITCHANGE, LBN_SELCHANGE / LBN_DBLCLK, STN_CLICKED.
// Dialog templates create them by class name ("BUTTON", "EDIT", "STATIC",
// "COMBOBOX", "LISTBOX").
//
// Positions and limits of edit controls are counted in GBK bytes, as an
// ANSI edit control counts them.
#pragma once

#include <QImage>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/Wnd.h"

class QLineEdit;
class QPlainTextEdit;
class QAbstractButton;
class QLabel;
class QComboBox;
class QListWidget;
class QGroupBox;

// Edit styles.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;
// Button styles and states.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;
constexpr int BST_INDETERMINATE = 2;
// Static styles.
constexpr DWORD SS_LEFT = 0x00;
constexpr DWORD SS_CENTER = 0x01;
constexpr DWORD SS_RIGHT = 0x02;
constexpr DWORD SS_BLACKFRAME = 0x07;
constexpr DWORD SS_OWNERDRAW = 0x0D;
constexpr DWORD SS_BITMAP = 0x0E;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
constexpr DWORD SS_ETCHEDFRAME = 0x12;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_NOTIFY = 0x100;
constexpr DWORD SS_CENTERIMAGE = 0x200;
// Combo box and list box styles.
constexpr DWORD CBS_SIMPLE = 0x1;
constexpr DWORD CBS_DROPDOWN = 0x2;
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_AUTOHSCROLL = 0x40;
constexpr DWORD CBS_SORT = 0x100;
constexpr DWORD LBS_NOTIFY = 0x1;
constexpr DWORD LBS_SORT = 0x2;
constexpr int CB_ERR = -1;
constexpr int LB_ERR = -1;

// A window that hosts one Qt control.
class CControlWnd : public CWnd {
  Q_OBJECT

 public:
  explicit CControlWnd(QWidget* qtParent = nullptr) : CWnd(qtParent) {}
  QWidget* Inner() const { return inner_; }

 protected:
  // Builds the Qt control for the style (called once, on creation).
  virtual QWidget* MakeInner(DWORD style) = 0;
  int OnCreate(CREATESTRUCT* cs) override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnPaint() override;
  void OnSize(UINT type, int cx, int cy) override;
  // WM_COMMAND to the parent with the code.
  void Notify(UINT code);
  void HookFocus(QWidget* w);
  bool eventFilter(QObject* obj, QEvent* e) override;

  QWidget* inner_ = nullptr;
  bool notifyFocus_ = false;  // EN_SETFOCUS / EN_KILLFOCUS
};

class CEdit : public CControlWnd {
  Q_OBJECT

 public:
  using CControlWnd::CControlWnd;
  // Limit in GBK bytes (0: none). Typing beyond it is refused (EN_MAXTEXT).
  void SetLimitText(UINT bytes);
  void LimitText(UINT bytes) { SetLimitText(bytes); }
  UINT GetLimitText() const { return limit_; }
  // Selection in GBK bytes; (0, -1) selects all, (-1, 0) removes it.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int& start, int& end) const;
  void ReplaceSel(const std::string& text, BOOL canUndo = FALSE);
  void SetReadOnly(BOOL readOnly = TRUE);
  void SetPasswordChar(char ch);
  int GetLineCount() const;
  void Clear();
  void Copy();
  void Cut();
  void Paste();
  QLineEdit* LineEdit() const;
  QPlainTextEdit* TextEdit() const;

 protected:
  QWidget* MakeInner(DWORD style) override;
  void SetWindowTextImpl(const std::string& text);
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 public:
  using CWnd::SetWindowText;
  void SetWindowText(const std::string& text) override;
  std::string GetWindowTextString() const override;

 private:
  QString CurrentText() const;
  void OnEdited();
  UINT limit_ = 0;
  QString lastGood_;
  bool settingText_ = false;
};

// The selection of an edit kept across a refused change (a text grown past
// its limit): taken before the refusal's box, set again once the text
// before the change is back, within that text. Of a window that is no
// edit, or one gone meanwhile, nothing is kept.
class KeptSelection {
 public:
  explicit KeptSelection(CWnd* window);
  void Restore() const;

 private:
  QPointer<CEdit> edit_;
  int start_ = 0, end_ = 0;
};

class CButton : public CControlWnd {
  Q_OBJECT

 public:
  using CControlWnd::CControlWnd;
  int GetCheck() const;
  void SetCheck(int state);
  UINT GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }
  bool IsPushButton() const;
  using CWnd::SetWindowText;
  void SetWindowText(const std::string& text) override;
  std::string GetWindowTextString() const override;
  // Presses the button as a click would (BN_CLICKED).
  void Click();

 protected:
  QWidget* MakeInner(DWORD style) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void UncheckGroupSiblings();
};

class CStatic : public CControlWnd {
  Q_OBJECT

 public:
  using CControlWnd::CControlWnd;
  using CWnd::SetWindowText;
  void SetWindowText(const std::string& text) override;
  std::string GetWindowTextString() const override;
  // Shows a picture (SS_BITMAP statics); returns the previous one.
  QImage SetBitmap(const QImage& image);
  QImage GetBitmap() const { return bitmap_; }

 protected:
  QWidget* MakeInner(DWORD style) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnLButtonDown(UINT flags, CPoint point) override;

 private:
  QImage bitmap_;
};

class CComboBox : public CControlWnd {
  Q_OBJECT

 public:
  using CControlWnd::CControlWnd;
  int AddString(const std::string& text);
  int InsertString(int index, const std::string& text);
  int DeleteString(int index);
  void ResetContent();
  // ResetContent and an AddString of each text with its item data (data
  // may be shorter: 0 for the rest; a sorted box sorts them), in one go: a
  // list of hundreds of thousands of items is set at once and its texts are
  // turned into the window's form only when shown. As after those adds,
  // the first item is current (none in an empty list), and no change of
  // selection is told.
  void SetStrings(std::vector<std::string> texts, std::vector<uintptr_t> data);
  // SetStrings with a list made when it is first wanted: until then the box
  // holds its first item alone, the current one. Reading or changing the
  // items through this interface, and the user's focus, click, wheel or key
  // on the box, make the list first (the current item kept); ResetContent
  // and SetStrings drop a list not made yet. make answers the whole list,
  // first item included, as SetStrings takes it.
  using StringsMaker = std::function<void(std::vector<std::string>& texts, std::vector<uintptr_t>& data)>;
  void SetStringsLater(const std::string& first, uintptr_t firstData, StringsMaker make);
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetLBText(int index, std::string& out) const;
  int GetLBTextLen(int index) const;
  int SetItemData(int index, uintptr_t data);
  uintptr_t GetItemData(int index) const;
  int FindStringExact(int startAfter, const std::string& text) const;
  // The first item after startAfter (wrapping round; -1: from the top) that
  // begins with text, case aside; CB_ERR when none.
  int FindString(int startAfter, const std::string& text) const;
  // Selects what FindString finds; CB_ERR (selection kept) when nothing.
  int SelectString(int startAfter, const std::string& text);
  BOOL LimitText(int bytes);
  using CWnd::SetWindowText;
  void SetWindowText(const std::string& text) override;
  std::string GetWindowTextString() const override;
  QComboBox* Combo() const;

 protected:
  QWidget* MakeInner(DWORD style) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  bool eventFilter(QObject* obj, QEvent* e) override;

 private:
  // The list SetStringsLater left to make, made now.
  void MakePending() const;
  std::vector<uintptr_t> data_;
  int limit_ = 0;
  bool quiet_ = false;
  mutable StringsMaker pending_;
};

class CListBox : public CControlWnd {
  Q_OBJECT

 public:
  using CControlWnd::CControlWnd;
  int AddString(const std::string& text);
  int InsertString(int index, const std::string& text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetText(int index, std::string& out) const;
  int SetItemData(int index, uintptr_t data);
  uintptr_t GetItemData(int index) const;
  int FindStringExact(int startAfter, const std::string& text) const;
  // The prefix search of list boxes, as CComboBox::FindString; typing into
  // the list selects the same way (ListSearch.h).
  int FindString(int startAfter, const std::string& text) const;
  int SelectString(int startAfter, const std::string& text);
  QListWidget* List() const;

 protected:
  QWidget* MakeInner(DWORD style) override;

 private:
  std::vector<uintptr_t> data_;
  bool quiet_ = false;
};

// Window text of any window of the layer or Qt control (GBK).
std::string GetWindowTextOf(const CWnd* wnd);
