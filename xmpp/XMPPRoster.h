// The roster store: one XMPPRoster::Item per contact with its presence,
// profile values and location, the presence records of senders not (yet) in
// the roster, the stranger list, the blacklist, the id counters and the
// roster cache file (roster.db). Everything it learns from the service it
// reports to one XMPPRosterListener.
//
// The stanza handling is spread over one file per concern:
//   XMPPRoster.cpp          the store, look-ups, accessors, roster edits
//   XMPPRosterAnswers.cpp   IqHandlers (the dispatch table of iq answers),
//                           the login answer, ErrorHandlers
//   XMPPRosterPresence.cpp  roster download and pushes, presence,
//                           subscriptions, invitation and protection answers
//   XMPPRosterMessages.cpp  MessageHandlers (received messages; a gateway's
//                           roster exchange)
//   XMPPRosterNotices.cpp   messages, voice and attachment notices, room
//                           invitations, delay stamps, broadcast answers
//   XMPPRosterServiceAnswers.cpp   preregistration, gateway registration,
//                           vCards, search, version check, session-out
//   XMPPRosterOperatorAnswers.cpp  phone protection, own location, stranger
//                           blocking, online notices, kick-off, keyword
//                           filter, password change
//   XMPPRosterBlacklist.cpp blacklist and strangers
//   XMPPRosterCache.cpp     roster.db (format in RosterCache.h)
//
// Host thread only; no lock. Pointers and texts handed out by the accessors
// stay valid until their own item changes or leaves the store (items never
// move when others are added or removed). The address behind GetJabberID is
// the store's own: read it, never change it.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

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

  void SetListener(XMPPRosterListener* listener) { m_pListener = listener; }
  const char* GetLastError() const { return m_strLastError.c_str(); }
  // Empties the roster, the strangers and the blacklist and resets both id
  // counters; the early presence records and the roster version stay.
  void Clear();

  // ---- look-ups (index into the roster, -1 when none) ----
  int GetSize() const { return listItem.size(); }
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
  // store. 1 sent, 0 not (GetLastError) ----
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
  int GetBlacklistSize() const { return listBlacklist.size(); }
  const char* GetBlacklistMember(int index);

  // ---- strangers (local only, ids from g_id_stranger) ----
  DWORD AddStranger(const char* jid);
  void DeleteStranger(const char* jid);
  int FindStranger(const char* jid);
  int FindStranger(DWORD id);
  int GetStrangerSize() const { return listStranger.size(); }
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

 protected:
  // ---- store maintenance ----
  void InitRosterItem(Item* item);
  // Adds or updates a received roster item; its id.
  DWORD Add(const std::string& jid, const std::string& nick, const std::string& group,
            const std::string& subscribe, int fixname);
  // Removes the first item equal to the address (its id, or 0) and the
  // address's early presence record.
  DWORD Delete(const std::string& jid);
  int FindListPresence(const CJabberID& jid, int create);
  void DeletePresence(const CJabberID& jid);
  // Removes a gateway's contacts (telling the listener of each) and its
  // early presence records.
  void DeleteOtherImItem(const char* gateway);
  void DeleteOtherImItemPresence(const char* gateway);
  // The roster set behind the edits.
  int SetItem(const char* jid, const char* nick, const char* group, int fixname);
  // The next roster id.
  DWORD NextItemId();
  // Appends an item made elsewhere (id already set) to the roster.
  Item& AppendItem(Item item);
  // 1 sent; else 0 with the engine's error text.
  int SendRequest(iks* node);
  // Roster and blacklist answers and pushes count only from the service
  // itself: no sender, the user's own address (bare or with the login
  // resource) or the service domain.
  bool IsFromService(const NodeHeader& header) const;

  // ---- answers (XMPPRosterAnswers.cpp) ----
  int OnLoginAnswer(NodeHeader& header);
  void OnLoginManage(NodeHeader& header);

  // The text of a login that must bind a mobile phone first.
  static std::string MobileBindingText();

  // ---- received messages (XMPPRosterNotices.cpp) ----
  // A message with a body, reported to the listener.
  void OnMessage(NodeHeader& header);
  // A voice or attachment notice; the listener's answer (0 without one, or
  // for a notice that cannot be used).
  int OnExtern(iksubtype subtype, const std::string& from, const std::string& cc, const std::string& body,
               iks* x, const std::string& stamp, const std::string& error);
  // A room invitation of the service: 1 when the message is one (reported
  // as such), else 0.
  int OnSystemInvite(NodeHeader& header);
  // The time stamp text of a stanza (its delay stamp, or now).
  std::string GetDelayDate(NodeHeader& header);
  void OnBroadCastSuccess(NodeHeader& header);
  void OnBroadCastError(NodeHeader& header);

  // ---- service answers (XMPPRosterServiceAnswers.cpp) ----
  void CheckVersion();
  void SendPreRegisterSMS(RegisterInfo& info);
  void OnPreRegister(NodeHeader& header);
  void OnRegisterError(NodeHeader& header);
  // A foreign-network gateway refused the registration.
  void OnRegisterAnswer(NodeHeader& header);
  void OnVcard(NodeHeader& header);
  void OnSearch(NodeHeader& header);
  void OnCheckVersion(NodeHeader& header);

  // ---- operator and account answers (XMPPRosterOperatorAnswers.cpp) ----
  void OnProtectPhone(NodeHeader& header);
  void OnNevaroLocation(NodeHeader& header);
  void OnBlockStranger(NodeHeader& header);
  void OnNotifyManage(NodeHeader& header);
  void OnKickOff(NodeHeader& header);
  void OnForbidKey(NodeHeader& header);
  void OnChangePassword(NodeHeader& header);

  // ---- download, presence, subscriptions (XMPPRosterPresence.cpp) ----
  void OnRoster(NodeHeader& header);
  void OnRosterX(iks* x);
  void OnSelfPresence(NodeHeader& header);
  void OtherIMPresence(NodeHeader& header);
  void ZaviPresence(NodeHeader& header);
  void OnInvite(NodeHeader& header);
  void OnSubscribeHint(NodeHeader& header);
  int IsDelay(NodeHeader& header);
  // 1 when the raw group names a gateway ("QQ/", "MSN/", "yahoo/", "ICQ/");
  // online: that gateway is logged in (1 for any other group).
  int IsOtherIMGroupName(const char* group, int& online);

  // ---- blacklist (XMPPRosterBlacklist.cpp) ----
  void AddToBlacklist(const std::string& jid);
  void RemoveFromBlacklist(const std::string& jid);
  void OnBlackList(NodeHeader& header);

  // ---- roster.db (XMPPRosterCache.cpp) ----
  void InitRosterFileName(const char* folder);
  int GetRosterVersion();
  int SaveRoster2DB(int version);
  int LoadDB2Roster();
  // Sends the roster request (id "rosterinit") carrying version.
  int SendRosterRequest(int version);
 public:
  // A stored value (nick, avatar, signature, photo number) changed with a
  // presence or a vCard: the cache is marked changed and written at most
  // once a second, and always by Clear and the destructor. A crash loses at
  // most the last second, which the next login's roster answer restores.
  void MarkRosterCacheChanged();
  // Writes a change that has waited a second or more (the client calls it
  // after every stanza).
  void FlushRosterCacheIfDue();
  void AfterStanza() override { FlushRosterCacheIfDue(); }
  // Writes a waiting change now.
  void FlushRosterCache();
  // Writes of the cache so far (benchmarks, tests).
  unsigned GetRosterCacheWrites() const { return m_nCacheWrites; }
  static constexpr uint64_t kRosterCacheWriteSpacingMs = 1000;

 protected:

  XMPPChannel* m_pDispatcher;
  XMPPRosterListener* m_pListener = nullptr;
  StableList<Item> listItem;
  StableList<Item> listPresence;
  StableList<StrangerItem> listStranger;
  StableList<std::string> listBlacklist;
  DWORD m_dwItemId;
  DWORD m_dwStrangerId;
  std::string m_strLastError;
  std::string m_szRosterFile;  // "" until DownloadRoster sets it (or refused)
  int m_nRosterVersion = 0;
  std::string m_strKey;
  // Set while the answer to DownloadRoster is awaited: only that answer may
  // fill the store from the cache.
  bool m_bAwaitingRoster = false;
  // The version the last roster request carried, and whether the download
  // has already been asked again with version 0 (a cache that failed to
  // load after an "unchanged" answer).
  int m_nRequestedRosterVersion = 0;
  bool m_bRosterAskedAgain = false;
  bool m_bCacheChanged = false;   // a change not written yet
  bool m_bCacheWritten = false;   // written at least once (m_tCacheWrite holds)
  uint64_t m_tCacheWrite = 0;     // program-clock time of the last write
  unsigned m_nCacheWrites = 0;
  std::string m_strStrangerMember;

 private:
  const Item* At(int index) const;
  Item* At(int index);
  // Bare address -> roster indexes, ascending, and roster id -> the first
  // index holding it; both rebuilt whole at the next look-up after a
  // removal (indexes behind it move).
  void IndexAdd(int index);
  void IndexRebuild();
  void IndexRemoved() { m_bIndexDirty = true; }
  const std::vector<int>* IndexFind(const std::string& bare);
  int IndexFindId(DWORD id);
  std::unordered_map<std::string, std::vector<int>> m_byBare;
  std::unordered_map<DWORD, int> m_byId;
  bool m_bIndexDirty = false;
};
