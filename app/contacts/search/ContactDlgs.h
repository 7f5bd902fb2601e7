// The contact dialogs: CAddContactDlg "添加联系人" (template 144) collects a
// new contact's nickname, group, greeting and the answer to its question;
// CDeleteContactDlg "删除联系人" (template 183) confirms a removal and
// offers the blacklist. Their decisions are contactdlg::ContactDlgLogic.
// RegisterContactDialogs() hands the shell its factories for both.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/session/Neighbours.h"
#include "app/ui/Gdi.h"
#include "app/ui/ImageList.h"
#include "app/uikit/DialogXP.h"
#include "app/uikit/MenuEx.h"

class CAddContactDlg : public CDialogXP {
 public:
  enum {
    IDD = 144,
    IDC_HEADER = 1151,
    IDC_QUESTION_LABEL = 1159,
    IDC_QUESTION = 1156,
    IDC_ANSWER_LABEL = 1158,
    IDC_ANSWER = 1050,
    IDC_NICK_LABEL = 1160,
    IDC_NICK = 1010,
    IDC_GROUP_LABEL = 1161,
    IDC_GROUP = 1011,
    IDC_EXTRA_LABEL = 1162,
    IDC_EXTRA = 1109,
    IDC_PICTURE = 1100,
    IDC_PICTURE_FRAME = 1146,
  };
  explicit CAddContactDlg(CWnd* parent = nullptr);
  ~CAddContactDlg() override;
  static void RegisterTemplate();

  void SetMode(int source) { m_nSource = source; }
  // The screen rectangle the dialog stands centred over whenever it is
  // shown, keeping its own size (null: none).
  void SetPlacement(const RECT* rect) { placement_ = rect; }
  // The contact panel's group names, and the user's own number.
  void SetGroupNames(std::vector<std::string> names) { groupNames_ = std::move(names); }
  void SetOwnUser(std::string user) { ownUser_ = std::move(user); }
  // Called when a dialog opened from the search results closes, with its
  // window rectangle (the results come back there).
  std::function<void(const RECT&)> onBackToResults;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  std::string m_strNumber, m_strExtra, m_strNick, m_strGroup, m_strQuestion, m_strAnswer, m_strServer;
  int m_nSource = 0;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnShowWindow(BOOL show, UINT status) override;

 private:
  void OnLimitedChange(int id);
  void BackToResults();

  const RECT* placement_ = nullptr;
  std::vector<std::string> groupNames_, choices_;
  std::string ownUser_;
  bool restoring_ = false;
  CFont bold_;
  // The caption icon and the header's background strip.
  ImageList images_;
  CMenuStatic header_;
};

class CDeleteContactDlg : public CDialogXP {
 public:
  enum { IDD = 183, IDC_BLACKLIST = 1104 };
  explicit CDeleteContactDlg(CWnd* parent = nullptr);
  static void RegisterTemplate();
  void DoDataExchange(CDataExchange* dx) override;

  int m_bBlacklist = 0;
};

// "联系人信息" (template 146): a wizard page with the contact's shown name,
// its group and whether to subscribe to its presence. DoModal answers IDOK
// ("下一步"), kBack ("上一步", after reading the controls) or IDCANCEL.
class CAddContactInfoDlg : public CDialogXP {
 public:
  enum {
    IDD = 146,
    IDC_NAME = 1010,
    IDC_GROUPS = 1011,
    IDC_SUBSCRIBE = 1012,
    IDC_PICTURE = 1100,
    IDC_PICTURE_FRAME = 1146,
    kBack = 1009,
  };
  explicit CAddContactInfoDlg(CWnd* parent = nullptr);
  static void RegisterTemplate();
  // The contact panel's group names (the program's panel when not given).
  void SetGroupNames(std::vector<std::string> names) {
    groupNames_ = std::move(names);
    groupsGiven_ = true;
  }

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

  std::string m_strName;
  int m_bSubscribe = 0;
  std::string m_strGroup;
  std::string m_strServer;  // a reserved server leaves the group list disabled

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnShowWindow(BOOL show, UINT status) override;

 private:
  std::vector<std::string> groupNames_;
  bool groupsGiven_ = false;
  bool restoring_ = false;
};

// "邀请好友使用Zavi" (template 158): a friend's mobile number and the
// sender's name for an invitation by text message.
class CCommendDlg : public CDialogXP {
 public:
  enum { IDD = 158, IDC_MOBILE = 1045, IDC_NAME = 1054 };
  explicit CCommendDlg(CWnd* parent = nullptr);
  static void RegisterTemplate();
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;

  std::string m_strMobile;
  std::string m_strName;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  bool restoring_ = false;
};

// Registers both templates (once).
void RegisterContactDialogTemplates();
// Hands the shell the add- and delete-contact dialogs.
void RegisterContactDialogs();
