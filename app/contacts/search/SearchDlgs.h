// The user search dialogs and the result list:
//   CSearchContact "查找" (template 203): by number or by criteria;
//   CSearchDlg "搜索联系人" (template 161): by criteria only;
//   CSearchResultDlg "查找结果" (template 163): the users found.
// Their decisions are search::SearchLogic; they reach the program through a
// search::SearchHost (ProgramSearchHost() binds the running program's).
#pragma once

#include <string>
#include <vector>

#include "app/contacts/search/SearchLogic.h"
#include "app/ui/Gdi.h"
#include "app/uikit/DialogXP.h"
#include "xmpp/XMPPServiceTypes.h"

class CListCtrl;

class CSearchContact : public CDialogXP {
 public:
  enum {
    IDD = 203,
    IDC_BY_NUMBER = 1044,
    IDC_BY_CRITERIA = 1039,
    IDC_HEADLINE = 1149,
    IDC_FRAME = 1141,
    IDC_NUMBER_LABEL = 1143,
    IDC_NUMBER = 1094,
    IDC_USE_NICK = 1064,
    IDC_NICK = 1057,
    IDC_USE_SEX = 1065,
    IDC_MALE = 1058,
    IDC_FEMALE = 1059,
    IDC_USE_AGE = 1066,
    IDC_AGE_FROM = 1060,
    IDC_AGE_TO_LABEL = 1144,
    IDC_AGE_TO = 1061,
    IDC_USE_REGION = 1067,
    IDC_PROVINCE = 1045,
    IDC_PICTURE = 1100,
    IDC_PICTURE_FRAME = 1146,
  };
  explicit CSearchContact(search::SearchHost& host, CWnd* parent = nullptr);
  ~CSearchContact() override;
  static void RegisterTemplate();

  void ResetCriteria();
  int GetSearchKind() const { return form_.kind; }
  // The result dialog this dialog shows when it searches on its own, opened
  // modelessly by the results' "上一步" (may be null).
  void SetResults(class CSearchResultDlg* results) { results_ = results; }

  void Reset();
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  search::ContactForm& Form() { return form_; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Shown (by "添加" or "上一步"), it comes to the front with the keys.
  void OnShowWindow(BOOL show, UINT status) override;

 private:
  void ReadControls();
  void WriteControls();
  void ShowKind();
  void ApplyEnabling();
  void OnEditChange(int id);
  void Warn(const char* text, bool warning);

  search::SearchHost& host_;
  search::ContactForm form_;
  std::string prevNick_, prevNumber_, prevFrom_, prevTo_;
  bool writing_ = false;
  CFont bold_;
  CSearchResultDlg* results_ = nullptr;
};

class CSearchDlg : public CDialogXP {
 public:
  enum {
    IDD = 161,
    IDC_USE_NICK = 1064,
    IDC_NICK = 1057,
    IDC_USE_SEX = 1065,
    IDC_MALE = 1058,
    IDC_FEMALE = 1059,
    IDC_USE_AGE = 1066,
    IDC_AGE_FROM = 1060,
    IDC_AGE_TO = 1061,
    IDC_USE_REGION = 1067,
    IDC_PROVINCE = 1044,
  };
  explicit CSearchDlg(search::SearchHost& host, CWnd* parent = nullptr);
  static void RegisterTemplate();
  // Shows the results when a search was sent (the result dialog's owner).
  void SetResults(class CSearchResultDlg* results) { results_ = results; }

  BOOL OnInitDialog() override;
  void OnOK() override;
  search::CriteriaForm& Form() { return form_; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void ReadControls();
  void WriteControls();
  void ApplyEnabling();

  search::SearchHost& host_;
  search::CriteriaForm form_;
  std::string prevNick_;
  bool writing_ = false;
  CSearchResultDlg* results_ = nullptr;
};

class CSearchResultDlg : public CDialogXP {
 public:
  enum {
    IDD = 163,
    IDC_LIST = 1063,
    IDC_BACK = 1145,
    IDC_AGAIN = 1068,
    IDC_ADD = 1070,
    IDC_CLOSE = 1069,
    IDC_HEADLINE = 1150,
    IDC_PICTURE = 1100,
    IDC_PICTURE_FRAME = 1146,
  };
  explicit CSearchResultDlg(search::SearchHost& host, CWnd* parent = nullptr);
  ~CSearchResultDlg() override;
  static void RegisterTemplate();
  // The criteria dialog that "上一步" shows again (may be null).
  void SetCriteriaDialog(CSearchContact* dialog) { criteria_ = dialog; }

  // Modeless, with no parent: created on first use, shown and cleared.
  void Open();
  // Shown again (modeless) where another window of the search stood.
  void ShowAt(const RECT& where);
  bool IsVisible();
  // One row of the list (the main window's search answers).
  void FormatContactSearchResults(const VcardInfo& hit);

  void ClearResults();
  void OnSearchAgain();
  void OnAddFriend();
  void OnBack();
  BOOL OnInitDialog() override;
  CListCtrl* List();
  const std::vector<std::string>& Jids() const { return jids_; }

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnActivate(UINT state, CWnd* other, BOOL minimized) override;
  // Shown (a search, or the add dialog giving its place back), it comes to
  // the front with the keys.
  void OnShowWindow(BOOL show, UINT status) override;

 private:
  void UpdateAddButton();

  search::SearchHost& host_;
  std::vector<std::string> jids_, hints_;
  CSearchContact* criteria_ = nullptr;
  CFont bold_;
};

// The skin's left picture of the search and contact dialogs, shown by the
// placeholder static, with the frame moved around it (the placeholder is
// hidden when the skin lacks the picture).
void ShowFindPicture(CDialog& dlg, int pictureId, int frameId,
                     const char* picture = "Propagandize\\Find_Left_img.bmp");
// The search and contact dialogs' caption icon, the skin's
// "Propagandize\Examine.bmp" (key colour black); withBar adds the
// "Propagandize\Bar_BG.bmp" strip (magenta) as the second picture; keep,
// when given, gets the same list.
void SetExamineCaptionIcon(CDialogXP& dlg, bool withBar = false, ImageList* keep = nullptr);
// Moves a window of the search (keeping its own size) so that it stands
// centred over where, within the work area.
void PlaceOver(CWnd& wnd, const RECT& where);

// Registers the three templates (once).
void RegisterSearchTemplates();
// Hands the shell the search dialogs (their search state in
// ProgramSearchHost()).
void RegisterSearchWindows();
// The host bound to the running program (its XMPP client, service directory
// and add-contact flow); the search state lives in it.
search::SearchHost& ProgramSearchHost();
// The main window's result dialog while it has one (the add-contact dialog
// takes its place and gives it back), else null.
CSearchResultDlg* ProgramSearchResults();
