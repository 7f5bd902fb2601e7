// What "send" does, without a window: each case feeds one input box to the
// send road over a recording view and compares the steps it took, in order,
// and the own record it stored or showed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chat/ChatLogic.h"
#include "app/chat/ChatSend.h"
#include "app/session/Neighbours.h"

namespace {

// The session's last send, one for all the windows of a test.
uint32_t sessionLastSend = 0;

// Stands in for the window behind the send road. Calls with an effect append a step to the log,
// while questions such as LoggedIn, Recipients or Now answer silently. The last send tick lives
// outside the object, so that two sides in one test share it as two windows of a session do.
class RecordingSide final : public ISendSide {
 public:
  bool loggedIn = true, tile = false, accept = true;
  std::string text = "你好", to = "20002@mur", cc, error;
  uint32_t now = 5000;
  std::vector<std::string> log;
  std::vector<ChatMessageRecord> shown, stored;

  bool LoggedIn() override { return loggedIn; }
  std::string InputText() override { return text; }
  bool HasAttachmentTile() override { return tile; }
  // Really empties the text, not just logs the step. As the clearing comes before the send in the
  // expected steps, the send road must have read the input beforehand, or it would send nothing.
  void ClearInput() override {
    log.push_back("clear");
    text.clear();
  }
  void FocusInput() override { log.push_back("focus"); }
  void Recipients(std::string& t, std::string& c) override {
    t = to;
    c = cc;
  }
  void Warn(const std::string& t) override { log.push_back("box " + t); }
  // An empty text still leaves its place in the step, which is why the tile-only case expects two
  // spaces after "attachment".
  void SendAttachment(const std::string& t, const std::string& o, const std::string& c) override {
    log.push_back("attachment " + t + " to " + o + (c.empty() ? "" : " cc " + c));
  }
  void ShowNotice(const std::string& t) override { log.push_back("notice " + t); }
  // Logs the attempt even when it is about to refuse it. The number in the step is the message
  // type: 2 in the one-to-one and group cases, 3 in the room.
  bool SendText(const std::string& o, const std::string& c, int type, const std::string& t,
                std::string& e) override {
    log.push_back("send " + std::to_string(type) + " " + t + " to " + o + (c.empty() ? "" : " cc " + c));
    e = error;
    return accept;
  }
  CJabberID OwnJid() override { return CJabberID("10001@mur"); }
  void FillNames(ChatMessageRecord& r) override {
    r.SenderNick = "我";
    log.push_back("names");
  }
  // Sets the id on the caller's record, so Show and WatchDelivery see 42 only if they come after
  // the store.
  void Store(ChatMessageRecord& r) override {
    r.ID = 42;
    stored.push_back(r);
    log.push_back("store");
  }
  void Show(const ChatMessageRecord& r) override {
    shown.push_back(r);
    log.push_back("show");
  }
  void WatchDelivery(const ChatMessageRecord& r) override { log.push_back("watch " + std::to_string(r.ID)); }
  uint32_t Now() override { return now; }
  uint32_t LastSendTick() override { return sessionLastSend; }
  void SetLastSendTick(uint32_t tick) override { sessionLastSend = tick; }
};

std::string Joined(const std::vector<std::string>& steps) {
  std::string out;
  for (const auto& s : steps) out += (out.empty() ? "" : "; ") + s;
  return out;
}

class ChatSendTest : public ::testing::Test {
 protected:
  // The tick outlives each test, so it is reset before and after; a leftover value could make the
  // first text of another test look too early.
  void SetUp() override { sessionLastSend = 0; }
  void TearDown() override { sessionLastSend = 0; }
};

TEST_F(ChatSendTest, EachInputTakesItsRoad) {
  // The expected log of a refused text: the notice alone, without clearing or focusing the input.
  const std::string flood = std::string("notice ") + kFloodNotice;
  struct Case {
    const char* name;
    int kind;
    bool loggedIn, tile;
    const char* text;
    const char* to;
    const char* cc;
    uint32_t lastSend;  // the session's last send before this one
    std::string steps;
  } cases[] = {
      {"one-to-one text", kViewSingle, true, false, "你好", "20002@mur", "", 0,
       "clear; send 2 你好 to 20002@mur; names; store; show; watch 42; focus"},
      {"offline: nothing", kViewSingle, false, false, "你好", "20002@mur", "", 0, ""},
      {"service window never sends", kViewService, true, false, "你好", "8000@mur", "", 0, ""},
      {"empty input", kViewSingle, true, false, "", "20002@mur", "", 0, "box 消息不能为空"},
      {"no recipient", kViewOwn, true, false, "你好", "", "", 0, "box 接收者不能为空"},
      {"empty input is asked before the recipient", kViewOwn, true, false, "", "", "", 0, "box 消息不能为空"},
      {"room: sent, shown by the echo", kViewRoom, true, false, "大家好", "room@conference.mur", "", 0,
       "clear; send 3 大家好 to room@conference.mur; focus"},
      {"private room chat stores", kViewPrivate, true, false, "嗨", "room@conference.mur/阿花", "", 0,
       "clear; send 2 嗨 to room@conference.mur/阿花; names; store; show; watch 42; focus"},
      {"several recipients", kViewGroup, true, false, "开会", "20002@mur", "20003@mur;20004@mur", 0,
       "clear; send 2 开会 to 20002@mur cc 20003@mur;20004@mur; names; store; show; watch 42; focus"},
      {"attachment tile, no text", kViewSingle, true, true, "", "20002@mur", "", 0, "attachment  to 20002@mur"},
      {"attachment skips the flood rule", kViewSingle, true, true, "看看", "20002@mur", "", 4990,
       "attachment 看看 to 20002@mur"},
      {"999 ms after the last text: refused, the text stays", kViewSingle, true, false, "慢一点", "20002@mur", "",
       4001, flood},
      {"1000 ms after the last text", kViewSingle, true, false, "好", "20002@mur", "", 4000,
       "clear; send 2 好 to 20002@mur; names; store; show; watch 42; focus"},
      {"the tick wrapped since the last text", kViewSingle, true, false, "好", "20002@mur", "", 0xFFFFFF00u,
       "clear; send 2 好 to 20002@mur; names; store; show; watch 42; focus"},
  };
  // Now stays at 5000 in these cases. A last send at 4001 is 999 ms ago and refused, 4000 is 1000
  // ms ago and passes, and 0xFFFFFF00 lies 256 + 5000 = 5256 ms back across the overflow.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSide side;
    side.loggedIn = c.loggedIn;
    side.tile = c.tile;
    side.text = c.text;
    side.to = c.to;
    side.cc = c.cc;
    sessionLastSend = c.lastSend;
    ChatSend(side, c.kind).SendInput();
    // Offline and in the service window even the warnings stay away, so the log is empty. In a
    // room no record is stored or shown after the send, since the room's echo brings the text
    // back.
    EXPECT_EQ(Joined(side.log), c.steps);
    if (c.steps == flood) {
      EXPECT_EQ(sessionLastSend, c.lastSend);  // the next text is measured against the last one sent
      EXPECT_EQ(side.text, c.text);
    }
  }
}

TEST_F(ChatSendTest, TheFloodRuleIsTheWholeSessionsAndCountsFromTheLastTextSent) {
  // Two windows, one rule: each step is a send at a tick from one of them.
  RecordingSide a, b;
  a.to = "20002@mur";
  b.to = "20003@mur";
  // The third step also shows that an attachment leaves the mark alone: had it moved the mark to
  // 5510, the text at 6100 would come 590 ms later and be refused. That text sets the mark to
  // 6100, so 7099 is 999 ms later and 7100 is 1000.
  struct Step {
    RecordingSide* side;
    uint32_t now;
    bool tile;
    bool sent;
  } steps[] = {
      {&a, 5000, false, true},   // the first text of the run is never refused
      {&b, 5500, false, false},  // 500 ms later from the other window
      {&b, 5510, true, true},    // an attachment is not held back
      {&b, 6100, false, true},   // 600 ms after the refusal, 1100 after the last text sent
      {&a, 7099, false, false},
      {&a, 7100, false, true},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    // The log is emptied so that its first entry belongs to this step, and the text is set again
    // because an earlier send cleared it.
    s.side->log.clear();
    s.side->now = s.now;
    s.side->tile = s.tile;
    s.side->text = "好";
    ChatSend(*s.side, kViewSingle).SendInput();
    // Any first step other than the flood notice counts as sent, which covers both "clear" for a
    // text and "attachment" for a tile. An empty log counts as not sent.
    const bool went = !s.side->log.empty() && s.side->log[0] != std::string("notice ") + kFloodNotice;
    EXPECT_EQ(went, s.sent);
  }
}

TEST_F(ChatSendTest, TheOwnRecordIsStoredAndShown) {
  RecordingSide side;
  side.cc = "20003@mur";
  ChatSend(side, kViewGroup).SendInput();
  ASSERT_EQ(side.stored.size(), 1u);
  ASSERT_EQ(side.shown.size(), 1u);
  const ChatMessageRecord& r = side.shown[0];
  EXPECT_EQ(r.ID, 42);  // shown as stored
  EXPECT_EQ(r.Sender.Full(), "10001@mur");
  EXPECT_EQ(r.SenderNick, "我");
  EXPECT_EQ(r.Receiver.Full(), "20002@mur");
  EXPECT_EQ(r.CC, "20003@mur");
  EXPECT_EQ(r.Type, kRecordTypeChat);
  EXPECT_EQ(r.Flag, kRecordFlagOwn);
  EXPECT_EQ(r.SubType, kChatSubTypeText);
  EXPECT_EQ(r.FromType, kFromTypeChat);
  EXPECT_EQ(r.Message, "你好");
  // Matter carries the reason when a send is refused; for an accepted text it stays empty.
  EXPECT_TRUE(r.Matter.empty());
  // The date is the current time, so only its length can be compared with the expected form.
  EXPECT_EQ(r.SendDate.size(), std::string("[2026-12-14] 18:00:00").size());
  // The mark takes the tick of this send, the side's default now of 5000.
  EXPECT_EQ(sessionLastSend, 5000u);
}

TEST_F(ChatSendTest, ATextTheClientRefusesIsAFailedRecord) {
  struct Case {
    const char* name;
    int kind;
    const char* error;
    const char* matter;
    bool stored;
  } cases[] = {
      {"with the client's reason", kViewSingle, "connection lost", "connection lost", true},
      {"without one", kViewSingle, "", "网络连接失败", true},
      {"in a room: shown, never stored", kViewRoom, "", "网络连接失败", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per test, not per case. All cases send at tick 5000, so a mark moved by an
    // earlier case would make the flood rule refuse the next one.
    sessionLastSend = 0;
    RecordingSide side;
    side.accept = false;
    side.error = c.error;
    ChatSend(side, c.kind).SendInput();
    // A failed text is shown in a room as well, since no echo will come for it.
    ASSERT_EQ(side.shown.size(), 1u);
    EXPECT_EQ(side.shown[0].FromType, kFromTypeError);
    // The client's own reason is kept; an empty one is replaced by the general connection message.
    EXPECT_EQ(side.shown[0].Matter, c.matter);
    EXPECT_EQ(side.stored.size(), c.stored ? 1u : 0u);
    EXPECT_EQ(Joined(side.log).find("watch"), std::string::npos);  // nothing went out to watch
  }
}

TEST(ChatSendInsertTest, TheInputBoxHoldsAtMost1024Characters) {
  struct Case {
    // The limit applies to the sum: 1022 + 2 = 1024 still fits, and 1022 + 3 = 1025 does not.
    // Inserting nothing into a full box is fine.
    size_t present, inserted;
    bool fits;
  } cases[] = {{0, 0, true}, {1022, 2, true}, {1022, 3, false}, {0, 1025, false}, {1024, 0, true}};
  for (const Case& c : cases) {
    // An empty notice means the insertion fits; otherwise it is the text to show the user.
    const std::string notice = ChatSend::InsertTooLong(c.present, c.inserted);
    EXPECT_EQ(notice.empty(), c.fits) << c.present << "+" << c.inserted;
    if (!c.fits) EXPECT_EQ(notice, "文本消息最长不可以超过1024中文(1024英文字母)");
  }
}

}  // namespace
