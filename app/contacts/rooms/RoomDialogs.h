// The two small modal dialogs of room administration: CEditDlg asks for one
// line of text, its caption and label chosen by a mode; CImpowerDlg collects
// user numbers and one action (unban, ban from the room, kick) that the
// caller applies to every number. Neither talks to the service.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/contacts/rooms/RoomLogic.h"
#include "app/ui/Controls.h"
#include "app/uikit/DialogXP.h"

namespace rooms {
// Caption and label of a CEditDlg mode (0 to 6); both empty for another.
struct EditMode {
  const char* caption;
  const char* label;
};
EditMode EditModeTexts(unsigned mode);
// The actions of CImpowerDlg, by index (the request each makes is
// ImpowerRequest of RoomLogic.h).
inline constexpr const char* kImpowerActions[3] = {"解禁", "禁止进入本聊天室", "踢出聊天室"};
// The action chosen last in this run (0 at start).
int& LastImpowerAction();
}  // namespace rooms

class CEditDlg : public CDialogXP {
 public:
  enum { IDD = 186, IDC_LABEL = 4000, IDC_TEXT = 1016 };
  explicit CEditDlg(unsigned mode, CWnd* parent = nullptr);
  static void RegisterTemplate();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  std::string m_strText;
  std::string m_strLabel;
  unsigned m_nMode;
};

class CImpowerDlg : public CDialogXP {
 public:
  enum {
    IDD = 172,
    IDC_NUMBERS = 1003,
    IDC_RIGHT = 1067,
    IDC_ADD = 1070,
    IDC_DELETE = 1115,
    IDC_CLEAR = 1113,
  };
  explicit CImpowerDlg(CWnd* parent = nullptr);
  static void RegisterTemplate();

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

  // "增加": asks for numbers (a CEditDlg in mode 2 unless replaced, e.g. by
  // tests) and adds the new ones.
  std::function<bool(std::string* typed)> askNumbers;
  void OnAdd();
  void OnDelete();
  void OnClear();
  // The list's entries in order.
  std::vector<std::string> Numbers() const;

  CListBox m_list;
  CComboBox m_right;
  std::vector<std::string> m_arrNumbers;
  int m_nRight;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
