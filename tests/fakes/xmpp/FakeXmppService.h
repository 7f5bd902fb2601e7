// The service's XMPP side as a scripted fake, for whole sessions of one or
// more clients on loopback (127.0.0.1, ephemeral port).
//
// Every connection is one client: it reads the stream header, answers with
// a header carrying a stream id of its own, checks the jabber:iq:auth digest
// (SHA-1 of stream id and password) against the accounts, and then serves
// what the service serves:
//   * the roster with its version (an empty answer when the client's
//     version is current), roster sets pushed back;
//   * vCards of the accounts (the service's upper-case fields), own vCard
//     updates;
//   * subscriptions: a roster set gives a new item the subscription "none";
//     a "subscribed" presence sent to its owner makes it "both" (pushed);
//   * presence: a client's presence goes to every online account that has
//     it in its roster, with the sender's full address; a new client gets
//     its online contacts' presences after its first presence; directed
//     presences are relayed. A presence of type "invisible" is a first
//     presence like any other for the client (its contacts' presences,
//     what waited, messages from then on), but its contacts see it as
//     offline (an "unavailable" when they saw it online) until it sends an
//     available one;
//   * messages between accounts, with several recipients in one "to"
//     joined by ";" (each gets the message with the others in "cc"); x
//     blocks (links, voice and attachment notices) travel unchanged; a
//     message to an account that is offline waits and is delivered after
//     its next first presence, with a jabber:x:delay stamp of when it came;
//   * the version check (from version.mur), the room list (from
//     conference.mur, names with their "(cur/max)" tail), rooms: entering
//     with a nickname (409 when taken, 401 on a wrong password), occupants'
//     presences with the multi-user-chat user element (201 for the first
//     occupant of a room that is not in the list), leaving, group messages
//     (to every occupant), private messages to a member's room address (to
//     that member only, from the sender's nickname; 404 when nobody there
//     has that nickname), the owner's settings form and the forbid lists;
//   * the session-out error and stream closes on demand.
// Other iq requests are answered with a 503 error. The test may push any
// bytes to a client and reads what each client sent.
//
// It builds its own stanzas with iksemel's tree calls and never calls the
// client's code. Texts given to it are UTF-8.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <iksemel.h>

#include "tests/fakes/FakeNet.h"

namespace fakes {

class FakeXmppService {
 public:
  struct Contact {
    std::string jid;  // bare
    std::string name;
    std::string group;
    std::string subscription = "both";
    std::string fixname;  // the item's "fixname" attribute ("" : none)
    bool operator==(const Contact&) const = default;
  };
  struct VCard {
    std::string nick, sign;
    int sex = 0, age = 0, region = 0, icon = 0, pic = 0;
    bool operator==(const VCard&) const = default;
  };
  struct RoomSetup {
    std::string jid;  // room@conference.mur
    std::string name;
    std::string group;
    std::string moderated;
    int max = 50;
    std::string password;  // empty: none
  };

  FakeXmppService();
  // On this port (0: ephemeral).
  explicit FakeXmppService(int port);
  ~FakeXmppService();
  FakeXmppService(const FakeXmppService&) = delete;
  FakeXmppService& operator=(const FakeXmppService&) = delete;

  int Port() const { return server_.port(); }
  // "127.0.0.1:port", the form of the allocation answer.
  std::string Address() const;

  // ---- script ----
  void AddAccount(const std::string& user, const std::string& password);
  void SetRoster(const std::string& user, const std::vector<Contact>& items, int version);
  void SetVCard(const std::string& user, const VCard& card);
  // The inner XML of the version check's answer query ("" answers with an
  // empty query).
  void SetVersionAnswer(const std::string& queryInnerXml);
  // The text of the 401 error that refuses a wrong password ("" sends the
  // error without a text); "Unauthorized" unless set.
  void SetAuthRefusalText(const std::string& text);
  void AddRoom(const RoomSetup& room);
  // A login of user is answered with the stream error of a login elsewhere
  // (conflict) and the end of the stream instead of the auth answer, as
  // while the number is held by another client.
  void SetHeldElsewhere(const std::string& user, bool held);
  // The vCard requests of user's clients go unanswered while held, as from
  // a service that holds them back (the requests are still recorded).
  void HoldVCardAnswers(const std::string& user, bool held);
  // The answers to user's "get" requests of the namespace ns (the query's
  // xmlns: "jabber:iq:roster", "vcard-temp", "mur:protect:subscribe", ...)
  // are held back, as by a slow service, until released: the requests are
  // recorded and kept in the order they came. A request of a session that
  // ends meanwhile is dropped with it.
  void HoldAnswers(const std::string& user, const std::string& ns);
  // Ends the hold and answers every request it kept, in order, as the
  // service answers them now (with what it holds at this moment). Returns
  // how many it answered.
  int ReleaseAnswers(const std::string& user, const std::string& ns);

  // ---- hooks of a scripted service (the development service) ----
  // Both run on a connection's thread under the service's lock: they must
  // not call the service back (hand such work to a thread of their own).
  // The observer sees each login ("login"), each session's end ("gone") and
  // every stanza an authenticated client sends (serialised), with its user.
  using Observer = std::function<void(const std::string& user, const std::string& what)>;
  void SetObserver(Observer observer);
  // Asked about an iq the service does not serve itself, before the 503
  // error: the answer's bytes (sent as they stand), or "" for the error.
  using IqAnswerer = std::function<std::string(const std::string& user, iks* iq)>;
  void SetIqAnswerer(IqAnswerer answerer);

  // ---- actions (false when the user has no session) ----
  // Bytes as they stand, to every session of the user.
  bool PushTo(const std::string& user, const std::string& bytes);
  // The service's session-out error.
  bool SendSessionOut(const std::string& user);
  bool CloseStream(const std::string& user);
  // The number logged in elsewhere: the stream error (conflict) and the end
  // of the stream, to every session of the user.
  bool SendLoginElsewhere(const std::string& user);
  // The contact (a user number of this service) answers the user's
  // subscription request with "subscribed" without a session of its own,
  // as for a contact who asked the user first: the user's item for it
  // becomes "both" (pushed), then the presence reaches the user's clients.
  bool AcceptSubscription(const std::string& user, const std::string& contact);
  // The service changes an item of user's roster by itself (another client
  // of the account, an operator): the item is added or replaced (removed
  // when remove), the roster's version grows, and the change is pushed to
  // every session of the user, as a roster set is.
  void PushRosterItem(const std::string& user, const Contact& item, bool remove = false);

  // ---- observations (bounded real-time waits) ----
  // A session of user is authenticated.
  bool WaitForLogin(const std::string& user, int ms = kStateWaitMs);
  // A session of user sent its first presence (and got its contacts').
  bool WaitForAvailable(const std::string& user, int ms = kStateWaitMs);
  // user has no session left (the client closed or the connection ended).
  bool WaitForGone(const std::string& user, int ms = kStateWaitMs);
  // The service holds count connections, logged in or not: a client that
  // closed its end of one (its FIN read) holds it no more.
  bool WaitForConnections(size_t count, int ms = kStateWaitMs);
  // Something user sent matches pred (serialised).
  bool WaitForStanza(const std::string& user, const std::function<bool(const std::string&)>& pred,
                     int ms = kStateWaitMs);
  std::vector<std::string> Stanzas(const std::string& user) const;
  // At least count requests of user's of the namespace ns are held back.
  bool WaitForHeld(const std::string& user, const std::string& ns, size_t count = 1, int ms = kStateWaitMs);
  // The user's roster and its version as the service holds them now (with
  // what its clients and contacts changed); false for an unknown user.
  bool Roster(const std::string& user, std::vector<Contact>* items, int* version) const;
  // The user's vCard as the service holds it; false when it has none.
  bool GetVCard(const std::string& user, VCard* card) const;
  // Occupants' nicknames of a room, in order of entering.
  std::vector<std::string> Occupants(const std::string& room) const;

 private:
  struct Session;
  struct Account;
  struct Room;
  struct HeldRequest {
    Session* session;
    std::string ns;
    iks* node;  // a copy of the request, owned
  };

  void Serve(TcpConn& conn);
  void OnElement(Session& s, iks* node);
  void OnAuth(Session& s, iks* node);
  void OnIq(Session& s, iks* node);
  void OnPresence(Session& s, iks* node);
  void OnMessage(Session& s, iks* node);
  void ConfirmSubscription(const std::string& owner, const std::string& contact);
  void OnRoomPresence(Session& s, iks* node, const std::string& room, const std::string& nick);
  void OnRoomIq(Session& s, iks* node, Room& room);
  void LeaveRoom(Session& s, Room& room, const std::string& status);
  void Deliver(const std::string& user, iks* node);
  void SendTo(Session& s, iks* node);
  void SendText(Session& s, const std::string& bytes);
  void PushItems(const std::string& user, iks* query);
  bool Holds(const std::string& user, const std::string& ns) const;
  std::vector<Session*> SessionsOf(const std::string& user) const;
  std::string FullJid(const Session& s) const;
  bool WaitUntil(const std::function<bool()>& pred, int ms);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, std::unique_ptr<Account>> accounts_;
  std::vector<Session*> sessions_;
  std::map<std::string, std::unique_ptr<Room>> rooms_;
  std::vector<std::string> roomOrder_;
  std::string versionAnswer_;
  std::string authRefusalText_ = "Unauthorized";
  std::vector<std::string> heldElsewhere_;
  std::vector<std::string> vcardsHeld_;
  std::vector<std::pair<std::string, std::string>> holds_;  // (user, ns)
  std::vector<HeldRequest> heldRequests_;
  Observer observer_;
  IqAnswerer iqAnswerer_;
  int nextStreamId_ = 1;
  TcpServer server_;  // last: accepts once everything above exists
};

}  // namespace fakes
