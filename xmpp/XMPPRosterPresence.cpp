// Presence of contacts, gateways and the user's own address, and the early
// presence records.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/NameBound.h"
#include "core/Text.h"
#include "xmpp/IksStream.h"
#include "xmpp/ParvelLog.h"
#include "xmpp/RosterPresence.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPFunctions.h"

namespace {

// Tells whether the presence carries a delay stamp, meaning it was sent earlier and is delivered
// late. ZaviPresence uses this to avoid announcing an old presence as a contact coming online.
bool IsDelay(NodeHeader& header) {
  return iks_find_with_attrib(header.node, "x", "xmlns", "jabber:x:delay") != nullptr;
}

}  // namespace

// ---- early presence records ----

std::string RosterPresence::BareKey(const CJabberID& jid) {
  // User and server as they are compared; no address text holds a zero byte.
  std::string key = jid.User();
  // The separator keeps different addresses apart: user "ab" on server "c" and user "a" on server
  // "bc" would otherwise both become "abc".
  key += '\0';
  key += jid.Server();
  return key;
}

// Finds the record by its address, not by its content. m_byBare stores such addresses, so
// listPresence has to leave the other records where they are in memory when one is added or
// erased.
int RosterPresence::PositionOf(const Item* record) const {
  // The records looked up are mostly the recent ones, at the end.
  for (int i = listPresence.size() - 1; i >= 0; --i)
    if (&listPresence[i] == record) return i;
  return -1;
}

void RosterPresence::EraseRecord(int index) {
  // The map entry goes first, because its key is computed from the record that the next line
  // destroys.
  m_byBare.erase(BareKey(listPresence[index].jid));
  listPresence.erase(index);
}

// Returns the position of the record for this user and server, ignoring the resource. With create
// set, a missing record is appended and its position is the last one; otherwise the result is -1.
int RosterPresence::FindRecord(const CJabberID& jid, int create) {
  std::string key = BareKey(jid);
  if (const auto it = m_byBare.find(key); it != m_byBare.end()) return PositionOf(it->second);
  if (!create) return -1;
  // At the limit the front record makes room. HeardFrom moves each sender to the end, so the front
  // one is the one not heard from for the longest time.
  if (listPresence.size() >= kMaxEarlyRecords) EraseRecord(0);
  Item record;
  record.jid = jid;
  m_byBare.emplace(std::move(key), &listPresence.push_back(std::move(record)));
  return listPresence.size() - 1;
}

RosterPresence::Item& RosterPresence::HeardFrom(const CJabberID& jid) {
  const int index = FindRecord(jid, 1);
  const int last = listPresence.size() - 1;
  // Moving the record to the back gives it a new address, so the map entry must be pointed at it
  // again. One record is erased and one added, so last still names the final position. With three
  // records and index 0, the old 1 and 2 become 0 and 1, and the moved one is 2.
  if (index != last) {
    Item record = std::move(listPresence[index]);
    listPresence.erase(index);
    m_byBare[BareKey(record.jid)] = &listPresence.push_back(std::move(record));
  }
  return listPresence[last];
}

void RosterPresence::DeleteRecord(const CJabberID& jid) {
  const auto it = m_byBare.find(BareKey(jid));
  if (it == m_byBare.end()) return;
  // The position is read through the map entry, so it has to be taken before that entry is erased.
  const int index = PositionOf(it->second);
  m_byBare.erase(it);
  if (index >= 0) listPresence.erase(index);
}

// Drops the contacts and early records whose server part equals the domain, ignoring case. Both
// loops run backwards, so erasing an element doesn't shift those still to be visited.
void RosterPresence::RemoveGateway(const char* gateway) {
  const char* domain = gateway ? gateway : "";
  for (int i = m_store.Size() - 1; i >= 0; --i) {
    if (strcasecmp(m_store[i].jid.Server().c_str(), domain) != 0) continue;
    if (XMPPRosterListener* listener = m_link.Listener()) {
      // The listener may look at the store: the item is still in place.
      const Item* item = &m_store[i];
      const std::string full = item->jid.Full();
      listener->OnOtherIMItemRemoved(full.c_str(), item->data);
      // The listener may have changed the store during the call. If another item, or none, now
      // stands at this position, erasing it would remove the wrong contact.
      if (m_store.At(i) != item) continue;
    }
    m_store.Erase(i);
  }
  // Early records are dropped without telling the listener.
  for (int i = listPresence.size() - 1; i >= 0; --i)
    if (strcasecmp(listPresence[i].jid.Server().c_str(), domain) == 0) EraseRecord(i);
}

// ---- presence ----

int RosterPresence::Handle(NodeHeader& header) {
  // The user's own address: the user part and the service domain, any
  // resource. A gateway contact or a room that happens to carry the same
  // number is somebody else.
  if (header.from.User() == m_link.Channel()->GetUser() && header.from.Server() == g_gateway_service)
    OnSelfPresence(header);
  else if (IsOtherIM(header.from.Partial().c_str()))
    OtherIMPresence(header);
  else
    ZaviPresence(header);
  return 1;
}

void RosterPresence::OnSelfPresence(NodeHeader& header) {
  // Only an unavailable presence from the own address has an effect: it is taken as a login
  // elsewhere and ends this session.
  if (header.subtype != IKS_TYPE_UNAVAILABLE) return;
  XMPPChannel* channel = m_link.Channel();
  // The state changes before the listener is called, so the host already sees a disconnected
  // channel. Stop comes last, after the listener has received the status text.
  channel->SetState(eDisconnected);
  if (XMPPRosterListener* listener = m_link.Listener()) {
    const std::string status = ReceivedText(iks_find_cdata(header.node, "status"));
    listener->OnLoginElsewhere(status.c_str());
  }
  channel->Stop();
}

void RosterPresence::OtherIMPresence(NodeHeader& header) {
  const std::string gateway = header.from.Partial();
  const std::string server = header.from.Server();
  const std::string status = ReceivedText(iks_find_cdata(header.node, "status"));
  XMPPChannel* channel = m_link.Channel();
  if (header.subtype == IKS_TYPE_AVAILABLE) {
    channel->SetOtherIMState(gateway.c_str(), eLoggedIn);
    if (XMPPRosterListener* listener = m_link.Listener()) listener->OnOtherIMOnline(server.c_str());
  } else if (header.subtype == IKS_TYPE_UNAVAILABLE) {
    // On going offline the state is set first, then the gateway's contacts are removed one by one,
    // and only then is the gateway itself reported offline. Subtypes other than available and
    // unavailable change nothing.
    channel->SetOtherIMState(gateway.c_str(), eDisconnected);
    RemoveGateway(gateway.c_str());
    if (XMPPRosterListener* listener = m_link.Listener())
      listener->OnOtherIMOffline(server.c_str(), status.c_str());
  }
}

// Updates either the roster item or, for a sender not in the roster, an early record with the same
// fields. Both take the same path, but only roster items mark the cache and trigger OnPresence.
void RosterPresence::ZaviPresence(NodeHeader& header) {
  iks* node = header.node;
  const bool delayed = IsDelay(header);
  const std::string status = ReceivedText(iks_find_cdata(node, "status"));
  const std::string full = header.from.Full();
  const std::string resource = header.from.Resource();

  Item* target = nullptr;
  bool inRoster = false;
  const int index = m_store.Find(header.from, 0);
  if (index >= 0) {
    target = &m_store[index];
    inRoster = true;
  } else {
    target = &HeardFrom(header.from);
    ParvelLog(" jid %s is in listPresence", full.c_str());
  }

  // Set only by the vCard fields below: face, mood, nick, picture key and ignore flag. Status and
  // location are stored without setting it.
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
    // An absent signature keeps the stored mood, while one that is present but empty clears it.
    if (iks* sign = iks_find(vcard, "SIGN")) {
      if (const char* text = iks_cdata(iks_child(sign))) {
        // Within the bound of signatures; what lies beyond is never converted.
        std::string mood = ReceivedTextHead(text, kSignMaxChars);
        if (mood != target->mood) {
          target->mood = std::move(mood);
          changed = true;
        }
      } else if (!target->mood.empty()) {
        target->mood.clear();
        changed = true;
      }
    }
    // A contact whose fixname is set keeps its stored name, whatever nickname the presence
    // carries.
    if (const char* nickname = iks_find_cdata(vcard, "NICKNAME"); nickname && !target->fixname) {
      // Within the one bound of names, as the roster's name is: a name
      // that came whole with the roster stays whole at the next presence.
      // What lies beyond the bound is never converted.
      std::string nick = ReceivedTextHead(nickname, kNameMaxChars);
      if (nick != target->nick) {
        target->ReplaceNick(std::move(nick));
        changed = true;
      }
    }
    if (iks* pic = iks_find(vcard, "PIC")) {
      if (const char* text = iks_cdata(iks_child(pic))) {
        const int pickey = std::atoi(text);
        // The picture key only moves upwards: with 5 stored, an incoming 5 or 3 is ignored and 6
        // is taken. The listener is called before the new key is stored, and also for senders
        // outside the roster.
        if (target->pickey < pickey) {
          if (XMPPRosterListener* listener = m_link.Listener())
            listener->OnPicKey(header.from.User().c_str(), pickey, 0);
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
  // This comes before the location is read, so a presence that brings only a new position doesn't
  // mark the cache.
  if (changed && inRoster) m_cache.MarkChanged();

  // The mere presence of a location element is enough for a later OnPresence, even if its values
  // are the same as before.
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
    // Time and description are replaced only when their attributes are there; otherwise the
    // earlier texts stay.
    if (const char* time = iks_find_attrib(location, "time")) target->locationtime = ReceivedTextRaw(time);
    if (const char* desc = iks_find_attrib(location, "desc")) target->locationdesc = ReceivedTextRaw(desc);
  }

  // Going offline wipes the location, including one read from this same stanza just above.
  // Changing the resource doesn't disturb the early records' map, since its keys hold only user
  // and server.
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

  // The previous show value is kept because both notifications below depend on the transition.
  const int oldShow = target->show;
  target->show = header.show;

  XMPPRosterListener* listener = m_link.Listener();
  if (listener && inRoster && (oldShow != header.show || changed || locationSeen))
    listener->OnPresence(full.c_str());
  // Announces only the direct step from unavailable to available; a contact that appears as away
  // is not announced here. Unlike OnPresence, this doesn't require the sender to be in the roster.
  if (!delayed && oldShow == IKS_SHOW_UNAVAILABLE && header.show == IKS_SHOW_AVAILABLE && listener)
    listener->OnContactOnline(full.c_str());
}

// Sends a presence to one address, with the face and picture data in the vCard fields that
// ZaviPresence reads on the receiving side.
int RosterPresence::Send(const char* jid, int face, ikshowtype show, const char* status, int pic, int ignore) {
  iks* presence = parvel::iks_make_pres(show, WireText(status).c_str());
  iks_insert_attrib(presence, "to", WireText(jid).c_str());
  iks_insert_attrib(presence, "id", MakeRequestId(m_link.Channel()).c_str());
  iks* vcard = iks_insert(presence, "vCard");
  // A length of 0 makes iksemel measure the text itself. It copies the text into the stanza's
  // memory, so the temporary string may go away after the call.
  iks_insert_cdata(iks_insert(vcard, "ICON"), std::to_string(face).c_str(), 0);
  iks* picNode = iks_insert(vcard, "PIC");
  iks_insert_attrib(picNode, "ignore", std::to_string(ignore).c_str());
  iks_insert_cdata(picNode, std::to_string(pic).c_str(), 0);
  return m_link.Send(presence);
}
