// Roster download and pushes, a gateway's roster exchange, presence of
// contacts, gateways and the user's own address, the subscription
// handshake, and the invitation and subscription-protection answers.
#include <cstdlib>
#include <cstring>

#include "core/Text.h"
#include "xmpp/AnswerCheck.h"
#include "xmpp/IksStream.h"
#include "xmpp/ParvelLog.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPFunctions.h"
#include "xmpp/XMPPRoster.h"

namespace {


// A received text with %XX escapes decoded as well (a gateway's roster
// exchange).
std::string ReceivedTextPercent(const char* utf8) {
  std::string out = ReceivedTextRaw(utf8);
  DecodeReceivedText(out, 1);
  return out;
}


}  // namespace

bool XMPPRoster::IsFromService(const NodeHeader& header) const {
  return IsAnswerSender(header, *m_pDispatcher) != 0;
}

// ---- download and pushes ----

int XMPPRoster::DownloadRoster(const char* folder) {
  FlushRosterCache();  // a change of the previous session, to its own file
  InitRosterFileName(folder);
  m_nRosterVersion = GetRosterVersion();
  Clear();
  m_bRosterAskedAgain = false;
  const int sent = SendRosterRequest(m_nRosterVersion);
  m_bAwaitingRoster = sent != 0;
  return sent;
}

int XMPPRoster::SendRosterRequest(int version) {
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", "get");
  iks* query = iks_insert(iq, "query");
  iks_insert_attrib(query, "xmlns", "jabber:iq:roster");
  iks_insert_attrib(iq, "id", "rosterinit");
  iks_insert_attrib(query, "version", std::to_string(version).c_str());
  m_nRequestedRosterVersion = version;
  return SendRequest(iq);
}

int XMPPRoster::IsOtherIMGroupName(const char* group, int& online) {
  online = 1;
  if (!group || !*group) return 0;
  static const struct {
    const char* prefix;
    const char* const* gateway;
  } kPrefixes[] = {{"QQ/", &g_gateway_qq},
                   {"MSN/", &g_gateway_msn},
                   {"yahoo/", &g_gateway_yahoo},
                   {"ICQ/", &g_gateway_icq}};
  for (const auto& p : kPrefixes) {
    if (std::strncmp(group, p.prefix, std::strlen(p.prefix)) == 0) {
      online = m_pDispatcher->GetOtherIMState(*p.gateway) == eLoggedIn ? 1 : 0;
      return 1;
    }
  }
  return 0;
}

void XMPPRoster::OnRoster(NodeHeader& header) {
  if (header.subtype != IKS_TYPE_RESULT && header.subtype != IKS_TYPE_SET) return;
  if (!IsFromService(header)) {
    ParvelLog("roster push from %s ignored", header.from.Full().c_str());
    return;
  }
  // Only the first answer to the download is the download answer: another
  // one with the same id is a push, and the roster is announced once.
  const bool download = Equals(header.id, "rosterinit") && m_bAwaitingRoster;
  iks* query = iks_first_tag(header.node);
  const bool empty = !query || !iks_first_tag(query);
  if (empty) {
    // "Nothing changed since your version": the roster comes from the cache,
    // once, for the answer to the download that just cleared the store. A
    // cache that does not load after all is asked for again in full, so the
    // session never stays without contacts.
    if (download && !LoadDB2Roster() && m_nRequestedRosterVersion != 0 && !m_bRosterAskedAgain) {
      m_bRosterAskedAgain = true;
      ParvelLog("roster cache unusable: asking for the whole roster");
      if (SendRosterRequest(0)) return;
    }
  } else {
    for (iks* item = iks_first_tag(query); item; item = iks_next_tag(item)) {
      if (!Equals(iks_name(item), "item")) continue;
      const std::string jid = ReceivedText(iks_find_attrib(item, "jid"));
      const std::string subscription = ReceivedText(iks_find_attrib(item, "subscription"));
      const std::string name = ReceivedText(iks_find_attrib(item, "name"));
      const char* fix = iks_find_attrib(item, "fixname");
      const int fixname = fix ? std::atoi(fix) : 0;
      const char* rawGroup = iks_find_cdata(item, "group");
      if (subscription == g_subscribe_remove) {
        Delete(jid);
        continue;
      }
      int online = 1;
      // A gateway's contacts wait until the gateway is logged in.
      if (IsOtherIMGroupName(rawGroup, online) && !online) continue;
      const DWORD id = Add(jid, name, ReceivedText(rawGroup), subscription, fixname);
      if (!download && m_pListener) m_pListener->OnRosterItem(jid.c_str(), id);
    }
  }
  if (download) {
    m_bAwaitingRoster = false;
    if (m_pListener) m_pListener->OnRosterLoaded();
  }
  if (!empty) {
    if (const char* version = iks_find_attrib(query, "version")) m_nRosterVersion = std::atoi(version);
    SaveRoster2DB(m_nRosterVersion);
  }
}

void XMPPRoster::OnRosterX(iks* x) {
  for (iks* item = iks_first_tag(x); item; item = iks_next_tag(item)) {
    if (!Equals(iks_name(item), "item")) continue;
    const std::string jid = ReceivedTextPercent(iks_find_attrib(item, "jid"));
    const std::string name = ReceivedTextPercent(iks_find_attrib(item, "name"));
    const std::string group = ReceivedTextPercent(iks_find_cdata(item, "group"));
    const DWORD id = Add(jid, name, group, g_subscribe_both, 0);
    if (m_pListener) m_pListener->OnRosterItem(jid.c_str(), id);
  }
}

// ---- presence ----

int XMPPRoster::PresenceHandlers(NodeHeader& header) {
  // The user's own address: the user part and the service domain, any
  // resource. A gateway contact or a room that happens to carry the same
  // number is somebody else.
  if (header.from.User() == m_pDispatcher->GetUser() && header.from.Server() == g_gateway_service)
    OnSelfPresence(header);
  else if (IsOtherIM(header.from.Partial().c_str()))
    OtherIMPresence(header);
  else
    ZaviPresence(header);
  return 1;
}

void XMPPRoster::OnSelfPresence(NodeHeader& header) {
  if (header.subtype != IKS_TYPE_UNAVAILABLE) return;
  m_pDispatcher->SetState(eDisconnected);
  if (m_pListener) {
    const std::string status = ReceivedText(iks_find_cdata(header.node, "status"));
    m_pListener->OnLoginElsewhere(status.c_str());
  }
  m_pDispatcher->Stop();
}

void XMPPRoster::OtherIMPresence(NodeHeader& header) {
  const std::string gateway = header.from.Partial();
  const std::string server = header.from.Server();
  const std::string status = ReceivedText(iks_find_cdata(header.node, "status"));
  if (header.subtype == IKS_TYPE_AVAILABLE) {
    m_pDispatcher->SetOtherIMState(gateway.c_str(), eLoggedIn);
    if (m_pListener) m_pListener->OnOtherIMOnline(server.c_str());
  } else if (header.subtype == IKS_TYPE_UNAVAILABLE) {
    m_pDispatcher->SetOtherIMState(gateway.c_str(), eDisconnected);
    DeleteOtherImItem(gateway.c_str());
    if (m_pListener) m_pListener->OnOtherIMOffline(server.c_str(), status.c_str());
  }
}

int XMPPRoster::IsDelay(NodeHeader& header) {
  return iks_find_with_attrib(header.node, "x", "xmlns", "jabber:x:delay") ? 1 : 0;
}

void XMPPRoster::ZaviPresence(NodeHeader& header) {
  iks* node = header.node;
  const bool delayed = IsDelay(header) != 0;
  const std::string status = ReceivedText(iks_find_cdata(node, "status"));
  const std::string full = header.from.Full();
  const std::string resource = header.from.Resource();

  Item* target = nullptr;
  bool inRoster = false;
  const int index = Find(header.from, 0);
  if (index >= 0) {
    target = &listItem[index];
    inRoster = true;
  } else {
    target = &listPresence[FindListPresence(header.from, 1)];
    ParvelLog(" jid %s is in listPresence", full.c_str());
  }

  bool changed = false;
  target->status = status;
  if (iks* vcard = iks_find(node, "vCard")) {
    if (const char* icon = iks_find_cdata(vcard, "ICON")) {
      const int face = std::atoi(icon);
      if (face != target->face) {
        target->face = face;
        changed = true;
      }
    }
    if (iks* sign = iks_find(vcard, "SIGN")) {
      if (const char* text = iks_cdata(iks_child(sign))) {
        std::string mood = ReceivedTextRaw(text);
        if (mood != target->mood) {
          target->mood = std::move(mood);
          changed = true;
        }
      } else if (!target->mood.empty()) {
        target->mood.clear();
        changed = true;
      }
    }
    if (const char* nickname = iks_find_cdata(vcard, "NICKNAME"); nickname && !target->fixname) {
      std::string nick = ReceivedTextRaw(nickname);
      if (nick != target->nick) {
        target->nick = std::move(nick);
        changed = true;
      }
    }
    if (iks* pic = iks_find(vcard, "PIC")) {
      if (const char* text = iks_cdata(iks_child(pic))) {
        const int pickey = std::atoi(text);
        if (target->pickey < pickey) {
          if (m_pListener) m_pListener->OnPicKey(header.from.User().c_str(), pickey, 0);
          target->pickey = pickey;
          changed = true;
        }
      }
      if (const char* ignore = iks_find_attrib(pic, "ignore")) {
        const int picignore = std::atoi(ignore);
        if (picignore != target->picignore) {
          target->picignore = picignore;
          changed = true;
        }
      }
    }
  }
  if (changed && inRoster) MarkRosterCacheChanged();

  bool locationSeen = false;
  if (iks* location = iks_find(node, "location")) {
    locationSeen = true;
    const char* x = iks_find_attrib(location, "x");
    if (x && *x) {
      target->haslocation = 1;
      target->locationx = ReceivedTextRaw(x);
    } else {
      target->haslocation = 0;
    }
    const char* y = iks_find_attrib(location, "y");
    if (y && *y) {
      target->haslocation = 1;
      target->locationy = ReceivedTextRaw(y);
    } else {
      target->haslocation = 0;
    }
    if (const char* time = iks_find_attrib(location, "time")) target->locationtime = ReceivedTextRaw(time);
    if (const char* desc = iks_find_attrib(location, "desc")) target->locationdesc = ReceivedTextRaw(desc);
  }

  if (header.subtype == IKS_TYPE_UNAVAILABLE) {
    target->jid.SetResource("");
    target->haslocation = 0;
    target->locationx.clear();
    target->locationy.clear();
    target->locationtime.clear();
    target->locationdesc.clear();
  } else if (!resource.empty()) {
    target->jid.SetResource(resource.c_str());
  }

  const int oldShow = target->show;
  target->show = header.show;

  if (m_pListener && inRoster && (oldShow != header.show || changed || locationSeen))
    m_pListener->OnPresence(full.c_str());
  if (!delayed && oldShow == IKS_SHOW_UNAVAILABLE && header.show == IKS_SHOW_AVAILABLE && m_pListener)
    m_pListener->OnContactOnline(full.c_str());
}

// ---- subscriptions ----

int XMPPRoster::S10NHandlers(NodeHeader& header) {
  iks* node = header.node;
  const std::string full = header.from.Full();
  const std::string bare = header.from.Partial();
  const std::string status = ReceivedText(iks_find_cdata(node, "status"));
  const std::string hint = ReceivedTextRaw(iks_find_cdata(node, "subscribehint"));
  const std::string answer = ReceivedTextRaw(iks_find_cdata(node, "subscribepass"));
  const bool gateway = IsOtherIM(bare.c_str()) != 0;

  switch (header.subtype) {
    case IKS_TYPE_ERROR: {
      iks* error = iks_find(node, "error");
      const char* codeText = error ? iks_find_attrib(error, "code") : nullptr;
      const int code = codeText ? std::atoi(codeText) : 500;
      const std::string text = ReceivedText(iks_find_cdata(node, "error"));
      if (!m_pListener) break;
      if (gateway && m_pDispatcher->GetOtherIMState(bare.c_str()) != eDisconnected) {
        m_pDispatcher->SetOtherIMState(bare.c_str(), eDisconnected);
        m_pListener->OnOtherIMError(header.from.Server().c_str(), code, text.c_str());
      } else if (iks_find_cdata(node, "subscribepass")) {
        m_pListener->OnSubscribeError(full.c_str(), code, text.c_str());
      } else {
        m_pListener->OnPresenceError(full.c_str(), hint.c_str());
      }
      break;
    }
    case IKS_TYPE_SUBSCRIBE:
      if (gateway)
        Subscribed(full.c_str());
      else if (m_pListener)
        m_pListener->OnSubscribeRequest(full.c_str(), status.c_str(), answer.c_str());
      break;
    case IKS_TYPE_SUBSCRIBED:
      Probe(full.c_str());
      if (m_pListener) m_pListener->OnSubscribed(full.c_str());
      break;
    case IKS_TYPE_UNSUBSCRIBE:
      if (gateway) Unsubscribed(bare.c_str());
      break;
    case IKS_TYPE_UNSUBSCRIBED:
      if (!gateway && m_pListener) m_pListener->OnUnsubscribed(full.c_str(), status.c_str());
      break;
    default:
      break;
  }
  return 1;
}

int XMPPRoster::Subscribe(const char* jid, const char* text, const char* answer) {
  const int index = Find(jid, 0);
  if (index >= 0) {
    const Item& item = listItem[index];
    if (item.subscribe == g_subscribe_to || item.subscribe == g_subscribe_both) {
      const std::string user = item.jid.User();
      m_strLastError = item.nick.empty() ? user : item.nick + "(" + user + ")";
      m_strLastError += "已经被订阅";
      return 0;
    }
  }
  return SendRequest(parvel::iks_make_s10n(IKS_TYPE_SUBSCRIBE, WireText(jid).c_str(),
                                           WireText(text).c_str(), WireText(answer).c_str()));
}

int XMPPRoster::SendPresence(const char* jid, int face, ikshowtype show, const char* status, int pic,
                             int ignore) {
  iks* presence = parvel::iks_make_pres(show, WireText(status).c_str());
  iks_insert_attrib(presence, "to", WireText(jid).c_str());
  iks_insert_attrib(presence, "id", MakeRequestId(m_pDispatcher).c_str());
  iks* vcard = iks_insert(presence, "vCard");
  iks_insert_cdata(iks_insert(vcard, "ICON"), std::to_string(face).c_str(), 0);
  iks* picNode = iks_insert(vcard, "PIC");
  iks_insert_attrib(picNode, "ignore", std::to_string(ignore).c_str());
  iks_insert_cdata(picNode, std::to_string(pic).c_str(), 0);
  return SendRequest(presence);
}

int XMPPRoster::Subscribed(const char* jid) {
  return SendRequest(parvel::iks_make_s10n(IKS_TYPE_SUBSCRIBED, WireText(jid).c_str(), nullptr, nullptr));
}
int XMPPRoster::Unsubscribe(const char* jid) {
  return SendRequest(parvel::iks_make_s10n(IKS_TYPE_UNSUBSCRIBE, WireText(jid).c_str(), nullptr, nullptr));
}
int XMPPRoster::Unsubscribed(const char* jid) {
  return SendRequest(parvel::iks_make_s10n(IKS_TYPE_UNSUBSCRIBED, WireText(jid).c_str(), nullptr, nullptr));
}
int XMPPRoster::Probe(const char* jid) {
  return SendRequest(parvel::iks_make_s10n(IKS_TYPE_PROBE, WireText(jid).c_str(), nullptr, nullptr));
}

// ---- invitation and subscription-protection answers ----

void XMPPRoster::OnInvite(NodeHeader& header) {
  iks* error = iks_find(header.node, "error");
  if (!error) return;
  const char* code = iks_find_attrib(error, "code");
  const std::string text = ReceivedTextRaw(iks_cdata(iks_child(error)));
  if (m_pListener) m_pListener->OnInviteError(text.c_str(), code ? std::atoi(code) : 0);
}

void XMPPRoster::OnSubscribeHint(NodeHeader& header) {
  if (header.subtype == IKS_TYPE_RESULT) {
    iks* query = iks_find(header.node, "query");
    const std::string hint = ReceivedTextRaw(query ? iks_find_cdata(query, "subscribehint") : nullptr);
    const std::string pass = ReceivedTextRaw(query ? iks_find_cdata(query, "subscribepass") : nullptr);
    if (m_pListener) m_pListener->OnSubscribeHint(hint.c_str(), pass.c_str());
  } else if (header.subtype == IKS_TYPE_ERROR) {
    iks* error = iks_find(header.node, "error");
    if (!error) return;
    const char* code = iks_find_attrib(error, "code");
    const std::string text = ReceivedTextRaw(iks_cdata(iks_child(error)));
    if (m_pListener) m_pListener->OnSubscribeHintError(text.c_str(), code ? std::atoi(code) : 0);
  }
}
