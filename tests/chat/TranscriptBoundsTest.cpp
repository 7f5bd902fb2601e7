// A hostile message in the transcript: it goes in as one edit (one layout),
// shows at most its bound of pictures and links with the rest as text, and
// a long file name does not widen the item.
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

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
  transcript.AddItem(Chat(1, codes.c_str()));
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
  const int first = Find(transcript, "http://example.com/p0 ");
  const int last = Find(transcript, "http://example.com/p1999 ");
  EXPECT_TRUE(FormatAt(transcript, first).isAnchor());
  EXPECT_FALSE(FormatAt(transcript, last).isAnchor());
  EXPECT_TRUE(FormatAt(transcript, Find(transcript, "http://example.com/p99 ")).isAnchor());
  EXPECT_FALSE(FormatAt(transcript, Find(transcript, "http://example.com/p100 ")).isAnchor());
}

TEST_F(TranscriptBoundsTest, ALongFileNameIsShortenedInItsItem) {
  transcript.SetOptions(0, 0);
  ViewMessageRecord r;
  r.ID = 5;
  r.Type = kRecordTypeMedia;
  r.SubType = kMediaAttachment;
  r.Flag = kRecordFlagNew;
  r.Sender = "20002@mur";
  r.Message = std::string(5000, 'x') + ".txt";
  r.DataSize = 100;
  transcript.AddMediaItem(r);
  EXPECT_LT(transcript.GetTextLength(), 200);
  EXPECT_NE(Find(transcript, "…xxx"), -1);
  EXPECT_NE(Find(transcript, ".txt(0.098k)"), -1);
}

}  // namespace
