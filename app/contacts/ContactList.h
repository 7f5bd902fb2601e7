// CContactList: the tree of each pane of the contact panel (contacts,
// strangers, blacklist, services). What it holds and how it is kept is
// ContactTree's (ContactTree.h); this window draws the lines (faces with
// their away and busy overlays, the stranger and blacklist pictures, the
// new-blog mark, the client and distance icons, names with the mood and
// group labels with their counts in grey), answers tooltips, and turns
// clicks and double-clicks into choices and conversations.
//
// UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/contacts/ContactConversations.h"
#include "app/contacts/ContactMenus.h"
#include "app/contacts/ContactTree.h"
#include "app/ui/ImageList.h"
#include "app/uikit/TreeCtrlEx.h"

class XMPPRoster;
class CJabberID;
class CPictureManage;

namespace contacts {
// True while Ctrl is the last key pressed and still down (one application
// event filter, installed by the first contacts tree).
bool CtrlHeld();
void InstallCtrlFilter();
}  // namespace contacts

// What a contacts tree asks of the program around it: the user's own
// record and position, the pictures, and the flows that leave the tree
// (spaces, maps, adding and deleting contacts, services). Every answer has a
// default that does nothing, or answers false, 0 or empty (the own show
// state: 1, available).
class IContactListHost {
 public:
  virtual ~IContactListHost() = default;
  // The connection is logged in (state 2).
  virtual bool LoggedIn() { return false; }
  // The user's own map position (x, y); false while unknown.
  virtual bool OwnLocation(int* x, int* y) {
    (void)x, (void)y;
    return false;
  }
  // The 16-pixel faces and the away/busy overlays of the program.
  virtual ImageList* Faces() { return nullptr; }
  virtual ImageList* Overlays() { return nullptr; }
  // The contact-photo service; null: the session's (no photos while there
  // is none).
  virtual CPictureManage* Photos() { return nullptr; }
  // The logged-in user's JID.
  virtual CJabberID OwnJid() { return CJabberID(); }
  // No pending message is left once a conversation opened: the tray icon
  // stops flashing.
  virtual void PendingEmptied() {}
  // A service line was activated (double click or Enter); a service that is
  // talked to opens through chats.
  virtual void ActivateService(DWORD id, contacts::Conversations& chats) { (void)id, (void)chats; }
  // The space page and the map of a user part.
  virtual void QuerySpace(const std::string& user) { (void)user; }
  virtual void QueryMap(const std::string& user) { (void)user; }
  // The add-contact and delete-contact flows of the main window.
  virtual void AddContact(const std::string& jid) { (void)jid; }
  virtual void DeleteContact(const std::string& jid) { (void)jid; }
  virtual void DeleteStranger(const std::string& jid) { (void)jid; }
  // Logs the user's account on an other network out.
  virtual void OtherImLogout(const char* gateway) { (void)gateway; }
  // The user's face index, show state, photo key and photo-ignore flag for
  // the presences the blacklist commands send.
  virtual int OwnFace() { return 0; }
  virtual int OwnShow() { return 1; }
  virtual int OwnPicKey() { return 0; }
  virtual int OwnPicIgnore() { return 0; }
};

class CContactList : public CTreeCtrlEx {
 public:
  CContactList(CIconMap* icons, XMPPRoster* roster);
  ~CContactList() override;

  // What the tree asks of the program (not owned; null: nothing).
  void SetHost(IContactListHost* host);
  // Item height 22 and the icon map's pictures; the contacts pane also gets
  // tooltips and the Ctrl filter.
  void PlainSetUp();
  void ContactsSetUp();

  contacts::ContactTree& Model() { return model_; }
  contacts::Conversations& Chats() { return chats_; }

  // Creates a chat window of a view kind (1 one-to-one, 2 several
  // recipients) for a JID through the shell; null on failure.
  virtual IMessageView* OpenItem(int kind, const CJabberID& jid);

  // ----- the panel's operations -----
  void LoadRoster() { model_.LoadRoster(); Invalidate(); }
  void UpdateContact(DWORD id) { model_.UpdateContact(id); Invalidate(); }
  void UpdateContacts(const std::vector<DWORD>& ids) { model_.UpdateContacts(ids); Invalidate(); }
  void LoadBlacklist() { model_.LoadBlacklist(); Invalidate(); }
  void LoadServices(XMPPCommunity& community) { model_.LoadServices(community); Invalidate(); }
  void AddStranger(const CJabberID& jid);
  void RemoveStranger(const CJabberID& jid);
  void RemoveNetworkGroup(const char* domain) { model_.RemoveNetworkGroup(domain); Invalidate(); }
  // Ends an edit that has the focus; every contact offline. Answers the
  // number of contact lines.
  int Reset();
  void GetCounts(int* total, int* online) { model_.GetCounts(total, online); }
  void GetLabelTotals(int* total, int* online) { model_.GetLabelTotals(total, online); }
  void CollectGroupNames(std::vector<std::string>* out, const char* exclude) const {
    model_.CollectGroupNames(out, exclude);
  }

  // ----- hooks of the owner-drawn tree -----
  int CompareItems(DWORD_PTR a, DWORD_PTR b) override { return model_.CompareItems(a, b); }
  BOOL OnEndRename(HTREEITEM item, const char* text) override;
  void DrawItemExtra(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) override;
  void DrawItemImage(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) override;
  void DrawClientIcon(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item, int& width) override;
  void DrawDistanceIcon(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item, int& width) override;
  void DrawItemText(TreeDrawContext& ctx, const CRect& rect, HTREEITEM item) override;
  BOOL CanDrag(HTREEITEM item) override;
  BOOL CanDrop(HTREEITEM dragged, HTREEITEM& target) override;
  BOOL OnDrop(HTREEITEM dragged, HTREEITEM target) override;

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
  BOOL OnReflectedNotify(NMHDR* hdr, LRESULT* result) override;

  // The distance in metres to a roster contact; false while either place is
  // unknown or the contact is offline.
  bool DistanceTo(int rosterIndex, double* metres) const;
  // The text of a tooltip request's id (ids with 0x0F000000 are text
  // zones, 1 is the blog mark); false when not answered.
  bool TooltipText(UINT_PTR id, std::string* text) const;

 protected:
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // Typing moves the caret to the line that begins with what was typed; the
  // chosen contact follows it as it follows the arrow keys.
  void OnChar(UINT ch, UINT repeat, UINT flags) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnRightClick();
  // The key table: true eats the key (Enter on what opens).
  bool HandleKey(UINT vk);
  void ShowMenu(const contacts::MenuPlan& plan);
  // The contact commands: those that reach the roster or ask the user are
  // decided by ContactCommands, the line edits and selections here.
  void RunCommand(UINT id);
  class CommandSide;
  bool LoggedIn() const { return Host().LoggedIn(); }
  std::vector<DWORD> ChosenIds() const;
  // The JIDs of the chosen contacts, in the order they were chosen.
  std::vector<CJabberID> ChosenJids() const;
  void OnClick();
  void OpenLine(HTREEITEM item);
  int RosterIndexOf(HTREEITEM item) const;
  // Draws the contact's cached 16-pixel photo into the box; false when it
  // is not cached (a download is then asked for) or does not decode.
  bool DrawPhoto(CDC* dc, int rosterIndex, const CRect& box);
  // A click in the new-blog zone of a contact with a new blog: the mark
  // goes and the contact's space opens.
  bool ClickedNewBlog(HTREEITEM item, CPoint point);

  CIconMap* icons_;
  XMPPRoster* roster_;
  contacts::ContactTree model_;
  IContactListHost* host_ = nullptr;
  IContactListHost& Host() const;
  contacts::Conversations chats_;
  CFont lineFont_, groupFont_;
  ImageList ownPictures_;  // 0 stranger, 1 blacklisted
  std::vector<std::string> groupNames_;  // of the last move-to submenu
  alignas(char16_t) char tip_[160] = {};
};
