// The blacklist, mirrored from the server, and the local stranger list.
#include <cstdlib>
#include <cstring>

#include "xmpp/ParvelLog.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPRoster.h"

namespace {


iks* BlacklistIq(const char* type) {
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", type);
  iks_insert_attrib(iks_insert(iq, "query"), "xmlns", "jabber:iq:black");
  return iq;
}

}  // namespace

// ---- blacklist ----

int XMPPRoster::DwonloadBlacklist() {
  listBlacklist.clear();
  iks* iq = BlacklistIq("get");
  iks_insert_attrib(iq, "id", "blacklistinit");
  return SendRequest(iq);
}

namespace {

iks* BlacklistChange(XMPPChannel* channel, const char* jid, const char* action) {
  iks* iq = BlacklistIq("set");
  iks* item = iks_insert(iks_first_tag(iq), "item");
  iks_insert_attrib(item, "jid", WireText(jid).c_str());
  iks_insert_attrib(item, "action", action);
  iks_insert_attrib(iq, "id", MakeRequestId(channel).c_str());
  return iq;
}

}  // namespace

int XMPPRoster::AddBlacklistMember(const char* jid) {
  return SendRequest(BlacklistChange(m_pDispatcher, jid, "add"));
}

int XMPPRoster::RemoveBlacklistMember(const char* jid) {
  return SendRequest(BlacklistChange(m_pDispatcher, jid, "remove"));
}

int XMPPRoster::FindBlacklistMember(const char* jid) {
  const std::string user = CJabberID(jid).User();
  for (int i = 0; i < listBlacklist.size(); ++i)
    if (listBlacklist[i] == user) return i;
  return -1;
}

const char* XMPPRoster::GetBlacklistMember(int index) {
  if (!listBlacklist.valid(index)) {
    ParvelLog("GetBlacklistMember %d fail", index);
    return nullptr;
  }
  return listBlacklist[index].c_str();
}

void XMPPRoster::AddToBlacklist(const std::string& jid) {
  const std::string user = CJabberID(jid.c_str()).User();
  for (int i = 0; i < listBlacklist.size(); ++i)
    if (listBlacklist[i] == user) return;
  listBlacklist.push_back(user);
}

void XMPPRoster::RemoveFromBlacklist(const std::string& jid) {
  const std::string user = CJabberID(jid.c_str()).User();
  for (int i = 0; i < listBlacklist.size(); ++i) {
    if (listBlacklist[i] == user) {
      listBlacklist.erase(i);
      return;
    }
  }
}

void XMPPRoster::OnBlackList(NodeHeader& header) {
  if (header.subtype == IKS_TYPE_RESULT || header.subtype == IKS_TYPE_SET) {
    if (!IsFromService(header)) {
      ParvelLog("blacklist push from %s ignored", header.from.Full().c_str());
      return;
    }
    int handled = 0;
    if (iks* query = iks_first_tag(header.node)) {
      for (iks* item = iks_first_tag(query); item; item = iks_next_tag(item)) {
        if (!Equals(iks_name(item), "item")) continue;
        const std::string jid = ReceivedText(iks_find_attrib(item, "jid"));
        if (Equals(iks_find_attrib(item, "action"), "remove"))
          RemoveFromBlacklist(jid);
        else
          AddToBlacklist(jid);
        ++handled;
      }
    }
    if (!m_pListener) return;
    if (Equals(header.id, "blacklistinit"))
      m_pListener->OnBlacklistLoaded();
    else if (handled > 0)
      m_pListener->OnBlacklistChanged();
  } else if (header.subtype == IKS_TYPE_ERROR) {
    int code = 0;
    std::string text;
    if (iks* error = iks_find(header.node, "error")) {
      if (const char* c = iks_find_attrib(error, "code")) code = std::atoi(c);
      text = ReceivedTextRaw(iks_cdata(iks_child(error)));
    }
    if (m_pListener) m_pListener->OnBlacklistError(text.c_str(), code);
  }
}

// ---- strangers ----

DWORD XMPPRoster::AddStranger(const char* jid) {
  if (FindStranger(jid) >= 0) {
    m_strLastError = "已经在联系人列表中";
    return 0;
  }
  StrangerItem stranger;
  stranger.jid = CJabberID(jid);
  stranger.id = m_dwStrangerId++;
  return listStranger.push_back(std::move(stranger)).id;
}

void XMPPRoster::DeleteStranger(const char* jid) {
  const int index = FindStranger(jid);
  if (index >= 0) listStranger.erase(index);
}

int XMPPRoster::FindStranger(const char* jid) {
  const CJabberID wanted(jid);
  for (int i = 0; i < listStranger.size(); ++i)
    if (listStranger[i].jid == wanted) return i;
  return -1;
}

int XMPPRoster::FindStranger(DWORD id) {
  for (int i = 0; i < listStranger.size(); ++i)
    if (listStranger[i].id == id) return i;
  return -1;
}

DWORD XMPPRoster::GetStrangerID(int index) {
  return listStranger.valid(index) ? listStranger[index].id : 0;
}

CJabberID* XMPPRoster::GetStrangerJID(int index) {
  return listStranger.valid(index) ? &listStranger[index].jid : nullptr;
}

const char* XMPPRoster::GetStrangerMember(int index) {
  if (!listStranger.valid(index)) return nullptr;
  m_strStrangerMember = listStranger[index].jid.User();
  return m_strStrangerMember.c_str();
}
