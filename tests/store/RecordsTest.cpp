/*
 * Pins down the values that the store and its files depend on, using record objects in memory and
 * paths compared as text. A table first ties each constant to the literal number it must keep. The
 * later tests construct records, fill them through their default setters or copy them, and then
 * read the fields back. The two path tests share one rule: a default path is the folder handed in
 * plus a fixed tail. Each test builds its own objects, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "app/store/Records.h"

// The numbers are stored in record.db and come from the stanzas: existing
// histories and other clients read them, so a name never changes its number.
TEST(Records, TheStoredNumbersKeepTheirValues) {
  struct Case {
    const char* name;
    // value is the constant as compiled and stored is the literal it must equal. A failing row
    // therefore means that the constant moved, and changing the literal to match would only hide
    // that old rows are now read differently.
    int value, stored;
  } cases[] = {
      {"kRecordTypeChat", kRecordTypeChat, 1},       {"kRecordTypeMedia", kRecordTypeMedia, 2},
      {"kRecordTypeSystem", kRecordTypeSystem, 5},   {"kFromTypeNone", kFromTypeNone, 0},
      {"kFromTypeError", kFromTypeError, 1},         {"kFromTypeChat", kFromTypeChat, 2},
      {"kFromTypeRoom", kFromTypeRoom, 3},           {"kFromTypeHeadline", kFromTypeHeadline, 4},
      {"kRecordFlagOwn", kRecordFlagOwn, 1},         {"kRecordFlagNew", kRecordFlagNew, 2},
      {"kRecordFlagAutoPlay", kRecordFlagAutoPlay, 3}, {"kRecordFlagShown", kRecordFlagShown, 4},
      {"kChatSubTypeText", kChatSubTypeText, 1},     {"kSystemNoticeSubType", kSystemNoticeSubType, 5},
      {"kNoticeAddRequest", kNoticeAddRequest, 6},   {"kNoticeAllowed", kNoticeAllowed, 7},
      {"kNoticeRemoved", kNoticeRemoved, 8},         {"kNoticeInfo", kNoticeInfo, 10},
      {"kMediaVoice", kMediaVoice, 3},               {"kMediaAttachment", kMediaAttachment, 4},
      {"kTypeBitsChat", kTypeBitsChat, 2},           {"kTypeBitsMedia", kTypeBitsMedia, 4},
      {"kTypeBitsSystem", kTypeBitsSystem, 8},       {"kRegistryChat", kRegistryChat, 6},
      {"kRegistryService", kRegistryService, 8},
  };
  // EXPECT lets the loop go on after a mismatch, so one run names every constant that moved.
  for (const Case& c : cases) EXPECT_EQ(c.value, c.stored) << c.name;
  // Notices 7 to 10 keep their emoticon codes as text; every other body shows them.
  for (int subType = 0; subType <= 12; ++subType)
    EXPECT_EQ(BodyShowsEmoticons(subType), subType < 7 || subType > 10) << subType;
}

TEST(Records, FreshRecordsAreEmptyAndAssignmentCopiesEveryField) {
  // Nothing fills this record in, so the zeros must come from the type's own initialization; a
  // number left without it would hold an arbitrary value.
  ViewMessageRecord fresh;
  EXPECT_EQ(fresh.MessageID, 0);
  EXPECT_EQ(fresh.ID, 0);
  EXPECT_EQ(fresh.Lock, 0);
  EXPECT_EQ(fresh.SessionID, 0);
  EXPECT_TRUE(fresh.Host.empty());
  EXPECT_TRUE(fresh.Sender.IsEmpty());
  ChatMessageRecord chat;
  EXPECT_EQ(chat.Type, 0);
  EXPECT_EQ(chat.DataSize, 0);
  EXPECT_TRUE(chat.Message.empty());

  // The target is filled first, so the empty values checked below can only come from the
  // assignment. An assignment that skipped empty or zero fields would leave "files.example" or 7
  // standing.
  ViewMessageRecord target;
  target.Host = "files.example";
  target.FileName = "/tmp/a.bin";
  target.Sender = CJabberID("1@mur/x");
  target.MessageID = 7;
  target = fresh;
  EXPECT_TRUE(target.Host.empty());
  EXPECT_TRUE(target.FileName.empty());
  EXPECT_TRUE(target.Sender.IsEmpty());
  EXPECT_EQ(target.MessageID, 0);

  // A copy is independent of its source.
  ChatMessageRecord a;
  a.Message = "你好";
  ChatMessageRecord b = a;
  a.Message = "x";
  EXPECT_EQ(b.Message, "你好");
}

// The two contacts start with different numbers, and Face, Image, Sign and Description are set on
// the source alone. A field left out of the copy would therefore show the target's own value, for
// example an Image of -1 instead of 3.
TEST(Records, ContactCopyKeepsUnstoredFields) {
  ContactInfo from;
  from.SetDefaults("1001");
  from.Face = 5;
  from.Image = 3;
  from.Sign = "签名";
  from.Description = "<vCard/>";
  ContactInfo to;
  to.SetDefaults("2002");
  to = from;
  EXPECT_EQ(to.Number, "1001");
  EXPECT_EQ(to.Face, 5);
  EXPECT_EQ(to.Image, 3);
  EXPECT_EQ(to.Sign, "签名");
  EXPECT_EQ(to.Description, "<vCard/>");

  // The number is the only input here: the nick repeats it, and the other fields get fixed
  // starting values.
  ContactInfo d;
  d.SetDefaults("3003");
  EXPECT_EQ(d.Nick, "3003");
  EXPECT_EQ(d.Gender, 1);
  EXPECT_EQ(d.Age, 20);
  EXPECT_EQ(d.Province, 1);
  EXPECT_EQ(d.Searched, 1);
  EXPECT_EQ(d.Image, -1);
  EXPECT_EQ(d.PicKey, 0);
  EXPECT_EQ(d.Ignore, 0);
}

TEST(Records, UserRecordDefaults) {
  UserRecord r;
  // The first folder is the base of the three sounds, the second that of the folder for received
  // files; swapping the arguments would move all four paths.
  r.SetSettingDefaults("/opt/zavi", "/home/u/Documents");
  // ASSERT ends the test on a wrong size, because indexing a shorter vector below would read past
  // its end.
  ASSERT_EQ(r.AutoRevertContents.size(), 4u);
  EXPECT_EQ(r.AutoRevertContents[0], "正在会议中");
  EXPECT_EQ(r.AutoRevertContents[1], "我去吃饭了");
  EXPECT_EQ(r.AutoRevertContents[2], "接听电话中");
  EXPECT_EQ(r.AutoRevertContents[3], "一会儿回来");
  ASSERT_EQ(r.OtherAccounts.size(), 3u);
  EXPECT_EQ(r.OtherAccounts[0].Name, "MSN");
  EXPECT_EQ(r.OtherAccounts[1].Name, "yahoo");
  EXPECT_EQ(r.OtherAccounts[2].Name, "QQ");
  EXPECT_EQ(r.MsgPrompt, "/opt/zavi/Sound/default.WAV");
  EXPECT_EQ(r.SysMsgPrompt, "/opt/zavi/Sound/bubble.WAV");
  EXPECT_EQ(r.PresencePrompt, "/opt/zavi/Sound/click.WAV");
  EXPECT_EQ(r.FileSavePath, "/home/u/Documents/My Zavi Files");
  EXPECT_EQ(r.ValidateType, 1);
  EXPECT_EQ(r.AutoAwayMinute, 10);
  EXPECT_EQ(r.AutoLogin, 0);
  EXPECT_EQ(r.BlockStranger, 0);
}

TEST(Records, DefaultPathsKeepADoubleByteCharacterWhoseSecondByteIsABackslashCode) {
  // "乗" is 0x81 0x5C in GBK: its second byte is the code of '\\' and must
  // not become '/'.
  const std::string docs = "/home/u/\x81\x5C";
  // Both bytes of the character must come back as they went in. Replacing every 0x5C byte would
  // turn 0x81 0x5C into 0x81 0x2F and name a different folder.
  EXPECT_EQ(DefaultFileSavePath(docs), docs + "/My Zavi Files");
  EXPECT_EQ(DefaultMsgPrompt(docs), docs + "/Sound/default.WAV");
}
