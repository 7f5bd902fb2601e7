// What the session tells the main window when the library answers: the
// boxes of failed requests and of the administrator's commands wait until
// the stanza has been read, a refused login goes back to the form, and one
// vCard reaches the one road that asked for it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/session/Globals.h"
#include "tests/session/SessionFixture.h"

namespace {

class SessionAnswers : public sessiontest::SessionTest {
 protected:
  // The frame's lines that tell the user something.
  std::vector<std::string> Told() const {
    std::vector<std::string> out;
    for (const char* kind : {"note ", "alert ", "box ", "elsewhere ", "version ", "refused "})
      for (const auto& l : main.Lines(kind)) out.push_back(l);
    return out;
  }
};

TEST_F(SessionAnswers, EachAnswerIsToldOnceTheStanzaHasBeenRead) {
  VersionAnswer major, force;
  major.action = "major";
  major.info.version = "3.20";
  major.url = "https://example.test/zavi";
  force = major;
  force.action = "force";
  force.url = "http://example.test/";
  const struct Case {
    const char* name;
    std::function<void(Session&)> event;
    std::vector<std::string> told;
    bool now;  // told at once (the login form), not after the reading
  } cases[] = {
      {"an unknown number searched",
       [](Session& s) {
         s.SearchVcardPending() = true;
         s.OnVcardError("Not Found", 404, "", 0);
       },
       {"note 你查找的用户不存在"}, false},
      {"the server's text", [](Session& s) { s.OnVcardError("服务忙", 500, "", 0); }, {"note 服务忙"}, false},
      {"a code alone: the request's text", [](Session& s) { s.OnVcardError("", 500, "", 0); }, {"note 查询用户资料失败"}, false},
      {"a bare condition: nothing", [](Session& s) { s.OnVcardError("", 0, "", 0); }, {}, false},
      {"nothing found", [](Session& s) { s.OnSearchEmpty(); }, {"note 你查找的用户不存在"}, false},
      {"an invitation refused", [](Session& s) { s.OnInviteError("", 403); }, {"note 邀请失败"}, false},
      {"an account closed", [](Session& s) { s.OnKickoffState("20001@mur", 1); }, {"alert Zavi号(20001)已经被封"}, false},
      {"an account open", [](Session& s) { s.OnKickoffState("20001@mur", 0); }, {"alert Zavi号(20001)可以正常使用"}, false},
      {"reopened", [](Session& s) { s.OnKickoffResult("UndoKickoff"); }, {"alert 解封成功"}, false},
      {"an unknown command's result", [](Session& s) { s.OnKickoffResult("Other"); }, {}, false},
      {"words not read", [](Session& s) { s.OnForbidKeyError("ForbidKeyGet"); }, {"alert 得到敏感词列表失败"}, false},
      {"words set", [](Session& s) { s.OnForbidKeySet(); }, {"alert 设置敏感词列表成功"}, false},
      // Told at once: the frame keeps the lost connection that follows
      // silent, and shows its own box later.
      {"logged in elsewhere", [](Session& s) { s.OnLoginElsewhere(""); }, {"elsewhere 你已经在其他地方上线了"}, true},
      {"elsewhere, the server's words", [](Session& s) { s.OnLoginElsewhere("另一台电脑"); }, {"elsewhere 另一台电脑"}, true},
      {"a newer version",
       [&](Session& s) { s.OnCheckVersion(major); },
       {"version 3.20 https://example.test/zavi"}, false},
      {"a version that must be replaced",
       [&](Session& s) { s.OnCheckVersion(force); },
       {"version 3.20 http://example.test/ force"}, false},
      {"a wrong password", [](Session& s) { s.OnLoginError(401, "", ""); }, {"refused 用户名或密码错误!"}, true},
      {"an unknown number", [](Session& s) { s.OnLoginError(403, nullptr, nullptr); },
       {"refused 该号码没有注册,请通过手机或E_mail注册!"}, true},
      {"a locked account: the server's words", [](Session& s) { s.OnLoginError(401, "账号已锁定", ""); },
       {"refused 账号已锁定"}, true},
      {"a photo not taken", [](Session& s) { s.OnPortrait(""); }, {"box 上传头像失败，请稍后再试"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main.log.clear();
    c.event(*session);
    if (!c.now) {
      EXPECT_TRUE(Told().empty());
    }
    RunPosted();
    EXPECT_EQ(Told(), c.told);
  }
}

TEST_F(SessionAnswers, AVcardReachesTheRoadThatAskedForIt) {
  VcardInfo card;
  card.jid = "20001@mur";
  card.nick = "小红";
  // Asked by nobody: a stranger's vCard (no own text: the library tells
  // the own vCard by its address) shows nothing.
  session->OnVcard(card, nullptr);
  EXPECT_TRUE(main.log.empty());
  // The search dialogs asked: their answer, once.
  session->SearchVcardPending() = true;
  session->OnVcard(card, nullptr);
  EXPECT_FALSE(session->SearchVcardPending());
  // The contact card asked.
  session->ExpectCard("20001@mur");
  session->OnVcard(card, nullptr);
  session->OnVcard(card, nullptr);
  EXPECT_EQ(main.log, (std::vector<std::string>{"search-answer 20001@mur", "card 20001@mur"}));
  // A search row shows only in shown results.
  main.log.clear();
  session->OnSearchItem(card);
  EXPECT_EQ(main.log, std::vector<std::string>{"search-row 20001@mur"});
  // The own vCard: the own area and the stored profile.
  main.log.clear();
  VcardInfo own;
  own.jid = "10001@mur";
  own.nick = "小明";
  own.sign = "今天 &amp; 明天";
  session->OnVcard(own, "");
  EXPECT_EQ(main.Lines("nick "), std::vector<std::string>{"nick 小明"});
  ASSERT_EQ(main.Lines("signature ").size(), 1u);
  EXPECT_EQ(g_user_record.Nick, "小明");
  EXPECT_EQ(g_user_record.Number, "10001");
}

// A vCard request that fails ends the wait of the road that asked (by the
// address that answers, as for an answer), and only the search and the card
// the user asked for tell of an unknown user; the next vCard then goes where it belongs.
TEST_F(SessionAnswers, AFailedVcardRequestEndsOnlyItsOwnWait) {
  const struct Case {
    const char* name;
    std::function<void(Session&)> ask;
    std::vector<std::string> told;
  } cases[] = {
      {"the search", [](Session& s) { s.SearchVcardPending() = true; }, {"note 你查找的用户不存在"}},
      {"a name's refresh", [](Session& s) { s.ExpectNickRefresh("20001@mur/win"); }, {}},
      {"the card", [](Session& s) { s.ExpectCard("20001@mur"); }, {"note 你查找的用户不存在"}},
      {"nobody (a chat opened, the history's contact)", [](Session&) {}, {}},
  };
  VcardInfo friendCard;
  friendCard.jid = "20001@mur";
  friendCard.nick = "小红";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main.log.clear();
    c.ask(*session);
    session->OnVcardError("Not Found", 404, "20001@mur", 0);
    RunPosted();
    EXPECT_EQ(Told(), c.told);
    EXPECT_FALSE(session->SearchVcardPending());
    // A friend's card asked for next shows in the card, not as a result.
    main.log.clear();
    session->ExpectCard("20001@mur");
    session->OnVcard(friendCard, nullptr);
    EXPECT_EQ(main.log, std::vector<std::string>{"card 20001@mur"});
  }
}

// Whatever the ended session waited for, the next one's own vCard reaches
// the own area and sends the first presence.
TEST_F(SessionAnswers, TheNextSessionsOwnVcardIsItsOwn) {
  const std::function<void(Session&)> waits[] = {
      [](Session& s) { s.SearchVcardPending() = true; },
      [](Session& s) { s.ExpectNickRefresh("20002@mur"); },
      [](Session& s) { s.ExpectCard("10001@mur/win"); },
  };
  VcardInfo own;
  own.jid = "10001@mur/win";
  own.nick = "小明";
  for (size_t i = 0; i < std::size(waits); ++i) {
    SCOPED_TRACE(i);
    waits[i](*session);
    session->Clear();
    session->OnLogin();
    main.log.clear();
    session->OnVcard(own, "");
    EXPECT_EQ(main.Lines("nick "), std::vector<std::string>{"nick 小明"});
    EXPECT_EQ(main.Lines("tray-icon"), std::vector<std::string>{"tray-icon"}) << "the first presence went out";
    EXPECT_TRUE(main.Lines("search-").empty());
    EXPECT_TRUE(main.Lines("card ").empty());
  }
}

// An account whose own vCard the service refuses still goes online, once.
TEST_F(SessionAnswers, AFailedOwnVcardStillSendsTheFirstPresence) {
  for (int code : {404, 500}) {
    SCOPED_TRACE(code);
    session->Clear();
    session->OnLogin();
    main.log.clear();
    // From the own address, or from the server for it.
    if (code == 404) session->OnVcardError("", code, "10001@mur/win", 1);
    else session->OnVcardError("", code, "", 0);
    RunPosted();
    EXPECT_EQ(main.Lines("tray-icon"), std::vector<std::string>{"tray-icon"}) << "the first presence went out";
    VcardInfo own;
    own.jid = "10001@mur/win";
    own.nick = "小明";
    session->OnVcard(own, "");
    EXPECT_EQ(main.Lines("nick "), std::vector<std::string>{"nick 小明"});
    EXPECT_EQ(main.Lines("tray-icon").size(), 1u) << "only one first presence";
  }
}

TEST_F(SessionAnswers, ASessionThatEndsForgetsWhatItWaitedFor) {
  Message("30001@mur/win", "hi");
  ASSERT_EQ(session->Pending().GetCount(), 1);
  session->ExpectCard("20001@mur");
  session->Clear();
  EXPECT_EQ(session->Pending().GetCount(), 0);
  // The card asked for in the session that ended is not filled.
  VcardInfo card;
  card.jid = "20001@mur";
  session->OnVcard(card, nullptr);
  EXPECT_TRUE(main.Lines("card ").empty());
}

}  // namespace
