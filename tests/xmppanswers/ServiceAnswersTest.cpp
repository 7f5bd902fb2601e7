// Service answers of the roster: login, preregistration, gateway
// registration errors, vCards, search, version check, session-out; the
// vCard and version requests; answers written by other senders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnswerTestUtil.h"
#include "core/ServiceConfig.h"

namespace {

using answertest::AnswerFixture;
using answertest::U8;
using Calls = std::vector<std::string>;

TEST_F(AnswerFixture, LoginAnswers) {
  // The state is set by hand because the same result stanza acts on it differently: from
  // eConnecting it logs in and tells the listener, from eLoggedIn it is silent.
  channel.state = eConnecting;
  EXPECT_EQ(Run("<iq type='result' id='auth'/>"), Calls({"OnLogin()"}));
  EXPECT_EQ(channel.state, eLoggedIn);
  // Already logged in: nothing.
  EXPECT_EQ(Run("<iq type='result' id='auth'/>"), Calls{});
  EXPECT_EQ(channel.state, eLoggedIn);

  // The account must be bound to a phone first.
  channel.state = eConnecting;
  EXPECT_EQ(Run("<iq type='result' id='auth'><query xmlns='jabber:iq:auth'><validate mobile='138'/></query></iq>"),
            Calls{});
  // A result that carries a validate element is a refusal: the state stays eConnecting and the
  // listener hears nothing, so the reason shows only in the notice and in lastError.
  EXPECT_EQ(channel.state, eConnecting);
  ASSERT_EQ(channel.TakeNotices().size(), 1u);
  // The expected text takes the host from the configuration, so a changed wapSiteHost does not
  // break the comparison.
  EXPECT_EQ(channel.lastError, "此Zavi号还没有绑定手机,无法登录.请到" + GetServiceConfig().wapSiteHost +
                                   "绑定手机;\r\n或其它Zavi号登录后到『社区-安全中心-绑定』.");

  // Each expected call reads code, text, then the mobile of the validate element, or null without
  // one. The first case has no code attribute, and type accessdenied yields 401. Its doubly
  // escaped ampersand loses one level of escaping, while the case with code 403 loses both. The
  // last case has no id: the jabber:iq:auth query alone marks it as a login error.
  struct Case {
    const char* stanza;
    Calls calls;
  } errors[] = {
      {"<iq type='error' id='auth'><error type='accessdenied'>denied &amp;amp; gone</error></iq>",
       {"OnLoginError(401|denied &amp; gone|null)"}},
      {U8(u8"<iq type='error' id='auth'><error code='403'>\u7981\u6b62 &amp;amp;</error><validate mobile='1\u00b3'/></iq>"),
       {std::string("OnLoginError(403|禁止 &|") + U8(u8"1\u00b3") + ")"}},
      {"<iq type='error' from='mur'><query xmlns='jabber:iq:auth'/><error code='500'/></iq>", {"OnLoginError(500||null)"}},
  };
  for (const auto& c : errors) {
    // Set again on every pass, since the case before left the channel in eDisconnected and the
    // check below would then prove nothing.
    channel.state = eLoggedIn;
    EXPECT_EQ(Run(c.stanza), c.calls) << c.stanza;
    EXPECT_EQ(channel.state, eDisconnected) << c.stanza;
  }

  // Written by anybody else, an "auth" error ends nothing.
  channel.state = eLoggedIn;
  // Both senders differ from the accepted ones, which are no sender at all or the bare server
  // address mur. A resource behind the server name, as in mur/admin, is already enough to be
  // ignored.
  EXPECT_EQ(Run("<iq type='error' id='auth' from='10002@mur/win'><error code='401'/></iq>"), Calls{});
  EXPECT_EQ(Run("<iq type='error' id='auth' from='mur/admin'><error code='401'/></iq>"), Calls{});
  EXPECT_EQ(channel.state, eLoggedIn);
}

TEST_F(AnswerFixture, PreregistrationAnswers) {
  Feed("<iq type='result' from='rub.mur'><query xmlns='jabber:iq:preregister'><randid>r7</randid>"
       "<validate mobile='13800' wait='60'/></query></iq>");
  // The notice lists randid, mobile and wait in that order. TakeNotices also empties the list, so
  // each later check sees only what was fed since the last one.
  EXPECT_EQ(channel.TakeNotices(), Calls({"info r7 13800 60"}));

  // The new account goes straight into the channel: the username is cut at the @, so 20001@mur
  // becomes 20001, and the doubly escaped password is unescaped down to a plain ampersand.
  Feed("<iq type='result'><query xmlns='jabber:iq:preregister'><username>20001@mur</username>"
       "<password>p&amp;amp;w</password></query></iq>");
  EXPECT_EQ(channel.TakeNotices(), Calls({"registered"}));
  EXPECT_EQ(channel.user, "20001");
  EXPECT_EQ(channel.password, "p&w");

  // Code 602 does not end in a lost notice. It posts the wait of the validate element, here 120.
  Feed("<iq type='error' from='rub.mur'><query xmlns='jabber:iq:preregister'><error code='602'>wait</error>"
       "<validate wait='120'/></query></iq>");
  EXPECT_EQ(channel.TakeNotices(), Calls({"post 11 120"}));
  // Code 603 replaces the server's own text with a fixed message. The number is inserted without
  // its domain, and the password place stays empty because the stanza brings none.
  Feed("<iq type='error' from='rub.mur'><query xmlns='jabber:iq:preregister'><error code='603'>has</error>"
       "<username>30003@mur</username></query></iq>");
  EXPECT_EQ(channel.TakeNotices(),
            Calls({"lost 此手机号已注册过Zavi,Zavi号:30003,密码:.请点击登录界面的'找回密码'取回.一个手机号只能注册一个免费"
                   "Zavi号.想要新的Zavi号,请您登录Zavi后到『社区－安全中心－新号』购买."}));
  // Any other code, like 1 here, passes the server's text on; a query without an error element
  // gets the default text. Both stanzas are fed before one check, so the order of the notices is
  // tested too.
  Feed("<iq type='error' from='rub.mur'><query xmlns='jabber:iq:preregister'><error code='1'>bad</error></query></iq>");
  Feed("<iq type='error' from='rub.mur'><query xmlns='jabber:iq:preregister'/></iq>");
  EXPECT_EQ(channel.TakeNotices(), Calls({"lost bad", "lost 注册出错，请重新注册。"}));

  // A user cannot hand out accounts or end the connection.
  Feed("<iq type='result' from='10002@mur'><query xmlns='jabber:iq:preregister'><username>66666</username>"
       "<password>x</password></query></iq>");
  Feed("<iq type='error' from='10002@mur'><query xmlns='jabber:iq:preregister'><error code='1'>x</error></query></iq>");
  EXPECT_EQ(channel.TakeNotices(), Calls{});
  // Still the account handed out earlier in this test, not the 66666 that the contact sent.
  EXPECT_EQ(channel.user, "20001");
}

TEST_F(AnswerFixture, GatewayRegistrationErrors) {
  EXPECT_EQ(Run("<iq type='error' from='msn.mur' id='otherim'><query xmlns='jabber:iq:register'/>"
                "<error code='401'>bad &amp;amp; password</error></iq>"),
            Calls({"OnOtherIMError(msn.mur|401|bad & password)"}));
  EXPECT_EQ(Run("<iq type='error' from='10002@mur'><query xmlns='jabber:iq:register'/><error code='1'/></iq>"), Calls{});
  // A gateway's successful registration is not reported to the listener here.
  EXPECT_EQ(Run("<iq type='result' from='msn.mur'><query xmlns='jabber:iq:register'/></iq>"), Calls{});
}

TEST_F(AnswerFixture, VcardAnswers) {
  // A contact with photo 10.
  Feed("<iq type='set'><query xmlns='jabber:iq:roster'><item jid='10002@mur' subscription='both'/></query></iq>");
  ASSERT_EQ(roster.GetSize(), 1);
  // A known starting key makes the comparison below meaningful: 12 is higher than 10 and is taken,
  // 11 is lower than 12 and is not.
  roster.SetPicKey(0, 10);
  listener.Take();

  // ispublished is 0 here because a missing attribute reads as 1, so a 0 in the call proves it was
  // parsed. Likewise a missing IMAGE reads as -1, not 0.
  const std::string card = U8(
      u8"<vCard xmlns='vcard-temp' ispublished='0'><NICKNAME>\u5c0f&amp;amp;\u660e</NICKNAME><SEX>1</SEX>"
      u8"<AGE>20</AGE><REGION>11</REGION><ICON>5</ICON><IMAGE>3</IMAGE><SIGN>s&amp;amp;</SIGN>"
      u8"<SUBSCRIBEHINT>q?</SUBSCRIBEHINT><PIC ignore='1'>12</PIC></vCard>");
  // The nickname loses both levels of escaping, the sign only one. The null stands where the own
  // vCard's text would be. OnPicKey follows because the key rose from 10 to 12.
  EXPECT_EQ(Run("<iq type='result' from='10002@mur' id='Murmora5'>" + card + "</iq>"),
            Calls({"OnVcard(10002@mur|小&明|1|20|11|0|5|3|s&amp;|q?|null|12|1)", "OnPicKey(10002|12|0)"}));
  EXPECT_EQ(roster.GetPicKey(0), 12);
  EXPECT_EQ(roster.GetPicIgnore(0), 1);
  // Not higher: nothing changes.
  EXPECT_EQ(Run("<iq type='result' from='10002@mur'><vCard xmlns='vcard-temp'><PIC>11</PIC></vCard></iq>"),
            Calls({"OnVcard(10002@mur||0|0|0|1|0|-1|||null|11|0)"}));
  // The listener was still told the 11 from the stanza; only the stored key and the OnPicKey call
  // depend on the comparison.
  EXPECT_EQ(roster.GetPicKey(0), 12);

  // Defaults when the vCard is missing; errors.
  EXPECT_EQ(Run("<iq type='result' from='10009@mur'><query xmlns='vcard-temp'/></iq>"),
            Calls({"OnVcard(10009@mur||0|0|0|1|0|-1|||null|0|0)"}));
  EXPECT_EQ(Run("<iq type='error' from='10009@mur'><vCard xmlns='vcard-temp'/><error code='404'>none</error></iq>"),
            Calls({"OnVcardError(none|404|10009@mur|0)"}));
  // The error tells the address that answered, and whether it is the own.
  EXPECT_EQ(Run("<iq type='error' from='10001@mur/win'><vCard xmlns='vcard-temp'/><error code='503'/></iq>"),
            Calls({"OnVcardError(|503|10001@mur/win|1)"}));
  // The last field compares more than the number: 10001@mur/win gives 1, while 10001 on the qq.mur
  // gateway gives 0.
  EXPECT_EQ(Run("<iq type='error' from='10001@qq.mur'><vCard xmlns='vcard-temp'/><error code='404'/></iq>"),
            Calls({"OnVcardError(|404|10001@qq.mur|0)"}));

  // The own vCard comes with its text; the roster is not touched.
  Calls own = Run("<iq type='result' from='10001@mur/win'>" + card + "</iq>");
  // Exactly one call: the card carries PIC 12, yet no OnPicKey follows for the own address.
  ASSERT_EQ(own.size(), 1u);
  // The text is handed over as it came, so the ampersand keeps both levels of escaping that the
  // parsed nickname field loses.
  EXPECT_NE(own[0].find("|<vCard xmlns='vcard-temp' ispublished='0'><NICKNAME>小&amp;amp;明</NICKNAME>"),
            std::string::npos)
      << own[0];
  // The same number on a gateway is not the user.
  Calls other = Run("<iq type='result' from='10001@qq.mur'><vCard xmlns='vcard-temp'/></iq>");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_NE(other[0].find("|null|0|0)"), std::string::npos) << other[0];
}

TEST_F(AnswerFixture, AnIdIsTestedBeforeTheNamespaces) {
  // By its query this would be a vCard answer, and the test above shows that one is reported even
  // when empty. Only the password call may appear.
  EXPECT_EQ(Run("<iq type='result' id='ChangePassword'><query xmlns='vcard-temp'/></iq>"),
            Calls({"OnChangePassword(1)"}));
  EXPECT_EQ(Run("<iq type='error' id='ChangePassword' from='mur'/>"), Calls({"OnChangePassword(0)"}));
  // A user's "answer" changes no password.
  EXPECT_EQ(Run("<iq type='result' id='ChangePassword' from='10002@mur/win'/>"), Calls{});
}

TEST_F(AnswerFixture, SearchAnswers) {
  // The item element between the cards is skipped without ending the list. Cards with nothing but
  // a jid are still reported, with zeros, empty texts and -1 for the image.
  EXPECT_EQ(Run(U8(u8"<iq type='result' from='jud.mur'><query xmlns='jabber:iq:search'>"
                   u8"<vCard jid='1@mur'><NICKNAME>\u7532</NICKNAME><SEX>1</SEX><AGE>20</AGE><REGION>3</REGION>"
                   u8"<ICON>4</ICON><IMAGE>5</IMAGE><SUBSCRIBEHINT>h</SUBSCRIBEHINT></vCard>"
                   u8"<vCard jid='2@mur'/><item/><vCard jid='3@mur'/></query></iq>")),
            Calls({"OnSearchItem(1@mur|甲|1|20|3|4|5|h)", "OnSearchItem(2@mur||0|0|0|0|-1|)",
                   "OnSearchItem(3@mur||0|0|0|0|-1|)"}));
  EXPECT_EQ(Run("<iq type='result' from='jud.mur'><query xmlns='jabber:iq:search'/></iq>"), Calls({"OnSearchEmpty()"}));
  // An error ends in the same call as a result without cards; its code is not passed on.
  EXPECT_EQ(Run("<iq type='error' from='jud.mur'><query xmlns='jabber:iq:search'/><error code='1'/></iq>"),
            Calls({"OnSearchEmpty()"}));
  EXPECT_EQ(Run("<iq type='result' from='10002@mur'><query xmlns='jabber:iq:search'><vCard jid='x@mur'/></query></iq>"),
            Calls{});
}

TEST_F(AnswerFixture, VersionCheckAnswers) {
  // The message number appears twice: the last field holds 70001 in full, the earlier one only its
  // low 16 bits, 70001 - 65536 = 4465.
  EXPECT_EQ(Run("<iq type='result' from='version.mur'><query xmlns='mur:version:check'>"
                "<update action='force' platform='2' model='PC' language='SC' ver='3.15' message='new &amp; better' "
                "code='c1' url='http://u/x'/><content session='77' message='70001' key='k'/></query></iq>"),
            Calls({"OnCheckVersion(force|new & better|c1|http://u/x|77|4465|k|70001)"}));
  // The call text leaves out platform, model, language, version and build, so they are read from
  // the recorded version. The size check guards the index.
  ASSERT_EQ(listener.versions.size(), 1u);
  EXPECT_EQ(listener.versions[0].platform, 2);
  EXPECT_EQ(listener.versions[0].model, "PC");
  EXPECT_EQ(listener.versions[0].language, "SC");
  EXPECT_EQ(listener.versions[0].version, "3.15");
  EXPECT_EQ(listener.versions[0].build, "");
  // An empty query still counts as an answer and is reported with empty texts and zeros.
  EXPECT_EQ(Run("<iq type='result' from='version.mur'><query xmlns='mur:version:check'/></iq>"),
            Calls({"OnCheckVersion(||||0|0||0)"}));
  // Only the version component answers.
  EXPECT_EQ(Run("<iq type='result' from='mur'><query xmlns='mur:version:check'><update action='force'/></query></iq>"),
            Calls{});
  // The right sender alone is not enough; without the query nothing is reported.
  EXPECT_EQ(Run("<iq type='result' from='version.mur'/>"), Calls{});
}

TEST_F(AnswerFixture, SessionOut) {
  EXPECT_EQ(Run("<error type='sessionout'><error>Invalid Session!</error></error>"), Calls({"OnSessionOut()"}));
  // The type and the inner text must both match; this line and the next change one of them each.
  EXPECT_EQ(Run("<error type='sessionout'><error>Other</error></error>"), Calls{});
  EXPECT_EQ(Run("<error type='other'><error>Invalid Session!</error></error>"), Calls{});
  // A room's error element goes to the roster as well, and is not this one.
  EXPECT_EQ(Run("<error type='sessionout' from='a@conference.mur/x'><error>Invalid Session!</error></error>"), Calls{});
}

TEST_F(AnswerFixture, VcardAndVersionRequests) {
  // A null address asks for the user's own vCard, sent to the full address with its resource.
  ASSERT_EQ(roster.GetVcard(nullptr), 1);
  ASSERT_EQ(roster.GetVcard("10002@mur"), 1);
  // A null sign leaves the SIGN element out, whereas the empty nickname in the next call is sent
  // as an empty element.
  ASSERT_EQ(roster.SetVcard("小明", 1, 20, 11, 0, 5, nullptr, 12, 1), 1);
  ASSERT_EQ(roster.SetVcard("", 0, 0, 0, 1, 0, "a<b", 0, 0), 1);
  // The stanzas are compared as exact text, ids included. The number rises by one with each
  // request, so a request added earlier in this test shifts all the ids that follow.
  EXPECT_EQ(channel.sent,
            Calls({"<iq type='get' to='10001@mur/win' id='Murmora2'><vCard xmlns='vcard-temp'/></iq>",
                   "<iq type='get' to='10002@mur' id='Murmora3'><vCard xmlns='vcard-temp'/></iq>",
                   U8(u8"<iq type='set' id='Murmora4'><vCard ispublished='0' xmlns='vcard-temp'><NICKNAME>\u5c0f\u660e"
                      u8"</NICKNAME><SEX>1</SEX><AGE>20</AGE><REGION>11</REGION><ICON>5</ICON><PIC ignore='1'>12</PIC>"
                      u8"</vCard></iq>"),
                   "<iq type='set' id='Murmora5'><vCard ispublished='1' xmlns='vcard-temp'><NICKNAME/><SEX>0</SEX>"
                   "<AGE>0</AGE><REGION>0</REGION><ICON>0</ICON><SIGN>a&lt;b</SIGN><PIC ignore='0'>0</PIC></vCard></iq>"}));
  channel.sent.clear();

  // The text form: NICKNAME and SIGN travel as text after the other
  // children; raw markup and escaped text both arrive as meant.
  ASSERT_EQ(roster.SetVcard("<vCard xmlns='vcard-temp'><NICKNAME>a<b</NICKNAME><ICON>3</ICON>"
                            "<SIGN>x &amp; y</SIGN><PIC ignore='0'>2</PIC></vCard>"),
            1);
  // The sign was already escaped and is not escaped a second time, while the bare bracket in the
  // nickname is.
  EXPECT_EQ(channel.sent, Calls({"<iq type='set' id='Murmora6'><vCard xmlns='vcard-temp'><ICON>3</ICON>"
                                 "<PIC ignore='0'>2</PIC><NICKNAME>a&lt;b</NICKNAME><SIGN>x &amp; y</SIGN></vCard></iq>"}));
  channel.sent.clear();
  ASSERT_EQ(roster.SetVcard("not xml"), 1);
  // Text that cannot be parsed still returns 1 and uses up an id; the request goes out without a
  // vCard child.
  EXPECT_EQ(channel.sent, Calls({"<iq type='set' id='Murmora7'/>"}));
}

}  // namespace
