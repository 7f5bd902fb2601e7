/*
 * Shows a modal message box drawn as a skinned dialog and returns the id of the chosen button.
 * ShowSkinnedMessageBox finds the top-level owner, runs the dialog and checks the answer against
 * the choices its type offers. The dialog registers an empty template, then measures text, icon
 * and buttons in OnInitDialog and creates its controls to fit. The same type value drives the
 * icon, the buttons, the default button and the answer given on closing, so all of them stay
 * consistent.
 */
#include "app/uikit/MessageBoxXP.h"

#include <QFontMetrics>
#include <algorithm>

#include "app/ui/Services.h"
#include "app/ui/Skin.h"
#include "app/ui/UiText.h"

namespace {

constexpr int kMargin = 12;      // left and right of the content
constexpr int kTopGap = 8;       // caption to the icon and text
constexpr int kRowGap = 6;       // icon and text to the buttons
constexpr int kBottomGap = 6;    // buttons to the bottom frame
constexpr int kIconSize = 32;
constexpr int kIconGap = 10;     // icon to text
constexpr int kButtonW = 64;
constexpr int kButtonH = 20;
constexpr int kButtonGap = 8;
constexpr int kMinWidth = 220;
constexpr int kIconId = 0xFFF0;  // the icon and text statics
constexpr int kTextId = 0xFFF1;

// The static initialiser runs the lambda once per process, however many boxes are made. The
// template's 150 by 60 size is only provisional, as OnInitDialog sets the real one.
void RegisterBoxTemplate() {
  static const bool registered = [] {
    DialogTemplate t;
    t.id = int(CMessageBoxXP::kTemplateId);
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.cx = 150;
    t.cy = 60;
    RegisterDialogTemplate(t);
    return true;
  }();
  (void)registered;
}

// The skin's key-colour bitmap as a picture with transparent keyed pixels.
QImage LoadIcon(const std::string& file) {
  if (file.empty()) return QImage();
  QImage img = LoadSkinBitmap(file, 1);
  if (img.isNull()) return img;
  img = img.convertToFormat(QImage::Format_ARGB32);
  // Magenta marks the transparent pixels. The comparison masks out alpha, because the conversion
  // to ARGB32 leaves opaque pixels with alpha 0xFF; writing 0 makes a match fully transparent.
  const QRgb key = qRgb(255, 0, 255);
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      if ((row[x] & 0xFFFFFF) == (key & 0xFFFFFF)) row[x] = 0;
    }
  }
  return img;
}

}  // namespace

// The base class gets the template id before the template is registered, so registration has to
// happen here, ahead of any DoModal.
CMessageBoxXP::CMessageBoxXP(CWnd* owner, const std::string& text, const std::string& caption, UINT type)
    : CDialogXP(kTemplateId, owner), text_(text), type_(type) {
  RegisterBoxTemplate();
  SetFrameStyle(TRUE, FALSE, FALSE, FALSE, FALSE);
  m_strTitle = caption;
}

std::string CMessageBoxXP::IconFile(UINT type) {
  // The icon kinds are values within a mask, not separate flags: MB_ICONWARNING (0x30) contains
  // the bits of both MB_ICONERROR (0x10) and MB_ICONQUESTION (0x20). Hence the masked switch
  // instead of bit tests.
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return "Interface\\Dialog\\MsgError.bmp";
    case MB_ICONQUESTION: return "Interface\\Dialog\\MsgQuestion.bmp";
    case MB_ICONWARNING: return "Interface\\Dialog\\MsgWarning.bmp";
    case MB_ICONINFORMATION: return "Interface\\Dialog\\MsgInformation.bmp";
    default: return std::string();
  }
}

BOOL CMessageBoxXP::OnInitDialog() {
  CDialogXP::OnInitDialog();
  // Without a skin both insets are 0 and the layout starts at the client's top edge.
  const int border = skin_ ? skin_->GetBorderWidth() : 0;
  const int caption = skin_ ? border + skin_->GetTitleHeight() : 0;

  // The text wraps at a readable width (between characters in Chinese, at
  // spaces in Latin text).
  const QString text = AnsiToQString(text_);
  const QFontMetrics fm(dialogFont_.GetQFont());
  // The huge height leaves only the width as a limit, so long text grows downwards. The measured
  // width, not kTextWidth, sizes the box.
  const QRect bounds = fm.boundingRect(QRect(0, 0, kTextWidth, 1 << 20), Qt::TextWordWrap, text);
  const int textW = std::max(1, bounds.width() + 2);
  // Empty text still gets one line of height, and the width above is at least 1.
  const int textH = std::max(fm.height(), bounds.height());

  const QImage icon = LoadIcon(IconFile(type_));
  const int iconW = icon.isNull() ? 0 : kIconSize;
  const int rowH = std::max(textH, iconW);

  const std::vector<MessageBoxChoice> choices = MessageBoxChoices(type_);
  // Two buttons take 2 * 64 + 8 = 136 pixels, three take 208. The subtraction is unsigned, so it
  // counts on at least one choice.
  const int buttonsW = int(choices.size()) * kButtonW + int(choices.size() - 1) * kButtonGap;
  const int contentW = (iconW ? iconW + kIconGap : 0) + textW;
  // The widest of three demands wins. With a border of 3, two buttons need 136 + 24 + 6 = 166, so
  // a short text leaves the box at kMinWidth, 220.
  const int width = std::max({kMinWidth, contentW + 2 * kMargin + 2 * border, buttonsW + 2 * kMargin + 2 * border});
  const int height = caption + kTopGap + rowH + kRowGap + kButtonH + kBottomGap + border + 1;

  const int rowTop = caption + kTopGap;
  // Centres icon and text as one block, never closer to the frame than kMargin. With width 220, no
  // border and 100 pixels of content, the block starts at 60.
  const int left = border + std::max(kMargin, (width - 2 * border - contentW) / 2);
  // Puts the control into controls_ before its window exists. The font is set first too, without a
  // redraw, as there is nothing to repaint yet.
  auto add = [this](CWnd* c, const char* label, DWORD style, const CRect& rc, int id) {
    controls_.emplace_back(c);
    c->SetFont(&dialogFont_, FALSE);
    c->CreateEx(0, label, style | WS_CHILD | WS_VISIBLE, rc, this, UINT(id));
  };
  if (iconW) {
    auto* picture = new CStatic;
    add(picture, "", SS_LEFT, CRect(left, rowTop + (rowH - kIconSize) / 2, left + kIconSize, rowTop + (rowH + kIconSize) / 2), kIconId);
    picture->SetBitmap(icon);
  }
  const int textLeft = left + (iconW ? iconW + kIconGap : 0);
  const int textTop = rowTop + (rowH - textH) / 2;
  // SS_NOPREFIX shows an ampersand in the message as itself instead of underlining the next
  // letter.
  add(new CStatic, text_.c_str(), SS_LEFT | SS_NOPREFIX, CRect(textLeft, textTop, textLeft + textW, textTop + textH), kTextId);

  // A box with a single choice makes that one the default even when MB_DEFBUTTON2 is set.
  const size_t def = (type_ & MB_DEFBUTTON2) && choices.size() > 1 ? 1 : 0;
  int x = (width - buttonsW) / 2;
  const int y = rowTop + rowH + kRowGap;
  CButton* focus = nullptr;
  for (size_t i = 0; i < choices.size(); ++i) {
    auto* b = new CButton;
    add(b, choices[i].text, WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
        CRect(x, y, x + kButtonW, y + kButtonH), choices[i].id);
    if (i == def) focus = b;
    x += kButtonW + kButtonGap;
  }

  // Centred on the owner's window (else the work area), inside the work area.
  const CRect work = GetWorkArea();
  QRect area = work.ToQRect();
  if (m_pParentWnd && m_pParentWnd->window()->isVisible()) area = m_pParentWnd->window()->frameGeometry();
  QRect g(0, 0, width, height);
  g.moveCenter(area.center());
  // std::clamp needs its upper bound not below its lower one. The inner max ensures that when the
  // box is wider than the work area, and the box then sits at the left edge. The next line does
  // the same for the top.
  g.moveLeft(std::clamp(g.left(), int(work.left), std::max(int(work.left), int(work.right) - width)));
  g.moveTop(std::clamp(g.top(), int(work.top), std::max(int(work.top), int(work.bottom) - height)));
  SetWindowPos(static_cast<const CWnd*>(nullptr), g.left(), g.top(), width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (type_ & MB_TOPMOST) ModifyStyleEx(0, WS_EX_TOPMOST);
  if (focus) focus->SetFocus();
  return FALSE;  // the focus is on the default button
}

BOOL CMessageBoxXP::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    // Only ids offered by this box's type end it. Other commands, including those from the icon
    // and text statics, go to the base class.
    for (const MessageBoxChoice& c : MessageBoxChoices(type_)) {
      if (c.id == int(LOWORD(wParam))) {
        EndDialog(c.id);
        return TRUE;
      }
    }
  }
  return CDialogXP::OnCommand(wParam, lParam);
}

// Closing without a button still has to yield an answer, and which one depends on the buttons of
// the type.
void CMessageBoxXP::OnCancel() { EndDialog(MessageBoxCloseAnswer(type_)); }

int ShowSkinnedMessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type) {
  CWnd* top = owner ? owner : GetActiveWindow();
  // Climbs to the top-level window, so a child control given as owner centres the box on its whole
  // window.
  if (top) top = CWnd::FromWidget(top->window());
  CMessageBoxXP box(top, text, caption, type);
  const INT_PTR answer = box.DoModal();
  // A box that could not show, or ended with its owner, answers as closed.
  for (const MessageBoxChoice& c : MessageBoxChoices(type)) {
    if (c.id == answer) return c.id;
  }
  return MessageBoxCloseAnswer(type);
}
