/*
 * Maps conversations to their open views in two lists, one keyed by JID and kind, the other by
 * recipient set. Lookups are linear and the first match wins. Calls meant for all views go through
 * Views(), which merges both lists into a copy, so the lists may change while a view is being
 * called.
 */
#include "app/session/MessageViewList.h"

#include <algorithm>

#include "app/session/Neighbours.h"
#include "platform/Window.h"

void CMessageViewList::Add(const CJabberID& jid, IMessageView* window, int kind) {
  if (!window || Find(jid, kind, 1)) return;
  m_single.push_back({jid, window, kind});
}

IMessageView* CMessageViewList::Find(const CJabberID& jid, int kind, int full) const {
  // The bare form of jid is worked out once, before the loop, and only for the bare comparison; an
  // exact search leaves it empty and does not read it.
  const std::string bare = full ? std::string() : jid.Partial();
  for (const Entry& e : m_single) {
    if (e.kind != kind) continue;
    if (full ? (e.jid == jid) != 0 : e.jid.Partial() == bare) return e.window;
  }
  return nullptr;
}

void CMessageViewList::Remove(const CJabberID& jid, int kind) {
  auto it = std::find_if(m_single.begin(), m_single.end(),
                         [&](const Entry& e) { return e.kind == kind && e.jid == jid; });
  if (it != m_single.end()) m_single.erase(it);
}

// Compares pointers only and does not call the view, so a view can be removed from within its own
// base destructor.
void CMessageViewList::RemoveWindow(IMessageView* window) {
  auto it = std::find_if(m_single.begin(), m_single.end(),
                         [&](const Entry& e) { return e.window == window; });
  if (it != m_single.end()) m_single.erase(it);
  auto git = std::find_if(m_groups.begin(), m_groups.end(),
                          [&](const GroupEntry& e) { return e.window == window; });
  if (git != m_groups.end()) m_groups.erase(git);
}

void CMessageViewList::AddGroup(const std::vector<CJabberID>& jids, IMessageView* window) {
  if (!window || FindGroup(jids)) return;
  m_groups.push_back({jids, window});
}

IMessageView* CMessageViewList::FindGroup(const std::vector<CJabberID>& jids) const {
  for (const GroupEntry& e : m_groups) {
    if (SameJidSet(jids, e.jids)) return e.window;
  }
  return nullptr;
}

// Order does not matter: {x, y} matches {y, x}. The size test comes first, so {x} does not match
// {x, y} although its one JID is found there.
bool CMessageViewList::SameJidSet(const std::vector<CJabberID>& a,
                                  const std::vector<CJabberID>& b) {
  if (a.size() != b.size()) return false;
  for (const CJabberID& j : a) {
    if (std::none_of(b.begin(), b.end(), [&](const CJabberID& k) { return k == j; })) return false;
  }
  return true;
}

std::vector<IMessageView*> CMessageViewList::Views() const {
  std::vector<IMessageView*> views;
  // A window registered under several entries is added once, so a broadcast reaches it once.
  auto add = [&](IMessageView* v) {
    if (std::find(views.begin(), views.end(), v) == views.end()) views.push_back(v);
  };
  for (const Entry& e : m_single) add(e.window);
  for (const GroupEntry& e : m_groups) add(e.window);
  return views;
}

void CMessageViewList::SetAllAudioBusy(int busy) {
  // A view may unregister another (a room view closing a private chat) while
  // it is called: work on a copy and skip views no longer registered.
  for (IMessageView* v : Views()) {
    // The registry is read afresh before each call; v is only compared as a pointer until it is
    // found there.
    const auto now = Views();
    if (std::find(now.begin(), now.end(), v) != now.end()) v->SetAudioBusy(busy);
  }
}

void CMessageViewList::UpdateMediaItemAll(const ViewMessageRecord& record) {
  for (IMessageView* v : Views()) {
    const auto now = Views();
    if (std::find(now.begin(), now.end(), v) != now.end()) v->UpdateMediaItem(record);
  }
}

bool CMessageViewList::TakeBackText(const SentText& text) {
  bool taken = false;
  // The call stands before the ||, so the remaining views are still asked after one has taken the
  // text.
  for (IMessageView* v : Views()) taken = v->TakeBackText(text) || taken;
  return taken;
}

void CMessageViewList::CloseAll() {
  // The copy is needed because the lists are emptied before the requests go out. The requests are
  // posted, so no frame closes inside this loop; a view without a frame is just dropped from the
  // registry.
  const std::vector<IMessageView*> views = Views();
  m_single.clear();
  m_groups.clear();
  for (IMessageView* v : views) {
    if (HWND frame = v->GetFrame()) PostMessage(frame, WM_CHAT_SHOW_REQUEST, kChatClose, 0);
  }
}
