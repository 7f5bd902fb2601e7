// The room list, entering and leaving, occupants, room errors and the
// accessors of the chat-room store.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoomTestUtil.h"
#include "core/NameBound.h"
#include "xmpp/XMPPIds.h"

namespace {

using roomtest::RoomFixture;
using roomtest::U8;
using Calls = std::vector<std::string>;

// Checks what the room store keeps as stanzas arrive: the listed rooms, the user's own entry and
// the occupants. Most tests list rooms through a fed answer, enter with EnterRoom, let a fed
// presence confirm it, and then read the accessors by index. Listener lines show what was
// reported, and the roster recorder what was passed on. A room must be listed before its entry or
// members are stored, and it counts as entered only once the user's own presence has come back.
// The expected ids depend on the number of rooms, members and requests that came earlier in the
// same test.
const char kRoomA[] = "a@conference.mur";
const char kRoomB[] = "b@conference.mur";

// The extra text goes straight behind the closing quote of 'from', so it must begin with a space,
// as " type='unavailable'" does.
std::string Occupant(const std::string& from, const std::string& inner = "", const std::string& extra = "") {
  return "<presence from='" + from + "'" + extra + "><x xmlns='http://jabber.org/protocol/muc#user'>" + inner +
         "</x></presence>";
}

// The last opening bracket counts: "A (1/2) B (3/4)" gives 3 and 4 and keeps "A (1/2) B". The name
// is cut only when both the slash and the closing bracket are there. Without the closing bracket
// "Chat (12/50" still yields 12 but keeps its full name, and letters in place of digits read as 0.
TEST(RoomNameTail, CountsAreCutOffTheListedName) {
  struct Case {
    const char* name;
    const char* nick;
    // -1 stands for a count that the name did not give.
    int cur, max;
  } cases[] = {
      {"Chat (12/50)", "Chat", 12, 50},
      {"Chat(12/50)", "Cha", 12, 50},  // the character in front of "(" goes too
      {"(12/50)", "", 12, 50},
      {"Chat (12)", "Chat (12)", -1, -1},
      {"Chat (12/50", "Chat (12/50", 12, -1},
      {"Chat (", "Chat (", -1, -1},
      {"Chat (a/b)", "Chat", 0, 0},
      {"A (1/2) B (3/4)", "A (1/2) B", 3, 4},
      {"Plain", "Plain", -1, -1},
  };
  for (const auto& c : cases) {
    // Every row uses the same address, so a shared store would update one room instead of adding a
    // new one.
    xmpptest::FakeChannel channel;
    XMPPChatRoom rooms(&channel);
    roomtest::RosterRecorder roster;
    roomtest::RoomClient client(&rooms, &roster);
    // The name is inserted unescaped, so rows must hold text that is valid inside an XML
    // attribute.
    std::string item = std::string("<item jid='r@conference.mur' name='") + c.name + "'/>";
    client.Feed("<iq type='result' from='conference.mur'><query xmlns='jabber:iq:browse'>" + item + "</query></iq>");
    // Stops here if nothing was listed, because the accessors below would get an index outside the
    // store.
    ASSERT_EQ(rooms.GetSize(), 1) << c.name;
    EXPECT_STREQ(rooms.GetNick(0), c.nick) << c.name;
    EXPECT_EQ(rooms.GetCurCount(0), c.cur) << c.name;
    EXPECT_EQ(rooms.GetMaxCount(0), c.max) << c.name;
  }
}

TEST_F(RoomFixture, BrowseAsksTheRoomDomainAndTheAnswerFillsTheList) {
  ASSERT_EQ(rooms.BrowseRooms(), 1);
  // The two requests differ in namespace and number; both go to the room domain, not to a room.
  EXPECT_EQ(LastSent(), "<iq type='get' to='conference.mur' id='Murmora2'><query xmlns='jabber:iq:browse'/></iq>");
  ASSERT_EQ(rooms.QueryRooms(), 1);
  EXPECT_EQ(LastSent(),
            "<iq type='get' to='conference.mur' id='Murmora3'>"
            "<query xmlns='http://jabber.org/protocol/disco#items'/></iq>");

  Feed(U8(u8"<iq type='result' from='conference.mur'><query xmlns='jabber:iq:browse'>"
          u8"<item jid='a@conference.mur' name='\u804a\u5929 &amp; more (3/40)' moderated='yes'>"
          u8"<group>\u4ea4\u53cb</group></item>"
          u8"<other jid='x@conference.mur'/>"
          u8"<item jid='b@conference.mur' name='B'/></query></iq>"));
  // One call for the whole answer, not one per room.
  EXPECT_EQ(listener.Take(), Calls({"list"}));
  ASSERT_EQ(rooms.GetSize(), 2);
  // Ids count up from g_id_room in the order listed. The element named "other" has an address too,
  // but takes neither a place nor an id.
  EXPECT_EQ(rooms.GetID(0), g_id_room);
  EXPECT_EQ(rooms.GetID(1), g_id_room + 1);
  // The entity is decoded and the tail " (3/40)" removed; its numbers reappear in the two counts
  // below.
  EXPECT_STREQ(rooms.GetNick(0), "聊天 & more");
  EXPECT_STREQ(rooms.GetGroup(0), "交友");
  EXPECT_STREQ(rooms.GetType(0), "yes");
  EXPECT_EQ(rooms.GetCurCount(0), 3);
  EXPECT_EQ(rooms.GetMaxCount(0), 40);
  // A missing attribute gives an empty string, whereas null is the result for a bad index.
  EXPECT_STREQ(rooms.GetType(1), "");
  EXPECT_EQ(rooms.Find(kRoomB), 1);
  EXPECT_EQ(rooms.Find(g_id_room + 1), 1);
  EXPECT_EQ(rooms.Find("c@conference.mur"), -1);
  EXPECT_EQ(rooms.Find(CJabberID("a@conference.mur/nick")), -1);  // rooms compare with their resource

  // The same room listed again keeps its id and takes the new values.
  List("<item jid='a@conference.mur' name='Renamed (4/40)'/>");
  // The second answer names only the first room, yet both remain: an answer adds and updates but
  // does not remove.
  EXPECT_EQ(rooms.GetSize(), 2);
  EXPECT_EQ(rooms.GetID(0), g_id_room);
  EXPECT_STREQ(rooms.GetNick(0), "Renamed");
  // The new item has no group, so the old one is cleared instead of kept.
  EXPECT_STREQ(rooms.GetGroup(0), "");
}

// A room's category is a name like the room's own: kept within the bound
// of names, so two categories that differ only beyond it are one.
TEST_F(RoomFixture, ARoomCategoryIsKeptWithinTheBoundOfNames) {
  // Two Chinese characters and kNameMaxChars - 2 letters fill the bound exactly. The bound counts
  // characters; in bytes the UTF-8 text is longer.
  const std::string head = U8(u8"交友") + std::string(kNameMaxChars - 2, 'g');
  // The first two groups differ only past the bound, one of them by more than a million letters.
  // The third is short and must come through unchanged.
  List("<item jid='a@conference.mur' name='A'><group>" + head + std::string(1 << 20, 'g') + "1</group></item>"
       "<item jid='b@conference.mur' name='B'><group>" + head + "2</group></item>"
       "<item jid='c@conference.mur' name='C'><group>" + U8(u8"交友") + "</group></item>");
  ASSERT_EQ(rooms.GetSize(), 3);
  const std::string shown = "交友" + std::string(kNameMaxChars - 2, 'g');
  EXPECT_EQ(std::string(rooms.GetGroup(0)), shown);
  EXPECT_EQ(std::string(rooms.GetGroup(1)), shown);
  EXPECT_STREQ(rooms.GetGroup(2), "交友");
  // Listed again, the room keeps the bound.
  List("<item jid='b@conference.mur' name='B'><group>" + head + std::string(1 << 20, 'h') + "</group></item>");
  // Updating a known room takes the same cut as adding one; without it the run of 'h' would show.
  EXPECT_EQ(std::string(rooms.GetGroup(1)), shown);
}

TEST_F(RoomFixture, RoomListsFromAnyoneButTheRoomDomainAreDropped) {
  // Each entry breaks one condition: the sender must be the room domain itself, and the type must
  // be 'result'.
  const char* forged[] = {
      // an occupant writing from inside a room
      "<iq type='result' from='a@conference.mur/mallory'><query xmlns='jabber:iq:browse'>"
      "<item jid='evil@conference.mur' name='Evil'/></query></iq>",
      // a room itself
      "<iq type='result' from='a@conference.mur'><query xmlns='http://jabber.org/protocol/disco#items'>"
      "<item jid='evil@conference.mur' name='Evil'/></query></iq>",
      // a request, not an answer
      "<iq type='get' from='conference.mur'><query xmlns='jabber:iq:browse'>"
      "<item jid='evil@conference.mur' name='Evil'/></query></iq>",
  };
  for (const char* xml : forged) {
    Feed(xml);
    EXPECT_EQ(rooms.GetSize(), 0) << xml;
  }
  // Not even an empty "list" is reported, so the listener does not redraw for an ignored answer.
  EXPECT_TRUE(listener.calls.empty());
  EXPECT_TRUE(roster.calls.empty());  // consumed, not passed on
}

TEST_F(RoomFixture, EnterSendsTheRoomPresenceAndTheRoomConfirmsIt) {
  List("<item jid='a@conference.mur' name='A (7/50)'/>");
  // Discards the "list" line so that the later comparison holds only what entering caused.
  listener.Take();

  // No nick: the login user; no password: no password element.
  ASSERT_EQ(rooms.EnterRoom(kRoomA, "", 5, ""), 1);
  EXPECT_EQ(LastSent(),
            "<presence to='a@conference.mur/10001' id='Murmora2'><vcard><icon>5</icon></vcard>"
            "<x xmlns='http://jabber.org/protocol/muc'/></presence>");
  // The nickname joins the stored address when the request goes out, before any confirmation.
  EXPECT_EQ(rooms.GetJabberID(0)->Full(), "a@conference.mur/10001");
  EXPECT_EQ(rooms.GetCurEnterCount(), 0);  // not before the room confirms
  // Until the room is entered, the count is the one from the listed name "A (7/50)".
  EXPECT_EQ(rooms.GetCurCount(0), 7);

  // Asking again replaces the pending nickname, so it is the presence under this name that later
  // counts as the user's own. The password is escaped on the way out.
  ASSERT_EQ(rooms.EnterRoom(kRoomA, "p&w", 0, "小明"), 1);
  EXPECT_EQ(LastSent(), U8(u8"<presence to='a@conference.mur/\u5c0f\u660e' id='Murmora3'><vcard><icon>0</icon></vcard>"
                           u8"<x xmlns='http://jabber.org/protocol/muc'><password>p&amp;w</password></x></presence>"));

  // A room that is not listed can be entered too; nothing is stored.
  ASSERT_EQ(rooms.EnterRoom("z@conference.mur", nullptr, 1, "n"), 1);
  EXPECT_EQ(rooms.GetSize(), 1);

  // Another occupant, then the own presence (with the "created" status).
  Feed(Occupant("a@conference.mur/bob", "<item affiliation='owner' role='moderator' jid='20002@mur/win'/>") );
  // The user's own presence confirms the entry. Status 201 adds the "created" line, which comes
  // before the member line.
  Feed(U8((u8"<presence from='a@conference.mur/\u5c0f\u660e'><vcard><icon>4</icon><image>9</image></vcard>"
           u8"<x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='none' role='participant'/>"
           u8"<status code='201'/></x></presence>")));
  // Bob's presence has no vcard, so his icon is 0 and his image -1; the final 1 means present.
  EXPECT_EQ(listener.Take(), Calls({"member a@conference.mur bob 0 -1 1", "created a@conference.mur",
                                    "member a@conference.mur 小明 4 9 1"}));
  EXPECT_EQ(rooms.GetCurEnterCount(), 1);
  EXPECT_EQ(rooms.GetCurCount(0), 2);  // stored members once entered
  // Bob's presence came first, so he is stored at index 0 even though the user was not yet
  // confirmed.
  ASSERT_EQ(rooms.FindMember(0, "bob"), 0);
  EXPECT_STREQ(rooms.GetRoomMemberAffiliation(0, 0), "owner");
  EXPECT_STREQ(rooms.GetRoomMemberRole(0, 0), "moderator");
  EXPECT_STREQ(rooms.GetRoomMemberJabberID(0, 0), "20002@mur/win");
  // Member ids start at 20 and follow the order of arrival.
  EXPECT_EQ(rooms.GetRoomMemberID(0, 0), 20u);
  EXPECT_EQ(rooms.GetRoomMemberID(0, 1), 21u);
  // Starting values that no stanza here contains, so an output left unwritten would be noticed.
  int icon = -5, image = -5;
  rooms.GetRoomMemberImage(0, 1, icon, image);
  EXPECT_EQ(icon, 4);
  EXPECT_EQ(image, 9);
  EXPECT_EQ(rooms.FindMember(0, "Bob"), -1);  // nicknames compare exactly
  EXPECT_TRUE(roster.calls.empty());
}

TEST_F(RoomFixture, MembersComeAndGoWithIdsNeverReused) {
  List("<item jid='a@conference.mur' name='A'/>");
  // The user takes member id 20, so bob gets 21 and carol 22.
  EnterConfirmed(kRoomA, "me");
  listener.Take();

  Feed(Occupant("a@conference.mur/bob", "<item affiliation='member' role='visitor'/>"));
  Feed(Occupant("a@conference.mur/carol"));
  // bob's role changes: same member, same id.
  Feed(Occupant("a@conference.mur/bob", "<item affiliation='member' role='participant'/>"));
  // The user, bob and carol; the repeated presence of bob updated his entry and added none.
  EXPECT_EQ(rooms.GetCurCount(0), 3);
  EXPECT_EQ(rooms.GetRoomMemberID(0, rooms.FindMember(0, "bob")), 21u);
  EXPECT_STREQ(rooms.GetRoomMemberRole(0, rooms.FindMember(0, "bob")), "participant");

  // bob leaves and comes back: a new id.
  Feed(Occupant("a@conference.mur/bob", "", " type='unavailable'"));
  EXPECT_EQ(rooms.FindMember(0, "bob"), -1);
  Feed(Occupant("a@conference.mur/bob"));
  // 21 was freed when bob left but is not handed out again, so an id held from before cannot come
  // to mean another member.
  EXPECT_EQ(rooms.GetRoomMemberID(0, rooms.FindMember(0, "bob")), 23u);
  // The change of role is reported with the same line as an arrival; only the leaving ends in 0.
  EXPECT_EQ(listener.Take(), Calls({"member a@conference.mur bob 0 -1 1", "member a@conference.mur carol 0 -1 1",
                                    "member a@conference.mur bob 0 -1 1", "member a@conference.mur bob 0 -1 0",
                                    "member a@conference.mur bob 0 -1 1"}));

  // A room that is not in the list: the listener hears it, nothing is kept.
  Feed(Occupant("z@conference.mur/dave"));
  EXPECT_EQ(listener.Take(), Calls({"member z@conference.mur dave 0 -1 1"}));
  EXPECT_EQ(rooms.Find("z@conference.mur"), -1);

  // A room presence without the user element is the roster's.
  Feed("<presence from='a@conference.mur/erin'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
  EXPECT_EQ(roster.calls, Calls({"presence"}));

  // The own unavailable presence: out of the room, nickname gone.
  Feed(Occupant("a@conference.mur/me", "", " type='unavailable'"));
  EXPECT_EQ(rooms.GetCurEnterCount(), 0);
  EXPECT_EQ(rooms.GetJabberID(0)->Full(), "a@conference.mur");
  // Outside the room the listed count applies again, and the name "A" had none.
  EXPECT_EQ(rooms.GetCurCount(0), -1);
}

TEST_F(RoomFixture, LeaveRefusesUnknownAndNotEnteredRooms) {
  EXPECT_EQ(rooms.LeaveRoom(kRoomA), 0);
  // The two refusals have different texts: here the room is unknown, below it is listed but not
  // entered.
  EXPECT_STREQ(rooms.GetLastError(), "请确定聊天室存在");
  List("<item jid='a@conference.mur' name='A'/>");
  EXPECT_EQ(rooms.LeaveRoom(kRoomA), 0);
  EXPECT_STREQ(rooms.GetLastError(), "请确定已经进入聊天室");
  EXPECT_TRUE(channel.sent.empty());

  EnterConfirmed(kRoomA, "me");
  Feed(Occupant("a@conference.mur/bob"));
  ASSERT_EQ(rooms.LeaveRoom(kRoomA), 1);
  // The request is addressed to the room with the nickname. Its number is 3 because entering used
  // 2.
  EXPECT_EQ(LastSent(), "<presence to='a@conference.mur/me' id='Murmora3' type='unavailable'/>");
  // The state changes as soon as the request is sent, without waiting for the room's own
  // unavailable presence.
  EXPECT_EQ(rooms.GetCurEnterCount(), 0);
  EXPECT_EQ(rooms.GetCurCount(0), -1);
  EXPECT_EQ(rooms.FindMember(0, "bob"), -1);

  // A send that fails keeps the engine's text.
  EnterConfirmed(kRoomA, "me");
  channel.state = eConnecting;
  EXPECT_EQ(rooms.LeaveRoom(kRoomA), 0);
  EXPECT_STREQ(rooms.GetLastError(), "请确定已经连接到服务器");
}

TEST_F(RoomFixture, RefreshingTheListKeepsTheRoomsTheUserIsIn) {
  List("<item jid='a@conference.mur' name='A'/><item jid='b@conference.mur' name='B'/>");
  EnterConfirmed(kRoomB, "me");
  Feed(Occupant("b@conference.mur/bob"));
  // Index 1 is room b, whose caller data has to survive the refresh.
  rooms.SetData(1, 77);

  ASSERT_EQ(rooms.BrowseRooms(), 1);
  // Room a is dropped when the request is made, not when the answer comes, so b moves from index 1
  // to 0. Indexes must not be kept across a refresh; ids can be.
  ASSERT_EQ(rooms.GetSize(), 1);  // the entered room stays while the answer is out
  EXPECT_EQ(rooms.GetID(0), g_id_room + 1);
  List("<item jid='c@conference.mur' name='C'/><item jid='b@conference.mur' name='B2 (2/9)'/>");

  ASSERT_EQ(rooms.GetSize(), 2);
  // Looked up by address because the answer lists c ahead of b.
  int b = rooms.Find(kRoomB);
  ASSERT_GE(b, 0);
  EXPECT_EQ(rooms.GetID(b), g_id_room + 1);
  EXPECT_EQ(rooms.GetData(b), 77u);
  EXPECT_STREQ(rooms.GetNick(b), "B2");
  EXPECT_EQ(rooms.GetCurCount(b), 2);  // the members, not the listed count
  EXPECT_EQ(rooms.GetJabberID(b)->Full(), "b@conference.mur/me");
  int c = rooms.Find("c@conference.mur");
  EXPECT_NE(rooms.GetID(c), rooms.GetID(b));  // no two rooms share an id
  EXPECT_EQ(rooms.Find("a@conference.mur"), -1);

  ASSERT_EQ(rooms.LeaveRoom(kRoomB), 1);
  // Compares only the beginning of the stanza, so the test does not depend on its request number.
  EXPECT_EQ(LastSent().find("<presence to='b@conference.mur/me'"), 0u);

  // With nothing entered a refresh starts the ids again.
  rooms.BrowseRooms();
  List("<item jid='c@conference.mur' name='C'/>");
  EXPECT_EQ(rooms.GetID(0), g_id_room);

  // The session's end empties everything.
  EnterConfirmed("c@conference.mur", "me");
  // Unlike a refresh, Clear also removes a room that the user is still in.
  rooms.Clear();
  EXPECT_EQ(rooms.GetSize(), 0);
}

TEST_F(RoomFixture, RoomErrorsTakeTheServersTextOrTheTable) {
  // The fallback text depends on the kind of stanza as well as the code: 409 means a taken
  // nickname for a presence but is unknown for an iq, and 403 reads differently for an iq and a
  // message. A missing id arrives as null, and a missing error element as code 0. A child element
  // inside the error is not text, so the table is used.
  struct Case {
    const char* xml;
    const char* call;
  } cases[] = {
      {"<presence type='error' from='a@conference.mur/me' id='Murmora9'><error code='409'/></presence>",
       "error a@conference.mur me Murmora9 409 昵称已经被使用，请换个昵称再进入"},
      {"<presence type='error' from='a@conference.mur/me'><error code='401'/></presence>",
       "error a@conference.mur me (null) 401 聊天室有密码保护，请输入正确的密码"},
      {"<presence type='error' from='a@conference.mur/me'><error code='503'/></presence>",
       "error a@conference.mur me (null) 503 聊天室已满"},
      {"<iq type='error' from='a@conference.mur' id='k'><error code='409'/></iq>",
       "error a@conference.mur  k 409 未知的错误"},
      {"<iq type='error' from='a@conference.mur'><error code='403'/></iq>",
       "error a@conference.mur  (null) 403 对不起，你的权限不够"},
      {"<message type='error' from='a@conference.mur'><error code='410'/></message>",
       "error a@conference.mur  (null) 410 您发言过快, 请稍后再发!"},
      {"<message type='error' from='a@conference.mur'><error code='403'>Topic &amp;amp; locked</error></message>",
       "error a@conference.mur  (null) 403 Topic &amp; locked"},  // the server's text, not decoded
      {"<message type='error' from='a@conference.mur'/>", "error a@conference.mur  (null) 0 未知的错误"},
      {"<message type='error' from='a@conference.mur'><error code='403'><forbidden/></error></message>",
       "error a@conference.mur  (null) 403 无权变更聊天主题"},
  };
  for (const auto& c : cases) {
    Feed(c.xml);
    EXPECT_EQ(listener.Take(), Calls({c.call})) << c.xml;
  }
  EXPECT_TRUE(roster.calls.empty());

  // A server's own Chinese text is converted.
  Feed(U8(u8"<presence type='error' from='a@conference.mur/me'><error code='409'>\u6635\u79f0\u5df2\u5b58\u5728</error></presence>"));
  // The server's wording wins over the table's own text for 409.
  EXPECT_EQ(listener.Take(), Calls({"error a@conference.mur me (null) 409 昵称已存在"}));
}

TEST_F(RoomFixture, RoutingOfOtherRoomStanzas) {
  Feed("<message type='groupchat' from='a@conference.mur/bob'><body>hi</body></message>");
  Feed("<presence type='subscribe' from='a@conference.mur'/>");
  Feed("<iq type='result' from='a@conference.mur'><query xmlns='vcard-temp'/></iq>");
  Feed("<error type='x' from='a@conference.mur'/>");
  // Four stanzas go in and three come out, in the order fed.
  EXPECT_EQ(roster.calls, Calls({"message", "iq", "error"}));  // the subscription is the room's
}

TEST(RoomAccessors, AnIndexOutsideTheStoreIsRefused) {
  xmpptest::FakeChannel channel;
  XMPPChatRoom rooms(&channel);
  // The store is empty, so even 0 is outside. Pointers come back null, ids and data 0, counts and
  // searches -1.
  for (int bad : {-1, 0, 1}) {
    EXPECT_EQ(rooms.GetJabberID(bad), nullptr);
    EXPECT_EQ(rooms.GetID(bad), 0u);
    EXPECT_EQ(rooms.GetData(bad), 0u);
    EXPECT_EQ(rooms.GetNick(bad), nullptr);
    EXPECT_EQ(rooms.GetGroup(bad), nullptr);
    EXPECT_EQ(rooms.GetType(bad), nullptr);
    EXPECT_EQ(rooms.GetMaxCount(bad), -1);
    EXPECT_EQ(rooms.GetCurCount(bad), -1);
    EXPECT_EQ(rooms.FindMember(bad, "x"), -1);
    EXPECT_EQ(rooms.GetRoomMemberNick(bad, 0), nullptr);
    EXPECT_EQ(rooms.GetRoomMemberJabberID(0, bad), nullptr);
    EXPECT_EQ(rooms.GetRoomMemberID(bad, bad), 0u);
    EXPECT_EQ(rooms.IsRoomMemberShield(bad, 0), 0);
    // A refused call leaves the caller's variables as they were, so they must be set beforehand.
    int icon = 7, image = 8;
    rooms.GetRoomMemberImage(bad, 0, icon, image);
    EXPECT_EQ(icon, 7);
    EXPECT_EQ(image, 8);
    // The setters report nothing; the check is that these calls return without touching memory
    // outside the store.
    rooms.SetData(bad, 1);
    rooms.SetRoomMemberData(bad, 0, 1);
    rooms.SetRoomMemberShield(0, bad, 1);
  }
}

TEST_F(RoomFixture, ShieldDataAndCopies) {
  List("<item jid='a@conference.mur' name='A'/>");
  EnterConfirmed(kRoomA, "me");
  Feed(Occupant("a@conference.mur/bob"));
  int bob = rooms.FindMember(0, "bob");
  rooms.SetRoomMemberShield(0, bob, 1);
  rooms.SetRoomMemberData(0, bob, 5);
  EXPECT_EQ(rooms.IsRoomMemberShield(0, bob), 1);
  EXPECT_EQ(rooms.GetRoomMemberData(0, bob), 5u);

  // A copy is a store of its own.
  XMPPChatRoom copy(rooms);
  // Both changes go to the original after the copy was made. If the two shared their members, the
  // copy would lose the shield and bob himself.
  rooms.SetRoomMemberShield(0, bob, 0);
  Feed(Occupant("a@conference.mur/bob", "", " type='unavailable'"));
  EXPECT_EQ(copy.IsRoomMemberShield(0, bob), 1);
  EXPECT_STREQ(copy.GetRoomMemberNick(0, bob), "bob");
  EXPECT_EQ(copy.GetCurEnterCount(), 1);
  // Assigning replaces the whole content, so the room and members copied earlier are gone.
  copy = XMPPChatRoom(&channel);
  EXPECT_EQ(copy.GetSize(), 0);
}

}  // namespace
