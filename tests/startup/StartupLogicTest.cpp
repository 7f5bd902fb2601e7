/*
 * Pins down the decisions behind start-up and the shell with plain values in and expected values
 * out: command parsing, idle time, window geometry, presence, vCard text. Time, screen areas and
 * current state are passed in as arguments, so no test waits on a clock or needs a real window.
 * Tests share no state; those that touch the disk work in a temporary folder of their own. Many
 * loop over a table of cases and stream the input into the failure message. The idle logic and the
 * frame reader keep state between calls, so the order of calls within those tests matters.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/shell/FunctionVessel.h"
#include "app/shell/LoginWnd.h"
#include "app/session/ShellLogic.h"
#include "platform/Profile.h"
#include "tests/support/TestSupport.h"

using namespace shell;

// The number must be 1 to 16 digits: the 16-digit row passes and the 17-digit row fails. A parsed
// number gets "@mur" appended, and the scheme is matched with its case, so the upper-case row is
// refused.
TEST(ChatCommand, Table) {
  struct Case {
    const char* text;
    bool ok;
    const char* jid;
  } cases[] = {
      {"murmora:chat?jid=12345", true, "12345@mur"},
      {"murmora:chat?jid=1234567890123456", true, "1234567890123456@mur"},
      {"murmora:chat?jid=12345678901234567", false, ""},  // 17 digits
      {"murmora:chat?jid=12a45", false, ""},
      {"murmora:chat?jid=", false, ""},
      {"murmora:chat?jid=-1", false, ""},
      {"MURMORA:chat?jid=12345", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    CJabberID jid;
    EXPECT_EQ(ParseChatCommand(c.text, jid), c.ok) << c.text;
    // The address is compared only after a successful parse; what a refused text leaves in jid is
    // not laid down here.
    if (c.ok) EXPECT_EQ(jid.Full(), c.jid);
  }
}

TEST(HotKey, Table) {
  struct Case {
    const char* text;
    unsigned mods, key;
  } cases[] = {
      {"Alt + Z", kModAlt, 'Z'},
      {"Ctrl + Alt + Z", kModControl | kModAlt, 'Z'},
      {"Ctrl + Shift + F1", kModControl | kModShift, 'F'},
      {"Win + Z", 0, 'Z'},  // unknown words add nothing
      {"Z", 0, 'Z'},
      {"Alt + ", kModAlt, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    // Both outputs start at 99, a value no row expects, so a parser that returns without writing
    // them fails. The empty text must therefore store 0 in both.
    unsigned mods = 99, key = 99;
    ParseHotKeyText(c.text, mods, key);
    EXPECT_EQ(mods, c.mods) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
  }
}

// The connection state is looked at first: in the rows with state 0 or 1 the index is 1, even with
// something pending. In state 2, pending gives 4 only when sub is 1; otherwise show picks the
// icon, and the unknown show 9 shares index 2 with 3 and 4.
TEST(TrayIndex, Table) {
  struct Case {
    int state;
    bool pending;
    int sub, show, index;
  } cases[] = {
      {0, false, 1, 1, 1}, {1, true, 1, 1, 1},  {2, true, 1, 1, 4}, {2, true, 0, 1, 0},
      {2, false, 1, 0, 1}, {2, false, 1, 1, 0}, {2, false, 1, 2, 0}, {2, false, 1, 3, 2},
      {2, false, 1, 4, 2}, {2, false, 1, 5, 3}, {2, false, 1, 6, 6}, {2, false, 1, 9, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ComputeTrayIndex(c.state, c.pending, c.sub, c.show), c.index)
        << c.state << " " << c.pending << " " << c.sub << " " << c.show;
}

TEST(AutoAway, GoesAwayOnceAndComesBackOnInput) {
  AutoAwayLogic away;
  // This is 4096 ms before the 32-bit counter wraps, so nine minutes later the tick is 535904,
  // smaller than the start. Idle time has to come from unsigned subtraction; comparing the ticks
  // directly would break here.
  const uint32_t start = 0xFFFFF000u;  // across the tick wrap
  away.Reset(start);
  // Nine minutes of no input: nothing.
  EXPECT_EQ(away.Check(start, start + 9 * 60000, 10, 1), AutoAwayLogic::kNothing);
  // Ten minutes: away, once.
  EXPECT_EQ(away.Check(start, start + 10 * 60000, 10, 1), AutoAwayLogic::kGoAway);
  // The shown state is now 3, as it would be after going away; a minute more of idleness must not
  // announce it a second time.
  EXPECT_EQ(away.Check(start, start + 11 * 60000, 10, 3), AutoAwayLogic::kNothing);
  // A mouse move: back.
  EXPECT_EQ(away.Check(start + 11 * 60000, start + 11 * 60000 + 10, 10, 3), AutoAwayLogic::kComeBack);
  // Busy and invisible are never changed.
  AutoAwayLogic busy;
  busy.Reset(0);
  // Twenty minutes is twice the limit, so only the shown state, 5 or 6, can be what holds the
  // change back.
  EXPECT_EQ(busy.Check(0, 20 * 60000, 10, 5), AutoAwayLogic::kNothing);
  EXPECT_EQ(busy.Check(0, 20 * 60000, 10, 6), AutoAwayLogic::kNothing);
  // Minutes are clamped before they become milliseconds.
  EXPECT_EQ(AutoAwayLogic::AwayAfterMs(0), 60000u);
  EXPECT_EQ(AutoAwayLogic::AwayAfterMs(-5), 60000u);
  // Multiplying first would overflow 32 bits. Capped at 1440 minutes, one day, the result is
  // 86,400,000 ms and fits.
  EXPECT_EQ(AutoAwayLogic::AwayAfterMs(2000000000), 1440u * 60000u);
}

// The idle check's wait: until the last input known is old enough for
// away, half a second while away, a whole period past the deadline.
TEST(AutoAway, TheCheckWaitsForTheMomentItsAnswerCanChange) {
  const uint32_t start = 0xFFFFF000u;  // across the tick wrap
  AutoAwayLogic away;
  away.Reset(start);
  EXPECT_EQ(away.NextCheckMs(start, 10), 10u * 60000u);
  EXPECT_EQ(away.NextCheckMs(start + 60000, 10), 9u * 60000u);
  // Only 100 ms are left, yet the answer is kCheckMs: the wait has a lower bound, so the timer
  // does not spin close to the deadline.
  EXPECT_EQ(away.NextCheckMs(start + 10 * 60000 - 100, 10), AutoAwayLogic::kCheckMs);
  // A check at the deadline that finds a later input waits for that one's.
  EXPECT_EQ(away.Check(start + 4 * 60000, start + 10 * 60000, 10, 1), AutoAwayLogic::kNothing);
  // The last input is at minute 4 and the time is minute 10, so the input is 6 minutes old and 4
  // of the 10 remain. The wait follows the input that Check was given, not the one from Reset.
  EXPECT_EQ(away.NextCheckMs(start + 10 * 60000, 10), 4u * 60000u);
  // Away: every half second, for the input that brings the user back.
  EXPECT_EQ(away.Check(start + 4 * 60000, start + 14 * 60000, 10, 1), AutoAwayLogic::kGoAway);
  EXPECT_EQ(away.NextCheckMs(start + 14 * 60000, 10), AutoAwayLogic::kCheckMs);
  // Busy past the deadline: no input, no away; a new input ages a period.
  AutoAwayLogic busy;
  busy.Reset(0);
  EXPECT_EQ(busy.Check(0, 20 * 60000, 10, 5), AutoAwayLogic::kNothing);
  // The deadline passed ten minutes ago, so a wait measured from the last input would be used up.
  // A full period is enough, since an input arriving right now needs that long to age.
  EXPECT_EQ(busy.NextCheckMs(20 * 60000, 10), 10u * 60000u);
}

TEST(WindowPosition, FileCases) {
  // The steps build on one file: each write or refusal is judged against what the step before left
  // there. The braces hold left, right, top, bottom, in that order, not the usual left, top,
  // right, bottom.
  testsupport::TempDir dir;
  const std::string ini = dir.File("interface.ini");
  EXPECT_TRUE(ReadWindowPos(ini).Absent());  // no file
  ASSERT_TRUE(WriteWindowPos(ini, {10, 300, 20, 520}));
  WindowPos p = ReadWindowPos(ini);
  EXPECT_FALSE(p.Absent());
  EXPECT_EQ(p.left, 10);
  EXPECT_EQ(p.bottom, 520);
  EXPECT_EQ(ProfileGetString(ini, "Pos", "Right"), "300");
  // A minimised window (negative edges) is not written.
  EXPECT_FALSE(WriteWindowPos(ini, {-32000, -31840, -32000, -31970}));
  // The refused write must leave the earlier position in place, so the right edge is still 300.
  EXPECT_EQ(ReadWindowPos(ini).right, 300);
  // Right = Left + 1 counts as absent.
  ASSERT_TRUE(WriteWindowPos(ini, {5, 6, 0, 400}));
  EXPECT_TRUE(ReadWindowPos(ini).Absent());
  // A damaged file reads as defaults.
  testsupport::WriteFile(ini, "[Pos\r\nLeft=abc\r\n\xFF\xFE garbage");
  EXPECT_TRUE(ReadWindowPos(ini).Absent());
}

TEST(DataFolder, ProbeDecides) {
  testsupport::TempDir dir;
  const std::string app = dir.path() + "/app";
  ::mkdir(app.c_str(), 0755);
  const std::string docs = dir.path() + "/docs";
  ::mkdir(docs.c_str(), 0755);
  // A user's own test.txt is never touched by the real probe.
  testsupport::WriteFile(app + "/test.txt", "mine");
  // The empty third argument selects the real probe, while the later calls pass one that reports
  // failure. The second argument says whether to probe at all; when it is false, even a failing
  // probe does not move the folder.
  EXPECT_EQ(ChooseDataFolder(app, true, {}, docs), app);
  EXPECT_EQ(testsupport::ReadFile(app + "/test.txt"), "mine");
  // Not writable: the documents folder, created.
  const std::string chosen = ChooseDataFolder(app, true, [](const std::string&) { return false; }, docs);
  EXPECT_EQ(chosen, docs + "/My Zavi Files");
  struct stat st {};
  // The call itself has to create the folder, since the test made only its parent.
  EXPECT_EQ(::stat(chosen.c_str(), &st), 0);
  // Systems that never probe keep the application folder.
  EXPECT_EQ(ChooseDataFolder(app, false, [](const std::string&) { return false; }, docs), app);
}

TEST(ForwardFrame, RoundTripCutFramesAndBound) {
  const std::string frame = EncodeForwardFrame("murmora:chat?jid=12345");
  // Eight header bytes come before the 22 characters of text: a four-byte tag, 12, then a
  // four-byte length, each with its low byte first, which is why bytes 0 and 4 carry the values.
  ASSERT_EQ(frame.size(), 8u + 22u);
  EXPECT_EQ(frame[0], 12);
  EXPECT_EQ(frame[4], 22);
  ForwardFrameReader r;
  std::string text;
  // Byte by byte (a cut frame waits for its rest).
  for (size_t i = 0; i + 1 < frame.size(); ++i) ASSERT_TRUE(r.Feed(&frame[i], 1));
  // 29 of the 30 bytes are in. An incomplete frame is not an error: Feed keeps returning true and
  // Take has nothing to give until the last byte.
  EXPECT_FALSE(r.Take(text));
  ASSERT_TRUE(r.Feed(&frame.back(), 1));
  ASSERT_TRUE(r.Take(text));
  EXPECT_EQ(text, "murmora:chat?jid=12345");
  // A wrong tag or a length above the bound breaks the stream.
  ForwardFrameReader bad;
  std::string big = EncodeForwardFrame("x");
  // With the low byte first, the length now reads 65535. The reader must refuse it from the header
  // alone rather than wait for a body that size.
  big[4] = char(0xFF);
  big[5] = char(0xFF);
  EXPECT_FALSE(bad.Feed(big.data(), big.size()));
  EXPECT_TRUE(bad.Broken());
  ForwardFrameReader tag;
  std::string wrong = EncodeForwardFrame("x");
  wrong[0] = 13;
  EXPECT_FALSE(tag.Feed(wrong.data(), wrong.size()));
}

TEST(Avatars, FileOrder) {
  // The argument is the highest file number, not a count: 19 gives 20 entries. Numbers 0 to 16
  // come in a fixed, regrouped order and later ones follow in sequence, so 0 still gives the 17
  // fixed entries.
  const std::vector<int> order = AvatarFileOrder(19);
  const std::vector<int> expected = {0, 1, 2, 3, 8, 9, 10, 11, 15, 16, 4, 5, 6, 7, 12, 13, 14, 17, 18, 19};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(AvatarFileOrder(0).size(), 17u);
}

// The first filled block supplies the signature and stays in the text, while later complete blocks
// are cut out. An empty block is removed without touching the signature, and a block that is not
// closed is left as it stands.
TEST(OwnVcard, SignatureBlocks) {
  struct Case {
    std::string extra, sign, extraAfter;
  } cases[] = {
      {"<vCard><SIGN>hi</SIGN></vCard>", "hi", "<vCard><SIGN>hi</SIGN></vCard>"},
      {"<vCard><SIGN>one</SIGN><SIGN>two</SIGN>x</vCard>", "one", "<vCard><SIGN>one</SIGN>x</vCard>"},
      {"<vCard><SIGN/><NICK>n</NICK></vCard>", "keep", "<vCard><NICK>n</NICK></vCard>"},
      {"<vCard><SIGN>a&amp;b &lt;c&gt;</SIGN></vCard>", "a&b <c>", "<vCard><SIGN>a&amp;b &lt;c&gt;</SIGN></vCard>"},
      {"<vCard><SIGN>a</SIGN><SIGN>open", "a", "<vCard><SIGN>a</SIGN><SIGN>open"},
      {"not xml at all", "keep", "not xml at all"},
  };
  for (const auto& c : cases) {
    // "keep" tells a signature left alone from one set to empty.
    std::string extra = c.extra, sign = "keep";
    ExtractSignature(extra, sign);
    EXPECT_EQ(sign, c.sign) << c.extra;
    EXPECT_EQ(extra, c.extraAfter) << c.extra;
  }
  // Decoded once: "&" stays "&" however often the own vCard comes back.
  std::string extra = "<SIGN>&amp;</SIGN>", sign;
  ExtractSignature(extra, sign);
  std::string again = "<SIGN>" + std::string("&amp;") + "</SIGN>";
  std::string sign2;
  ExtractSignature(again, sign2);
  EXPECT_EQ(sign, "&");
  EXPECT_EQ(sign2, "&");
}

TEST(AutoReplies, TableLimits) {
  std::vector<std::string> texts(130, "x");
  texts[0] = std::string(200, 'a');
  // A double-byte character across the 127th byte is dropped whole.
  texts[1] = std::string(126, 'b') + "\xC4\xE3" + "c";
  const auto table = AutoReplyTable(texts);
  // 130 texts go in and 128 come out; the surplus at the end is dropped. Each entry holds at most
  // 127 bytes.
  ASSERT_EQ(table.size(), 128u);
  EXPECT_EQ(table[0].size(), 127u);
  EXPECT_EQ(table[1], std::string(126, 'b'));
}

TEST(SlideIn, SlotStepsRestAndWorkAreaTop) {
  SlidePlan plan;
  // With the work area not starting at 0, its height (700) differs from its bottom (730). Slot 1
  // must rest at 730 - 102 = 628; reckoning from the height would give 598.
  plan.workTop = 30;  // a panel at the top
  plan.workBottom = 730;
  plan.height = 100;
  for (int slot = 1; slot <= 5; ++slot) {
    plan.slot = slot;
    bool arrived = false;
    int top = plan.HiddenTop();
    const int next = SlideInStep(plan, top, arrived);
    EXPECT_EQ(top - next, 2 * slot);
    int steps = 0;
    // The step limit turns a slide that does not arrive into a failed check instead of a hang.
    while (!arrived && steps < 10000) {
      top = SlideInStep(plan, top, arrived);
      ++steps;
    }
    // Arrival means having passed the resting place, by at most one step: slot 1 stops at 626 or
    // 627 for a rest of 628, and slot 5 may overshoot by up to 10.
    EXPECT_LT(top, plan.RestTop());
    EXPECT_GE(top, plan.RestTop() - 2 * slot);
    // It rests on the work area's bottom, slot 1 just above it.
    EXPECT_EQ(plan.RestTop(), 730 - (slot * 100 + 2));
    bool gone = false;
    while (!gone) top = SlideOutStep(plan, top, gone);
    EXPECT_GT(top, 730);
  }
}

TEST(LoginForm, DigitsAndConnectionModeOrder) {
  std::string n = "12a3";
  // The return value says whether anything was removed, so text that is already all digits reports
  // false.
  EXPECT_TRUE(StripNonDigits(n));
  EXPECT_EQ(n, "123");
  n = "456";
  EXPECT_FALSE(StripNonDigits(n));

  // Writes every call into one list, so the order across the four libraries is checked as well as
  // the values. Host and port are recorded for the attachments and the user name for XMPP, which
  // shows that the arguments arrive in their places.
  struct Sink : ConnectionModeSink {
    std::vector<std::string> calls;
    void AttachmentSetModel(int m) override { calls.push_back("att" + std::to_string(m)); }
    void CaptureSetModel(int m) override { calls.push_back("cap" + std::to_string(m)); }
    void PlaySetModel(int m, int c) override { calls.push_back("play" + std::to_string(m) + "," + std::to_string(c)); }
    void XmppSetModel(int m, int c) override { calls.push_back("xmpp" + std::to_string(m) + "," + std::to_string(c)); }
    void AttachmentSetProxy(const std::string& h, int p, const std::string&, const std::string&) override {
      calls.push_back("attP" + h + ":" + std::to_string(p));
    }
    void CaptureSetProxy(const std::string&, int, const std::string&, const std::string&) override { calls.push_back("capP"); }
    void PlaySetProxy(const std::string&, int, const std::string&, const std::string&) override { calls.push_back("playP"); }
    void XmppSetProxy(const std::string&, int, const std::string& u, const std::string&) override {
      calls.push_back("xmppP" + u);
    }
  };
  Sink s0, s1, s2, s9;
  ApplyConnectionMode(0, "", 0, "", "", s0);
  ApplyConnectionMode(1, "", 0, "", "", s1);
  // Mode 2 makes the same model calls as mode 1, and only after all four come the proxies. The
  // unknown mode 9 must call nothing.
  ApplyConnectionMode(2, "proxy", 8080, "me", "pw", s2);
  ApplyConnectionMode(9, "", 0, "", "", s9);
  EXPECT_EQ(s0.calls, (std::vector<std::string>{"att0", "cap0", "play0,1", "xmpp0,1"}));
  EXPECT_EQ(s1.calls, (std::vector<std::string>{"att1", "cap1", "play1,1000", "xmpp1,3000"}));
  EXPECT_EQ(s2.calls, (std::vector<std::string>{"att1", "cap1", "play1,1000", "xmpp1,3000", "attPproxy:8080",
                                                "capP", "playP", "xmppPme"}));
  EXPECT_TRUE(s9.calls.empty());
}

TEST(StatusMenu, PresenceCommandTable) {
  // "上线" while disconnected logs in again; while connecting only the shown state changes.
  PresenceCommand c = DecidePresenceCommand(ID_STATUS_ONLINE, 0, 0);
  EXPECT_TRUE(c.relogin);
  EXPECT_FALSE(c.publish);
  EXPECT_EQ(c.newShown, 1);
  c = DecidePresenceCommand(ID_STATUS_ONLINE, 0, 1);
  EXPECT_FALSE(c.relogin);
  EXPECT_FALSE(c.publish);
  EXPECT_EQ(c.newShown, 1);
  c = DecidePresenceCommand(ID_STATUS_ONLINE, 3, 2);
  EXPECT_TRUE(c.publish);
  EXPECT_EQ(c.show, 1);
  EXPECT_FALSE(DecidePresenceCommand(ID_STATUS_ONLINE, 1, 2).publish);
  EXPECT_EQ(DecidePresenceCommand(ID_STATUS_INVISIBLE, 1, 2).show, 6);
  EXPECT_FALSE(DecidePresenceCommand(ID_STATUS_INVISIBLE, 6, 2).publish);
  c = DecidePresenceCommand(ID_STATUS_AWAY, 1, 2);
  EXPECT_EQ(c.show, 3);
  // -1 stands for no automatic reply; otherwise the value is the menu item's distance from
  // ID_AUTOREPLY_FIRST.
  EXPECT_EQ(c.chosenReply, -1);
  c = DecidePresenceCommand(ID_AUTOREPLY_FIRST + 2, 3, 2);  // already away: only the label
  EXPECT_FALSE(c.publish);
  EXPECT_EQ(c.chosenReply, 2);
  EXPECT_EQ(DecidePresenceCommand(ID_STATUS_BUSY, 1, 2).show, 5);
  EXPECT_FALSE(DecidePresenceCommand(ID_STATUS_BUSY, 5, 2).publish);
  EXPECT_TRUE(DecidePresenceCommand(ID_STATUS_OFFLINE, 1, 2).askLogout);

  const std::vector<std::string> replies = {"lunch"};
  EXPECT_EQ(ShowStateLabel(0, -1, replies), "离线");
  EXPECT_EQ(ShowStateLabel(1, -1, replies), "在线");
  EXPECT_EQ(ShowStateLabel(3, -1, replies), "离开");
  EXPECT_EQ(ShowStateLabel(3, 0, replies), "lunch");
  EXPECT_EQ(ShowStateLabel(4, 5, {}), "");  // a reply chosen before the menu ever opened
  EXPECT_EQ(ShowStateLabel(5, -1, replies), "请勿打扰");
  EXPECT_EQ(ShowStateLabel(6, -1, replies), "隐身");
  EXPECT_EQ(ShowStateLabel(42, -1, replies), "在线");
  // A chosen reply gets the check mark instead of the plain away item; with -1 the mark goes back
  // to the away item, for state 4 too.
  EXPECT_EQ(CheckedStatusItem(3, 1), ID_AUTOREPLY_FIRST + 1);
  EXPECT_EQ(CheckedStatusItem(4, -1), ID_STATUS_AWAY);
  EXPECT_EQ(CheckedStatusItem(0, -1), ID_STATUS_OFFLINE);
}

TEST(Signature, CommitTable) {
  struct Case {
    const char* text;
    const char* current;
    bool publish;
    const char* signature;
  } cases[] = {
      {"新签名", "旧签名", true, "新签名"},
      {"旧签名", "旧签名", false, ""},            // unchanged: nothing
      {"<请输入个人信息>", "", false, ""},        // the prompt: nothing
      {"   ", "旧签名", true, ""},                // spaces only: empty
      {"", "旧签名", true, ""},
  };
  for (const auto& c : cases) {
    const SignatureCommit r = DecideSignatureCommit(c.text, c.current);
    EXPECT_EQ(r.publish, c.publish) << c.text;
    // The signature means something only when it is to be published. In the prompt row the current
    // signature is empty, so the text counts as changed and is held back only because it is the
    // prompt.
    if (c.publish) EXPECT_EQ(r.signature, c.signature) << c.text;
  }
}

TEST(Signature, VcardTextSurgery) {
  EXPECT_EQ(ReplaceVcardSignature("<vCard><SIGN>old</SIGN><NICK>n</NICK></vCard>", "a&b<c>"),
            "<vCard><SIGN>a&amp;b&lt;c&gt;</SIGN><NICK>n</NICK></vCard>");
  EXPECT_EQ(ReplaceVcardSignature("<vCard xmlns='vcard-temp'><SIGN/><NICK>n</NICK></vCard>", "hi"),
            "<vCard xmlns='vcard-temp'><SIGN>hi</SIGN><NICK>n</NICK></vCard>");
  // A missing block is inserted straight after the opening vCard tag, and an empty signature still
  // writes an empty block.
  EXPECT_EQ(ReplaceVcardSignature("<vCard><NICK>n</NICK></vCard>", ""), "<vCard><SIGN></SIGN><NICK>n</NICK></vCard>");
  EXPECT_EQ(ReplaceVcardSignature("", "x"), "");
  EXPECT_EQ(ReplaceVcardSignature("<vCard><SIGN>x", "y"), "");  // not a whole vCard
}

TEST(Signature, VcardPhotoNumberSurgery) {
  EXPECT_EQ(ReplaceVcardPhotoNumber("<vCard><NICKNAME>n</NICKNAME><PIC ignore='0'>3</PIC></vCard>", 4),
            "<vCard><NICKNAME>n</NICKNAME><PIC ignore='0'>4</PIC></vCard>");
  // PICTURE begins with the same letters as PIC and must not be taken for it. Attributes on the
  // tag survive, also when a self-closed tag has to be opened to hold the number.
  EXPECT_EQ(ReplaceVcardPhotoNumber("<vCard><PICTURE>x</PICTURE><PIC>9</PIC></vCard>", 10),
            "<vCard><PICTURE>x</PICTURE><PIC>10</PIC></vCard>");
  EXPECT_EQ(ReplaceVcardPhotoNumber("<vCard><PIC ignore=\"1\"/></vCard>", 2), "<vCard><PIC ignore=\"1\">2</PIC></vCard>");
  EXPECT_EQ(ReplaceVcardPhotoNumber("<vCard><PIC/></vCard>", 2), "<vCard><PIC>2</PIC></vCard>");
  EXPECT_EQ(ReplaceVcardPhotoNumber("<vCard xmlns='vcard-temp'><NICKNAME>n</NICKNAME></vCard>", 1),
            "<vCard xmlns='vcard-temp'><PIC>1</PIC><NICKNAME>n</NICKNAME></vCard>");
  EXPECT_EQ(ReplaceVcardPhotoNumber("", 1), "");
  EXPECT_EQ(ReplaceVcardPhotoNumber("<vCard><PIC>3", 4), "");  // not a whole vCard
}

// Each line takes 190 units of width, rounded up: 191 needs a second line and 570 fills exactly
// three. No text still counts as one line.
TEST(ContactCard, MoodLines) {
  EXPECT_EQ(ContactCardLines(0), 1);
  EXPECT_EQ(ContactCardLines(190), 1);
  EXPECT_EQ(ContactCardLines(191), 2);
  EXPECT_EQ(ContactCardLines(570), 3);
}

// The card is 240 wide and 196 + 14 x lines high, and keeps 2 pixels from whatever it is set
// against: left of 600 gives 600 - 2 - 240 = 358, and right of the main window 702. The pull from
// the bottom uses the present height of 210, 740 - 2 - 210 = 528, and the new height of 238 is
// applied afterwards, giving 766.
TEST(ContactCard, PlacementTable) {
  const ScreenRect work{0, 0, 1024, 740};
  const ScreenRect now{10, 20, 250, 230};  // where the card is: 240 x 210
  struct Case {
    const char* what;
    bool point;
    int x, y;
    bool leftOf;
    int lines;
    ScreenRect expected;
  } cases[] = {
      {"at the point", true, 300, 100, false, 1, {300, 100, 540, 310}},
      {"left of the point", true, 600, 100, true, 0, {358, 100, 598, 296}},
      {"no room on the left: right of the main window", true, 200, 100, true, 1, {702, 100, 942, 310}},
      {"exactly at the left edge counts as no room", true, 242, 100, true, 1, {702, 100, 942, 310}},
      {"pulled in from the right", true, 900, 100, false, 2, {782, 100, 1022, 324}},
      {"pulled up from the bottom, then sized", true, 100, 700, false, 3, {100, 528, 340, 766}},
      {"no point: stays, only sized", false, 0, 0, false, 2, {10, 20, 250, 244}},
  };
  for (const Case& c : cases) {
    // Null coordinates mean that there is no point, so the card keeps its present corner.
    const ScreenRect r = PlaceContactCard(now, c.point ? &c.x : nullptr, c.point ? &c.y : nullptr, c.leftOf,
                                          700 /* main window's right edge */, work, c.lines);
    EXPECT_EQ(r, c.expected) << c.what << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

// A rectangle that is too small grows at the dragged edge, so the opposite one stays still:
// dragging left, 200 - 240 = -40. One that is too big loses at the right and bottom whichever edge
// is dragged: 50 + 1024 = 1074 and 50 + 738 = 788. The limit is the work area's size, not its
// position.
TEST(MainWindowSizing, Table) {
  const ScreenRect work{0, 30, 1024, 768};  // 1024 x 738
  struct Case {
    int edge;
    ScreenRect rect, expected;
  } cases[] = {
      {kSizeRight, {100, 100, 200, 600}, {100, 100, 340, 600}},         // too narrow: the right edge moves
      {kSizeLeft, {100, 100, 200, 600}, {-40, 100, 200, 600}},          // the left edge moves
      {kSizeTopLeft, {100, 300, 400, 500}, {100, 100, 400, 500}},       // too low: the top moves
      {kSizeBottomRight, {100, 300, 400, 500}, {100, 300, 400, 700}},   // the bottom moves
      {kSizeBottomLeft, {50, 50, 1500, 1000}, {50, 50, 1074, 788}},     // too big: right and bottom pulled in
      {kSizeTop, {100, 100, 400, 600}, {100, 100, 400, 600}},           // fine as it is
  };
  for (const Case& c : cases) {
    ScreenRect r = c.rect;
    ClampSizingRect(c.edge, r, work, 240, 400);
    EXPECT_EQ(r, c.expected) << "edge " << c.edge << ": " << r.left << "," << r.top << "," << r.right << ","
                             << r.bottom;
  }
}
