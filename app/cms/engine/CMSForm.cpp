/*
 * Lays out, draws and operates the controls of a content page's forms. Measure gives a control its
 * size and moves the line's cursor on; AlignInLine then shifts the control using the line metrics
 * gathered in that cursor, and Draw paints at the resulting place. ActivateControl flips check
 * boxes and radio buttons itself, resets through the form, and leaves submitting and input to the
 * watcher. SubmittedValue reads the state these steps leave behind, and ResetForm puts the initial
 * state back.
 */
#include "app/cms/engine/CMSForm.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/cms/engine/CMSNavigator.h"

namespace {

COLORREF Palette(CCMSFormItem* item, int n) {
  CCMSDocument* doc = item->Document();
  return doc ? doc->PaletteColor(n) : CMSThemeColor(0, n);
}

// Asks twice: the first call, without a buffer, gives the length, the second copies the text. The
// result is cut at the first NUL, and is empty without a navigator, client or text.
std::string StockText(CCMSFormItem* item, int index) {
  CCMSClient* client = item->nav ? item->nav->Client() : nullptr;
  if (!client) return std::string();
  int n = client->GetStockText(index, nullptr, 0);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  client->GetStockText(index, text.data(), n + 1);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Length of the longest whole-character beginning of text that fits in
// room pixels; at least one character.
int FittingLength(CanvasSink* canvas, const char* text, int n, int room) {
  int used = 0;
  int i = 0;
  while (i < n) {
    // A byte from 0x80 up is measured together with its follower, so a two-byte character is never
    // split; as the last byte it counts alone, which keeps i within n.
    int len = (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < n) ? 2 : 1;
    int w = canvas->GetTextWidth(text + i, len);
    // With room 20 and characters 8 wide, two fit (16) and the third (24) stops the loop. The test
    // on i lets the first one through however wide it is.
    if (used + w > room && i > 0) break;
    used += w;
    i += len;
  }
  return i;
}

}  // namespace

bool CCMSFormItem::IsInline() {
  return controlKind == 'c' || controlKind == 'o' || controlKind == 'h';
}

// The checked state plays no part here, so a caller must test it for check boxes and radio
// buttons.
const char* CCMSFormItem::SubmittedValue() const {
  switch (controlKind) {
    case 'c':
    case 'o': return value ? value : "on";
    case 's': {
      const char* v = selected >= 0 ? OptionValue(static_cast<size_t>(selected)) : nullptr;
      return v ? v : "";
    }
    default: return value ? value : "";
  }
}

// Only the pointer changes, never the old bytes, so initialValue stays intact even when it shares
// them. Without an arena the value becomes null.
void CCMSFormItem::SetValue(const char* text) {
  value = (text && arena) ? arena->Dup(text) : nullptr;
}

void CCMSFormItem::Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor) {
  CCMSPageItem::Measure(canvas, cursor);
  const int kind = controlKind;
  if (kind == 'h') return;
  if (IsButton()) {
    int n = value ? static_cast<int>(std::strlen(value)) : 0;
    width = canvas->GetTextWidth(value ? value : "", n);
    height = canvas->GetTextHeight(value ? value : "", n);
    cursor.x += width;
  } else if (kind == 'c' || kind == 'o') {
    int h = canvas->GetTextHeight("M", 1);
    width = height = h;
    cursor.x = x + h + 4;
  } else {
    int m = canvas->GetTextWidth("M", 1);
    int h = canvas->GetTextHeight("M", 1);
    width = m * widthChars;
    // No width, or one wider than the block, falls back to the block less the left margin and one
    // M: 240 - 4 - 8 gives 228.
    if (width <= 0 || width > block->width)
      width = block->width - nav->LeftMargin(paraStyle, box) - m;
    height = h + 4;
    cursor.x += width;
    // A select with options starts on the first one; initialSelected follows so that a reset
    // returns there too.
    if (OptionCount() > 0 && selected < 0) selected = initialSelected = 0;
  }
  cursor.lineHeight = std::max(cursor.lineHeight, height);
  cursor.rightEdge = width;
}

void CCMSFormItem::AlignInLine(CCMSLayoutCursor& cursor) {
  if (IsInline()) {
    int gap = cursor.lineHeight - height;
    // Line height 20 and control height 12 leave a gap of 8, so y grows by 6. The shift is added
    // to y, so it must run once per layout.
    y += gap >= 2 ? gap - 2 : gap;
  }
  int align = nav ? nav->Alignment(paraStyle) : 0;
  // In a block 240 wide, a right edge of 100 gives x 70 centred or 140 to the right.
  if (align == 1) x = (block->width - cursor.rightEdge) / 2;
  else if (align == 2) x = block->width - cursor.rightEdge;
}

void CCMSFormItem::Draw(CanvasSink* canvas, int scroll) {
  const int kind = controlKind;
  if (kind == 'h') return;
  const int sy = ScreenY(y, scroll);
  const int c = (height - canvas->GetTextHeight("H", 1)) / 2 + 1;
  const bool focused = IsFocused() && FocusVisible();
  if (IsButton()) {
    if (focused) {
      canvas->SetColor(Palette(this, 5));
      canvas->FillRoundRect(ScreenX(x) - 1, sy - 1, width + 2, height + 2, 6, Palette(this, 4));
      canvas->SetColor(Palette(this, 3));
      canvas->SetFont(0, 0, 0, 0);
    } else {
      canvas->SetColor(Palette(this, 2));
      canvas->SetFont(0, 0, 0, 1);
    }
    if (value) canvas->DrawString(ScreenX(x), sy + c, value, static_cast<int>(std::strlen(value)));
    return;
  }
  switch (kind) {
    case 'c':
      canvas->DrawRect(x, sy, width, height);
      if (checked) {
        canvas->DrawLine(x, sy, x + width, sy + height);
        canvas->DrawLine(x + width, sy, x, sy + height);
      }
      break;
    case 'o':
      canvas->SetColor(Palette(this, 5));
      canvas->DrawCircle(x, sy, width / 2);
      if (checked) canvas->FillCircle(x + 2, sy + 2, width / 2 - 2, 0);
      break;
    case 'd':
    case 'j':
    case 'm':
    case 'x':
    case 'y':
      canvas->DrawRect(x, sy, width, height);
      if (value && *value) {
        int n = static_cast<int>(std::strlen(value));
        canvas->DrawString(x + 2, sy + c, value, FittingLength(canvas, value, n, width - 2));
      }
      break;
    case 'p':
      canvas->DrawRect(x, sy, width, height);
      // Six stars whatever the length, so only the presence of a password shows.
      if (value && *value) canvas->DrawString(x + 2, sy + c, "******", 6);
      break;
    case 'l': {
      canvas->DrawRect(x, sy, width, height);
      std::string text = StockText(this, (value && *value) ? 4 : 3);
      canvas->DrawString(x + 2, sy + c, text.c_str(), static_cast<int>(text.size()));
      break;
    }
    case 's': {
      canvas->DrawRect(x, sy, width, height);
      const char* text = selected >= 0 ? OptionText(static_cast<size_t>(selected)) : nullptr;
      if (text) canvas->DrawString(x + 2, sy + c, text, static_cast<int>(std::strlen(text)));
      int y0 = ScreenY(y + c + 2, scroll);
      // Five shrinking lines form a downward arrow: at width 100 they run from 88-96 to the single
      // point 92.
      for (int k = 0; k < 5; ++k)
        canvas->DrawLine(x + width - 12 + k, y0 + k, x + width - 4 - k, y0 + k);
      break;
    }
    default: {
      static const char kText[] = "Unsupported Form Element";
      canvas->DrawString(x, sy, kText, static_cast<int>(sizeof kText - 1));
      break;
    }
  }
  if (focused) {
    canvas->SetColor(Palette(this, 2));
    canvas->DrawRect(x - 1, sy - 1, width + 2, height + 2);
  }
}

void CCMSForm::ResetForm() {
  for (CCMSFormItem* control : controls) {
    // A button's label is its value, so it is left alone.
    if (control->IsButton()) continue;
    control->checked = control->initialChecked;
    control->value = control->initialValue;
    control->selected = control->initialSelected;
  }
}

void CCMSFormItem::ActivateControl(CCMSWatcher* watcher) {
  CCMSFormItem* item = this;
  switch (item->controlKind) {
    case 'a':
      if (watcher) watcher->OnSubmitForm(item->form);
      break;
    case 'b': break;
    case 'c': item->checked = !item->checked; break;
    case 'o':
      if (item->form) {
        // Clears every control of the form with this name, this one included, hence the setting of
        // checked after the loop. Controls without a name compare equal and act as one group.
        for (CCMSFormItem* other : item->form->controls)
          if (std::strcmp(other->Name(), item->Name()) == 0) other->checked = 0;
      }
      item->checked = 1;
      break;
    case 'r':
      if (item->form) item->form->ResetForm();
      break;
    case 'j':
      if (watcher) watcher->OnPickContact(item);
      break;
    default:
      if (watcher) watcher->OnInputField(item);
      break;
  }
}
