// The chat-window registry: which open chat window shows which conversation.
// One-to-one, room, own and service windows are registered by their peer JID
// and a registry kind; multi-recipient windows by their recipient set. The
// registry does not own the views; a view forgets itself when destroyed.
// UI thread only; no lock.
#pragma once

#include <vector>

#include "app/store/Records.h"  // the registry kinds (kRegistryChat, kRegistryService)
#include "core/JabberID.h"

class IMessageView;
struct ViewMessageRecord;
struct SentText;

class CMessageViewList {
 public:
  CMessageViewList() = default;
  CMessageViewList(const CMessageViewList&) = delete;
  CMessageViewList& operator=(const CMessageViewList&) = delete;

  // Nothing when Find(jid, kind, 1) already answers a window.
  void Add(const CJabberID& jid, IMessageView* window, int kind);
  // full non-zero: JID equality (an empty resource matches any, except on
  // the chat-room domain); 0: equal bare JIDs. The first match, or null.
  IMessageView* Find(const CJabberID& jid, int kind, int full) const;
  // The first entry with an equal JID and kind.
  void Remove(const CJabberID& jid, int kind);
  // The first entry holding window, from each list.
  void RemoveWindow(IMessageView* window);

  // Nothing when FindGroup(jids) already answers a window.
  void AddGroup(const std::vector<CJabberID>& jids, IMessageView* window);
  IMessageView* FindGroup(const std::vector<CJabberID>& jids) const;
  // The same number of JIDs, and every JID of a equal to some JID of b.
  static bool SameJidSet(const std::vector<CJabberID>& a, const std::vector<CJabberID>& b);

  void SetAllAudioBusy(int busy);
  void UpdateMediaItemAll(const ViewMessageRecord& record);
  // A text that did not go, back into its conversation's open view; false
  // when no view holds that conversation.
  bool TakeBackText(const SentText& text);
  // Posts the close request to the frame of every registered view, then
  // empties both lists.
  void CloseAll();

  size_t GetCount() const { return m_single.size(); }
  size_t GetGroupCount() const { return m_groups.size(); }

 private:
  struct Entry {
    CJabberID jid;
    IMessageView* window;
    int kind;
  };
  struct GroupEntry {
    std::vector<CJabberID> jids;
    IMessageView* window;
  };
  // Every registered view once, in registration order.
  std::vector<IMessageView*> Views() const;

  std::vector<Entry> m_single;
  std::vector<GroupEntry> m_groups;
};
