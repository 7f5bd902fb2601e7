// The chat window's decisions without widgets: layout and toolbar per kind,
// the flood rule, recipients, keys, web links, history order, closing and
// flashing, and the link row.
#include <gtest/gtest.h>

#include "app/chat/ChatLogic.h"
#include "app/store/Records.h"
#include "core/NameBound.h"
#include "tests/chat/TalkKeyScript.h"

namespace {

// Zero or negative width or height counts as empty, so an all-zero rectangle reads as a part that
// the layout leaves out.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// RECT is a plain struct without an equality operator, so the four edges are compared one by one.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ChatLogicTest, LayoutAndToolbarPerKind) {
  for (int kind = 0; kind <= 6; ++kind) {
    SCOPED_TRACE(kind);
    const MessageViewLayout L = LayoutMessageView(kind, 500, 400, false, true);
    // Kinds 5 and 6 use the small frame: a close button instead of the toolbar and the input box.
    const bool small = kind == 5 || kind == 6;
    EXPECT_EQ(Empty(L.toolbar), small);
    EXPECT_EQ(Empty(L.input), small);
    EXPECT_EQ(Empty(L.closeButton), !small);
    EXPECT_EQ(Empty(L.header), !(kind == 1 || kind == 2 || kind == 4));
    EXPECT_FALSE(Empty(L.transcript));
    if (!small) {
      EXPECT_EQ(L.input.bottom - L.input.top, 60);
      EXPECT_EQ(L.toolbar.bottom - L.toolbar.top, 23);
      EXPECT_EQ(L.rightPane.right - L.rightPane.left, kind == 3 ? 155 : 110);
      // The transcript must end strictly above the toolbar, while the input box, the send button
      // and the right pane may share an edge but not overlap.
      EXPECT_LT(L.transcript.bottom, L.toolbar.top);
      EXPECT_LE(L.input.right, L.send.left);
      EXPECT_LE(L.send.right, L.rightPane.left);
    } else {
      EXPECT_EQ(L.closeButton.right - L.closeButton.left, 75);
      EXPECT_EQ(L.closeButton.bottom - L.closeButton.top, 24);
    }
    // Counting the ids, rather than looking them up, also catches a button that appears twice.
    std::vector<int> ids;
    for (const ToolbarButton& b : ToolbarButtonsForKind(kind)) ids.push_back(b.id);
    const bool media = kind <= 2;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), IDC_BTN_ATTACH), media ? 1 : 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), IDC_BTN_VOICE), media ? 1 : 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), IDC_BTN_SEND), small ? 0 : 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), IDC_BTN_RIGHTS), kind == 3 ? 1 : 0);
  }
  // Recording makes room for its bar above the toolbar.
  const MessageViewLayout r = LayoutMessageView(1, 500, 400, true, true);
  EXPECT_EQ(r.recordBar.bottom - r.recordBar.top, 21);
  // The transcript has to give up the bar's height; otherwise the bar would cover its last lines.
  EXPECT_LT(r.transcript.bottom, r.recordBar.top);
  // Without the close row the small frame's transcript reaches the bottom.
  EXPECT_EQ(LayoutMessageView(5, 500, 400, false, false).transcript.bottom, 397);
  EXPECT_EQ(MessageTypeForKind(3), kFromTypeRoom);
  EXPECT_EQ(MessageTypeForKind(6), kFromTypeChat);
  // A kind outside 0..6 maps to kFromTypeNone instead of to one of the real types.
  EXPECT_EQ(MessageTypeForKind(9), kFromTypeNone);
  EXPECT_EQ(RegistryKindForView(6), kRegistryService);
  EXPECT_EQ(RegistryKindForView(2), kRegistryChat);
}

TEST(ChatLogicTest, FloodRule) {
  struct Step {
    uint32_t now;
    bool sent;
  };
  struct Case {
    const char* name;
    uint32_t last;
    std::vector<Step> steps;
  };
  // A last tick of 0 means nothing was sent yet, so tick 5 passes. The wrap-around case starts 512
  // ms before the counter overflows: 0xFFFFFF00 is 256 ms later and refused, 0x1F0 is 512 + 496 =
  // 1008 ms later and sent. Unsigned subtraction gives these distances across the overflow.
  const Case cases[] = {
      {"first never refused", 0, {{5, true}}},
      {"999 ms refused, 1000 sent", 10000, {{10999, false}, {11000, true}}},
      {"a refusal does not move the mark", 10000, {{10400, false}, {11000, true}, {11600, false}}},
      {"wrap-around", 0xFFFFFE00u, {{0xFFFFFF00u, false}, {0x000001F0u, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, because FloodAllows moves the mark when it lets a text through. In the third case
    // 11000 becomes the new mark, so 11600 is only 600 ms later and refused.
    uint32_t last = c.last;
    for (const Step& s : c.steps) EXPECT_EQ(FloodAllows(s.now, last), s.sent) << s.now;
  }
}

TEST(ChatLogicTest, RecipientsAndWhatTheyGetPerKind) {
  RecipientList list;
  EXPECT_EQ(list.Add(CJabberID("20001@mur")), 1);
  // Adding an address twice still returns 1 but does not lengthen the list; the result says
  // whether the address is in it.
  EXPECT_EQ(list.Add(CJabberID("20001@mur")), 1);
  EXPECT_EQ(list.Count(), 1u);
  // Nineteen more addresses fill the list to its limit of 20. The next one is refused with 0 and
  // leaves the count alone.
  for (int i = 2; i <= 20; ++i) EXPECT_EQ(list.Add(CJabberID(("2000" + std::to_string(i) + "@mur").c_str())), 1);
  EXPECT_EQ(list.Add(CJabberID("30000@mur")), 0);
  EXPECT_EQ(list.Count(), 20u);
  std::string to, cc;
  RecipientList three;
  three.Add(CJabberID("1@mur"));
  three.Add(CJabberID("2@mur"));
  three.Add(CJabberID("3@mur/win"));
  const CJabberID peer("9@mur");
  // In these kinds the list decides: the first entry becomes the recipient, and the rest go into
  // cc in order, joined by semicolons and with their resources kept.
  for (int kind : {0, 2}) {
    three.GetRecipients(kind, peer, to, cc);
    EXPECT_EQ(to, "1@mur");
    EXPECT_EQ(cc, "2@mur;3@mur/win");
  }
  // In these kinds the peer is the recipient and the list is ignored. The strings still hold the
  // previous results, so the empty cc shows that it is overwritten rather than left alone.
  for (int kind : {1, 3, 4, 6}) {
    three.GetRecipients(kind, peer, to, cc);
    EXPECT_EQ(to, "9@mur");
    EXPECT_EQ(cc, "");
  }
  RecipientList none;
  none.GetRecipients(0, peer, to, cc);
  // With an empty list there is no recipient; the peer does not step in.
  EXPECT_EQ(to, "");
  three.Remove(CJabberID("2@mur"));
  three.GetRecipients(2, peer, to, cc);
  // Removing the middle entry leaves the first as the recipient and the last alone in cc.
  EXPECT_EQ(cc, "3@mur/win");
}

// An address of a chat room asked for one-to-one is the room's private
// chat, named by the member with the room beside it; the room's own address
// is the room.
TEST(ChatLogicTest, RoomAddressesAsConversations) {
  // Plays the name lookup: a resource is its own name, a bare address on the chat-room server gets
  // the room's name, and other addresses get their user part. PrivateChatName joins the member's
  // name and the room's into 小雅(闲聊茶馆).
  const auto name = [](const CJabberID& jid) {
    return jid.Resource().empty() ? (jid.Server() == g_gateway_chatroom ? "闲聊茶馆" : jid.User()) : jid.Resource();
  };
  const struct Case {
    const char* jid;
    int asked, kind;
    const char* name;
  } cases[] = {
      {"xianliao@conference.mur/小雅", 1, 4, "小雅(闲聊茶馆)"},
      {"xianliao@conference.mur", 1, 4, "闲聊茶馆"},
      {"xianliao@conference.mur", 3, 3, "闲聊茶馆"},
      {"xianliao@conference.mur/小雅", 4, 4, "小雅(闲聊茶馆)"},
      {"10003@mur/win", 1, 1, "win"},
      {"10003@mur", 6, 6, "10003"},
  };
  for (const Case& c : cases) {
    const CJabberID jid(c.jid);
    // A room address asked for as kind 1 turns into kind 4, with or without a member, while kind 3
    // stays the room. Addresses on other servers keep the kind asked for.
    EXPECT_EQ(ViewKindForPeer(c.asked, jid), c.kind) << c.jid << " as " << c.asked;
    if (c.kind == 4) EXPECT_EQ(PrivateChatName(jid, name), c.name) << c.jid;
  }
  // One name within the bound of every name: a long nick gives way, the
  // room's name stays beside it.
  std::string nick;
  for (int i = 0; i < 300; ++i) nick += "长";
  const std::string bounded = PrivateChatName(CJabberID(("xianliao@conference.mur/" + nick).c_str()), name);
  // The room part with its brackets takes six characters, which leaves kNameMaxChars - 6 for the
  // nick. The factor 2 is there because substr counts bytes; it holds where 长 takes two bytes, as
  // in GBK.
  EXPECT_EQ(bounded, nick.substr(0, 2 * (kNameMaxChars - 6)) + "(闲聊茶馆)");
}

TEST(ChatLogicTest, KeysLoggedInAndOut) {
  KeyContext on;
  on.loggedIn = true;
  // Left at its defaults, which the cases below take as logged out and in no special kind.
  KeyContext off;
  KeyContext room = on;
  room.kind = 3;
  KeyContext owner = on;
  // The owner is the view whose own recording keeps the channel busy, so its F2 release is the one
  // that may stop it.
  owner.channelBusy = owner.audioOwner = true;
  KeyContext readOnly = on;
  readOnly.kind = 5;
  KeyContext service = on;
  service.kind = 6;
  struct Case {
    const char* name;
    KeyContext c;
    UINT vk;
    bool down, repeat, ctrl;
    KeyAction expect;
  };
  const Case cases[] = {
      {"enter sends", on, VK_RETURN, true, false, false, KeyAction::Send},
      {"ctrl+enter is a new line", on, VK_RETURN, true, false, true, KeyAction::NewLine},
      {"ctrl+enter's release passes", on, VK_RETURN, false, false, true, KeyAction::Pass},
      {"logged out: ctrl+enter is a new line", off, VK_RETURN, true, false, true, KeyAction::NewLine},
      {"escape swallowed", on, VK_ESCAPE, true, false, false, KeyAction::Swallow},
      {"f2 starts", on, VK_F2, true, false, false, KeyAction::StartRecording},
      {"f2 in a room passes", room, VK_F2, true, false, false, KeyAction::Pass},
      {"f2 release by the owner stops", owner, VK_F2, false, false, false, KeyAction::StopRecording},
      {"f2 auto-repeat release ignored", owner, VK_F2, false, true, false, KeyAction::Swallow},
      {"f2 auto-repeat press ignored", owner, VK_F2, true, true, false, KeyAction::Pass},
      {"logged out: enter passes", off, VK_RETURN, true, false, false, KeyAction::Pass},
      {"enter in a read-only room passes", readOnly, VK_RETURN, true, false, false, KeyAction::Pass},
      {"enter in a service window passes", service, VK_RETURN, true, false, false, KeyAction::Pass},
      {"logged out: escape passes", off, VK_ESCAPE, true, false, false, KeyAction::Pass},
      {"logged out: f2 passes", off, VK_F2, true, false, false, KeyAction::Pass},
  };
  // Being logged out turns off sending, recording and the handling of escape, but ctrl+enter still
  // makes a new line. A repeated F2 release is swallowed instead of stopping the recording, since
  // the key is still down.
  for (const Case& c : cases) EXPECT_EQ(ClassifyKey(c.c, c.vk, c.down, c.repeat, c.ctrl), c.expect) << c.name;
}

// What one stretch of F2 events (a TalkKeyScript) does: the holds it
// begins and ends. A release's grace is looked at whenever the clock moves,
// as the view's timer does.
struct TalkKeyRun {
  int begun = 0;
  int ended = 0;
  bool held = false;  // at the end
};
// Plays a script against one PressToTalkKey and counts what came of it. P is a press, R a release,
// + moves the clock and L takes the keys away; lower-case letters are the events marked as
// auto-repeat. A script that does not parse fails with its own text.
TalkKeyRun RunTalkKey(const std::string& script) {
  PressToTalkKey key;
  TalkKeyRun run;
  // This clock is separate from the stamps in the script: P1000 passes 1000 as the event's stamp,
  // and only a + step moves now.
  uint64_t now = 5000;
  EXPECT_TRUE(chattest::RunTalkKeyScript(script, [&](const chattest::TalkKeyStep& s) {
    switch (s.kind) {
      // Press returns true when the event belongs to a hold already under way, so only a false
      // answer counts as a new hold.
      case chattest::TalkKeyStep::Press: run.begun += key.Press(s.marked, s.value) ? 0 : 1; break;
      // A release does not end the hold by itself. It starts the grace, and the end is counted
      // when Due reports it on a later clock step.
      case chattest::TalkKeyStep::Release: key.Release(s.marked, s.value, now); break;
      case chattest::TalkKeyStep::Advance:
        now += s.value;
        run.ended += key.Due(now) ? 1 : 0;
        break;
      case chattest::TalkKeyStep::Wait: break;
      // Drop ends a hold whose key is still down. After a release it returns false and the running
      // grace finishes the hold, as the two "leave after the release" cases show.
      case chattest::TalkKeyStep::Leave: run.ended += key.Drop() ? 1 : 0; break;
    }
  })) << script;
  run.held = key.Held();
  return run;
}

TEST(ChatLogicTest, AHeldTalkKeyIsOneHoldWhateverItsRepeats) {
  struct Case {
    const char* name;
    const char* script;
    int begun, ended;
    bool heldAfter;
  };
  // The grace is 200 ms: after R1900 the hold survives +199 and ends at +200. A press arriving
  // after the grace continues the old hold if its stamp matches the release's, or nearly so: R1660
  // +250 P1665 begins nothing new, though one end was already counted. P2130 after R1900 is 230 ms
  // off and begins a second hold. Stamps of 0 cannot be matched, so such a press is a new hold
  // too.
  const Case cases[] = {
      {"a press and its release", "P1000 +900 R1900 +199", 1, 0, true},
      {"the grace passed", "P1000 +900 R1900 +200", 1, 1, false},
      {"marked pairs", "P1000 +660 r1660 p1660 +40 r1700 p1700 +40 R1740 +200", 1, 1, false},
      {"unmarked pairs delivered together", "P1000 +660 R1660 P1660 +40 R1700 P1700 +40 R1740 +200", 1, 1, false},
      {"unmarked pairs spread", "P1000 +660 R1660 +30 P1660 +40 R1730 +120 P1730 +190 R1800 +199 P1800 +10", 1, 0,
       true},
      {"a marked release, its press unmarked", "P1000 +660 r1660 P1660 +200", 1, 0, true},
      {"presses only (detectable auto-repeat)", "P1000 +660 P1660 +40 P1700 +40 P1740 R1780 +200", 1, 1, false},
      {"a pair's press after the grace, with its release's stamp", "P1000 +660 R1660 +250 P1660 +40 R1700 P1700 +900",
       1, 1, true},
      {"that hold's own release ends it", "P1000 +660 R1660 +250 P1660 +40 R1950 +200", 1, 2, false},
      {"a press 5 ms off the release's stamp", "P1000 +660 R1660 +250 P1665", 1, 1, true},
      {"lift and press again after a second", "P1000 +900 R1900 +1000 P2900 +900 R3800 +200", 2, 2, false},
      {"lift and press again just after the grace", "P1000 +900 R1900 +230 P2130 R2500 +200", 2, 2, false},
      {"lift and press again within the grace", "P1000 +900 R1900 +150 P2050 +900 R2950 +200", 1, 1, false},
      {"stamps unknown: a press after the grace is a new hold", "P0 +900 R0 +250 P0 +100 R0 +200", 2, 2, false},
      {"a marked press first (held before)", "p1000 +40 r1040 p1040 R1080 +200", 0, 1, false},
      {"a release alone", "R1000 +200", 0, 1, false},
      {"the keys leave during the hold", "P1000 +900 L +200", 1, 1, false},
      {"the keys leave after the release: the grace still runs", "P1000 +900 R1900 +50 L +100", 1, 0, true},
      {"the keys leave after the release: the grace ends it", "P1000 +900 R1900 +50 L +150", 1, 1, false},
      {"the keys leave with no hold", "L P2000 +900 R2900 +200", 1, 1, false},
  };
  for (const Case& c : cases) {
    const TalkKeyRun run = RunTalkKey(c.script);
    EXPECT_EQ(run.begun, c.begun) << c.name;
    EXPECT_EQ(run.ended, c.ended) << c.name;
    EXPECT_EQ(run.held, c.heldAfter) << c.name;
  }
}

TEST(ChatLogicTest, WebLinksOpenOnlyAsTheyMay) {
  const std::vector<std::string> hosts = {"space.zavi.example", "127.0.0.1"};
  struct Case {
    const char* url;
    const char* expect;
  };
  // The host is compared whole and without regard to case, and a port does not matter. A listed
  // name that is merely the start of a longer host, or stands before an @, does not count. The
  // address itself keeps its spelling; the parameters follow an existing query with "&" and
  // otherwise start with "?&". An empty result means the link does not open.
  const Case cases[] = {
      {"http://space.zavi.example/blog?id=3", "http://space.zavi.example/blog?id=3&MUR=10001&MURSID=77"},
      {"HTTPS://Space.Zavi.Example:8443/x", "HTTPS://Space.Zavi.Example:8443/x?&MUR=10001&MURSID=77"},
      {"http://evil.example/steal", "http://evil.example/steal"},
      {"http://space.zavi.example.evil.example/", "http://space.zavi.example.evil.example/"},
      {"http://space.zavi.example@evil.example/", "http://space.zavi.example@evil.example/"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"www.zavi.example", ""},
      {"http://a b", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WebLinkToOpen(c.url, hosts, "10001", "77"), c.expect) << c.url;
}

TEST(ChatLogicTest, HistoryOrderAndCloseQuestions) {
  using K = HistoryStep;
  // Writes a plan as a short string: L for the history link, S for the separator, and a record as
  // its id with a comma.
  auto kinds = [](const std::vector<HistoryStep>& steps) {
    std::string s;
    for (const HistoryStep& st : steps) s += st.kind == K::HistoryLink ? "L" : st.kind == K::Separator ? "S" : std::to_string(st.id) + ",";
    return s;
  };
  // Newest first in, oldest first out.
  EXPECT_EQ(kinds(PlanHistory({{9, 1}, {7, 2}, {3, 1}}, -1)), "L3,7,9,S");
  // Records with ids below the second argument count as history: they come after the link and are
  // closed by the separator.
  EXPECT_EQ(kinds(PlanHistory({{119, 1}, {118, 1}}, 120)), "L118,119,S");
  // The boundary id 120 itself is not history, so neither the link nor the separator is planned
  // here.
  EXPECT_EQ(kinds(PlanHistory({{125, 1}, {120, 1}}, 120)), "120,125,");
  // With both sorts present, the separator stands between 119 and 121.
  EXPECT_EQ(kinds(PlanHistory({{121, 1}, {119, 1}}, 120)), "L119,S121,");
  EXPECT_TRUE(PlanHistory({}, 5).empty());
  EXPECT_EQ(CloseQuestion(false, false), "");
  EXPECT_EQ(CloseQuestion(true, false), "正在播放语音信息，关闭窗口将停止播放!您要关闭该窗口吗?");
  EXPECT_EQ(CloseQuestion(false, true), "正在处理附件信息，关闭窗口将处理失败!您要关闭该窗口吗?");
  EXPECT_NE(CloseQuestion(true, true).find("附件处理失败"), std::string::npos);
  FlashCounter f;
  EXPECT_TRUE(f.Start());
  // A second start while the flashing still runs is refused.
  EXPECT_FALSE(f.Start());
  int ticks = 0;
  while (!f.Tick()) ++ticks;
  // The loop counts the ticks that returned false; the one that ended the flashing is added here.
  EXPECT_EQ(ticks + 1, 31);
  EXPECT_FALSE(f.Active());
}

TEST(LinkRowTest, RecipientLineThenClear) {
  struct Case {
    const char* name;
    int recipients, clear;
    RECT expectRecipients, expectClear;
  } cases[] = {
      {"short line", 60, 24, {10, 100, 70, 118}, {80, 100, 104, 118}},
      {"long line keeps room for clear", 900, 24, {10, 100, 276, 118}, {286, 100, 310, 118}},
      {"no line", 0, 24, {10, 100, 10, 118}, {10, 100, 34, 118}},
  };
  for (const Case& c : cases) {
    // The row is 300 wide. The clear link keeps its 24 and a gap of 10, so a long line is cut to
    // 266 and ends at 276. Without a line the gap goes too, and the clear link starts at the row's
    // left edge.
    const LinkRowPlaces p = PlaceLinkRow(RECT{10, 100, 310, 118}, c.recipients, c.clear);
    EXPECT_TRUE(Same(p.recipients, c.expectRecipients)) << c.name;
    EXPECT_TRUE(Same(p.clear, c.expectClear)) << c.name;
  }
}

TEST(ChatWindowPlaceTest, ANewWindowStepsOffTheCornersOfTheOpenOnes) {
  const RECT work{0, 0, 1280, 900};
  const RECT centre{392, 255, 887, 645};  // 495 x 390 in the middle
  // Places a window of the template's size, 495 x 390, with its corner at the given point.
  auto at = [](int x, int y) { return RECT{x, y, x + 495, y + 390}; };
  struct Case {
    const char* name;
    std::vector<RECT> open;
    RECT expect;
  } cases[] = {
      {"nothing open: the template's place", {}, centre},
      {"one at the centre: a step down and right", {centre}, at(416, 279)},
      {"two cascaded: two steps", {centre, at(416, 279)}, at(440, 303)},
      {"a window elsewhere does not move it", {at(10, 10)}, centre},
      {"a corner a few pixels off counts as the same", {at(395, 250)}, at(416, 279)},
      {"a smaller window that it would hide whole", {RECT{442, 305, 837, 595}}, at(464, 327)},
  };
  for (const Case& c : cases) {
    // Each step is 24 down and right, taken while an open window has nearly the same corner or
    // would be covered whole. The smaller window at 442,305 lies inside the new one at 392, 416
    // and 440, and sticks out only from the third step on, at 464,327.
    const RECT r = PlaceChatWindow(centre, c.open, work);
    EXPECT_TRUE(Same(r, c.expect)) << c.name << ": " << r.left << "," << r.top;
  }
  // Running out of room below and right starts again at the work area's
  // corner, a step in.
  const RECT wrapped = PlaceChatWindow(at(785, 510), {at(785, 510)}, work);
  EXPECT_TRUE(Same(wrapped, at(24, 24))) << wrapped.left << "," << wrapped.top;
}

}  // namespace
