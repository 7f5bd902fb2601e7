// The roster store: one XMPPRoster::Item per contact with its presence,
// profile values and location, the presence records of senders not (yet) in
// the roster, the stranger list, the blacklist, the id counters and the
// roster cache file (roster.db). Everything it learns from the service it
// reports to one XMPPRosterListener.
//
// XMPPRoster is the face the client and the host see; the state and the
// decisions belong to its parts, each the only owner of its own state:
//   RosterLink            the channel, the listener, the last error text
//   RosterStore           the roster and its index, the roster id counter
//   RosterCacheFile       roster.db: path, version, when a change is written
//   RosterPresence        presence, the early presence records
//   RosterSubscriptions   the subscription handshake
//   RosterSync            download, pushes, roster exchange, roster edits
//   RosterBlacklist       the blacklist, mirrored from the service
//   RosterStrangers       the stranger list and its id counter
//   RosterServiceAnswers  login, registration, vCards, search, version
//   RosterOperatorAnswers phone protection, kick-off, notices, keywords
//   RosterMessages        received messages and notices
// IqHandlers (XMPPRosterAnswers.cpp) hands each iq answer to its part.
//
// Threads: the host's thread only, as for every part; no lock anywhere,
// and nothing waits, so there is nothing to cancel. Pointers and texts
// handed out by the accessors stay valid until their own item changes or
// leaves the store (items never move when others are added or removed).
// The address behind GetJabberID is the store's own: read it, never change
// it.
#pragma once

#include <string>

#include "xmpp/RosterBlacklist.h"
#include "xmpp/RosterCacheFile.h"
#include "xmpp/RosterLink.h"
#include "xmpp/RosterMessages.h"
#include "xmpp/RosterOperatorAnswers.h"
#include "xmpp/RosterPresence.h"
#include "xmpp/RosterServiceAnswers.h"
#include "xmpp/RosterStore.h"
#include "xmpp/RosterStrangers.h"
#include "xmpp/RosterSubscriptions.h"
#include "xmpp/RosterSync.h"
#include "xmpp/StanzaTargets.h"
#include "xmpp/XMPPChannel.h"
#include "xmpp/XMPPIds.h"
#include "xmpp/XMPPRosterItem.h"
#include "xmpp/XMPPRosterListener.h"

class XMPPRoster : public RosterStanzaTarget {
 public:
  using Item = XMPPRosterItem;

  explicit XMPPRoster(XMPPChannel* channel);
  // Writes the roster cache when a change is still waiting for it.
  ~XMPPRoster();
  XMPPRoster(const XMPPRoster&) = delete;
  XMPPRoster& operator=(const XMPPRoster&) = delete;

  void SetListener(XMPPRosterListener* listener) { m_link.SetListener(listener); }
  const char* GetLastError() const { return m_link.LastError().c_str(); }
  // Empties the roster, the strangers and the blacklist and resets both id
  // counters; the early presence records and the roster version stay.
  void Clear();

  // ---- look-ups (index into the roster, -1 when none) ----
  int GetSize() const { return m_store.Size(); }
  // The first item equal to the address (an empty resource on either side
  // matches, except on the chat-room domain). With active non-zero, a first
  // match whose subscription is "none", "from" or "remove" gives -1.
  int Find(const char* jid, int active);
  int Find(const CJabberID& jid, int active);
  int Find(DWORD id, int active);
  // The first item whose user part equals user exactly.
  int FindByUser(const char* user, int active);
  int JabberID2ID(const char* jid, DWORD& id);
  int ID2JabberID(DWORD id, std::string& jid);

  // ---- accessors by index (a bad index gives null, 0 or -1) ----
  CJabberID* GetJabberID(int index);
  DWORD GetID(int index);
  DWORD GetData(int index);
  const char* GetNick(int index);
  const char* GetGroup(int index);
  const char* GetSubscribe(int index);
  ikshowtype GetShow(int index);
  int GetFace(int index);
  int GetPicKey(int index);
  int GetPicIgnore(int index);
  int IsNewBlog(int index);
  const char* GetMood(int index);
  const char* GetStatus(int index);
  int GetFixName(int index);
  // 1 with the item's location, or 0 (bad index, no location) with the
  // outputs untouched. time is zero unless the time text has the form
  // YYYYMMDDThh:mm:ss.
  int GetLocation(int index, int& x, int& y, SYSTEMTIME& time, std::string& desc);

  // ---- local setters (nothing is sent; a bad index is ignored) ----
  void SetData(int index, DWORD data);
  void SetSubscribe(int index, const char* subscribe);
  void SetShow(int index, ikshowtype show);
  void SetNewBlog(int index, int newblog);
  void SetFixName(int index, int fixname);
  void SetItemNick(int index, const char* nick);
  void SetPicKey(int index, int pickey);
  void SetIgnore(int index, int ignore);

  // ---- roster edits: send a roster set; the server's push changes the
  // store. 1 sent, 0 not (GetLastError). A name the user keeps goes back
  // as the service holds it, never as the head the store shows (an edit
  // may wait for the whole roster for it, RosterSync.h) ----
  int Add(const char* jid, const char* nick, const char* group, int fixname);
  int SetNick(int index, const char* nick);
  int SetGroup(int index, const char* group);
  int SetNickGroup(int index, const char* nick, const char* group);
  int Remove(const char* jid);

  // ---- download, presence and subscriptions ----
  // Sets the cache path from folder (empty: the program's folder) and the
  // login user, takes the cached version, clears the store and asks for the
  // roster with that version.
  int DownloadRoster(const char* folder);
  int Subscribe(const char* jid, const char* text, const char* answer);
  int SendPresence(const char* jid, int face, ikshowtype show, const char* status, int pic,
                   int ignore);
  int Subscribed(const char* jid);
  int Unsubscribe(const char* jid);
  int Unsubscribed(const char* jid);
  int Probe(const char* jid);

  // ---- blacklist (user parts, mirrored from the server) ----
  int DwonloadBlacklist();
  int AddBlacklistMember(const char* jid);
  int RemoveBlacklistMember(const char* jid);
  int FindBlacklistMember(const char* jid);
  int GetBlacklistSize() const { return m_blacklist.Size(); }
  const char* GetBlacklistMember(int index);

  // ---- strangers (local only, ids from g_id_stranger) ----
  DWORD AddStranger(const char* jid);
  void DeleteStranger(const char* jid);
  int FindStranger(const char* jid);
  int FindStranger(DWORD id);
  int GetStrangerSize() const { return m_strangers.Size(); }
  DWORD GetStrangerID(int index);
  CJabberID* GetStrangerJID(int index);
  // The stranger's user part; valid until the next call or the next change
  // of the stranger list.
  const char* GetStrangerMember(int index);

  // ---- vCards, phone protection, kick-off (answers through the listener) ----
  // A vCard; null asks for the user's own (at the own full address).
  int GetVcard(const char* jid);
  // The own vCard from its fields (no SIGN when sign is null).
  int SetVcard(const char* nick, int sex, int age, int region, int published, int icon, const char* sign,
               int pic, int ignore);
  // The own vCard as XML text; NICKNAME and SIGN travel as text.
  int SetVcard(const char* vcard);
  void SendRandID();
  int GetProtectPhone();
  int SetProtectPhone(const char* phone);
  // Operators: a user's kick-off state, and kicking off or taking it back.
  int GetUserKickoff(const char* jid);
  int SetUserKickoff(const char* jid, int kickoff);

  // ---- the roster cache's cipher ----
  // Enciphers length bytes of in (-1: the text and its terminating zero)
  // into out, which holds length rounded up to 16; outLength = bytes
  // written. A null key does nothing.
  static void AESEnCode(const char* in, int length, char* out, int& outLength, const char* key);
  // Deciphers length bytes of in (-1: up to the first zero byte) into out,
  // which holds length rounded up to 16; outLength = the length of the
  // resulting text up to its first zero byte. A null key does nothing.
  static void AESDecode(const char* in, int length, char* out, int& outLength, const char* key);

  // ---- stanza slots (CXMPPClient::Parse) ----
  int IqHandlers(NodeHeader& header) override;
  int PresenceHandlers(NodeHeader& header) override;
  int S10NHandlers(NodeHeader& header) override;
  int MessageHandlers(NodeHeader& header) override;
  int ErrorHandlers(NodeHeader& header) override;

  // ---- roster.db ----
  // A stored value (nick, avatar, signature, photo number) changed with a
  // presence or a vCard: the cache is marked changed and written at most
  // once a second, and always by Clear and the destructor. A crash loses at
  // most the last second, which the next login's roster answer restores.
  void MarkRosterCacheChanged() { m_cache.MarkChanged(); }
  // Writes a change that has waited a second or more (the client calls it
  // after every stanza).
  void FlushRosterCacheIfDue() { m_cache.FlushIfDue(); }
  void AfterStanza() override { FlushRosterCacheIfDue(); }
  // The host has read the stanzas that arrived together (a run): the
  // roster pushes among them reach roster.db in one write.
  void EndStanzaRun() { m_cache.EndRun(); }
  // Writes a waiting change now and waits until the file is written.
  void FlushRosterCache() { m_cache.Flush(); }
  // Writes of the cache so far (benchmarks, tests).
  unsigned GetRosterCacheWrites() const { return m_cache.Writes(); }
  static constexpr uint64_t kRosterCacheWriteSpacingMs = RosterCacheFile::kWriteSpacingMs;

 protected:
  // Adds or updates a received roster item; its id.
  DWORD Add(const std::string& jid, const std::string& nick, const std::string& group,
            const std::string& subscribe, int fixname) {
    return m_sync.AddReceived(jid, nick, group, subscribe, fixname);
  }
  // The early presence record of the address (-1 when none); with create
  // non-zero an empty one is made.
  int FindListPresence(const CJabberID& jid, int create) { return m_presence.FindRecord(jid, create); }
  // roster.db: written from the roster with version, or appended to it.
  int SaveRoster2DB(int version) { return m_cache.SaveNow(version); }
  int LoadDB2Roster() { return m_cache.Load(); }
  // Asks the version component with an empty query (the send result is not
  // looked at); the answer comes as OnCheckVersion, like AutoUpdate's.
  void CheckVersion() { m_service.CheckVersion(); }

  // The parts, in the order they are built (each takes those above it).
  RosterLink m_link;
  RosterStore m_store;
  RosterCacheFile m_cache;
  RosterPresence m_presence;
  RosterSubscriptions m_subscriptions;
  RosterSync m_sync;
  RosterBlacklist m_blacklist;
  RosterStrangers m_strangers;
  RosterServiceAnswers m_service;
  RosterOperatorAnswers m_operator;
  RosterMessages m_messages;
};
