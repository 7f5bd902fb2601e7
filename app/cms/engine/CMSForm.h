// Form controls: page items of kind 'F' whose control kind is the letter
// that made them ('a' submit, 'b' button, 'r' reset, 'c' check box, 'o'
// radio button, 'h' hidden, 'd' 'm' 'x' 'y' text, 'p' password, 's' select,
// 'l' list field, 'j' contact pick).
#pragma once

#include "app/cms/engine/CMSItems.h"

class CCMSWatcher;

class CCMSFormItem : public CCMSPageItem {
 public:
  CCMSFormItem() : CCMSPageItem('F') {}
  bool IsInline() override;
  void AlignInLine(CCMSLayoutCursor& cursor) override;
  void Measure(CanvasSink* canvas, CCMSLayoutCursor& cursor) override;
  void Draw(CanvasSink* canvas, int scroll) override;

  size_t OptionCount() const { return optionValues.Count(); }
  const char* OptionValue(size_t index) const { return optionValues.At(index); }
  const char* OptionText(size_t index) const { return optionTexts.At(index); }
  // The name, or an empty text.
  const char* Name() const { return name ? name : ""; }
  // What the control sends when its form is submitted.
  const char* SubmittedValue() const;
  // The value becomes a copy of text (null clears it).
  void SetValue(const char* text);
  bool IsButton() const { return controlKind == 'a' || controlKind == 'b' || controlKind == 'r'; }
  // Activation by the navigator: submit, toggle, radio group, reset,
  // contact pick or the host's input dialog.
  void ActivateControl(CCMSWatcher* watcher);

  CCMSArena* arena = nullptr;
  CCMSForm* form = nullptr;
  int controlKind = 0;
  int kept1 = 0, kept2 = 0;
  int widthChars = 0;
  int kept3 = 0;
  int checked = 0;
  int kept5 = 0;
  const char* name = nullptr;
  const char* value = nullptr;
  int kept4 = 0;
  int selected = -1;
  CCMSList<const char*> optionTexts;
  CCMSList<const char*> optionValues;
  const char* initialValue = nullptr;
  int initialSelected = -1;
  int initialChecked = 0;
};

