// CContactDlg: the contact panel, the first tab of the main window's top
// panel. Four panes stacked one above the other, each a title strip over a
// CContactList: the roster contacts in their groups, the strangers, the
// blacklist and the services. The panel holds no contact data: each
// operation reloads or updates one pane's tree from the roster store and
// rewrites that pane's title with fresh counts.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/contacts/ContactList.h"
#include "app/session/Neighbours.h"
#include "app/ui/Dialog.h"
#include "app/ui/ImageList.h"
#include "app/uikit/Panes.h"

class CXMPPClient;

class CContactDlg : public CDialog, public IContactPanel {
 public:
  static constexpr UINT kTemplate = 201;
  static constexpr int kStackId = 1125;
  static constexpr int kPaneCount = 4;

  // The community (service directory) may be null: the services pane then
  // stays empty.
  CContactDlg(XMPPRoster* roster, XMPPCommunity* community, CWnd* parent = nullptr);
  ~CContactDlg() override;

  // Creates the panel as a child of parent.
  BOOL Create(CWnd* parent);
  using CDialog::Create;
  // What the trees ask of the program around them (before Create; not
  // owned; null: nothing).
  void SetHost(IContactListHost* host) { host_ = host; }

  // The tree of a pane, null when it has none.
  CContactList* Tree(int pane) const;
  CStackedWndCtrl* Stack() { return &m_stack; }
  // The title of a pane as its strip shows it.
  std::string PaneTitleText(int pane) const;

  // ----- the shell's interface -----
  CWnd* GetWnd() override { return this; }
  void RefreshContacts() override;
  void UpdateContact(DWORD rosterItemId) override;
  void UpdateContacts(const std::vector<DWORD>& rosterItemIds) override;
  // Removes the group of the other network whose gateway domain is given
  // (the user's account on it went offline).
  void SelectContact(const std::string& gatewayDomain) override;
  void RemoveChecked(DWORD rosterItemId) override;
  void RedrawContacts(int erase) override;
  void ClearChecked() override;
  // Every contact offline; the lines and groups stay.
  void ClearContacts() override;
  void RefreshServices() override;
  void RefreshBlacklist() override;
  void AddStranger(const CJabberID& jid) override;
  void RemoveStranger(const CJabberID& jid) override;
  void ClearStrangers() override;
  void ClearBlacklist() override;

  // ----- further operations of the panel -----
  BOOL IsEditFocused() const;
  void GetGroupNames(std::vector<std::string>* out, const char* exclude) const;
  std::vector<std::string> GetGroupNames(const char* exclude) override;
  BOOL AddChecked(DWORD rosterItemId) override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void OnSize(UINT type, int cx, int cy) override;

 private:
  // Full: the tree is recounted (every group label rewritten); otherwise
  // the totals come from the labels as they stand.
  void UpdateTitle(int pane, bool full = true);
  void SetTitle(int pane, int online, int total);

  XMPPRoster* roster_;
  XMPPCommunity* community_;
  CStackedWndCtrl m_stack;
  CIconMap m_icons;
  IContactListHost* host_ = nullptr;
};

namespace contacts {
// Registers the contact panel with the shell: the panels it makes read the
// client's roster (null unregisters).
void InstallContactPanel(CXMPPClient* client);
// What the contacts trees ask of the running program: the XMPP and location
// clients, the user's record and the main window's flows.
IContactListHost& ProgramContactListHost();
}  // namespace contacts
