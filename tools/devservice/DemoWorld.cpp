/*
 * Builds the fixed cast that the development service plays to its demo account, and turns parts of
 * it into the XML that the service sends. BuildDemoWorld fills one DemoWorld from the
 * configuration; the lookups and SearchUsers then hand out pointers into its users vector, which
 * must neither grow nor move while such a pointer is held. A search runs through ParseSearchQuery,
 * SearchUsers and SearchAnswerXml in that order, with -1 or an empty nick standing for a criterion
 * not given. The XML is put together by plain concatenation, so free text has to pass through
 * XmlEscape on its way in.
 */
#include "tools/devservice/DemoWorld.h"

#include <cstdint>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tests/fakes/content/FakeContentServer.h"
#include "tests/fakes/nevaro/FakeNevaroService.h"
#include "tools/devservice/ScriptedClient.h"

namespace devservice {

using fakes::U8;
using Contact = fakes::FakeXmppService::Contact;

namespace {

// Counts back from the clock at the moment of the call, so the past messages keep their age
// whenever the service starts: Stamp(2 * 86400 + 3600) lies two days and one hour back. gmtime_r
// fills the caller's own struct in UTC, so threads share no buffer.
std::string Stamp(long secondsAgo) {
  std::time_t t = std::time(nullptr) - secondsAgo;
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[80];
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions: a tm_mon of 0 is printed
  // as 01.
  std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d:%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return buf;
}

DemoUser User(const std::string& number, const std::string& nick, const std::string& sign, int sex, int age,
              int region, int icon, bool online, Role role = Role::None, bool listed = true) {
  DemoUser u;
  u.number = number;
  u.nick = nick;
  u.sign = sign;
  u.sex = sex;
  u.age = age;
  u.region = region;
  u.icon = icon;
  u.online = online;
  u.role = role;
  u.listed = listed;
  return u;
}

// Sets three fields and leaves the rest, the subscription among them, at the defaults of Contact.
// An empty group is allowed and used by one entry of the demo roster.
Contact In(const std::string& number, const std::string& name, const std::string& group) {
  Contact c;
  c.jid = number + "@mur";
  c.name = name;
  c.group = group;
  return c;
}

// Reads the leading decimal number and ignores what follows it: "25x" gives 25. For "x25" strtol
// finds no digits and leaves end at the start, which gives the fallback.
int AtoiOr(const std::string& text, int fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() ? fallback : int(v);
}

}  // namespace

// The demo account is not among users, so its number gives nullptr as long as the configuration
// keeps it apart from theirs; DevService uses that to tell scripted users from others.
const DemoUser* DemoWorld::Find(const std::string& number) const {
  for (const auto& u : users)
    if (u.number == number) return &u;
  return nullptr;
}

// Where several users share a role, as the room members do, the first in the order of users is
// returned.
const DemoUser* DemoWorld::FindByRole(Role role) const {
  for (const auto& u : users)
    if (u.role == role) return &u;
  return nullptr;
}

// Hashes five fields of each contact in roster order, so a changed name or a moved contact changes
// the version, short of a collision. A field that is not added here has no influence on it.
int RosterVersion(const std::vector<Contact>& roster) {
  uint32_t h = 2166136261u;  // FNV-1a
  // The arithmetic relies on uint32_t wrapping around. The closing 0xFF step marks the field
  // borders: without it "ab" followed by "c" would hash like "a" followed by "bc". UTF-8 has no
  // byte 0xFF.
  auto add = [&h](const std::string& text) {
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    h = (h ^ 0xFFu) * 16777619u;  // a separator no text holds
  };
  for (const auto& c : roster) {
    add(c.jid);
    add(c.name);
    add(c.group);
    add(c.subscription);
    add(c.fixname);
  }
  // Dropping the top bit keeps the value non-negative as an int. The hashes 0 and 0x80000000 both
  // end up as 0 here and are turned into 1.
  const int version = int(h & 0x7FFFFFFFu);
  return version ? version : 1;
}

// The result depends on the index alone, so a contact has the same JID in each run and can be
// recognised in a kept roster. Index 7 gives 30000008@mur with the name number 8 and the group
// groups[2]. The count must not be negative, since reserve would read it as a huge size.
std::vector<Contact> GeneratedContacts(int count) {
  const std::string groups[] = {U8(u8"客户"), U8(u8"客户/华东"), U8(u8"客户/华南"), U8(u8"供应商"), U8(u8"网友")};
  std::vector<Contact> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    Contact c;
    c.jid = std::to_string(30000001 + i) + "@mur";
    c.name = U8(u8"联系人") + std::to_string(i + 1);
    // The 5 is the number of entries in groups and has to change with it.
    c.group = groups[i % 5];
    out.push_back(c);
  }
  return out;
}

// The tables refer to each other by user number: the roster, the blacklist, the past messages, the
// stranger and the requester all name rows of users. A changed number has to be changed in each of
// them. The location service must already have its port, because webBase goes into the blog
// entry's url.
DemoWorld BuildDemoWorld(const DevConfig& config, const std::string& webBase) {
  DemoWorld w;
  w.demoUser = config.demoUser;
  w.demoPassword = config.demoPassword;
  w.demoCard.nick = U8(u8"演示用户");
  w.demoCard.sign = U8(u8"欢迎试用 Murmora");
  w.demoCard.sex = 1;
  w.demoCard.age = 28;
  w.demoCard.region = 32;
  w.demoCard.icon = 1;

  const std::string peer = config.peerUser;
  // Roles that answer work only on rows that are online, since DevService logs in a scripted
  // client for those alone. The order counts too: the first room member here enters the talking
  // room first and so owns it, and DevService knows that user by number as well.
  w.users = {
      User(peer, U8(u8"小雅"), U8(u8"今天也要开心哦"), 0, 24, 32, 5, true, Role::Peer),
      User("100201", U8(u8"阿明"), U8(u8"在加班，有事留言"), 1, 29, 11, 2, true),
      User("100202", U8(u8"周周"), U8(u8"旅行中"), 0, 27, 33, 6, false),
      User("100301", U8(u8"王工"), U8(u8"专注做产品"), 1, 38, 32, 3, false),
      User("100302", U8(u8"李姐"), "", 0, 41, 32, 8, false),
      User("100401", U8(u8"陈晨"), U8(u8"毕业十年啦"), 1, 31, 44, 4, false),
      User("100402", U8(u8"刘洋"), U8(u8"跑步打卡第 100 天"), 1, 30, 51, 7, true),
      User("100403", U8(u8"赵磊"), "", 1, 31, 37, 9, false),
      User("100501", U8(u8"妈妈"), U8(u8"记得按时吃饭"), 0, 58, 32, 10, false),
      User("100601", U8(u8"老周"), "", 1, 45, 11, 11, false),
      // Found by searches; friend requests.
      User("100701", U8(u8"热心的阿强"), U8(u8"交个朋友吧"), 1, 30, 44, 12, true, Role::Accepts),
      User("100702", U8(u8"谨慎的小美"), U8(u8"加好友请回答问题"), 0, 26, 31, 13, true, Role::Asks),
      User("100703", U8(u8"旅行者小吴"), U8(u8"下一站：大理"), 1, 35, 53, 14, true),
      User("100704", U8(u8"夜猫子"), "", 2, 22, 81, 15, true),
      User("100705", "", "", 3, 19, 11, 16, true),  // no nickname, unknown sex
      // The talking room's members.
      User("100801", U8(u8"茶馆老板"), U8(u8"欢迎来喝茶"), 1, 50, 32, 17, true, Role::RoomMember, false),
      User("100802", U8(u8"小张"), "", 1, 25, 32, 18, true, Role::RoomMember, false),
      User("100803", U8(u8"小李"), "", 0, 23, 32, 19, true, Role::RoomMember, false),
      // A service robot of the directory.
      User("100900", U8(u8"天气助手"), U8(u8"问我天气"), 2, 0, 0, 20, true, Role::Robot, false),
      // Offline, never found.
      User("100950", U8(u8"路人甲"), "", 1, 33, 0, 21, false, Role::None, false),
      User("100960", U8(u8"老同学"), "", 1, 31, 32, 22, false, Role::None, false),
      User("100666", U8(u8"骚扰者"), "", 1, 40, 0, 23, false, Role::None, false),
  };
  // User() has no parameters for these two fields. A non-empty hint is also shown in search
  // answers, while the answer is compared byte for byte with the one in a friend request.
  for (auto& u : w.users) {
    if (u.role == Role::Asks) {
      u.hint = U8(u8"我最喜欢的水果是什么？");
      u.answer = U8(u8"苹果");
    }
  }

  const std::string friends = U8(u8"好友"), colleagues = U8(u8"同事"), family = U8(u8"家人");
  const std::string classmates = U8(u8"朋友/大学同学"), school = U8(u8"朋友/高中同学");
  w.demoRoster = {
      In(peer, U8(u8"小雅"), friends),         In("100201", U8(u8"阿明"), friends),
      In("100202", U8(u8"周周"), friends),     In("100301", U8(u8"王工"), colleagues),
      In("100302", U8(u8"李姐"), colleagues),  In("100401", U8(u8"陈晨"), classmates),
      In("100402", U8(u8"刘洋"), classmates),  In("100403", U8(u8"赵磊"), school),
      In("100501", U8(u8"妈妈"), family),      In("100601", U8(u8"老周"), ""),
  };
  // Must be taken before the generated contacts are appended: the ten written above make it 10,
  // and what follows from that index on is generated. DevService relies on this split when it
  // sends presences and when it saves the roster.
  w.generatedFrom = int(w.demoRoster.size());
  for (auto& c : GeneratedContacts(config.rosterSize)) w.demoRoster.push_back(c);

  w.blacklist = {"100666"};

  w.directory = {
      {"100900@mur", U8(u8"天气助手"), "robot", "", ""},
      {"blog.mur", U8(u8"我的博客"), "blog", "blog", webBase + "/blog/write"},
      {"cms.mur", U8(u8"Zavi 社区"), "cms", "cms", fakes::FakeContentServer::kCommunityHome},
      {"help.mur", U8(u8"客服中心"), "hidden", "", ""},
  };

  // The defaults let a plain room stop after its limit. A room with a password but no moderation
  // has to pass an empty moderated first, as the one limited to 10 does.
  auto room = [](const std::string& jid, const std::string& name, const std::string& group, int max,
                 const std::string& moderated = "", const std::string& password = "") {
    fakes::FakeXmppService::RoomSetup r;
    r.jid = jid;
    r.name = name;
    r.group = group;
    r.max = max;
    r.moderated = moderated;
    r.password = password;
    return r;
  };
  w.rooms = {
      room("hall@conference.mur", U8(u8"Murmora 信息大厅"), U8(u8"官方"), 500, "yes"),
      room("teahouse@conference.mur", U8(u8"闲聊茶馆"), U8(u8"兴趣"), 50),
      room("photo@conference.mur", U8(u8"摄影爱好者"), U8(u8"兴趣/摄影"), 30),
      room("secret@conference.mur", U8(u8"私密小屋"), U8(u8"兴趣"), 10, "", "1234"),
      room("beijing@conference.mur", U8(u8"北京同城"), U8(u8"城市/北京"), 100),
      room("shanghai@conference.mur", U8(u8"上海同城"), U8(u8"城市/上海"), 100),
  };
  // Both names must equal the jid of a room above exactly, since DevService compares them with the
  // bare address a stanza comes from.
  w.talkRoom = "teahouse@conference.mur";
  w.hallRoom = "hall@conference.mur";
  w.hallHost = U8(u8"大厅公告");
  w.hallNotices = {
      U8(u8"欢迎来到 Murmora 信息大厅！这里发布官方公告和活动消息。"),
      U8(u8"【公告】新版本支持语音对讲：在聊天窗口按住“语音对讲(F2)”说话，松开即发送。"),
      U8(u8"【活动】本周末“城市/北京”“城市/上海”同城聊天室有线下聚会，欢迎报名。"),
      U8(u8"【提示】信息大厅只能阅读，想聊天请到“兴趣”分组的聊天室。"),
  };
  w.talkLines = {
      U8(u8"今天的龙井不错，大家尝尝。"), U8(u8"老板，来一壶铁观音！"), U8(u8"周末有人去爬山吗？"),
      U8(u8"我去！几点集合？"),           U8(u8"早上八点，地铁口见。"), U8(u8"记得带伞，听说会下雨。"),
  };

  // Listed from oldest to newest, the order in which they are sent. The stamps are fixed when the
  // world is built, not at delivery. The sender "mur" has no '@', by which DevService sees that it
  // takes no resource.
  w.past = {
      {"100401@mur", U8(u8"好久不见！最近怎么样？"), Stamp(2 * 86400 + 3600)},
      {"100301@mur", U8(u8"明天上午十点开会，别忘了带材料。"), Stamp(86400 + 7200)},
      {"100302@mur", U8(u8"周末的聚餐定在老地方。"), Stamp(86400)},
      {"mur", U8(u8"欢迎使用 Zavi！这里是开发服务，所有数据都只在本机。"), Stamp(3600), "headline"},
  };
  // Stranger and requester are offline in the table, so no scripted client speaks for them; the
  // service writes their stanzas itself.
  w.strangerUser = "100950";
  w.strangerText = U8(u8"你好，我们认识吗？我在附近看到了你。");
  w.requesterUser = "100960";
  w.requesterText = U8(u8"我是你的高中同学，加个好友吧");
  w.invitationText = U8(u8"茶馆老板邀请你加入聊天室“闲聊茶馆”");
  return w;
}

// The age has four forms: "25" sets only ageFrom, "20-30" both ends, "-30" only ageTo, and "20-"
// comes out like "20". Text without a leading number counts as not given.
SearchQuery ParseSearchQuery(const std::string& nick, const std::string& sex, const std::string& age,
                             const std::string& region) {
  SearchQuery q;
  q.nick = nick;
  q.sex = AtoiOr(sex, -1);
  q.region = AtoiOr(region, -1);
  if (!age.empty()) {
    size_t dash = age.find('-');
    // Without a dash, find returns npos and substr takes the whole text, so this line serves "n"
    // as well as "n-m".
    q.ageFrom = AtoiOr(age.substr(0, dash), -1);
    if (dash != std::string::npos) q.ageTo = AtoiOr(age.substr(dash + 1), -1);
  }
  return q;
}

// A user stays in unless a criterion drops him, so a query with nothing set gives everyone listed
// and online but the searcher. The nick is looked for as a run of bytes, with case counting. The
// pointers lead into world and live no longer than its users.
std::vector<const DemoUser*> SearchUsers(const DemoWorld& world, const SearchQuery& q, const std::string& searcher) {
  std::vector<const DemoUser*> hits;
  for (const auto& u : world.users) {
    if (!u.listed || !u.online || u.number == searcher) continue;
    if (!q.nick.empty() && u.nick.find(q.nick) == std::string::npos) continue;
    if (q.sex != -1 && u.sex != q.sex) continue;
    if (q.region != -1 && u.region != q.region) continue;
    // At most one of the three age lines applies: a lone ageFrom asks for exactly that age, both
    // ends make a range that includes them, and a lone ageTo is an upper limit. A reversed range
    // such as 30-20 matches nobody.
    if (q.ageFrom != -1 && q.ageTo == -1 && u.age != q.ageFrom) continue;
    if (q.ageFrom != -1 && q.ageTo != -1 && (u.age < q.ageFrom || u.age > q.ageTo)) continue;
    if (q.ageFrom == -1 && q.ageTo != -1 && u.age > q.ageTo) continue;
    hits.push_back(&u);
  }
  return hits;
}

// No hits still give a proper result, with an empty query element. Of the friend-request question
// only the hint is written; the expected answer stays in the service.
std::string SearchAnswerXml(const std::string& id, const std::vector<const DemoUser*>& hits) {
  std::string x = "<iq type='result' id='" + XmlEscape(id) + "' from='jud.mur'><query xmlns='jabber:iq:search'>";
  for (const DemoUser* u : hits) {
    x += "<vCard jid='" + u->number + "@mur'>";
    x += "<NICKNAME>" + XmlEscape(u->nick) + "</NICKNAME>";
    x += "<SEX>" + std::to_string(u->sex) + "</SEX><AGE>" + std::to_string(u->age) + "</AGE>";
    x += "<REGION>" + std::to_string(u->region) + "</REGION><ICON>" + std::to_string(u->icon) + "</ICON>";
    if (!u->hint.empty()) x += "<SUBSCRIBEHINT>" + XmlEscape(u->hint) + "</SUBSCRIBEHINT>";
    x += "</vCard>";
  }
  return x + "</query></iq>";
}

// An entry without an actionType is closed at once as an empty element, and its url is then not
// written even if it has one.
std::string DirectoryAnswerXml(const std::string& id, const std::vector<DirectoryService>& services) {
  std::string x = "<iq type='result' id='" + XmlEscape(id) + "' from='mur'><item xmlns='jabber:iq:browse'>";
  for (const auto& s : services) {
    x += "<service type='" + XmlEscape(s.type) + "' name='" + XmlEscape(s.name) + "' jid='" + XmlEscape(s.jid) + "'";
    if (s.actionType.empty()) {
      x += "/>";
      continue;
    }
    x += "><actions><action type='" + XmlEscape(s.actionType) + "' url='" + XmlEscape(s.url) +
         "'/></actions></service>";
  }
  return x + "</item></iq>";
}

// An empty address leaves its attribute out: a scripted client logs in with neither, while a
// presence pushed in a contact's name carries both. Nickname and sign are written even when empty.
std::string PresenceXml(const std::string& fromFull, const std::string& to, const std::string& nick,
                        const std::string& sign, int icon) {
  std::string x = "<presence";
  if (!fromFull.empty()) x += " from='" + XmlEscape(fromFull) + "'";
  if (!to.empty()) x += " to='" + XmlEscape(to) + "'";
  x += "><status/><vCard xmlns='vcard-temp'><NICKNAME>" + XmlEscape(nick) + "</NICKNAME><ICON>" +
       std::to_string(icon) + "</ICON><SIGN>" + XmlEscape(sign) + "</SIGN></vCard></presence>";
  return x;
}

}  // namespace devservice
