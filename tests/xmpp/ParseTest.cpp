// Classification of received stanzas and their routing to the stores.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/xmpp/NullRosterListener.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPClient.h"

namespace {

using xmpptest::Xml;

// Stores that record what reaches them and consume as the test says.
struct Recorder {
  std::vector<std::string> calls;
  std::vector<NodeHeader> headers;
  // The header is copied by value, but its node, id and ns pointers lead into a stanza tree that
  // does not outlive the call to Parse. They are cleared in the stored copy so that a test cannot
  // follow them later, while the caller's header stays intact for the next handler in line.
  void Add(const char* what, NodeHeader& h) {
    calls.push_back(what);
    headers.push_back(h);
    headers.back().node = nullptr;  // freed after Parse
    headers.back().id = headers.back().ns = nullptr;
  }
};

// The r pointer has no initial value and must be set before a stanza is routed; ProbeClient's
// constructor does that. The consume value becomes the handler's return value: 0 leaves the stanza
// for the roster, nonzero ends its route here.
struct CommunityStub : CommunityStanzaTarget {
  Recorder* r;
  int consume = 0;
  int IqHandlers(NodeHeader& h) override { r->Add("community.iq", h); return consume; }
};

// One consume value answers for all four handlers, so a test case sets it once whatever kind of
// stanza it sends. The recorded name tells which handler was chosen.
struct RoomStub : ChatRoomStanzaTarget {
  Recorder* r;
  int consume = 0;
  int IqHandlers(NodeHeader& h) override { r->Add("room.iq", h); return consume; }
  int PresenceHandlers(NodeHeader& h) override { r->Add("room.presence", h); return consume; }
  int S10NHandlers(NodeHeader& h) override { r->Add("room.s10n", h); return consume; }
  int MessageHandlers(NodeHeader& h) override { r->Add("room.message", h); return consume; }
};

// There is no consume switch here because the roster comes last in every route the tests expect,
// so its answer has nothing left to decide.
struct RosterStub : RosterStanzaTarget {
  Recorder* r;
  int IqHandlers(NodeHeader& h) override { r->Add("roster.iq", h); return 1; }
  int PresenceHandlers(NodeHeader& h) override { r->Add("roster.presence", h); return 1; }
  int S10NHandlers(NodeHeader& h) override { r->Add("roster.s10n", h); return 1; }
  int MessageHandlers(NodeHeader& h) override { r->Add("roster.message", h); return 1; }
  int ErrorHandlers(NodeHeader& h) override { r->Add("roster.error", h); return 1; }
};

// The facade with its stores replaced by the stubs; also exposes GetHeader.
class ProbeClient : public CXMPPClient {
 public:
  // The stubs share one Recorder, so calls holds the order across all three stores, for example
  // community.iq followed by roster.iq. The members already exist when this body runs, so their
  // addresses can be handed to the base class.
  ProbeClient() {
    community.r = room.r = roster.r = &rec;
    SetStanzaTargets(&community, &room, &roster);
  }
  // Runs GetHeader alone, without routing, so nothing is recorded. The returned header has null
  // node, id and ns because the tree is deleted before returning; callers get those two texts
  // through the optional string arguments, where "(null)" stands for a missing value. The type
  // fields and the sender address remain usable afterwards.
  NodeHeader Header(const std::string& xml, std::string* ns = nullptr, std::string* id = nullptr) {
    iks* x = Xml(xml);
    NodeHeader h;
    InitHeader(h);
    GetHeader(x, h);
    // Both texts have to be copied before iks_delete below, since the header only points into the
    // tree.
    if (ns) *ns = h.ns ? h.ns : "(null)";
    if (id) *id = h.id ? h.id : "(null)";
    h.node = nullptr;
    h.id = h.ns = nullptr;
    iks_delete(x);
    return h;
  }
  Recorder rec;
  CommunityStub community;
  RoomStub room;
  RosterStub roster;
};

// A stanza from an address with a part past the protocol's 1,023 bytes
// names nobody to answer: it is not handled at all; the longest routable
// parts are.
TEST(ParseHeader, AnAddressNoServerCanRouteIsNotTaken) {
  const std::string part(1023, 'n');
  // Each part is measured on its own, so a whole address may be longer than 1,023 bytes. In the
  // last row the resource is 1,019 bytes plus the 4 of "@x/y", exactly 1,023, which holds only if
  // the address is split at its first slash. Splitting at the last at sign would give a user part
  // of 1,029 bytes and a refusal.
  const struct Case {
    const char* why;
    std::string from;
    bool taken;
  } cases[] = {
      {"the longest resource", "teahouse@conference.mur/" + part, true},
      {"a resource one byte longer", "teahouse@conference.mur/" + part + "n", false},
      {"a resource of a megabyte", "teahouse@conference.mur/" + std::string(1 << 20, 'n'), false},
      {"the longest user part", part + "@mur/win", true},
      {"a user part one byte longer", part + "n@mur/win", false},
      {"the longest domain", part, true},
      {"a domain one byte longer", "u@" + part + "n", false},
      {"an at sign in the resource", "10002@mur/" + part.substr(4) + "@x/y", true},
  };
  // The address check is tested directly and then through Parse, so the two cannot drift apart.
  // The stubs consume nothing here, so an accepted message reaches at least the roster, and an
  // empty call list means it was dropped before routing. Parse takes the node over, which is why
  // it is not deleted here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(IsRoutableAddress(c.from.c_str()), c.taken);
    ProbeClient client;
    client.Parse(Xml("<message type='chat' from='" + c.from + "'><body>hi</body></message>"));
    EXPECT_EQ(!client.rec.calls.empty(), c.taken);
  }
}

// Presence splits in two: no type, unavailable and probe stay presence, while other types, even
// error or an unknown one, count as subscription. Type names are case-sensitive, as the
// 'Unavailable' row shows. Only available presence reads show, and an unknown value such as busy
// falls back to available. For an iq, ns comes from the first child element that has an xmlns:
// text and the bare a are skipped, giving ns:b rather than ns:c. A message's child namespace is
// not reported.
TEST(ParseHeader, ClassificationTable) {
  struct Case {
    const char* xml;
    int type, subtype, show;
    const char* ns;
  } cases[] = {
      {"<presence/>", eNodePresence, IKS_TYPE_AVAILABLE, IKS_SHOW_AVAILABLE, "(null)"},
      {"<presence><show>xa</show></presence>", eNodePresence, IKS_TYPE_AVAILABLE, IKS_SHOW_XA, "(null)"},
      {"<presence><show>chat</show></presence>", eNodePresence, IKS_TYPE_AVAILABLE, IKS_SHOW_CHAT, "(null)"},
      {"<presence><show>away</show></presence>", eNodePresence, IKS_TYPE_AVAILABLE, IKS_SHOW_AWAY, "(null)"},
      {"<presence><show>dnd</show></presence>", eNodePresence, IKS_TYPE_AVAILABLE, IKS_SHOW_DND, "(null)"},
      {"<presence><show>busy</show></presence>", eNodePresence, IKS_TYPE_AVAILABLE, IKS_SHOW_AVAILABLE, "(null)"},
      {"<presence type='unavailable'><show>xa</show></presence>", eNodePresence, IKS_TYPE_UNAVAILABLE, 0, "(null)"},
      {"<presence type='probe'/>", eNodePresence, IKS_TYPE_PROBE, 0, "(null)"},
      {"<presence type='subscribe'/>", eNodeSubscription, IKS_TYPE_SUBSCRIBE, 0, "(null)"},
      {"<presence type='subscribed'/>", eNodeSubscription, IKS_TYPE_SUBSCRIBED, 0, "(null)"},
      {"<presence type='unsubscribe'/>", eNodeSubscription, IKS_TYPE_UNSUBSCRIBE, 0, "(null)"},
      {"<presence type='unsubscribed'/>", eNodeSubscription, IKS_TYPE_UNSUBSCRIBED, 0, "(null)"},
      {"<presence type='error'/>", eNodeSubscription, IKS_TYPE_ERROR, 0, "(null)"},
      {"<presence type='Unavailable'/>", eNodeSubscription, IKS_TYPE_NONE, 0, "(null)"},
      {"<iq type='get'><query xmlns='jabber:iq:roster'/></iq>", eNodeIq, IKS_TYPE_GET, 0, "jabber:iq:roster"},
      {"<iq type='set'/>", eNodeIq, IKS_TYPE_SET, 0, "(null)"},
      {"<iq type='result'>text<a/><b xmlns='ns:b'/><c xmlns='ns:c'/></iq>", eNodeIq, IKS_TYPE_RESULT, 0, "ns:b"},
      {"<iq type='error'><query xmlns='q'/></iq>", eNodeIq, IKS_TYPE_ERROR, 0, "q"},
      {"<iq type='other'/>", eNodeIq, IKS_TYPE_NONE, 0, "(null)"},
      {"<message/>", eNodeMessage, IKS_TYPE_NONE, 0, "(null)"},
      {"<message type='chat'/>", eNodeMessage, IKS_TYPE_CHAT, 0, "(null)"},
      {"<message type='groupchat'/>", eNodeMessage, IKS_TYPE_GROUPCHAT, 0, "(null)"},
      {"<message type='headline'/>", eNodeMessage, IKS_TYPE_HEADLINE, 0, "(null)"},
      {"<message type='error'/>", eNodeMessage, IKS_TYPE_ERROR, 0, "(null)"},
      {"<message type='normal'><x xmlns='a'/></message>", eNodeMessage, IKS_TYPE_NONE, 0, "(null)"},
      {"<error type='sessionout'/>", eNodeError, IKS_TYPE_NONE, 0, "(null)"},
      {"<stream:features/>", eNodeNone, IKS_TYPE_NONE, 0, "(null)"},
  };
  // One client can serve every row because Header starts each time from a freshly initialised
  // NodeHeader, so no value carries over from the row before.
  ProbeClient client;
  for (const auto& c : cases) {
    std::string ns;
    NodeHeader h = client.Header(c.xml, &ns);
    EXPECT_EQ(h.type, c.type) << c.xml;
    EXPECT_EQ(h.subtype, c.subtype) << c.xml;
    EXPECT_EQ(h.show, c.show) << c.xml;
    EXPECT_EQ(ns, c.ns) << c.xml;
  }
}

TEST(ParseHeader, SenderAndIdAreRead) {
  ProbeClient client;
  std::string id;
  // The sender is converted to GBK and its entities decoded; the id stays as
  // received.
  NodeHeader h = client.Header(xmpptest::U8(
      u8"<message from='\u5f20&amp;\u4e09@mur/\u624b\u673a' id='Murmora7'/>"), nullptr, &id);
  // The input is written with Unicode escapes as UTF-8, while the expected names are plain
  // literals. The comparison therefore holds only if those literals are GBK bytes in the built
  // program, so the encoding of this source matters.
  EXPECT_EQ(h.from.User(), "张&三");
  EXPECT_EQ(h.from.Server(), "mur");
  EXPECT_EQ(h.from.Resource(), "手机");
  EXPECT_EQ(id, "Murmora7");
  // A missing sender gives an empty address, whereas a missing id stays a null pointer, so code
  // that reads the id has to check it first.
  h = client.Header("<message/>", nullptr, &id);
  EXPECT_TRUE(h.from.IsEmpty());
  EXPECT_EQ(id, "(null)");
}

// The domain must match exactly: msn.mur and mur.example both contain mur yet go straight to the
// roster. In several rows a stub that should not be asked is set to consume, so a wrong detour
// would change the list. A presence of type error is routed as a subscription, hence room.s10n.
TEST(ParseRouting, Table) {
  struct Case {
    const char* xml;
    int communityConsumes, roomConsumes;
    std::vector<std::string> calls;
  } cases[] = {
      // iq: the service domain first offers it to the directory, the
      // chat-room domain to the rooms; whatever is left goes to the roster.
      {"<iq type='result' from='mur'/>", 1, 0, {"community.iq"}},
      {"<iq type='result' from='mur'/>", 0, 1, {"community.iq", "roster.iq"}},
      {"<iq type='result' from='10002@mur/win'/>", 0, 0, {"community.iq", "roster.iq"}},
      {"<iq type='result' from='r1@conference.mur'/>", 1, 1, {"room.iq"}},
      {"<iq type='error' from='r1@conference.mur/nick'/>", 0, 0, {"room.iq", "roster.iq"}},
      {"<iq type='result' from='msn.mur'/>", 1, 1, {"roster.iq"}},
      {"<iq type='result'/>", 1, 1, {"roster.iq"}},
      {"<iq type='result' from='mur.example'/>", 1, 1, {"roster.iq"}},
      // presence, message and subscription: only the chat-room domain goes
      // to the rooms first.
      {"<presence from='r1@conference.mur/n'/>", 0, 1, {"room.presence"}},
      {"<presence from='r1@conference.mur/n'/>", 0, 0, {"room.presence", "roster.presence"}},
      {"<presence from='10002@mur/win'/>", 1, 1, {"roster.presence"}},
      {"<presence type='error' from='r1@conference.mur/n'/>", 0, 1, {"room.s10n"}},
      {"<presence type='subscribe' from='r1@conference.mur'/>", 0, 0, {"room.s10n", "roster.s10n"}},
      {"<presence type='subscribe' from='10002@mur'/>", 1, 1, {"roster.s10n"}},
      {"<message type='groupchat' from='r1@conference.mur/n'/>", 0, 0, {"room.message", "roster.message"}},
      {"<message type='error' from='r1@conference.mur'/>", 0, 1, {"room.message"}},
      {"<message from='mur'/>", 1, 1, {"roster.message"}},
      // errors always go to the roster.
      {"<error from='r1@conference.mur'/>", 1, 1, {"roster.error"}},
      {"<error from='mur'/>", 1, 1, {"roster.error"}},
      // other elements reach nobody.
      {"<features from='mur'/>", 1, 1, {}},
  };
  for (const auto& c : cases) {
    // A new client for each row keeps calls from piling up. Comparing the whole list checks the
    // order and also that no other store was asked.
    ProbeClient client;
    client.community.consume = c.communityConsumes;
    client.room.consume = c.roomConsumes;
    client.Parse(Xml(c.xml));
    EXPECT_EQ(client.rec.calls, c.calls) << c.xml;
  }
}

TEST(ParseRouting, NullNodeDoesNothing) {
  ProbeClient client;
  client.Parse(nullptr);
  EXPECT_TRUE(client.rec.calls.empty());
}

// The real room store's consumption decides what the roster sees.
TEST(ChatRoomConsumption, Table) {
  struct Case {
    const char* xml;
    int consumed;
  } cases[] = {
      {"<iq type='error' from='r@conference.mur'><error code='403'/></iq>", 1},
      {"<iq type='result' id='GetRoomSetting' from='r@conference.mur'/>", 1},
      {"<iq type='set' id='SetRoomSetting' from='r@conference.mur'/>", 1},
      {"<iq type='result' from='conference.mur'><query xmlns='jabber:iq:browse'/></iq>", 1},
      {"<iq type='result' from='conference.mur'><query xmlns='http://jabber.org/protocol/disco#items'/></iq>", 1},
      {"<iq type='result' from='r@conference.mur'><query xmlns='http://jabber.org/protocol/muc#admin'/></iq>", 1},
      {"<iq type='result' from='r@conference.mur'><query xmlns='vcard-temp'/></iq>", 0},
      {"<presence from='r@conference.mur/n'><x xmlns='http://jabber.org/protocol/muc#user'/></presence>", 1},
      {"<presence from='r@conference.mur/n'><x xmlns='http://jabber.org/protocol/muc'/></presence>", 0},
      {"<presence type='error' from='r@conference.mur/n'/>", 1},
      {"<presence type='unsubscribed' from='r@conference.mur'/>", 1},
      {"<message type='error' from='r@conference.mur'/>", 1},
      {"<message type='groupchat' from='r@conference.mur/n'><body>hi</body></message>", 0},
  };
  xmpptest::FakeChannel channel;
  XMPPChatRoom rooms(&channel);
  ProbeClient parser;  // for GetHeader only
  for (const auto& c : cases) {
    iks* x = Xml(c.xml);
    // Header parses its own copy of the text and returns null pointers, so node, id and ns are
    // filled in again from x, which lives until the end of the loop body.
    NodeHeader h = parser.Header(c.xml);
    h.node = x;
    h.id = iks_find_attrib(x, "id");
    // Repeats the rule of the first child with an xmlns, but for every kind of stanza. GetHeader
    // leaves ns null for a message, so these headers can carry a namespace that routed ones would
    // not.
    for (iks* child = iks_first_tag(x); child && !h.ns; child = iks_next_tag(child))
      h.ns = iks_find_attrib(child, "xmlns");
    int consumed = 0;
    switch (h.type) {
      case eNodeIq: consumed = rooms.IqHandlers(h); break;
      case eNodePresence: consumed = rooms.PresenceHandlers(h); break;
      case eNodeSubscription: consumed = rooms.S10NHandlers(h); break;
      case eNodeMessage: consumed = rooms.MessageHandlers(h); break;
    }
    // Only zero against nonzero counts, so a handler may return any nonzero value for consumed.
    EXPECT_EQ(consumed != 0, c.consumed != 0) << c.xml;
    iks_delete(x);
  }
}

// The login answer moves the state; without a listener nothing happens.
struct LoginListener : xmpptest::NullRosterListener {
  int logins = 0;
  std::vector<std::string> errors;
  void OnLogin() override { ++logins; }
  // Joins the three arguments into one string, such as "403|locked|138". A null mobile is written
  // as "null" because appending a null pointer to a std::string is undefined; text gets no such
  // check and must not be null.
  void OnLoginError(int code, const char* text, const char* mobile) override {
    errors.push_back(std::to_string(code) + "|" + text + "|" + (mobile ? mobile : "null"));
  }
};

// An answer counts as the login's by the id auth or by a jabber:iq:auth query, and a success moves
// the state only from eConnecting, so a repeated one does not report a second login. For errors,
// accessdenied without a code is reported as 401, and a missing error element as code 0 with empty
// text. The doubly escaped ampersand loses just one level of escaping.
TEST(RosterLoginAnswer, MovesTheStateAndTellsTheListener) {
  struct Case {
    const char* xml;
    ConnectState before, after;
    int logins;
    const char* error;
  } cases[] = {
      {"<iq type='result' id='auth'/>", eConnecting, eLoggedIn, 1, nullptr},
      {"<iq type='result' id='x'><query xmlns='jabber:iq:auth'/></iq>", eConnecting, eLoggedIn, 1, nullptr},
      {"<iq type='result' id='auth'/>", eLoggedIn, eLoggedIn, 0, nullptr},  // already logged in
      {"<iq type='error' id='auth'><error code='401'>Unauthorized</error></iq>", eConnecting, eDisconnected, 0,
       "401|Unauthorized|null"},
      {"<iq type='error' id='auth'><error type='accessdenied'>no &amp;amp; no</error></iq>", eConnecting,
       eDisconnected, 0, "401|no &amp; no|null"},
      {"<iq type='error' id='auth'><error code='403'>locked</error><validate mobile='138'/></iq>", eConnecting,
       eDisconnected, 0, "403|locked|138"},
      {"<iq type='error' id='auth'/>", eConnecting, eDisconnected, 0, "0||null"},
  };
  for (const auto& c : cases) {
    // The channel holds the connection state that the roster reads and changes, so it is set
    // before the answer is handled. Channel, roster and listener are new for each row, which makes
    // the login count a count for that row alone.
    xmpptest::FakeChannel channel;
    channel.state = c.before;
    XMPPRoster roster(&channel);
    LoginListener listener;
    roster.SetListener(&listener);
    ProbeClient parser;
    iks* x = Xml(c.xml);
    NodeHeader h = parser.Header(c.xml);
    h.node = x;
    h.id = iks_find_attrib(x, "id");
    // Both id and ns point into x, so x may be deleted only after IqHandlers has returned.
    if (iks* q = iks_find(x, "query")) h.ns = iks_find_attrib(q, "xmlns");
    roster.IqHandlers(h);
    EXPECT_EQ(channel.state, c.after) << c.xml;
    EXPECT_EQ(listener.logins, c.logins) << c.xml;
    if (c.error)
      EXPECT_EQ(listener.errors, std::vector<std::string>{c.error}) << c.xml;
    else
      EXPECT_TRUE(listener.errors.empty()) << c.xml;
    iks_delete(x);
  }
  // Without a listener the answer changes nothing.
  xmpptest::FakeChannel channel;
  // The same answer that logs in with a listener is used here, so the missing listener is the only
  // difference and the state must stay eConnecting.
  channel.state = eConnecting;
  XMPPRoster roster(&channel);
  ProbeClient parser;
  iks* x = Xml("<iq type='result' id='auth'/>");
  NodeHeader h = parser.Header("<iq type='result' id='auth'/>");
  h.node = x;
  h.id = "auth";
  roster.IqHandlers(h);
  EXPECT_EQ(channel.state, eConnecting);
  iks_delete(x);
}

}  // namespace
