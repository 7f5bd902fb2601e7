/*
 * Runs the chat history window: a tree of contacts and groups on the left, a search bar, and on
 * the right either a paged list of records with a preview or a list of contacts. Reload brings it
 * up, taking a snapshot of the roster from the host and building the tree and scope list from it,
 * or refreshing them when only presence changed. A search or a tree click sets the peer and
 * keyword, then LoadFirstPage makes the pager query the store, whose rows come back through
 * WindowProc before DrawPage shows them. Tree nodes live in parallel arrays indexed by node
 * number, and their items are created when a branch is first needed. EndSession empties the window
 * between accounts without destroying it.
 */
#include "app/chat/history/ChatRecordDlg.h"

#include <algorithm>

#include "app/chat/BrowManage.h"
#include "app/chat/ChatWindows.h"
#include "app/chat/EmoticonText.h"
#include "app/store/MessageStore.h"
#include "app/ui/Dialog.h"
#include "app/ui/Menu.h"
#include "app/ui/Skin.h"
#include "app/ui/StartupTrace.h"
#include "app/uikit/ListCtrl.h"
#include "app/uikit/MenuEx.h"
#include "app/uikit/TreeCtrl.h"

using namespace history;

namespace {

// PlaceControls takes an id of 1200 or above in the search bar for a label and gives it a label's
// height and offset, so a new input field there needs a lower number.
enum : UINT {
  IDC_TREE = 1019,
  IDC_SEARCH_FRAME = 1095,
  IDC_FIND_KIND = 1071,
  IDC_SCOPE = 1072,
  IDC_KEYWORD = 1073,
  IDC_SEARCH = 1074,
  IDC_CONTACTS = 1056,
  IDC_RECORDS = 1092,
  IDC_DELETE = 1115,
  IDC_PREV = 1009,
  IDC_NEXT = 1076,
  IDC_DELETE_CONTACTS = 1018,
  IDC_FIND_LABEL = 1200,
  IDC_SCOPE_LABEL = 1201,
  IDC_KEYWORD_LABEL = 1202,
};

// The time column shows the whole stored date and time; the content column
// gives up the difference.
constexpr int kTimeColumn = 146;

// The height of the search bar's frame, in pixels.
constexpr int kSearchBarHeight = 40;

// Runs its body once per process; the constructor calls it because the template must be registered
// before Create looks it up by id. Both lists start at the same corner, as ShowRecordsMode shows
// one and hides the other, and PlaceControls moves the controls once the dialog is initialised.
void RegisterTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = int(IDD_CHAT_RECORD);
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
  t.cx = 460;
  t.cy = 321;
  t.caption = "聊天记录";
  const DWORD tab = WS_VISIBLE | WS_TABSTOP;
  t.items = {
      {"SysTreeView32", "", int(IDC_TREE), 4, 20, 116, 290,
       tab | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE},
      {"BUTTON", "", int(IDC_SEARCH_FRAME), 125, 16, 330, 27, WS_VISIBLE | BS_GROUPBOX},
      {"STATIC", "查找：", int(IDC_FIND_LABEL), 130, 28, 24, 10, WS_VISIBLE},
      {"COMBOBOX", "", int(IDC_FIND_KIND), 156, 26, 60, 80, tab | CBS_DROPDOWNLIST},
      {"STATIC", "范围：", int(IDC_SCOPE_LABEL), 222, 28, 24, 10, WS_VISIBLE},
      {"COMBOBOX", "", int(IDC_SCOPE), 248, 26, 70, 120, tab | CBS_DROPDOWNLIST},
      {"STATIC", "关键字：", int(IDC_KEYWORD_LABEL), 324, 28, 32, 10, WS_VISIBLE},
      {"EDIT", "", int(IDC_KEYWORD), 358, 26, 56, 12, tab | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE},
      {"BUTTON", "搜索", int(IDC_SEARCH), 418, 25, 32, 14, tab},
      {"SysListView32", "", int(IDC_CONTACTS), 125, 48, 330, 240, tab | LVS_REPORT | LVS_SHOWSELALWAYS,
       WS_EX_CLIENTEDGE},
      {"SysListView32", "", int(IDC_RECORDS), 125, 48, 330, 145, tab | LVS_REPORT | LVS_SHOWSELALWAYS,
       WS_EX_CLIENTEDGE},
      {"BUTTON", "删除", int(IDC_DELETE), 300, 196, 48, 14, tab},
      {"BUTTON", "上一页", int(IDC_PREV), 352, 196, 48, 14, tab},
      {"BUTTON", "下一页", int(IDC_NEXT), 404, 196, 48, 14, tab},
      {"BUTTON", "删除联系人", int(IDC_DELETE_CONTACTS), 404, 300, 48, 14, tab},
  };
  RegisterDialogTemplate(t);
}

// The contacts list's texts, from the roster its rows were made from.
class ContactRowSource : public IListRowSource {
 public:
  // Holds a share of the snapshot, so the rows can still read their texts after the dialog has
  // moved on to a newer one. The key is an index into that snapshot's roster; one past its end
  // gives an empty text.
  explicit ContactRowSource(std::shared_ptr<const Snapshot> snapshot) : m_snapshot(std::move(snapshot)) {}
  std::string RowText(size_t key, int column) const override {
    return key < m_snapshot->roster.size() ? ContactRowText(m_snapshot->roster[key], column) : std::string();
  }

 private:
  std::shared_ptr<const Snapshot> m_snapshot;
};

}  // namespace

// True means that held now carries the current presence and shows names the roster entries whose
// state changed. On false nothing is copied into held and shows comes back empty, and the caller
// has to take a whole new snapshot.
bool IHistoryHost::RefreshPresence(Snapshot& held, std::vector<size_t>& shows) {
  Snapshot now = TakeSnapshot();
  if (!ShowChangesOnly(held, now, shows)) {
    shows.clear();
    return false;
  }
  // Entries are paired by index, which relies on ShowChangesOnly accepting just rosters of the
  // same length and order. The full JID is taken along because the contact commands address it,
  // and its resource can change with presence.
  for (size_t i = 0; i < held.roster.size(); ++i) {
    held.roster[i].show = now.roster[i].show;
    held.roster[i].fullJid = std::move(now.roster[i].fullJid);
  }
  return true;
}

// Adds a fixed kRowRoom to whatever height the base class measured; when the base declines, the
// height is left alone.
BOOL CHistoryListCtrl::MeasureRow(MEASUREITEMSTRUCT* mis) {
  if (!CListCtrlEx::MeasureRow(mis)) return FALSE;
  mis->itemHeight += kRowRoom;
  return TRUE;
}

CChatRecordDlg::CChatRecordDlg(IHistoryHost& host, CWnd* parent)
    : CDialogXP(IDD_CHAT_RECORD, parent), m_host(host) {
  // The dialog template and the kit's control classes have to be registered before CreateWindow_
  // builds the dialog from them.
  RegisterTemplate();
  RegisterKitControlClasses();
  SetFrameStyle(TRUE, FALSE, TRUE, FALSE, FALSE);
  SetResizable(TRUE);
  SetSizingFrame(TRUE);
  m_captionIcon.LoadTransparent(SkinFilePath("Propagandize\\ChatNote.bmp"), 0xFF00FF);
  SetCaptionIcon(m_captionIcon);
  m_listFont.Create(12, 500, "宋体");
  // The pager calls this whenever it wants a page. The rows do not come back as a result: the
  // store delivers them to this window as WM_RECORD_ROW, so without a window there is nothing to
  // ask for.
  m_pager.SetLoader([this](int& cursor) {
    CMessageStore* store = m_host.Store();
    if (!store || !m_hWnd) return;
    // The gateway service itself is queried as an ordinary peer, even if the host would call it a
    // service.
    const bool service = m_strPeer != g_gateway_service && m_host.IsService(m_strPeer);
    const Query q = QueryFor(m_strPeer, service);
    store->Search(q.peer.empty() ? nullptr : q.peer.c_str(), 1, m_strSearch.empty() ? nullptr : m_strSearch.c_str(),
                    cursor, -1, kPageSize, m_hWnd, q.typeBits);
  });
  ResetState();
}

CChatRecordDlg::~CChatRecordDlg() = default;

BOOL CChatRecordDlg::CreateWindow_() { return Create(IDD_CHAT_RECORD, m_pParentWnd); }

// Also runs from the constructor, before any window exists, hence the tests on the controls. The
// snapshot and the tree are left alone; EndSession clears those itself.
void CChatRecordDlg::ResetState() {
  m_strGroup.clear();
  // Index 1 is the second entry that OnInitDialog adds, the contacts search, and OnSearch tests
  // for that number, so the order of the two strings matters.
  m_nFindKind = 1;
  m_nScope = -1;
  m_strPeer.clear();
  m_bRecordMode = 0;
  m_selectedLeaf = nullptr;
  m_nSearchCategory = -1;
  m_pager.Reset(true);
  // The search bar shows the state it starts from, as a new window does: a
  // keyword left from the last time would filter the list it opens with.
  m_strKeyword.clear();
  m_strSearch.clear();
  // The scope list is not refilled here. Reload notices that m_nScopeKind no longer matches
  // m_nFindKind and does it then.
  if (auto* kind = dynamic_cast<CComboBox*>(GetDlgItem(IDC_FIND_KIND))) kind->SetCurSel(m_nFindKind);
  if (GetDlgItem(IDC_KEYWORD)) SetDlgItemText(IDC_KEYWORD, "");
}

void CChatRecordDlg::EndSession() {
  // The window stays for the program's life; what it shows and holds is
  // the session's that ends. The next account would otherwise see these
  // rows, and its 删除 would remove rows of its own history by their ids.
  if (m_hWnd) {
    m_view.HandOverAudio();
    m_view.CancelLoadingAttachments();
    ShowWindow(SW_HIDE);
  }
  ResetState();
  // A new object replaces the old one instead of clearing it, since contact rows and the scope
  // list's deferred fill may still share the old snapshot.
  m_snapshot = std::make_shared<Snapshot>();
  // Makes the next Reload build the tree and scope list from a fresh snapshot.
  m_bShowsSnapshot = false;
  m_strPeer.clear();
  if (!m_hWnd) return;
  m_view.ClearTranscript();
  if (CListCtrl* list = Records()) list->DeleteAllItems();
  if (CListCtrl* list = Contacts()) list->DeleteAllItems();
  if (CTreeCtrl* tree = Tree()) tree->DeleteAllItems();
  // DeleteAllItems has ended the life of these handles, so none may be kept, here or in the node
  // arrays below.
  for (HTREEITEM& root : m_roots) root = nullptr;
  // These arrays are indexed by node number and belong together: emptying one but not the others
  // would leave indexes pointing outside their array.
  m_nodes = {};
  m_childStart = {};
  m_children = {};
  m_nodeItem = {};
  m_nodeFlags = {};
  m_nodeOfItem = {};
  m_bNodeOfItemValid = false;
  m_leafNode = {};
  m_selectedLeaf = nullptr;
  if (auto* scope = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SCOPE))) scope->ResetContent();
}

CTreeCtrl* CChatRecordDlg::Tree() const { return dynamic_cast<CTreeCtrl*>(GetDlgItem(IDC_TREE)); }
CListCtrl* CChatRecordDlg::Records() const { return dynamic_cast<CListCtrl*>(GetDlgItem(IDC_RECORDS)); }
CListCtrl* CChatRecordDlg::Contacts() const { return dynamic_cast<CListCtrl*>(GetDlgItem(IDC_CONTACTS)); }

BOOL CChatRecordDlg::OnInitDialog() {
  CDialogXP::OnInitDialog();
  SetTitle("聊天记录");
  m_icons.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
  if (CTreeCtrl* tree = Tree()) tree->SetImageList(m_icons.GetImageList(), TVSIL_NORMAL);
  m_view.SetBackgroundColour(0xFFFFFF);
  m_view.SetCloseRow(0);
  m_view.Create(5, -1, -1, RECT{0, 0, 10, 10}, this);
  m_contacts.SubclassDlgItem(IDC_CONTACTS, this);
  m_records.SubclassDlgItem(IDC_RECORDS, this);
  if (CListCtrl* c = Contacts()) {
    c->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_contacts.SetFont(&m_listFont);
    c->InsertColumn(0, "用户名", LVCFMT_LEFT, 120);
    c->InsertColumn(1, "Zavi号", LVCFMT_LEFT, 120);
    c->InsertColumn(2, "所属分组", LVCFMT_LEFT, 120);
    c->InsertColumn(3, "订阅关系", LVCFMT_LEFT, 120);
  }
  if (CListCtrl* r = Records()) {
    r->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_records.SetFont(&m_listFont);
    r->InsertColumn(0, "发信人", LVCFMT_LEFT, 75);
    r->InsertColumn(1, "收信人", LVCFMT_LEFT, 75);
    r->InsertColumn(2, "抄送", LVCFMT_LEFT, 50);
    r->InsertColumn(3, "时间", LVCFMT_LEFT, kTimeColumn);
    r->InsertColumn(4, "内容", LVCFMT_LEFT, 200);
  }
  if (auto* kind = dynamic_cast<CComboBox*>(GetDlgItem(IDC_FIND_KIND))) {
    kind->AddString("聊天内容");
    kind->AddString("联系人");
    kind->SetCurSel(m_nFindKind);
  }
  // PlaceControls returns at once until this is set, so size messages that arrive while the dialog
  // is being built do no layout. The call below then does the first one.
  m_bInitialised = true;
  m_bShowsSnapshot = false;
  // Matches neither find kind, which marks the scope list as not filled yet.
  m_nScopeKind = -1;
  CRect rc;
  GetWindowRect(&rc);
  PlaceControls(rc.Width());
  return TRUE;
}

// Copies the search bar into the members that OnSearch and FillScopeList work from. A combo box
// that is missing leaves its member as it was.
void CChatRecordDlg::ReadFields() {
  if (auto* kind = dynamic_cast<CComboBox*>(GetDlgItem(IDC_FIND_KIND))) m_nFindKind = kind->GetCurSel();
  if (auto* scope = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SCOPE))) m_nScope = scope->GetCurSel();
  m_strKeyword = GetDlgItemTextString(IDC_KEYWORD);
}

// The deferred fill captures the snapshot and the find kind by value, so the entries made later
// belong to the roster and kind of this call, whatever the dialog holds by then.
void CChatRecordDlg::FillScopeList() {
  auto* scope = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SCOPE));
  if (!scope) return;
  // "全部" shows at once; the entries of the roster read now are made when
  // the list is first wanted.
  scope->SetStringsLater(std::string(kScopeAll), 0, [snapshot = m_snapshot, kind = m_nFindKind](std::vector<std::string>& texts,
                                                                             std::vector<uintptr_t>& data) {
    std::vector<ScopeEntry> entries = BuildScopeList(kind, *snapshot);
    texts.reserve(entries.size());
    data.reserve(entries.size());
    for (ScopeEntry& e : entries) {
      texts.push_back(std::move(e.text));
      data.push_back(e.data);
    }
  });
  scope->SetCurSel(0);
  // Reload compares this with the current kind to tell whether the list can be kept.
  m_nScopeKind = m_nFindKind;
}

namespace {
// Set once MakeChildren has run for a node, so that its items are not appended a second time.
constexpr uint8_t kChildrenMade = 1;
// Set by ForgetNode. The node keeps its place in m_nodes, because removing it would shift the
// indexes in the other arrays; loops over children skip it instead.
constexpr uint8_t kNodeGone = 2;
}  // namespace

// Builds the node arrays for the whole snapshot but creates items for the roots and their direct
// children only. The rest follow when a branch is expanded or MakeNode needs a leaf.
void CChatRecordDlg::FillTree() {
  CTreeCtrl* tree = Tree();
  if (!tree) return;
  tree->DeleteAllItems();
  m_selectedLeaf = nullptr;
  m_nodes = BuildCategoryTree(*m_snapshot, &m_leafNode);
  const size_t count = m_nodes.size();
  // The children of each node in order, as counts first, then in place.
  m_childStart.assign(count + 1, 0);
  // Each count goes one place to the right of its parent. With the parents -1, -1, 0, 0, 1 the
  // array becomes 0, 2, 1, 0, 0, 0, and the running sum below turns it into 0, 2, 3, 3, 3, 3: node
  // 0 has places 0 and 1 of m_children, node 1 has place 2, the others have none.
  for (const TreeNode& n : m_nodes)
    if (n.parent >= 0) ++m_childStart[size_t(n.parent) + 1];
  for (size_t i = 0; i < count; ++i) m_childStart[i + 1] += m_childStart[i];
  m_children.assign(m_childStart[count], 0);
  {
    // A copy of the starts serves as the write positions, leaving m_childStart intact. Nodes are
    // taken in ascending order, so siblings keep the order of the category tree; in the example
    // above m_children becomes 2, 3, 4.
    std::vector<uint32_t> next(m_childStart.begin(), m_childStart.end() - 1);
    for (size_t i = 0; i < count; ++i)
      if (m_nodes[i].parent >= 0) m_children[next[size_t(m_nodes[i].parent)]++] = uint32_t(i);
  }
  m_nodeItem.assign(count, nullptr);
  m_nodeFlags.assign(count, 0);
  m_nodeOfItem = {};
  m_bNodeOfItemValid = false;
  m_nodeImages.clear();
  // The roots and what lies right below them.
  size_t roots = 0;
  while (roots < count && m_nodes[roots].parent < 0) ++roots;
  // The roots must stand together at the front of m_nodes: the count above stops at the first node
  // with a parent, and FindLeaf steps from root to root by adding one.
  const std::vector<HTREEITEM> handles = tree->AppendItems(roots, [&](size_t i, CTreeCtrl::NewItem& item) {
    TreeNode& n = m_nodes[i];
    const int image = m_icons.Find(std::string(n.icon));
    // The text is moved into the item, so m_nodes no longer has it once the item exists. That is
    // why FindLeaf asks the tree for the text of a made item.
    item = {std::move(n.text), image, image, LPARAM(n.data), -1};
  });
  for (size_t i = 0; i < roots; ++i) m_nodeItem[i] = handles[i];
  for (int i = 0; i < 5; ++i) m_roots[i] = size_t(i) < roots ? handles[size_t(i)] : nullptr;
  for (size_t i = 0; i < roots; ++i) MakeChildren(int(i));
  tree->Expand(m_roots[kRootContacts], TVE_EXPAND);
  tree->SetItemHeight(20);
}

// Does nothing for an index out of range, a node whose children are made already, or a node that
// has no item itself. A parent therefore has to be made before its children, which MakeNode sees
// to.
void CChatRecordDlg::MakeChildren(int node) {
  CTreeCtrl* tree = Tree();
  if (!tree || node < 0 || size_t(node) >= m_nodes.size() || (m_nodeFlags[size_t(node)] & kChildrenMade)) return;
  const HTREEITEM under = m_nodeItem[size_t(node)];
  if (!under) return;
  // Marked before the items are appended, so a nested call for the same node returns at the test
  // above.
  m_nodeFlags[size_t(node)] |= kChildrenMade;
  const uint32_t* first = m_children.data() + m_childStart[size_t(node)];
  const uint32_t* last = m_children.data() + m_childStart[size_t(node) + 1];
  // Leaves out forgotten nodes first, so that handle i belongs to made[i]; indexing m_children by
  // the same i would go wrong after a deletion.
  std::vector<uint32_t> made;
  made.reserve(size_t(last - first));
  for (const uint32_t* c = first; c != last; ++c)
    if (!(m_nodeFlags[*c] & kNodeGone)) made.push_back(*c);
  const std::vector<HTREEITEM> handles = tree->AppendItems(made.size(), [&](size_t i, CTreeCtrl::NewItem& item) {
    const uint32_t c = made[i];
    TreeNode& n = m_nodes[c];
    // The nodes name their icons by a few texts of the program's own: the
    // same text is mostly the same address.
    auto image = std::find_if(m_nodeImages.begin(), m_nodeImages.end(),
                              [&](const auto& e) { return e.first.data() == n.icon.data(); });
    if (image == m_nodeImages.end())
      image = std::find_if(m_nodeImages.begin(), m_nodeImages.end(), [&](const auto& e) { return e.first == n.icon; });
    if (image == m_nodeImages.end())
      image = m_nodeImages.insert(m_nodeImages.end(), {n.icon, m_icons.Find(std::string(n.icon))});
    // A group shows its button before its children are made.
    bool pending = false;
    for (uint32_t k = m_childStart[c]; k < m_childStart[c + 1] && !pending; ++k)
      pending = !(m_nodeFlags[m_children[k]] & kNodeGone);
    item = {std::move(n.text), image->second, image->second, LPARAM(n.data), -1, pending ? 1 : -1};
  }, under);
  for (size_t i = 0; i < made.size(); ++i) {
    m_nodeItem[made[i]] = handles[i];
    // The map is extended here only once it has been built; until then OnTreeExpanding will gather
    // these items from m_nodeItem. Nodes without children never need an entry.
    if (m_bNodeOfItemValid && handles[i] && m_childStart[made[i]] != m_childStart[made[i] + 1])
      m_nodeOfItem.emplace(handles[i], int(made[i]));
  }
  // Made, its children are what shows its button.
  TVITEM tv;
  tv.mask = TVIF_CHILDREN;
  tv.hItem = under;
  tv.cChildren = 0;
  tree->SetItem(&tv);
  // With its children made, the item needs no lookup on later expansions.
  m_nodeOfItem.erase(under);
}

// Returns the node's item, creating the branch above it if necessary, and null for -1, so
// FindLeaf's result can be passed in directly.
HTREEITEM CChatRecordDlg::MakeNode(int node) {
  if (node < 0 || size_t(node) >= m_nodes.size()) return nullptr;
  std::vector<int> chain;
  for (int p = m_nodes[size_t(node)].parent; p >= 0; p = m_nodes[size_t(p)].parent) chain.push_back(p);
  // The chain was collected upwards and is walked from the root down, as MakeChildren needs the
  // parent's item. For leaf 7 in group 3 under root 0 the chain is 3, 0; the children of 0 are
  // made first, then those of 3, which include 7.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) MakeChildren(*it);
  return m_nodeItem[size_t(node)];
}

void CChatRecordDlg::OnTreeExpanding(HTREEITEM item) {
  // Items whose children are made (the roots, groups opened before) have
  // nothing to make.
  if (!item || Tree()->GetChildItem(item)) return;
  if (!m_bNodeOfItemValid) {
    // Asked for the first time: the items made whose children are not.
    for (size_t i = 0; i < m_nodeItem.size(); ++i)
      if (m_nodeItem[i] && !(m_nodeFlags[i] & kChildrenMade) && m_childStart[i] != m_childStart[i + 1])
        m_nodeOfItem.emplace(m_nodeItem[i], int(i));
    // From now on MakeChildren and ForgetNode keep the map up to date, so the full pass over the
    // nodes is made once per tree.
    m_bNodeOfItemValid = true;
  }
  const auto it = m_nodeOfItem.find(item);
  if (it != m_nodeOfItem.end()) MakeChildren(it->second);
}

// Takes a deleted contact's leaf out of the tree, whether or not its item was ever made. The
// node's index stays valid for the other arrays.
void CChatRecordDlg::ForgetNode(int node) {
  CTreeCtrl* tree = Tree();
  if (!tree || node < 0 || size_t(node) >= m_nodes.size()) return;
  m_nodeFlags[size_t(node)] |= kNodeGone;
  if (HTREEITEM item = m_nodeItem[size_t(node)]) {
    // The remembered handle has to go before DeleteItem makes it invalid, or Reload would select a
    // dead item.
    if (item == m_selectedLeaf) m_selectedLeaf = nullptr;
    m_nodeOfItem.erase(item);
    tree->DeleteItem(item);
    m_nodeItem[size_t(node)] = nullptr;
    return;
  }
  // Not made yet: its group, made without children left to make, shows no
  // button, as it would had it been made and the leaf deleted.
  const int parent = m_nodes[size_t(node)].parent;
  // There is a button to correct only when the group itself has an item and its children are still
  // to be made.
  if (parent < 0 || (m_nodeFlags[size_t(parent)] & kChildrenMade) || !m_nodeItem[size_t(parent)]) return;
  for (uint32_t k = m_childStart[size_t(parent)]; k < m_childStart[size_t(parent) + 1]; ++k)
    if (!(m_nodeFlags[m_children[k]] & kNodeGone)) return;
  TVITEM tv;
  tv.mask = TVIF_CHILDREN;
  tv.hItem = m_nodeItem[size_t(parent)];
  tv.cChildren = 0;
  tree->SetItem(&tv);
}

// Returns the kept tree to the look FillTree gives it, with the contacts root open and no leaf
// remembered. Items made so far stay, so the node arrays remain in step.
void CChatRecordDlg::ResetTree() {
  CTreeCtrl* tree = Tree();
  if (!tree) return;
  tree->ResetItemStates();
  m_selectedLeaf = nullptr;
  tree->Expand(m_roots[kRootContacts], TVE_EXPAND);
  tree->SetItemHeight(20);
}

// The entries are roster indexes, which m_leafNode turns into node numbers; a negative one means
// the entry has no leaf. The state is read from m_snapshot, so RefreshPresence has to have updated
// it first.
void CChatRecordDlg::UpdateLeafIcons(const std::vector<size_t>& entries) {
  CTreeCtrl* tree = Tree();
  if (!tree) return;
  for (size_t k : entries) {
    if (k >= m_leafNode.size() || m_leafNode[k] < 0 || size_t(m_leafNode[k]) >= m_nodes.size()) continue;
    // A leaf not made yet takes the icon when it is.
    const std::string_view icon = StateIcon(m_snapshot->roster[k].show);
    // The icon is stored in the node even when the item does not exist, because MakeChildren takes
    // it from there.
    m_nodes[size_t(m_leafNode[k])].icon = icon;
    if (HTREEITEM leaf = m_nodeItem[size_t(m_leafNode[k])]) {
      const int image = m_icons.Find(std::string(icon));
      tree->SetItemImage(leaf, image, image);
    }
  }
}

// Returns the first node with exactly this text, or -1, without creating items. The start must be
// a root, otherwise the loop ends at once. With siblingsOnward the roots after it are searched as
// well. A node with no children left counts as a leaf, so of two equal names the one higher in the
// tree wins.
int CChatRecordDlg::FindLeaf(int from, const std::string& text, bool siblingsOnward) const {
  int hit = -1;
  auto hasChildren = [&](uint32_t n) {
    for (uint32_t k = m_childStart[n]; k < m_childStart[n + 1]; ++k)
      if (!(m_nodeFlags[m_children[k]] & kNodeGone)) return true;
    return false;
  };
  // Depth first, in the order the items are (or would be) made; the text of
  // a made item is the item's.
  std::function<void(uint32_t)> walk = [&](uint32_t parent) {
    for (uint32_t k = m_childStart[parent]; k < m_childStart[parent + 1] && hit < 0; ++k) {
      const uint32_t c = m_children[k];
      if (m_nodeFlags[c] & kNodeGone) continue;
      if (!hasChildren(c)) {
        const std::string t = m_nodeItem[c] ? Tree()->GetItemText(m_nodeItem[c]) : m_nodes[c].text;
        if (t == text) hit = int(c);
      } else {
        walk(c);
      }
    }
  };
  for (int r = from; r >= 0 && size_t(r) < m_nodes.size() && m_nodes[size_t(r)].parent < 0 && hit < 0;
       r = siblingsOnward ? r + 1 : -1)
    if (!(m_nodeFlags[size_t(r)] & kNodeGone)) walk(uint32_t(r));
  return hit;
}

// Finds the tree leaf for m_strPeer and selects it. The category limits the search: 0 for
// contacts, 1 for strangers, 2 for the blacklist, and -1 for all three in turn, where a later
// match replaces an earlier one. Contacts are matched by display name, the other two by the user
// part of the JID.
void CChatRecordDlg::SelectPeerLeaf() {
  const int cat = m_nSearchCategory;
  if (cat == 0 || cat == -1) {
    if (const RosterEntry* e = m_snapshot->FindRosterByJid(m_strPeer))
      if (HTREEITEM leaf = MakeNode(FindLeaf(kRootContacts, DisplayNameOf(*e), false))) m_selectedLeaf = leaf;
  }
  const std::string user = CJabberID(m_strPeer.c_str()).User();
  if ((cat == 1 || cat == -1) &&
      std::find(m_snapshot->strangers.begin(), m_snapshot->strangers.end(), user) != m_snapshot->strangers.end())
    if (HTREEITEM leaf = MakeNode(FindLeaf(kRootStrangers, user, false))) m_selectedLeaf = leaf;
  if ((cat == 2 || cat == -1) &&
      std::find(m_snapshot->blacklist.begin(), m_snapshot->blacklist.end(), user) != m_snapshot->blacklist.end())
    if (HTREEITEM leaf = MakeNode(FindLeaf(kRootBlacklist, user, false))) m_selectedLeaf = leaf;
  if (m_selectedLeaf) Tree()->SelectItem(m_selectedLeaf);
  // The category holds for one call; the next search covers all three again unless it is set anew.
  m_nSearchCategory = -1;
}

// Creates the window on first use and gives up quietly if that fails. The tree and scope list are
// settled before the records or contacts are loaded, as SelectPeerLeaf and OnSearch read them.
void CChatRecordDlg::Reload() {
  if (!m_hWnd && !CreateWindow_()) return;
  // The roster as it was when the tree and the scope list were made: they
  // are not made again, only put back as new ones start. Presence that
  // changed between two openings changes the icons of those leaves only
  // (the scope list shows no presence), and the roster held is brought up
  // to date in place rather than read again whole.
  std::vector<size_t> shows;
  // RefreshPresence is asked only when the tree was made from the snapshot held. The flag is
  // cleared wherever the two part, for example after contacts are deleted, and then everything is
  // built again.
  const bool same = m_bShowsSnapshot && m_host.RefreshPresence(*m_snapshot, shows);
  if (!same) m_snapshot = std::make_shared<Snapshot>(m_host.TakeSnapshot());
  // The scope entries depend on the find kind too, so a changed kind refills the list even when
  // the roster is the same.
  if (!same || m_nScopeKind != m_nFindKind) {
    FillScopeList();
  } else if (auto* scope = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SCOPE))) {
    scope->SetCurSel(0);
  }
  if (same) {
    UpdateLeafIcons(shows);
    ResetTree();
  } else {
    FillTree();
  }
  m_bShowsSnapshot = true;
  if (m_bRecordMode) {
    // The peer's records, all of them: the search bar says no keyword.
    m_strSearch.clear();
    m_strKeyword.clear();
    SetDlgItemText(IDC_KEYWORD, "");
    LoadFirstPage();
    SelectPeerLeaf();
  } else {
    OnSearch();
  }
  // Restoring comes first because SW_SHOW alone would leave a minimised window minimised.
  ShowWindow(SW_RESTORE);
  ShowWindow(SW_SHOW);
  // The tree takes the focus: the window comes forward and is the active
  // one, also when it was opened before and lies under another.
  BringWindowToTop();
  if (m_selectedLeaf) {
    Tree()->SelectItem(m_selectedLeaf);
    Tree()->SetItemState(m_selectedLeaf, TVIS_SELECTED, TVIS_SELECTED);
  }
  if (CTreeCtrl* tree = Tree()) tree->SetFocus();
}

// Both lists occupy the same area, so exactly one set of controls is shown. The flag also tells
// WindowProc whether a roster change concerns what is on screen.
void CChatRecordDlg::ShowRecordsMode(bool on) {
  m_bShowingRecords = on;
  const int rec = on ? SW_SHOW : SW_HIDE, con = on ? SW_HIDE : SW_SHOW;
  for (UINT id : {IDC_RECORDS, IDC_DELETE, IDC_PREV, IDC_NEXT})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(rec);
  if (m_view.m_hWnd) m_view.ShowWindow(rec);
  for (UINT id : {IDC_CONTACTS, IDC_DELETE_CONTACTS})
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(con);
}

// Find kind 1 filters the contacts by group and keyword without touching the store; the other kind
// searches the records of one peer, or of no particular peer.
void CChatRecordDlg::OnSearch() {
  ReadFields();
  std::string scopeText;
  DWORD scopeData = 0;
  // Entry 0 is the one for everything, so the scope text stays empty for it and for no selection.
  if (auto* scope = dynamic_cast<CComboBox*>(GetDlgItem(IDC_SCOPE)); scope && m_nScope > 0) {
    scope->GetLBText(m_nScope, scopeText);
    scopeData = DWORD(scope->GetItemData(m_nScope));
  }
  if (m_nFindKind == 1) {
    m_strGroup = scopeText;
    m_strSearch = m_strKeyword;
    ShowContactsList();
    return;
  }
  std::string peer = scopeText;
  // The entry's data is a roster id. When it is found, the bare JID replaces the display text, as
  // the store is searched by peer; otherwise the text itself serves as the peer.
  if (!peer.empty())
    if (const RosterEntry* e = m_snapshot->FindRoster(scopeData)) peer = e->bareJid;
  m_strPeer = peer;
  m_strSearch = m_strKeyword;
  m_pager.Reset(true);
  LoadFirstPage();
}

void CChatRecordDlg::LoadFirstPage() {
  ShowRecordsMode(true);
  m_view.ClearTranscript();
  m_pager.Reset(true);
  // The rows must have reached WindowProc by the time Load returns: DrawPage reads the pager right
  // after it, and the arrival of a row does not redraw the list.
  m_pager.Load();
  DrawPage();
}

void CChatRecordDlg::DrawPage() {
  CListCtrl* list = Records();
  if (!list) return;
  list->DeleteAllItems();
  const RecordPager::View& v = m_pager.GetView();
  // A list cell cannot show the emoticons' pictures: their names stand in.
  std::vector<std::string> codes, names;
  // A missing shortcut or tip becomes an empty string instead of being skipped, so that codes and
  // names keep the same index.
  for (int i = 0; i < ChatEmoticons().GetCount(); ++i) {
    codes.emplace_back(ChatEmoticons().GetShortcut(i) ? ChatEmoticons().GetShortcut(i) : "");
    names.push_back(TipDisplayText(ChatEmoticons().GetTip(i) ? ChatEmoticons().GetTip(i) : ""));
  }
  for (size_t i = 0; i < v.rows.size(); ++i) {
    std::vector<std::string> t = RowTexts(*v.rows[i], [this](const CJabberID& jid) { return m_host.NameOf(jid); });
    t[4] = EmoticonNamesInText(t[4], codes, names);
    const int row = list->InsertItem(int(i), t[0].c_str());
    for (int c = 1; c < 5; ++c) list->SetItemText(row, c, t[size_t(c)].c_str());
  }
  if (CWnd* w = GetDlgItem(IDC_PREV)) w->EnableWindow(v.prevEnabled);
  if (CWnd* w = GetDlgItem(IDC_NEXT)) w->EnableWindow(v.nextEnabled);
  // Selecting the row raises LVN_ITEMCHANGED, which leads to OnRecordSelected and fills the
  // preview. With nothing to select, the preview is emptied here instead.
  if (v.select >= 0) {
    list->SetItemState(v.select, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    list->EnsureVisible(v.select);
    // Reload draws the page before it shows the window and gives the focus to the tree afterwards;
    // a hidden window must not take it here.
    if (IsWindowVisible()) list->SetFocus();
  } else {
    m_view.ClearTranscript();
  }
}

void CChatRecordDlg::OnPrevPage() {
  m_pager.Previous();
  DrawPage();
}

void CChatRecordDlg::OnNextPage() {
  m_pager.Next();
  DrawPage();
}

// The row is a position on the current page; one without a record leaves the preview alone. Audio
// and pending attachments of the item shown before are dealt with before the transcript is
// cleared.
void CChatRecordDlg::OnRecordSelected(int row) {
  const Record* r = m_pager.RowRecord(row);
  if (!r) return;
  m_view.HandOverAudio();
  m_view.CancelLoadingAttachments();
  m_view.ClearTranscript();
  if (const auto* media = std::get_if<ViewMessageRecord>(r))
    m_view.UpdateHistoryItem(*media);
  else
    m_view.AddHistoryItem(std::get<ChatMessageRecord>(*r));
  m_view.ScrollTranscriptTop();
}

// Without a store nothing happens at all, so rows cannot vanish from the page while their records
// remain.
void CChatRecordDlg::OnDeleteRecords() {
  CMessageStore* store = m_host.Store();
  CListCtrl* list = Records();
  if (!store || !list || list->GetSelectedCount() == 0) return;
  std::vector<int> rows;
  // The selection is collected before anything changes, since DrawPage empties the list and the
  // selection with it.
  for (int i = list->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list->GetNextItem(i, LVNI_SELECTED)) rows.push_back(i);
  m_view.ClearTranscript();
  // Through the store, so that open chat windows stop offering the record.
  m_pager.DeleteRows(rows, [&](const Record& r) { store->Remove(Base(r).ID, 1); });
  DrawPage();
}

// Works out the peer from the item's data and text and its parent's data. An item that stands for
// no peer leaves the list as it is.
void CChatRecordDlg::OnTreeItem(HTREEITEM item) {
  CTreeCtrl* tree = Tree();
  if (!tree || !item) return;
  HTREEITEM parent = tree->GetParentItem(item);
  const std::string peer = PeerForTreeItem(*m_snapshot, parent != nullptr, parent ? DWORD(tree->GetItemData(parent)) : 0,
                                           DWORD(tree->GetItemData(item)), tree->GetItemText(item));
  if (peer.empty()) return;
  m_strPeer = peer;
  // A click shows all of the peer's records, whatever is typed in the keyword field.
  m_strSearch.clear();
  LoadFirstPage();
}

// ----- contacts mode -----

void CChatRecordDlg::ShowContactsList() {
  ShowRecordsMode(false);
  CListCtrl* list = Contacts();
  if (!list) return;
  list->DeleteAllItems();
  // The rows name their entries; the texts are read when they show.
  const std::vector<size_t> entries = ContactRowEntries(*m_snapshot, m_strGroup, m_strSearch,
                                                        [this](const std::string& jid) { return m_host.IsGateway(jid); });
  std::vector<DWORD_PTR> data;
  data.reserve(entries.size());
  // A row carries two references: the roster index, by which the row source finds its texts, and
  // the entry's id as item data, by which the menu, the double click and the deletion find the
  // entry.
  for (size_t i : entries) data.push_back(m_snapshot->roster[i].id);
  list->AppendSourceRows(std::make_shared<const ContactRowSource>(m_snapshot), entries, data);
}

void CChatRecordDlg::OnContactMenu(int row, POINT at) {
  CListCtrl* list = Contacts();
  if (!list || row < 0 || row >= list->GetItemCount()) return;
  const RosterEntry* e = m_snapshot->FindRoster(DWORD(list->GetItemData(row)));
  if (!e) return;
  const MenuState state = MenuStateFor(e->subscription);
  CMenuEx menu;
  if (!menu.LoadMenu(kMenuContacts)) return;
  auto* popup = dynamic_cast<CMenuEx*>(menu.GetSubMenu(0));
  if (!popup) return;
  if (state.subscribeGrey) popup->EnableMenuItem(kCmdSubscribe, MF_BYCOMMAND | MF_GRAYED);
  if (state.unsubscribeGrey) popup->EnableMenuItem(kCmdUnsubscribe, MF_BYCOMMAND | MF_GRAYED);
  // Kept for the contact card command, which comes later through OnCommand without a position.
  m_lastMenuPoint = at;
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

// The row is looked up anew, as the list may have changed while the menu was open. OnCommand
// passes the first selected row, so with several selected the command acts on that one.
void CChatRecordDlg::RunContactCommand(UINT command, int row) {
  CListCtrl* list = Contacts();
  if (!list || row < 0 || row >= list->GetItemCount()) return;
  const RosterEntry* e = m_snapshot->FindRoster(DWORD(list->GetItemData(row)));
  if (!e) return;
  if (command == kCmdSubscribe) {
    m_host.AddContact(e->fullJid);
  } else if (command == kCmdUnsubscribe) {
    for (const RosterCall& c : UnsubscribeCalls(*e))
      m_host.RosterCall(c);
  } else if (command == kCmdContactCard) {
    m_host.ShowContactCard(e->fullJid, m_lastMenuPoint);
  }
}

void CChatRecordDlg::OnDeleteContacts() {
  CListCtrl* list = Contacts();
  CTreeCtrl* tree = Tree();
  if (!list || !tree || list->GetSelectedCount() == 0) return;
  std::vector<int> rows;
  for (int i = list->GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list->GetNextItem(i, LVNI_SELECTED)) rows.push_back(i);
  // Deleting from the bottom keeps the remaining row numbers right: with rows 2 and 5 selected,
  // removing 5 leaves row 2 where it was, while removing 2 first would turn 5 into 4.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const RosterEntry* e = m_snapshot->FindRoster(DWORD(list->GetItemData(*it)));
    if (!e) continue;
    const DeletePlan plan = DeletePlanFor(*e);
    const int leaf = plan.leafUnderContacts ? FindLeaf(kRootContacts, e->nick, false)
                                            : FindLeaf(kRootStrangers, e->nick, true);
    if (leaf >= 0) {
      ForgetNode(leaf);
      // The tree has lost a leaf that the snapshot still lists, so the next Reload must not keep
      // the two as matching.
      m_bShowsSnapshot = false;
    }
    for (const RosterCall& c : plan.calls)
      m_host.RosterCall(c);
    list->DeleteItem(*it);
  }
}

// ----- messages -----

LRESULT CChatRecordDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The store's answer to a search: wParam is the record type and lParam points to the record,
  // while zero in both ends the page. The two kinds of record are different structs, so the type
  // must be tested before the cast.
  if (msg == WM_RECORD_ROW) {
    if (wParam == 0 && lParam == 0) {
      m_pager.EndLoad();
    } else if ((wParam == kRecordTypeChat || wParam == kRecordTypeSystem) && lParam) {
      m_pager.AddRow(*reinterpret_cast<const ChatMessageRecord*>(lParam));
    } else if (wParam == kRecordTypeMedia && lParam) {
      // Copied because the flag may be changed below, and the sender's record is const here.
      ViewMessageRecord copy = *reinterpret_cast<const ViewMessageRecord*>(lParam);
      CMessageStore* store = m_host.Store();
      int flag = 0;
      // For a record not marked as own, the flag is read from the store again; if that fails, the
      // one that came with the record stays.
      if (copy.Flag != kRecordFlagOwn && store && store->GetFlag(copy.ID, flag)) copy.Flag = flag;
      m_pager.AddRow(std::move(copy));
    }
    return 0;
  }
  if (msg == WM_HISTORY_ROSTER_CHANGED) {
    // Applies only while the contacts list is on screen. In the other cases Reload compares the
    // rosters when the window is next opened.
    if (m_bInitialised && !m_bShowingRecords && IsWindowVisible()) {
      m_snapshot = std::make_shared<Snapshot>(m_host.TakeSnapshot());
      // The tree was made from the snapshot just replaced.
      m_bShowsSnapshot = false;
      ShowContactsList();
    }
    return 0;
  }
  // Reports the background as erased, so it is not filled before painting, which would flicker.
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_PAINT && StartupTraceOn()) {
    const LRESULT painted = CDialogXP::WindowProc(msg, wParam, lParam);
    TraceStartup("history-painted");
    return painted;
  }
  return CDialogXP::WindowProc(msg, wParam, lParam);
}

BOOL CChatRecordDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  switch (id) {
    case IDC_SEARCH: OnSearch(); return TRUE;
    case IDC_PREV: OnPrevPage(); return TRUE;
    case IDC_NEXT: OnNextPage(); return TRUE;
    case IDC_DELETE: OnDeleteRecords(); return TRUE;
    case IDC_DELETE_CONTACTS: OnDeleteContacts(); return TRUE;
    case IDC_FIND_KIND:
      if (code == CBN_SELCHANGE) {
        // The fields are read first because FillScopeList builds its entries for m_nFindKind.
        ReadFields();
        FillScopeList();
        return TRUE;
      }
      break;
    case kCmdSubscribe:
    case kCmdUnsubscribe:
    case kCmdContactCard:
      // A zero lParam means the command came from a menu; a control would pass its window handle.
      if (lParam == 0) {
        if (CListCtrl* list = Contacts()) RunContactCommand(id, list->GetNextItem(-1, LVNI_SELECTED));
        return TRUE;
      }
      break;
    default: break;
  }
  return CDialogXP::OnCommand(wParam, lParam);
}

BOOL CChatRecordDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (!hdr) return CDialogXP::OnNotify(wParam, lParam, result);
  // Reacts to the click and not to a change of selection, so the SelectItem calls in
  // SelectPeerLeaf and Reload do not load the records again.
  if (hdr->idFrom == IDC_TREE && hdr->code == NM_CLICK) {
    if (CTreeCtrl* tree = Tree()) {
      POINT pt;
      GetCursorPos(&pt);
      tree->ScreenToClient(&pt);
      UINT flags = 0;
      HTREEITEM item = tree->HitTest(pt, &flags);
      // NM_CLICK names no item, hence the hit test at the cursor. TVHT_ONITEM leaves out the
      // expand button, so opening a group does not count as choosing it.
      if (item && (flags & TVHT_ONITEM)) OnTreeItem(item);
    }
    return FALSE;
  }
  if (hdr->idFrom == IDC_TREE && hdr->code == TVN_ITEMEXPANDING) {
    const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
    // The children are made while the expansion is still pending, so the branch opens with them in
    // place; the result of 0 lets it go ahead.
    if (nm->action == TVE_EXPAND) OnTreeExpanding(nm->itemNew.hItem);
    if (result) *result = 0;
    return FALSE;
  }
  if (hdr->idFrom == IDC_RECORDS && hdr->code == LVN_ITEMCHANGED) {
    const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
    // Looks for the step from unselected to selected, as the same notification also reports focus
    // changes and rows losing their selection.
    if ((nm->uNewState & LVIS_SELECTED) && !(nm->uOldState & LVIS_SELECTED)) OnRecordSelected(nm->iItem);
    return TRUE;
  }
  if (hdr->idFrom == IDC_CONTACTS && (hdr->code == NM_RCLICK || hdr->code == NM_DBLCLK)) {
    const auto* nm = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
    POINT at;
    GetCursorPos(&at);
    if (hdr->code == NM_RCLICK) {
      OnContactMenu(nm->iItem, at);
    } else if (CListCtrl* list = Contacts(); list && nm->iItem >= 0 && nm->iItem < list->GetItemCount()) {
      if (const RosterEntry* e = m_snapshot->FindRoster(DWORD(list->GetItemData(nm->iItem))))
        m_host.ShowContactCard(e->fullJid, at);
    }
    return TRUE;
  }
  return CDialogXP::OnNotify(wParam, lParam, result);
}

// Lays out the window for the given width. ComputeLayout gives the large areas, and the search
// bar's fields are then set side by side from the left edge of the frame.
void CChatRecordDlg::PlaceControls(int width) {
  if (!m_bInitialised) return;
  CRect inner;
  GetInnerRect(&inner);
  // Used when the button is missing or has no width; otherwise the button's present size is kept.
  SIZE button{70, 22};
  if (CWnd* b = GetDlgItem(IDC_DELETE_CONTACTS)) {
    CRect r;
    b->GetWindowRect(&r);
    if (r.Width() > 0) button = SIZE{r.Width(), r.Height()};
  }
  const Layout L = ComputeLayout(width, inner, kSearchBarHeight, button);
  auto place = [&](CWnd* w, const RECT& r) {
    if (w) w->MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  };
  place(GetDlgItem(IDC_TREE), L.tree);
  place(GetDlgItem(IDC_SEARCH_FRAME), L.groupBox);
  place(GetDlgItem(IDC_CONTACTS), L.contacts);
  place(GetDlgItem(IDC_RECORDS), L.records);
  if (m_view.m_hWnd) place(&m_view, L.view);
  place(GetDlgItem(IDC_NEXT), L.next);
  place(GetDlgItem(IDC_PREV), L.prev);
  place(GetDlgItem(IDC_DELETE), L.remove);
  place(GetDlgItem(IDC_DELETE_CONTACTS), L.removeContacts);
  // The search bar's fields in one row inside its frame.
  int x = L.groupBox.left + 8;
  const int y = L.groupBox.top + 14;
  // A width of 0 marks the keyword field, which gets the space the others leave. The remaining
  // widths are added up again in the sum below, so both must be changed together.
  const struct { UINT id; int w; } row[] = {{IDC_FIND_LABEL, 36},  {IDC_FIND_KIND, 80}, {IDC_SCOPE_LABEL, 36},
                                            {IDC_SCOPE, 96},       {IDC_KEYWORD_LABEL, 48}, {IDC_KEYWORD, 0},
                                            {IDC_SEARCH, 50}};
  const int fixed = 36 + 80 + 36 + 96 + 48 + 50 + 7 * 4;
  // The fixed widths and seven gaps of 4 make 346 + 28 = 374. A frame 600 wide leaves 600 - 16 -
  // 374 = 210 for the keyword; a narrow one stops at 40, and the row may then run past the frame.
  const int keyword = std::max(40, int(L.groupBox.right - L.groupBox.left) - 16 - fixed);
  for (const auto& c : row) {
    const int w = c.w ? c.w : keyword;
    const bool label = c.id >= IDC_FIND_LABEL;
    const int top = label ? y + 4 : (c.id == IDC_SEARCH ? y - 1 : y);
    const int h = label ? 14 : (c.id == IDC_SEARCH ? 22 : 20);
    if (CWnd* wnd = GetDlgItem(c.id)) wnd->MoveWindow(x, top, w, h, TRUE);
    x += w + 4;
  }
  if (CListCtrl* c = Contacts()) c->SetColumnWidth(3, std::max(40, L.contactsLastColumn));
  // The content column gives up 146 - 75 = 71 pixels: 300 from the layout becomes 229. The floor
  // of 60 keeps it readable in a narrow window.
  if (CListCtrl* r = Records()) r->SetColumnWidth(4, std::max(60, L.recordsContentColumn - (kTimeColumn - 75)));
}

// A minimised window reports an empty client area, which is no size to lay the controls out for.
void CChatRecordDlg::OnSize(UINT type, int cx, int cy) {
  CDialogXP::OnSize(type, cx, cy);
  if (type != SIZE_MINIMIZED) PlaceControls(cx);
}

// Enter starts a search when the keyword field has the focus and otherwise does nothing. The base
// class is not called, since its OnOK would end the dialog.
void CChatRecordDlg::OnOK() {
  CWnd* focus = GetFocus();
  if (focus && focus == GetDlgItem(IDC_KEYWORD)) OnSearch();
}

// Escape hides the window and keeps it, so Reload can show it again with its tree.
void CChatRecordDlg::OnCancel() { ShowWindow(SW_HIDE); }

// Audio and attachment loading are dealt with before hiding, because the window and its view live
// on after the close.
void CChatRecordDlg::OnClose() {
  m_view.HandOverAudio();
  m_view.CancelLoadingAttachments();
  ShowWindow(SW_HIDE);
}
