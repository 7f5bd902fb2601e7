// A hostile message in the transcript: it goes in as one edit (one layout),
// shows at most its bound of pictures and links with the rest as text, and
// of a huge body its head and a notice; a note sent with a file is shown
// whole.
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "app/ui/UiRuntime.h"
#include "tests/chat/TranscriptFixture.h"

using namespace chattest;

namespace {

class TranscriptBoundsTest : public TranscriptFixture {
 protected:
  // contentsChange signals while f runs.
  template <class F>
  int Changes(F f) {
    int n = 0;
    auto conn = QObject::connect(transcript.Document(), &QTextDocument::contentsChange, [&n](int, int, int) { ++n; });
    f();
    QObject::disconnect(conn);
    return n;
  }
  static std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
};

TEST_F(TranscriptBoundsTest, AMessageGoesInAsOneEdit) {
  transcript.SetOptions(1, 1);
  std::string body;
  for (int i = 0; i < 40; ++i) body += "看/wx http://example.com/" + std::to_string(i) + " ";
  auto r = Chat(1, body.c_str());
  r.Key = "http://k.example/";
  EXPECT_EQ(1, Changes([&] { transcript.AddItem(r); }));
  EXPECT_EQ(40u, transcript.HeldObjectCount());
  EXPECT_EQ(LinkTexts(transcript), (std::vector<std::string>{"回复", "http://k.example/"}));
  // The item is replaced in one edit too, and its links follow.
  r.Message = "改了/wx";
  EXPECT_EQ(1, Changes([&] { transcript.ReplaceItem(r); }));
  EXPECT_EQ(LinkTexts(transcript), (std::vector<std::string>{"回复", "http://k.example/"}));
  EXPECT_EQ(transcript.Items()[0].end, transcript.GetTextLength());
}

TEST_F(TranscriptBoundsTest, TenThousandCodesShowTheBoundAsPicturesAndTheRestAsText) {
  const std::string codes = Repeat("/wx", 10000);
  transcript.AppendText(codes.c_str(), 0, 1, 0, 95);
  EXPECT_EQ(size_t(kMaxPicturesPerMessage), transcript.HeldObjectCount());
  const int firstText = Find(transcript, "/wx");
  ASSERT_GT(firstText, 0);
  EXPECT_EQ(int64_t(0), transcript.ObjectAt(firstText - 1));
  EXPECT_EQ(Plain(transcript).count(QStringLiteral("/wx")), 10000 - kMaxPicturesPerMessage);
  // The layout is done and the document is as tall as its text.
  EXPECT_GT(transcript.Document()->documentLayout()->documentSize().height(), 0);

  // Links beyond the bound stay plain text.
  std::string links;
  for (int i = 0; i < 2000; ++i) links += "http://example.com/p" + std::to_string(i) + " ";
  transcript.AddItem(Chat(2, links.c_str()));
  EXPECT_TRUE(FormatAt(transcript, Find(transcript, "http://example.com/p0 ")).isAnchor());
  EXPECT_TRUE(FormatAt(transcript, Find(transcript, "http://example.com/p99 ")).isAnchor());
  EXPECT_FALSE(FormatAt(transcript, Find(transcript, "http://example.com/p100 ")).isAnchor());
}

TEST_F(TranscriptBoundsTest, AHugeBodyShowsItsHeadAndANotice) {
  transcript.SetOptions(1, 1);
  const std::string notice = std::string(kBodyCutNotice).substr(2);  // after its line break
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"one word of a megabyte", std::string(1 << 20, 'w')},
      {"a megabyte of words", Repeat("words ", (1 << 20) / 6)},
      {"a megabyte of codes", Repeat("/wx", (1 << 20) / 3)},
      {"a megabyte of what GBK lacks, as it arrives", std::string(1 << 20, '?')},
  };
  int id = 1;
  for (const Case& c : cases) {
    transcript.Clear();
    transcript.AddItem(Chat(id++, c.body.c_str()));
    const std::string shown = transcript.TextOfRange(0, transcript.GetTextLength() + 1);
    EXPECT_LT(shown.size(), kMaxShownBodyCost + 200) << c.name;
    EXPECT_NE(shown.find(notice), std::string::npos) << c.name;
    // The item ends after its reply link, which still answers.
    ASSERT_EQ(transcript.Items().size(), 1u) << c.name;
    EXPECT_EQ(transcript.Items()[0].end, transcript.GetTextLength()) << c.name;
    EXPECT_EQ(LinkTexts(transcript), (std::vector<std::string>{"回复"})) << c.name;
  }
  EXPECT_LE(transcript.HeldObjectCount(), size_t(kMaxPicturesPerMessage));
}

// A long word wraps at the transcript's edge without costing the square of
// its length: the control gives it break opportunities, which are not part
// of its text when it is copied or followed as a link.
TEST_F(TranscriptBoundsTest, ALongWordWrapsAndReadsBackWhole) {
  transcript.SetOptions(0, 0);
  transcript.EnableLinkNotify(1);
  const std::string word(5000, 'w');
  const std::string address = "http://example.com/" + std::string(3000, 'a');
  transcript.AddItem(Chat(1, (word + " " + address).c_str()));
  EXPECT_TRUE(transcript.TextOfRange(0, transcript.GetTextLength() + 1) == word + " " + address + "\r\n");
  // Wrapped into lines no wider than the control.
  parent.ShowWindow(SW_SHOW);
  PumpUiEvents();
  const QTextBlock block = transcript.Document()->firstBlock();
  const QRectF box = transcript.Document()->documentLayout()->blockBoundingRect(block);
  ASSERT_TRUE(block.layout());
  EXPECT_GT(block.layout()->lineCount(), 5000 / 100);
  EXPECT_LE(box.width(), transcript.Editor()->viewport()->width());
  // The address is one link run, and what a click reports reads back whole.
  parent.notes.clear();
  ASSERT_TRUE(transcript.ClickLinkAt(Find(transcript, "http://") + 100));
  ASSERT_EQ(parent.notes.size(), 1u);
  EXPECT_EQ(transcript.TextOfRange(parent.notes[0].start, parent.notes[0].end), address);
  // Typed text keeps what the user gave: no break opportunity in the input box.
  input.ReplaceSel(std::string(600, 'w').c_str(), 0);
  EXPECT_EQ(Plain(input), QString(600, QLatin1Char('w')));
}

TEST_F(TranscriptBoundsTest, ANoteSentWithAFileIsShownWhole) {
  transcript.SetOptions(0, 0);
  ViewMessageRecord r;
  r.ID = 5;
  r.Type = kRecordTypeMedia;
  r.SubType = kMediaAttachment;
  r.Flag = kRecordFlagNew;
  r.Sender = "20002@mur";
  const std::string address = "http://example.com/" + std::string(300, 'x') + ".html";
  r.Message = "这是下周的日程，详细安排见 " + address + " 谢谢";
  r.DataSize = 100;
  transcript.AddMediaItem(r);
  EXPECT_NE(transcript.TextOfRange(0, transcript.GetTextLength()).find(r.Message), std::string::npos);
  // The address is one link run (its long run has break opportunities).
  parent.notes.clear();
  ASSERT_TRUE(transcript.ClickLinkAt(Find(transcript, "http://")));
  ASSERT_EQ(parent.notes.size(), 1u);
  EXPECT_EQ(transcript.TextOfRange(parent.notes[0].start, parent.notes[0].end), address);
  EXPECT_EQ(Range(transcript, parent.notes[0].end, parent.notes[0].end + 3), AnsiToQString(" 谢谢"));
}

}  // namespace
