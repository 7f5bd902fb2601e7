/*
 * Runs a small XMPP service in memory, with several accounts, rosters, cards and chat rooms at
 * once. Serve keeps one session per connection and feeds the client's elements to OnElement, which
 * admits just auth requests until login and then dispatches to the iq, presence and message
 * handlers. Those handlers change the shared accounts and rooms and write straight to the sessions
 * concerned. One mutex guards all of this and is held for a whole element, so the private handlers
 * expect it locked and must not take it. The public actions lock once and reuse the same handlers.
 * An account must exist before its client logs in.
 */
#include "tests/fakes/xmpp/FakeXmppService.h"

#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tests/fakes/xmpp/XmppWire.h"

namespace fakes {

namespace {

const char kDomain[] = "mur";
const char kRooms[] = "conference.mur";
const char kVersion[] = "version.mur";
const char kMucUser[] = "http://jabber.org/protocol/muc#user";
// The service ends a stream whose number logged in elsewhere.
const char kLoginElsewhereEnd[] =
    "<stream:error><conflict xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error></stream:stream>";

// A null on either side, or on both, compares unequal, so a missing attribute matches no expected
// value.
bool Eq(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
// Turns a missing attribute or element text into an empty string; building a std::string from a
// null pointer is undefined.
std::string Str(const char* s) { return s ? s : ""; }

std::string Serialise(iks* x) {
  char* text = iks_string(nullptr, x);
  std::string s = text ? text : "";
  iks_free(text);
  return s;
}

// Address parts: user@server/resource.
struct Jid {
  std::string user, server, resource;
  // The resource is cut off first, so an '@' inside it does not count: "20000001@mur/a@b" gives
  // user "20000001", server "mur" and resource "a@b". Without an '@' the whole bare part is the
  // server, which is how "mur" or "conference.mur" comes out with an empty user.
  explicit Jid(const std::string& text) {
    std::string bare = text;
    size_t slash = text.find('/');
    if (slash != std::string::npos) {
      resource = text.substr(slash + 1);
      bare = text.substr(0, slash);
    }
    size_t at = bare.find('@');
    if (at == std::string::npos) {
      server = bare;
    } else {
      user = bare.substr(0, at);
      server = bare.substr(at + 1);
    }
  }
  std::string Bare() const { return user.empty() ? server : user + "@" + server; }
};

// iksemel hands attribute values over with their entities; the tree wants
// them plain (its writer escapes again).
std::string Digest(const std::string& streamId, const std::string& password) {
  // The id and the password are joined without a separator. The result is lower-case hex, and
  // OnAuth compares it with the client's text exactly, so the case of the digits matters.
  std::string data = streamId + password;
  unsigned char md[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
  char hex[2 * SHA_DIGEST_LENGTH + 1];
  for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
  return std::string(hex, 2 * SHA_DIGEST_LENGTH);
}

std::string UtcStamp() {
  std::time_t t = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[80];
  // tm_year counts from 1900 and tm_mon from 0, so the values 100 and 0 are written as 2000 and
  // 01.
  std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return buf;
}

void SetAttrib(iks* x, const char* name, const std::string& value) {
  // A null value takes the attribute out, so the next call adds it afresh whether or not the node
  // had it. Copies of client stanzas rely on this to get a new sender or receiver.
  iks_insert_attrib(x, name, nullptr);
  iks_insert_attrib(x, name, value.c_str());
}

void AddText(iks* parent, const char* name, const std::string& text) {
  iks* x = iks_insert(parent, name);
  // Empty text leaves a bare element; a length of 0 would make iksemel measure the string itself.
  if (!text.empty()) iks_insert_cdata(x, text.c_str(), text.size());
}

// A null id or an empty sender leaves that attribute out. The caller owns the returned node and
// deletes it after sending.
iks* NewIq(const char* type, const char* id, const std::string& from) {
  iks* iq = iks_new("iq");
  iks_insert_attrib(iq, "type", type);
  if (id) iks_insert_attrib(iq, "id", id);
  if (!from.empty()) iks_insert_attrib(iq, "from", from.c_str());
  return iq;
}

// Carries the request's id back, so the client can match the error to what it asked. The request's
// own payload is not repeated.
iks* ErrorIq(iks* request, int code, const std::string& from) {
  iks* iq = NewIq("error", iks_find_attrib(request, "id"), from);
  iks* error = iks_insert(iq, "error");
  iks_insert_attrib(error, "code", std::to_string(code).c_str());
  return iq;
}

// The room-settings form's fields and their defaults.
const char* const kFormFields[][2] = {
    {"muc#owner_roomname", ""},        {"muc#owner_roomdesc", ""},        {"leave", ""},
    {"join", ""},                      {"rename", ""},                    {"muc#owner_changesubject", "1"},
    {"muc#owner_maxusers", "50"},      {"access_score", "0"},             {"kick_score", "0"},
    {"forbidden_score", "0"},          {"privacy", "0"},                  {"muc#owner_publicroom", "1"},
    {"muc#owner_persistentroom", "1"}, {"legacy", "0"},                   {"muc#owner_moderatedroom", "0"},
    {"defaulttype", "0"},              {"privmsg", "0"},                  {"muc#owner_inviteonly", "0"},
    {"muc#owner_allowinvites", "1"},   {"muc#owner_passwordprotectedroom", "0"},
    {"muc#owner_roomsecret", ""},      {"muc#owner_enablelogging", "0"}, {"muc#owner_whois", "anyone"},
    {"logformat", "text"},             {"group", ""},
};

}  // namespace

// What the service keeps about a user between connections. The setters create it on demand and
// each overwrites just its own part, so they can be called in any order.
struct FakeXmppService::Account {
  std::string password;
  std::vector<Contact> roster;
  // 0 means no version: a roster download is then answered in full, whatever version the client
  // names.
  int version = 0;
  bool hasVCard = false;
  VCard vcard;
  std::vector<std::string> offline;  // messages waiting, serialised
  std::vector<std::string> sent;     // what its clients sent, serialised
};

// One connection. It lives on the stack of Serve, while sessions_, room occupants and held
// requests point to it, so Serve has to remove those pointers before it returns.
struct FakeXmppService::Session {
  TcpConn* conn = nullptr;
  std::string streamId;
  std::string user, resource;
  bool authed = false;
  bool available = false;  // sent its first presence, available or invisible
  bool invisible = false;  // its contacts see it offline
  // Replayed to contacts that come online later, so the addresses are filled in for each receiver
  // at that time.
  std::string presence;  // the last own presence, serialised without from/to
};

// A chat room, made either by AddRoom or by the first client that enters an unknown address. It
// stays when its last occupant leaves.
struct FakeXmppService::Room {
  RoomSetup setup;
  // Set for rooms from AddRoom. A room made by entering stays out of the browse answer, and its
  // occupant limit is not applied.
  bool listed = false;
  struct Occupant {
    std::string nick;
    Session* session;
    std::string affiliation, role;
    std::string vcard;  // the vcard child of the entering presence, serialised
  };
  std::vector<Occupant> occupants;
  // Being a map, it sends the fields in the order of their names, not in that of the table above.
  std::map<std::string, std::string> form;
  std::map<std::string, std::vector<std::string>> forbid;  // affiliation -> values
  // The pointer leads into the vector, so adding or removing an occupant invalidates it. Null
  // means nobody has that nickname.
  Occupant* Find(const std::string& nick) {
    for (auto& o : occupants)
      if (o.nick == nick) return &o;
    return nullptr;
  }
  Occupant* Find(const Session* s) {
    for (auto& o : occupants)
      if (o.session == s) return &o;
    return nullptr;
  }
};

FakeXmppService::FakeXmppService() : FakeXmppService(0) {}

FakeXmppService::FakeXmppService(int port) : server_([this](TcpConn& conn) { Serve(conn); }, port) {}

FakeXmppService::~FakeXmppService() {
  // Ending handlers delete held requests of their own, so the server stops before the remaining
  // ones are freed.
  server_.Stop();
  for (auto& held : heldRequests_) iks_delete(held.node);
}

std::string FakeXmppService::Address() const { return "127.0.0.1:" + std::to_string(Port()); }

// ---- script ----

void FakeXmppService::AddAccount(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(mu_);
  // Looking up a new user inserts a null pointer. It has to be filled before the lock is released,
  // because other code follows the pointers in this map without a check.
  auto& a = accounts_[user];
  if (!a) a = std::make_unique<Account>();
  a->password = password;
}

// Changes the stored roster silently: connected clients get no push, and meet the new items and
// version at their next download. PushRosterItem is the way to change an item and tell them.
void FakeXmppService::SetRoster(const std::string& user, const std::vector<Contact>& items, int version) {
  std::lock_guard<std::mutex> lock(mu_);
  auto& a = accounts_[user];
  if (!a) a = std::make_unique<Account>();
  a->roster = items;
  a->version = version;
}

void FakeXmppService::SetVCard(const std::string& user, const VCard& card) {
  std::lock_guard<std::mutex> lock(mu_);
  auto& a = accounts_[user];
  if (!a) a = std::make_unique<Account>();
  a->vcard = card;
  a->hasVCard = true;
}

// The text is placed inside the query element as it stands, so it must be well-formed XML with its
// own escaping.
void FakeXmppService::SetVersionAnswer(const std::string& queryInnerXml) {
  std::lock_guard<std::mutex> lock(mu_);
  versionAnswer_ = queryInnerXml;
}

void FakeXmppService::SetAuthRefusalText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  authRefusalText_ = text;
}

// The observer is called with the mutex held, so it must not call back into the public methods
// here, which would lock it again.
void FakeXmppService::SetObserver(Observer observer) {
  std::lock_guard<std::mutex> lock(mu_);
  observer_ = std::move(observer);
}

// Asked about a get or set that the handlers leave unanswered. It runs under the mutex like the
// observer, and an empty string from it lets the 503 error go out.
void FakeXmppService::SetIqAnswerer(IqAnswerer answerer) {
  std::lock_guard<std::mutex> lock(mu_);
  iqAnswerer_ = std::move(answerer);
}

void FakeXmppService::AddRoom(const RoomSetup& setup) {
  std::lock_guard<std::mutex> lock(mu_);
  auto& r = rooms_[setup.jid];
  if (!r) {
    r = std::make_unique<Room>();
    // The browse answer follows this order. Adding the same address again updates the setup but
    // keeps the room's place and its occupants.
    roomOrder_.push_back(setup.jid);
  }
  r->setup = setup;
  r->listed = true;
  // The form goes back to the defaults first, then the setup's name, limit and group are laid over
  // them.
  for (const auto& f : kFormFields) r->form[f[0]] = f[1];
  r->form["muc#owner_roomname"] = setup.name;
  r->form["muc#owner_maxusers"] = std::to_string(setup.max);
  r->form["group"] = setup.group;
}

// ---- connections ----

void FakeXmppService::Serve(TcpConn& conn) {
  Session session;
  session.conn = &conn;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A fresh id per connection makes the expected digest differ each time, so a digest computed
    // for an earlier stream does not match.
    session.streamId = "fs" + std::to_string(nextStreamId_++);
    sessions_.push_back(&session);
  }
  ClientElementReader parser(
      [&](iks* x) {
        {
          // Held for the whole element, so a waiting test sees a stanza together with its effects,
          // never halfway. The notify comes after the unlock so that woken threads can take the
          // mutex.
          std::lock_guard<std::mutex> lock(mu_);
          OnElement(session, x);
        }
        cv_.notify_all();
      },
      ClientElementReader::kUnescaped);
  std::string pending;
  bool headerDone = false;
  while (!server_.Stopping()) {
    std::string data = conn.ReadSome(20);
    if (data.empty()) {
      if (conn.PeerClosed()) break;
      continue;
    }
    if (!headerDone) {
      // False means the header is still incomplete and pending keeps what has come so far.
      // Afterwards data holds just the bytes behind the header.
      if (!TakeClientHeader(pending, data, nullptr, &data)) continue;
      headerDone = true;
      std::lock_guard<std::mutex> lock(mu_);
      // The client needs the id in this header before it can compute its digest.
      SendText(session, ServerStreamHeader(&session.streamId));
    }
    if (data.find("</stream:stream>") != std::string::npos) {
      // Elements that arrived in the same read ahead of the closing tag are still handled before
      // the connection is wound up.
      parser.Feed(data.substr(0, data.find("</stream:stream>")));
      break;
    }
    if (!data.empty()) parser.Feed(data);
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Gone: out of every room, and unavailable to the contacts.
    for (auto& [jid, room] : rooms_)
      if (room->Find(&session)) LeaveRoom(session, *room, "");
    // A client that already sent its own unavailable presence has this flag cleared, so its
    // contacts are not told twice. Otherwise the presence built here takes the same path as one
    // from the client.
    if (session.available) {
      iks* p = iks_new("presence");
      iks_insert_attrib(p, "type", "unavailable");
      OnPresence(session, p);
      iks_delete(p);
    }
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), &session), sessions_.end());
    // These entries point to the session, and ReleaseAnswers would follow the pointer after this
    // function has returned. The node copies belong to the entries, so they are freed here too.
    std::erase_if(heldRequests_, [&](HeldRequest& held) {
      if (held.session != &session) return false;
      iks_delete(held.node);
      return true;
    });
    session.conn = nullptr;
    // Called after the clean-up, and just for sessions that logged in, so "gone" pairs with an
    // earlier "login".
    if (observer_ && session.authed) observer_(session.user, "gone");
  }
  cv_.notify_all();
}

void FakeXmppService::SendText(Session& s, const std::string& bytes) {
  if (s.conn) s.conn->Send(bytes);
}

void FakeXmppService::SendTo(Session& s, iks* node) { SendText(s, Serialise(node)); }

// An account may be logged in from several clients at once. Sessions that have not passed auth are
// left out. The pointers hold good while the caller keeps the mutex.
std::vector<FakeXmppService::Session*> FakeXmppService::SessionsOf(const std::string& user) const {
  std::vector<Session*> out;
  for (Session* s : sessions_)
    if (s->authed && s->user == user) out.push_back(s);
  return out;
}

// User "20000001" with resource "pc" gives "20000001@mur/pc"; without a resource the slash is left
// out too.
std::string FakeXmppService::FullJid(const Session& s) const {
  return s.user + "@" + kDomain + (s.resource.empty() ? "" : "/" + s.resource);
}

void FakeXmppService::OnElement(Session& s, iks* node) {
  std::string name = Str(iks_name(node));
  // Before login anything but an auth request is ignored without an answer, and it does not show
  // up in Stanzas.
  if (!s.authed) {
    iks* query = iks_find(node, "query");
    if (name == "iq" && query && Eq(iks_find_attrib(query, "xmlns"), "jabber:iq:auth")) OnAuth(s, node);
    return;
  }
  // Recorded before it is handled, so a stanza that no handler acts on can still be waited for.
  if (auto it = accounts_.find(s.user); it != accounts_.end()) it->second->sent.push_back(Serialise(node));
  if (observer_) observer_(s.user, Serialise(node));
  if (name == "iq")
    OnIq(s, node);
  else if (name == "presence")
    OnPresence(s, node);
  else if (name == "message")
    OnMessage(s, node);
}

void FakeXmppService::OnAuth(Session& s, iks* node) {
  iks* query = iks_find(node, "query");
  std::string user = Str(iks_find_cdata(query, "username"));
  std::string digest = Str(iks_find_cdata(query, "digest"));
  auto it = accounts_.find(user);
  // An unknown user and a wrong digest lead to the same refusal.
  bool ok = it != accounts_.end() && digest == Digest(s.streamId, it->second->password);
  if (!ok) {
    iks* iq = iks_new("iq");
    iks_insert_attrib(iq, "type", "error");
    iks_insert_attrib(iq, "id", Str(iks_find_attrib(node, "id")).c_str());
    iks* error = iks_insert(iq, "error");
    iks_insert_attrib(error, "code", "401");
    if (!authRefusalText_.empty()) iks_insert_cdata(error, authRefusalText_.c_str(), authRefusalText_.size());
    SendTo(s, iq);
    iks_delete(iq);
    // The stream stays open after a refusal, so the client can send another auth request on it.
    return;
  }
  // Checked after the digest, so a wrong password still gets the 401. The session is not marked as
  // logged in, so later elements on it are treated as before login.
  if (std::find(heldElsewhere_.begin(), heldElsewhere_.end(), user) != heldElsewhere_.end()) {
    SendText(s, kLoginElsewhereEnd);
    return;
  }
  s.authed = true;
  s.user = user;
  s.resource = Str(iks_find_cdata(query, "resource"));
  SendText(s, "<iq type='result' id='" + Str(iks_find_attrib(node, "id")) + "'/>");
  if (observer_) observer_(user, "login");
}

// ---- iq ----

// The items of query, as the user's roster now holds them, pushed to every
// session of the user with the roster's version.
void FakeXmppService::PushItems(const std::string& user, iks* query) {
  // The caller has already stored the change and raised the version, since both are read from the
  // account here. The account must exist.
  const Account& own = *accounts_[user];
  iks* push = NewIq("set", "push", "");
  iks* q = iks_insert(push, "query");
  iks_insert_attrib(q, "xmlns", "jabber:iq:roster");
  iks_insert_attrib(q, "version", std::to_string(own.version).c_str());
  for (iks* item = iks_first_tag(query); item; item = iks_next_tag(item)) {
    // A push names the subscription, as the stored item has it.
    iks* copy = iks_copy_within(item, iks_stack(push));  // freed with the push
    std::string jid = Str(iks_find_attrib(copy, "jid"));
    // A removed item is no longer in the roster, so its copy finds no match and keeps the "remove"
    // it came with.
    for (const auto& o : own.roster)
      if (o.jid == jid) SetAttrib(copy, "subscription", o.subscription);
    iks_insert_node(q, copy);
  }
  for (Session* other : SessionsOf(user)) SendTo(*other, push);
  iks_delete(push);
}

bool FakeXmppService::Holds(const std::string& user, const std::string& ns) const {
  return std::find(holds_.begin(), holds_.end(), std::make_pair(user, ns)) != holds_.end();
}

void FakeXmppService::OnIq(Session& s, iks* node) {
  const char* type = iks_find_attrib(node, "type");
  if (!Eq(type, "get") && !Eq(type, "set")) return;  // answers to the service
  const char* id = iks_find_attrib(node, "id");
  std::string to = Str(iks_find_attrib(node, "to"));
  // An iq without a child gives an empty namespace, which matches none of the namespace branches
  // below.
  iks* query = iks_first_tag(node);
  std::string ns = Str(iks_find_attrib(query, "xmlns"));
  // The account is sure to exist: login succeeds just for users in the map, and nothing here takes
  // entries out.
  Account& own = *accounts_[s.user];
  Jid target(to);
  if (Eq(type, "get") && Holds(s.user, ns)) {
    // The copy has to outlast this call. It belongs to the entry until ReleaseAnswers replays it
    // or the session ends.
    heldRequests_.push_back({&s, ns, iks_copy(node)});
    return;
  }

  if (ns == "jabber:iq:roster" && (to.empty() || to == kDomain)) {
    if (Eq(type, "get")) {
      iks* iq = NewIq("result", id, "");
      iks* q = iks_insert(iq, "query");
      iks_insert_attrib(q, "xmlns", "jabber:iq:roster");
      const char* version = iks_find_attrib(query, "version");
      // With the stored version at 7, a client naming 7 gets an empty query without a version,
      // while one naming 6 or none gets the full roster marked 7.
      bool current = own.version != 0 && version && std::atoi(version) == own.version;
      if (!current) {
        iks_insert_attrib(q, "version", std::to_string(own.version).c_str());
        for (const auto& c : own.roster) {
          iks* item = iks_insert(q, "item");
          iks_insert_attrib(item, "jid", c.jid.c_str());
          if (!c.name.empty()) iks_insert_attrib(item, "name", c.name.c_str());
          iks_insert_attrib(item, "subscription", c.subscription.c_str());
          if (!c.fixname.empty()) iks_insert_attrib(item, "fixname", c.fixname.c_str());
          if (!c.group.empty()) AddText(item, "group", c.group);
        }
      }
      SendTo(s, iq);
      iks_delete(iq);
      return;
    }
    // A roster set: stored, pushed to the account's clients, answered.
    ++own.version;
    // The version goes up once per request, however many items it carries, and before the push
    // that reports it.
    for (iks* item = iks_first_tag(query); item; item = iks_next_tag(item)) {
      Contact c;
      c.jid = Str(iks_find_attrib(item, "jid"));
      c.name = Str(iks_find_attrib(item, "name"));
      c.group = Str(iks_find_cdata(item, "group"));
      c.fixname = Str(iks_find_attrib(item, "fixname"));
      // An edit keeps the item's subscription; a new item has none until
      // the contact answers a subscription request.
      c.subscription = Eq(iks_find_attrib(item, "subscription"), "remove") ? "remove" : "none";
      // Editing an item stored as "both" keeps "both", whatever the client sent; a request to
      // remove is left alone.
      for (const auto& o : own.roster)
        if (o.jid == c.jid && c.subscription != "remove") c.subscription = o.subscription;
      // The old entry goes before the new one is appended, so an address appears once and an
      // edited item moves to the end.
      own.roster.erase(std::remove_if(own.roster.begin(), own.roster.end(),
                                      [&](const Contact& o) { return o.jid == c.jid; }),
                       own.roster.end());
      if (c.subscription != "remove") own.roster.push_back(c);
    }
    // The client that made the change gets the push as well, ahead of its result.
    PushItems(s.user, query);
    iks* result = NewIq("result", id, "");
    SendTo(s, result);
    iks_delete(result);
    return;
  }

  if (ns == "vcard-temp") {
    if (Eq(type, "set")) {
      iks* v = query;
      // The card is replaced as a whole: an element missing from the request leaves an empty text
      // or the number 0, not the former value.
      own.hasVCard = true;
      own.vcard.nick = Str(iks_find_cdata(v, "NICKNAME"));
      own.vcard.sign = Str(iks_find_cdata(v, "SIGN"));
      own.vcard.icon = std::atoi(Str(iks_find_cdata(v, "ICON")).c_str());
      own.vcard.sex = std::atoi(Str(iks_find_cdata(v, "SEX")).c_str());
      own.vcard.age = std::atoi(Str(iks_find_cdata(v, "AGE")).c_str());
      own.vcard.region = std::atoi(Str(iks_find_cdata(v, "REGION")).c_str());
      own.vcard.pic = std::atoi(Str(iks_find_cdata(v, "PIC")).c_str());
      iks* result = NewIq("result", id, "");
      SendTo(s, result);
      iks_delete(result);
      return;
    }
    // The request is dropped, not stored, so lifting this hold later does not answer it.
    // HoldAnswers is the variant that keeps requests for a later answer.
    if (std::find(vcardsHeld_.begin(), vcardsHeld_.end(), s.user) != vcardsHeld_.end()) return;
    // A request without an address asks for the user's own card.
    std::string user = to.empty() ? s.user : target.user;
    auto it = accounts_.find(user);
    iks* answer = nullptr;
    if ((to.empty() || target.server == kDomain) && it != accounts_.end() && it->second->hasVCard) {
      const VCard& v = it->second->vcard;
      answer = NewIq("result", id, to);
      iks* card = iks_insert(answer, "vCard");
      iks_insert_attrib(card, "xmlns", "vcard-temp");
      AddText(card, "NICKNAME", v.nick);
      AddText(card, "SEX", std::to_string(v.sex));
      AddText(card, "AGE", std::to_string(v.age));
      AddText(card, "REGION", std::to_string(v.region));
      AddText(card, "ICON", std::to_string(v.icon));
      AddText(card, "SIGN", v.sign);
      iks* pic = iks_insert(card, "PIC");
      iks_insert_attrib(pic, "ignore", "0");
      // A length of 0 makes iksemel take the length of the text itself.
      iks_insert_cdata(pic, std::to_string(v.pic).c_str(), 0);
    } else {
      // The request's vCard comes back with the error, as the service
      // answers: the client knows the answer by it.
      answer = NewIq("error", id, to);
      iks* card = iks_insert(answer, "vCard");
      iks_insert_attrib(card, "xmlns", "vcard-temp");
      iks* error = iks_insert(answer, "error");
      iks_insert_attrib(error, "code", "404");
      iks_insert_cdata(error, "Not Found", 0);
    }
    SendTo(s, answer);
    iks_delete(answer);
    return;
  }

  if (ns == "mur:version:check" && to == kVersion) {
    // Put together as text because the scripted answer is raw XML, not a node tree.
    std::string text = "<iq type='result' id='" + Str(id) + "' from='version.mur'><query xmlns='mur:version:check'>" +
                       versionAnswer_ + "</query></iq>";
    SendText(s, text);
    return;
  }

  if (to == kRooms && (ns == "jabber:iq:browse" || ns == "http://jabber.org/protocol/disco#items")) {
    iks* iq = NewIq("result", id, kRooms);
    iks* q = iks_insert(iq, "query");
    iks_insert_attrib(q, "xmlns", ns.c_str());
    for (const auto& jid : roomOrder_) {
      Room& r = *rooms_[jid];
      if (!r.listed) continue;
      iks* item = iks_insert(q, "item");
      iks_insert_attrib(item, "jid", r.setup.jid.c_str());
      // The count is taken at the time of the request: three occupants in a room "Lobby" with a
      // limit of 50 give "Lobby (3/50)".
      std::string name = r.setup.name + " (" + std::to_string(r.occupants.size()) + "/" + std::to_string(r.setup.max) + ")";
      iks_insert_attrib(item, "name", name.c_str());
      if (!r.setup.moderated.empty()) iks_insert_attrib(item, "moderated", r.setup.moderated.c_str());
      if (!r.setup.group.empty()) AddText(item, "group", r.setup.group);
    }
    SendTo(s, iq);
    iks_delete(iq);
    return;
  }

  // Needs a room address without a nickname. An unknown room falls through to the scripted
  // answerer and then the error.
  if (target.server == kRooms && !target.user.empty() && target.resource.empty()) {
    auto it = rooms_.find(target.Bare());
    if (it != rooms_.end()) {
      OnRoomIq(s, node, *it->second);
      return;
    }
  }

  if (iqAnswerer_) {
    // The answer goes out as it stands, so it has to carry the id of the request, which the
    // answerer can read from the node.
    std::string answer = iqAnswerer_(s.user, node);
    if (!answer.empty()) {
      SendText(s, answer);
      return;
    }
  }
  iks* error = ErrorIq(node, 503, to);
  SendTo(s, error);
  iks_delete(error);
}

void FakeXmppService::OnRoomIq(Session& s, iks* node, Room& room) {
  const char* id = iks_find_attrib(node, "id");
  bool set = Eq(iks_find_attrib(node, "type"), "set");
  iks* query = iks_first_tag(node);
  std::string ns = Str(iks_find_attrib(query, "xmlns"));
  Room::Occupant* self = room.Find(&s);
  // Ownership is a matter of being in the room now: a client that is not an occupant gets the 403
  // as well, for reads and for changes.
  bool owner = self && self->affiliation == "owner";
  const std::string& from = room.setup.jid;
  if (!owner) {
    iks* error = ErrorIq(node, 403, from);
    SendTo(s, error);
    iks_delete(error);
    return;
  }
  // One result serves the branches below: a read fills it with a query, a change leaves it empty.
  iks* answer = NewIq("result", id, from);
  if (ns == "http://jabber.org/protocol/muc#owner") {
    iks* x = iks_find(query, "x");
    if (!set) {
      iks* q = iks_insert(answer, "query");
      iks_insert_attrib(q, "xmlns", ns.c_str());
      iks* form = iks_insert(q, "x");
      iks_insert_attrib(form, "xmlns", "jabber:x:data");
      iks_insert_attrib(form, "type", "form");
      for (const auto& [var, value] : room.form) {
        iks* field = iks_insert(form, "field");
        iks_insert_attrib(field, "var", var.c_str());
        AddText(field, "value", value);
      }
    } else {
      for (iks* field = iks_find(x, "field"); field; field = iks_next_tag(field)) {
        const char* var = iks_find_attrib(field, "var");
        // Fields left out of the submitted form keep their stored values.
        if (var && !Eq(var, "form")) room.form[var] = Str(iks_find_cdata(field, "value"));
      }
      // Entry is checked against the setup, so it has to follow the form. Flag "1" with secret
      // "abc" makes the password "abc"; with any other flag it is empty and nobody is asked for
      // one.
      room.setup.password = room.form["muc#owner_passwordprotectedroom"] == "1" ? room.form["muc#owner_roomsecret"] : "";
    }
  } else if (ns == "http://jabber.org/protocol/muc#admin") {
    iks* item = iks_find(query, "item");
    std::string affiliation = Str(iks_find_attrib(item, "affiliation"));
    const char* keys[] = {"nick", "jid", "word"};
    if (!set) {
      iks* q = iks_insert(answer, "query");
      iks_insert_attrib(q, "xmlns", ns.c_str());
      // The affiliation decides which attribute carries the value: nicknames for "forbidden",
      // addresses for "outcast", words for anything else.
      const char* key = affiliation == "forbidden" ? "nick" : affiliation == "outcast" ? "jid" : "word";
      for (const auto& value : room.forbid[affiliation]) {
        iks* entry = iks_insert(q, "item");
        iks_insert_attrib(entry, "affiliation", affiliation.c_str());
        iks_insert_attrib(entry, key, value.c_str());
      }
    } else if (const char* role = iks_find_attrib(item, "role")) {
      // An unknown nickname changes nothing, yet the request still gets its result. Otherwise the
      // occupants, the one concerned included, are told of the new role before the result goes
      // out.
      if (Room::Occupant* o = room.Find(Str(iks_find_attrib(item, "nick")))) {
        o->role = role;
        for (auto& each : room.occupants) {
          iks* p = iks_new("presence");
          iks_insert_attrib(p, "from", (room.setup.jid + "/" + o->nick).c_str());
          iks_insert_attrib(p, "to", FullJid(*each.session).c_str());
          iks* ux = iks_insert(p, "x");
          iks_insert_attrib(ux, "xmlns", kMucUser);
          iks* ui = iks_insert(ux, "item");
          iks_insert_attrib(ui, "affiliation", o->affiliation.c_str());
          iks_insert_attrib(ui, "role", o->role.c_str());
          SendTo(*each.session, p);
          iks_delete(p);
        }
      }
    } else {
      for (const char* key : keys) {
        const char* value = iks_find_attrib(item, key);
        if (!value) continue;
        // The value leaves every list before it joins the named one, so it stands in one list at
        // most. Affiliation "none" therefore just lifts an entry.
        for (auto& [aff, list] : room.forbid) list.erase(std::remove(list.begin(), list.end(), value), list.end());
        if (affiliation != "none") room.forbid[affiliation].push_back(value);
      }
    }
  }
  SendTo(s, answer);
  iks_delete(answer);
}

// ---- presence ----

void FakeXmppService::OnPresence(Session& s, iks* node) {
  std::string to = Str(iks_find_attrib(node, "to"));
  const char* type = iks_find_attrib(node, "type");
  // Presence with an address concerns one room or one user; without an address it is the client's
  // own status for its contacts.
  if (!to.empty()) {
    Jid target(to);
    if (target.server == kRooms && !target.user.empty()) {
      OnRoomPresence(s, node, target.Bare(), target.resource);
      return;
    }
    // The sender accepts the request of the addressed user, so it is the addressed user's roster
    // that changes. That push goes out ahead of the presence itself.
    if (Eq(type, "subscribed")) ConfirmSubscription(target.user, s.user);
    iks* copy = iks_copy(node);
    // Replaces whatever sender the client wrote, so the receiver sees the address of the session
    // that really sent it.
    SetAttrib(copy, "from", FullJid(s));
    Deliver(target.user, copy);
    iks_delete(copy);
    return;
  }
  const bool invisible = Eq(type, "invisible");
  // Other types without an address are ignored and leave the session's state as it was.
  if (type && !Eq(type, "unavailable") && !invisible) return;
  // Has to be worked out, like wasSeen below, before the flags it reads are overwritten.
  const bool first = !s.available && (!type || invisible);
  // What the contacts see: an invisible client is offline to them, and one
  // that goes invisible goes offline; an invisible one that leaves was
  // never there.
  const bool wasSeen = s.available && !s.invisible;
  s.available = !type || invisible;
  s.invisible = invisible;
  iks* copy = iks_copy(node);
  iks_insert_attrib(copy, "from", nullptr);
  // Contacts get a plain unavailable presence, so neither the invisible type nor a status text
  // reaches them.
  if (invisible) {
    iks_delete(copy);
    copy = iks_new("presence");
    iks_insert_attrib(copy, "type", "unavailable");
  }
  // Stored before the addresses are added, because each later receiver needs its own.
  s.presence = Serialise(copy);
  SetAttrib(copy, "from", FullJid(s));
  std::string bare = s.user + "@" + kDomain;
  // To every online account that has this one in its roster.
  const bool tell = invisible || Eq(type, "unavailable") ? wasSeen : true;
  for (auto& [user, account] : accounts_) {
    if (!tell) break;
    // The user's own other clients are not told.
    if (user == s.user) continue;
    bool contact = std::any_of(account->roster.begin(), account->roster.end(),
                               [&](const Contact& c) { return c.jid == bare; });
    if (!contact) continue;
    for (Session* other : SessionsOf(user)) {
      // Logged in is not enough to be told: a client hears of contacts after its own first
      // presence, which brings it their current state below.
      if (!other->available) continue;
      SetAttrib(copy, "to", other->user + "@" + kDomain);
      SendTo(*other, copy);
    }
  }
  iks_delete(copy);
  // A later change of status stops here. After an unavailable presence the next available one
  // counts as first again.
  if (!first) return;
  // A new client: its online contacts, then what waited for it.
  Account& own = *accounts_[s.user];
  for (const auto& c : own.roster) {
    Jid cj(c.jid);
    for (Session* other : SessionsOf(cj.user)) {
      // An invisible contact is passed over, so coming online does not reveal it.
      if (!other->available || other->invisible || other == &s || cj.server != kDomain) continue;
      int err = 0;
      // Parsed anew for each receiver, since the stored form is text. A length of 0 means the
      // whole string, and a text that does not parse is skipped.
      iks* p = iks_tree(other->presence.c_str(), 0, &err);
      if (!p) continue;
      SetAttrib(p, "from", FullJid(*other));
      SetAttrib(p, "to", bare);
      SendTo(s, p);
      iks_delete(p);
    }
  }
  // Sent in the order the messages arrived and then forgotten, so just the first client to come
  // online gets them.
  for (const auto& text : own.offline) SendText(s, text);
  own.offline.clear();
}

namespace {
// A roster push of one item at the roster's version (the caller frees it).
iks* RosterPush(int version, const FakeXmppService::Contact& c) {
  iks* push = NewIq("set", "push", "");
  iks* q = iks_insert(push, "query");
  iks_insert_attrib(q, "xmlns", "jabber:iq:roster");
  iks_insert_attrib(q, "version", std::to_string(version).c_str());
  iks* item = iks_insert(q, "item");
  iks_insert_attrib(item, "jid", c.jid.c_str());
  if (!c.name.empty()) iks_insert_attrib(item, "name", c.name.c_str());
  iks_insert_attrib(item, "subscription", c.subscription.c_str());
  if (!c.fixname.empty()) iks_insert_attrib(item, "fixname", c.fixname.c_str());
  if (!c.group.empty()) AddText(item, "group", c.group);
  return push;
}
}  // namespace

// The contact accepted the owner's subscription request: the owner's item
// becomes "both" and is pushed to the owner's clients.
void FakeXmppService::ConfirmSubscription(const std::string& owner, const std::string& contact) {
  auto it = accounts_.find(owner);
  if (it == accounts_.end()) return;
  Account& account = *it->second;
  const std::string jid = contact + "@" + kDomain;
  for (auto& c : account.roster) {
    // An item that is already "both" is passed over, so confirming twice neither raises the
    // version nor sends another push.
    if (c.jid != jid || c.subscription == "both") continue;
    c.subscription = "both";
    // Raised before the push is built, so the clients learn the version that includes this change.
    ++account.version;
    iks* push = RosterPush(account.version, c);
    for (Session* other : SessionsOf(owner)) SendTo(*other, push);
    iks_delete(push);
  }
}

void FakeXmppService::OnRoomPresence(Session& s, iks* node, const std::string& jid, const std::string& nick) {
  auto it = rooms_.find(jid);
  const char* type = iks_find_attrib(node, "type");
  if (Eq(type, "unavailable")) {
    // Leaving an unknown room, or one the session is not in, is ignored without an error.
    if (it != rooms_.end() && it->second->Find(&s)) LeaveRoom(s, *it->second, Str(iks_find_cdata(node, "status")));
    return;
  }
  auto refuse = [&](int code) {
    iks* p = iks_new("presence");
    iks_insert_attrib(p, "type", "error");
    // The error comes from the room address and nickname that were asked for, with the request's
    // id if it had one, so the client can tell which entry failed.
    iks_insert_attrib(p, "from", (jid + "/" + nick).c_str());
    if (const char* id = iks_find_attrib(node, "id")) iks_insert_attrib(p, "id", id);
    iks_insert_attrib(iks_insert(p, "error"), "code", std::to_string(code).c_str());
    SendTo(s, p);
    iks_delete(p);
  };
  if (nick.empty()) return refuse(400);
  bool created = false;
  // Entering an unknown address creates the room with the default form. It is not marked as
  // listed, and created later adds the extra status code for its maker.
  if (it == rooms_.end()) {
    auto room = std::make_unique<Room>();
    room->setup.jid = jid;
    for (const auto& f : kFormFields) room->form[f[0]] = f[1];
    it = rooms_.emplace(jid, std::move(room)).first;
    roomOrder_.push_back(jid);
    created = true;
  }
  Room& room = *it->second;
  Room::Occupant* self = room.Find(&s);
  // A session already inside skips the entry checks and keeps its old nickname: the presence below
  // goes out with the stored one, not the one asked for.
  if (!self) {
    // The first reason that applies is the one reported: nickname taken, then wrong password, then
    // room full.
    if (room.Find(nick)) return refuse(409);
    const char* password = iks_find_cdata(iks_find(node, "x"), "password");
    if (!room.setup.password.empty() && room.setup.password != Str(password)) return refuse(401);
    // With a limit of 2 and two occupants in a listed room, the third gets 503.
    if (static_cast<int>(room.occupants.size()) >= room.setup.max && room.listed) return refuse(503);
    Room::Occupant o;
    o.nick = nick;
    o.session = &s;
    // Whoever enters an empty room becomes its owner, also when a room has emptied and is entered
    // again.
    o.affiliation = room.occupants.empty() ? "owner" : "none";
    o.role = o.affiliation == "owner" ? "moderator" : "participant";
    // The new occupant first hears who is there.
    for (auto& other : room.occupants) {
      iks* p = iks_new("presence");
      iks_insert_attrib(p, "from", (jid + "/" + other.nick).c_str());
      iks_insert_attrib(p, "to", FullJid(s).c_str());
      if (!other.vcard.empty()) {
        int err = 0;
        if (iks* v = iks_tree(other.vcard.c_str(), 0, &err)) {
          iks_insert_node(p, iks_copy_within(v, iks_stack(p)));  // freed with p
          iks_delete(v);
        }
      }
      iks* ux = iks_insert(p, "x");
      iks_insert_attrib(ux, "xmlns", kMucUser);
      iks* ui = iks_insert(ux, "item");
      iks_insert_attrib(ui, "affiliation", other.affiliation.c_str());
      iks_insert_attrib(ui, "role", other.role.c_str());
      iks_insert_attrib(ui, "jid", FullJid(*other.session).c_str());
      SendTo(s, p);
      iks_delete(p);
    }
    if (iks* v = iks_find(node, "vcard")) o.vcard = Serialise(v);
    // Added after the loop above, so newcomers do not hear of themselves among those already
    // present. Growing the vector may move it, hence the pointer is taken from it again.
    room.occupants.push_back(o);
    self = &room.occupants.back();
  }
  // The newcomer is in the list by now and, being last, gets its own presence after the others
  // have theirs.
  for (auto& each : room.occupants) {
    iks* p = iks_new("presence");
    iks_insert_attrib(p, "from", (jid + "/" + self->nick).c_str());
    iks_insert_attrib(p, "to", FullJid(*each.session).c_str());
    if (!self->vcard.empty()) {
      int err = 0;
      if (iks* v = iks_tree(self->vcard.c_str(), 0, &err)) {
        iks_insert_node(p, iks_copy_within(v, iks_stack(p)));  // freed with p
        iks_delete(v);
      }
    }
    iks* ux = iks_insert(p, "x");
    iks_insert_attrib(ux, "xmlns", kMucUser);
    iks* ui = iks_insert(ux, "item");
    iks_insert_attrib(ui, "affiliation", self->affiliation.c_str());
    iks_insert_attrib(ui, "role", self->role.c_str());
    iks_insert_attrib(ui, "jid", FullJid(s).c_str());
    // Code 110 tells a client that the presence is its own, and 201 that its entry created the
    // room.
    if (each.session == &s) {
      iks_insert_attrib(iks_insert(ux, "status"), "code", "110");
      if (created) iks_insert_attrib(iks_insert(ux, "status"), "code", "201");
    }
    SendTo(*each.session, p);
    iks_delete(p);
  }
}

void FakeXmppService::LeaveRoom(Session& s, Room& room, const std::string& status) {
  Room::Occupant* self = room.Find(&s);
  if (!self) return;
  std::string nick = self->nick;
  // The leaver is still in the list, so it gets its own unavailable presence too. Removing it
  // first would also invalidate self, which is read in the loop.
  for (auto& each : room.occupants) {
    iks* p = iks_new("presence");
    iks_insert_attrib(p, "from", (room.setup.jid + "/" + nick).c_str());
    iks_insert_attrib(p, "to", FullJid(*each.session).c_str());
    iks_insert_attrib(p, "type", "unavailable");
    if (!status.empty()) AddText(p, "status", status);
    iks* ux = iks_insert(p, "x");
    iks_insert_attrib(ux, "xmlns", kMucUser);
    iks* ui = iks_insert(ux, "item");
    iks_insert_attrib(ui, "affiliation", self->affiliation.c_str());
    iks_insert_attrib(ui, "role", "none");
    SendTo(*each.session, p);
    iks_delete(p);
  }
  room.occupants.erase(std::remove_if(room.occupants.begin(), room.occupants.end(),
                                      [&](const Room::Occupant& o) { return o.session == &s; }),
                       room.occupants.end());
}

// ---- messages ----

void FakeXmppService::Deliver(const std::string& user, iks* node) {
  std::vector<Session*> targets;
  // A client that has logged in but sent no presence yet does not count, so messages for it are
  // stored and reach it with its first presence.
  for (Session* s : SessionsOf(user))
    if (s->available) targets.push_back(s);
  if (!targets.empty()) {
    for (Session* s : targets) SendTo(*s, node);
    return;
  }
  auto it = accounts_.find(user);
  // Just messages wait for an offline user; presence for one is dropped, as is anything for an
  // unknown user.
  if (it == accounts_.end() || Str(iks_name(node)) != "message") return;
  // Kept for the next login, stamped with when it came.
  iks* copy = iks_copy(node);
  iks* delay = iks_insert(copy, "x");
  iks_insert_attrib(delay, "xmlns", "jabber:x:delay");
  iks_insert_attrib(delay, "stamp", UtcStamp().c_str());
  it->second->offline.push_back(Serialise(copy));
  iks_delete(copy);
}

void FakeXmppService::OnMessage(Session& s, iks* node) {
  std::string to = Str(iks_find_attrib(node, "to"));
  // The first recipient decides whether the message goes to a room. Without a semicolon find
  // returns npos and substr takes the whole text.
  Jid first(to.substr(0, to.find(';')));
  if (first.server == kRooms && !first.user.empty()) {
    auto it = rooms_.find(first.Bare());
    // An unknown room and a room the sender has not entered get the same 406 error.
    Room::Occupant* self = it == rooms_.end() ? nullptr : it->second->Find(&s);
    if (!self) {
      iks* error = iks_copy(node);
      SetAttrib(error, "type", "error");
      SetAttrib(error, "from", first.Bare());
      iks_insert_attrib(iks_insert(error, "error"), "code", "406");
      SendTo(s, error);
      iks_delete(error);
      return;
    }
    iks* copy = iks_copy(node);
    // Occupants see the room address with the sender's nickname, not the sender's own address.
    SetAttrib(copy, "from", first.Bare() + "/" + self->nick);
    if (!first.resource.empty()) {
      // A private message: to the member addressed only, from the sender's
      // nickname in the room; a nickname nobody has is an error to the
      // sender.
      Room::Occupant* member = it->second->Find(first.resource);
      if (!member) {
        SetAttrib(copy, "type", "error");
        SetAttrib(copy, "from", to.substr(0, to.find(';')));
        SetAttrib(copy, "to", FullJid(s));
        iks_insert_attrib(iks_insert(copy, "error"), "code", "404");
        SendTo(s, copy);
      } else {
        SetAttrib(copy, "to", FullJid(*member->session));
        SendTo(*member->session, copy);
      }
      iks_delete(copy);
      return;
    }
    // The sender is an occupant too, so its own message comes back to it.
    for (auto& each : it->second->occupants) {
      SetAttrib(copy, "to", FullJid(*each.session));
      SendTo(*each.session, copy);
    }
    iks_delete(copy);
    return;
  }
  // An announcement goes to every logged-in session, the sender's included, whether or not it has
  // sent a presence.
  if (to == std::string(kDomain) + "/announce/online") {
    iks* copy = iks_copy(node);
    SetAttrib(copy, "from", kDomain);
    for (Session* other : sessions_)
      if (other->authed) SendTo(*other, copy);
    iks_delete(copy);
    return;
  }
  // One message per recipient; the others travel in "cc".
  std::vector<std::string> recipients;
  // Empty parts are skipped: "a;;b;" gives "a" and "b". The last round sets start past the end of
  // the text, which stops the loop, and an empty address gives no recipients at all.
  for (size_t start = 0; start <= to.size();) {
    size_t end = to.find(';', start);
    if (end == std::string::npos) end = to.size();
    if (end > start) recipients.push_back(to.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < recipients.size(); ++i) {
    iks* copy = iks_copy(node);
    SetAttrib(copy, "from", FullJid(s));
    SetAttrib(copy, "to", recipients[i]);
    // For "a;b;c" the copy for b carries "a;c". A single recipient leaves this empty, and no
    // attribute is set.
    std::string cc;
    for (size_t j = 0; j < recipients.size(); ++j) {
      if (j == i) continue;
      if (!cc.empty()) cc += ";";
      cc += recipients[j];
    }
    if (!cc.empty()) SetAttrib(copy, "cc", cc);
    Jid target(recipients[i]);
    if (target.server == kDomain && accounts_.count(target.user)) {
      Deliver(target.user, copy);
    } else {
      // One bad address does not stop the rest: the sender gets an error for it and the other
      // recipients still get their copies.
      iks* error = iks_copy(node);
      SetAttrib(error, "type", "error");
      SetAttrib(error, "from", recipients[i]);
      iks_insert_attrib(iks_insert(error, "error"), "code", "404");
      SendTo(s, error);
      iks_delete(error);
    }
    iks_delete(copy);
  }
}

// ---- actions and observations ----

bool FakeXmppService::PushTo(const std::string& user, const std::string& bytes) {
  // The bytes go unchanged to each logged-in session of the user, available or not. False means
  // there was none.
  std::lock_guard<std::mutex> lock(mu_);
  auto sessions = SessionsOf(user);
  for (Session* s : sessions) SendText(*s, bytes);
  return !sessions.empty();
}

bool FakeXmppService::SendSessionOut(const std::string& user) {
  return PushTo(user, "<error type='sessionout'><error>Invalid Session!</error></error>");
}

bool FakeXmppService::CloseStream(const std::string& user) { return PushTo(user, "</stream:stream>"); }

// Sends the text that OnAuth uses for a held number, but does not hold the number: a new login
// succeeds unless SetHeldElsewhere is set as well.
bool FakeXmppService::SendLoginElsewhere(const std::string& user) { return PushTo(user, kLoginElsewhereEnd); }

void FakeXmppService::SetHeldElsewhere(const std::string& user, bool held) {
  std::lock_guard<std::mutex> lock(mu_);
  // Taking the user out first keeps a repeated call from adding a second entry.
  heldElsewhere_.erase(std::remove(heldElsewhere_.begin(), heldElsewhere_.end(), user), heldElsewhere_.end());
  if (held) heldElsewhere_.push_back(user);
}

void FakeXmppService::HoldVCardAnswers(const std::string& user, bool held) {
  std::lock_guard<std::mutex> lock(mu_);
  vcardsHeld_.erase(std::remove(vcardsHeld_.begin(), vcardsHeld_.end(), user), vcardsHeld_.end());
  if (held) vcardsHeld_.push_back(user);
}

void FakeXmppService::HoldAnswers(const std::string& user, const std::string& ns) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!Holds(user, ns)) holds_.emplace_back(user, ns);
}

int FakeXmppService::ReleaseAnswers(const std::string& user, const std::string& ns) {
  int answered = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Lifted before the replay, because OnIq checks the holds again and would put the same request
    // back.
    std::erase(holds_, std::make_pair(user, ns));
    std::vector<HeldRequest> due;
    std::erase_if(heldRequests_, [&](HeldRequest& held) {
      if (held.ns != ns || held.session->user != user) return false;
      // The entry leaves heldRequests_, so from here on the node belongs to due and is deleted
      // after its replay.
      due.push_back(held);
      return true;
    });
    for (HeldRequest& held : due) {
      // The session pointer is still good, since Serve drops a session's entries under this mutex
      // before the session ends.
      OnIq(*held.session, held.node);
      iks_delete(held.node);
      ++answered;
    }
  }
  cv_.notify_all();
  return answered;
}

void FakeXmppService::PushRosterItem(const std::string& user, const Contact& item, bool remove) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto& a = accounts_[user];
    if (!a) a = std::make_unique<Account>();
    // The stored roster and version are brought up to date before PushItems runs, which reads both
    // of them for the push.
    std::erase_if(a->roster, [&](const Contact& o) { return o.jid == item.jid; });
    if (!remove) a->roster.push_back(item);
    ++a->version;
    iks* query = iks_new("query");
    iks* x = iks_insert(query, "item");
    iks_insert_attrib(x, "jid", item.jid.c_str());
    if (!item.name.empty()) iks_insert_attrib(x, "name", item.name.c_str());
    // A removed item is gone from the roster by now, so PushItems finds no stored subscription and
    // lets "remove" stand.
    iks_insert_attrib(x, "subscription", remove ? "remove" : item.subscription.c_str());
    if (!item.fixname.empty()) iks_insert_attrib(x, "fixname", item.fixname.c_str());
    if (!item.group.empty()) AddText(x, "group", item.group);
    PushItems(user, query);
    iks_delete(query);
  }
  cv_.notify_all();
}

bool FakeXmppService::AcceptSubscription(const std::string& user, const std::string& contact) {
  std::lock_guard<std::mutex> lock(mu_);
  // The user needs a live session, but the contact does not: neither a login nor an account is
  // required of it.
  if (SessionsOf(user).empty()) return false;
  ConfirmSubscription(user, contact);
  iks* p = iks_new("presence");
  iks_insert_attrib(p, "type", "subscribed");
  iks_insert_attrib(p, "from", (contact + "@" + kDomain).c_str());
  iks_insert_attrib(p, "to", (user + "@" + kDomain).c_str());
  // Reaches the sessions that have sent a presence. A session without one just gets the roster
  // push, as presence is not stored.
  Deliver(user, p);
  iks_delete(p);
  return true;
}

// The predicate runs with the mutex held, so it may use SessionsOf but not Stanzas or Roster,
// which lock it again.
bool FakeXmppService::WaitUntil(const std::function<bool()>& pred, int ms) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

bool FakeXmppService::WaitForLogin(const std::string& user, int ms) {
  return WaitUntil([&] { return !SessionsOf(user).empty(); }, ms);
}

bool FakeXmppService::WaitForAvailable(const std::string& user, int ms) {
  return WaitUntil(
      [&] {
        for (Session* s : SessionsOf(user))
          if (s->available) return true;
        return false;
      },
      ms);
}

bool FakeXmppService::WaitForGone(const std::string& user, int ms) {
  return WaitUntil([&] {
    // Also true at once for a user who was never here. When it turns true after a disconnect, the
    // session's rooms and held requests have been cleared, as that happens under the same lock.
    for (Session* s : sessions_)
      if (s->user == user) return false;
    return true;
  }, ms);
}

bool FakeXmppService::WaitForConnections(size_t count, int ms) {
  // Needs the exact count, not at least that many, and includes connections that have not logged
  // in.
  return WaitUntil([&] { return sessions_.size() == count; }, ms);
}

bool FakeXmppService::WaitForStanza(const std::string& user, const std::function<bool(const std::string&)>& pred,
                                    int ms) {
  return WaitUntil(
      [&] {
        // Searches what the account has sent since it was created, so a stanza from an earlier
        // session also satisfies the wait.
        auto it = accounts_.find(user);
        if (it == accounts_.end()) return false;
        return std::any_of(it->second->sent.begin(), it->second->sent.end(), pred);
      },
      ms);
}

bool FakeXmppService::WaitForHeld(const std::string& user, const std::string& ns, size_t count, int ms) {
  return WaitUntil(
      [&] {
        // Requests of a session that ends are taken out, so this number can fall as well as rise.
        return static_cast<size_t>(std::count_if(heldRequests_.begin(), heldRequests_.end(), [&](const HeldRequest& h) {
                 return h.ns == ns && h.session->user == user;
               })) >= count;
      },
      ms);
}

std::vector<std::string> FakeXmppService::Stanzas(const std::string& user) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = accounts_.find(user);
  return it == accounts_.end() ? std::vector<std::string>() : it->second->sent;
}

bool FakeXmppService::Roster(const std::string& user, std::vector<Contact>* items, int* version) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = accounts_.find(user);
  if (it == accounts_.end()) return false;
  if (items) *items = it->second->roster;
  if (version) *version = it->second->version;
  return true;
}

bool FakeXmppService::GetVCard(const std::string& user, VCard* card) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = accounts_.find(user);
  // An account without a card counts as not found, like an unknown user.
  if (it == accounts_.end() || !it->second->hasVCard) return false;
  if (card) *card = it->second->vcard;
  return true;
}

std::vector<std::string> FakeXmppService::Occupants(const std::string& room) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::string> out;
  // An unknown room gives the same empty list as an empty one. The nicknames come in the order of
  // entry.
  auto it = rooms_.find(room);
  if (it != rooms_.end())
    for (const auto& o : it->second->occupants) out.push_back(o.nick);
  return out;
}

}  // namespace fakes
