// How the contact trees open conversations, apart from the windows: a
// contact's or a service's chat window, a stranger's, the window of several
// chosen contacts, and the recipients of the own combined window that
// follow the contacts chosen with Ctrl.
//
// A window is looked up in the chat-window registry first; only a missing
// one is created (through the factory given, the shell's chat windows in
// the program). Either way the window gets the show request, posted to its
// frame, so it shows after the current handler returns.
//
// UI thread only, like the registry and the pending list.
#pragma once

#include <functional>
#include <vector>

#include "core/JabberID.h"

class CMessageViewList;
class CPendingMsgList;
class IMessageView;
class XMPPRoster;

namespace contacts {

class Conversations {
 public:
  struct Host {
    // The chat-window registry and the pending list; null: the
    // session's (neighbours::ChatHost()).
    CMessageViewList* registry = nullptr;
    CPendingMsgList* pending = nullptr;
    // vCard requests go through it; may be null.
    XMPPRoster* roster = nullptr;
    // The logged-in user's JID.
    std::function<CJabberID()> ownJid;
    // Creates a chat window of a view kind (1 one-to-one, 2 several
    // recipients) for a JID; null on failure.
    std::function<IMessageView*(int kind, const CJabberID& jid)> create;
    // No pending message is left: the tray icon stops flashing.
    std::function<void()> pendingEmptied;
  };

  explicit Conversations(Host host) : host_(std::move(host)) {}

  // A contact's or a service's conversation: found or created (its own
  // identity set to the user's JID, its pending messages dropped), then the
  // contact's and the user's own vCards are asked for and the window shown.
  IMessageView* Open(const CJabberID& jid);
  // A stranger's: found or created, then shown; no vCard, nothing dropped.
  IMessageView* OpenStranger(const CJabberID& jid);
  // The window of exactly these recipients: found (its pending messages
  // dropped) or created with them as recipients and registered for the
  // set; then shown. Nothing for an empty list.
  IMessageView* OpenMulti(const std::vector<CJabberID>& jids);

  // The own combined window, null while it is not open.
  IMessageView* Combined() const;
  // A contact chosen with Ctrl joins the combined window's recipients.
  void AddToCombined(const CJabberID& jid);
  // One unchosen leaves them; remaining are the contacts still chosen (the
  // recipients are rebuilt from them where the view cannot remove one).
  void RemoveFromCombined(const CJabberID& jid, const std::vector<CJabberID>& remaining);

 private:
  // The one-to-one window of a JID, made when missing (with the user as
  // its own identity and, when asked, its pending messages dropped).
  IMessageView* FindOrMake(const CJabberID& jid, bool dropPending);
  void Show(IMessageView* view);
  void DropPending(const CJabberID& jid);
  void DropPending(IMessageView* view);
  void AfterDrop(CPendingMsgList& pending);
  CPendingMsgList* Pending() const;
  CMessageViewList* Registry() const;
  void AskVcard(const CJabberID& jid);
  CJabberID Own() const { return host_.ownJid ? host_.ownJid() : CJabberID(); }

  Host host_;
};

}  // namespace contacts
