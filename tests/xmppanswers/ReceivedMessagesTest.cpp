// Received messages and notices: the listener calls each stanza produces.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "AnswerTestUtil.h"

namespace {

using answertest::U8;
using Calls = std::vector<std::string>;

// The tests run in China's time zone (UTC+8).
class MessageFixture : public answertest::AnswerFixture {
 protected:
  MessageFixture() {
    const char* tz = std::getenv("TZ");
    had_ = tz != nullptr;
    saved_ = tz ? tz : "";
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  ~MessageFixture() override {
    if (had_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  bool had_;
  std::string saved_;
};

const char kDelay[] = "<x xmlns='jabber:x:delay' stamp='20080305T01:07:01'/>";
const char kStamp[] = "[2008-03-05] 09:07:01";

std::string Msg(const std::string& attrs, const std::string& inner) {
  return "<message " + attrs + ">" + inner + kDelay + "</message>";
}
std::string Oob(const std::string& url, const std::string& desc) {
  return "<x xmlns='jabber:x:oob'><url>" + url + "</url><desc " + desc + "/></x>";
}
std::string Stamped(const std::string& line) {
  std::string out = line;
  size_t at = out.find("STAMP");
  if (at != std::string::npos) out.replace(at, 5, kStamp);
  return out;
}

TEST_F(MessageFixture, ReceivedStanzasTable) {
  const std::string voice = Oob("http://10.0.0.1:7001/audio.dll?s=0&amp;session=7&amp;message=1001&amp;key=ab",
                                "type='a' server='0' session='7' message='1001' key='ab'");
  struct Case {
    std::string stanza;
    int externResult;
    Calls calls;
  } cases[] = {
      // chat, with the stamp of its delay element
      {Msg("type='chat' from='10002@mur/win'", "<body>hello</body>"), 0,
       {"OnMessage(10002@mur/win||2|hello||STAMP||-1|0)"}},
      // several recipients travel in cc; texts converted and decoded once
      {Msg("type='chat' from='10002@mur/win' cc='10003@mur;10004@mur'",
           U8(u8"<body>\u4f60\u597d &amp;amp; bye</body>")),
       0, {"OnMessage(10002@mur/win|10003@mur;10004@mur|2|你好 & bye||STAMP||-1|0)"}},
      // no type, headline, and a group message the room store passed on
      {Msg("from='mur'", "<body>notice</body>"), 0, {"OnMessage(mur||0|notice||STAMP||-1|0)"}},
      {Msg("type='headline' from='mur'", "<body>news</body>"), 0, {"OnMessage(mur||4|news||STAMP||-1|0)"}},
      {Msg("type='groupchat' from='a@conference.mur/bob'", "<body>hi all</body>"), 0,
       {"OnMessage(a@conference.mur/bob||3|hi all||STAMP||-1|0)"}},
      // an error message with its text
      {Msg("type='error' from='10009@mur'", "<body>lost</body><error code='404'>no such user</error>"), 0,
       {"OnMessage(10009@mur||1|lost|no such user|STAMP||-1|0)"}},
      // links: a web address, a content page (which wins), neither
      {Msg("type='chat' from='10002@mur'", "<body>b</body><x xmlns='nevaro:x:around'><url>http://a/b</url></x>"),
       0, {"OnMessage(10002@mur||2|b||STAMP|http://a/b|0|0)"}},
      {Msg("type='chat' from='10002@mur'",
           "<body>b</body><x xmlns='nevaro:x:around'><cms>cms://p?a=1&amp;b=2</cms><url>http://a/b</url></x>"),
       0, {"OnMessage(10002@mur||2|b||STAMP|cms://p?a=1&b=2|1|0)"}},
      {Msg("type='chat' from='10002@mur'", "<body>b</body><x xmlns='nevaro:x:around'/>"), 0,
       {"OnMessage(10002@mur||2|b||STAMP||-1|0)"}},
      // only the first x child carries a link
      {"<message type='chat' from='10002@mur'><body>b</body>" + std::string(kDelay) +
           "<x xmlns='nevaro:x:around'><url>http://a/b</url></x></message>",
       0, {"OnMessage(10002@mur||2|b||STAMP||-1|0)"}},
      // no body: nothing
      {Msg("type='chat' from='10002@mur'", "<subject>s</subject>"), 0, {}},
      // a voice notice the listener takes
      {Msg("type='chat' from='10002@mur/win' cc='10003@mur'", U8(u8"<body>\u97f3\u9891\u6d88\u606f</body>") + voice),
       1, {"OnExtern(10002@mur/win|10003@mur|2|音频消息|a|0|7|1001|ab|10.0.0.1:7001|STAMP|0|)"}},
      // ... and one it refuses: reported as a message too
      {Msg("type='chat' from='10002@mur/win'", U8(u8"<body>\u97f3\u9891\u6d88\u606f</body>") + voice), 0,
       {"OnExtern(10002@mur/win||2|音频消息|a|0|7|1001|ab|10.0.0.1:7001|STAMP|0|)",
        "OnMessage(10002@mur/win||2|音频消息||STAMP|http://10.0.0.1:7001/audio.dll?s=0&session=7&message=1001&key=ab|0|0)"}},
      // an attachment notice, final voice notice without a body
      {Msg("type='chat' from='10002@mur/win'",
           "<body>f</body>" + Oob("http://files:80/content.dll?x", "type='c' server='1' session='4294967295' "
                                                                    "message='65537' key='k' length='2048'")),
       1, {"OnExtern(10002@mur/win||2|f|c|1|4294967295|1|k|files:80|STAMP|2048|)"}},
      {Msg("type='chat' from='10002@mur/win'", Oob("http://h/audio.dll", "type='e' server='0' session='7' message='9' length='12'")),
       1, {"OnExtern(10002@mur/win||2||e|0|7|9|null|h|STAMP|12|)"}},
      // notices that cannot be used: no message id, a short or empty url
      {Msg("type='chat' from='10002@mur'", "<body>v</body>" + Oob("http://h/a", "type='a' server='0' session='7'")),
       1, {"OnMessage(10002@mur||2|v||STAMP|http://h/a|0|0)"}},
      {Msg("type='chat' from='10002@mur'", "<body>v</body>" + Oob("x", "type='a' server='0' session='7' message='1'")),
       1, {"OnMessage(10002@mur||2|v||STAMP|x|0|0)"}},
      {Msg("type='chat' from='10002@mur'", Oob("", "type='a' server='0' session='7' message='1'")), 1, {}},
      // the service's room invitation
      {Msg("from='a@conference.mur'",
           "<body>join us</body><x xmlns='http://jabber.org/protocol/muc#user'><invite from='System'/></x>"),
       0, {"OnMessage(a@conference.mur|null|0|join us|null|STAMP|null|0|1)"}},
      // "System" written by a user is a plain message
      {Msg("from='10002@mur/win'",
           "<body>join us</body><x xmlns='http://jabber.org/protocol/muc#user'><invite from='System'/></x>"),
       0, {"OnMessage(10002@mur/win||0|join us||STAMP||-1|0)"}},
      {Msg("from='a@conference.mur'",
           "<body>hi</body><x xmlns='http://jabber.org/protocol/muc#user'><invite from='10002@mur'/></x>"),
       0, {"OnMessage(a@conference.mur||0|hi||STAMP||-1|0)"}},
      // a roster exchange counts only from the gateway domain itself
      {Msg("from='12345@msn.mur'", "<body>x</body><x xmlns='jabber:x:roster'><item jid='b@msn.mur'/></x>"), 0,
       {"OnMessage(12345@msn.mur||0|x||STAMP||-1|0)"}},
  };
  for (const auto& c : cases) {
    listener.externResult = c.externResult;
    Calls expected;
    for (const auto& line : c.calls) expected.push_back(Stamped(line));
    EXPECT_EQ(Run(c.stanza), expected) << c.stanza;
  }
}

TEST_F(MessageFixture, AMessageWithoutDelayTakesTheCurrentTime) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char date[16];
  std::strftime(date, sizeof date, "[%Y-%m-%d]", &local);
  Calls calls = Run("<message type='chat' from='10002@mur'><body>now</body></message>");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find(date), std::string::npos) << calls[0];
}

TEST_F(MessageFixture, BroadcastAnswers) {
  EXPECT_EQ(Run("<iq type='error' id='aab0a'><error code='503'>busy</error></iq>"),
            Calls({"OnBroadCastError(busy|503)"}));
  EXPECT_EQ(Run("<iq type='error' id='x'><query xmlns='mur:nevaro:broadcast'/><error>no code</error></iq>"),
            Calls({"OnBroadCastError(no code|0)"}));
  EXPECT_EQ(Run("<iq type='result' id='aab0a'/>"), Calls{});
  EXPECT_EQ(Run("<iq type='error' id='aab0a' from='10002@mur'><error code='1'/></iq>"), Calls{});
}

}  // namespace
