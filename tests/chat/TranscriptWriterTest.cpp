// The transcript writer without a window: which runs a record becomes
// (texts, colours, paragraphs, links with their commands, pictures, bitmaps,
// the tile), and what one message may show at most.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chat/TranscriptFormat.h"
#include "app/chat/TranscriptRanges.h"
#include "app/chat/TranscriptWriter.h"
#include "core/JabberID.h"

namespace {

// A code's place in this list is the index its picture run carries, so reordering the list changes
// the "{n}" texts expected below. "/w" is a prefix of "/wx" and stands after it: where both match,
// the lower index wins, and "/wx" gives {0} instead of {2} and a stray "x".
const std::vector<std::string> kCodes = {"/wx", "/dx", "/w", "/微笑"};

TranscriptWriterContext Context() {
  TranscriptWriterContext cx;
  cx.showHeader = true;
  cx.linkNotify = true;
  cx.dateDisplay = true;
  // The context holds a pointer to the list, not a copy, so the list must outlive the context.
  // kCodes is at namespace scope and does.
  cx.shortcuts = &kCodes;
  return cx;
}

// The runs as one line: text as it is, "<text#command>" for a recorded link,
// "<<text>>" for a typed web address, "{index}" for a picture, "[bmp]" for a
// bitmap and "[tile]" for the tile.
std::string Flat(const TranscriptRuns& runs) {
  std::string out;
  for (const TranscriptRun& r : runs) {
    // There is no default branch: a kind without a case here adds nothing to the line, so a new
    // kind needs its own mark before these tests can see it.
    switch (r.kind) {
      case TranscriptRun::kText: out += r.text; break;
      case TranscriptRun::kLink: out += "<" + r.text + "#" + std::to_string(r.command) + ">"; break;
      case TranscriptRun::kWebLink: out += "<<" + r.text + ">>"; break;
      case TranscriptRun::kPicture: out += "{" + std::to_string(r.index) + "}"; break;
      case TranscriptRun::kBitmap: out += "[bmp]"; break;
      case TranscriptRun::kTile: out += "[tile]"; break;
    }
  }
  return out;
}

ChatMessageRecord Chat(const char* text, int flag = kRecordFlagNew) {
  ChatMessageRecord r;
  r.ID = 7;
  r.Type = kRecordTypeChat;
  r.SubType = kChatSubTypeText;
  r.Flag = flag;
  // Sender and nick are chosen from the flag once, here. A test that changes r.Flag afterwards
  // keeps the sender and nick of the flag it started with.
  r.Sender = flag == kRecordFlagOwn ? "10001@mur" : "20002@mur";
  r.SenderNick = flag == kRecordFlagOwn ? "我" : "小明";
  r.SendDate = "[2026-12-14] 18:00:00";
  r.Message = text;
  return r;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

int Count(const TranscriptRuns& runs, TranscriptRun::Kind kind) {
  int n = 0;
  // The comparison counts as 1 or 0, so n ends as the number of runs of that kind.
  for (const TranscriptRun& r : runs) n += r.kind == kind;
  return n;
}

}  // namespace

TEST(TranscriptWriterTest, TextItemsAsRuns) {
  struct Case {
    const char* name;
    // Changes a fresh record and a fresh context in place, so a case states just what differs from
    // a received "你好" with header, date and link notices on.
    std::function<void(ChatMessageRecord&, TranscriptWriterContext&)> set;
    std::string flat;
  };
  const std::vector<Case> cases = {
      {"plain with date", [](auto&, auto&) {}, "[2026-12-14] 18:00:00 小明：\n你好\r\n"},
      {"no date", [](auto&, auto& cx) { cx.dateDisplay = false; }, "小明：\n你好\r\n"},
      {"number shown", [](auto&, auto& cx) { cx.showMur = true; },
       "[2026-12-14] 18:00:00 小明(20002)：\n你好\r\n"},
      {"no header (small frame)", [](auto&, auto& cx) { cx.showHeader = false; }, "你好\r\n"},
      {"reply on a received item", [](auto&, auto& cx) { cx.showReply = true; },
       "[2026-12-14] 18:00:00 小明：\n你好 <回复#2>\r\n"},
      {"no reply on an own item",
       [](auto& r, auto& cx) {
         cx.showReply = true;
         // Only the flag changes, the sender stays 20002, so the header still names 小明. The
         // missing reply link therefore follows from the flag and not from who sent the record.
         r.Flag = kRecordFlagOwn;
       },
       "[2026-12-14] 18:00:00 小明：\n你好\r\n"},
      {"emoticons, earliest code and lower index first", [](auto& r, auto&) { r.Message = "a/wxb/w/微笑"; },
       "[2026-12-14] 18:00:00 小明：\na{0}b{2}{3}\r\n"},
      {"emoticons off", [](auto& r, auto& cx) {
         r.Message = "a/wx";
         // Context() leaves brow alone, and the case above gets its pictures that way: emoticons
         // are on unless a context turns them off.
         cx.brow = false;
       },
       "[2026-12-14] 18:00:00 小明：\na/wx\r\n"},
      {"bodies 7 to 10 without emoticons", [](auto& r, auto&) {
         r.Message = "a/wx";
         // The subtype alone keeps the code as text here: brow is still on and the record type is
         // still chat.
         r.SubType = kNoticeRemoved;
       },
       "[2026-12-14] 18:00:00 小明：\na/wx\r\n"},
      {"typed address", [](auto& r, auto&) { r.Message = "see http://a.b/c now"; },
       "[2026-12-14] 18:00:00 小明：\nsee <<http://a.b/c>> now\r\n"},
      {"web Key", [](auto& r, auto&) {
         r.Key = "http://k.example/";
         // With a Key, DataSize selects what the link does: 0 gives command 12, 1 gives command
         // 14, and the value 2 below gives no link, just the line break that would have closed its
         // line.
         r.DataSize = 0;
       },
       "[2026-12-14] 18:00:00 小明：\n你好\r\n<http://k.example/#12>\r\n"},
      {"page Key", [](auto& r, auto&) {
         r.Key = "cms://p";
         r.DataSize = 1;
       },
       "[2026-12-14] 18:00:00 小明：\n你好\r\n<cms://p#14>\r\n"},
      {"other Key kinds keep the line only", [](auto& r, auto&) {
         r.Key = "x";
         r.DataSize = 2;
       },
       "[2026-12-14] 18:00:00 小明：\n你好\r\n\r\n"},
      {"send failure", [](auto& r, auto&) {
         r.FromType = kFromTypeError;
         // For a failed send the body moves into the quoted failure line and Matter becomes the
         // reason on a line of its own.
         r.Matter = "对方不在线";
       },
       "[2026-12-14] 18:00:00 小明：\n消息 \"你好 \"发送失败\r\n原因: 对方不在线\r\n"},
      {"friend request", [](auto& r, auto&) {
         r.Type = kRecordTypeSystem;
         // The number in the request line is the part of Sender before the '@', and the body is
         // the note in brackets.
         r.SubType = kNoticeAddRequest;
         r.Message = "我是小明";
       },
       "[2026-12-14] 18:00:00 小明：\n20002请求加你为好友\r\n(我是小明)\r\n<同意#4>  <拒绝#5>\r\n查看此人<详情#13>\r\n"},
      {"friend request answered", [](auto& r, auto&) {
         r.Type = kRecordTypeSystem;
         r.SubType = kNoticeAddRequest;
         r.Message.clear();
         // Once the flag says shown, 同意 and 拒绝 are plain text, so a request cannot be answered
         // twice from the transcript, while 详情 stays a link. The empty message drops the bracketed
         // line together with its line breaks.
         r.Flag = kRecordFlagShown;
       },
       "[2026-12-14] 18:00:00 小明：\n20002请求加你为好友同意  拒绝\r\n查看此人<详情#13>\r\n"},
      {"links as text without link notices", [](auto& r, auto& cx) {
         // Both kinds of link lose their command here, the typed address and the reply, but their
         // words stay in the text.
         cx.linkNotify = false;
         cx.showReply = true;
         r.Message = "http://a.b";
       },
       "[2026-12-14] 18:00:00 小明：\nhttp://a.b 回复\r\n"},
  };
  for (const Case& c : cases) {
    ChatMessageRecord r = Chat("你好");
    TranscriptWriterContext cx = Context();
    c.set(r, cx);
    EXPECT_EQ(c.flat, Flat(TranscriptWriter(cx).TextItem(r))) << c.name;
  }
}

TEST(TranscriptWriterTest, HeaderColoursAndParagraphs) {
  TranscriptWriterContext cx = Context();
  // The own colours depend on this callback recognising the sender's user part; Chat() gives own
  // records 10001 and received ones 20002.
  cx.isOwnSender = [](const CJabberID& j) { return j.User() == "10001"; };
  const TranscriptPalette p;
  TranscriptRuns own = TranscriptWriter(cx).TextItem(Chat("hi", kRecordFlagOwn));
  // Guards the indexes below: run 0 is the header and run 2 the body, and reading past the end
  // would be undefined.
  ASSERT_GE(own.size(), 3u);
  EXPECT_EQ(p.ownName, own[0].colour);
  EXPECT_EQ(0, own[0].indent);    // the header line starts at the margin
  EXPECT_EQ(95, own[2].indent);   // the body is indented
  EXPECT_EQ(p.ownText, own[2].colour);
  TranscriptRuns other = TranscriptWriter(cx).TextItem(Chat("hi"));
  EXPECT_EQ(p.otherName, other[0].colour);

  // A service transcript: bold, indented header in the notice colour.
  cx.headerEffects = 1;
  // The header expected below still begins with the date, so with headerEffects set it does not
  // depend on dateDisplay. It also ends at the nick, without the colon of a chat header.
  cx.dateDisplay = false;
  ChatMessageRecord sys = Chat("公告");
  sys.Type = kRecordTypeSystem;
  TranscriptRuns s = TranscriptWriter(cx).TextItem(sys);
  EXPECT_EQ("[2026-12-14] 18:00:00 小明", s[0].text);
  EXPECT_EQ(1u, s[0].effects);
  EXPECT_EQ(95, s[0].indent);
  EXPECT_EQ(p.notice, s[0].colour);

  // A room member's name follows the nick.
  cx = Context();
  // The callback ignores the address and returns a fixed name, so this checks where the name goes,
  // in brackets between nick and colon. The context was made anew above, which drops the service
  // header and the own-sender callback.
  cx.roomMemberName = [](const CJabberID&) { return std::string("阿明"); };
  ChatMessageRecord room = Chat("hi");
  room.Sender = "茶馆@conference.mur/阿明";
  EXPECT_EQ("[2026-12-14] 18:00:00 小明(阿明)：\nhi\r\n", Flat(TranscriptWriter(cx).TextItem(room)));
}

TEST(TranscriptWriterTest, OneMessageShowsAtMostItsBoundOfPicturesAndLinks) {
  TranscriptWriterContext cx = Context();
  // A formatted insertion (no item, no body bound) of 10,000 codes.
  std::string codes;
  for (int i = 0; i < 10000; ++i) codes += "/wx";
  const TranscriptRuns runs = TranscriptWriter(cx).Text(codes, 0, true, 0, 95);
  EXPECT_EQ(kMaxPicturesPerMessage, Count(runs, TranscriptRun::kPicture));
  // The rest stays as the codes' text, in one run.
  std::string rest;
  // Starts at the picture bound, so rest holds exactly the codes left over once the first
  // kMaxPicturesPerMessage have become pictures.
  for (int i = kMaxPicturesPerMessage; i < 10000; ++i) rest += "/wx";
  EXPECT_TRUE(rest == runs.back().text);
  // One run per picture and a few more: the leftover codes must not cost a run each, or the list
  // would grow with the length of the text.
  EXPECT_LT(runs.size(), size_t(kMaxPicturesPerMessage + 10));

  // A body of 28,000 addresses: its head, of which the first addresses are
  // links and the rest text, then the notice.
  std::string links;
  // The addresses are numbered so that the checks can tell which became links and which were cut.
  // All together they are about 717,000 bytes, far more than the shown head.
  for (int i = 0; i < 28000; ++i) links += "http://example.com/p" + std::to_string(i) + " ";
  const TranscriptRuns l = TranscriptWriter(cx).TextItem(Chat(links.c_str()));
  EXPECT_EQ(kMaxWebLinksPerMessage, Count(l, TranscriptRun::kWebLink));
  // Each link may be followed by a text run for the blank after it, hence two runs per link and a
  // small allowance for header, remaining text and notice.
  EXPECT_LT(l.size(), size_t(2 * kMaxWebLinksPerMessage + 10));
  const std::string flat = Flat(l);
  // p0 to p99 are the first hundred addresses, so p99 is the last link and p100 is plain text.
  // These literals go with a link bound of 100 and must change with it.
  EXPECT_NE(std::string::npos, flat.find("<<http://example.com/p99>> http://example.com/p100 "));
  EXPECT_EQ(std::string::npos, flat.find("http://example.com/p27999 "));
  EXPECT_TRUE(flat.ends_with(std::string(kBodyCutNotice) + "\r\n"));

  // The bound is per message: the next one starts again.
  TranscriptWriter w(cx);
  // Uses up the picture bound on this same writer; if the count carried over, the item after it
  // would show its code as text.
  w.Text(codes, 0, true, 0, 95);
  EXPECT_EQ(1, Count(w.TextItem(Chat("/wx")), TranscriptRun::kPicture));
}

TEST(TranscriptWriterTest, MediaItems) {
  TranscriptWriterContext cx = Context();
  cx.showHeader = false;
  cx.showReply = true;
  ViewMessageRecord v;
  v.ID = 42;
  v.Type = kRecordTypeMedia;
  v.SubType = kMediaVoice;
  v.Flag = kRecordFlagNew;
  // A voice frame takes 14 bytes and 50 frames make a second, so 700 bytes are 50 frames, shown as
  // 1.00秒.
  v.DataSize = 700;
  EXPECT_EQ("[bmp][音频消息](1.00秒) <播放#0> <回复#2>\r\n", Flat(TranscriptWriter(cx).VoiceItem(v, false)));
  // Matching the record's ID turns 播放 with command 0 into 停止 with command 1. The blank after the
  // bitmap comes from the second argument instead, as the later calls with -1 show.
  cx.playingVoiceId = 42;
  EXPECT_EQ("[bmp] [音频消息](1.00秒) <停止#1> <回复#2>\r\n", Flat(TranscriptWriter(cx).VoiceItem(v, true)));
  const TranscriptRuns rerendered = TranscriptWriter(cx).VoiceItem(v, true);
  EXPECT_EQ(RGB(255, 255, 255), rerendered.back().colour);
  // A received message that failed to come shows why after its length, in
  // the notice colour, and still offers 播放; a failed send shows only why.
  cx.playingVoiceId = -1;
  v.Matter = "音频信息传输失败";
  v.FromType = kFromTypeChat;
  const TranscriptRuns failed = TranscriptWriter(cx).VoiceItem(v, false);
  EXPECT_EQ("[bmp][音频消息](1.00秒) 音频信息传输失败 <播放#0> <回复#2>\r\n", Flat(failed));
  for (const TranscriptRun& run : failed)
    if (run.text == "音频信息传输失败") EXPECT_EQ(cx.palette.notice, run.colour);
  EXPECT_EQ("[bmp] [音频消息](1.00秒) 音频信息传输失败 <播放#0> <回复#2>\r\n", Flat(TranscriptWriter(cx).VoiceItem(v, true)));
  // With the error type the length, the play link and the reply link all go; the same Matter under
  // the chat type above kept them.
  v.FromType = kFromTypeError;
  EXPECT_EQ("[bmp][音频消息]音频信息传输失败\r\n", Flat(TranscriptWriter(cx).VoiceItem(v, false)));

  ViewMessageRecord a;
  a.ID = 43;
  a.Type = kRecordTypeMedia;
  a.SubType = kMediaAttachment;
  a.Flag = kRecordFlagNew;
  a.Message = "报告.doc";
  // Sizes are shown in units of 1024 bytes with three decimals: 1536 / 1024 gives 1.500k.
  a.DataSize = 1536;
  struct Case {
    // Judging by the cases, the first member puts the tile in the item, the second offers 取消 and
    // the third offers 打开 and 打开目录. With the tile alone, an own record offers 发送. The size appears
    // in the text only where there is no tile.
    TileState tile;
    int flag;
    std::string flat;
  };
  const std::vector<Case> cases = {
      {{}, kRecordFlagNew, "[bmp]<接受#6> <另存为#9> 报告.doc(1.500k) <回复#2>\r\n"},
      {{true, true, false}, kRecordFlagNew, "[bmp][tile]<取消#10> 报告.doc <回复#2>\r\n"},
      {{true, false, true}, kRecordFlagNew, "[bmp][tile]<打开#7> <打开目录#8> 报告.doc <回复#2>\r\n"},
      {{true, false, false}, kRecordFlagOwn, "[bmp][tile]<发送#6> 报告.doc\r\n"},
  };
  for (const Case& c : cases) {
    a.Flag = c.flag;
    EXPECT_EQ(c.flat, Flat(TranscriptWriter(cx).AttachmentItem(a, c.tile, false)));
  }
  // The last case left the flag as own, which would drop the reply link expected below.
  a.Flag = kRecordFlagNew;
  a.Matter = "对方取消了";
  // With the tile, the reason replaces links, name and reply. Without it, in the next check, the
  // item keeps them and the reason follows the reply.
  EXPECT_EQ("[tile]对方取消了\r\n", Flat(TranscriptWriter(cx).AttachmentItem(a, {true, false, false}, false)));
  EXPECT_EQ("[bmp][附件消息] 报告.doc(1.500k) <回复#2>对方取消了\r\n",
            Flat(TranscriptWriter(cx).AttachmentItem(a, {}, true)));

  // The note typed with a file is shown whole, a web address in it a link
  // to the whole address, as in a text item.
  a.Matter.clear();
  // 19 + 120 + 5 = 144 characters, long enough that shortening the address for display or for the
  // link would show up in the comparison.
  const std::string address = "http://example.com/" + std::string(120, 'p') + ".html";
  a.Message = "资料在 " + address + " 请看";
  EXPECT_EQ("[bmp][tile]<打开#7> <打开目录#8> 资料在 <<" + address + ">> 请看 <回复#2>\r\n",
            Flat(TranscriptWriter(cx).AttachmentItem(a, {true, false, true}, false)));
  EXPECT_TRUE(Flat(TranscriptWriter(cx).AttachmentItem(a, {true, false, true}, true))
                  .ends_with(" 资料在 <<" + address + ">> 请看 <回复#2>\r\n"));
}

TEST(TranscriptWriterTest, HistoryLinkSeparatorAndLines) {
  TranscriptWriterContext cx = Context();
  EXPECT_EQ("<单击此处#11>查看与此联系人的全部对话记录\r\n[bmp]\r\n", Flat(TranscriptWriter(cx).HistoryLink()));
  // The history link belongs to no stored message, so its run carries -1 where a record's ID would
  // be.
  EXPECT_EQ(-1, TranscriptWriter(cx).HistoryLink()[0].recordId);
  EXPECT_EQ("[bmp]\r\n", Flat(TranscriptWriter(cx).Separator()));
  const TranscriptRuns line = TranscriptWriter(cx).Text("x/wx", RGB(1, 2, 3), true, 0, 95);
  EXPECT_EQ("x{0}", Flat(line));
  EXPECT_EQ(95, line[0].indent);
  EXPECT_EQ(RGB(1, 2, 3), line[0].colour);
  // An empty line still sets its paragraph.
  const TranscriptRuns empty = TranscriptWriter(cx).Text("", RGB(1, 2, 3), false, 0, 95);
  // Stops the test before empty[0] is read. Without a run for the empty text there would be
  // nothing to carry the indent of 95.
  ASSERT_EQ(1u, empty.size());
  EXPECT_EQ(95, empty[0].indent);
  EXPECT_EQ("a{1}", Flat(TranscriptWriter(cx).InputText("a/dx", true)));
}

// A Chinese passage of ordinary text (its characters recur, as in any
// article), repeated to n characters.
std::string ChinesePassage(size_t n) {
  // Every character here, punctuation included, takes two bytes in GBK. An ASCII character added
  // to it would shift the pairs and let the cut below split a character.
  const std::string passage = "周末我们一起去爬山吧，山上的风景很好，空气也新鲜。记得带上水和吃的，早上八点在学校门口见面。";
  std::string s;
  while (s.size() < 2 * n) s += passage;
  // The loop overshoots by up to one passage; the cut at 2 * n bytes leaves exactly n characters.
  return s.substr(0, 2 * n);
}

// Every GBK Chinese character of the first level, each once.
std::string DistinctChinese() {
  std::string s;
  // 40 lead bytes times 94 trail bytes give 3,760 codes, or 7,520 bytes.
  for (int lead = 0xB0; lead <= 0xD7; ++lead)
    for (int trail = 0xA1; trail <= 0xFE; ++trail) s += {char(lead), char(trail)};
  return s;
}

// TextHead adds up costs from the left and stops before the first piece that would exceed the
// budget; an exact fit is taken. A glyph costs 56 once: "字字字" is 58 + 2 + 2, so 60 pays for two.
// For "，，" it is 60 + 4, so 64 pays for both and 59 not even for one.
TEST(TranscriptWriterTest, TheHeadOfABodyIsWhatItsLayoutCosts) {
  struct Case {
    const char* name;
    std::string text;
    size_t budget;
    int pictures;  // codes shown as pictures at most (0: codes are text)
    std::string head;
  };
  // A code shown as text costs 4, two for the slash and one for each letter, so three cost 12.
  // With one picture allowed and a budget of 105, the picture takes 100 and the second code 4; the
  // third one's slash would reach 106. "ab/wx字" comes to 2 + 100 + 58 = 160, within 161.
  const Case cases[] = {
      {"a letter costs one", "abcd", 3, 0, "abc"},
      {"punctuation costs two (what GBK lacks arrives as '?')", "a??", 4, 0, "a?"},
      {"a line break costs its two characters", "a\r\nb", 3, 0, "a\r\n"},
      {"a Chinese character costs two, and its glyph the first time", "字字字", 60, 0, "字字"},
      {"so the first one alone does not fit 57", "字", 57, 0, ""},
      {"a symbol row costs four (fallback faces)", "，，", 64, 0, "，，"},
      {"a symbol too, alone", "，", 59, 0, ""},
      {"never half a character", "a字", 2, 0, "a"},
      {"a lead byte at the end is one byte", "a\x81", 2, 0, "a\x81"},
      {"within the budget: all of it", "字a", 1000, 0, "字a"},
      {"a picture costs a hundred", "/wx/wx/wx", 299, 9, "/wx/wx"},
      {"a code as text costs its characters", "/wx/wx/wx", 12, 0, "/wx/wx/wx"},
      {"beyond the pictures a message shows, codes are text", "/wx/wx/wx", 105, 1, "/wx/wx"},
      {"text around pictures", "ab/wx字", 161, 9, "ab/wx字"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.head, TextHead(c.text, c.budget, &kCodes, c.pictures)) << c.name;
}

TEST(TranscriptWriterTest, AHugeBodyShowsItsHeadAndANotice) {
  TranscriptWriterContext cx = Context();
  cx.showHeader = false;
  const std::string cut = kBodyCutNotice;
  const size_t n = kMaxShownBodyCost;
  struct Case {
    const char* name;
    std::string body;
    std::string flat;  // the item without its closing line break
  };
  std::string words;
  while (words.size() < 5000) words += "words ";
  std::string megaWords;
  while (megaWords.size() < (1u << 20)) megaWords += "words ";
  // Costs exactly the budget and is expected whole and without the notice, so the cut starts one
  // unit beyond it.
  const std::string bound(n, 'x');
  const std::string chinese = ChinesePassage(20000);
  // Each distinct character loads its glyph: far fewer of them fit.
  const std::string distinct = DistinctChinese() + DistinctChinese();
  // After "see " (4) and the host part (24) there is room for n - 28 letters, so the shown address
  // has 19 + n - 28 = n - 9 characters, written below as n - 4 - 5. It stays text because a link
  // to a shortened address would open something else.
  const std::string address = "http://example.com/" + std::string(n, 'a');
  // The run of 0xD7 bytes is one character repeated: its glyph costs 56 once, so 56 bytes, or 28
  // characters, fall off the end. This relies on n being even.
  const std::vector<Case> cases = {
      {"5,000 characters of words: whole", words, words},
      {"20,000 Chinese characters: whole", chinese, chinese},
      {"at the bound: whole", bound, bound},
      {"10,000 emoticon codes: the pictures that fit", Repeat("/wx", 10000),
       Repeat("{0}", int(n / 100)) + cut},
      {"one word of a megabyte", std::string(1 << 20, 'x'), bound + cut},
      {"a megabyte of words", megaWords, megaWords.substr(0, n) + cut},
      {"double-byte characters are not split", std::string(n, '\xD7'), std::string(n - 56, '\xD7') + cut},
      {"distinct characters cost their glyphs", distinct, distinct.substr(0, 2 * (n / 58)) + cut},
      // "http://example.com/" costs 24: five punctuation marks cost two.
      {"an address cut by the bound is no link", "see " + address, "see " + address.substr(0, n - 4 - 5) + cut},
      {"an address before the last blank stays a link", "http://a.example/ " + std::string(n, 'y'),
       "<<http://a.example/>> " + std::string(n - 18 - 5, 'y') + cut},
  };
  for (const Case& c : cases) {
    const TranscriptRuns runs = TranscriptWriter(cx).TextItem(Chat(c.body.c_str()));
    EXPECT_EQ(c.flat + "\r\n", Flat(runs)) << c.name;
  }
  // A link address carried by the message: a huge one is no link.
  ChatMessageRecord keyed = Chat("看这个");
  // The body is three characters, so it is the Key alone that exceeds the bound.
  keyed.Key = "http://example.com/" + std::string(1 << 20, 'k');
  const TranscriptRuns k = TranscriptWriter(cx).TextItem(keyed);
  EXPECT_EQ(0, Count(k, TranscriptRun::kLink));
  // The extra 100 leaves room for the notice and the line breaks around the bounded text.
  EXPECT_LT(Flat(k).size(), n + 100);
  EXPECT_TRUE(Flat(k).ends_with(cut + "\r\n"));
  // A friend request's note and a failed message are bounded too.
  ChatMessageRecord failed = Chat(std::string(1 << 20, 'z').c_str());
  failed.FromType = kFromTypeError;
  failed.Matter = "不在线";
  EXPECT_LT(Flat(TranscriptWriter(cx).TextItem(failed)).size(), n + 100);
  ChatMessageRecord request = failed;
  // The copy still has the megabyte body and the Matter; resetting FromType takes it out of the
  // failed-send form checked just above.
  request.FromType = kFromTypeNone;
  request.SubType = kNoticeAddRequest;
  EXPECT_LT(Flat(TranscriptWriter(cx).TextItem(request)).size(), n + 100);
}

// The room is limit - length + selected, since typing replaces the selection: 1024 - 1024 + 10 =
// 10. It is not clamped, so a text already over the limit gives a negative room, and a limit of 0
// means none and gives INT_MAX.
TEST(TranscriptFormatTest, TheInputBoxTakesWhatFitsItsLimit) {
  struct Case {
    const char* name;
    int length, selected, limit, room;
  } cases[] = {
      {"empty box", 0, 0, 1024, 1024},
      {"two short", 1022, 0, 1024, 2},
      {"full", 1024, 0, 1024, 0},
      {"full, a selection to replace", 1024, 10, 1024, 10},
      {"over the limit (a paste)", 1030, 0, 1024, -6},
      {"no limit", 5000, 0, 0, INT_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(InputRoom(c.length, c.selected, c.limit), c.room) << c.name;
}
