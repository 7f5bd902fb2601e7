// The subscription handshake, and the invitation and subscription-protection
// answers.
#include <cstdlib>
#include <cstring>

#include "xmpp/IksStream.h"
#include "xmpp/RosterSubscriptions.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPFunctions.h"

// Turns incoming subscription presences and subscription errors into listener calls or automatic
// replies, and builds the outgoing subscription stanzas. Requests from gateway addresses are
// answered here without asking the listener, while those from other contacts are passed on to it.
// Outgoing stanzas go through m_link.Send, whose result is returned to the caller. Answers about
// invitations and subscription hints only feed the listener, so they have no effect without one.
int RosterSubscriptions::Handle(NodeHeader& header) {
  iks* node = header.node;
  const std::string full = header.from.Full();
  const std::string bare = header.from.Partial();
  const std::string status = ReceivedText(iks_find_cdata(node, "status"));
  const std::string hint = ReceivedTextRaw(iks_find_cdata(node, "subscribehint"));
  const std::string answer = ReceivedTextRaw(iks_find_cdata(node, "subscribepass"));
  const bool gateway = IsOtherIM(bare.c_str()) != 0;
  XMPPRosterListener* listener = m_link.Listener();
  XMPPChannel* channel = m_link.Channel();

  switch (header.subtype) {
    case IKS_TYPE_ERROR: {
      iks* error = iks_find(node, "error");
      const char* codeText = error ? iks_find_attrib(error, "code") : nullptr;
      // An error with no code attribute counts as 500; a code that is not a number becomes 0
      // through atoi.
      const int code = codeText ? std::atoi(codeText) : 500;
      const std::string text = ReceivedText(iks_find_cdata(node, "error"));
      if (!listener) break;
      // The state changes before the listener is told, so a further error from the same gateway
      // finds it disconnected and takes one of the branches below.
      if (gateway && channel->GetOtherIMState(bare.c_str()) != eDisconnected) {
        channel->SetOtherIMState(bare.c_str(), eDisconnected);
        listener->OnOtherIMError(header.from.Server().c_str(), code, text.c_str());
      } else if (iks_find_cdata(node, "subscribepass")) {
        listener->OnSubscribeError(full.c_str(), code, text.c_str());
      } else {
        listener->OnPresenceError(full.c_str(), hint.c_str());
      }
      break;
    }
    case IKS_TYPE_SUBSCRIBE:
      if (gateway)
        Subscribed(full.c_str());
      else if (listener)
        listener->OnSubscribeRequest(full.c_str(), status.c_str(), answer.c_str());
      break;
    case IKS_TYPE_SUBSCRIBED:
      // The probe asks for the contact's current presence, now that the subscription is granted.
      Probe(full.c_str());
      // The listener is fetched again because the pointer taken at the top may be out of date once
      // Probe has sent.
      if (XMPPRosterListener* now = m_link.Listener()) now->OnSubscribed(full.c_str());
      break;
    case IKS_TYPE_UNSUBSCRIBE:
      // An unsubscribe from an ordinary contact gets neither a reply nor a callback.
      if (gateway) Unsubscribed(bare.c_str());
      break;
    case IKS_TYPE_UNSUBSCRIBED:
      if (!gateway && listener) listener->OnUnsubscribed(full.c_str(), status.c_str());
      break;
    default:
      break;
  }
  return 1;
}

int RosterSubscriptions::Subscribe(const char* jid, const char* text, const char* answer) {
  // A null jid is looked up as an empty address.
  const int index = m_store.Find(CJabberID(jid ? jid : ""), 0);
  if (index >= 0) {
    const XMPPRosterItem& item = m_store[index];
    // Only "to" and "both" mean we already receive this contact's presence; with any other value
    // the request is still sent.
    if (item.subscribe == g_subscribe_to || item.subscribe == g_subscribe_both) {
      const std::string user = item.jid.User();
      // With nick "Li" and user "1001" the message starts "Li(1001)"; with an empty nick it starts
      // "1001".
      std::string error = item.nick.empty() ? user : item.nick + "(" + user + ")";
      error += "已经被订阅";
      m_link.SetLastError(std::move(error));
      return 0;
    }
  }
  return m_link.Send(parvel::iks_make_s10n(IKS_TYPE_SUBSCRIBE, WireText(jid).c_str(), WireText(text).c_str(),
                                           WireText(answer).c_str()));
}

int RosterSubscriptions::Subscribed(const char* jid) {
  return m_link.Send(parvel::iks_make_s10n(IKS_TYPE_SUBSCRIBED, WireText(jid).c_str(), nullptr, nullptr));
}
int RosterSubscriptions::Unsubscribe(const char* jid) {
  return m_link.Send(parvel::iks_make_s10n(IKS_TYPE_UNSUBSCRIBE, WireText(jid).c_str(), nullptr, nullptr));
}
int RosterSubscriptions::Unsubscribed(const char* jid) {
  return m_link.Send(parvel::iks_make_s10n(IKS_TYPE_UNSUBSCRIBED, WireText(jid).c_str(), nullptr, nullptr));
}
int RosterSubscriptions::Probe(const char* jid) {
  return m_link.Send(parvel::iks_make_s10n(IKS_TYPE_PROBE, WireText(jid).c_str(), nullptr, nullptr));
}

void RosterSubscriptions::OnInvite(NodeHeader& header) {
  iks* error = iks_find(header.node, "error");
  // Without an error child there is nothing to report, so a successful invitation passes silently.
  if (!error) return;
  const char* code = iks_find_attrib(error, "code");
  const std::string text = ReceivedTextRaw(iks_cdata(iks_child(error)));
  // A missing code is reported as 0 here, not as the 500 that Handle uses.
  if (XMPPRosterListener* listener = m_link.Listener()) listener->OnInviteError(text.c_str(), code ? std::atoi(code) : 0);
}

void RosterSubscriptions::OnSubscribeHint(NodeHeader& header) {
  XMPPRosterListener* listener = m_link.Listener();
  if (header.subtype == IKS_TYPE_RESULT) {
    iks* query = iks_find(header.node, "query");
    // A result without a query still reaches the listener, with both texts made from null.
    const std::string hint = ReceivedTextRaw(query ? iks_find_cdata(query, "subscribehint") : nullptr);
    const std::string pass = ReceivedTextRaw(query ? iks_find_cdata(query, "subscribepass") : nullptr);
    if (listener) listener->OnSubscribeHint(hint.c_str(), pass.c_str());
  } else if (header.subtype == IKS_TYPE_ERROR) {
    iks* error = iks_find(header.node, "error");
    // An error stanza lacking its error child is dropped without a callback.
    if (!error) return;
    const char* code = iks_find_attrib(error, "code");
    const std::string text = ReceivedTextRaw(iks_cdata(iks_child(error)));
    if (listener) listener->OnSubscribeHintError(text.c_str(), code ? std::atoi(code) : 0);
  }
}
