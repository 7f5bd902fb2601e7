// The service directory, fed with browse answers through a recording channel.

#include <gtest/gtest.h>

#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/XMPPCommunity.h"
#include "xmpp/XMPPIds.h"

namespace {

using xmpptest::FakeChannel;
using xmpptest::Xml;

// Counts the notifications, so that a test can tell a consumed answer from an ignored one.
struct ListListener : XMPPCommunityListener {
  int lists = 0;
  void OnCommunityList() override { ++lists; }
};

class CommunityTest : public ::testing::Test {
 protected:
  // The listener is declared last but is already built when the constructor's body runs, so its
  // address can be handed over here.
  CommunityTest() : community(&channel) { community.SetListener(&listener); }

  // Passes one stanza straight to the handler as a result from the server, without a connection.
  // Returns the handler's answer: 1 for consumed, 0 for left to others.
  int Feed(const std::string& xml) {
    iks* x = Xml(xml);
    NodeHeader h;
    h.node = x;
    h.type = eNodeIq;
    h.subtype = IKS_TYPE_RESULT;
    h.from = "mur";
    int r = community.IqHandlers(h);
    // The tree is gone before a test reads the list, so the texts and ids checked later must not
    // depend on its nodes.
    iks_delete(x);
    return r;
  }

  FakeChannel channel;
  XMPPCommunity community;
  ListListener listener;
};

// The item has four children but only the three service elements become entries. The skipped one
// leaves no gap: help.mur follows cms.mur directly, at index 2.
const std::string kThree = xmpptest::U8(
    u8"<iq type='result' from='mur'><item xmlns='jabber:iq:browse'>"
    u8"<service type='robot' name='\u535a\u5ba2' jid='blog.mur'><actions><action type='web' "
    u8"url='http://b/?a=1&amp;b=2'/></actions></service>"
    u8"<other jid='skip.mur'/>"
    u8"<service type='hidden' name='A&amp;B' jid='cms.mur'/>"
    u8"<service type='robot' name='help' jid='help.mur/desk'><actions><x type='t' url='u'/></actions></service>"
    u8"</item></iq>");

TEST_F(CommunityTest, BrowseAnswerFillsTheListWithDirectoryIds) {
  EXPECT_EQ(Feed(kThree), 1);
  // One notification for the whole answer, not one for each service.
  EXPECT_EQ(listener.lists, 1);
  ASSERT_EQ(community.GetSize(), 3);
  EXPECT_EQ(community.GetID(0), g_id_community);
  EXPECT_EQ(community.GetID(1), g_id_community + 1);
  EXPECT_EQ(community.GetID(2), g_id_community + 2);
  EXPECT_STREQ(community.GetNick(0), "博客");  // GBK
  EXPECT_STREQ(community.GetType(0), "robot");
  EXPECT_STREQ(community.GetActionType(0), "web");
  EXPECT_STREQ(community.GetUrl(0), "http://b/?a=1&b=2");
  EXPECT_STREQ(community.GetNick(1), "A&B");  // attribute entities decoded once
  // No actions, or a first child that is not an action: empty texts.
  EXPECT_STREQ(community.GetActionType(1), "");
  EXPECT_STREQ(community.GetUrl(1), "");
  EXPECT_STREQ(community.GetActionType(2), "");
  EXPECT_EQ(community.GetJabberID(2)->Full(), "help.mur/desk");
  EXPECT_EQ(community.GetData(0), 0u);
}

TEST_F(CommunityTest, SecondAnswerUpdatesAndKeepsIdsAndData) {
  Feed(kThree);
  community.SetData(1, 42);
  CJabberID* first = community.GetJabberID(0);
  // cms.mur is known and gets its new name at index 1; new.mur is appended at index 3. The two
  // services this answer leaves out stay, which makes four.
  Feed("<iq type='result' from='mur'><item xmlns='jabber:iq:browse'>"
       "<service type='hidden' name='CMS' jid='cms.mur'/>"
       "<service type='robot' name='new' jid='new.mur'/></item></iq>");
  ASSERT_EQ(community.GetSize(), 4);
  EXPECT_EQ(community.GetID(1), g_id_community + 1);
  EXPECT_STREQ(community.GetNick(1), "CMS");
  EXPECT_EQ(community.GetData(1), 42u);
  EXPECT_EQ(community.GetID(3), g_id_community + 3);
  // The same pointer, not just an equal id: growing the list must not move the id objects of
  // earlier entries.
  EXPECT_EQ(community.GetJabberID(0), first);  // earlier items stay in place
}

TEST_F(CommunityTest, FindByJidTextJidAndId) {
  Feed(kThree);
  EXPECT_EQ(community.Find("cms.mur"), 1);
  EXPECT_EQ(community.Find("cms.mur/any"), 1);  // an empty resource matches any
  // The entry is help.mur/desk, so a missing resource matches from the searched side too. Two
  // resources that differ, as in the next line, do not match.
  EXPECT_EQ(community.Find("help.mur"), 2);
  EXPECT_EQ(community.Find("help.mur/other"), -1);
  EXPECT_EQ(community.Find(CJabberID("blog.mur")), 0);
  EXPECT_EQ(community.Find(g_id_community + 2), 2);
  // The cast makes this a search by directory id, and no entry has the id 5.
  EXPECT_EQ(community.Find(DWORD(5)), -1);
  EXPECT_EQ(community.Find("nothing.mur"), -1);
}

TEST_F(CommunityTest, OtherIqsAreNotConsumed) {
  EXPECT_EQ(Feed("<iq type='result' from='mur'/>"), 0);
  // Element name and namespace must both fit: here the name is right and the namespace wrong, in
  // the next line it is the other way round.
  EXPECT_EQ(Feed("<iq type='result' from='mur'><item xmlns='jabber:iq:roster'><service jid='a'/></item></iq>"), 0);
  EXPECT_EQ(Feed("<iq type='result' from='mur'><query xmlns='jabber:iq:browse'/></iq>"), 0);
  EXPECT_EQ(listener.lists, 0);
  EXPECT_EQ(community.GetSize(), 0);
  // An empty browse answer is consumed and reported.
  EXPECT_EQ(Feed("<iq type='result' from='mur'><item xmlns='jabber:iq:browse'/></iq>"), 1);
  EXPECT_EQ(listener.lists, 1);
}

TEST_F(CommunityTest, DownloadClearsAndSendsTheBrowseRequest) {
  Feed(kThree);
  // The request takes the number after this one, hence the 7 in the expected id.
  channel.requestId = 6;
  EXPECT_EQ(community.DownloadCommunity(), 1);
  EXPECT_EQ(community.GetSize(), 0);
  ASSERT_EQ(channel.sent.size(), 1u);
  EXPECT_EQ(channel.sent[0], "<iq type='get' to='mur' id='Murmora7'><query xmlns='jabber:iq:browse'/></iq>");
  Feed(kThree);
  // Without the clearing, the known services would have been updated in place; an emptied list
  // counts from the first id again.
  EXPECT_EQ(community.GetID(0), g_id_community);  // ids start again
  community.Clear();
  EXPECT_EQ(community.GetSize(), 0);
}

TEST_F(CommunityTest, DownloadBeforeLoginFailsWithTheEngineText) {
  channel.state = eConnecting;
  // The refusal is seen three ways: a result of 0, an error text, and nothing on the channel.
  EXPECT_EQ(community.DownloadCommunity(), 0);
  EXPECT_STREQ(community.GetLastError(), "请确定已经连接到服务器");
  EXPECT_TRUE(channel.sent.empty());
}

TEST_F(CommunityTest, IndexOutsideTheListGivesNullAndZero) {
  Feed(kThree);
  // The list holds indexes 0 to 2, so -1 and 3 are the nearest misses on either side.
  for (int i : {-1, 3, 100}) {
    EXPECT_EQ(community.GetJabberID(i), nullptr);
    EXPECT_EQ(community.GetID(i), 0u);
    EXPECT_EQ(community.GetData(i), 0u);
    EXPECT_EQ(community.GetNick(i), nullptr);
    EXPECT_EQ(community.GetType(i), nullptr);
    EXPECT_EQ(community.GetActionType(i), nullptr);
    EXPECT_EQ(community.GetUrl(i), nullptr);
    // Setting data has no result to check; the call only has to return without touching memory
    // outside the list.
    community.SetData(i, 1);
  }
}

}  // namespace
