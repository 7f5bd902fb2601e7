/*
 * Finds or creates chat views and asks their frames to show. The opening methods look in the
 * registry first and fall back on the host's create function, so a registered view is reused. The
 * methods for the combined window act on a view that is already open and otherwise do nothing. The
 * registry and the pending list are resolved on each call, from the host or else from the session.
 */
#include "app/contacts/ContactConversations.h"

#include "app/session/ChatHost.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/session/PendingMsgList.h"
#include "xmpp/XMPPRoster.h"

namespace contacts {

namespace {

// The view can drop one recipient where its interface offers it; otherwise
// the recipients are rebuilt from the contacts still chosen.
template <class View>
void RemoveRecipient(View* view, const CJabberID& jid, const std::vector<CJabberID>& remaining) {
  // The test depends on the template parameter, so the branch not taken is discarded and a view
  // type without RemoveRecipient still compiles.
  if constexpr (requires { view->RemoveRecipient(jid); }) {
    view->RemoveRecipient(jid);
  } else {
    // Here remaining must already leave out jid, or it is added back.
    view->ClearRecipients();
    for (const CJabberID& r : remaining) view->AddRecipient(r);
  }
}

}  // namespace

// A view found in the registry is returned as it is: the peer is set, and pending messages are
// dropped, just for a newly created one.
IMessageView* Conversations::FindOrMake(const CJabberID& jid, bool dropPending) {
  CMessageViewList* registry = Registry();
  if (jid.IsEmpty() || !registry) return nullptr;
  if (IMessageView* view = registry->Find(jid, kRegistryChat, 1)) return view;
  IMessageView* view = host_.create ? host_.create(kViewSingle, jid) : nullptr;
  if (!view) return nullptr;
  view->SetPeer(Own());
  if (dropPending) DropPending(jid);
  return view;
}

IMessageView* Conversations::Open(const CJabberID& jid) {
  IMessageView* view = FindOrMake(jid, true);
  if (!view) return nullptr;
  AskVcard(CJabberID(jid.Partial().c_str()));
  AskVcard(CJabberID(Own().Partial().c_str()));
  Show(view);
  return view;
}

IMessageView* Conversations::OpenStranger(const CJabberID& jid) {
  IMessageView* view = FindOrMake(jid, false);
  if (view) Show(view);
  return view;
}

IMessageView* Conversations::OpenMulti(const std::vector<CJabberID>& jids) {
  CMessageViewList* registry = Registry();
  if (jids.empty() || !registry) return nullptr;
  IMessageView* view = registry->FindGroup(jids);
  if (view) {
    DropPending(view);
  } else {
    view = host_.create ? host_.create(kViewGroup, Own()) : nullptr;
    if (!view) return nullptr;
    view->ClearRecipients();
    for (const CJabberID& jid : jids) {
      view->AddRecipient(jid);
      AskVcard(CJabberID(jid.Partial().c_str()));
    }
    AskVcard(CJabberID(Own().Partial().c_str()));
    // Registering the set lets FindGroup return this view when the same recipients are opened
    // again.
    registry->AddGroup(jids, view);
    view->UpdateRecipientText();
  }
  Show(view);
  return view;
}

// The combined window is registered as a chat with the user's own JID, so without an own JID there
// is nothing to look up.
IMessageView* Conversations::Combined() const {
  const CJabberID own = Own();
  CMessageViewList* registry = Registry();
  if (own.IsEmpty() || !registry) return nullptr;
  return registry->Find(own, kRegistryChat, 1);
}

void Conversations::AddToCombined(const CJabberID& jid) {
  if (IMessageView* view = Combined()) {
    view->AddRecipient(jid);
    view->UpdateRecipientText();
  }
}

void Conversations::RemoveFromCombined(const CJabberID& jid, const std::vector<CJabberID>& remaining) {
  if (IMessageView* view = Combined()) {
    RemoveRecipient(view, jid, remaining);
    view->UpdateRecipientText();
  }
}

void Conversations::Show(IMessageView* view) {
  if (HWND frame = view->GetFrame()) ::PostMessage(frame, WM_CHAT_SHOW_REQUEST, kChatShow, 1);
}

CMessageViewList* Conversations::Registry() const {
  return host_.registry ? host_.registry : neighbours::ChatHost().WindowList();
}

CPendingMsgList* Conversations::Pending() const {
  return host_.pending ? host_.pending : neighbours::ChatHost().PendingList();
}

void Conversations::DropPending(const CJabberID& jid) {
  CPendingMsgList* pending = Pending();
  if (!pending) return;
  pending->RemoveByJid(jid, kRegistryChat);
  AfterDrop(*pending);
}

void Conversations::DropPending(IMessageView* view) {
  CPendingMsgList* pending = Pending();
  if (!pending) return;
  pending->RemoveBySession(view);
  AfterDrop(*pending);
}

// Tests what is left, not whether this call removed anything, so the callback also runs when the
// list was already empty.
void Conversations::AfterDrop(CPendingMsgList& pending) {
  if (pending.GetCount() == 0 && host_.pendingEmptied) host_.pendingEmptied();
}

void Conversations::AskVcard(const CJabberID& jid) {
  if (host_.roster && !jid.IsEmpty()) host_.roster->GetVcard(jid.Full().c_str());
}

}  // namespace contacts
