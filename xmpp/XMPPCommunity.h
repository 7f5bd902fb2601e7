// The service directory: the communities and services (blog, content pages,
// hidden service accounts, ...) that the service gateway publishes with
// jabber:iq:browse. Ids come from the directory range (g_id_community up),
// so they share one id space with roster items and chat rooms.
// Host thread only; no lock.
#pragma once

#include <deque>
#include <string>

#include "core/JabberID.h"
#include "platform/Types.h"
#include "xmpp/StanzaTargets.h"
#include "xmpp/XMPPChannel.h"

struct CommunityItem {
  CJabberID jid;
  DWORD id = 0;
  DWORD data = 0;  // free for the host
  std::string type;
  std::string nick;
  std::string actionType;
  std::string url;
};

class XMPPCommunityListener {
 public:
  // A browse answer has been applied.
  virtual void OnCommunityList() = 0;

 protected:
  ~XMPPCommunityListener() = default;
};

class XMPPCommunity : public CommunityStanzaTarget {
 public:
  explicit XMPPCommunity(XMPPChannel* channel);
  XMPPCommunity(const XMPPCommunity&) = delete;
  XMPPCommunity& operator=(const XMPPCommunity&) = delete;

  void SetListener(XMPPCommunityListener* listener) { m_pListener = listener; }
  // Clears the list and asks the service gateway for it; 1 when sent, else 0
  // with the engine's error text.
  int DownloadCommunity();
  const char* GetLastError() const { return m_strLastError.c_str(); }
  void Clear();

  int GetSize() const { return static_cast<int>(m_items.size()); }
  int Find(const char* jid) const;
  int Find(const CJabberID& jid) const;
  int Find(DWORD id) const;
  // Accessors by index; an index outside the list gives null or 0. Texts and
  // the JID stay valid until the list is cleared.
  CJabberID* GetJabberID(int index);
  DWORD GetID(int index) const;
  DWORD GetData(int index) const;
  const char* GetNick(int index) const;
  const char* GetType(int index) const;
  const char* GetActionType(int index) const;
  const char* GetUrl(int index) const;
  void SetData(int index, DWORD data);

  // 1 when the iq was a browse answer and was consumed.
  int IqHandlers(NodeHeader& header) override;

 protected:
  DWORD AddCommunity(const char* jid, const char* nick, const char* type, const char* actionType,
                     const char* url);

 private:
  const CommunityItem* At(int index) const;

  XMPPChannel* m_pChannel;
  XMPPCommunityListener* m_pListener = nullptr;
  std::deque<CommunityItem> m_items;  // appends keep earlier items in place
  DWORD m_dwNextId;
  std::string m_strLastError;
};
