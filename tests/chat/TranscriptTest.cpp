// The transcript control: items, headers, links, emoticons, trimming,
// replacement, the input box's text, clipboard and limit, the animation.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include "app/session/Globals.h"
#include "app/store/Records.h"
#include "controls/include/IPictureObject.h"
#include "core/JabberID.h"
#include "platform/Clock.h"
#include "tests/chat/TranscriptFixture.h"
#include "tests/support/qt/QtTestEnv.h"

using namespace chattest;

namespace {

using TranscriptTest = TranscriptFixture;

// GetText walks the contents and writes a picture as its shortcut and an attachment tile as
// nothing, so "a", picture 7 and a tile read back as "a" plus the code.
TEST_F(TranscriptTest, InputTextTurnsObjectsBackIntoCodes) {
  input.ReplaceSel("a", 0);
  IPictureObject* p = ChatEmoticons().CreatePictureControl(7);
  ASSERT_NE(p, nullptr);
  input.InsertEmoticonObject(p, 7);
  p->Release();
  auto* tile = new FakeTile;
  input.InsertAttachmentObject(tile);
  // This drops the test's own reference. What the edit holds has to go with Clear, or tilesAlive
  // below would not reach 0.
  tile->Release();
  std::string text;
  input.GetText(text);
  EXPECT_EQ(text, std::string("a") + ChatEmoticons().GetShortcut(7));
  // An object takes one character position: "a" is at 0, the picture at 1, the tile at 2. ObjectAt
  // gives the emoticon's index for a picture and a kind constant for a tile.
  EXPECT_EQ(input.ObjectAt(1), 7);
  EXPECT_EQ(input.ObjectAt(2), int64_t(kObjectAttachment));
  EXPECT_EQ(input.HasObject(kObjectAttachment), 1);
  input.Clear();
  EXPECT_EQ(input.HasObject(kObjectAttachment), 0);
  EXPECT_EQ(Stats().tilesAlive, 0);
  // Lines travel with CRLF between them; typed text after an object does not
  // become part of it.
  input.ReplaceSel("x\r\ny", 0);
  input.GetText(text);
  EXPECT_EQ(text, "x\r\ny");
}

// Two switches must both be on for a code to become a picture: the third argument of AppendText
// and the user's Brow setting. The test turns each off alone and expects the text unchanged.
TEST_F(TranscriptTest, EmoticonCodesBecomePicturesOnlyWhenAllowed) {
  const std::string code = ChatEmoticons().GetShortcut(7);
  const std::string text = "x" + code + " y";
  transcript.AppendText(text.c_str(), RGB(1, 2, 3), 1, 0, 95);
  // U+FFFC is the object replacement character, which holds the picture's place in the document's
  // text.
  EXPECT_EQ(Plain(transcript), QStringLiteral("x\uFFFC y"));
  EXPECT_EQ(transcript.ObjectAt(1), 7);
  EXPECT_EQ(ColourAt(transcript, 0), RGB(1, 2, 3));
  transcript.Clear();
  transcript.AppendText(text.c_str(), RGB(1, 2, 3), 0, 0, 95);
  EXPECT_EQ(QStringToAnsi(Plain(transcript)), text);
  transcript.Clear();
  g_user_record.Brow = 0;
  transcript.AppendText(text.c_str(), RGB(1, 2, 3), 1, 0, 95);
  EXPECT_EQ(QStringToAnsi(Plain(transcript)), text);
  // A code whose control is missing is dropped; the rest is shown.
  transcript.Clear();
  // Brow goes back on first; with it off the code would stay as text and the failing control would
  // never be asked for.
  g_user_record.Brow = 1;
  BoxRecorder boxes;
  Stats().failPictureCreate = true;
  transcript.AppendText(text.c_str(), RGB(1, 2, 3), 1, 0, 95);
  EXPECT_EQ(Plain(transcript), QStringLiteral("x y"));
  // The failure is reported to the user in one box, which the recorder counts.
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(TranscriptTest, HeaderLinesFollowTheSettings) {
  struct Case {
    const char* name;
    int dateDisplay, showMur;
    DWORD effects;
    int type;
    const char* sender;
    bool own;
    const char* expect;
    COLORREF colour;
    bool bold;
  };
  // The columns after the name are dateDisplay, showMur and effects. Some rows show a setting
  // being overruled: "own room member" has its room name in brackets with showMur 0, "system" has
  // no number with showMur 1, and "service bold" has the date with dateDisplay 0 and loses its
  // colon.
  const Case cases[] = {
      {"date and nick", 1, 0, 0, kRecordTypeChat, "20002@mur", false, "[2026-12-14] 18:00:00 小明：", RGB(0, 0, 0), false},
      {"no date", 0, 0, 0, kRecordTypeChat, "20002@mur", false, "小明：", RGB(0, 0, 0), false},
      {"number shown", 0, 1, 0, kRecordTypeChat, "20002@mur", false, "小明(20002)：", RGB(0, 0, 0), false},
      {"own is green", 0, 0, 0, kRecordTypeChat, "10001@mur", true, "小明：", RGB(90, 140, 11), false},
      {"room member", 0, 1, 0, kRecordTypeChat, "room1@conference.mur/阿强", false, "小明(阿强)：", RGB(0, 0, 0), false},
      {"own room member", 0, 0, 0, kRecordTypeChat, "room1@conference.mur/我", true, "小明(我)：", RGB(90, 140, 11), false},
      {"system", 0, 1, 0, kRecordTypeSystem, "mur", false, "小明：", RGB(0, 0, 0), false},
      {"service bold", 0, 1, 1, kRecordTypeSystem, "mur", false, "[2026-12-14] 18:00:00 小明", RGB(83, 83, 83), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transcript.Clear();
    g_user_record.DateDisplay = c.dateDisplay;
    g_user_record.ShowMur = c.showMur;
    // The effects stay with the control, so each case sets them, and they are put back to 0 after
    // the loop.
    transcript.SetHeaderEffects(c.effects);
    const bool own = c.own;
    // The callback stays in the host after this pass of the loop, so it takes a copy of the flag.
    host.isOwnSender = [own](const CJabberID&) { return own; };
    host.roomMemberName = [](const CJabberID& j) { return j.Resource(); };
    ChatMessageRecord r = Chat(5, "hi");
    r.Type = c.type;
    r.Sender = c.sender;
    transcript.AddItem(r);
    // Only the first paragraph is the header; the body comes after the line break.
    const QString first = Plain(transcript).section(QLatin1Char('\n'), 0, 0);
    EXPECT_EQ(QStringToAnsi(first), c.expect);
    EXPECT_EQ(ColourAt(transcript, 0), c.colour);
    EXPECT_EQ(FormatAt(transcript, 0).fontWeight() == QFont::Bold, c.bold);
  }
  transcript.SetHeaderEffects(0);
  // Without headers the body stands alone.
  transcript.Clear();
  // The first option turns the header off, and with the second off there is no reply link either,
  // so only the body and its line break are left.
  transcript.SetOptions(0, 0);
  transcript.AddItem(Chat(6, "hi"));
  EXPECT_EQ(Plain(transcript), QStringLiteral("hi\n"));
}

TEST_F(TranscriptTest, ItemsRenderByKind) {
  // With headers off and links on, the whole text of an item can be compared without its date and
  // name.
  transcript.SetOptions(0, 1);
  struct Case {
    const char* name;
    ChatMessageRecord record;
    const char* text;  // the item's text, paragraphs as "\n"
    std::vector<std::string> links;
  };
  auto failed = Chat(1, "晚上好");
  failed.FromType = kFromTypeError;
  failed.Matter = "对方不在线";
  failed.Flag = kRecordFlagOwn;
  auto request = Chat(2, "我是小明");
  request.SubType = kNoticeAddRequest;
  auto answered = request;
  // Once a request is no longer new, its "同意" and "拒绝" stay as words but are not links. The empty
  // message also takes away the line in brackets.
  answered.Flag = kRecordFlagShown;
  answered.Message.clear();
  auto plain = Chat(3, std::string(std::string("a") + ChatEmoticons().GetShortcut(0)).c_str());
  plain.SubType = kNoticeRemoved;
  auto web = Chat(4, "看");
  web.Key = "http://zavi.example/a";
  // DataSize selects what Key is: 0 a web address, 1 a content page. With any other value, such as
  // 2 below, the key's line stays empty and has no link.
  web.DataSize = 0;
  auto page = web;
  page.DataSize = 1;
  auto other = web;
  other.DataSize = 2;
  auto own = Chat(5, "好", kRecordFlagOwn);
  const std::string code0 = ChatEmoticons().GetShortcut(0);
  const std::vector<Case> cases = {
      {"failure", failed, "消息 \"晚上好 \"发送失败\n原因: 对方不在线\n", {}},
      {"friend request", request, "20002请求加你为好友\n(我是小明)\n同意  拒绝\n查看此人详情 回复\n", {"同意", "拒绝", "详情", "回复"}},
      {"answered request", answered, "20002请求加你为好友同意  拒绝\n查看此人详情 回复\n", {"详情", "回复"}},
      {"no emoticons", plain, "", {"回复"}},
      {"web key", web, "看 回复\nhttp://zavi.example/a\n", {"回复", "http://zavi.example/a"}},
      {"page key", page, "看 回复\nhttp://zavi.example/a\n", {"回复", "http://zavi.example/a"}},
      {"unknown key kind", other, "看 回复\n\n", {"回复"}},
      {"own has no reply", own, "好\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transcript.Clear();
    transcript.AddItem(c.record);
    // The expected text of this case holds the skin's own shortcut, so it is built here and the
    // table's text is left empty.
    if (std::string(c.name) == "no emoticons")
      EXPECT_EQ(QStringToAnsi(Plain(transcript)), "a" + code0 + " 回复\n");
    else
      EXPECT_EQ(QStringToAnsi(Plain(transcript)), c.text);
    EXPECT_EQ(LinkTexts(transcript), c.links);
    ASSERT_EQ(transcript.Items().size(), 1u);
    EXPECT_EQ(transcript.Items()[0].id, c.record.ID);
    // The single item must reach to the end of the text, its links and last line break included.
    EXPECT_EQ(transcript.Items()[0].end, transcript.GetTextLength());
  }
  // Key links carry commands 12 and 14.
  transcript.Clear();
  transcript.AddItem(web);
  transcript.AddItem(page);
  std::vector<int> commands;
  for (const TranscriptLink& l : transcript.Links()) commands.push_back(l.command);
  // An item records its reply link before its key link. Web and page items look the same, so the
  // command is the only thing that tells them apart.
  EXPECT_EQ(commands, (std::vector<int>{kLinkReply, kLinkWebAddress, kLinkReply, kLinkContentPage}));
  // Without link notifications links are plain notice text.
  CMessageEdit quiet;
  // EnableLinkNotify is not called for this control, though its options ask for links.
  quiet.Create("", WS_CHILD | ES_MULTILINE | ES_READONLY, CRect(0, 0, 200, 100), &parent, 3000);
  quiet.SetOptions(0, 1);
  quiet.AddItem(request);
  EXPECT_TRUE(quiet.Links().empty());
  EXPECT_FALSE(FormatAt(quiet, Find(quiet, "同意")).isAnchor());
}

TEST_F(TranscriptTest, LinksReportTheirRangeAndWebAddressesHaveNoCommand) {
  transcript.SetOptions(1, 1);
  auto r = Chat(9, "请看 https://zavi.example/p?q=1 好吗");
  transcript.AddItem(r);
  // The message also holds a web address, but Links() lists only links that carry a command.
  ASSERT_EQ(transcript.Links().size(), 1u);
  // This is a copy, because the list is empty once the link is disabled and the range is still
  // needed then.
  const TranscriptLink reply = transcript.Links()[0];
  // A click anywhere inside a link reports the whole range of the link, not the clicked position.
  EXPECT_TRUE(transcript.ClickLinkAt(reply.start + 1));
  ASSERT_EQ(parent.notes.size(), 1u);
  EXPECT_EQ(parent.notes[0].start, reply.start);
  EXPECT_EQ(parent.notes[0].end, reply.end);
  int id = 0, command = 0;
  // FindLink turns a reported range back into the item's ID and command. It returns 0 for a range
  // that has no recorded command, as for the web address below.
  EXPECT_EQ(transcript.FindLink(reply.start, reply.end, id, command), 1);
  EXPECT_EQ(id, 9);
  EXPECT_EQ(command, kLinkReply);
  // The address in the text is a link run with no recorded command.
  const int at = Find(transcript, "https://");
  EXPECT_TRUE(transcript.ClickLinkAt(at + 3));
  ASSERT_EQ(parent.notes.size(), 2u);
  // The link run ends at the space, so the query belongs to the address and the words after it do
  // not.
  EXPECT_EQ(QStringToAnsi(Range(transcript, parent.notes[1].start, parent.notes[1].end)), "https://zavi.example/p?q=1");
  EXPECT_EQ(transcript.FindLink(parent.notes[1].start, parent.notes[1].end, id, command), 0);
  EXPECT_FALSE(transcript.ClickLinkAt(Find(transcript, "好吗")));
  // A one-time link is disabled: plain notice text, no longer reported.
  transcript.DisableItemLink(9);
  EXPECT_TRUE(transcript.Links().empty());
  // Disabling changes the format and not the text, so the old position still points at the same
  // word.
  EXPECT_FALSE(FormatAt(transcript, reply.start).isAnchor());
  EXPECT_EQ(ColourAt(transcript, reply.start), RGB(83, 83, 83));
  EXPECT_FALSE(transcript.ClickLinkAt(reply.start));
}

TEST_F(TranscriptTest, TrimmingAtTheLimitKeepsSelectionLinksAndItems) {
  transcript.SetOptions(1, 1);
  // Items that were never stored share the ID -1; their links stay by
  // position.
  for (int i = 0; i < 60; ++i) transcript.AddItem(Chat(i < 30 ? i + 1 : -1, ("第" + std::to_string(i) + "条").c_str()));
  // Sixty items fit without trimming: IDs 1 to 30, then thirty with -1.
  ASSERT_EQ(transcript.Items().size(), 60u);
  // The selected item is one of those with ID -1, so only its position can identify it. "第50条" is
  // four characters long.
  const int selStart = Find(transcript, "第50条");
  transcript.SetSel(selStart, selStart + 4);
  // The sixty-first item pushes out the oldest, ID 1, and all later positions move down by the
  // length of that item.
  transcript.AddItem(Chat(100, "新的"));
  ASSERT_EQ(transcript.Items().size(), 60u);
  EXPECT_EQ(transcript.Items()[0].id, 2);
  EXPECT_EQ(transcript.Items()[0].start, 0);
  int s = 0, e = 0;
  transcript.GetSel(s, e);
  EXPECT_EQ(QStringToAnsi(Range(transcript, s, e)), "第50条");
  // The removed item takes its own link along and the new item brings one, so the count stays at
  // 60. Each range must still cover its word after the shift.
  ASSERT_EQ(transcript.Links().size(), 60u);
  for (const std::string& t : LinkTexts(transcript)) EXPECT_EQ(t, "回复");
  // A double click in the first line reports the new first item.
  transcript.DoubleClickAt(1);
  ASSERT_FALSE(parent.notes.empty());
  // The parent gets this message with the item's ID in lParam, here 2, since the first line now
  // belongs to that item.
  EXPECT_EQ(parent.notes.back().msg, UINT(WM_USER + 107));
  EXPECT_EQ(parent.notes.back().lParam, LPARAM(2));
  // Without AutoDelete the transcript grows.
  g_user_record.AutoDelete = 0;
  transcript.AddItem(Chat(101, "更多"));
  EXPECT_EQ(transcript.Items().size(), 61u);
}

TEST_F(TranscriptTest, ReplacingAnItemKeepsTheSelectionBelow) {
  transcript.SetOptions(0, 0);
  transcript.AddItem(Chat(1, "first"));
  transcript.AddItem(Chat(2, "second"));
  transcript.AddItem(Chat(3, "third"));
  const int s0 = Find(transcript, "third");
  transcript.SetSel(s0, s0 + 5);
  transcript.ReplaceItem(Chat(2, "second0123456789"));
  int s = 0, e = 0;
  transcript.GetSel(s, e);
  // "second" has 6 characters and its replacement 16, so everything below moves by 10, the
  // selection included.
  EXPECT_EQ(s, s0 + 10);
  EXPECT_EQ(QStringToAnsi(Range(transcript, s, e)), "third");
  // Items lie end to end with no gap, so a replacement has to move the start of the next item too.
  EXPECT_EQ(transcript.Items()[2].start, transcript.Items()[1].end);
  // 16 characters and the line break that closes the item.
  EXPECT_EQ(transcript.Items()[1].end - transcript.Items()[1].start, 17);
  // Unknown IDs change nothing.
  const QString before = Plain(transcript);
  transcript.ReplaceItem(Chat(77, "x"));
  EXPECT_EQ(Plain(transcript), before);
}

TEST_F(TranscriptTest, CopyAndPasteKeepEmoticonsAsCodesAndDropTiles) {
  input.ReplaceSel("a", 0);
  IPictureObject* p = ChatEmoticons().CreatePictureControl(7);
  input.InsertEmoticonObject(p, 7);
  p->Release();
  auto* tile = new FakeTile;
  input.InsertAttachmentObject(tile);
  tile->Release();
  input.SetSel(0, -1);
  input.DoEditCommand(ID_EDIT_COPY);
  const std::string code = ChatEmoticons().GetShortcut(7);
  // The clipboard's plain text has the code for the picture and nothing for the tile.
  EXPECT_EQ(QStringToAnsi(QApplication::clipboard()->text()), "a" + code);
  input.Clear();
  input.DoEditCommand(ID_EDIT_PASTE);
  std::string text;
  input.GetText(text);
  EXPECT_EQ(text, "a" + code);
  // Pasting reads the code again and makes a new picture of it, at the position the old one had.
  EXPECT_EQ(input.ObjectAt(1), 7);
  EXPECT_EQ(input.HasObject(kObjectAttachment), 0);
}

TEST_F(TranscriptTest, TheInputLimitHoldsForPasteTypingAndInputMethods) {
  testsupport::BoxRecorder boxes;
  // The limit counts characters and not GBK bytes, so ten Chinese characters fit.
  input.SetLimitText(10);
  // Pasted between typed words: what does not fit goes from the pasted
  // text, the words stay, and the user is told the limit really applied.
  input.ReplaceSel("开头结尾", 0);
  input.SetSel(2, 2);
  // Fourteen characters are on the clipboard. Four are in the box already, so the first six go in
  // at position 2, between the two words.
  QApplication::clipboard()->setText(QStringLiteral("一二三四五六七八九十十一十二"));
  input.DoEditCommand(ID_EDIT_PASTE);
  std::string text;
  input.GetText(text);
  EXPECT_EQ(text, "开头一二三四五六结尾");
  EXPECT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.Has("文本消息最长不可以超过10中文(10英文字母)"));
  input.Clear();
  input.DoEditCommand(ID_EDIT_PASTE);
  // The same clipboard in an empty box keeps ten of its fourteen characters, and this is the
  // second time the user is told.
  EXPECT_EQ(input.GetTextLength(), 10);
  input.GetText(text);
  EXPECT_EQ(text, "一二三四五六七八九十");
  // A paste that fits says nothing.
  input.Clear();
  QApplication::clipboard()->setText(QStringLiteral("一二"));
  input.DoEditCommand(ID_EDIT_PASTE);
  // Still the two boxes of the pastes that were cut.
  EXPECT_EQ(boxes.boxes.size(), 2u);
  input.SetSel(0, -1);
  // The box is filled to the limit again, so the typed letter below has no room and the length
  // stays at 10.
  input.ReplaceSel("一二三四五六七八九十", 0);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(input.Editor(), &key);
  EXPECT_EQ(input.GetTextLength(), 10);
  // Replacing two selected characters frees two places, so of the three that the input method
  // commits the first two go in.
  input.SetSel(8, 10);
  QInputMethodEvent ime;
  ime.setCommitString(QStringLiteral("甲乙丙"));
  QApplication::sendEvent(input.Editor(), &ime);
  input.GetText(text);
  EXPECT_EQ(text, "一二三四五六七八甲乙");
}

TEST_F(TranscriptTest, AnimationTicksLivePicturesOnly) {
  // The test clock moves only when told to, so the number of steps does not depend on how fast the
  // test runs.
  ScopedTestClock clock;
  // The steps the pictures of a control take when the clock moves a step.
  auto step = [&clock](CMessageEdit& edit) {
    // The repaint counter is shared by all fake pictures, so a step is measured as the difference
    // around one tick.
    const int64_t before = Stats().repaints;
    clock.Advance(10);
    edit.TickEmoticons();
    return Stats().repaints - before;
  };
  const std::string code = ChatEmoticons().GetShortcut(1);
  transcript.AppendText((code + "x" + code).c_str(), RGB(0, 0, 0), 1, 0, 95);
  transcript.AddSeparator();
  // Two pictures take one step each; the letter and the separator add none.
  EXPECT_EQ(step(transcript), 2);
  transcript.Clear();
  EXPECT_EQ(Stats().picturesAlive, 0);
  EXPECT_EQ(step(transcript), 0);
  // In the input box a deleted picture is kept for undo but not animated;
  // back, it catches up with the clock.
  input.ReplaceSel(code.c_str(), 1);
  EXPECT_EQ(step(input), 1);
  input.SetSel(0, -1);
  input.DoEditCommand(ID_EDIT_CLEAR);
  EXPECT_EQ(step(input), 0);
  // The undo history still holds the picture, so it is alive although the text is empty.
  EXPECT_EQ(input.HeldObjectCount(), 1u);
  input.DoEditCommand(ID_EDIT_UNDO);
  // One step for the tick it missed while deleted and one for this tick.
  EXPECT_EQ(step(input), 2);
}

TEST_F(TranscriptTest, BadInputIsShownPlainly) {
  ChatMessageRecord r = Chat(1, "\xFF\xFE\x81");  // not GBK
  transcript.AddItem(r);
  // As many codes as a shown body holds: every one a picture.
  std::string many;
  int n = 0;
  // The loop adds codes, going round the whole table, until TextHead would shorten the body, be it
  // for its cost or for its number of pictures. The code that no longer fits is not kept, so n is
  // the number of codes in the body.
  for (;; ++n) {
    const std::string more = many + ChatEmoticons().GetShortcut(n % ChatEmoticons().GetCount());
    if (TextHead(more, kMaxShownBodyCost, &ChatEmoticons().Shortcuts(), kMaxPicturesPerMessage).size() < more.size())
      break;
    many = more;
  }
  transcript.AddItem(Chat(2, many.c_str()));
  EXPECT_EQ(transcript.Items().size(), 2u);
  // The fixture's options give no reply link, so the item's last character is its line break at
  // end - 1 and the last picture is at end - 2. Counting from 0, that picture is code n - 1, taken
  // round the table.
  EXPECT_EQ(transcript.ObjectAt(transcript.Items()[1].end - 2), int64_t((n - 1) % ChatEmoticons().GetCount()));
}

}  // namespace
