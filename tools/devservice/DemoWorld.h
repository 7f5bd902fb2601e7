// The demo data of the development service: who exists, who is online,
// the demo account's roster, blacklist and past, the service directory,
// the rooms, and the user directory that searches read. Plain data, built
// once from the configuration; texts are UTF-8.
#pragma once

#include <string>
#include <vector>

#include "tests/fakes/xmpp/FakeXmppService.h"
#include "tools/devservice/DevConfig.h"

namespace devservice {

// What a scripted user does besides being there.
enum class Role {
  None,        // listed, offline or silent
  Peer,        // greets the demo user and answers every chat message
  Accepts,     // accepts every friend request
  Asks,        // accepts a friend request only with the right answer
  Robot,       // a service robot that answers messages
  RoomMember,  // enters the talking room
};

struct DemoUser {
  std::string number;
  std::string nick, sign;
  int sex = 1;  // 1 male, 0 female, 2 not told
  int age = 0;
  int region = 0;  // province code
  int icon = 0;
  bool online = false;  // a scripted client is logged in for it
  Role role = Role::None;
  std::string hint, answer;  // the friend-request question and its answer
  bool listed = true;        // found by searches
};

// One entry of the service directory (jabber:iq:browse of the service).
struct DirectoryService {
  std::string jid, name, type, actionType, url;
};

// A message the demo account finds waiting at login, from the past.
struct PastMessage {
  std::string from;   // bare JID
  std::string body;
  std::string stamp;  // jabber:x:delay stamp, "YYYYMMDDTHH:MM:SS" UTC
  std::string type = "chat";
};

struct DemoWorld {
  std::string demoUser, demoPassword;
  fakes::FakeXmppService::VCard demoCard;
  std::vector<DemoUser> users;  // everyone but the demo account
  std::vector<fakes::FakeXmppService::Contact> demoRoster;
  int generatedFrom = 0;  // index in demoRoster of the first generated contact
  std::vector<std::string> blacklist;  // user numbers
  std::vector<DirectoryService> directory;
  std::vector<fakes::FakeXmppService::RoomSetup> rooms;
  std::string talkRoom;                 // the room whose members talk
  std::vector<std::string> talkLines;   // what they say, in turn
  std::string hallRoom;                 // the information hall
  std::string hallHost;                 // the nick of the hall's announcer
  std::vector<std::string> hallNotices; // what the hall shows each guest
  std::vector<PastMessage> past;        // waiting at the demo's login
  std::string strangerUser;             // writes to the demo after login
  std::string strangerText;
  std::string requesterUser;            // asks the demo to be a friend
  std::string requesterText;
  std::string invitationText;           // the talking room's invitation, at each login

  const DemoUser* Find(const std::string& number) const;
  const DemoUser* FindByRole(Role role) const;
};

// The demo world for a configuration; webBase is the location service's
// web address ("http://127.0.0.1:port"), used by the blog and content
// entries of the directory.
DemoWorld BuildDemoWorld(const DevConfig& config, const std::string& webBase);

// The generated contacts: count contacts in groups, numbers from 30000001.
std::vector<fakes::FakeXmppService::Contact> GeneratedContacts(int count);
// The version a roster is announced with: a hash of its items (never 0),
// so that a client holding a cached copy of another demo roster (another
// size, another build of the demo world) is sent the whole new one.
int RosterVersion(const std::vector<fakes::FakeXmppService::Contact>& roster);
// Whether the generated contact at index i of count is online: every other
// one, or with online >= 0 that many, spread evenly over the roster.
inline bool GeneratedOnline(int i, int count, int online = -1) {
  if (online < 0) return i % 2 == 0;
  if (online == 0 || count <= 0) return false;
  const int step = online >= count ? 1 : count / online;
  return i % step == 0 && i / step < online;
}

// A user search: the users online and listed that match every criterion
// given (nick: part of the nickname, "" any; sex, region -1 any; ages -1
// none), the searcher left out.
struct SearchQuery {
  std::string nick;
  int sex = -1, ageFrom = -1, ageTo = -1, region = -1;
};
// The query of a jabber:iq:search request's children as they came
// (NICKNAME, SEX, AGE as "n" or "n-m", REGION; empty: any).
SearchQuery ParseSearchQuery(const std::string& nick, const std::string& sex, const std::string& age,
                             const std::string& region);
std::vector<const DemoUser*> SearchUsers(const DemoWorld& world, const SearchQuery& query,
                                         const std::string& searcher);

// The stanzas the service sends (UTF-8 XML).
std::string SearchAnswerXml(const std::string& id, const std::vector<const DemoUser*>& hits);
std::string DirectoryAnswerXml(const std::string& id, const std::vector<DirectoryService>& services);
std::string PresenceXml(const std::string& fromFull, const std::string& to, const std::string& nick,
                        const std::string& sign, int icon);

}  // namespace devservice
