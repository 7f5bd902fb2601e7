// CChatRecordDlg: the chat-history window "聊天记录". A category tree at the
// left; at the right either the contacts list (contacts mode) or the stored
// records of one peer, 48 a page, with the selected record in an embedded
// read-only message view. One per process, created on first use and kept by
// the main window; closing hides it. The decisions are in HistoryLogic.h.
//
// Messages: WM_USER+106 record rows (during its own searches), WM_USER+109
// roster changed. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/chat/MessageView.h"
#include "app/chat/history/HistoryLogic.h"
#include "app/session/Neighbours.h"
#include "app/ui/Gdi.h"
#include "app/ui/ImageList.h"
#include "app/uikit/DialogXP.h"
#include "app/uikit/ListCtrl.h"
#include "app/uikit/TreeModel.h"

class CTreeCtrl;
class CMessageStore;

constexpr UINT IDD_CHAT_RECORD = 138;

// What the window needs of the rest of the program, handed to it when it is
// made: the program's reads the XMPP client and the main window
// (HistoryBinding.cpp); tests hand in their own.
class IHistoryHost {
 public:
  virtual ~IHistoryHost() = default;
  // The roster, the strangers, the blacklist and the communities as they
  // are now.
  virtual history::Snapshot TakeSnapshot() = 0;
  // Brings held, the stores as last taken, to the stores as they are now
  // when they differ in what presence changes alone (a show, the resource of
  // a full address): those fields changed in place, the entries whose show
  // changed in shows, true. False, held unchanged, when anything else
  // differs. This one takes a snapshot and compares; a host that can read
  // its stores in place does without the copy.
  virtual bool RefreshPresence(history::Snapshot& held, std::vector<size_t>& shows);
  virtual void RosterCall(const history::RosterCall& call) = 0;
  virtual void AddContact(const std::string& fullJid) = 0;
  virtual void ShowContactCard(const std::string& fullJid, POINT at) = 0;
  virtual bool IsService(const std::string& bareJid) = 0;
  virtual bool IsGateway(const std::string& bareJid) = 0;
  virtual std::string NameOf(const CJabberID& jid) = 0;
  // The history of record.db and the session's records; null before a
  // login.
  virtual CMessageStore* Store() = 0;
};

// The dialog's two lists: a row is the font's height and room above and
// below, so that the grid lines never cross the glyphs.
class CHistoryListCtrl : public CListCtrlEx {
 public:
  static constexpr int kRowRoom = 6;
  BOOL MeasureRow(MEASUREITEMSTRUCT* mis) override;
};

class CChatRecordDlg : public CDialogXP, public IChatHistory {
  Q_OBJECT

 public:
  explicit CChatRecordDlg(IHistoryHost& host, CWnd* parent = nullptr);
  ~CChatRecordDlg() override;

  BOOL CreateWindow_();
  void ResetState() override;
  void SetSearchCategory(int category) override { m_nSearchCategory = category; }
  void SetPeer(const std::string& bareJid, int recordMode) override {
    m_strPeer = bareJid;
    m_bRecordMode = recordMode;
  }
  void Reload() override;
  void ClearSearch() override { m_strSearch.clear(); }
  void EndSession() override;
  CWnd* GetWnd() override { return this; }

  // The actions of the buttons, the tree and the lists (also for tests).
  void OnSearch();
  void OnPrevPage();
  void OnNextPage();
  void OnDeleteRecords();
  void OnDeleteContacts();
  void OnTreeItem(HTREEITEM item);
  void OnRecordSelected(int row);
  void OnContactMenu(int row, POINT at);
  void RunContactCommand(UINT command, int row);
  void ShowContactsList();
  void LoadFirstPage();

  CTreeCtrl* Tree() const;
  CListCtrl* Records() const;
  CListCtrl* Contacts() const;
  CMessageView& View() { return m_view; }
  const history::RecordPager& Pager() const { return m_pager; }
  bool InRecordsMode() const { return m_bShowingRecords; }

  std::string m_strPeer;
  int m_bRecordMode = 0;
  int m_nFindKind = 1;
  int m_nScope = -1;
  std::string m_strKeyword;

 protected:
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;

 private:
  void ReadFields();
  void FillScopeList();
  void FillTree();
  void SelectPeerLeaf();
  void ShowRecordsMode(bool on);
  void DrawPage();
  void PlaceControls(int width);
  // The first leaf of that text depth first below the root `from` (and,
  // siblingsOnward, below the roots after it), as the whole tree would
  // hold it: its node, -1 for none.
  int FindLeaf(int from, const std::string& text, bool siblingsOnward) const;
  // The item of a node, made first with its parents' other children.
  HTREEITEM MakeNode(int node);
  // Makes the items of a node's children, when not made yet.
  void MakeChildren(int node);
  // A collapsed group whose children are not made expands: they are made.
  void OnTreeExpanding(HTREEITEM item);
  void ForgetNode(int node);
  // The tree as FillTree leaves it, on the items it made.
  void ResetTree();
  // The icons of the leaves of these roster entries, from m_snapshot.
  void UpdateLeafIcons(const std::vector<size_t>& entries);

  CMessageView m_view;
  history::RecordPager m_pager;
  // The roster as last read; shared with the contacts list and the scope
  // list, which read their texts from the one they were made from (presence
  // alone changes in it in place: none of those texts).
  std::shared_ptr<history::Snapshot> m_snapshot = std::make_shared<history::Snapshot>();
  CIconMap m_icons;
  ImageList m_captionIcon;
  CFont m_listFont;
  // The two lists, in the template's places.
  CHistoryListCtrl m_contacts;
  CHistoryListCtrl m_records;
  std::string m_strGroup;
  std::string m_strSearch;
  int m_nSearchCategory = -1;
  HTREEITEM m_roots[5] = {};
  HTREEITEM m_selectedLeaf = nullptr;
  // The tree and the scope list show m_snapshot (built from it, the tree
  // changed since in its states only): a reopening on an equal roster
  // keeps them and puts their states back. Ended by a snapshot taken
  // without rebuilding them (a roster change while the window is open), a
  // leaf deleted with its contact, the session's end and a new window.
  bool m_bShowsSnapshot = false;
  // The tree as made from the roster: its nodes, the children of each in
  // order (from m_childStart[n] to m_childStart[n + 1] in m_children), the
  // item of each node (null: not made yet, or deleted). The roots and their
  // children are made with the tree; a group's children when it first
  // expands, so that a large roster opens with few items. Ended with the
  // tree: FillTree, the session's end.
  std::vector<history::TreeNode> m_nodes;
  std::vector<uint32_t> m_childStart, m_children;
  std::vector<HTREEITEM> m_nodeItem;
  std::vector<uint8_t> m_nodeFlags;  // kChildrenMade, kNodeGone
  // The node of each item whose children are not made, once asked for.
  std::unordered_map<HTREEITEM, int> m_nodeOfItem;
  bool m_bNodeOfItemValid = false;
  // The leaf node of each entry of m_snapshot's roster (-1: none), while
  // m_bShowsSnapshot: a reopening on a roster whose presence alone changed
  // changes those leaves' icons (made or not yet) instead of making the
  // tree again.
  std::vector<int> m_leafNode;
  // The icons of the nodes' icon names, looked up once each.
  std::vector<std::pair<std::string_view, int>> m_nodeImages;
  int m_nScopeKind = -1;  // the find kind the scope list was filled for
  IHistoryHost& m_host;
  POINT m_lastMenuPoint{0, 0};
  bool m_bShowingRecords = false;
  bool m_bInitialised = false;
};

// The program's host: the XMPP client's roster, strangers, blacklist and
// communities, the main window's card and the add-contact flow, the
// conversations' message store.
class ClientHistoryHost : public IHistoryHost {
 public:
  history::Snapshot TakeSnapshot() override;
  bool RefreshPresence(history::Snapshot& held, std::vector<size_t>& shows) override;
  void RosterCall(const history::RosterCall& call) override;
  void AddContact(const std::string& fullJid) override;
  void ShowContactCard(const std::string& fullJid, POINT at) override;
  bool IsService(const std::string& bareJid) override;
  bool IsGateway(const std::string& bareJid) override;
  std::string NameOf(const CJabberID& jid) override;
  CMessageStore* Store() override;
};

// Registers the history window's factory with the shell: one window per
// process, on host (null: the program's ClientHistoryHost), which must
// outlive it.
void RegisterHistoryDialog(IHistoryHost* host = nullptr);
