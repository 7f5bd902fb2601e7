// Operator and account answers: phone protection, own location, stranger
// blocking, online notices, kick-off, keyword filter; their requests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnswerTestUtil.h"

namespace {

using answertest::AnswerFixture;
using answertest::U8;
using Calls = std::vector<std::string>;

// Answers are told apart by the iq's id or by the namespace of its query. The id rows produce
// calls when the sender is mur/admin or absent, and none for 10002@mur or admin@mur. Absent
// numbers read as 0 and absent texts as empty, as the bare message element shows. Notice bodies
// are decoded once more after the XML parse, so "b &amp;amp; 1" arrives as "b & 1", while a
// location's desc keeps its "&amp;". A phone directly under the iq wins over the one in the query:
// 139, not 1.
TEST_F(AnswerFixture, OperatorAnswersTable) {
  struct Case {
    std::string stanza;
    // The full list of listener calls in order, each with its arguments joined by "|". An empty
    // list means the stanza must produce no call, as for a kickoff item that lacks its kickoff
    // attribute.
    Calls calls;
  } cases[] = {
      // online notices: in the iq or in its query; an empty list; errors
      {"<iq type='result' id='MurInformGet' from='mur/admin'>"
       "<message scn='3' createtime='100' expires='200' res='r'><subject>s1</subject><body>b &amp;amp; 1</body></message>"
       "<message/></iq>",
       {"OnNotifyListBegin()", "OnNotifyItem(s1|b & 1|3|100|200|r)", "OnNotifyItem(||0|0|0|)", "OnNotifyListEnd()"}},
      {"<iq type='result' id='MurInformGet' from='mur/admin'><query xmlns='mur:iq:inform'>"
       "<message scn='4'><subject>s</subject></message><other/></query></iq>",
       {"OnNotifyListBegin()", "OnNotifyItem(s||4|0|0|)", "OnNotifyListEnd()"}},
      {"<iq type='result' id='MurInformGet' from='mur/admin'><query xmlns='mur:iq:inform'/></iq>",
       {"OnNotifyListBegin()", "OnNotifyListEnd()"}},
      {"<iq type='result' id='MurInformAdd' from='mur/admin'/>", {"OnNotifyAdded()"}},
      {"<iq type='result' id='MurInformDel'/>", {"OnNotifyDeleted()"}},
      {"<iq type='error' id='MurInformDel' from='mur/admin'/>", {"OnNotifyError(MurInformDel|0|)"}},
      {"<iq type='error' id='MurInformAdd' from='mur/admin'><error code='403'>no</error></iq>",
       {"OnNotifyError(MurInformAdd|403|no)"}},
      // kick-off
      {"<iq type='result' id='GetKickoff' from='mur/admin'><query xmlns='mur:iq:kickoff'>"
       "<item jid='2@mur' kickoff='1'/></query></iq>",
       {"OnKickoffState(2@mur|1)"}},
      {"<iq type='result' id='GetKickoff' from='mur/admin'><query xmlns='mur:iq:kickoff'><item jid='2@mur'/></query></iq>",
       {}},
      {"<iq type='result' id='Kickoff' from='mur/admin'/>", {"OnKickoffResult(Kickoff)"}},
      {"<iq type='result' id='UndoKickoff' from='mur/admin'/>", {"OnKickoffResult(UndoKickoff)"}},
      {"<iq type='error' id='GetKickoff' from='mur/admin'/>", {"OnKickoffError(GetKickoff)"}},
      // keyword filter (no end call after the list)
      {"<iq type='result' id='ForbidKeyGet' from='mur/admin'><query xmlns='mur:iq:filter'>"
       "<item value='v1' type='message' regex='1'/><item value='v2' type='nickname'/></query></iq>",
       {"OnForbidKeyListBegin()", "OnForbidKeyItem(message|v1|1)", "OnForbidKeyItem(nickname|v2|0)"}},
      {"<iq type='result' id='ForbidKeySet' from='mur/admin'/>", {"OnForbidKeySet()"}},
      {"<iq type='error' id='ForbidKeySet' from='mur/admin'/>", {"OnForbidKeyError(ForbidKeySet)"}},
      // the same ids from a user, or from the service under another name
      {"<iq type='result' id='MurInformAdd' from='10002@mur/win'/>", {}},
      {"<iq type='result' id='Kickoff' from='10002@mur'/>", {}},
      {"<iq type='result' id='ForbidKeySet' from='admin@mur'/>", {}},
      // phone protection, own location, stranger blocking
      {"<iq type='result'><phone>139</phone><query xmlns='mur:protect:phone'><phone>1</phone></query></iq>",
       {"OnProtectPhone(139|)"}},
      {"<iq type='result' from='mur'><query xmlns='mur:protect:phone'><phone>138</phone></query></iq>",
       {"OnProtectPhone(138|)"}},
      {"<iq type='error' from='mur'><query xmlns='mur:protect:phone'/><error>bad</error></iq>",
       {"OnProtectPhone(|bad)"}},
      {U8(u8"<iq type='result'><query xmlns='mur:nevaro:location'><location x='1' y='2' visible='1' "
          u8"time='20080101T08:05:09' desc='\u5317\u4eac &amp;amp;'/></query></iq>"),
       {"OnNevaroLocation(1|2|1|20080101T08:05:09|北京 &amp;amp;)"}},
      {"<iq type='result'><query xmlns='mur:nevaro:location'/></iq>", {}},
      {"<iq type='result'><query xmlns='jabber:iq:blockstranger'><item action='deny' type='subscription' value='none'/>"
       "</query></iq>",
       {"OnBlockStranger(deny|subscription|none)"}},
      {"<iq type='result'><query xmlns='jabber:iq:blockstranger'/></iq>", {"OnBlockStranger(||)"}},
      {"<iq type='result' from='10002@mur'><query xmlns='jabber:iq:blockstranger'/></iq>", {}},
  };
  // Run clears the recorded calls before feeding, so a row sees only its own calls, although one
  // roster and one listener serve the whole table.
  for (const auto& c : cases) EXPECT_EQ(Run(c.stanza), c.calls) << c.stanza;
}

// The error text reaches the listener and also stays readable through GetLastError until a later
// answer replaces it.
TEST_F(AnswerFixture, PhoneProtectionAnswerSetsTheLastError) {
  Feed("<iq type='error'><query xmlns='mur:protect:phone'/><error>bad</error></iq>");
  EXPECT_STREQ(roster.GetLastError(), "bad");
  // A successful answer must clear the text, or a caller would still read "bad" after the phone
  // number had arrived.
  Feed("<iq type='result'><query xmlns='mur:protect:phone'><phone>138</phone></query></iq>");
  EXPECT_STREQ(roster.GetLastError(), "");
}

// The two phone requests take their ids from the channel's counter, which starts at 1 and is
// raised before use, hence Murmora2 and Murmora3. The kickoff requests carry fixed ids instead,
// the same ones by which the table above recognises their answers.
TEST_F(AnswerFixture, OperatorRequests) {
  ASSERT_EQ(roster.GetProtectPhone(), 1);
  ASSERT_EQ(roster.SetProtectPhone("13800"), 1);
  ASSERT_EQ(roster.GetUserKickoff("2@mur"), 1);
  // The flag picks the id as well as the attribute: 1 sends Kickoff, 0 sends UndoKickoff.
  ASSERT_EQ(roster.SetUserKickoff("2@mur", 1), 1);
  ASSERT_EQ(roster.SetUserKickoff("2@mur", 0), 1);
  // Stanzas are compared as serialised text, so the order of the requests and of the attributes
  // within each one counts. Changing how a request is built can break this even when the XML means
  // the same.
  EXPECT_EQ(channel.sent,
            Calls({"<iq to='mur' id='Murmora2' type='get'><query xmlns='mur:protect:phone'/></iq>",
                   "<iq to='mur' id='Murmora3' type='set'><query xmlns='mur:protect:phone'><phone>13800</phone></query></iq>",
                   "<iq type='get' to='mur/admin' id='GetKickoff'><query xmlns='mur:iq:kickoff'><item jid='2@mur'/>"
                   "</query></iq>",
                   "<iq type='set' to='mur/admin' id='Kickoff'><query xmlns='mur:iq:kickoff'>"
                   "<item jid='2@mur' kickoff='1'/></query></iq>",
                   "<iq type='set' to='mur/admin' id='UndoKickoff'><query xmlns='mur:iq:kickoff'>"
                   "<item jid='2@mur' kickoff='0'/></query></iq>"}));
  // FakeChannel refuses to send in any state below eLoggedIn: it frees the node, records nothing,
  // sets its own error text and returns 0.
  channel.state = eDisconnected;
  // The channel's 0 must come back to the caller, who has no other sign that the request never
  // left.
  EXPECT_EQ(roster.GetUserKickoff("2@mur"), 0);
  // This text is set by the channel, so the roster has to pass on the channel's error here.
  EXPECT_STREQ(roster.GetLastError(), "请确定已经连接到服务器");
}

}  // namespace
