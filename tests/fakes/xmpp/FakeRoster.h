// The service's roster answers, for the fake XMPP server to push: a
// generated contact list of any size, the answer to the roster download
// (the whole roster with its version, or the empty "nothing changed"
// answer), and roster pushes. The texts are built here, in UTF-8, from the
// service's formats.
#pragma once

#include <string>
#include <vector>

namespace fakes {

struct FakeContact {
  std::string jid;           // user@server
  std::string name;          // UTF-8
  std::string group;         // UTF-8, as the service stores it
  std::string subscription;  // "both", "to", "from", "none"
};

// count contacts "20000001@mur", "20000002@mur", ... with Chinese names,
// spread over a few groups, mostly "both".
std::vector<FakeContact> MakeContacts(int count);
// The answer to a roster download: iq result, id "rosterinit", a query with
// the version and one item per contact.
std::string RosterAnswer(const std::vector<FakeContact>& contacts, int version);
// The "nothing changed since your version" answer: an empty query.
std::string UnchangedRosterAnswer();
// A roster push (iq set, no sender) of the contacts.
std::string RosterPush(const std::vector<FakeContact>& contacts);

}  // namespace fakes
