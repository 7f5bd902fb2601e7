// The program's message box: a skinned dialog like every other window
// (the dialog skin's caption and frame, the skin's icon for the box's kind,
// the text wrapped to a readable width, the buttons of the box's type in a
// row under it), centred on its owner and kept inside the work area.
//
// Every message box of the program goes through ShowMessageBox (Services.h);
// this kit shows them with CMessageBoxXP. A test handler installed with
// SetMessageBoxHandler still answers before any box is made.
#pragma once

#include <string>
#include <vector>

#include "app/uikit/DialogXP.h"

class CMessageBoxXP : public CDialogXP {
  Q_OBJECT

 public:
  // The box's own template (no items: the box lays itself out).
  static constexpr UINT kTemplateId = 30100;
  // Widest line of text before it wraps, in pixels.
  static constexpr int kTextWidth = 320;

  CMessageBoxXP(CWnd* owner, const std::string& text, const std::string& caption, UINT type);

  // The skin picture of the icon kind (MB_ICON*), empty for none.
  static std::string IconFile(UINT type);

  BOOL OnInitDialog() override;
  void OnCancel() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  std::string text_;
  UINT type_;
};

// Shows a box through CMessageBoxXP (what ShowMessageBox does once the kit
// is linked into the program).
int ShowSkinnedMessageBox(CWnd* owner, const std::string& text, const std::string& caption, UINT type);
