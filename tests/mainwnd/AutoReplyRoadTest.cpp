// The automatic reply through the main window against the fake service,
// with contacts whose own clients answer whatever reaches them: one
// acknowledges each message ("收到了：..."), one echoes it. While the user
// stays away with one reply text, each contact gets the reply once; a new
// away period (back online, busy, a log-off between) or another reply text
// answers again, once.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/session/Globals.h"
#include "app/store/RecordDB.h"
#include "tests/mainwnd/MainWndEnv.h"
#include "tests/mainwnd/ServiceSite.h"

using namespace mainwndtest;

namespace {

const char* const kReplies[] = {"正在会议中", "我去吃饭了"};  // as the settings hold them

class AutoReplyRoad : public MainWindow {
 protected:
  enum class Answers { kAcknowledges, kEchoes };
  struct Peer {
    std::string number;
    Answers answers;
  };
  // 10002 acknowledges every message, 10004 is an echo client.
  static Peer Acknowledging() { return {"10002", Answers::kAcknowledges}; }
  static Peer Echoing() { return {"10004", Answers::kEchoes}; }

  void SetUp() override {
    MainWindow::SetUp();
    site.xmpp.SetRoster("10001",
                        {{"10002@mur", U8(u8"小红"), U8(u8"朋友")}, {"10004@mur", U8(u8"回声"), U8(u8"朋友")}}, 2);
    LogIn();
  }
  void LogIn() {
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  }
  // The status menu's items, as the user chooses them.
  void Away(int reply) {
    // The login reads the account's settings again: the texts are set
    // before each choice.
    g_user_record.AutoRevert = 1;
    g_user_record.AutoRevertContents = {kReplies[0], kReplies[1]};
    dlg->GetTopPanel()->RunCommand(ID_AUTOREPLY_FIRST + UINT(reply));
    ASSERT_EQ(dlg->ChosenAutoReply(), reply);
    ASSERT_TRUE(PumpUiUntil([] { return g_xmpp_client.GetShowState() == 3; }, testsupport::kLongWaitMs));
  }
  void Show(UINT command, int show) {
    dlg->GetTopPanel()->RunCommand(command);
    ASSERT_TRUE(PumpUiUntil([&] { return g_xmpp_client.GetShowState() == show; }, testsupport::kLongWaitMs));
  }
  void LogOffAndIn() {
    dlg->Logoff(0);
    ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
    LogIn();
  }
  // The bodies of the messages the user's client sent to the contact, in
  // order (the automatic replies: the test sends them nothing else).
  std::vector<std::string> SentTo(const std::string& number) {
    std::vector<std::string> out;
    const std::string to = "to='" + number + "@mur";
    for (const std::string& s : site.xmpp.Stanzas("10001")) {
      if (s.rfind("<message", 0) != 0 || s.find(to) == std::string::npos) continue;
      const size_t open = s.find("<body>"), close = s.find("</body>");
      out.push_back(open == std::string::npos || close == std::string::npos ? std::string()
                                                                            : s.substr(open + 6, close - open - 6));
    }
    return out;
  }
  // The chat records from the contact that record.db holds.
  size_t StoredFrom(const std::string& number) {
    CRecordDB db;
    if (!db.Open("10001", nullptr)) return 0;
    std::vector<int> ids;
    db.ListIds(ids);
    size_t n = 0;
    for (int id : ids) {
      ChatMessageRecord r;
      if (db.GetChatRecord(id, r) && r.Sender.Partial() == number + "@mur") ++n;
    }
    return n;
  }
  // The contact's client sends a chat message (UTF-8), and the test waits
  // until the user's client has handled it (its record is stored).
  void Says(const std::string& number, const std::string& body) {
    ASSERT_TRUE(site.xmpp.PushTo("10001", "<message from='" + number + "@mur/win' to='10001@mur/win' type='chat'>"
                                              "<body>" + body + "</body></message>"));
    ++pushed_[number];
    ASSERT_TRUE(PumpUiUntil([&] { return StoredFrom(number) >= pushed_[number]; }, testsupport::kLongWaitMs))
        << number << " said " << body;
  }
  // The contacts' clients answer what the user's client sent them, round
  // after round, until it sends nothing more (or for kRounds rounds).
  void Converse(const std::vector<Peer>& peers) {
    constexpr int kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
      // Everything the client sent before has reached the service.
      Sync(site, "sync" + std::to_string(++syncs_));
      bool answered = false;
      for (const Peer& peer : peers) {
        const std::vector<std::string> sent = SentTo(peer.number);
        for (size_t& i = heard_[peer.number]; i < sent.size(); ++i) {
          const std::string& text = sent[i];
          Says(peer.number, peer.answers == Answers::kEchoes ? text : U8(u8"收到了：「") + text + U8(u8"」"));
          answered = true;
        }
      }
      if (!answered) return;
    }
  }
  std::map<std::string, size_t> pushed_;  // messages pushed from each contact
  std::map<std::string, size_t> heard_;   // messages to each contact answered
  int syncs_ = 0;
};

}  // namespace

TEST_F(AutoReplyRoad, EachContactIsAnsweredOncePerAwayPeriodAndText) {
  struct Step {
    enum Kind { kAway, kOnline, kBusy, kLogOffAndIn, kSays } kind;
    int reply = 0;                 // kAway: the reply chosen
    std::vector<Peer> peers = {};  // kSays: who writes first, and answers
  };
  const Peer ack = Acknowledging(), echo = Echoing();
  const struct Case {
    const char* name;
    std::vector<Step> steps;
    std::map<std::string, size_t> replies;  // the automatic replies each contact gets
  } cases[] = {
      {"a contact who acknowledges", {{Step::kAway, 0}, {Step::kSays, 0, {ack}}}, {{"10002", 1}}},
      {"an echo client", {{Step::kAway, 0}, {Step::kSays, 0, {echo}}}, {{"10004", 1}}},
      {"two contacts who both answer", {{Step::kAway, 0}, {Step::kSays, 0, {ack, echo}}}, {{"10002", 1}, {"10004", 1}}},
      {"a contact who writes again", {{Step::kAway, 0}, {Step::kSays, 0, {ack}}, {Step::kSays, 0, {ack}}},
       {{"10002", 1}}},
      {"the away text changed",
       {{Step::kAway, 0}, {Step::kSays, 0, {ack, echo}}, {Step::kAway, 1}, {Step::kSays, 0, {ack, echo}}},
       {{"10002", 2}, {"10004", 2}}},
      {"away, then online, then away",
       {{Step::kAway, 0}, {Step::kSays, 0, {ack}}, {Step::kOnline}, {Step::kAway, 0}, {Step::kSays, 0, {ack}}},
       {{"10002", 2}}},
      {"away, then busy, then away",
       {{Step::kAway, 0}, {Step::kSays, 0, {echo}}, {Step::kBusy}, {Step::kAway, 0}, {Step::kSays, 0, {echo}}},
       {{"10004", 2}}},
      {"a log-off between",
       {{Step::kAway, 0}, {Step::kSays, 0, {ack, echo}}, {Step::kLogOffAndIn}, {Step::kAway, 0},
        {Step::kSays, 0, {ack, echo}}},
       {{"10002", 2}, {"10004", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts online, after the one before.
    Show(ID_STATUS_ONLINE, 1);
    std::map<std::string, size_t> before;
    for (const Peer& p : {ack, echo}) before[p.number] = SentTo(p.number).size();
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::kAway: Away(step.reply); break;
        case Step::kOnline: Show(ID_STATUS_ONLINE, 1); break;
        case Step::kBusy: Show(ID_STATUS_BUSY, 5); break;
        case Step::kLogOffAndIn: LogOffAndIn(); break;
        case Step::kSays:
          for (const Peer& p : step.peers) Says(p.number, U8(u8"在吗？"));
          Converse(step.peers);
          break;
      }
      if (HasFatalFailure()) return;
    }
    for (const Peer& p : {ack, echo}) {
      const auto want = c.replies.find(p.number);
      EXPECT_EQ(SentTo(p.number).size() - before[p.number], want == c.replies.end() ? 0u : want->second) << p.number;
    }
  }
}

// The user chooses to be away with a reply while the login still waits for
// the account's own vCard (the panel is shown once the roster came): the
// away presence is the session's first, and what contacts sent meanwhile
// reaches the user now, each of them answered once. The presence the
// vCard brings then keeps the away the user chose: the user stays away
// to the contacts and to the service, and a contact who writes later is
// answered as well.
TEST_F(AutoReplyRoad, AnAwayChosenBeforeTheOwnVcardCameStaysAway) {
  const Peer ack = Acknowledging(), echo = Echoing();
  dlg->Logoff(0);
  ASSERT_TRUE(site.xmpp.WaitForGone("10001"));
  site.xmpp.HoldAnswers("10001", "vcard-temp");
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForHeld("10001", "vcard-temp"));
  Away(0);
  if (HasFatalFailure()) return;
  Says(ack.number, U8(u8"昨天留的言"));
  Converse({ack});
  EXPECT_EQ(SentTo(ack.number).size(), 1u);
  auto presences = [&] {
    std::vector<std::string> out;
    for (const std::string& s : site.xmpp.Stanzas("10001"))
      if (s.rfind("<presence", 0) == 0) out.push_back(s);
    return out;
  };
  const size_t before = presences().size();
  ASSERT_EQ(site.xmpp.ReleaseAnswers("10001", "vcard-temp"), 1);
  // The presence the vCard brings has gone out.
  ASSERT_TRUE(PumpUiUntil([&] { return presences().size() > before; }, testsupport::kLongWaitMs));
  const std::string last = presences().back();
  EXPECT_NE(last.find("<show>away</show>"), std::string::npos) << last;
  EXPECT_NE(last.find(U8(u8"<NICKNAME>小明</NICKNAME>")), std::string::npos) << last;
  EXPECT_EQ(g_xmpp_client.GetShowState(), 3);
  EXPECT_EQ(dlg->GetTopPanel()->GetShowState(), 3);
  Says(echo.number, U8(u8"在吗？"));
  Converse({echo});
  EXPECT_EQ(SentTo(echo.number).size(), 1u);
  EXPECT_EQ(SentTo(ack.number).size(), 1u);
}
