// The client's requests as they go on the wire: presence, messages, notices
// and the service's own requests, the gateway cipher, the own location.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/Crypto.h"
#include "tests/roster/RosterTestUtil.h"
#include "xmpp/XMPPFunctions.h"

namespace {

using rostertest::TestClient;
using rostertest::U8;

// One table row: a request to run on a new client and the exact stanza text it must put on the
// wire.
struct Golden {
  const char* what;
  std::function<int(TestClient&)> request;
  std::string wire;  // "" : nothing is sent
};

// Runs each row on its own TestClient, so neither state nor the id counter carries over. That is
// why the numbered ids in the tables are all Murmora2, whatever the order of the rows.
void CheckGoldens(const std::vector<Golden>& cases) {
  for (const Golden& g : cases) {
    SCOPED_TRACE(g.what);
    TestClient client;
    const int result = g.request(client);
    const auto sent = client.channel.Take();
    // For a row with no wire text only the silence is checked; the request's return value is not
    // looked at.
    if (g.wire.empty()) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    EXPECT_EQ(result, 1);
    // This guards the sent[0] below. As a fatal assertion it leaves the whole helper, so rows
    // after a failing one are not run.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], g.wire);
  }
}

// The rows set null apart from empty: in SetPresence a null sign or nick drops its element, while
// "" still writes an empty one. A face of -4 goes out as 0.
TEST(PresenceRequests, GoldenStanzas) {
  CheckGoldens({
      {"away with sign and nick",
       [](TestClient& c) { return c.SetPresence(3, IKS_SHOW_AWAY, "忙", "签名", "小王", 5, 1); },
       U8(u8"<presence><show>away</show><status>忙</status><vCard><ICON>3</ICON><SIGN>签名</SIGN>"
          u8"<NICKNAME>小王</NICKNAME><PIC ignore='1'>5</PIC></vCard></presence>")},
      {"available: neither type nor show; null sign and nick left out; negative face 0",
       [](TestClient& c) { return c.SetPresence(-4, IKS_SHOW_AVAILABLE, "", nullptr, nullptr, 0, 0); },
       "<presence><status></status><vCard><ICON>0</ICON><PIC ignore='0'>0</PIC></vCard></presence>"},
      {"unavailable",
       [](TestClient& c) { return c.SetPresence(1, IKS_SHOW_UNAVAILABLE, "bye", "", "", 0, 0); },
       "<presence type='unavailable'><status>bye</status><vCard><ICON>1</ICON><SIGN></SIGN>"
       "<NICKNAME></NICKNAME><PIC ignore='0'>0</PIC></vCard></presence>"},
      {"invisible", [](TestClient& c) { return c.SetPresence(1, 6, "", nullptr, nullptr, 2, 0); },
       "<presence type='invisible'><status></status><vCard><ICON>1</ICON>"
       "<PIC ignore='0'>2</PIC></vCard></presence>"},
      {"with location: null sign gives an empty SIGN; null time and desc take the stored ones",
       [](TestClient& c) {
         // Stores a time and a description for the presence below to fall back on. The stored
         // coordinates 1 and 2 do not show up, because x and y come from the call itself as 116
         // and 39.
         c.SetNevaroLocation("1", "2", 2, "20080101T08:05:09", "家");
         return c.SetPresenceLocation(2, IKS_SHOW_DND, "s", nullptr, "n", "116", "39", nullptr,
                                      nullptr, 7, 0);
       },
       U8(u8"<presence><show>dnd</show><status>s</status><vCard><ICON>2</ICON><SIGN></SIGN>"
          u8"<NICKNAME>n</NICKNAME><PIC ignore='0'>7</PIC></vCard><location x='116' y='39' "
          u8"time='20080101T08:05:09' desc='家'/></presence>")},
      {"with location: given time and desc",
       [](TestClient& c) {
         // Nothing was stored on this client, so time and desc can only come from the arguments. A
         // null nick is left out here as well, unlike a null sign, which this request writes as an
         // empty SIGN.
         return c.SetPresenceLocation(0, IKS_SHOW_CHAT, "", "x", nullptr, "1", "2", "t", "d", 0, 0);
       },
       "<presence><show>chat</show><status></status><vCard><ICON>0</ICON><SIGN>x</SIGN>"
       "<PIC ignore='0'>0</PIC></vCard><location x='1' y='2' time='t' desc='d'/></presence>"},
  });
}

// Takes one client through a good write, a failed write and a lost connection, to show which of
// them change the show state.
TEST(PresenceRequests, ShowStateFollowsSuccessfulPresence) {
  TestClient client;
  EXPECT_EQ(client.SetPresence(0, IKS_SHOW_XA, "", nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(client.GetShowState(), IKS_SHOW_XA);
  // Empties the channel, so that the last check of this test sees only what the two later requests
  // may have left there.
  client.channel.Take();

  client.channel.failWrites = true;  // a failed write keeps the last show
  EXPECT_EQ(client.SetPresence(0, IKS_SHOW_DND, "", nullptr, nullptr, 0, 0), 0);
  EXPECT_STREQ(client.GetLastError(), "和服务器的连接断开");
  EXPECT_EQ(client.GetShowState(), IKS_SHOW_XA);

  client.channel.state = eDisconnected;  // disconnected: 0 and show 0, nothing sent
  // The write failure is still switched on here, but the state differs from the step before: the
  // show drops to 0 instead of staying at IKS_SHOW_XA.
  EXPECT_EQ(client.SetPresenceLocation(0, IKS_SHOW_AWAY, "", "", "", "1", "2", "", "", 0, 0), 0);
  EXPECT_EQ(client.GetShowState(), 0);
  EXPECT_TRUE(client.channel.Take().empty());
}

// Covers plain messages and the notices that point to voice or attachment content on a server.
// Optional parts that are null or empty mostly vanish from the stanza, and the rows pin down the
// exceptions.
TEST(MessageRequests, GoldenStanzas) {
  CheckGoldens({
      {"chat with a copy list and a sender",
       [](TestClient& c) {
         // The copy list is joined to the recipient with a semicolon in a single to attribute, so
         // one stanza serves three addressees. The body is escaped for XML on the way.
         return c.SendMessageA("10001@mur", "10002@mur", "10003@mur;10004@mur", IKS_TYPE_CHAT,
                               "你好 <&>", nullptr);
       },
       U8(u8"<message type='chat' to='10002@mur;10003@mur;10004@mur' from='10001@mur'>"
          u8"<body>你好 &lt;&amp;&gt;</body></message>")},
      {"group chat with a page address, empty from",
       [](TestClient& c) {
         // An empty sender and an empty copy list leave no trace, not even a trailing semicolon in
         // to. The page address travels in an x element beside the body, not inside it.
         return c.SendMessageA("", "room@conference.mur", "", IKS_TYPE_GROUPCHAT, "b", "cms://p");
       },
       "<message type='groupchat' to='room@conference.mur'><body>b</body>"
       "<x xmlns='nevaro:x:around'><cms>cms://p</cms></x></message>"},
      {"no type for subtype 0",
       [](TestClient& c) { return c.SendMessageA(nullptr, "a@mur", nullptr, 0, "b", nullptr); },
       "<message to='a@mur'><body>b</body></message>"},
      {"mini-blog",
       [](TestClient& c) {
         // Null arguments drop out one by one: location keeps x and desc although its other values
         // are missing.
         return c.SendMessageBlog(nullptr, "blog.mur", "text", 1, "t", nullptr, "g", "1", nullptr,
                                  "d", nullptr);
       },
       "<message type='chat' to='blog.mur'><body miniblog='1'>text</body>"
       "<location x='1' desc='d'/><title>t</title><tag>g</tag></message>"},
      {"voice, first notice: default body, no length",
       [](TestClient& c) {
         // The 55 passed as length does not reach the wire for kind a, and the empty text is
         // replaced by a default body. Kinds a and e link to audio.dll, kind c to content.dll.
         return c.SendExtern(nullptr, "10002@mur", "", IKS_TYPE_CHAT, 'a', "10.0.0.1:8080", 1, 7,
                             9, "k1", 55, "");
       },
       U8(u8"<message type='chat' to='10002@mur'><body>音频消息</body><x xmlns='jabber:x:oob'>"
          u8"<url>http://10.0.0.1:8080/audio.dll?s=1&amp;session=7&amp;message=9&amp;key=k1</url>"
          u8"<desc type='a' server='1' session='7' message='9' key='k1'/></x></message>")},
      {"voice, final notice: no body, a length; the session unsigned, the message id signed",
       [](TestClient& c) {
         // 4000000000 does not fit a signed 32-bit int, so the desc shows the message id as
         // 4000000000 - 4294967296 = -294967296. The URL prints the same id unsigned. The text
         // argument is dropped, since this kind sends no body.
         return c.SendExtern("me@mur", "10002@mur", "10003@mur", IKS_TYPE_CHAT, 'e', "h", 0,
                             4000000000u, 4000000000u, "k", 12, "ignored");
       },
       "<message type='chat' to='10002@mur;10003@mur' from='me@mur'><x xmlns='jabber:x:oob'>"
       "<url>http://h/audio.dll?s=0&amp;session=4000000000&amp;message=4000000000&amp;key=k</url>"
       "<desc type='e' server='0' session='4000000000' message='-294967296' key='k' "
       "length='12'/></x></message>"},
      {"attachment with its own text",
       [](TestClient& c) {
         // Kind c carries both a body and a length, where kind a has only the body and kind e only
         // the length. Subtype 0 leaves out the type attribute.
         return c.SendExtern(nullptr, "10002@mur", nullptr, 0, 'c', "h", 2, 3, 4, "k", 100,
                             "a.txt");
       },
       "<message to='10002@mur'><body>a.txt</body><x xmlns='jabber:x:oob'>"
       "<url>http://h/content.dll?s=2&amp;session=3&amp;message=4&amp;key=k</url>"
       "<desc type='c' server='2' session='3' message='4' key='k' length='100'/></x></message>"},
      {"attachment, default text",
       [](TestClient& c) {
         // A null text brings in the default body, and the default for an attachment differs from
         // the one for voice.
         return c.SendExtern(nullptr, "b@mur", nullptr, 0, 'c', "h", 2, 3, 4, "k", 1, nullptr);
       },
       U8(u8"<message to='b@mur'><body>附件消息</body><x xmlns='jabber:x:oob'>"
          u8"<url>http://h/content.dll?s=2&amp;session=3&amp;message=4&amp;key=k</url>"
          u8"<desc type='c' server='2' session='3' message='4' key='k' length='1'/></x></message>")},
      {"blog notice: body present even when empty",
       [](TestClient& c) {
         // SendExtern leaves out the body for kind e, but the blog form keeps the element. The
         // location element is also written with no attributes when no coordinates are given.
         return c.SendExternBlog(nullptr, "blog.mur", 'e', "h", 1, 2, 3, "k", 9, nullptr, 0,
                                 nullptr, "1", nullptr, nullptr, nullptr, nullptr);
       },
       "<message to='blog.mur'><body></body><location/><public>1</public>"
       "<x xmlns='jabber:x:oob'><url>http://h/audio.dll?s=1&amp;session=2&amp;message=3&amp;key=k"
       "</url><desc type='e' server='1' session='2' message='3' key='k' length='9'/></x>"
       "</message>"},
      {"group topic notice of kind a: content URL, no length",
       [](TestClient& c) {
         // The same letter a links to audio.dll in SendExtern and to content.dll here. The 9
         // passed as length is dropped, and the post parameter gets a second x element after the
         // link.
         return c.SendExternGroupTopic(nullptr, "g@mur", 'a', "h", 1, 2, 3, "k", 9, "b", "t", "p");
       },
       "<message to='g@mur'><body>b</body><title>t</title><x xmlns='jabber:x:oob'>"
       "<url>http://h/content.dll?s=1&amp;session=2&amp;message=3&amp;key=k</url>"
       "<desc type='a' server='1' session='2' message='3' key='k'/></x>"
       "<x xmlns='mur:x:post'><param>p</param></x></message>"},
      {"group topic",
       [](TestClient& c) { return c.SendGroupTopic("me@mur", "g@mur", "", "b", "p"); },
       "<message type='chat' to='g@mur' from='me@mur'><body>b</body>"
       "<x xmlns='mur:x:post'><param>p</param></x></message>"},
      {"broadcast to the service domain",
       [](TestClient& c) { return c.BroadCast(g_gateway_service, "通知"); },
       U8(u8"<message to='mur/announce/online' id='Murmora2'><body>通知</body></message>")},
  });
}

// Covers requests to the service's own addresses. In a search, -1 or an empty name means absent,
// yet the element still goes out empty; 0 is a real value, as in SEX. Ages 18 and -1 give "18",
// ages 18 and 25 give "18-25".
TEST(ServiceRequests, GoldenStanzas) {
  CheckGoldens({
      {"search, everything absent",
       [](TestClient& c) { return c.Search("", -1, -1, -1, -1); },
       "<iq type='set' to='jud.mur' id='Murmora2'><query xmlns='jabber:iq:search'><NICKNAME/>"
       "<SEX/><AGE/><REGION/></query></iq>"},
      {"search, lower age only",
       [](TestClient& c) { return c.Search("王", 1, 18, -1, 11); },
       U8(u8"<iq type='set' to='jud.mur' id='Murmora2'><query xmlns='jabber:iq:search'>"
          u8"<NICKNAME>王</NICKNAME><SEX>1</SEX><AGE>18</AGE><REGION>11</REGION></query></iq>")},
      {"search, age range", [](TestClient& c) { return c.Search(nullptr, 0, 18, 25, -1); },
       "<iq type='set' to='jud.mur' id='Murmora2'><query xmlns='jabber:iq:search'><NICKNAME/>"
       "<SEX>0</SEX><AGE>18-25</AGE><REGION/></query></iq>"},
      {"SMS invitation", [](TestClient& c) { return c.Commend("13800000000", "unused"); },
       "<iq type='set' to='smsvalidate.mur' id='Murmora2'><query xmlns='mur:sms:invite'>"
       "<mobile>13800000000</mobile></query></iq>"},
      {"gateway login: credentials enciphered under the login password",
       [](TestClient& c) { return c.OtherImLogin(g_gateway_msn, "alice", "pw", 1, 0, 0); },
       "<iq type='set' to='msn.mur' id='otherim'><query xmlns='jabber:iq:register' crypt='1' "
       "availableonly='1' hide='0'><username>68aa7f640f6989a88a4e0055e58894ff</username>"
       "<password>0af2f7d12ff96136335be8c862cea95b</password></query></iq>"},
      {"gateway login with qun",
       [](TestClient& c) { return c.OtherImLogin(g_gateway_qq, "", "", 0, 1, 1); },
       "<iq type='set' to='qq.mur' id='otherim'><query xmlns='jabber:iq:register' crypt='1' "
       "availableonly='0' hide='1' qun='1'><username></username><password></password></query>"
       "</iq>"},
      {"password change",
       [](TestClient& c) { return c.ChangePassword("secret", "new&"); },
       "<iq type='set' to='mur' id='ChangePassword'><query xmlns='jabber:iq:password'>"
       "<oldpassword>secret</oldpassword><newpassword>new&amp;</newpassword></query></iq>"},
      {"wrong old password: nothing sent",
       [](TestClient& c) { return c.ChangePassword("Secret", "new"); }, ""},
      {"version check",
       [](TestClient& c) {
         // Platform and build stay unset to show that their attributes are written anyway, as 0
         // and as an empty string.
         VerInfo info;
         info.model = "PC";
         info.language = "SC";
         info.version = "3.14";
         return c.AutoUpdate(info);
       },
       "<iq type='get' to='version.mur' id='Murmora2'><query xmlns='mur:version:check'>"
       "<version platform='0' model='PC' language='SC' ver='3.14' build=''/></query></iq>"},
      {"online notice added",
       [](TestClient& c) { return c.AddNotifyOnLine("主题", "b", 3600, "", "cms://x"); },
       U8(u8"<iq type='set' to='mur/admin' id='MurInformAdd'><query xmlns='mur:iq:inform'>"
          u8"<message expires='3600'><subject>主题</subject><body>b</body>"
          u8"<x xmlns='nevaro:x:around'><cms>cms://x</cms></x></message></query></iq>")},
      {"online notice with a resource",
       [](TestClient& c) { return c.AddNotifyOnLine("s", "b", 0, "win", nullptr); },
       "<iq type='set' to='mur/admin' id='MurInformAdd'><query xmlns='mur:iq:inform'>"
       "<message expires='0' res='win'><subject>s</subject><body>b</body></message></query></iq>"},
      {"online notices listed", [](TestClient& c) { return c.GetNotifyOnLine(); },
       "<iq type='get' to='mur/admin' id='MurInformGet'><query xmlns='mur:iq:inform'/></iq>"},
      {"online notice deleted", [](TestClient& c) { return c.DeleteNotifyOnline(42); },
       "<iq type='set' to='mur/admin' id='MurInformDel'><query xmlns='mur:iq:inform'>"
       "<message action='remove' scn='42'/></query></iq>"},
      {"keyword filter asked", [](TestClient& c) { return c.GetForbidKey(); },
       "<iq type='get' to='mur/admin' id='ForbidKeyGet'><query xmlns='mur:iq:filter'/></iq>"},
      {"keyword filter set",
       [](TestClient& c) {
         // The first key leaves regex alone and goes out as 0. The second sets 7 and goes out as
         // 1, so any regex value other than 0 has to be reduced to a flag.
         std::vector<KeyInfo> keys(2);
         keys[0].type = "nickname";
         keys[0].value = "坏";
         keys[1].type = "message";
         keys[1].value = "a.*b";
         keys[1].regex = 7;
         return c.SetForbidKey(keys);
       },
       U8(u8"<iq type='set' to='mur/admin' id='ForbidKeySet'><query xmlns='mur:iq:filter'>"
          u8"<item value='坏' regex='0' type='nickname'/><item value='a.*b' regex='1' "
          u8"type='message'/></query></iq>")},
      {"empty keyword filter", [](TestClient& c) { return c.SetForbidKey({}); },
       "<iq type='set' to='mur/admin' id='ForbidKeySet'><query xmlns='mur:iq:filter'/></iq>"},
      {"stranger blocking asked", [](TestClient& c) { return c.GetBlockstranger(); },
       "<iq type='get'><query xmlns='jabber:iq:blockstranger'/></iq>"},
      {"stranger blocking set", [](TestClient& c) { return c.SetBlockstranger(); },
       "<iq type='set'><query xmlns='jabber:iq:blockstranger'><item action='deny' "
       "type='subscription' value='none'/></query><message/></iq>"},
      {"stranger blocking removed", [](TestClient& c) { return c.RemoveBlockstranger(); },
       "<iq type='set'><query xmlns='jabber:iq:blockstranger'/><remove/></iq>"},
      {"subscription question set",
       [](TestClient& c) { return c.SetSubscribeHint("问题", "答案"); },
       U8(u8"<iq type='set' to='mur' id='Murmora2'><query xmlns='mur:protect:subscribe'>"
          u8"<subscribehint>问题</subscribehint><subscribepass>答案</subscribepass></query></iq>")},
      {"subscription question asked", [](TestClient& c) { return c.GetSubscribeHint(); },
       "<iq type='get' id='Murmora2' to='mur'><query xmlns='mur:protect:subscribe'/></iq>"},
  });
}

// Follows the state of one gateway through a refused login, an accepted one and the logout, on the
// same client.
TEST(ServiceRequests, GatewayLoginAndLogout) {
  TestClient client;
  // Too long a text is refused before anything changes.
  EXPECT_EQ(client.OtherImLogin(g_gateway_msn, std::string(113, 'a').c_str(), "pw", 0, 0, 0), 0);
  // The state is still eDisconnected, so the length test must come before the step that marks the
  // gateway as connecting.
  EXPECT_EQ(client.channel.GetOtherIMState(g_gateway_msn), eDisconnected);
  EXPECT_TRUE(client.channel.Take().empty());
  // 112 bytes still go: seven blocks, 224 hex digits.
  ASSERT_EQ(client.OtherImLogin(g_gateway_msn, std::string(112, 'a').c_str(), "pw", 0, 0, 0), 1);
  const std::string login = client.channel.Take().at(0);
  // The 10 is the length of "<username>", so from is the first hex digit and to - from counts the
  // digits. One byte more than 112 would need an eighth block.
  const size_t from = login.find("<username>") + 10, to = login.find("</username>");
  EXPECT_EQ(to - from, 224u);
  // Sending the login only starts it; the gateway is not logged in at this point.
  EXPECT_EQ(client.channel.GetOtherIMState(g_gateway_msn), eConnecting);

  // Logout of a gateway whose state is 0 sends nothing.
  client.OtherImLogout(g_gateway_yahoo);
  EXPECT_TRUE(client.channel.Take().empty());
  client.OtherImLogout(g_gateway_msn);
  const auto sent = client.channel.Take();
  // Logout takes two stanzas in a fixed order: the gateway leaves the roster first, then the
  // registration is removed. Their ids are 2 and 3 because the login before them used the fixed id
  // otherim and took no number.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0],
            "<iq type='set' id='Murmora2'><query xmlns='jabber:iq:roster'><item jid='msn.mur' "
            "subscription='remove'/></query></iq>");
  EXPECT_EQ(sent[1],
            "<iq type='set' to='msn.mur' id='Murmora3'><query xmlns='jabber:iq:register'>"
            "<remove/></query></iq>");
  // The client's answer and the channel's are both checked, since they have to agree after a
  // logout.
  EXPECT_EQ(client.GetOtherIMState(g_gateway_msn), eDisconnected);
  EXPECT_EQ(client.channel.GetOtherIMState(g_gateway_msn), eDisconnected);
}

// Shows that each cause of failure has its own text, and that GetLastError gives the text of the
// latest one.
TEST(ServiceRequests, FailuresCarryTheEngineText) {
  TestClient client;
  client.channel.state = eDisconnected;
  EXPECT_EQ(client.Search("", -1, -1, -1, -1), 0);
  EXPECT_STREQ(client.GetLastError(), "请确定已经连接到服务器");
  // The state has to be restored first, or the request would fail on the connection check again
  // and never get as far as the write.
  client.channel.state = eLoggedIn;
  client.channel.failWrites = true;
  EXPECT_EQ(client.BroadCast("mur", "x"), 0);
  EXPECT_STREQ(client.GetLastError(), "和服务器的连接断开");
  // Writes still fail here, yet the error is about the old password, so the comparison comes
  // before any attempt to send. The stored password stays as it was.
  EXPECT_EQ(client.ChangePassword("nope", "x"), 0);
  EXPECT_STREQ(client.GetLastError(), "旧密码不对");
  EXPECT_STREQ(client.channel.GetPassword(), "secret");
}

// The values -7 and "keep" are markers: while no location is stored, the getters return 0 and must
// leave the caller's variables alone.
TEST(OwnLocation, StoredForThePresenceOnly) {
  TestClient client;
  int x = -7, y = -7;
  std::string sx = "keep", sy = "keep", text = "keep";
  EXPECT_EQ(client.GetNevaroLocation(x, y), 0);
  EXPECT_EQ(client.GetNevaroLocation(sx, sy), 0);
  EXPECT_EQ(x, -7);
  EXPECT_EQ(sx, "keep");

  client.SetNevaroLocation("116.5", "39x", 2, "20080101T08:05:09", "home");
  client.SetNevaroLocation("117", "40", 3, "20090101T00:00:00", nullptr);  // desc kept
  EXPECT_EQ(client.GetNevaroLocation(x, y), 3);
  EXPECT_EQ(x, 117);
  EXPECT_EQ(y, 40);
  // The return value is the number given as third argument to the latest SetNevaroLocation, here
  // 3. The coordinates come back as integers from the texts "117" and "40".
  EXPECT_EQ(client.GetNevaroLocationDes(x, y, text), 3);
  EXPECT_EQ(text, "20090101T00:00:00");  // the time text, not the description
  EXPECT_EQ(client.GetNevaroLocation(sx, sy), 3);
  EXPECT_EQ(sx + "," + sy, "117,40");
  // Storing a location sends nothing; it only waits for a presence that carries it.
  EXPECT_TRUE(client.channel.Take().empty());

  // The location still counts as stored, so the getter returns 1, and the empty text reads as the
  // number 0.
  client.SetNevaroLocation(nullptr, nullptr, 1, nullptr, nullptr);  // nulls count as empty
  EXPECT_EQ(client.GetNevaroLocation(x, y), 1);
  EXPECT_EQ(x, 0);

  client.Logout();
  // The markers are set again because the step before left 0 in x, which could not be told from an
  // output the getter had written.
  x = y = -7;
  EXPECT_EQ(client.GetNevaroLocation(x, y), 0);
  EXPECT_EQ(x, -7);
}

// The match is on the whole name and is case-sensitive. A null name is allowed and gives 0.
TEST(GatewayFunctions, IsOtherIM) {
  EXPECT_EQ(IsOtherIM("msn.mur"), 1);
  EXPECT_EQ(IsOtherIM("yahoo.mur"), 1);
  EXPECT_EQ(IsOtherIM("qq.mur"), 1);
  EXPECT_EQ(IsOtherIM("icq.mur"), 1);
  EXPECT_EQ(IsOtherIM("alice@msn.mur"), 0);  // a contact of the gateway, not the gateway
  EXPECT_EQ(IsOtherIM("MSN.mur"), 0);
  EXPECT_EQ(IsOtherIM("mur"), 0);
  EXPECT_EQ(IsOtherIM(nullptr), 0);
}

TEST(GatewayFunctions, Aes128TextCipher) {
  // Sized for the longest text taken: 512 bytes are 32 blocks of 16, each block gives 32 hex
  // digits, and one more byte holds the terminator, 1025 in all.
  char out[32 * 32 + 1];
  // The expected digits are the same as the username in the gateway login row above, which ties
  // that request to this function and to the login password "secret".
  AES128Crypt("alice", out, "secret");
  EXPECT_STREQ(out, "68aa7f640f6989a88a4e0055e58894ff");
  // Only the first 16 bytes of a key count.
  char other[sizeof out];
  // The two keys share their first 16 characters and differ after them, so equal output shows that
  // the rest is ignored.
  AES128Crypt("alice", other, "0123456789abcdefXYZ");
  AES128Crypt("alice", out, "0123456789abcdef-something-else");
  EXPECT_STREQ(out, other);

  // A text of 16 bytes stays at one block, with no extra block for padding, and 17 bytes take two.
  // Past 512 the result is an empty string, not a shortened cipher text.
  const struct {
    size_t len;
    size_t hex;
  } lengths[] = {{16, 32}, {17, 64}, {0, 0}, {512, 1024}, {513, 0}};
  for (const auto& l : lengths) {
    SCOPED_TRACE(l.len);
    std::string text(l.len, 'x');
    // Wipes out the text of the round before, so a length of 0 can only come from a terminator
    // written by this call.
    std::memset(out, '#', sizeof out);
    AES128Crypt(text.c_str(), out, "k");
    EXPECT_EQ(std::strlen(out), l.hex);
  }

  std::strcpy(out, "untouched");
  AES128Crypt("alice", out, nullptr);  // a null key writes nothing
  EXPECT_STREQ(out, "untouched");

  // The reverse takes raw cipher bytes up to the first zero byte.
  const std::string cipher = Aes128EcbEncrypt("hello, world!", "k");
  // A zero byte inside the cipher text would end the C string early and the decryption below would
  // see only part of the block, so the sample must have none.
  ASSERT_EQ(cipher.find('\0'), std::string::npos);
  char plain[64];
  AES128Decrypt(cipher.c_str(), plain, "k");
  // The 13 characters were filled up to a 16-byte block, and the filling must not show in the text
  // that comes back.
  EXPECT_STREQ(plain, "hello, world!");
  // Empty input still writes to the output: the text from the call before has to be gone.
  AES128Decrypt("", plain, "k");
  EXPECT_STREQ(plain, "");
}

}  // namespace
