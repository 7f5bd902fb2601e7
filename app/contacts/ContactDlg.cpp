/*
 * Builds the four stacked contact panes and connects them to the running program. OnInitDialog
 * creates a caption and a tree for each pane; later operations fetch a tree by its pane number,
 * change it and then usually rewrite the caption from the tree's counts. Before the window exists
 * Tree returns null and these operations do nothing. ProgramHost answers the trees' requests from
 * the global clients and records, and InstallContactPanel registers the factory that joins panel,
 * roster and host.
 */
#include "app/contacts/ContactDlg.h"

#include "app/session/Globals.h"
#include "app/session/ShellHelpers.h"
#include "app/store/Records.h"
#include "app/ui/Skin.h"
#include "app/uikit/Buttons.h"
#include "nevaro/NevaroClient.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPRoster.h"

namespace {

const char* const kInitialTitles[CContactDlg::kPaneCount] = {"  我的联系人(0/0)", "  陌生人(0)", "  黑名单(0)",
                                                               "  服务(0)"};

// Runs for each panel constructed, but the static flag lets the template be registered once. Its
// single STATIC item is the placeholder that OnInitDialog subclasses as the pane stack.
void RegisterPanelTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  DialogTemplate t;
  t.id = int(CContactDlg::kTemplate);
  t.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | DS_CONTROL;
  t.cx = 160;
  t.cy = 240;
  t.fontFace = "System";
  t.pointSize = 10;
  t.items = {{"STATIC", "", CContactDlg::kStackId, 0, 0, 160, 240, WS_VISIBLE}};
  RegisterDialogTemplate(t);
}

}  // namespace

// The comma expression registers the template before the CDialog base is constructed with its id.
CContactDlg::CContactDlg(XMPPRoster* roster, XMPPCommunity* community, CWnd* parent)
    : CDialog((RegisterPanelTemplate(), kTemplate), parent), roster_(roster), community_(community) {}

// Destroying the window here, in the destructor body, means m_stack and m_icons still exist while
// it goes down.
CContactDlg::~CContactDlg() {
  if (m_hWnd) DestroyWindow();
}

BOOL CContactDlg::Create(CWnd* parent) { return CDialog::Create(kTemplate, parent); }

BOOL CContactDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_stack.SubclassDlgItem(kStackId, this);
  CRect client;
  GetClientRect(&client);
  m_stack.MoveWindow(client);
  // The icon map is loaded before the loop because the four trees share it by pointer; it must
  // live as long as they do.
  m_icons.Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
  for (int pane = 0; pane < kPaneCount; ++pane) {
    auto* caption = new CRubricWnd;
    caption->Create(kInitialTitles[pane], WS_CHILD | WS_VISIBLE,
                    CRect(0, 0, client.Width(), CStackedWndCtrl::kCaptionHeight), &m_stack, UINT(pane));
    caption->SetFont(GetFont());
    auto* tree = new CContactList(&m_icons, roster_);
    // The trees receive the host here, so a SetHost call made after Create does not reach them.
    tree->SetHost(host_);
    // Control ids run on from the pane number: pane 2 has caption id 2 and tree id 3. The height
    // of 10 is a starting value.
    tree->Create(WS_CHILD | TVS_NOHSCROLL, CRect(0, 0, client.Width(), 10), &m_stack, UINT(pane + 1));
    tree->SetFont(GetFont());
    if (pane == 0) tree->ContactsSetUp();
    else tree->PlainSetUp();
    m_stack.AddPane(caption, tree);
  }
  return TRUE;
}

void CContactDlg::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  // A size message can arrive before OnInitDialog has attached the stack.
  if (!m_stack.m_hWnd) return;
  m_stack.MoveWindow(0, 0, cx, cy);
  m_stack.Invalidate();
}

BOOL CContactDlg::PreTranslateMessage(MSG* msg) {
  // Tab, Enter and Escape neither move the focus between the panes nor
  // close the panel.
  if (msg->wParam == 9 || msg->wParam == 13 || msg->wParam == 27) return FALSE;
  return CDialog::PreTranslateMessage(msg);
}

// Null before the stack has a window, and also when the pane's window is not a CContactList;
// callers rely on this as their guard.
CContactList* CContactDlg::Tree(int pane) const {
  if (!m_stack.m_hWnd) return nullptr;
  return dynamic_cast<CContactList*>(m_stack.GetPaneWnd(pane));
}

std::string CContactDlg::PaneTitleText(int pane) const {
  CWnd* caption = m_stack.m_hWnd ? m_stack.GetPaneCaption(pane) : nullptr;
  return caption ? caption->GetWindowTextString() : std::string();
}

// The tree reports total before online, while SetTitle takes online first. With total 12 and
// online 5 the call is SetTitle(pane, 5, 12).
void CContactDlg::UpdateTitle(int pane, bool full) {
  CContactList* tree = Tree(pane);
  if (!tree) return;
  int total = 0, online = 0;
  if (full) tree->GetCounts(&total, &online);
  else tree->GetLabelTotals(&total, &online);
  SetTitle(pane, online, total);
}

void CContactDlg::SetTitle(int pane, int online, int total) {
  const std::string title = contacts::PaneTitle(pane, online, total);
  // An empty result leaves the caption's present text in place.
  if (title.empty()) return;
  if (auto* caption = dynamic_cast<CRubricWnd*>(m_stack.GetPaneCaption(pane))) caption->SetText(title.c_str());
}

void CContactDlg::RefreshContacts() {
  if (CContactList* tree = Tree(0)) {
    tree->LoadRoster();
    UpdateTitle(0);
  }
}

void CContactDlg::UpdateContact(DWORD id) {
  if (CContactList* tree = Tree(0)) {
    tree->UpdateContact(id);
    UpdateTitle(0, false);
  }
}

// The title is rewritten once after the whole batch, from the label totals, which spares a recount
// for each contact.
void CContactDlg::UpdateContacts(const std::vector<DWORD>& ids) {
  if (CContactList* tree = Tree(0)) {
    tree->UpdateContacts(ids);
    UpdateTitle(0, false);
  }
}

// Whole lines disappear with the group, so the title needs the full recount.
void CContactDlg::SelectContact(const std::string& gatewayDomain) {
  if (CContactList* tree = Tree(0)) {
    tree->RemoveNetworkGroup(gatewayDomain.c_str());
    UpdateTitle(0);
  }
}

void CContactDlg::RemoveChecked(DWORD id) {
  if (CContactList* tree = Tree(0)) tree->Deselect(id);
}

void CContactDlg::RedrawContacts(int erase) {
  if (CContactList* tree = Tree(0)) {
    tree->Invalidate(erase);
    UpdateTitle(0);
  }
}

BOOL CContactDlg::IsEditFocused() const {
  CContactList* tree = Tree(0);
  return tree ? tree->IsEditFocused() : FALSE;
}

void CContactDlg::ClearChecked() {
  if (CContactList* tree = Tree(0)) tree->ClearSelection();
}

// Reset both changes the tree and supplies the total: if it returns 12, the title gets 0 online of
// 12.
void CContactDlg::ClearContacts() {
  if (CContactList* tree = Tree(0)) {
    // Offline nobody is online to the user, whatever the roster still holds
    // of the session that ends (it is cleared after this): the title counts
    // the lines, none of them online, as the lines and group labels show.
    SetTitle(0, 0, tree->Reset());
  }
}

void CContactDlg::GetGroupNames(std::vector<std::string>* out, const char* exclude) const {
  if (CContactList* tree = Tree(0)) tree->CollectGroupNames(out, exclude);
}

// Without a tree the list comes back empty.
std::vector<std::string> CContactDlg::GetGroupNames(const char* exclude) {
  std::vector<std::string> names;
  GetGroupNames(&names, exclude);
  return names;
}

BOOL CContactDlg::AddChecked(DWORD id) {
  CContactList* tree = Tree(0);
  return tree ? tree->AddToSelection(id) : FALSE;
}

// With no community the load is skipped, yet the title is still rewritten from whatever the tree
// holds.
void CContactDlg::RefreshServices() {
  CContactList* tree = Tree(3);
  if (!tree) return;
  if (community_) tree->LoadServices(*community_);
  UpdateTitle(3);
}

void CContactDlg::RefreshBlacklist() {
  if (CContactList* tree = Tree(2)) {
    tree->LoadBlacklist();
    UpdateTitle(2);
  }
}

void CContactDlg::ClearStrangers() {
  if (CContactList* tree = Tree(1)) {
    tree->DeleteAllItems();
    UpdateTitle(1);
  }
}

void CContactDlg::ClearBlacklist() {
  if (CContactList* tree = Tree(2)) {
    tree->DeleteAllItems();
    UpdateTitle(2);
  }
}

void CContactDlg::AddStranger(const CJabberID& jid) {
  if (CContactList* tree = Tree(1)) {
    tree->AddStranger(jid);
    UpdateTitle(1);
  }
}

void CContactDlg::RemoveStranger(const CJabberID& jid) {
  if (CContactList* tree = Tree(1)) {
    tree->RemoveStranger(jid);
    UpdateTitle(1);
  }
}

namespace contacts {

namespace {

// The state queries that test ShellGlobalsBuilt answer false, null or an empty JID until the
// shell's globals exist, so a tree can ask them early.
class ProgramHost final : public IContactListHost {
 public:
  bool LoggedIn() override { return ShellGlobalsBuilt() && g_xmpp_client.GetMurState() == eLoggedIn; }
  bool OwnLocation(int* x, int* y) override {
    return ShellGlobalsBuilt() && g_xmpp_client.GetNevaroLocation(*x, *y) != 0;
  }
  ImageList* Faces() override { return ShellGlobalsBuilt() ? &g_face_lists[0] : nullptr; }
  ImageList* Overlays() override { return ShellGlobalsBuilt() ? &g_status_overlays : nullptr; }
  CJabberID OwnJid() override { return ShellGlobalsBuilt() ? g_jid : CJabberID(); }
  void PendingEmptied() override { neighbours::MainWindow().StopTrayAfterReading(); }
  // The two Find calls supply the ids that RouteService compares with the activated one, and
  // FindCmsService also fills the address used by the content-page route. A conversation is opened
  // if the id resolves to a JID; otherwise nothing happens.
  void ActivateService(DWORD id, contacts::Conversations& chats) override {
    CJabberID blogJid;
    std::string cmsUrl;
    const DWORD blog = FindBlogService(blogJid);
    const DWORD cms = FindCmsService(cmsUrl);
    switch (contacts::RouteService(id, blog, cms, g_nevaro_client.GetNevaroState() == 2)) {
      case contacts::ServiceRoute::kBlog: g_nevaro_client.WriteBlog(); break;
      case contacts::ServiceRoute::kContentPage:
        neighbours::MainWindow().OpenContentPage(cmsUrl);
        break;
      case contacts::ServiceRoute::kNothing: break;
      case contacts::ServiceRoute::kConversation: {
        CJabberID jid;
        if (GetJidById(jid, id)) chats.Open(jid);
        break;
      }
    }
  }
  void QuerySpace(const std::string& user) override { g_nevaro_client.QueryMySpace(user.c_str()); }
  void QueryMap(const std::string& user) override { g_nevaro_client.QueryUserMap(user.c_str()); }
  void AddContact(const std::string& jid) override { ::AddContact(jid.c_str(), nullptr, 1); }
  // The leading :: is essential: inside the class the plain name finds this method, and the C
  // string would convert to std::string and recurse without end.
  void DeleteContact(const std::string& jid) override { ::DeleteContact(jid.c_str()); }
  // The stranger leaves the roster first, then the panel, whose RemoveStranger also refreshes the
  // pane title.
  void DeleteStranger(const std::string& jid) override {
    g_xmpp_client.GetRoster()->DeleteStranger(jid.c_str());
    neighbours::MainWindow().ContactPanel().RemoveStranger(CJabberID(jid.c_str()));
  }
  void OtherImLogout(const char* gateway) override { g_xmpp_client.OtherImLogout(gateway); }
  int OwnFace() override { return int(g_user_record.Face); }
  int OwnShow() override { return g_xmpp_client.GetShowState(); }
  int OwnPicKey() override { return int(g_user_record.PicKey); }
  int OwnPicIgnore() override { return int(g_user_record.Ignore); }
};

}  // namespace

// One function-local static serves all panels, so the pointer given to SetHost stays valid until
// program exit.
IContactListHost& ProgramContactListHost() {
  static ProgramHost host;
  return host;
}

void InstallContactPanel(CXMPPClient* client) {
  if (!client) {
    neighbours::SetContactPanelFactory(nullptr);
    return;
  }
  // The lambda holds the bare client pointer and reads its roster and community when a panel is
  // made. The client must therefore outlive the registration; passing null to this function ends
  // it.
  neighbours::SetContactPanelFactory([client](CWnd* parent) -> IContactPanel* {
    auto* panel = new CContactDlg(client->GetRoster(), client->GetCommunity(), parent);
    panel->SetHost(&ProgramContactListHost());
    // On failure the half-built panel is deleted here; on success the raw pointer goes to the
    // caller.
    if (!panel->Create(parent)) {
      delete panel;
      return nullptr;
    }
    return panel;
  });
}

}  // namespace contacts
