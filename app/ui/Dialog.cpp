/*
 * Turns dialog templates into windows, runs them modally or modelessly, and moves values between
 * controls and variables. CreateFromTemplate looks the template up by id, converts it to pixels,
 * creates the window and then its controls, and last sends WM_INITDIALOG, whose default handler
 * fills the controls through UpdateData(FALSE). DoModal adds an event loop on its own stack frame;
 * EndDialog stores the result and makes that loop exit, after which DoModal destroys the window.
 * The template table, the control class table, the modal stack and the modal hook are shared by
 * the whole process. Templates and control classes must be registered before a dialog that uses
 * them is created.
 */
#include "app/ui/Dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QDialog>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "app/ui/Services.h"
#include "app/ui/UiText.h"
#include "core/Text.h"

namespace {

// Built on the first call, so a registration that runs during static initialisation finds the map
// already constructed.
std::map<int, DialogTemplate>& Templates() {
  static std::map<int, DialogTemplate> t;
  return t;
}

std::map<std::string, ControlClassFactory>& ControlClasses() {
  static std::map<std::string, ControlClassFactory> c;
  return c;
}

// Empty when no hook is set; DoModal tests it before each use.
ModalHook g_modalHook;

// The dialogs whose modal loops run, the outermost first.
std::vector<QPointer<CDialog>>& ModalStack() {
  // A QPointer turns null when its dialog is deleted, so readers of the stack must test each
  // entry.
  static std::vector<QPointer<CDialog>> stack;
  return stack;
}

// A null pointer gives an empty string. The cast matters because toupper is undefined for negative
// values, which bytes above 0x7F have where char is signed.
std::string Upper(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Registered factories are asked before the built-in names, so a registration can replace even
// "BUTTON". A factory that returns null falls through to the built-in classes. The caller takes
// ownership of the object, whose window does not exist yet.
CWnd* MakeControl(const DialogItemTemplate& item) {
  const std::string cls = Upper(item.className);
  const auto it = ControlClasses().find(cls);
  if (it != ControlClasses().end()) {
    if (CWnd* w = it->second(item)) return w;
  }
  if (cls == "BUTTON") return new CButton;
  if (cls == "EDIT") return new CEdit;
  if (cls == "STATIC") return new CStatic;
  if (cls == "COMBOBOX") return new CComboBox;
  if (cls == "LISTBOX") return new CListBox;
  return new CWnd;  // a placeholder for a window that takes its place
}

void FitDropDownCombo(CWnd& control, DWORD style, int templateHeight) {
  // A drop-down combo's template height is that of its opened list: closed
  // it takes its edit height, and the list drops to the template height.
  if ((style & 0x3) == CBS_SIMPLE) return;
  auto* combo = control.findChild<QComboBox*>();
  if (!combo) return;
  const int closed = combo->sizeHint().height();
  if (closed <= 0 || closed >= templateHeight) return;
  control.SetWindowPos(static_cast<const CWnd*>(nullptr), 0, 0, control.width(), closed, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Rows are estimated from the font height plus 2 pixels. With a template height of 150, a closed
  // height of 20 and a font height of 16, the list shows (150 - 20) / 18 = 7 rows.
  const int row = std::max(1, combo->fontMetrics().height() + 2);
  combo->setMaxVisibleItems(std::max(1, (templateHeight - closed) / row));
}

}  // namespace

// Registering an id again overwrites the earlier template. The copy keeps the caption, font and
// item strings as bare pointers, so these must outlive the table.
void RegisterDialogTemplate(const DialogTemplate& t) { Templates()[t.id] = t; }

// The pointer stays valid while other templates are registered, since map nodes do not move, but
// registering the same id again changes the object it points to.
const DialogTemplate* FindDialogTemplate(int id) {
  const auto it = Templates().find(id);
  return it == Templates().end() ? nullptr : &it->second;
}

void RegisterControlClass(const std::string& className, ControlClassFactory factory) {
  ControlClasses()[Upper(className.c_str())] = std::move(factory);
}

// A horizontal unit is a quarter of a 6 pixel character width and a vertical one an eighth of a 12
// pixel height, so 200 x 100 units give 300 x 150 pixels.
int DialogUnitsToPixelsX(int dlu) { return MulDiv(dlu, 6, 4); }
int DialogUnitsToPixelsY(int dlu) { return MulDiv(dlu, 12, 8); }

void SetModalHook(ModalHook hook) { g_modalHook = std::move(hook); }

void EndModalLoops(const CDialog* keep) {
  // A popup menu tracked inside a loop runs a loop of its own.
  while (QWidget* popup = QApplication::activePopupWidget()) {
    // A popup that refuses to close would stay the active one and keep this loop running forever.
    if (!popup->close()) break;
  }
  // Walks a copy, because hiding a dialog can run handlers that change the live stack.
  const std::vector<QPointer<CDialog>> stack = ModalStack();
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    CDialog* d = it->data();
    if (!d || d == keep || !d->IsModalRunning()) continue;
    d->EndDialog(IDCANCEL);
  }
  // The toolkit's own dialogs (file and folder choosers, the plain box).
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* qd = qobject_cast<QDialog*>(w);
    if (qd && qd->isVisible() && qd->isModal()) qd->reject();
  }
}

bool BringModalForward(UINT templateId) {
  // The search starts at the outermost dialog, so that one wins if two from the same template are
  // running.
  for (const QPointer<CDialog>& d : ModalStack()) {
    if (!d || d->m_nIDTemplate != templateId || !d->IsModalRunning() || !d->m_hWnd) continue;
    d->ShowWindow(SW_SHOWNORMAL);
    d->SetForegroundWindow();
    return true;
  }
  return false;
}

size_t RunningModalLoops() {
  size_t n = 0;
  for (const QPointer<CDialog>& d : ModalStack()) n += d && d->IsModalRunning() ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------- CDialog

CDialog::CDialog() { background_ = GetSysColor(COLOR_BTNFACE); }

// Only stores the id and the parent; the window comes with DoModal. The parent is not owned.
CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {
  background_ = GetSysColor(COLOR_BTNFACE);
}

CDialog::~CDialog() {
  if (loop_) loop_->exit();
  if (m_hWnd) {
    // Controls go before the window, as DestroyWindow would take them.
    controls_.clear();
  }
}

// Shared by DoModal and Create; fails if the window already exists. The window stays hidden until
// the controls exist and WM_INITDIALOG has been handled. A control that cannot be created is only
// logged, and the rest of the dialog is still built.
bool CDialog::CreateFromTemplate(CWnd* parent, bool modal) {
  if (m_hWnd) return false;
  const DialogTemplate* t = FindDialogTemplate(int(m_nIDTemplate));
  DialogTemplate empty;
  // An unregistered id still gives a window: an empty captioned one of 200 x 100 units, centred
  // because its position is 0,0.
  if (!t) {
    qWarning("dialog template %u is not registered", m_nIDTemplate);
    empty.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    empty.cx = 200;
    empty.cy = 100;
    t = &empty;
  }
  // The object can be created again after its window is gone, so the font of the previous run is
  // released first. CreatePointFont takes tenths of a point, hence 9 becomes 90.
  dialogFont_.DeleteObject();
  dialogFont_.CreatePointFont(t->pointSize * 10, t->fontFace);
  font_ = &dialogFont_;

  QRect g(DialogUnitsToPixelsX(t->x), DialogUnitsToPixelsY(t->y), DialogUnitsToPixelsX(t->cx),
          DialogUnitsToPixelsY(t->cy));
  // WS_VISIBLE is held back so that the half-built window does not show; the end of this method
  // reads it again from the template.
  DWORD style = t->style & ~WS_VISIBLE;
  const bool child = (style & WS_CHILD) != 0;
  std::vector<CRect> itemRects;
  for (const DialogItemTemplate& item : t->items) {
    // Edges are converted rather than sizes, so two items that touch in dialog units also share
    // the same pixel edge.
    itemRects.emplace_back(DialogUnitsToPixelsX(item.x), DialogUnitsToPixelsY(item.y),
                           DialogUnitsToPixelsX(item.x + item.cx), DialogUnitsToPixelsY(item.y + item.cy));
  }
  // An override may move the rectangles and resize the window, but must keep the number and order
  // of the rectangles, as the creation loop pairs them with the items by index.
  LayOutTemplate(style, g, itemRects);
  if (!child) {
    // Placed over the owner (or the work area) when centred, else relative
    // to the owner's top-left corner.
    const bool center = (t->style & DS_CENTER) || (t->x == 0 && t->y == 0);
    QRect area = GetWorkArea().ToQRect();
    // A hidden owner is passed over, and the dialog is then placed in the work area.
    if (parent && parent->isVisible()) {
      area = QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    }
    if (center) g.moveCenter(area.center());
    else g.translate(area.topLeft());
  }
  if (!CreateWindowInternal(t->exStyle, t->caption, style, g, parent, 0, nullptr)) {
    return false;
  }
  QWidget::setFont(dialogFont_.GetQFont());
  // Set while the window is hidden, since Qt does not apply a modality change to a window already
  // on screen.
  if (modal && parent && !child) setWindowModality(Qt::WindowModal);

  for (size_t i = 0; i < t->items.size(); ++i) {
    const DialogItemTemplate& item = t->items[i];
    CWnd* c = MakeControl(item);
    // Owned from here on, even if CreateEx fails. Such an entry stays in the list, which is why
    // loops over controls_ test m_hWnd.
    controls_.emplace_back(c);
    c->SetFont(&dialogFont_, FALSE);
    const CRect& rc = itemRects[i];
    if (!c->CreateEx(item.exStyle, item.text, item.style | WS_CHILD, rc, this, UINT(item.id))) {
      qWarning("dialog %u: control %d of class %s was not created", m_nIDTemplate, item.id,
               item.className ? item.className : "");
    } else if (item.className && std::string(item.className) == "COMBOBOX") {
      FitDropDownCombo(*c, item.style, rc.Height());
    }
  }
  // TRUE from OnInitDialog asks for the default focus; FALSE means the handler has placed it. The
  // handler may also have ended or destroyed the dialog, so both are checked before going on.
  const LRESULT focusFirst = WindowProc(WM_INITDIALOG, 0, 0);
  if (focusFirst && !ended_ && m_hWnd) {
    for (const auto& c : controls_) {
      // The dialog itself is normally not on screen yet, so isVisible would reject its controls;
      // isHidden looks at the control's own state.
      if (c->m_hWnd && (c->GetStyle() & WS_TABSTOP) && c->isEnabled() && !c->isHidden()) {
        c->SetFocus();
        break;
      }
    }
  }
  if (!modal && m_hWnd && (t->style & WS_VISIBLE) && !ended_) ShowWindow(SW_SHOW);
  return m_hWnd != nullptr;
}

// Returns -1 if the window already exists or cannot be created. The object can be run again
// afterwards, as ended_ and result_ are reset here.
INT_PTR CDialog::DoModal() {
  if (m_hWnd) return -1;
  ended_ = false;
  result_ = -1;
  CWnd* owner = m_pParentWnd;
  if (!CreateFromTemplate(owner, true)) return -1;
  // If OnInitDialog has called EndDialog, the dialog is neither shown nor looped, and its result
  // is returned directly.
  if (!ended_) {
    ShowWindow(SW_SHOW);
    QEventLoop loop;
    loop_ = &loop;
    if (g_modalHook) {
      QPointer<CDialog> self(this);
      // A zero timer fires once events are processed, so the hook meets a running loop. By then
      // the dialog may be gone or ended, or the hook cleared, hence the tests.
      QTimer::singleShot(0, this, [self] {
        if (self && self->loop_ && g_modalHook) g_modalHook(*self);
      });
    }
    // The owner may go while the loop runs (it closes, the session ends):
    // the dialog then ends without it (OnOwnerDeleted).
    const QPointer<CWnd> ownerGuard(owner);
    inModalLoop_ = true;
    ModalStack().emplace_back(this);
    // ShowWindow may have run code that called EndDialog. An exit() before exec() is lost, so
    // without this test the loop would start with nothing left to end it.
    if (!ended_) loop.exec(QEventLoop::DialogExec);
    inModalLoop_ = false;
    // The loop is a local object, so the pointer must be cleared before the block ends.
    loop_ = nullptr;
    auto& stack = ModalStack();
    stack.erase(std::remove_if(stack.begin(), stack.end(),
                               [this](const QPointer<CDialog>& d) { return !d || d.data() == this; }),
                stack.end());
    if (!ownerGuard) owner = nullptr;
  }
  // Copied before DestroyWindow, so handlers that run during destruction cannot alter the answer.
  const int result = result_;
  if (m_hWnd) DestroyWindow();
  if (owner && owner->isWindow()) owner->activateWindow();
  return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_nIDTemplate = templateId;
  m_pParentWnd = parent;
  ended_ = false;
  return CreateFromTemplate(parent, false) ? TRUE : FALSE;
}

// The result and the flag are stored before hiding, so code run by ShowWindow already sees the
// dialog as ended. The window is only hidden, which lets the handler that called this finish with
// its controls intact.
void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (m_hWnd) ShowWindow(SW_HIDE);
  if (loop_) loop_->exit();
}

void CDialog::OnChildrenDestroyed() { controls_.clear(); }

// Clears the pointer first, so a later DoModal does not use the deleted owner.
void CDialog::OnOwnerDeleted() {
  m_pParentWnd = nullptr;
  EndDialog(IDCANCEL);
}

LRESULT CDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// When validation fails the dialog stays open, so the user can correct the input.
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnClose() { OnCancel(); }

// The high word holds the notification code and the low word the control id. FALSE leaves the
// command unhandled, so an override can deal with its own ids and pass the others on here.
BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
  const UINT code = HIWORD(wParam);
  if (code != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: OnOK(); return TRUE;
    case IDCANCEL: OnCancel(); return TRUE;
    default: return FALSE;
  }
}

void CDialog::DoDataExchange(CDataExchange*) {}

// The DDX and DDV helpers do not look at an earlier failure, so values read before or after a
// failed one can already be stored when this returns FALSE.
BOOL CDialog::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  DoDataExchange(&dx);
  return dx.Failed() ? FALSE : TRUE;
}

int CDialog::GetDefID() const {
  for (const auto& c : controls_) {
    auto* b = qobject_cast<CButton*>(c.get());
    if (b && b->m_hWnd && b->GetButtonStyle() == BS_DEFPUSHBUTTON) return b->GetDlgCtrlID();
  }
  return IDOK;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) { return IsDialogMessage(msg); }

// TRUE means the key was used up; FALSE lets it go on to the focused control.
BOOL CDialog::IsDialogMessage(MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN || !m_hWnd) return FALSE;
  if (msg->wParam == VK_ESCAPE) {
    CWnd* cancel = GetDlgItem(IDCANCEL);
    WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
               reinterpret_cast<LPARAM>(cancel ? cancel->m_hWnd : nullptr));
    return TRUE;
  }
  if (msg->wParam == VK_RETURN) {
    CWnd* focus = CWnd::FromHandle(msg->hwnd);
    // A multi-line edit with ES_WANTRETURN keeps Enter for its own line breaks.
    if (auto* e = qobject_cast<CEdit*>(focus)) {
      if ((e->GetStyle() & ES_MULTILINE) && (e->GetStyle() & ES_WANTRETURN)) return FALSE;
    }
    // A focused push button takes Enter before the default button does. If it is disabled, the key
    // is swallowed and nothing is sent.
    if (auto* b = qobject_cast<CButton*>(focus); b && b->GetParent() == this && b->IsPushButton()) {
      if (b->IsWindowEnabled()) {
        WindowProc(WM_COMMAND, MAKEWPARAM(b->GetDlgCtrlID(), BN_CLICKED), reinterpret_cast<LPARAM>(b->m_hWnd));
      }
      return TRUE;
    }
    const int def = GetDefID();
    CWnd* button = GetDlgItem(def);
    // A disabled default button blocks Enter. With no control of that id the command is still
    // sent, so a dialog without an OK button reaches OnOK.
    if (button && !button->IsWindowEnabled()) return TRUE;
    WindowProc(WM_COMMAND, MAKEWPARAM(def, BN_CLICKED), reinterpret_cast<LPARAM>(button ? button->m_hWnd : nullptr));
    return TRUE;
  }
  return FALSE;
}

// ----- controls by id

void CDialog::SetDlgItemText(int id, const std::string& text) {
  if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

// Returns the length in bytes, not characters. A missing control gives an empty string and 0.
int CDialog::GetDlgItemText(int id, std::string& out) const {
  CWnd* c = GetDlgItem(id);
  out = c ? c->GetWindowTextString() : std::string();
  return int(out.size());
}

std::string CDialog::GetDlgItemTextString(int id) const {
  std::string s;
  GetDlgItemText(id, s);
  return s;
}

// Reads the leading number and ignores what follows: "12ab" gives 12. Text without digits fails,
// as does "-5" when isSigned is FALSE. Failure returns 0, so only translated tells it from a real
// 0.
UINT CDialog::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
  const std::string t = GetDlgItemTextString(id);
  char* end = nullptr;
  const char* p = t.c_str();
  while (*p == ' ') ++p;
  const long v = std::strtol(p, &end, 10);
  const bool ok = end != p && (isSigned || v >= 0);
  if (translated) *translated = ok ? TRUE : FALSE;
  return ok ? UINT(v) : 0;
}

void CDialog::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
  // The same bits print differently: 0xFFFFFFFF gives "-1" when signed and "4294967295" when not.
  SetDlgItemText(id, isSigned ? std::to_string(int(value)) : std::to_string(value));
}

void CDialog::CheckDlgButton(int id, UINT check) {
  if (auto* b = qobject_cast<CButton*>(GetDlgItem(id))) b->SetCheck(int(check));
}

UINT CDialog::IsDlgButtonChecked(int id) const {
  auto* b = qobject_cast<CButton*>(GetDlgItem(id));
  return b ? UINT(b->GetCheck()) : 0;
}

// Both ends of the id range are included. Ids that are not buttons are skipped, and a check
// outside the range clears the whole group.
void CDialog::CheckRadioButton(int first, int last, int check) {
  for (int id = first; id <= last; ++id) CheckDlgButton(id, id == check ? BST_CHECKED : BST_UNCHECKED);
}

int CDialog::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id) {
    if (IsDlgButtonChecked(id) == BST_CHECKED) return id;
  }
  return 0;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
  if (!control) return;
  control->SetFocus();
  // The range 0 to -1 selects the whole text, so typing replaces it.
  if (auto* e = qobject_cast<CEdit*>(control)) e->SetSel(0, -1);
}

// ---------------------------------------------------------------- data exchange

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  if (!dx || !dx->m_pDlgWnd) return;
  if (dx->m_bSaveAndValidate) dx->m_pDlgWnd->GetDlgItemText(id, value);
  else dx->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  if (!dx || !dx->m_pDlgWnd) return;
  if (dx->m_bSaveAndValidate) {
    BOOL ok = FALSE;
    const int v = int(dx->m_pDlgWnd->GetDlgItemInt(id, &ok, TRUE));
    // On failure value keeps its old content, and Fail makes UpdateData return FALSE, which stops
    // OnOK from closing the dialog.
    if (!ok) {
      dx->m_pDlgWnd->MessageBox("请输入一个整数。", std::string(), MB_OK | MB_ICONEXCLAMATION);
      dx->Fail();
      return;
    }
    value = v;
  } else {
    dx->m_pDlgWnd->SetDlgItemInt(id, UINT(value), TRUE);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  if (!dx || !dx->m_pDlgWnd) return;
  if (dx->m_bSaveAndValidate) value = int(dx->m_pDlgWnd->IsDlgButtonChecked(id));
  else dx->m_pDlgWnd->CheckDlgButton(id, UINT(value));
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
  if (!dx || !dx->m_pDlgWnd) return;
  CWnd* first = dx->m_pDlgWnd->GetDlgItem(id);
  if (!first) return;
  // The group: this button and the radio buttons after it until WS_GROUP.
  std::vector<CButton*> group;
  bool in = false;
  for (QObject* o : dx->m_pDlgWnd->children()) {
    auto* c = qobject_cast<CWnd*>(o);
    if (!c || !c->m_hWnd) continue;
    // The first button usually carries WS_GROUP itself, so it is matched before that style is
    // tested as the end of the group.
    if (c == first) in = true;
    else if (in && (c->GetStyle() & WS_GROUP)) break;
    if (!in) continue;
    auto* b = qobject_cast<CButton*>(c);
    if (b && (b->GetButtonStyle() == BS_RADIOBUTTON || b->GetButtonStyle() == BS_AUTORADIOBUTTON)) {
      group.push_back(b);
    }
  }
  if (dx->m_bSaveAndValidate) {
    // Of three buttons with the second checked, value becomes 1. Other controls between the radio
    // buttons do not count towards the index.
    value = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      if (group[i]->GetCheck() == BST_CHECKED) { value = int(i); break; }
    }
  } else {
    // A value of -1, or one past the last button, leaves the whole group unchecked.
    for (size_t i = 0; i < group.size(); ++i) group[i]->SetCheck(int(i) == value ? BST_CHECKED : BST_UNCHECKED);
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  if (!dx || !dx->m_pDlgWnd) return;
  auto* c = qobject_cast<CComboBox*>(dx->m_pDlgWnd->GetDlgItem(id));
  if (!c) return;
  if (dx->m_bSaveAndValidate) index = c->GetCurSel();
  else c->SetCurSel(index);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // DoDataExchange runs on every UpdateData, so a control that already has its window is left
  // alone.
  if (!dx || !dx->m_pDlgWnd || control.m_hWnd) return;
  control.SubclassDlgItem(UINT(id), dx->m_pDlgWnd);
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int max) {
  if (!dx || !dx->m_bSaveAndValidate) return;
  // Counts after conversion, so a Chinese character of two GBK bytes counts as one. It tests the
  // variable and not the control, so the DDX_Text for it must come first.
  if (int(AnsiToWide(value).size()) > max) {
    dx->m_pDlgWnd->MessageBox("输入的字符过多。", std::string(), MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
  }
}
