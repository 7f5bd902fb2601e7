#include "app/chat/MessageEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextObjectInterface>
#include <QUrl>
#include <set>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/chat/ChatSend.h"
#include "app/chat/EmoticonText.h"
#include "app/chat/AttachmentTransfers.h"
#include "app/session/ChatHost.h"
#include "app/session/Globals.h"
#include "app/session/VoiceState.h"
#include "app/ui/Menu.h"
#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiText.h"
#include "app/uikit/MenuEx.h"
#include "platform/Clock.h"
#include "app/uikit/MenuResources.h"
#include "controls/include/IAttachmentObject.h"
#include "controls/include/IPictureObject.h"
#include "core/JabberID.h"
#include "core/Text.h"

namespace {

constexpr int kObjectType = QTextFormat::UserObject + 1;
constexpr int kPropUser = QTextFormat::UserProperty + 1;
constexpr int kPropId = QTextFormat::UserProperty + 2;
constexpr UINT_PTR kAnimationTimer = 1000;

// The pictures' clock: 10 ms steps of the program clock, counted from its
// origin, one clock for every picture of every window. A picture keeps to
// it from the moment it comes, as if its animation had started at step 0:
// the pictures of one emoticon change frames together, and every control's
// timer ticks on the clock's beats, so the program wakes once for all the
// frames due at a step, however many pictures are on screen.
constexpr UINT kPictureStepMs = 10;
uint64_t PictureStepNow() { return ProgramClock().NowMs() / kPictureStepMs; }

// Takes steps animation steps of the picture (in as many calls as a 32-bit
// count needs) and gives the steps until its frame changes next.
uint32_t AdvancePicture(IPictureObject* picture, uint64_t steps) {
  uint32_t left = IPictureObject::kNoFrameChange;
  do {
    const uint32_t now = uint32_t(std::min<uint64_t>(steps, 0xFFFFFFFFu));
    picture->Advance(now, &left);
    steps -= now;
  } while (steps > 0);
  return left;
}

// Paragraphs have double line spacing, as the rich edit was told.
constexpr qreal kLineHeightPercent = 200;
// The private clipboard type: GBK text with emoticons as their codes.
const char* const kEmoticonTextMime = "application/x-murmora-emoticon-text";

// Files dropped or pasted from a file manager carry their local paths (as
// urls, and often as text too): taken as text they would be sent to the
// peer by the next Enter. The box takes text only, so they are refused
// whole; a web address dragged from a browser is text and stays welcome.
bool NamesLocalFiles(const QMimeData& data) {
  if (!data.hasUrls()) return false;
  for (const QUrl& url : data.urls())
    if (url.isLocalFile()) return true;
  return false;
}

qreal TwipsToPixels(int twips) { return twips * 96.0 / 1440.0; }

// "\r\n" and a lone "\r" become the one paragraph mark they are.
QString ToDocumentText(std::string_view gbk) {
  QString s = AnsiToQString(gbk);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

// The transcript's layout breaks a line inside a run without a break
// opportunity (one long word, a row of '?') only after measuring the run to
// its end, line after line: its cost grows with the square of the run. Such
// a run gets a zero-width space after every kUnbrokenRun characters, which
// lets the line break there and shows nothing; reading the text back drops
// them (TextOfRange).
constexpr qsizetype kUnbrokenRun = 256;
constexpr char16_t kBreakOpportunity = 0x200B;

QString WithBreakOpportunities(const QString& s) {
  if (s.size() <= kUnbrokenRun) return s;
  QTextBoundaryFinder lines(QTextBoundaryFinder::Line, s);
  QString out;
  qsizetype copied = 0, lastBreak = 0;
  for (qsizetype at = lines.toNextBoundary(); at != -1; at = lines.toNextBoundary()) {
    for (qsizetype cut = lastBreak + kUnbrokenRun; cut < at; cut += kUnbrokenRun) {
      if (s.at(cut).isLowSurrogate()) continue;  // never inside a pair
      if (out.isEmpty()) out.reserve(s.size() + s.size() / kUnbrokenRun + 1);
      out.append(QStringView(s).mid(copied, cut - copied));
      out.append(QChar(kBreakOpportunity));
      copied = cut;
    }
    lastBreak = at;
  }
  if (copied == 0) return s;
  out.append(QStringView(s).mid(copied));
  return out;
}

bool IsObjectFormat(const QTextFormat& f) { return f.objectType() == kObjectType; }

// The format of the character at a position; false for a paragraph mark or
// a position outside the text.
bool CharFormatAt(QTextDocument* doc, int pos, QTextCharFormat* out) {
  if (pos < 0) return false;
  const QTextBlock b = doc->findBlock(pos);
  if (!b.isValid() || pos >= b.position() + b.length() - 1) return false;
  for (auto it = b.begin(); !it.atEnd(); ++it) {
    const QTextFragment f = it.fragment();
    if (f.contains(pos)) {
      *out = f.charFormat();
      return true;
    }
  }
  return false;
}

}  // namespace

// One embedded control or bitmap. It is the control's site while embedded.
struct EmbeddedObject final : IControlSite {
  CMessageEdit* owner = nullptr;
  int id = 0;
  uint32_t user = 0;
  IUnknown* control = nullptr;
  IControlView* view = nullptr;
  IPictureObject* picture = nullptr;
  QImage bitmap;
  QRectF lastRect;
  uint64_t step = 0;  // the step of the pictures' clock a picture shows

  // Brings a picture to a step of the clock; the steps until its frame
  // changes next.
  uint32_t StepTo(uint64_t clockStep) {
    const uint64_t steps = clockStep > step ? clockStep - step : 0;
    step = std::max(step, clockStep);
    return AdvancePicture(picture, steps);
  }

  void OnViewChange() override { owner->ObjectChanged(this); }
  void OnPosRectChange(int32_t, int32_t) override { owner->ObjectResized(this); }

  QSizeF Size() const {
    if (view) {
      int32_t cx = 0, cy = 0;
      if (SUCCEEDED(view->GetExtent(&cx, &cy))) return QSizeF(cx, cy);
      return QSizeF(0, 0);
    }
    return QSizeF(bitmap.size());
  }

  ~EmbeddedObject() {
    if (view) {
      view->SetSite(nullptr);
      view->Release();
    }
    if (picture) picture->Release();
    if (control) control->Release();
  }
};

// Sizes and draws the embedded objects of one control.
class TranscriptObjectHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  explicit TranscriptObjectHandler(CMessageEdit* owner) : QObject(nullptr), owner_(owner) {}

  QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override {
    EmbeddedObject* o = Find(format);
    return o ? o->Size() : QSizeF(0, 0);
  }

  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format) override {
    EmbeddedObject* o = Find(format);
    if (!o) return;
    // Drawn now: the frame a picture is brought to needs no other paint.
    o->lastRect = QRectF();
    owner_->PictureDrawn(o);
    o->lastRect = rect;
    if (o->view) {
      painter->save();
      o->view->Draw(painter, rect.toRect());
      painter->restore();
    } else if (!o->bitmap.isNull()) {
      painter->drawImage(rect.topLeft(), o->bitmap);
    }
  }

 private:
  EmbeddedObject* Find(const QTextFormat& format) const {
    auto it = owner_->m_objects.find(format.intProperty(kPropId));
    return it == owner_->m_objects.end() ? nullptr : it->second.get();
  }
  CMessageEdit* owner_;
};

// The Qt editor inside the control: links, double clicks, the context menu,
// the input limit and the clipboard with emoticons.
class TranscriptTextEdit : public QTextEdit {
 public:
  explicit TranscriptTextEdit(CMessageEdit* owner) : QTextEdit(owner), owner_(owner) {
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(false);
    viewport()->setMouseTracking(true);
  }

  // The character under a viewport point, or -1.
  int CharAt(const QPoint& viewportPos) const {
    const QPointF docPos(viewportPos.x() + horizontalScrollBar()->value(),
                         viewportPos.y() + verticalScrollBar()->value());
    return document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
  }

  bool LinkRunAt(int p, int* start, int* end) const {
    auto isAnchor = [this](int pos) {
      QTextCharFormat f;
      return CharFormatAt(document(), pos, &f) && f.isAnchor() && !IsObjectFormat(f);
    };
    if (!isAnchor(p)) {
      if (p > 0 && isAnchor(p - 1))
        --p;
      else
        return false;
    }
    int s = p, e = p + 1;
    while (s > 0 && isAnchor(s - 1)) --s;
    while (isAnchor(e)) ++e;
    *start = s;
    *end = e;
    return true;
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    QTextEdit::mousePressEvent(e);
    if (e->button() != Qt::LeftButton) return;
    int s = 0, en = 0;
    const int p = CharAt(e->pos());
    if (p >= 0 && LinkRunAt(p, &s, &en)) owner_->LinkPressed(s, en);
  }

  void mouseMoveEvent(QMouseEvent* e) override {
    QTextEdit::mouseMoveEvent(e);
    int s = 0, en = 0;
    const int p = CharAt(e->pos());
    const bool link = p >= 0 && LinkRunAt(p, &s, &en);
    viewport()->setCursor(link ? Qt::PointingHandCursor : (isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor));
  }

  // A transcript that was at its end stays there when the window is resized
  // (the text wraps again and its height changes).
  void resizeEvent(QResizeEvent* e) override {
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QTextEdit::resizeEvent(e);
    if (!atEnd) return;
    bar->setValue(bar->maximum());
    // The layout may finish later: look again once it has.
    QPointer<QScrollBar> later(bar);
    QMetaObject::invokeMethod(
        bar, [later] { if (later) later->setValue(later->maximum()); }, Qt::QueuedConnection);
  }

  // Hidden with its window: the animation rests until a picture is drawn.
  void hideEvent(QHideEvent* e) override {
    QTextEdit::hideEvent(e);
    owner_->RestAnimation();
  }

  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QTextEdit::mouseDoubleClickEvent(e);
    const int p = cursorForPosition(e->pos()).position();
    owner_->DoubleClickAt(p);
  }

  void contextMenuEvent(QContextMenuEvent* e) override {
    e->accept();
    EditMenuState st{};
    if (!owner_->ContextMenuStates(&st)) return;
    CMenuEx menu;
    if (!menu.LoadMenu(IDR_MENU_EDIT)) return;
    CMenu* sub = menu.GetSubMenu(0);
    if (!sub) return;
    const std::pair<UINT, bool> items[] = {{ID_EDIT_UNDO, st.undo},   {ID_EDIT_CUT, st.cut},
                                           {ID_EDIT_COPY, st.copy},   {ID_EDIT_PASTE, st.paste},
                                           {ID_EDIT_CLEAR, st.clear}, {ID_EDIT_SELECT_ALL_TEXT, st.selectAll}};
    for (const auto& [id, on] : items) sub->EnableMenuItem(id, MF_BYCOMMAND | (on ? 0 : MF_GRAYED));
    owner_->SetForegroundWindow();
    const UINT cmd = sub->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, e->globalPos().x(), e->globalPos().y(), owner_);
    if (cmd) owner_->DoEditCommand(cmd);
  }

  void keyPressEvent(QKeyEvent* e) override {
    if (!isReadOnly()) {
      QString text = e->text();
      const bool newline = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
      const bool inserts = newline || (!text.isEmpty() && text.at(0).isPrint());
      if (inserts) {
        const QTextCursor c = textCursor();
        const int room = InputRoom(owner_->GetTextLength(), c.selectionEnd() - c.selectionStart(), owner_->m_limit);
        if (int(newline ? 1 : text.size()) > room) {
          QApplication::beep();
          e->accept();
          return;
        }
      }
    }
    QTextEdit::keyPressEvent(e);
  }

  void inputMethodEvent(QInputMethodEvent* e) override {
    if (!isReadOnly() && !e->commitString().isEmpty()) {
      const QTextCursor c = textCursor();
      const int room = InputRoom(owner_->GetTextLength(), c.selectionEnd() - c.selectionStart(), owner_->m_limit);
      if (e->commitString().size() > room) {
        QInputMethodEvent cut(e->preeditString(), e->attributes());
        cut.setCommitString(e->commitString().left(std::max(0, room)), e->replacementStart(), e->replacementLength());
        QTextEdit::inputMethodEvent(&cut);
        if (room <= 0) QApplication::beep();
        return;
      }
    }
    QTextEdit::inputMethodEvent(e);
  }

  QMimeData* createMimeDataFromSelection() const override {
    const QTextCursor c = textCursor();
    const std::string text = owner_->TextOfRange(c.selectionStart(), c.selectionEnd());
    auto* data = new QMimeData;
    data->setText(AnsiToQString(text));
    data->setData(QString::fromLatin1(kEmoticonTextMime), QByteArray(text.data(), qsizetype(text.size())));
    return data;
  }

  bool canInsertFromMimeData(const QMimeData* source) const override {
    return source && !NamesLocalFiles(*source) &&
           (source->hasFormat(QString::fromLatin1(kEmoticonTextMime)) || source->hasText());
  }

  void insertFromMimeData(const QMimeData* source) override {
    if (!source || isReadOnly() || NamesLocalFiles(*source)) return;
    const int before = owner_->GetTextLength() - (textCursor().selectionEnd() - textCursor().selectionStart());
    const QString mime = QString::fromLatin1(kEmoticonTextMime);
    if (source->hasFormat(mime)) {
      const QByteArray bytes = source->data(mime);
      owner_->ReplaceSel(std::string(bytes.constData(), size_t(bytes.size())).c_str(), 1);
    } else if (source->hasText()) {
      QTextCursor c = textCursor();
      c.insertText(source->text(), owner_->m_default);
      setTextCursor(c);
    }
    owner_->EnforceLimitAfterPaste(textCursor().position(), owner_->GetTextLength() - before);
  }

 private:
  CMessageEdit* owner_;
};

// ----- construction and options -----

CMessageEdit::CMessageEdit(QWidget* qtParent)
    : CControlWnd(qtParent),
      m_crNotice(RGB(83, 83, 83)),
      m_crOwnText(RGB(83, 83, 83)),
      m_crOtherText(RGB(83, 83, 83)),
      m_crLink(RGB(0, 104, 183)),
      m_crOwnName(RGB(90, 140, 11)),
      m_crOtherName(RGB(0, 0, 0)) {
  CFont font;
  font.Create(12, 400, "宋体");
  m_default.setFont(font.GetQFont());
  m_default.setForeground(QColor(0, 0, 0));
}

CMessageEdit::~CMessageEdit() {
  m_links.clear();
  m_items.clear();
  m_live.clear();
  if (m_edit) {
    // The document's layout must not draw objects that are going.
    m_edit->document()->clear();
  }
  m_objects.clear();
}

QWidget* CMessageEdit::MakeInner(DWORD style) {
  m_edit = new TranscriptTextEdit(this);
  const bool readOnly = (style & ES_READONLY) != 0;
  m_edit->setReadOnly(readOnly);
  m_edit->setUndoRedoEnabled(!readOnly);
  // The transcript is read and selected, never typed in: no caret blinks in it.
  if (readOnly) m_edit->setCursorWidth(0);
  m_edit->setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                           : Qt::TextEditorInteraction);
  m_edit->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QTextDocument* doc = m_edit->document();
  doc->setDefaultFont(m_default.font());
  doc->setDocumentMargin(4);
  m_edit->setCurrentCharFormat(m_default);
  auto* handler = new TranscriptObjectHandler(this);
  handler->setParent(doc);
  doc->documentLayout()->registerHandler(kObjectType, handler);
  QObject::connect(doc, &QTextDocument::contentsChange, m_edit, [this, readOnly](int, int removed, int added) {
    if (removed > 0 || (!readOnly && added > 0)) m_objectsDirty = true;
    // Pictures may have moved: where each one is on screen is known again
    // once it is drawn; the text shown is drawn again whole.
    if (removed > 0 || !readOnly) {
      for (auto& [id, o] : m_objects) o->lastRect = QRectF();
      m_edit->viewport()->update();
    }
  });
  return m_edit;
}

void CMessageEdit::OnDestroy() {
  StopAnimation();
  CControlWnd::OnDestroy();
}

QTextEdit* CMessageEdit::Editor() const { return m_edit; }
QTextDocument* CMessageEdit::Document() const { return m_edit ? m_edit->document() : nullptr; }
bool CMessageEdit::IsReadOnly() const { return !m_edit || m_edit->isReadOnly(); }

void CMessageEdit::SetDefaultCharFormat(const QTextCharFormat& format) {
  m_default = format;
  if (m_edit) {
    m_edit->document()->setDefaultFont(format.font());
    m_edit->setCurrentCharFormat(format);
  }
}

void CMessageEdit::EnableLinkNotify(int on) {
  if (m_edit) m_linkNotify = on != 0;
}

void CMessageEdit::SetOptions(int showHeader, int showReply) {
  m_bShowHeader = showHeader;
  m_bShowReply = showReply;
}

// The timer runs only while an animated picture is on screen: it starts
// when one is drawn, and stops at the first wake-up that finds none in the
// visible part of a shown, not minimised window, or when the control is
// hidden. A transcript without animated pictures, or a hidden window, costs
// no wake-up. The pictures move in 10 ms steps of their shared clock, but
// the timer wakes only when a frame on screen is due to change, and then
// brings every picture to the clock's step: a smiley of two frames wakes
// the program twice per round, and so do two hundred of them.
void CMessageEdit::StartAnimation() { m_animationOn = true; }

void CMessageEdit::StopAnimation() {
  m_animationOn = false;
  RestAnimation();
}

void CMessageEdit::RestAnimation() {
  if (!m_animating) return;
  m_animating = false;
  KillTimer(kAnimationTimer);
}

// A picture about to be drawn shows the frame of the clock's step; the
// timer runs, and wakes no later than the picture's next frame.
void CMessageEdit::PictureDrawn(EmbeddedObject* o) {
  if (!m_animationOn || !o->picture) return;
  int32_t animated = 0;
  if (FAILED(o->picture->IsAnimatedGIF(&animated)) || !animated) return;
  const uint64_t now = PictureStepNow();
  const uint32_t left = o->StepTo(now);
  if (left == IPictureObject::kNoFrameChange) return;
  if (!m_animating) {
    m_animating = true;
    m_armedStep = UINT64_MAX;
  }
  if (now + left < m_armedStep) ArmAnimation(now + left);
}

bool CMessageEdit::OnScreen(const EmbeddedObject& o) const {
  if (!o.picture || o.lastRect.isNull()) return false;
  const QRectF shown(m_edit->horizontalScrollBar()->value(), m_edit->verticalScrollBar()->value(),
                     m_edit->viewport()->width(), m_edit->viewport()->height());
  if (!o.lastRect.intersects(shown)) return false;
  int32_t animated = 0;
  return SUCCEEDED(o.picture->IsAnimatedGIF(&animated)) && animated;
}

void CMessageEdit::ArmAnimation(uint64_t step) {
  m_armedStep = step;
  SetTimerOnBeat(kAnimationTimer, kPictureStepMs, step * kPictureStepMs);
}

uint32_t CMessageEdit::TickEmoticons() { return StepPictures(PictureStepNow()); }

void CMessageEdit::OnTimer(UINT_PTR id) {
  if (id == kAnimationTimer && m_edit) {
    m_armedStep = UINT64_MAX;
    const uint64_t now = PictureStepNow();
    const uint32_t left = StepPictures(now);
    if (left == 0) {
      RestAnimation();
      return;
    }
    ArmAnimation(now + left);
    return;
  }
  CControlWnd::OnTimer(id);
}

// ----- positions and selection -----

int CMessageEdit::GetTextLength() const { return m_edit ? m_edit->document()->characterCount() - 1 : 0; }

void CMessageEdit::GetSel(int& start, int& end) const {
  start = end = 0;
  if (!m_edit) return;
  const QTextCursor c = m_edit->textCursor();
  start = c.selectionStart();
  end = c.selectionEnd();
}

void CMessageEdit::SetSel(int start, int end) {
  if (!m_edit) return;
  const int len = GetTextLength();
  QTextCursor c(m_edit->document());
  if (start == 0 && end == -1) {
    c.setPosition(0);
    c.setPosition(len, QTextCursor::KeepAnchor);
  } else {
    c.setPosition(std::clamp(start, 0, len));
    c.setPosition(std::clamp(end < 0 ? len : end, 0, len), QTextCursor::KeepAnchor);
  }
  m_edit->setTextCursor(c);
}

CMessageEdit::SavedSelection CMessageEdit::SaveSelection() const {
  SavedSelection s;
  if (!m_edit) return s;
  const QTextCursor c = m_edit->textCursor();
  s.anchor = c.anchor();
  s.position = c.position();
  s.atEnd = !c.hasSelection() && c.position() == GetTextLength();
  return s;
}

void CMessageEdit::RestoreSelection(const SavedSelection& s) {
  if (!m_edit) return;
  const int len = GetTextLength();
  const int anchor = s.atEnd ? len : std::clamp(s.anchor, 0, len);
  const int position = s.atEnd ? len : std::clamp(s.position, 0, len);
  QTextCursor c = m_edit->textCursor();
  if (c.anchor() == anchor && c.position() == position) return;
  c.setPosition(anchor);
  c.setPosition(position, QTextCursor::KeepAnchor);
  m_edit->setTextCursor(c);
}

QTextCursor CMessageEdit::EndCursor() const {
  QTextCursor c(m_edit->document());
  c.movePosition(QTextCursor::End);
  return c;
}

// ----- insertion primitives -----

QTextCharFormat CMessageEdit::PlainFormat(COLORREF colour, DWORD effects) const {
  QTextCharFormat f = m_default;
  f.setForeground(ColorFromRef(colour));
  f.setFontWeight((effects & 1) ? QFont::Bold : QFont::Normal);
  f.setAnchor(false);
  f.setFontUnderline(false);
  return f;
}

TranscriptWriter CMessageEdit::Writer() const {
  TranscriptWriterContext cx;
  cx.palette = {m_crNotice, m_crOwnText, m_crOtherText, m_crLink, m_crOwnName, m_crOtherName};
  cx.showHeader = m_bShowHeader != 0;
  cx.showReply = m_bShowReply != 0;
  cx.headerEffects = m_dwHeaderEffects;
  cx.linkNotify = m_linkNotify;
  cx.dateDisplay = g_user_record.DateDisplay != 0;
  cx.showMur = g_user_record.ShowMur != 0;
  cx.brow = g_user_record.Brow != 0;
  IChatHost& host = neighbours::ChatHost();
  const VoiceState* voice = host.VoiceChannelState();
  cx.playingVoiceId = voice ? voice->ActiveRecord() : -1;
  cx.shortcuts = &ChatEmoticons().Shortcuts();
  cx.isOwnSender = [&host](const CJabberID& sender) { return host.IsOwnSender(sender); };
  cx.roomMemberName = [&host](const CJabberID& sender) { return host.RoomMemberName(sender); };
  return TranscriptWriter(cx);
}

// The runs go in at the caret as one edit: the document is laid out once,
// when the edit ends, and embedded pictures are not re-measured one by one.
void CMessageEdit::ApplyRuns(QTextCursor& c, const TranscriptRuns& runs, IAttachmentObject* tile,
                             const QTextCharFormat* inputFormat) {
  const bool wasApplying = m_applying;
  m_applying = true;
  // Text that is only shown gets its break opportunities; typed text stays
  // as the user gave it.
  const bool shown = IsReadOnly();
  auto text = [shown](const std::string& gbk) {
    return shown ? WithBreakOpportunities(ToDocumentText(gbk)) : ToDocumentText(gbk);
  };
  c.beginEditBlock();
  for (const TranscriptRun& run : runs) {
    if (run.indent >= 0) {
      QTextBlockFormat bf = c.blockFormat();
      bf.setLeftMargin(TwipsToPixels(run.indent));
      bf.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
      c.setBlockFormat(bf);
    }
    switch (run.kind) {
      case TranscriptRun::kText:
        if (!run.text.empty())
          c.insertText(text(run.text), inputFormat ? *inputFormat : PlainFormat(run.colour, run.effects));
        break;
      case TranscriptRun::kWebLink: {
        QTextCharFormat f = PlainFormat(run.colour, run.effects);
        f.setAnchor(true);
        f.setFontUnderline(true);
        f.setForeground(ColorFromRef(m_crLink));
        c.insertText(text(run.text), f);
        break;
      }
      case TranscriptRun::kLink: {
        QTextCharFormat f = c.charFormat();
        if (IsObjectFormat(f)) f = m_default;
        const QTextCharFormat kept = f;
        f.setAnchor(true);
        f.setFontUnderline(true);
        f.setForeground(ColorFromRef(m_crLink));
        f.setFontWeight(QFont::Normal);
        const int start = c.position();
        c.insertText(text(run.text), f);
        c.setCharFormat(kept);
        m_links.push_back({start, c.position(), run.recordId, run.command});
        break;
      }
      case TranscriptRun::kPicture:
        // A code whose picture cannot be shown is dropped (the table said why).
        if (IPictureObject* picture = ChatEmoticons().CreatePictureControl(run.index)) {
          InsertObject(c, picture, uint32_t(run.index), QImage());
          picture->SizeChange();
          picture->Release();
        }
        break;
      case TranscriptRun::kBitmap:
        InsertBitmap(c, run.text.c_str(), kObjectBitmap);
        break;
      case TranscriptRun::kTile:
        if (tile) InsertObject(c, tile, kObjectAttachment, QImage());
        break;
    }
  }
  c.endEditBlock();
  m_applying = wasApplying;
}

void CMessageEdit::InsertObject(QTextCursor& c, IUnknown* control, uint32_t userValue, const QImage& bitmap) {
  auto o = std::make_unique<EmbeddedObject>();
  o->owner = this;
  o->id = m_nextObjectId++;
  o->user = userValue;
  o->bitmap = bitmap;
  if (control) {
    control->AddRef();
    o->control = control;
    void* p = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IControlView, &p)) && p) {
      o->view = static_cast<IControlView*>(p);
      o->view->SetSite(o.get());
    }
    p = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IPictureObject, &p)) && p) o->picture = static_cast<IPictureObject*>(p);
  }
  QTextCharFormat f = c.charFormat();
  const QTextCharFormat kept = IsObjectFormat(f) ? m_default : f;
  QTextCharFormat objectFormat = kept;
  objectFormat.setObjectType(kObjectType);
  objectFormat.setProperty(kPropUser, qulonglong(userValue));
  objectFormat.setProperty(kPropId, o->id);
  objectFormat.setVerticalAlignment(QTextCharFormat::AlignBottom);
  objectFormat.setAnchor(false);
  objectFormat.setFontUnderline(false);
  c.insertText(QString(QChar::ObjectReplacementCharacter), objectFormat);
  c.setCharFormat(kept);
  // A new picture joins the clock: it shows what it would had it started
  // at the clock's first step, as the pictures of its emoticon do.
  if (o->picture) o->StepTo(PictureStepNow());
  m_live.push_back(o.get());
  m_objects.emplace(o->id, std::move(o));
}

void CMessageEdit::InsertBitmap(QTextCursor& c, const char* skinPath, uint32_t userValue) {
  const QImage image = LoadSkinBitmap(skinPath ? skinPath : "", 1);
  if (image.isNull()) return;  // a bitmap that cannot be shown is left out
  InsertObject(c, nullptr, userValue, image);
}

void CMessageEdit::InsertEmoticonObject(IPictureObject* picture, int index) {
  if (!m_edit || !picture) return;
  QTextCursor c = m_edit->textCursor();
  InsertObject(c, picture, uint32_t(index), QImage());
  picture->SizeChange();
  m_edit->setTextCursor(c);
  m_edit->setCurrentCharFormat(m_default);
}

void CMessageEdit::InsertAttachmentObject(IAttachmentObject* tile) {
  if (!m_edit || !tile) return;
  QTextCursor c = m_edit->textCursor();
  InsertObject(c, tile, kObjectAttachment, QImage());
  m_edit->setTextCursor(c);
  m_edit->setCurrentCharFormat(m_default);
}

void CMessageEdit::InsertBitmapFile(const char* skinPath, DWORD userValue) {
  if (!m_edit) return;
  QTextCursor c = m_edit->textCursor();
  InsertBitmap(c, skinPath, userValue);
  m_edit->setTextCursor(c);
}

void CMessageEdit::ReplaceSel(const char* text, int withEmoticons) {
  if (!m_edit || !text) return;
  QTextCursor c = m_edit->textCursor();
  c.removeSelectedText();
  ApplyRuns(c, Writer().InputText(text, withEmoticons != 0), nullptr, &m_default);
  m_edit->setTextCursor(c);
  m_edit->setCurrentCharFormat(m_default);
}

void CMessageEdit::AppendText(const char* text, COLORREF colour, int withEmoticons, DWORD effects, int indent) {
  if (!m_edit) return;
  const SavedSelection s = SaveSelection();
  QTextCursor c = EndCursor();
  ApplyRuns(c, Writer().Text(text ? text : "", colour, withEmoticons != 0, effects, indent));
  RestoreSelection(s);
  m_edit->setCurrentCharFormat(m_default);
  ScrollToEnd();
}

// ----- items -----

void CMessageEdit::AddItem(const ChatMessageRecord& record) {
  if (!m_edit) return;
  TrimHistory();
  const SavedSelection s = SaveSelection();
  QTextCursor c = EndCursor();
  const int start = c.position();
  ApplyRuns(c, Writer().TextItem(record));
  RestoreSelection(s);
  m_items.push_back({start, c.position(), record.ID});
  ScrollToEnd();
}

void CMessageEdit::ReplaceWith(int recordId, const std::function<void(QTextCursor&)>& write) {
  const int index = FindItemIndex(m_items, recordId);
  if (index < 0 || !m_edit) return;
  RemoveLinksOf(m_links, recordId);
  SavedSelection s = SaveSelection();
  const TranscriptItem item = m_items[size_t(index)];
  QTextDocument* doc = m_edit->document();
  // The paragraph after the item keeps its own look.
  const QTextBlockFormat nextBlock = doc->findBlock(item.end).blockFormat();
  QTextCursor c(doc);
  c.beginEditBlock();  // one layout for the removal and the new text
  c.setPosition(item.start);
  c.setPosition(item.end, QTextCursor::KeepAnchor);
  c.removeSelectedText();
  CollectDeadObjects();
  const size_t linksBefore = m_links.size();
  write(c);
  const int newEnd = c.position();
  if (newEnd < GetTextLength()) c.setBlockFormat(nextBlock);
  c.endEditBlock();
  const int delta = newEnd - item.end;
  if (!s.atEnd) {
    if (s.anchor >= item.end) s.anchor += delta;
    if (s.position >= item.end) s.position += delta;
  }
  RestoreSelection(s);
  // The item's new links stand where they were written (one may lie past
  // the old end when the item grew); the others after it move.
  const std::vector<TranscriptLink> written(m_links.begin() + long(linksBefore), m_links.end());
  m_links.resize(linksBefore);
  ShiftRanges(m_items, m_links, index, delta);
  m_links.insert(m_links.end(), written.begin(), written.end());
  ScrollToEnd();
}

void CMessageEdit::ReplaceItem(const ChatMessageRecord& record) {
  ReplaceWith(record.ID, [&](QTextCursor& c) { ApplyRuns(c, Writer().TextItem(record)); });
}

void CMessageEdit::Unlink(int start, int end) {
  if (!m_edit || end <= start) return;
  QTextCursor c(m_edit->document());
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  QTextCharFormat f;
  f.setAnchor(false);
  f.setFontUnderline(false);
  f.setForeground(ColorFromRef(m_crNotice));
  c.mergeCharFormat(f);
}

void CMessageEdit::TrimHistory() {
  if (!g_user_record.AutoDelete || !m_edit) return;
  TranscriptLink partial;
  const SavedSelection s = SaveSelection();
  QTextDocument* doc = m_edit->document();
  const int before = int(m_items.size());
  if (before < kTranscriptItemLimit) return;
  const int cut = m_items[size_t(before - kTranscriptItemLimit)].end;
  const QTextBlockFormat nextBlock = doc->findBlock(cut).blockFormat();
  const int deleted = TrimRanges(m_items, m_links, kTranscriptItemLimit, &partial);
  if (deleted <= 0) return;
  QTextCursor c(doc);
  c.beginEditBlock();
  c.setPosition(0);
  c.setPosition(deleted, QTextCursor::KeepAnchor);
  c.removeSelectedText();
  if (GetTextLength() > 0) c.setBlockFormat(nextBlock);
  c.endEditBlock();
  if (partial.end > partial.start) Unlink(partial.start, partial.end);
  SavedSelection moved = s;
  if (!s.atEnd) {
    moved.anchor = std::max(0, s.anchor - deleted);
    moved.position = std::max(0, s.position - deleted);
  }
  RestoreSelection(moved);
  CollectDeadObjects();
}

void CMessageEdit::Clear() {
  if (!m_edit) return;
  if (GetTextLength() > 0) {
    QTextCursor c(m_edit->document());
    c.select(QTextCursor::Document);
    c.removeSelectedText();
  }
  m_links.clear();
  m_items.clear();
  ReleaseAllObjects();
  m_edit->document()->clearUndoRedoStacks();
  m_edit->setCurrentCharFormat(m_default);
}

// ----- media items -----

IAttachmentObject* CMessageEdit::FindTile(const ViewMessageRecord& r) const {
  IAttachmentTransfers* transfers = GetAttachmentTransfers();
  return transfers ? transfers->TileOf(r) : nullptr;
}

IAttachmentObject* CMessageEdit::CreateAttachmentTile(const ViewMessageRecord& r) {
  IAttachmentObject* tile = NewDetachedTile();
  if (!tile) return nullptr;
  tile->put_filename(AnsiToWide(r.FileName));
  tile->put_filelength(int32_t(r.DataSize));
  tile->put_transmit_complete(1);
  tile->repaint();
  // Kept for this record alone: a later offer under the same pair is
  // another file.
  if (IAttachmentTransfers* transfers = GetAttachmentTransfers()) transfers->KeepFinishedTile(r, tile);
  return tile;
}

TileState CMessageEdit::StateOf(IAttachmentObject* tile) {
  TileState state;
  if (!tile) return state;
  int32_t transmitting = 0, complete = 0;
  tile->is_transmiting(&transmitting);
  tile->get_transmit_complete(&complete);
  return {true, transmitting != 0, complete != 0};
}

TranscriptRuns CMessageEdit::MediaRuns(const ViewMessageRecord& record, IAttachmentObject* tile, bool rerender) const {
  TranscriptWriter writer = Writer();
  if (record.SubType == kMediaVoice) return writer.VoiceItem(record, rerender);
  return writer.AttachmentItem(record, StateOf(tile), rerender);
}

void CMessageEdit::AddMediaItem(const ViewMessageRecord& record) {
  if (!m_edit || (record.SubType != kMediaVoice && record.SubType != kMediaAttachment)) return;
  TrimHistory();
  IAttachmentObject* tile = nullptr;
  bool created = false;
  if (record.SubType == kMediaAttachment) {
    tile = FindTile(record);
    if (!tile && !record.FileName.empty()) {
      tile = CreateAttachmentTile(record);
      created = tile != nullptr;
    }
  }
  const SavedSelection s = SaveSelection();
  QTextCursor c = EndCursor();
  const int start = c.position();
  ApplyRuns(c, MediaRuns(record, tile, false), tile);
  if (created) tile->Release();  // the transcript and the transfers hold their own references
  RestoreSelection(s);
  m_items.push_back({start, c.position(), record.ID});
  ScrollToEnd();
}

void CMessageEdit::UpdateMediaItem(const ViewMessageRecord& record) {
  if (record.SubType != kMediaVoice && record.SubType != kMediaAttachment) return;
  // The header line stays: an item re-rendered after playing or a transfer
  // keeps its sender and time.
  ReplaceWith(record.ID, [&](QTextCursor& c) {
    IAttachmentObject* tile = record.SubType == kMediaAttachment ? FindTile(record) : nullptr;
    ApplyRuns(c, MediaRuns(record, tile, true), tile);
  });
}

void CMessageEdit::AddHistoryLink() {
  if (!m_edit) return;
  const SavedSelection s = SaveSelection();
  QTextCursor c = EndCursor();
  ApplyRuns(c, Writer().HistoryLink());
  RestoreSelection(s);
}

void CMessageEdit::AddSeparator() {
  if (!m_edit) return;
  const SavedSelection s = SaveSelection();
  QTextCursor c = EndCursor();
  ApplyRuns(c, Writer().Separator());
  RestoreSelection(s);
}

// ----- links -----

int CMessageEdit::FindLink(int start, int end, int& recordId, int& command) const {
  const TranscriptLink* l = FindLinkByRange(m_links, start, end);
  if (!l) return 0;
  recordId = l->id;
  command = l->command;
  return 1;
}

int CMessageEdit::FindLinkRange(int recordId, int command, int& start, int& end) const {
  for (const TranscriptLink& l : m_links)
    if (l.id == recordId && l.command == command) {
      start = l.start;
      end = l.end;
      return 1;
    }
  return 0;
}

void CMessageEdit::DisableItemLink(int recordId) {
  for (auto it = m_links.begin(); it != m_links.end(); ++it) {
    if (it->id != recordId) continue;
    Unlink(it->start, it->end);
    m_links.erase(it);
    return;
  }
}

void CMessageEdit::LinkPressed(int start, int end) {
  CWnd* parent = GetParent();
  if (!parent || !m_linkNotify) return;
  ENLINK link{};
  link.nmhdr.hwndFrom = m_hWnd;
  link.nmhdr.idFrom = UINT_PTR(GetDlgCtrlID());
  link.nmhdr.code = EN_LINK;
  link.msg = WM_LBUTTONDOWN;
  link.chrg = {start, end};
  parent->SendMessage(WM_NOTIFY, WPARAM(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&link));
}

bool CMessageEdit::ClickLinkAt(int position) {
  int s = 0, e = 0;
  if (!m_edit || !m_edit->LinkRunAt(position, &s, &e)) return false;
  LinkPressed(s, e);
  return true;
}

void CMessageEdit::DoubleClickAt(int position) {
  if (!m_hWnd) return;
  const int index = ItemAtPosition(m_items, position);
  CWnd* parent = GetParent();
  if (index >= 0 && parent) parent->SendMessage(WM_QUOTE_RECORD, 0, LPARAM(m_items[size_t(index)].id));
}

// ----- reading -----

std::string CMessageEdit::TextOfRange(int start, int end) const {
  if (!m_edit || end <= start) return std::string();
  QString out;
  QTextDocument* doc = m_edit->document();
  for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() < end; b = b.next()) {
    if (b.position() > start) out += QStringLiteral("\r\n");
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      const int fs = frag.position(), fe = fs + frag.length();
      const int s = std::max(fs, start), e = std::min(fe, end);
      if (s >= e) continue;
      const QTextCharFormat f = frag.charFormat();
      if (IsObjectFormat(f)) {
        const qulonglong user = f.property(kPropUser).toULongLong();
        const char* code = user < kObjectBitmap ? ChatEmoticons().GetShortcut(int(user)) : nullptr;
        for (int i = s; i < e; ++i)
          if (code) out += AnsiToQString(code);
      } else {
        out += frag.text().mid(s - fs, e - s);
      }
    }
  }
  out.remove(QChar(kBreakOpportunity));
  return QStringToAnsi(out);
}

void CMessageEdit::GetText(std::string& out, int format) const {
  (void)format;  // the plain-text form is the only one the program reads
  out = TextOfRange(0, GetTextLength() + 1);
}

int64_t CMessageEdit::ObjectAt(int position) const {
  QTextCharFormat f;
  if (!m_edit || !CharFormatAt(m_edit->document(), position, &f) || !IsObjectFormat(f)) return -1;
  return int64_t(f.property(kPropUser).toULongLong());
}

IAttachmentObject* CMessageEdit::FindInputTile() const {
  if (!m_edit) return nullptr;
  QTextDocument* doc = m_edit->document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (!IsObjectFormat(f) || f.property(kPropUser).toULongLong() != kObjectAttachment) continue;
      auto o = m_objects.find(f.property(kPropId).toInt());
      if (o == m_objects.end() || !o->second->control) continue;
      void* p = nullptr;
      if (SUCCEEDED(o->second->control->QueryInterface(IID_IAttachmentObject, &p)) && p) {
        auto* tile = static_cast<IAttachmentObject*>(p);
        tile->Release();  // borrowed: the box keeps its reference
        return tile;
      }
    }
  return nullptr;
}

IAttachmentObject* CMessageEdit::NewDetachedTile() {
  IAttachmentObject* tile = nullptr;
  if (FAILED(CreateControl(CLSID_AttachmentObject, IID_IAttachmentObject, reinterpret_cast<void**>(&tile))) || !tile) {
    MessageBox("缺少显示附件的控件", "Zavi", MB_OK | MB_ICONWARNING);
    return nullptr;
  }
  return tile;
}

IAttachmentObject* CMessageEdit::NewInputTile() {
  IAttachmentObject* tile = NewDetachedTile();
  if (!tile) return nullptr;
  InsertAttachmentObject(tile);
  tile->Release();
  return tile;
}

int CMessageEdit::HasObject(DWORD userValue) const {
  if (!m_edit) return 0;
  QTextDocument* doc = m_edit->document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat f = it.fragment().charFormat();
      if (IsObjectFormat(f) && f.property(kPropUser).toULongLong() == userValue) return 1;
    }
  return 0;
}

// ----- embedded objects -----

void CMessageEdit::CollectDeadObjects() {
  m_objectsDirty = false;
  std::set<int> present;
  if (m_edit) {
    QTextDocument* doc = m_edit->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        if (IsObjectFormat(f)) present.insert(f.intProperty(kPropId));
      }
  }
  m_live.clear();
  const bool keepForUndo = !IsReadOnly();
  for (auto it = m_objects.begin(); it != m_objects.end();) {
    if (present.count(it->first)) {
      m_live.push_back(it->second.get());
      ++it;
    } else if (keepForUndo) {
      ++it;
    } else {
      it = m_objects.erase(it);
    }
  }
}

void CMessageEdit::ReleaseAllObjects() {
  m_live.clear();
  m_objects.clear();
  m_objectsDirty = false;
}

uint32_t CMessageEdit::StepPictures(uint64_t step) {
  if (!m_edit) return 0;
  if (m_objectsDirty) CollectDeadObjects();
  const bool shown = m_edit->isVisible() && !(m_edit->window() && m_edit->window()->isMinimized());
  uint32_t next = 0;
  for (size_t i = m_live.size(); i-- > 0;) {
    EmbeddedObject& o = *m_live[i];
    if (!o.picture) continue;
    const uint32_t left = o.StepTo(step);
    if (shown && left != IPictureObject::kNoFrameChange && OnScreen(o) && (next == 0 || left < next)) next = left;
  }
  return next;
}

void CMessageEdit::ObjectChanged(EmbeddedObject* o) {
  if (!m_edit || o->lastRect.isNull()) return;
  const QRect r = o->lastRect.toAlignedRect().translated(-m_edit->horizontalScrollBar()->value(),
                                                         -m_edit->verticalScrollBar()->value());
  m_edit->viewport()->update(r);
}

void CMessageEdit::ObjectResized(EmbeddedObject* o) {
  // While runs go in, the layout that follows measures every new object.
  if (!m_edit || m_applying) return;
  QTextDocument* doc = m_edit->document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (IsObjectFormat(frag.charFormat()) && frag.charFormat().intProperty(kPropId) == o->id) {
        doc->markContentsDirty(frag.position(), frag.length());
        return;
      }
    }
}

// ----- scrolling, limits, edit commands -----

void CMessageEdit::ScrollToEnd() {
  if (!m_edit || m_edit->hasFocus()) return;
  QPointer<QTextEdit> edit(m_edit);
  QMetaObject::invokeMethod(
      m_edit,
      [edit] {
        if (edit) edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
      },
      Qt::QueuedConnection);
}

void CMessageEdit::EnforceLimitAfterPaste(int pastedEnd, int pasted) {
  if (!m_edit) return;
  const int len = GetTextLength();
  const int over = -InputRoom(len, 0, m_limit);
  if (over <= 0) return;
  // What does not fit goes from the end of the pasted text, so that the
  // text around it stays as it was typed; the user is told.
  const int end = std::clamp(pastedEnd, 0, len);
  const int start = std::max({0, end - over, end - std::max(pasted, 0)});
  QTextCursor c(m_edit->document());
  c.setPosition(start);
  c.setPosition(end, QTextCursor::KeepAnchor);
  c.removeSelectedText();
  m_edit->setTextCursor(c);
  CutToLimit();  // still over (a paste that replaced nothing): the end goes
  MessageBox(ChatSend::LimitNotice(m_limit).c_str(), "Zavi", MB_OK | MB_ICONEXCLAMATION);
}

bool CMessageEdit::CutToLimit() {
  if (!m_edit || InputRoom(GetTextLength(), 0, m_limit) >= 0) return false;
  QTextCursor c(m_edit->document());
  c.setPosition(m_limit);
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  c.removeSelectedText();
  m_edit->setTextCursor(c);
  return true;
}

bool CMessageEdit::ContextMenuStates(EditMenuState* out) const {
  if (IsReadOnly()) return false;
  const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
  const bool canPaste = clip && (clip->hasText() || clip->hasFormat(QString::fromLatin1(kEmoticonTextMime)));
  *out = EditMenuStates(m_edit->document()->isUndoAvailable(), m_edit->textCursor().hasSelection(), canPaste);
  return true;
}

void CMessageEdit::DoEditCommand(UINT id) {
  if (!m_edit) return;
  switch (id) {
    case ID_EDIT_UNDO: m_edit->undo(); break;
    case ID_EDIT_CUT: m_edit->cut(); break;
    case ID_EDIT_COPY: m_edit->copy(); break;
    case ID_EDIT_CLEAR: m_edit->textCursor().removeSelectedText(); break;
    case ID_EDIT_SELECT_ALL_TEXT: SetSel(0, -1); break;
    case ID_EDIT_PASTE: m_edit->paste(); break;
    default: break;
  }
}

#include "MessageEdit.moc"
