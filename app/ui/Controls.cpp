/*
 * Gives windows of the MFC kind a Qt widget that does the drawing and input. OnCreate has the
 * derived class build its widget in MakeInner and lays it over the window; signals come back
 * through Notify, which sends the parent a WM_COMMAND. Texts are GBK towards the program and
 * QString in the widgets, and the limits and selections of edits count GBK bytes. Combo and list
 * boxes keep each item's value in data_, which must match the rows one for one, and set quiet_
 * while the program changes them so that no selection notice goes out.
 */
#include "app/ui/Controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QAbstractListModel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>

#include "app/ui/ListSearch.h"
#include "app/ui/UiText.h"

namespace {

// Byte offset in the GBK form of text -> character index.
int CharIndexOfByte(const QString& text, int bytes) {
  // Adds up the byte width of each character and stops before one that would pass the offset. In
  // "a中b" offset 3 gives index 2, while 2, the middle of 中, gives 1. An offset past the end gives
  // the length.
  if (bytes <= 0) return 0;
  int used = 0;
  for (int i = 0; i < text.size(); ++i) {
    const int w = int(QStringToAnsi(QString(text.at(i))).size());
    if (used + w > bytes) return i;
    used += w;
  }
  return int(text.size());
}

// The way back: index 2 in "a中b" is byte 3.
int ByteOfCharIndex(const QString& text, int index) {
  if (index <= 0) return 0;
  return int(QStringToAnsi(text.left(index)).size());
}

// Where a sorted list puts a new text: after every item that is less than
// or equal to it, case aside.
template <class ItemText>
int SortedIndex(int count, const QString& text, ItemText itemText) {
  // The scan ends at the first greater item, so it relies on a list already in order; equal texts
  // keep the order they came in.
  int index = 0;
  while (index < count && QString::compare(itemText(index), text, Qt::CaseInsensitive) <= 0) ++index;
  return index;
}

// The first item after startAfter, wrapping round, whose text is text, case
// aside; -1 when none.
template <class ItemText>
int FindExact(int count, int startAfter, const QString& text, ItemText itemText) {
  // With startAfter -1 and 3 items the order is 0, 1, 2; with 1 it is 2, 0, 1, so the starting
  // item itself comes last. With no items the loop does not run and nothing is divided by zero.
  for (int k = 1; k <= count; ++k) {
    const int i = (startAfter + k + count) % count;
    if (QString::compare(itemText(i), text, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// Check boxes and radio buttons mark the keyboard focus as the system does,
// with a dotted frame round the label, instead of the desktop style's tinted
// fill, which showed as a strip across the dialog's background. Push
// buttons get the system's dotted frame inside the button: the desktop
// style's own mark is the outline it gives the default button anyway, so a
// default button (登录, 确定) showed no focus at all.
class FocusFrameStyle : public QProxyStyle {
 public:
  // The same style as the rest of the program, apart from the focus mark.
  FocusFrameStyle() : QProxyStyle(QApplication::style()->name()) {}
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    // The mark is drawn over the finished button, and only when the focus was moved by the
    // keyboard.
    if (element != CE_PushButton || !(option->state & State_HasFocus) ||
        !(option->state & State_KeyboardFocusChange))
      return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width, hence 5
    // against 4: on a button 80 wide the frame runs from column 4 to 75, four pixels clear on both
    // sides.
    painter->drawRect(option->rect.adjusted(4, 4, -5, -5));
    painter->restore();
  }
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_FrameFocusRect) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    if (!(option->state & State_KeyboardFocusChange)) return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(option->palette.color(QPalette::WindowText), 1, Qt::DotLine));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
};

QStyle* FocusFrame() {
  static QPointer<QStyle> style;
  // setStyle on a widget does not take ownership, so the application owns this one shared style.
  // The QPointer turns null when the application deletes it, and the next call makes a new one.
  if (!style) {
    style = new FocusFrameStyle;
    style->setParent(qApp);
  }
  return style;
}

// The value kept beside each item of a combo or list box.
int SetData(std::vector<uintptr_t>& data, int index, uintptr_t value) {
  if (index < 0 || size_t(index) >= data.size()) return -1;
  data[size_t(index)] = value;
  return 0;
}

uintptr_t GetData(const std::vector<uintptr_t>& data, int index) {
  if (index < 0 || size_t(index) >= data.size()) return uintptr_t(-1);
  return data[size_t(index)];
}

}  // namespace

// ---------------------------------------------------------------- CControlWnd

int CControlWnd::OnCreate(CREATESTRUCT* cs) {
  // Without a CREATESTRUCT the window's present style decides which widget is made. A null result
  // is allowed: the methods test inner_ before they use it.
  inner_ = MakeInner(cs ? cs->style : GetStyle());
  if (inner_) {
    inner_->setParent(this);
    inner_->setGeometry(rect());
    inner_->show();
    // Focus given to the window goes on to the widget, which takes the keys.
    setFocusProxy(inner_);
  }
  return 0;
}

BOOL CControlWnd::OnEraseBkgnd(CDC* dc) {
  CWnd* parent = GetParent();
  CRect rc;
  GetClientRect(&rc);
  if (dc) dc->FillSolidRect(rc, parent ? parent->GetBackgroundColor() : background_);
  return TRUE;
}

void CControlWnd::OnPaint() { CPaintDC dc(this); }

void CControlWnd::OnSize(UINT, int cx, int cy) {
  if (inner_) inner_->setGeometry(0, 0, cx, cy);
}

// The parent's handler runs before this returns, so a caller brings its own state up to date
// first. Nothing is sent while either window has no handle.
void CControlWnd::Notify(UINT code) {
  CWnd* parent = GetParent();
  if (!parent || !parent->m_hWnd || !m_hWnd) return;
  // The notice comes from the inner widget's signal, outside this window's
  // own entry: the parent's handler may close the dialog that holds us.
  const DispatchScope scope(this);
  parent->WindowProc(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(m_hWnd));
}

// notifyFocus_ sets apart a widget hooked here from one that merely has this window as event
// filter, as the combo box does: only the first reports focus, and it does so with the edit codes.
void CControlWnd::HookFocus(QWidget* w) {
  notifyFocus_ = true;
  w->installEventFilter(this);
}

bool CControlWnd::eventFilter(QObject* obj, QEvent* e) {
  if (obj == inner_ && notifyFocus_) {
    if (e->type() == QEvent::FocusIn) Notify(EN_SETFOCUS);
    else if (e->type() == QEvent::FocusOut) Notify(EN_KILLFOCUS);
  }
  return CWnd::eventFilter(obj, e);
}

// ---------------------------------------------------------------- CEdit

QWidget* CEdit::MakeInner(DWORD style) {
  QWidget* w = nullptr;
  if (style & ES_MULTILINE) {
    auto* t = new QPlainTextEdit;
    t->setReadOnly(style & ES_READONLY);
    t->setLineWrapMode((style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    // The text goes in before the signal is connected, so creation sends no EN_CHANGE.
    t->setPlainText(AnsiToQString(text_));
    QObject::connect(t, &QPlainTextEdit::textChanged, this, [this] { OnEdited(); });
    w = t;
  } else {
    auto* e = new QLineEdit;
    e->setReadOnly(style & ES_READONLY);
    if (style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    if (style & ES_CENTER) e->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (style & ES_RIGHT) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setText(AnsiToQString(text_));
    QObject::connect(e, &QLineEdit::textChanged, this, [this] { OnEdited(); });
    w = e;
  }
  if (!(style & WS_BORDER) && !(GetExStyle() & WS_EX_CLIENTEDGE)) {
    if (auto* f = qobject_cast<QFrame*>(w)) f->setFrameShape(QFrame::NoFrame);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setFrame(false);
  }
  w->setFocusPolicy(Qt::StrongFocus);
  // The starting text is what OnEdited goes back to if the first edit is over the limit. inner_ is
  // set here, ahead of OnCreate, because eventFilter compares with it.
  lastGood_ = AnsiToQString(text_);
  inner_ = w;
  HookFocus(w);
  return w;
}

// At most one of these two is non-null, by the widget MakeInner built; before creation both are
// null, and CurrentText falls back on text_.
QLineEdit* CEdit::LineEdit() const { return qobject_cast<QLineEdit*>(inner_); }
QPlainTextEdit* CEdit::TextEdit() const { return qobject_cast<QPlainTextEdit*>(inner_); }

QString CEdit::CurrentText() const {
  if (auto* e = LineEdit()) return e->text();
  if (auto* t = TextEdit()) return t->toPlainText();
  return AnsiToQString(text_);
}

// Runs after each change of the widget's text, by the user or the program. An accepted text
// becomes lastGood_ and text_ before the parent hears EN_CHANGE; one whose GBK form is over limit_
// is replaced by lastGood_. A limit of 0 means none.
void CEdit::OnEdited() {
  const QString now = CurrentText();
  if (limit_ && !settingText_ && QStringToAnsi(now).size() > limit_) {
    // Refused as the system refuses typing past the limit.
    settingText_ = true;
    // Putting the old text back fires textChanged and enters OnEdited again. With settingText_
    // set, that inner pass skips the limit and ends normally, so the parent gets EN_CHANGE for the
    // restored text first and EN_MAXTEXT after.
    if (auto* e = LineEdit()) {
      const int pos = std::min<int>(e->cursorPosition(), int(lastGood_.size()));
      e->setText(lastGood_);
      e->setCursorPosition(std::max(0, pos - int(now.size() - lastGood_.size())));
    } else if (auto* t = TextEdit()) {
      t->setPlainText(lastGood_);
      t->moveCursor(QTextCursor::End);
    }
    settingText_ = false;
    Notify(EN_MAXTEXT);
    return;
  }
  lastGood_ = now;
  text_ = QStringToAnsi(now);
  Notify(EN_CHANGE);
}

void CEdit::SetLimitText(UINT bytes) { limit_ = bytes; }

void CEdit::SetWindowText(const std::string& text) { SetWindowTextImpl(text); }

void CEdit::SetWindowTextImpl(const std::string& text) {
  text_ = text;
  const QString q = AnsiToQString(text);
  // The old state is put back at the end, for the parent's EN_CHANGE handler can set a text from
  // within this call.
  const bool wasSetting = settingText_;
  settingText_ = true;  // the program's own text is not cut to the limit
  if (auto* e = LineEdit()) {
    // QLineEdit sends no signal when the text stays the same, so EN_CHANGE is sent by hand; a
    // differing text brings it through textChanged and OnEdited.
    if (e->text() != q) e->setText(q);
    else Notify(EN_CHANGE);
  } else if (auto* t = TextEdit()) {
    if (t->toPlainText() != q) t->setPlainText(q);
    else Notify(EN_CHANGE);
  }
  settingText_ = wasSetting;
  lastGood_ = q;
}

std::string CEdit::GetWindowTextString() const { return QStringToAnsi(CurrentText()); }

LRESULT CEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETTEXT) {
    SetWindowTextImpl(reinterpret_cast<const char*>(lParam) ? reinterpret_cast<const char*>(lParam) : "");
    return TRUE;
  }
  if (msg == WM_GETTEXT) {
    text_ = GetWindowTextString();
  }
  return CControlWnd::WindowProc(msg, wParam, lParam);
}

// Takes GBK byte offsets: in "a中b", 1 to 3 selects 中. A start of -1 only drops the selection, and
// a negative end means the end of the text.
void CEdit::SetSel(int start, int end, BOOL) {
  const QString t = CurrentText();
  if (start == -1) {
    if (auto* e = LineEdit()) e->deselect();
    if (auto* te = TextEdit()) {
      QTextCursor c = te->textCursor();
      c.clearSelection();
      te->setTextCursor(c);
    }
    return;
  }
  const int s = CharIndexOfByte(t, start);
  const int e2 = end < 0 ? int(t.size()) : CharIndexOfByte(t, end);
  if (auto* e = LineEdit()) {
    e->setSelection(s, e2 - s);
  } else if (auto* te = TextEdit()) {
    QTextCursor c = te->textCursor();
    c.setPosition(s);
    c.setPosition(e2, QTextCursor::KeepAnchor);
    te->setTextCursor(c);
  }
}

// Gives byte offsets that SetSel accepts back. With nothing selected both are the cursor's place,
// which a line edit reports apart from a selection.
void CEdit::GetSel(int& start, int& end) const {
  const QString t = CurrentText();
  int s = 0, e = 0;
  if (auto* le = LineEdit()) {
    if (le->hasSelectedText()) {
      s = le->selectionStart();
      e = s + int(le->selectedText().size());
    } else {
      s = e = le->cursorPosition();
    }
  } else if (auto* te = TextEdit()) {
    const QTextCursor c = te->textCursor();
    s = c.selectionStart();
    e = c.selectionEnd();
  }
  start = ByteOfCharIndex(t, s);
  end = ByteOfCharIndex(t, e);
}

// A null window or one that is no CEdit leaves edit_ null, and Restore then does nothing. The byte
// offsets are applied to whatever text is there by then; those past its end go to the end.
KeptSelection::KeptSelection(CWnd* window) : edit_(dynamic_cast<CEdit*>(window)) {
  if (edit_) edit_->GetSel(start_, end_);
}

void KeptSelection::Restore() const {
  if (edit_) edit_->SetSel(start_, end_);
}

// The insertion fires textChanged like typing, so the limit in OnEdited applies to it.
void CEdit::ReplaceSel(const std::string& text, BOOL) {
  const QString q = AnsiToQString(text);
  if (auto* e = LineEdit()) e->insert(q);
  else if (auto* t = TextEdit()) t->insertPlainText(q);
}

void CEdit::SetReadOnly(BOOL readOnly) {
  if (auto* e = LineEdit()) e->setReadOnly(readOnly);
  else if (auto* t = TextEdit()) t->setReadOnly(readOnly);
  if (readOnly) style_ |= ES_READONLY;
  else style_ &= ~ES_READONLY;
}

void CEdit::SetPasswordChar(char ch) {
  // The character only turns hiding on or off; which one is given makes no difference, and a
  // multi-line edit ignores it.
  if (auto* e = LineEdit()) e->setEchoMode(ch ? QLineEdit::Password : QLineEdit::Normal);
}

int CEdit::GetLineCount() const {
  if (auto* t = TextEdit()) return t->blockCount();
  return 1;
}

void CEdit::Clear() {
  if (auto* e = LineEdit()) e->del();
  else if (auto* t = TextEdit()) t->textCursor().removeSelectedText();
}

void CEdit::Copy() {
  if (auto* e = LineEdit()) e->copy();
  else if (auto* t = TextEdit()) t->copy();
}

void CEdit::Cut() {
  if (auto* e = LineEdit()) e->cut();
  else if (auto* t = TextEdit()) t->cut();
}

void CEdit::Paste() {
  if (auto* e = LineEdit()) e->paste();
  else if (auto* t = TextEdit()) t->paste();
}

// ---------------------------------------------------------------- CButton

QWidget* CButton::MakeInner(DWORD style) {
  const DWORD type = style & BS_TYPEMASK;
  const QString text = AnsiToQString(text_);
  QWidget* w = nullptr;
  switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
      auto* c = new QCheckBox(text);
      c->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
      w = c;
      break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
      auto* r = new QRadioButton(text);
      r->setAutoExclusive(false);  // grouping follows WS_GROUP, below
      w = r;
      break;
    }
    case BS_GROUPBOX: {
      auto* g = new QGroupBox(text);
      // A frame must not catch the clicks meant for the controls it surrounds. This case also
      // returns at once, because QGroupBox is not a QAbstractButton and the cast below would not
      // hold for it.
      g->setAttribute(Qt::WA_TransparentForMouseEvents);
      return g;
    }
    default: {
      auto* p = new QPushButton(text);
      // Otherwise a push button in a Qt dialog could become the default just by having the focus.
      p->setAutoDefault(false);
      p->setDefault(type == BS_DEFPUSHBUTTON);
      w = p;
      break;
    }
  }
  auto* b = static_cast<QAbstractButton*>(w);
  w->setFocusPolicy(Qt::StrongFocus);
  w->setStyle(FocusFrame());
  if (type == BS_CHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE) {
    // Not automatic: the click is reported, the state stays for the program.
    QObject::connect(b, &QAbstractButton::clicked, this, [this, b](bool) {
      // Qt has already changed the state when clicked arrives, so it is turned back, silently,
      // before the parent is told.
      b->blockSignals(true);
      b->setChecked(!b->isChecked());
      b->blockSignals(false);
      Notify(BN_CLICKED);
    });
  } else {
    QObject::connect(b, &QAbstractButton::clicked, this, [this, type, b](bool) {
      if (type == BS_AUTORADIOBUTTON) {
        // With auto-exclusion off, a click on a checked radio button clears it, so it is set
        // again. The siblings are cleared before the notice, so the handler reads a finished
        // group.
        if (!b->isChecked()) b->setChecked(true);
        UncheckGroupSiblings();
      }
      Notify(BN_CLICKED);
    });
  }
  return w;
}

bool CButton::IsPushButton() const {
  const DWORD t = GetButtonStyle();
  return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_OWNERDRAW;
}

void CButton::UncheckGroupSiblings() {
  CWnd* parent = GetParent();
  if (!parent) return;
  // The group runs from the control with WS_GROUP before this one to the
  // next control with WS_GROUP.
  std::vector<CWnd*> siblings;
  for (QObject* o : parent->children()) {
    if (auto* c = qobject_cast<CWnd*>(o); c && c->m_hWnd) siblings.push_back(c);
  }
  // The order is that of the parent's child list. With A, B, C, D there and WS_GROUP on A and D, a
  // click on B walks back to A, then on over A, B and C, and stops at D. Without an earlier mark
  // the group starts at the first child window.
  auto self = std::find(siblings.begin(), siblings.end(), static_cast<CWnd*>(this));
  if (self == siblings.end()) return;
  auto first = self;
  while (first != siblings.begin() && !((*first)->GetStyle() & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    if (it != first && ((*it)->GetStyle() & WS_GROUP)) break;
    auto* b = qobject_cast<CButton*>(*it);
    if (b && b != this && b->GetButtonStyle() == BS_AUTORADIOBUTTON) b->SetCheck(BST_UNCHECKED);
  }
}

int CButton::GetCheck() const {
  if (auto* c = qobject_cast<QCheckBox*>(inner_)) {
    switch (c->checkState()) {
      case Qt::Checked: return BST_CHECKED;
      case Qt::PartiallyChecked: return BST_INDETERMINATE;
      default: return BST_UNCHECKED;
    }
  }
  if (auto* b = qobject_cast<QAbstractButton*>(inner_)) return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
  return BST_UNCHECKED;
}

// Works on check boxes and radio buttons; a push button or group box is left as it is.
void CButton::SetCheck(int state) {
  if (auto* c = qobject_cast<QCheckBox*>(inner_)) {
    c->blockSignals(true);
    c->setCheckState(state == BST_CHECKED ? Qt::Checked : state == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
    c->blockSignals(false);
    return;
  }
  if (auto* r = qobject_cast<QRadioButton*>(inner_)) {
    r->blockSignals(true);
    r->setChecked(state == BST_CHECKED);
    r->blockSignals(false);
  }
}

void CButton::Click() {
  if (auto* b = qobject_cast<QAbstractButton*>(inner_)) b->click();
}

void CButton::SetWindowText(const std::string& text) {
  text_ = text;
  if (auto* b = qobject_cast<QAbstractButton*>(inner_)) b->setText(AnsiToQString(text));
  else if (auto* g = qobject_cast<QGroupBox*>(inner_)) g->setTitle(AnsiToQString(text));
}

std::string CButton::GetWindowTextString() const { return text_; }

LRESULT CButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETTEXT) {
    SetWindowText(std::string(reinterpret_cast<const char*>(lParam) ? reinterpret_cast<const char*>(lParam) : ""));
    return TRUE;
  }
  return CControlWnd::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- CStatic

QWidget* CStatic::MakeInner(DWORD style) {
  const DWORD type = style & SS_TYPEMASK;
  if (type == SS_ETCHEDHORZ || type == SS_ETCHEDFRAME || type == SS_BLACKFRAME) {
    auto* f = new QFrame;
    f->setFrameShape(type == SS_ETCHEDHORZ ? QFrame::HLine : QFrame::Box);
    f->setFrameShadow(type == SS_BLACKFRAME ? QFrame::Plain : QFrame::Sunken);
    f->setAttribute(Qt::WA_TransparentForMouseEvents);
    return f;
  }
  auto* l = new QLabel;
  l->setTextFormat(Qt::PlainText);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks reach the static
  Qt::Alignment a = Qt::AlignTop;
  if (type == SS_CENTER) a |= Qt::AlignHCenter;
  else if (type == SS_RIGHT) a |= Qt::AlignRight;
  else a |= Qt::AlignLeft;
  if (style & SS_CENTERIMAGE) a = (a & ~Qt::AlignTop) | Qt::AlignVCenter;
  l->setAlignment(a);
  l->setWordWrap(type != SS_RIGHT && !(style & SS_CENTERIMAGE));
  const QString t = AnsiToQString(text_);
  l->setText((style & SS_NOPREFIX) ? t : StripPrefixMarks(t));
  return l;
}

void CStatic::SetWindowText(const std::string& text) {
  text_ = text;
  if (auto* l = qobject_cast<QLabel*>(inner_)) {
    const QString t = AnsiToQString(text);
    l->setText((GetStyle() & SS_NOPREFIX) ? t : StripPrefixMarks(t));
  }
}

// text_ keeps the text as given, since the label may show it without its prefix marks.
std::string CStatic::GetWindowTextString() const { return text_; }

QImage CStatic::SetBitmap(const QImage& image) {
  const QImage prev = bitmap_;
  bitmap_ = image;
  // A QLabel holds text or a picture: setting the pixmap drops the text it showed.
  if (auto* l = qobject_cast<QLabel*>(inner_)) l->setPixmap(QPixmap::fromImage(image));
  return prev;
}

LRESULT CStatic::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETTEXT) {
    SetWindowText(std::string(reinterpret_cast<const char*>(lParam) ? reinterpret_cast<const char*>(lParam) : ""));
    return TRUE;
  }
  return CControlWnd::WindowProc(msg, wParam, lParam);
}

void CStatic::OnLButtonDown(UINT, CPoint) {
  if (GetStyle() & SS_NOTIFY) Notify(STN_CLICKED);
}

// ---------------------------------------------------------------- CComboBox

namespace {

// The items of a combo box whose list was set in one go: the texts kept in
// their GBK form and turned into the window's form only when asked for (a
// shown row, a search), so that a list of hundreds of thousands of names is
// set without a conversion and an item object each. Single items are added,
// changed and removed through the box as before.
class GbkTextModel : public QAbstractListModel {
 public:
  explicit GbkTextModel(QObject* parent) : QAbstractListModel(parent) {}

  void SetTexts(std::vector<std::string> texts) {
    // A reset makes views drop what they know of the rows, so SetStrings sets the current index
    // again afterwards.
    beginResetModel();
    texts_ = std::move(texts);
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : int(texts_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!Valid(index) || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
    return AnsiToQString(texts_[size_t(index.row())]);
  }
  // QComboBox::insertItem adds an empty row through insertRows and then fills it here, so both are
  // needed for AddString and InsertString to work on this model.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!Valid(index) || (role != Qt::DisplayRole && role != Qt::EditRole)) return false;
    texts_[size_t(index.row())] = QStringToAnsi(value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return Valid(index) ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
  }
  bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override {
    if (parent.isValid() || row < 0 || row > rowCount() || count <= 0) return false;
    // The last row is inclusive: 3 rows at 2 are announced as 2 to 4. The announcement comes
    // before the vector changes and the end call after, which keeps the views in step with the
    // rows.
    beginInsertRows(parent, row, row + count - 1);
    texts_.insert(texts_.begin() + row, size_t(count), std::string());
    endInsertRows();
    return true;
  }
  bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override {
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
    beginRemoveRows(parent, row, row + count - 1);
    texts_.erase(texts_.begin() + row, texts_.begin() + row + count);
    endRemoveRows();
    return true;
  }

 private:
  bool Valid(const QModelIndex& index) const {
    return index.isValid() && !index.parent().isValid() && index.row() >= 0 && index.row() < int(texts_.size());
  }
  std::vector<std::string> texts_;
};

}  // namespace

QWidget* CComboBox::MakeInner(DWORD style) {
  auto* c = new QComboBox;
  const DWORD type = style & 0x3;
  c->setEditable(type == CBS_DROPDOWN || type == CBS_SIMPLE);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setFocusPolicy(Qt::StrongFocus);
  // Installed directly, not by HookFocus: the filter is wanted for filling a pending list, and no
  // edit focus codes go out.
  c->installEventFilter(this);
  QObject::connect(c, &QComboBox::currentIndexChanged, this, [this](int) {
    if (!quiet_) Notify(CBN_SELCHANGE);
  });
  if (c->isEditable()) {
    // textEdited fires for typing only, so putting the cut text back does not come here again.
    // With a limit of 3, 中中 takes 4 bytes and is cut to one 中, 2 bytes: whole characters go, not
    // half of one.
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, c](const QString& t) {
      if (limit_ > 0 && int(QStringToAnsi(t).size()) > limit_) {
        QString cut = t;
        while (!cut.isEmpty() && int(QStringToAnsi(cut).size()) > limit_) cut.chop(1);
        c->lineEdit()->setText(cut);
      }
      Notify(CBN_EDITCHANGE);
    });
  }
  return c;
}

QComboBox* CComboBox::Combo() const { return qobject_cast<QComboBox*>(inner_); }

int CComboBox::AddString(const std::string& text) {
  // A list still pending is made first; the new item would otherwise join a list holding only the
  // first item, and be lost when the rest is made.
  MakePending();
  QComboBox* c = Combo();
  if (!c) return CB_ERR;
  quiet_ = true;
  int index = c->count();
  if (GetStyle() & CBS_SORT)
    index = SortedIndex(c->count(), AnsiToQString(text), [c](int i) { return c->itemText(i); });
  // Inserting into an empty box can make the new item current and put its text into the edit
  // field, so what stood there is kept and set back.
  const QString keep = c->isEditable() ? c->currentText() : QString();
  c->insertItem(index, AnsiToQString(text));
  if (c->isEditable()) c->setEditText(keep);
  // A row inserted or removed needs the same change in data_; a missed one would shift the values
  // of the rows after it.
  data_.insert(data_.begin() + index, 0);
  quiet_ = false;
  return index;
}

int CComboBox::InsertString(int index, const std::string& text) {
  MakePending();
  QComboBox* c = Combo();
  if (!c) return CB_ERR;
  // An index out of range, -1 included, appends; CBS_SORT is not looked at.
  if (index < 0 || index > c->count()) index = c->count();
  quiet_ = true;
  const QString keep = c->isEditable() ? c->currentText() : QString();
  c->insertItem(index, AnsiToQString(text));
  if (c->isEditable()) c->setEditText(keep);
  data_.insert(data_.begin() + index, 0);
  quiet_ = false;
  return index;
}

int CComboBox::DeleteString(int index) {
  MakePending();
  QComboBox* c = Combo();
  if (!c || index < 0 || index >= c->count()) return CB_ERR;
  quiet_ = true;
  c->removeItem(index);
  data_.erase(data_.begin() + index);
  quiet_ = false;
  return c->count();
}

void CComboBox::ResetContent() {
  pending_ = nullptr;
  if (QComboBox* c = Combo()) {
    quiet_ = true;
    c->clear();
    quiet_ = false;
  }
  data_.clear();
}

void CComboBox::SetStrings(std::vector<std::string> texts, std::vector<uintptr_t> data) {
  pending_ = nullptr;
  QComboBox* c = Combo();
  // Missing values become 0 and surplus ones are cut, so data_ ends up as long as the list.
  data.resize(texts.size(), 0);
  if (!c || c->isEditable() || (GetStyle() & CBS_SORT)) {
    // An edit field or a sorted list takes them one by one, as it always has.
    ResetContent();
    for (size_t i = 0; i < texts.size(); ++i) {
      // A sorted box may place the item elsewhere than at i, so its value goes to the index
      // AddString answers.
      const int index = AddString(texts[i]);
      if (index >= 0) SetItemData(index, data[i]);
    }
    return;
  }
  quiet_ = true;
  // The model from an earlier call is reused; the first call swaps it in for the box's own, and
  // the box is its parent and so frees it.
  auto* model = dynamic_cast<GbkTextModel*>(c->model());
  if (!model) {
    c->clear();
    model = new GbkTextModel(c);
    c->setModel(model);
    // Rows of one height: a long list is laid out without measuring each.
    if (auto* view = qobject_cast<QListView*>(c->view())) view->setUniformItemSizes(true);
  }
  const bool any = !texts.empty();
  model->SetTexts(std::move(texts));
  data_ = std::move(data);
  // As after ResetContent and AddString: the first item is the current one.
  c->setCurrentIndex(any ? 0 : -1);
  quiet_ = false;
}

// Shows first alone and keeps make until the rest is needed. make must deliver the whole list,
// first included, as its result replaces the present items.
void CComboBox::SetStringsLater(const std::string& first, uintptr_t firstData, StringsMaker make) {
  SetStrings({first}, {firstData});
  QComboBox* c = Combo();
  // A box that takes its items one by one makes them at once.
  if (make && c && !c->isEditable() && !(GetStyle() & CBS_SORT)) {
    pending_ = std::move(make);
  } else if (make) {
    std::vector<std::string> texts;
    std::vector<uintptr_t> data;
    make(texts, data);
    SetStrings(std::move(texts), std::move(data));
  }
}

void CComboBox::MakePending() const {
  if (!pending_) return;
  // Taken out before the call, so that whatever make or SetStrings does, a further MakePending
  // finds nothing to do.
  StringsMaker make = std::move(pending_);
  pending_ = nullptr;
  std::vector<std::string> texts;
  std::vector<uintptr_t> data;
  make(texts, data);
  auto* self = const_cast<CComboBox*>(this);
  QComboBox* c = Combo();
  // SetStrings makes row 0 current; the earlier choice, which may be none, is put back without a
  // notice. A row beyond the new list becomes -1.
  const int current = c ? c->currentIndex() : -1;
  self->SetStrings(std::move(texts), std::move(data));
  if (c && c->currentIndex() != current) {
    self->quiet_ = true;
    c->setCurrentIndex(current < c->count() ? current : -1);
    self->quiet_ = false;
  }
}

bool CComboBox::eventFilter(QObject* obj, QEvent* e) {
  // Painting and layout do not make the list, only focus, mouse, wheel and keys. It is made before
  // the event reaches the box, so a list that drops down is complete.
  if (pending_ && obj == inner_) {
    switch (e->type()) {
      case QEvent::FocusIn:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
        MakePending();
        break;
      default:
        break;
    }
  }
  return CControlWnd::eventFilter(obj, e);
}

int CComboBox::GetCount() const {
  MakePending();
  return Combo() ? Combo()->count() : 0;
}

// Does not make a pending list, since the current row is kept when that happens. In an editable
// box, typed text that differs from the current item counts as no selection.
int CComboBox::GetCurSel() const {
  QComboBox* c = Combo();
  if (!c) return CB_ERR;
  if (c->isEditable() && c->currentIndex() >= 0 && c->currentText() != c->itemText(c->currentIndex())) return CB_ERR;
  return c->currentIndex();
}

int CComboBox::SetCurSel(int index) {
  // Row 0 is there already; a higher one needs the whole list.
  if (index > 0) MakePending();
  QComboBox* c = Combo();
  if (!c) return CB_ERR;
  quiet_ = true;
  if (index < 0 || index >= c->count()) {
    c->setCurrentIndex(-1);
    if (c->isEditable()) c->setEditText(QString());
    quiet_ = false;
    return CB_ERR;
  }
  c->setCurrentIndex(index);
  quiet_ = false;
  return index;
}

int CComboBox::GetLBText(int index, std::string& out) const {
  MakePending();
  QComboBox* c = Combo();
  if (!c || index < 0 || index >= c->count()) return CB_ERR;
  out = QStringToAnsi(c->itemText(index));
  return int(out.size());
}

int CComboBox::GetLBTextLen(int index) const {
  std::string t;
  return GetLBText(index, t);
}

int CComboBox::SetItemData(int index, uintptr_t data) {
  MakePending();
  return SetData(data_, index, data);
}

uintptr_t CComboBox::GetItemData(int index) const {
  MakePending();
  return GetData(data_, index);
}

int CComboBox::FindStringExact(int startAfter, const std::string& text) const {
  MakePending();
  QComboBox* c = Combo();
  if (!c) return CB_ERR;
  return FindExact(c->count(), startAfter, AnsiToQString(text), [c](int i) { return c->itemText(i); });
}

int CComboBox::FindString(int startAfter, const std::string& text) const {
  MakePending();
  QComboBox* c = Combo();
  if (!c) return CB_ERR;
  return FindPrefix(c->count(), startAfter, AnsiToQString(text), [c](int i) { return c->itemText(i); });
}

int CComboBox::SelectString(int startAfter, const std::string& text) {
  const int i = FindString(startAfter, text);
  return i < 0 ? CB_ERR : SetCurSel(i);
}

BOOL CComboBox::LimitText(int bytes) {
  limit_ = bytes;
  return TRUE;
}

void CComboBox::SetWindowText(const std::string& text) {
  MakePending();
  text_ = text;
  QComboBox* c = Combo();
  if (!c) return;
  quiet_ = true;
  if (c->isEditable()) {
    c->setEditText(AnsiToQString(text));
  } else {
    // A box without an edit field can only show one of its items: a text that matches none leaves
    // the selection unchanged.
    const int i = c->findText(AnsiToQString(text));
    if (i >= 0) c->setCurrentIndex(i);
  }
  quiet_ = false;
}

std::string CComboBox::GetWindowTextString() const {
  QComboBox* c = Combo();
  return c ? QStringToAnsi(c->currentText()) : text_;
}

LRESULT CComboBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETTEXT) {
    SetWindowText(std::string(reinterpret_cast<const char*>(lParam) ? reinterpret_cast<const char*>(lParam) : ""));
    return TRUE;
  }
  if (msg == WM_GETTEXT) text_ = GetWindowTextString();
  return CControlWnd::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- CListBox

namespace {

// Typing in a list box selects by the beginning of the items' texts; the
// pause that starts a new search is measured on the program clock.
class ListBoxWidget : public QListWidget {
 public:
  void keyboardSearch(const QString& search) override {
    int to = -1;
    for (const QChar c : search) {
      // Characters go to the type-ahead one by one, and only the last row found is selected, so
      // one call changes the selection at most once. A search without a hit leaves it alone.
      const int i = typeAhead_.Type(QString(c), currentRow(), count(),
                                    [this](int row) { return item(row)->text(); });
      if (i >= 0) to = i;
    }
    if (to >= 0 && to != currentRow()) {
      setCurrentRow(to);
      scrollToItem(item(to));
    }
  }

 private:
  TypeAhead typeAhead_;
};

}  // namespace

QWidget* CListBox::MakeInner(DWORD) {
  auto* l = new ListBoxWidget;
  l->setFocusPolicy(Qt::StrongFocus);
  // A row as high as the line of the substituted CJK font, with a pixel
  // above and below: the rows of Chinese text no longer touch.
  l->setSpacing(1);
  QObject::connect(l, &QListWidget::currentRowChanged, this, [this](int) {
    if (!quiet_ && (GetStyle() & LBS_NOTIFY)) Notify(LBN_SELCHANGE);
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) {
    if (GetStyle() & LBS_NOTIFY) Notify(LBN_DBLCLK);
  });
  return l;
}

QListWidget* CListBox::List() const { return qobject_cast<QListWidget*>(inner_); }

int CListBox::AddString(const std::string& text) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  int index = l->count();
  if (GetStyle() & LBS_SORT)
    index = SortedIndex(l->count(), AnsiToQString(text), [l](int i) { return l->item(i)->text(); });
  // InsertString keeps data_ in step and ignores the sort style, so the index chosen here stands.
  return InsertString(index, text);
}

int CListBox::InsertString(int index, const std::string& text) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  if (index < 0 || index > l->count()) index = l->count();
  quiet_ = true;
  l->insertItem(index, AnsiToQString(text));
  data_.insert(data_.begin() + index, 0);
  quiet_ = false;
  return index;
}

int CListBox::DeleteString(int index) {
  QListWidget* l = List();
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  quiet_ = true;
  // takeItem hands the item over to the caller, who must delete it.
  delete l->takeItem(index);
  data_.erase(data_.begin() + index);
  quiet_ = false;
  return l->count();
}

void CListBox::ResetContent() {
  if (QListWidget* l = List()) {
    quiet_ = true;
    l->clear();
    quiet_ = false;
  }
  data_.clear();
}

int CListBox::GetCount() const { return List() ? List()->count() : 0; }

int CListBox::GetCurSel() const { return List() ? List()->currentRow() : LB_ERR; }

int CListBox::SetCurSel(int index) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  quiet_ = true;
  // An index out of range clears the selection and answers LB_ERR.
  l->setCurrentRow(index >= 0 && index < l->count() ? index : -1);
  quiet_ = false;
  return index >= 0 && index < l->count() ? index : LB_ERR;
}

int CListBox::GetText(int index, std::string& out) const {
  QListWidget* l = List();
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  out = QStringToAnsi(l->item(index)->text());
  return int(out.size());
}

int CListBox::SetItemData(int index, uintptr_t data) { return SetData(data_, index, data); }

uintptr_t CListBox::GetItemData(int index) const { return GetData(data_, index); }

int CListBox::FindStringExact(int startAfter, const std::string& text) const {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  return FindExact(l->count(), startAfter, AnsiToQString(text), [l](int i) { return l->item(i)->text(); });
}

int CListBox::FindString(int startAfter, const std::string& text) const {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  return FindPrefix(l->count(), startAfter, AnsiToQString(text), [l](int i) { return l->item(i)->text(); });
}

int CListBox::SelectString(int startAfter, const std::string& text) {
  const int i = FindString(startAfter, text);
  return i < 0 ? LB_ERR : SetCurSel(i);
}

// Edits and combo boxes answer from the widget, buttons and statics from text_, so the call goes
// to the class's own function; other windows, list boxes among them, take the last line.
std::string GetWindowTextOf(const CWnd* wnd) {
  if (!wnd) return std::string();
  if (auto* e = qobject_cast<const CEdit*>(wnd)) return e->GetWindowTextString();
  if (auto* c = qobject_cast<const CComboBox*>(wnd)) return c->GetWindowTextString();
  if (auto* b = qobject_cast<const CButton*>(wnd)) return b->GetWindowTextString();
  if (auto* s = qobject_cast<const CStatic*>(wnd)) return s->GetWindowTextString();
  return wnd->GetWindowTextString();
}
