// CRevertQuicklyDlg: the quick-reply pop-up of a message view. List mode
// shows the saved replies (a double click sends the text to the view with
// WM_USER+111 and hides the pop-up; "增加" starts a new text, "删除" removes
// the selected one); edit mode takes a new text of at most 280 characters
// ("确定" adds it, "取消" drops it). Every change is saved at once; a save
// that fails is reported. It hides when it loses the focus. UI thread.
#pragma once

#include <string>
#include <vector>

#include "app/ui/Dialog.h"
#include "app/ui/ImageList.h"

constexpr UINT IDD_QUICK_REPLY = 157;
constexpr UINT IDC_QR_EDIT = 1016;
constexpr UINT IDC_QR_LIST = 1003;
constexpr UINT IDC_QR_DELETE = 1115;
constexpr UINT IDC_QR_TITLE = 4000;
constexpr UINT IDC_QR_MODIFY = 1164;

class CRevertQuicklyDlg : public CDialog {
  Q_OBJECT

 public:
  explicit CRevertQuicklyDlg(CWnd* parent);
  ~CRevertQuicklyDlg() override;

  // The file the list lives in (GBK path); set before Load.
  void SetFile(const std::string& path) { m_file = path; }
  BOOL CreatePopup();
  void Load();
  // False when the file could not be written (the user was told).
  bool Save();
  void ShowList(HWND owner);
  void SetMode(int edit);
  void SetTitle(const char* text);

  bool IsEditMode() const;
  std::vector<std::string> Texts() const;
  std::string m_strText;
  std::string m_strTitle;

  void OnOK() override;
  void OnCancel() override {}
  BOOL OnInitDialog() override;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
  void OnActivate(UINT state, CWnd* other, BOOL minimized) override;

 private:
  void UpdateDeleteButton();
  void OnDelete();
  void OnDoubleClick();

  CFont m_titleFont;
  HWND m_hOwner = nullptr;
  COLORREF m_crTitle = 0;
  ImageList m_title;
  int m_nEditIndex = -1;
  std::string m_file;
};
