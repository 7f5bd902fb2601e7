// Room settings forms, destroying rooms, roles and affiliations, and the
// three forbid lists.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "RoomTestUtil.h"

namespace {

using roomtest::RoomFixture;
using roomtest::U8;
using Calls = std::vector<std::string>;

// Drives the room store's administration calls through RoomFixture and pins both directions of the
// traffic. Requests are compared as whole XML strings taken from the recording channel. Answers
// are fed through the client's parser and read back as text lines from the listener, or as records
// in its settings. The roster recorder shows which stanzas the room store passed on. Settings
// requests carry a fixed id, while the other requests take the channel's next number, so the order
// of calls within a test decides the ids it expects.
const char kRoom[] = "a@conference.mur";
const char kOwner[] = "http://jabber.org/protocol/muc#owner";
const char kAdmin[] = "http://jabber.org/protocol/muc#admin";

// Neither argument is escaped here, so a caller must pass XML text: the description "a <desc> &
// more" has to be given as "a &lt;desc&gt; &amp; more".
std::string Field(const std::string& var, const std::string& value) {
  return "<field var='" + var + "'><value>" + value + "</value></field>";
}
// An empty value is written as a self-closed element, so Field with an empty string would not
// match what the store sends.
std::string EmptyField(const std::string& var) { return "<field var='" + var + "'><value/></field>"; }

// The four scores and limits are all different (30, 100, 7, 5), so a mix-up between them shows in
// the form. The flags are only 0 or 1 and cannot show every swap. The two spare strings are filled
// so that the round trip can prove they are not transmitted.
tag_RoomInfo FullInfo() {
  tag_RoomInfo info;
  info.spare1 = "s1";
  info.group = "交友";
  info.roomname = "聊天室";
  info.roomdesc = "a <desc> & more";
  info.roomsecret = "pw";
  info.spare2 = "s2";
  info.leave = "bye";
  info.join = "hello";
  info.rename = "renamed";
  info.passwordprotected = 1;
  info.privacy = 1;
  info.publicroom = 1;
  info.changesubject = 0;
  info.maxusers = 30;
  info.accessscore = 100;
  info.forbiddenscore = 7;
  info.kickscore = 5;
  info.persistentroom = 0;
  info.moderatedroom = 1;
  info.defaulttype = 1;
  info.inviteonly = 0;
  info.allowinvites = 1;
  info.privmsg = 1;
  info.legacy = 0;
  info.enablelogging = 1;
  info.whois = "anyone";
  info.logformat = "xhtml";
  return info;
}

// Comparing the whole string fixes the order of the fields as well as their values, and that order
// is not the order of the record.
TEST_F(RoomFixture, TheSettingsFormGoesOutInItsFixedOrder) {
  ASSERT_EQ(rooms.GetSetting(kRoom), 1);
  EXPECT_EQ(LastSent(), std::string("<iq type='get' to='a@conference.mur' id='GetRoomSetting'><query xmlns='") +
                            kOwner + "'/></iq>");

  tag_RoomInfo info = FullInfo();
  ASSERT_EQ(rooms.SetSetting(kRoom, info), 1);
  // A "form" field with the value "config" leads and the group closes the list. The access, kick
  // and forbidden scores follow each other as 100, 5, 7. Neither spare string appears, and text
  // outside ASCII is expected as UTF-8.
  std::string form = Field("form", "config") + Field("muc#owner_roomname", U8(u8"\u804a\u5929\u5ba4")) +
                     Field("muc#owner_roomdesc", "a &lt;desc&gt; &amp; more") + Field("leave", "bye") +
                     Field("join", "hello") + Field("rename", "renamed") + Field("muc#owner_changesubject", "0") +
                     Field("muc#owner_maxusers", "30") + Field("access_score", "100") + Field("kick_score", "5") +
                     Field("forbidden_score", "7") + Field("privacy", "1") + Field("muc#owner_publicroom", "1") +
                     Field("muc#owner_persistentroom", "0") + Field("legacy", "0") +
                     Field("muc#owner_moderatedroom", "1") + Field("defaulttype", "1") + Field("privmsg", "1") +
                     Field("muc#owner_inviteonly", "0") + Field("muc#owner_allowinvites", "1") +
                     Field("muc#owner_passwordprotectedroom", "1") + Field("muc#owner_roomsecret", "pw") +
                     Field("muc#owner_enablelogging", "1") + Field("muc#owner_whois", "anyone") +
                     Field("logformat", "xhtml") + Field("group", U8(u8"\u4ea4\u53cb"));
  EXPECT_EQ(LastSent(), std::string("<iq type='set' to='a@conference.mur' id='SetRoomSetting'><query xmlns='") +
                            kOwner + "'><x xmlns='jabber:x:data' type='submit'>" + form + "</x></query></iq>");

  // Without password protection the secret goes empty, whatever it holds; no
  // limit is "0".
  info.passwordprotected = 0;
  info.maxusers = 0;
  ASSERT_EQ(rooms.SetSetting(kRoom, info), 1);
  // Both fields are searched as one string, so they must also be neighbours. The record still
  // holds "pw" at this point, which makes the empty value the store's doing.
  EXPECT_NE(LastSent().find(Field("muc#owner_passwordprotectedroom", "0") + EmptyField("muc#owner_roomsecret")),
            std::string::npos);
  EXPECT_NE(LastSent().find(Field("muc#owner_maxusers", "0")), std::string::npos);

  // Defaults are requested by a submitted form without any field. The id is the same as for
  // SetSetting.
  ASSERT_EQ(rooms.SetDefaultSetting(kRoom), 1);
  EXPECT_EQ(LastSent(), std::string("<iq type='set' to='a@conference.mur' id='SetRoomSetting'><query xmlns='") +
                            kOwner + "'><x xmlns='jabber:x:data' type='submit'/></query></iq>");
}

TEST_F(RoomFixture, SettingsFormRoundTrip) {
  // The form the store sends, answered back as the room's configuration,
  // gives the same record.
  tag_RoomInfo info = FullInfo();
  ASSERT_EQ(rooms.SetSetting(kRoom, info), 1);
  std::string answer = LastSent();
  // Changes the first match only. The assertion returns from the lambda, not from the test, so
  // after a missing match the test still runs on with the unchanged text.
  auto replace = [&](const std::string& from, const std::string& to) {
    size_t at = answer.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    answer.replace(at, from.size(), to);
  };
  // One replacement turns both the type and the direction, which relies on the two attributes
  // standing side by side. The inner form keeps its type 'submit', and the store reads it all the
  // same.
  replace("type='set' to=", "type='result' from=");
  // The id decides how an answer is read: under SetRoomSetting it would be reported as saved and
  // give no record.
  replace("SetRoomSetting", "GetRoomSetting");
  Feed(answer);
  ASSERT_EQ(listener.Take(), Calls({"setting a@conference.mur"}));
  // The reference stays valid because nothing is fed after this; another settings answer could
  // make the vector move its elements.
  const tag_RoomInfo& got = listener.settings.back();
  // These went in as "s1" and "s2" but have no field in the form, so they come back empty.
  EXPECT_EQ(got.spare1, "");
  EXPECT_EQ(got.spare2, "");
  EXPECT_EQ(got.group, info.group);
  EXPECT_EQ(got.roomname, info.roomname);
  // Covers the escaping both ways: the angle brackets and the ampersand return as plain
  // characters.
  EXPECT_EQ(got.roomdesc, info.roomdesc);
  EXPECT_EQ(got.roomsecret, info.roomsecret);
  EXPECT_EQ(got.leave, info.leave);
  EXPECT_EQ(got.join, info.join);
  EXPECT_EQ(got.rename, info.rename);
  EXPECT_EQ(got.whois, info.whois);
  EXPECT_EQ(got.logformat, info.logformat);
  // Lists the sixteen integers that FullInfo sets. An integer added to the record needs an entry
  // here, a value in FullInfo and a field in the expected form, or the round trip says nothing
  // about it.
  int tag_RoomInfo::*ints[] = {
      &tag_RoomInfo::passwordprotected, &tag_RoomInfo::privacy,       &tag_RoomInfo::publicroom,
      &tag_RoomInfo::changesubject,     &tag_RoomInfo::maxusers,      &tag_RoomInfo::accessscore,
      &tag_RoomInfo::forbiddenscore,    &tag_RoomInfo::kickscore,     &tag_RoomInfo::persistentroom,
      &tag_RoomInfo::moderatedroom,     &tag_RoomInfo::defaulttype,   &tag_RoomInfo::inviteonly,
      &tag_RoomInfo::allowinvites,      &tag_RoomInfo::privmsg,       &tag_RoomInfo::legacy,
      &tag_RoomInfo::enablelogging,
  };
  // A pointer to member has no printable name, so a failure reports the position in the array.
  for (size_t i = 0; i < sizeof ints / sizeof ints[0]; ++i) EXPECT_EQ(got.*ints[i], info.*ints[i]) << "int " << i;
}

TEST_F(RoomFixture, SettingsAnswers) {
  // Sender and form are the parts that vary; type, id and namespace stay those of a genuine
  // settings answer.
  auto answer = [](const std::string& from, const std::string& x) {
    return "<iq type='result' id='GetRoomSetting' from='" + from + "'><query xmlns='" + kOwner + "'>" + x +
           "</query></iq>";
  };
  // Only maxusers: persistent stays 1, the rest 0 or empty.
  Feed(answer(kRoom, "<x xmlns='jabber:x:data' type='form'>" + Field("muc#owner_maxusers", "30") + "</x>"));
  ASSERT_EQ(listener.Take(), Calls({"setting a@conference.mur"}));
  // A copy rather than a reference, since the next answer appends to the same vector.
  tag_RoomInfo got = listener.settings.back();
  EXPECT_EQ(got.maxusers, 30);
  // The one flag whose default is not 0, which is why a form that leaves it out must not be taken
  // for a temporary room.
  EXPECT_EQ(got.persistentroom, 1);
  EXPECT_EQ(got.passwordprotected + got.privacy + got.accessscore + got.moderatedroom, 0);
  // The joined text is empty only if each of the three strings is.
  EXPECT_EQ(got.roomname + got.whois + got.group, "");

  // The form read from its first field on, whatever else sits in it; empty
  // values and unknown fields skipped.
  Feed(answer(kRoom, "<x xmlns='jabber:x:data'><title>T</title>" + Field("muc#owner_persistentroom", "0") +
                         EmptyField("muc#owner_roomname") + Field("unknown", "1") + "<instructions/>" +
                         Field("muc#owner_whois", "admins") + Field("access_score", "12abc") + "</x>"));
  ASSERT_EQ(listener.Take(), Calls({"setting a@conference.mur"}));
  got = listener.settings.back();
  // An explicit 0 overrides the default of 1.
  EXPECT_EQ(got.persistentroom, 0);
  EXPECT_EQ(got.roomname, "");
  EXPECT_EQ(got.whois, "admins");
  // Leading digits count and the rest is ignored: "12abc" gives 12.
  EXPECT_EQ(got.accessscore, 12);

  // Five answers that must not reach the listener. The second has the right form namespace but no
  // known field with a value, and the last is a request of type 'set' instead of a result.
  const std::string nothing[] = {
      answer(kRoom, "<x xmlns='jabber:x:other'>" + Field("muc#owner_maxusers", "30") + "</x>"),  // not a data form
      answer(kRoom, "<x xmlns='jabber:x:data'>" + Field("unknown", "1") + EmptyField("legacy") + "</x>"),
      answer(kRoom, ""),
      // an occupant cannot answer for the room
      answer("a@conference.mur/mallory", "<x xmlns='jabber:x:data'>" + Field("muc#owner_maxusers", "30") + "</x>"),
      "<iq type='set' id='GetRoomSetting' from='a@conference.mur'><query xmlns='" + std::string(kOwner) +
          "'><x xmlns='jabber:x:data'>" + Field("muc#owner_maxusers", "30") + "</x></query></iq>",
  };
  for (const auto& xml : nothing) {
    Feed(xml);
    EXPECT_TRUE(listener.Take().empty()) << xml;
  }

  Feed("<iq type='result' id='SetRoomSetting' from='a@conference.mur'/>");
  Feed("<iq type='result' id='SetRoomSetting' from='a@conference.mur/mallory'/>");
  Feed("<iq type='error' id='SetRoomSetting' from='a@conference.mur'><error code='403'/></iq>");
  // Three stanzas give two calls, as the one sent from mallory's address is dropped. The double
  // space in the error line is the empty nickname of a bare room address.
  EXPECT_EQ(listener.Take(), Calls({"saved a@conference.mur 1",
                                    "error a@conference.mur  SetRoomSetting 403 对不起，你的权限不够"}));
  // Dropped answers are consumed too, not handed on to the roster.
  EXPECT_TRUE(roster.calls.empty());
}

TEST_F(RoomFixture, DestroyDeleteHistoryAndRoles) {
  ASSERT_EQ(rooms.DestroyRoom(kRoom), 1);
  // The first counted id in this fixture is 2, and each request sent takes the next, so a request
  // inserted here shifts the ids below. DestroyRoom is given only the room; the address and the
  // reason do not come from the caller.
  EXPECT_EQ(LastSent(), std::string("<iq type='set' to='a@conference.mur' id='Murmora2'><query xmlns='") + kOwner +
                            "'><destroy jid='10001@mur/win'><reason>Destory</reason></destroy></query></iq>");
  ASSERT_EQ(rooms.DeleteHistory(kRoom, "bad words"), 1);
  EXPECT_EQ(LastSent(), std::string("<iq type='set' to='a@conference.mur' id='Murmora3'><query xmlns='") + kAdmin +
                            "'><item deletestring='bad words'/></query></iq>");
  // The third argument becomes the attribute's name and the fourth its value. This call picks the
  // occupant by nickname, the ByJID variant by address.
  ASSERT_EQ(rooms.ChangeRolePrivilege(kRoom, "小明", "role", "visitor"), 1);
  EXPECT_EQ(LastSent(), U8(u8"<iq type='set' to='a@conference.mur' id='Murmora4'><query "
                           u8"xmlns='http://jabber.org/protocol/muc#admin'><item nick='\u5c0f\u660e' role='visitor'/>"
                           u8"</query></iq>"));
  ASSERT_EQ(rooms.ChangeRolePrivilegeByJID(kRoom, "20002@mur", "affiliation", "admin"), 1);
  EXPECT_EQ(LastSent(), std::string("<iq type='set' to='a@conference.mur' id='Murmora5'><query xmlns='") + kAdmin +
                            "'><item jid='20002@mur' affiliation='admin'/></query></iq>");

  // Only "role" and "affiliation" become attribute names.
  size_t sent = channel.sent.size();
  // The match is exact: another case, a trailing space, an empty string and null all fail. The
  // second entry would otherwise write an extra attribute into the item, and "nick" and "jid"
  // would repeat the ones that pick the occupant.
  const char* refused[] = {"Role", "role' x='1", "nick", "", nullptr, "affiliation ", "jid"};
  for (const char* attribute : refused) {
    EXPECT_EQ(rooms.ChangeRolePrivilege(kRoom, "bob", attribute, "none"), 0) << (attribute ? attribute : "null");
    EXPECT_EQ(rooms.ChangeRolePrivilegeByJID(kRoom, "b@mur", attribute, "none"), 0);
    EXPECT_STRNE(rooms.GetLastError(), "");
  }
  // None of the fourteen refused calls reached the channel.
  EXPECT_EQ(channel.sent.size(), sent);
}

TEST_F(RoomFixture, ForbidListsAddressTheBareRoom) {
  // The nickname part is there to be dropped: the expected 'to' below is the bare room.
  CJabberID room("a@conference.mur/me");
  // Three lists with three operations each. The affiliation names the list when reading or adding:
  // forbidden for nicknames, outcast for addresses, sensitivity for words. Undoing sends 'none' in
  // all three, so there the attribute nick, jid or word is what tells them apart.
  struct Case {
    std::function<int()> call;
    std::string item;
    const char* type;
  } cases[] = {
      {[&] { return rooms.GetForbidNickList(room); }, "<item affiliation='forbidden'/>", "get"},
      {[&] { return rooms.GetForbidJIDList(room); }, "<item affiliation='outcast'/>", "get"},
      {[&] { return rooms.GetForbidWordList(room); }, "<item affiliation='sensitivity'/>", "get"},
      {[&] { return rooms.ForbidNick(room, "bob"); }, "<item nick='bob' affiliation='forbidden'/>", "set"},
      {[&] { return rooms.ForbidJID(room, "2@mur"); }, "<item jid='2@mur' affiliation='outcast'/>", "set"},
      {[&] { return rooms.ForbidWord(room, "脏话"); }, U8(u8"<item word='\u810f\u8bdd' affiliation='sensitivity'/>"),
       "set"},
      {[&] { return rooms.UndoForbidNick(room, "bob"); }, "<item nick='bob' affiliation='none'/>", "set"},
      {[&] { return rooms.UndoForbidJID(room, "2@mur"); }, "<item jid='2@mur' affiliation='none'/>", "set"},
      {[&] { return rooms.UndoForbidWord(room, "x<y"); }, "<item word='x&lt;y' affiliation='none'/>", "set"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.call(), 1) << c.item;
    // Read after the call, when the channel holds the number just used, so rows can be added or
    // reordered freely.
    std::string id = "Murmora" + std::to_string(channel.requestId);
    EXPECT_EQ(LastSent(), std::string("<iq type='") + c.type + "' to='a@conference.mur' id='" + id +
                              "'><query xmlns='" + kAdmin + "'>" + c.item + "</query></iq>");
  }
  channel.state = eDisconnected;
  EXPECT_EQ(rooms.ForbidNick(room, "bob"), 0);
  EXPECT_STREQ(rooms.GetLastError(), "请确定已经连接到服务器");
}

TEST_F(RoomFixture, AdministrationAnswersOneCallPerItemInOrder) {
  Feed(U8(u8"<iq type='result' from='a@conference.mur' id='Murmora4'><query "
          u8"xmlns='http://jabber.org/protocol/muc#admin'>"
          u8"<item affiliation='outcast' jid='2@mur'/><item affiliation='forbidden' nick='\u574f&amp;\u4eba'/>"
          u8"<item affiliation='sensitivity' word='w1'/><item affiliation='member' jid='3@mur'/>"
          u8"<item nick='x'/><reason/><item affiliation='sensitivity'/></query></iq>"));
  // The affiliation selects the callback, and items with 'member' or no affiliation give no call.
  // A sensitivity item without a word is still reported, with empty text, hence the trailing space
  // in the last line.
  EXPECT_EQ(listener.Take(), Calls({"jid a@conference.mur 2@mur", "nick a@conference.mur 坏&人",
                                    "word a@conference.mur w1", "word a@conference.mur "}));

  // An empty list, and the same answer written by an occupant.
  Feed(std::string("<iq type='result' from='a@conference.mur'><query xmlns='") + kAdmin + "'/></iq>");
  Feed(std::string("<iq type='result' from='a@conference.mur/mallory'><query xmlns='") + kAdmin +
       "'><item affiliation='outcast' jid='2@mur'/></query></iq>");
  // An empty list causes no call at all, so a listener cannot learn from the store that the list
  // was empty.
  EXPECT_TRUE(listener.Take().empty());
  // A result without any child has no namespace: the roster's.
  Feed("<iq type='result' from='a@conference.mur' id='Murmora5'/>");
  // The recorder has run since the start of the test, so a single entry also shows that the
  // administration answers above were not passed on.
  EXPECT_EQ(roster.calls, Calls({"iq"}));
}

}  // namespace
