// Dialogs: CDialog and dialog templates.
//
// A template is a C++ table in dialog units, registered under its resource
// id (RegisterDialogTemplate). With the dialog font 宋体 9 pt one dialog unit
// is 1.5 pixels both ways. Controls are made by window class name: "BUTTON",
// "EDIT", "STATIC", "COMBOBOX", "LISTBOX" (Controls.h); other names are
// made by a factory registered with RegisterControlClass, and an unknown
// name gives a plain CWnd placeholder that a window can take over with
// SubclassDlgItem (or DDX_Control).
//
// DoModal runs a loop of its own that only EndDialog ends: hiding the
// dialog does not end it (the main dialog hides to the tray), and the
// program does not quit when its last window hides. The owner is disabled
// while a modal dialog runs. Create makes a modeless dialog.
//
// Keys: Enter sends WM_COMMAND for the focused push button, else for the
// default button (BS_DEFPUSHBUTTON, else IDOK), which reaches OnOK; Escape
// sends WM_COMMAND IDCANCEL (OnCancel); WM_CLOSE gives OnCancel as well.
// A dialog that overrides PreTranslateMessage sees both keys first.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/Controls.h"
#include "app/ui/Wnd.h"

class QEventLoop;

constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CONTROL = 0x0400;

struct DialogItemTemplate {
  const char* className;  // "BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX", ...
  const char* text;       // GBK
  int id;
  int x, y, cx, cy;       // dialog units
  DWORD style;            // WS_CHILD is implied
  DWORD exStyle = 0;
};

struct DialogTemplate {
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  const char* caption = "";          // GBK
  const char* fontFace = "宋体";     // GBK
  int pointSize = 9;
  std::vector<DialogItemTemplate> items;
};

void RegisterDialogTemplate(const DialogTemplate& t);
const DialogTemplate* FindDialogTemplate(int id);

// Makes the window object for a control class (not yet created); the
// dialog creates and owns it.
using ControlClassFactory = std::function<CWnd*(const DialogItemTemplate&)>;
void RegisterControlClass(const std::string& className, ControlClassFactory factory);

// Dialog units of the 宋体 9 pt dialog font to pixels.
int DialogUnitsToPixelsX(int dlu);
int DialogUnitsToPixelsY(int dlu);

// Called once each modal loop is running (tests answer dialogs with it).
using ModalHook = std::function<void(class CDialog&)>;
void SetModalHook(ModalHook hook);

// The program's exit: every modal loop that runs ends (each dialog as with
// EndDialog(IDCANCEL), a box with its answer when closed), the innermost
// first, except the loop of keep; the toolkit's own modal dialogs (a file
// chooser) are rejected and an open popup menu closes. The loops return
// as the stack unwinds.
void EndModalLoops(const class CDialog* keep = nullptr);
// The dialog made from that template whose modal loop runs is shown,
// raised and activated; false when none runs. A command that would run a
// second one of a kind brings the first forward instead.
bool BringModalForward(UINT templateId);
// Dialogs whose modal loops run now, the outermost first.
size_t RunningModalLoops();

class CDataExchange;

class CDialog : public CWnd {
  Q_OBJECT

 public:
  CDialog();
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Runs the dialog modally; returns the value given to EndDialog (-1 when
  // it could not be created).
  virtual INT_PTR DoModal();
  // Creates a modeless dialog (shown when its template says WS_VISIBLE).
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  using CWnd::Create;
  // Ends a modal dialog: it hides and DoModal returns result. On a modeless
  // dialog it only hides.
  void EndDialog(int result);
  bool IsModalRunning() const { return loop_ != nullptr; }
  bool IsEnded() const { return ended_; }

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* dx);
  BOOL UpdateData(BOOL save = TRUE);

  // Controls by id.
  void SetDlgItemText(int id, const std::string& text);
  int GetDlgItemText(int id, std::string& out) const;
  std::string GetDlgItemTextString(int id) const;
  UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int first, int last, int check);
  int GetCheckedRadioButton(int first, int last) const;
  void GotoDlgCtrl(CWnd* control);
  // The default button id: a BS_DEFPUSHBUTTON control, else IDOK.
  int GetDefID() const;

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL IsDialogMessage(MSG* msg);

  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnClose() override;
  void OnChildrenDestroyed() override;
  void OnOwnerDeleted() override;
  bool CreateFromTemplate(CWnd* parent, bool modal);
  // Where the template's items go (pixels) and the window's size, before
  // anything is created: a dialog that draws its own caption and frame
  // inside its client area moves the items under them.
  virtual void LayOutTemplate(DWORD /*style*/, QRect& /*window*/, std::vector<CRect>& /*items*/) {}

  CFont dialogFont_;
  std::vector<std::unique_ptr<CWnd>> controls_;
  QEventLoop* loop_ = nullptr;
  int result_ = -1;
  bool ended_ = false;
};

// Data exchange between members and controls (UpdateData).
class CDataExchange {
 public:
  CDataExchange(CDialog* dlg, BOOL save) : m_pDlgWnd(dlg), m_bSaveAndValidate(save) {}
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
  // Marks the exchange as failed (UpdateData returns FALSE).
  void Fail() { failed_ = true; }
  bool Failed() const { return failed_; }

 private:
  bool failed_ = false;
};

void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// value: index of the checked button of the radio group starting at id, -1
// for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// Binds a window object to the control: the window takes the control's
// place (SubclassDlgItem) the first time.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Refuses a text longer than max characters (UTF-16 units).
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int max);
