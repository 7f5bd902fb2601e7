/*
 * Holds one registry of instances and factories through which the windows reach each other without
 * knowing the implementing classes. The setters fill it; the create and make functions go through
 * Call, which turns an empty factory into a null answer. The accessors for single instances fall
 * back to static objects that do nothing, so callers need no null test on them. The one state kept
 * beyond the registrations is the history dialog's window handle, recorded when the dialog is
 * created and checked again at each use.
 */
#include "app/session/Neighbours.h"

#include "app/session/ChatHost.h"
#include "app/session/MessageViewList.h"
#include "app/session/PendingMsgList.h"
#include "app/session/ShellHelpers.h"
#include "app/ui/Wnd.h"

// Runs after the derived view's own destructor, so only the address of this is still of use to the
// two lists. Either list may be null, as the chat host decides what it answers.
IMessageView::~IMessageView() {
  if (CMessageViewList* windows = neighbours::ChatHost().WindowList()) windows->RemoveWindow(this);
  if (CPendingMsgList* pending = neighbours::ChatHost().PendingList()) pending->ForgetWindow(this);
}

// The leading :: picks the free function; without it the member would call itself without end.
bool IChatHost::IsServiceMember(const CJabberID& jid) { return ::IsServiceMember(jid) != 0; }

// Passing null lets CreateChatHistory choose the main window as parent. The peer is set before
// Reload because it is the next Reload that shows it; without a registered factory nothing
// happens.
void IChatHost::OpenHistory(const CJabberID& peer) {
  IChatHistory* dlg = neighbours::CreateChatHistory(nullptr);
  if (!dlg) return;
  dlg->SetPeer(peer.Partial(), 1);
  dlg->Reload();
}

namespace neighbours {
namespace {

// Overrides just the pure virtual operations; CodesToNames and the other lookups keep the
// interface's defaults, so a text comes back unchanged.
class NullEmoticonTable final : public IEmoticonTable {
 public:
  void Load(const std::string&, const std::string&) override {}
  void Clear() override {}
};

class NullContactPanel final : public IContactPanel {
 public:
  CWnd* GetWnd() override { return nullptr; }
  void RefreshContacts() override {}
  void UpdateContact(DWORD) override {}
  void SelectContact(const std::string&) override {}
  void RemoveChecked(DWORD) override {}
  void RedrawContacts(int) override {}
  void ClearChecked() override {}
  void ClearContacts() override {}
  void RefreshServices() override {}
  void RefreshBlacklist() override {}
  void AddStranger(const CJabberID&) override {}
  void RemoveStranger(const CJabberID&) override {}
};

// Its panels come from the IMainWindow defaults at the end of the file, so a chain such as
// MainWindow().ContactPanel().RefreshContacts() works with nothing registered.
class NullMainWindow final : public IMainWindow {
 public:
  void ShowContactCard(const std::string&, const POINT*, int) override {}
  void SetNickRefreshPending(const std::string&) override {}
};

class NullRoomPanel final : public IRoomPanel {
 public:
  CWnd* GetWnd() override { return nullptr; }
  void RefreshRooms() override {}
};

class NullCmsPage final : public ICmsPage {
 public:
  CWnd* GetWnd() override { return nullptr; }
  void SetHomeKind(int) override {}
  void Navigate() override {}
};

// The three interface pointers are borrowed: nothing here deletes them, so whoever registers an
// instance must unregister it before destroying it.
struct Registry {
  IEmoticonTable* emoticons = nullptr;
  IMainWindow* mainWindow = nullptr;
  IChatHost* chatHost = nullptr;
  ChatWindowFactory chatWindow;
  TranscriptFactory transcript;
  ChatHistoryFactory chatHistory;
  ContactPanelFactory contactPanel;
  RoomPanelFactory roomPanel;
  CmsPageFactory cmsPage;
  SearchCriteriaFactory searchCriteria;
  SearchResultsFactory searchResults;
  ContactCardFactory contactCard;
  SettingsDialogFactory settings;
  AddContactDialogFactory addContact;
  DeleteContactDialogFactory deleteContact;
  RoomViewPaneFactory roomViewPane;
  PasswordEditFactory passwordEdit;
  HWND chatHistoryWnd = nullptr;
};

// Built on first use, so a registration made during another file's static initialisation still
// finds a constructed registry.
Registry& R() {
  static Registry registry;
  return registry;
}

// Calling an empty std::function would throw, so that case answers a value-initialised result
// instead: a null pointer, or an empty unique_ptr for the Make functions. Both are tested by
// callers in the same way.
template <class F, class... A>
auto Call(const F& f, A&&... a) -> decltype(f(std::forward<A>(a)...)) {
  if (!f) return {};
  return f(std::forward<A>(a)...);
}

}  // namespace

void SetEmoticonTable(IEmoticonTable* table) { R().emoticons = table; }
void SetChatWindowFactory(ChatWindowFactory f) { R().chatWindow = std::move(f); }
void SetTranscriptFactory(TranscriptFactory f) { R().transcript = std::move(f); }
void SetChatHistoryFactory(ChatHistoryFactory f) { R().chatHistory = std::move(f); }
void SetContactPanelFactory(ContactPanelFactory f) { R().contactPanel = std::move(f); }
void SetRoomPanelFactory(RoomPanelFactory f) { R().roomPanel = std::move(f); }
void SetCmsPageFactory(CmsPageFactory f) { R().cmsPage = std::move(f); }
void SetSearchCriteriaFactory(SearchCriteriaFactory f) { R().searchCriteria = std::move(f); }
void SetSearchResultsFactory(SearchResultsFactory f) { R().searchResults = std::move(f); }
void SetContactCardFactory(ContactCardFactory f) { R().contactCard = std::move(f); }
void SetSettingsDialogFactory(SettingsDialogFactory f) { R().settings = std::move(f); }
void SetAddContactDialogFactory(AddContactDialogFactory f) { R().addContact = std::move(f); }
void SetDeleteContactDialogFactory(DeleteContactDialogFactory f) {
  R().deleteContact = std::move(f);
}
void SetRoomViewPaneFactory(RoomViewPaneFactory f) { R().roomViewPane = std::move(f); }
void SetPasswordEditFactory(PasswordEditFactory f) { R().passwordEdit = std::move(f); }

void SetMainWindow(IMainWindow* window) { R().mainWindow = window; }
void SetChatHost(IChatHost* host) { R().chatHost = host; }

// Assigning a fresh registry also clears the remembered history window handle; the windows
// themselves are not destroyed.
void Reset() { R() = Registry(); }

IEmoticonTable& EmoticonTable() {
  static NullEmoticonTable none;
  return R().emoticons ? *R().emoticons : none;
}

IMainWindow& MainWindow() {
  static NullMainWindow none;
  return R().mainWindow ? *R().mainWindow : none;
}

// IChatHost can be instantiated itself, so its own default methods serve as the fallback and no
// separate null class is needed.
IChatHost& ChatHost() {
  static IChatHost none;
  return R().chatHost ? *R().chatHost : none;
}

IMessageView* CreateChatWindow(const CJabberID& peer, int viewKind, int option1, int option2,
                               CWnd* parent) {
  return Call(R().chatWindow, peer, viewKind, option1, option2, parent);
}
ITranscript* CreateTranscript(CWnd* parent, const RECT& rect, UINT id) {
  return Call(R().transcript, parent, rect, id);
}
// IMainWindow is not a CWnd, so the cast succeeds only when the registered object derives from
// both; otherwise, or with no main window, the parent stays null. The handle is replaced only when
// the new dialog answers a window, so a failed creation leaves the earlier one remembered.
IChatHistory* CreateChatHistory(CWnd* parent) {
  // The dialog belongs to the main window whichever window opens it first.
  if (!parent) parent = dynamic_cast<CWnd*>(R().mainWindow);
  IChatHistory* history = Call(R().chatHistory, parent);
  if (history)
    if (CWnd* wnd = history->GetWnd()) R().chatHistoryWnd = wnd->m_hWnd;
  return history;
}
// The stored handle is not cleared when the dialog is destroyed, so IsWindow decides whether it
// still counts.
HWND ChatHistoryWindow() {
  const HWND wnd = R().chatHistoryWnd;
  return wnd && ::IsWindow(wnd) ? wnd : nullptr;
}
// Goes from the handle to the CWnd and casts across to the dialog's interface. It does not create
// a dialog: with no live window, or one that is not an IChatHistory, it does nothing.
void EndChatHistorySession() {
  if (const HWND wnd = ChatHistoryWindow())
    if (auto* history = dynamic_cast<IChatHistory*>(CWnd::FromHandle(wnd))) history->EndSession();
}

IContactPanel* CreateContactPanel(CWnd* parent) { return Call(R().contactPanel, parent); }
IRoomPanel* CreateRoomPanel(CWnd* parent) { return Call(R().roomPanel, parent); }
ICmsPage* CreateCmsPage(CWnd* parent) { return Call(R().cmsPage, parent); }

std::unique_ptr<ISearchCriteria> MakeSearchCriteria() { return Call(R().searchCriteria); }
std::unique_ptr<ISearchResults> MakeSearchResults() { return Call(R().searchResults); }
std::unique_ptr<IContactCard> MakeContactCard() { return Call(R().contactCard); }
std::unique_ptr<ISettingsDialog> MakeSettingsDialog() { return Call(R().settings); }
std::unique_ptr<IAddContactDialog> MakeAddContactDialog() { return Call(R().addContact); }
std::unique_ptr<IDeleteContactDialog> MakeDeleteContactDialog() {
  return Call(R().deleteContact);
}
std::unique_ptr<IRoomViewPane> MakeRoomViewPane() { return Call(R().roomViewPane); }
CWnd* MakePasswordEdit() { return Call(R().passwordEdit); }

}  // namespace neighbours

// The default for a main window that has not overridden its panels. The returned object is static
// and shared, so the reference stays valid after the main window is gone.
IContactPanel& IMainWindow::ContactPanel() {
  static neighbours::NullContactPanel none;
  return none;
}
IRoomPanel& IMainWindow::RoomPanel() {
  static neighbours::NullRoomPanel none;
  return none;
}
ICmsPage& IMainWindow::CmsPage() {
  static neighbours::NullCmsPage none;
  return none;
}
