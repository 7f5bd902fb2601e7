// Voice and attachment items, the history link, the context menu, and the
// rendered samples of a transcript and the picker.
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/chat/ChatWindows.h"
#include "app/chat/BrowSelector.h"
#include "app/chat/TranscriptFormat.h"
#include "app/chat/AttachmentTransfers.h"
#include "app/session/VoiceState.h"
#include "app/ui/Menu.h"
#include "tests/chat/TranscriptFixture.h"

using namespace chattest;

namespace {

// Feeds hand-made voice and attachment records to the transcript and checks the text, links and
// embedded objects it makes of them. Media builds a record; an attachment item finds its tile in
// the transfers by the record's session and message ids, and the tile's state decides the links.
// UpdateMediaItem draws an item again in place after the record, the tile or the voice state has
// changed. Further cases cover the history link, double clicks and the input box's menu, and the
// last one saves pictures of a transcript and of the picker.
class MediaItemTest : public TranscriptFixture {
 protected:
  void SetUp() override {
    TranscriptFixture::SetUp();
    transcript.SetOptions(0, 0);
    // The host holds a pointer to the fixture's voice state, so a test changes what the transcript
    // sees just by setting the active record.
    host.voice = &voice;
  }
  void TearDown() override {
    TranscriptFixture::TearDown();
  }
  VoiceState voice;
  static ViewMessageRecord Media(int id, int subType, int flag = kRecordFlagNew) {
    ViewMessageRecord r;
    r.ID = id;
    r.Type = kRecordTypeMedia;
    r.SubType = subType;
    r.Flag = flag;
    r.Sender = "20002@mur";
    r.SenderNick = "小明";
    r.SendDate = "[2026-12-14] 18:01:00";
    r.SessionID = 7;
    // Each id gets its own message number under session 7, 42 giving 1042, so records with
    // different ids do not share a tile.
    r.MessageID = uint16_t(1000 + id);
    return r;
  }
};

TEST_F(MediaItemTest, VoiceItemsShowLengthAndPlayState) {
  // The length is worked out from the data size: 700 make one second.
  EXPECT_EQ(VoiceDurationText(700), "(1.00秒) ");
  auto r = Media(42, kMediaVoice);
  r.DataSize = 700;
  // The active record is the one being played. Its id matches this record, so the item offers 停止;
  // with -1 below nothing plays and it offers 播放.
  voice.SetActiveRecord(42);
  transcript.SetOptions(1, 1);
  transcript.AddMediaItem(r);
  const QString header = Plain(transcript).section(QLatin1Char('\n'), 0, 0);
  EXPECT_EQ(LinkTexts(transcript), (std::vector<std::string>{"停止", "回复"}));
  EXPECT_NE(Find(transcript, "[音频消息](1.00秒) 停止"), -1);
  // The item starts with its header line; one past the header's length skips the line break and
  // lands on the icon before the text.
  EXPECT_EQ(transcript.ObjectAt(transcript.Items()[0].start + header.size() + 1), int64_t(kObjectBitmap));
  EXPECT_EQ(ColourAt(transcript, Find(transcript, "[音频")), RGB(247, 48, 21));
  voice.SetActiveRecord(-1);
  transcript.UpdateMediaItem(r);
  EXPECT_EQ(LinkTexts(transcript), (std::vector<std::string>{"播放", "回复"}));
  EXPECT_EQ(transcript.Links()[0].command, kLinkPlayVoice);
  // The header stays with the re-rendered item, and the item still ends the text.
  EXPECT_EQ(Plain(transcript).section(QLatin1Char('\n'), 0, 0), header);
  EXPECT_EQ(transcript.Items()[0].end, transcript.GetTextLength());
  // A failed voice message shows its reason and no links.
  transcript.Clear();
  // The error type makes the reason stand in place of both length and links, although the record
  // still has its data size of 700.
  r.FromType = kFromTypeError;
  r.Matter = "录音失败";
  transcript.AddMediaItem(r);
  EXPECT_NE(Find(transcript, "[音频消息]录音失败"), -1);
  EXPECT_TRUE(transcript.Links().empty());
}

// A received voice message whose fetch failed is drawn again with the
// failure after its length: the item grows past where it ended, and its
// 播放 still lies on its text and is clicked there, as are the links of the
// items after it.
TEST_F(MediaItemTest, AVoiceItemDrawnAgainWithItsFailureKeepsItsLinks) {
  auto first = Media(42, kMediaVoice);
  auto second = Media(43, kMediaVoice);
  transcript.AddMediaItem(first);
  transcript.AddMediaItem(second);
  // Only the reason is set, not the error type, so the length and 播放 stay and the reason is put
  // between them. That moves this item's link and the whole second item further on.
  first.Matter = "音频信息传输失败";
  transcript.UpdateMediaItem(first);
  EXPECT_NE(Find(transcript, "[音频消息](0.00秒) 音频信息传输失败 播放"), -1);
  EXPECT_EQ(LinkTexts(transcript), (std::vector<std::string>{"播放", "播放"}));
  for (const TranscriptLink& l : transcript.Links()) {
    // Links carry the record's id, which tells the item each must lie in.
    const TranscriptItem& item = transcript.Items()[l.id == 42 ? 0 : 1];
    EXPECT_GE(l.start, item.start) << l.id;
    EXPECT_LE(l.end, item.end) << l.id;
    EXPECT_TRUE(transcript.ClickLinkAt(l.start)) << l.id;
  }
}

TEST_F(MediaItemTest, AttachmentLinksFollowTheTileState) {
  FakeTransfers transfers;
  struct Case {
    const char* name;
    int transmitting, complete, flag;
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {"received", 0, 0, kRecordFlagNew, {"接受", "另存为"}},
      {"downloading", 1, 0, kRecordFlagNew, {"取消"}},
      {"complete", 0, 1, kRecordFlagNew, {"打开", "打开目录"}},
      {"own waiting", 0, 0, kRecordFlagOwn, {"发送"}},
  };
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transcript.Clear();
    auto* tile = new FakeTile;
    tile->transmitting = c.transmitting;
    tile->complete = c.complete;
    auto r = Media(id++, kMediaAttachment, c.flag);
    r.Message = "报告.doc";
    // The tile must be known to the transfers before the item is added, since the item looks it up
    // by this pair. The transfers keep a reference of their own, so the test can release the one
    // it got from new.
    transfers.AddAttachment(uint32_t(r.SessionID), r.MessageID, tile, nullptr, 0);
    tile->Release();
    transcript.AddMediaItem(r);
    EXPECT_EQ(LinkTexts(transcript), c.links);
    EXPECT_EQ(transcript.ObjectAt(1), int64_t(kObjectAttachment));
    EXPECT_EQ(transcript.ObjectAt(0), int64_t(kObjectBitmap));
    EXPECT_NE(Find(transcript, "报告.doc"), -1);
  }
  // A re-render after the transfer finished offers the file.
  auto* tile = static_cast<FakeTile*>(transfers.tiles[0].second);
  tile->complete = 1;
  transcript.Clear();
  // Id 1 gives message 1001 again, the pair of the first case, so this record finds the tile just
  // marked complete.
  auto r = Media(1, kMediaAttachment);
  transcript.AddMediaItem(r);
  EXPECT_EQ(LinkTexts(transcript), (std::vector<std::string>{"打开", "打开目录"}));
  // The same tile goes back to transmitting, and the update reads its state anew instead of
  // keeping the links drawn before.
  tile->complete = 0;
  tile->transmitting = 1;
  transcript.UpdateMediaItem(r);
  EXPECT_EQ(LinkTexts(transcript), (std::vector<std::string>{"取消"}));
}

TEST_F(MediaItemTest, FailuresStoredFilesAndSizes) {
  FakeTransfers transfers;
  BoxRecorder boxes;
  auto failed = Media(1, kMediaAttachment);
  failed.Matter = "对方拒绝了文件";
  transcript.AddMediaItem(failed);
  EXPECT_EQ(QStringToAnsi(Plain(transcript)), "[附件消息]对方拒绝了文件\n");
  EXPECT_TRUE(transcript.Links().empty());
  transcript.Clear();
  // With no reason given, the error type alone brings the standard failure text.
  failed.Matter.clear();
  failed.FromType = kFromTypeError;
  transcript.AddMediaItem(failed);
  EXPECT_EQ(QStringToAnsi(Plain(transcript)), "[附件消息]附件传输失败!\n");
  // A stored file gets a finished tile of its own, kept by the transfers for
  // its record; no size text beside a tile.
  transcript.Clear();
  auto stored = Media(2, kMediaAttachment);
  // 1536 / 1024 = 1.5, written as "1.500k" where a size is shown.
  stored.DataSize = 1536;
  stored.FileName = "/tmp/报告.doc";
  transcript.AddMediaItem(stored);
  ASSERT_EQ(transfers.tiles.size(), 1u);
  auto* tile = static_cast<FakeTile*>(transfers.tiles[0].second);
  EXPECT_EQ(tile->complete, 1);
  EXPECT_EQ(tile->length, 1536);
  EXPECT_EQ(tile->repaints, 1);
  EXPECT_EQ(transfers.windows[0], nullptr);  // it takes no notices
  EXPECT_EQ(LinkTexts(transcript), (std::vector<std::string>{"打开", "打开目录"}));
  EXPECT_EQ(Find(transcript, "(1.500k)"), -1);
  transcript.Clear();
  stored.FileName.clear();
  stored.ID = 3;
  // A new pair, as the tile made above stays registered under message 1002 and would be found
  // again. With no file name either, no tile is made and the size is written out.
  stored.MessageID = 2000;
  transcript.AddMediaItem(stored);
  EXPECT_NE(Find(transcript, "[附件消息](1.500k)"), -1);
  // The control missing: a warning and the text in its place.
  transcript.Clear();
  Stats().failTileCreate = true;
  stored.FileName = "/tmp/x";
  // Again a pair without a tile, and a file name, so that the transcript tries to create one and
  // meets the failure.
  stored.MessageID = 2001;
  transcript.AddMediaItem(stored);
  Stats().failTileCreate = false;
  // One box in all: the failed transfers above are told in the transcript text only.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "缺少显示附件的控件");
  EXPECT_NE(Find(transcript, "[附件消息]"), -1);
  // Other sub-types and unknown records change nothing.
  const QString before = Plain(transcript);
  transcript.AddMediaItem(Media(9, 7));
  transcript.UpdateMediaItem(Media(99, kMediaVoice));
  EXPECT_EQ(Plain(transcript), before);
}

TEST_F(MediaItemTest, HistoryLinkSeparatorAndDoubleClicks) {
  transcript.AddHistoryLink();
  ASSERT_EQ(transcript.Links().size(), 1u);
  // The history link belongs to no record, which the id -1 marks.
  EXPECT_EQ(transcript.Links()[0].id, -1);
  EXPECT_EQ(transcript.Links()[0].command, kLinkHistory);
  EXPECT_TRUE(transcript.Items().empty());
  transcript.AddSeparator();
  transcript.AddItem(Chat(5, "hello"));
  transcript.DoubleClickAt(0);  // the history line is not an item
  EXPECT_TRUE(parent.notes.empty());
  transcript.DoubleClickAt(transcript.Items()[0].start + 1);
  ASSERT_EQ(parent.notes.size(), 1u);
  // The parent is told the id of the record double-clicked.
  EXPECT_EQ(parent.notes[0].lParam, LPARAM(5));
}

TEST_F(MediaItemTest, ContextMenuOnlyInTheInputBox) {
  EditMenuState st{};
  EXPECT_FALSE(transcript.ContextMenuStates(&st));
  input.ReplaceSel("abc", 0);
  ASSERT_TRUE(input.ContextMenuStates(&st));
  EXPECT_FALSE(st.cut);
  EXPECT_FALSE(st.copy);
  EXPECT_FALSE(st.clear);
  EXPECT_TRUE(st.undo);
  EXPECT_TRUE(st.selectAll);
  input.SetSel(0, 2);
  ASSERT_TRUE(input.ContextMenuStates(&st));
  EXPECT_TRUE(st.cut && st.copy && st.clear);
  // The menu opens with those states and its command comes back.
  std::vector<UINT> grayed;
  // The handler stands in for the user: it notes which commands are grayed and returns the one
  // chosen.
  SetPopupMenuHandler([&](const PopupMenuRequest& r) {
    for (UINT id : {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_CLEAR})
      if (r.menu->GetMenuState(id, MF_BYCOMMAND) & MF_GRAYED) grayed.push_back(id);
    return ID_EDIT_SELECT_ALL_TEXT;
  });
  // An empty selection, since the one left from above would enable cut, copy and clear.
  input.SetSel(1, 1);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  QApplication::sendEvent(input.Editor()->viewport(), &menu);
  // Taken out before the test ends, because the handler refers to the local list of grayed
  // commands.
  SetPopupMenuHandler(nullptr);
  EXPECT_EQ(grayed.size(), 3u);
  int s = 0, e = 0;
  input.GetSel(s, e);
  // The command returned by the handler was carried out: all three characters of "abc" are
  // selected.
  EXPECT_EQ(e - s, 3);
}

TEST_F(MediaItemTest, RendersTranscriptAndPickerSamples) {
  FakeTransfers transfers;
  // Tells the transcript which senders are the user, by the name part of the address.
  host.isOwnSender = [](const CJabberID& j) { return j.User() == "10001"; };
  transcript.SetOptions(1, 1);
  transcript.MoveWindow(0, 0, 460, 540);
  transcript.AddHistoryLink();
  // The codes come from the loaded table, so they match whatever shortcuts it holds and turn into
  // pictures.
  std::string hello = std::string("你好！") + ChatEmoticons().GetShortcut(0) + " 周末一起去爬山吗？" + ChatEmoticons().GetShortcut(15);
  transcript.AddItem(Chat(1, hello.c_str()));
  std::string answer = std::string("好啊") + ChatEmoticons().GetShortcut(18) + "，路线在这里 http://zavi.example/route";
  transcript.AddItem(Chat(2, answer.c_str(), kRecordFlagOwn));
  auto voice = Media(3, kMediaVoice);
  voice.DataSize = 2100;
  transcript.AddMediaItem(voice);
  auto* tile = new FakeTile;
  tile->name = u"/home/me/山顶合影.jpg";
  auto file = Media(4, kMediaAttachment);
  file.Message = "山顶合影.jpg";
  transfers.AddAttachment(uint32_t(file.SessionID), file.MessageID, tile, nullptr, 0);
  tile->Release();
  transcript.AddMediaItem(file);
  transcript.AddSeparator();
  parent.MoveWindow(0, 0, 460, 540);
  parent.ShowWindow(SW_SHOW);
  const QImage shot = transcript.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromUtf8((SampleDir() + "/chat-transcript.png").c_str())));

  BrowSelector picker(&ChatEmoticons());
  POINT at{0, 0};
  ASSERT_TRUE(picker.Create(&at, &parent));
  picker.ShowWindow(SW_SHOW);
  (void)picker.grab();  // the first painting counts the cells
  const RECT c = picker.Grid().Cell(3);
  picker.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.left + 2, c.top + 2));
  const QImage pick = picker.grab().toImage();
  EXPECT_EQ(pick.width(), picker.Grid().Width());
  // The title "表情" stands inside the skin's band, clear of its bottom line.
  int bandLine = -1, inkBottom = -1;
  // Scans the top 28 rows downwards, so each variable ends at the lowest row that matched: a
  // non-white pixel in the middle column, away from the title, for the band's line, and a dark one
  // in columns 6 to 39 for the title.
  for (int y = 0; y < 28; ++y) {
    if (pick.pixel(pick.width() / 2, y) != qRgb(255, 255, 255)) bandLine = y;
    for (int x = 6; x < 40; ++x)
      if (qGray(pick.pixel(x, y)) < 110) inkBottom = y;
  }
  ASSERT_GT(bandLine, 0) << "the band's bottom line";
  ASSERT_GT(inkBottom, 0) << "the title";
  // Leaves at least one free row between them: with the title's last row at 20, the line may be at
  // 22 but not at 21.
  EXPECT_LE(inkBottom + 2, bandLine) << "the title sits on the band's edge";
  EXPECT_TRUE(pick.save(QString::fromUtf8((SampleDir() + "/chat-emoticon-picker.png").c_str())));
  // Escape hides it (and it alone), and so does a press outside it.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the transcript, not to the picker, so the picker must notice it while another
  // widget receives it.
  QApplication::sendEvent(&transcript, &escape);
  EXPECT_FALSE(picker.IsWindowVisible());
  // Shown again, or the check after the press would find it hidden by Escape already.
  picker.ShowWindow(SW_SHOW);
  CRect box;
  picker.GetWindowRect(&box);
  // GetWindowRect gives screen coordinates, so the press needs this point as its global position
  // and a mapped one for the transcript.
  const QPointF outside(box.right + 30, box.bottom + 30);
  QMouseEvent press(QEvent::MouseButtonPress, transcript.mapFromGlobal(outside), outside, Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&transcript, &press);
  EXPECT_FALSE(picker.IsWindowVisible());
}

}  // namespace
