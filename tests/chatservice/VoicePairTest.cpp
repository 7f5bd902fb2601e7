// Voice messages that share a session and message id pair, through the real
// main window, its own chat window and the program's voice library, against
// the fake service and the fake transfer server on loopback: 小雅 and 阿明
// each send one with the pair (777, 1), and a voice message comes with the
// pair of a stored file offer. Each record keeps its own recording and its
// own size; nothing of one reaches another.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/program/MediaServices.h"
#include "app/session/Globals.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "platform/Path.h"
#include "tests/chatservice/ChatServiceWindow.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/mainwnd/ServiceSite.h"

using namespace mainwndtest;

namespace {

class VoicePair : public chatservicetest::ChatServiceWindow {
 protected:
  void SetUp() override {
    AllotTransfers(transfers.port());
    ChatServiceWindow::SetUp();
    TypeLogin("10001", "secret");
    ASSERT_TRUE(LoggedIn());
    ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
    // Received voice waits to be played: the fetches are what is watched.
    g_user_record.AutoPlay = 0;
  }

  // A voice notice ('a' announces, 'e' completes) as a sender's client
  // sends it.
  bool PushVoice(const std::string& from, char kind, uint32_t sessionId, uint16_t message,
                 const std::string& key) {
    const std::string url = "http://127.0.0.1:" + std::to_string(transfers.port()) + "/audio.dll?s=0";
    const std::string type = kind == 'a' ? "a" : "end";
    return site.xmpp.PushTo("10001", "<message from='" + from + "' to='10001@mur/win' type='chat'>" +
                                         (kind == 'a' ? std::string("<body>") + U8(u8"音频消息") + "</body>" : "") +
                                         "<x xmlns='jabber:x:oob'><url>" + url + "</url><desc type='" + type +
                                         "' server='0' session='" + std::to_string(sessionId) + "' message='" +
                                         std::to_string(message) + "' key='" + key + "' length='2000'/></x></message>");
  }

  // The media record of that sender and pair, once it is stored.
  bool RecordOf(const char* sender, int32_t sessionId, uint16_t message, int32_t subType, ViewMessageRecord* out) {
    std::vector<int> ids;
    session->MessageStore().FindBySessionMessage(sessionId, message, ids);
    for (int id : ids) {
      ViewMessageRecord r;
      if (session->MessageStore().GetMediaRecord(id, r) && r.SubType == subType && r.Sender == CJabberID(sender)) {
        *out = r;
        return true;
      }
    }
    return false;
  }
  // Waits until the sender's voice record of the pair has a size (its
  // fetch ended) and answers the record.
  ViewMessageRecord Fetched(const char* sender, int32_t sessionId, uint16_t message) {
    ViewMessageRecord r;
    EXPECT_TRUE(PumpUiUntil(
        [&] { return RecordOf(sender, sessionId, message, kMediaVoice, &r) && (r.DataSize > 0 || !r.Matter.empty()); },
        testsupport::kLongWaitMs))
        << sender;
    return r;
  }
  std::string VoiceBytes(const ViewMessageRecord& r) {
    std::ifstream in(NativePath(GetDataFolder() + "/10001/Media/" + r.FileName), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fakes::FakeTransferServer transfers;
};

}  // namespace

TEST_F(VoicePair, TwoSendersOfOnePairKeepTheirOwnRecordings) {
  const std::string xiaoya(14 * 100, '\x21'), aming(14 * 250, '\x43');
  // An earlier version's file of the pair, kept by its record.
  const std::string legacy(14 * 10, '\x65');
  ASSERT_TRUE(CreateDirectories(NativePath(GetDataFolder() + "/10001/Media")));
  {
    std::ofstream out(NativePath(VoiceFilePath("10001", 777, 1)), std::ios::binary);
    out << legacy;
  }

  // 小雅 sends one with the pair (777, 1).
  transfers.Put("voice", 777, 1, "1111111111111111", "", xiaoya);
  ASSERT_TRUE(PushVoice("10002@mur/win", 'a', 777, 1, "1111111111111111"));
  ASSERT_TRUE(PushVoice("10002@mur/win", 'e', 777, 1, "1111111111111111"));
  const ViewMessageRecord first = Fetched("10002@mur/win", 777, 1);
  EXPECT_EQ(first.DataSize, int32_t(xiaoya.size()));
  EXPECT_EQ(first.Matter, "");
  EXPECT_EQ(VoiceBytes(first), xiaoya);

  // 阿明 sends one with the same pair; the audio server now holds his.
  transfers.Put("voice", 777, 1, "2222222222222222", "", aming);
  ASSERT_TRUE(PushVoice("10003@mur/win", 'a', 777, 1, "2222222222222222"));
  ViewMessageRecord announced;
  ASSERT_TRUE(PumpUiUntil([&] { return RecordOf("10003@mur/win", 777, 1, kMediaVoice, &announced); },
                          testsupport::kLongWaitMs));
  // The voice library starts again between the announcement and the
  // completion (as at a new login): the record still names its file.
  shell::StopMediaLibraries();
  shell::StartMediaLibraries(session.get(), "10001");
  ASSERT_TRUE(PushVoice("10003@mur/win", 'e', 777, 1, "2222222222222222"));
  const ViewMessageRecord second = Fetched("10003@mur/win", 777, 1);
  EXPECT_EQ(second.FileName, announced.FileName);
  EXPECT_EQ(second.DataSize, int32_t(aming.size()));
  EXPECT_EQ(VoiceBytes(second), aming);

  // 小雅's record still holds her recording and its size.
  ASSERT_NE(first.FileName, second.FileName);
  ViewMessageRecord again;
  ASSERT_TRUE(RecordOf("10002@mur/win", 777, 1, kMediaVoice, &again));
  EXPECT_EQ(again.DataSize, int32_t(xiaoya.size()));
  EXPECT_EQ(again.FileName, first.FileName);
  EXPECT_EQ(VoiceBytes(again), xiaoya);
  // A completion notice sent again by 小雅 fetches nothing over hers.
  ASSERT_TRUE(PushVoice("10002@mur/win", 'e', 777, 1, "2222222222222222"));
  ASSERT_TRUE(PushVoice("10002@mur/win", 'a', 777, 9, "5555555555555555"));  // handled after it
  ViewMessageRecord later;
  ASSERT_TRUE(PumpUiUntil([&] { return RecordOf("10002@mur/win", 777, 9, kMediaVoice, &later); },
                          testsupport::kLongWaitMs));
  EXPECT_EQ(transfers.http().RequestCount(), 2u);  // the two fetches above, no other
  EXPECT_EQ(VoiceBytes(again), xiaoya);
  // The earlier version's file is as it was.
  std::ifstream in(NativePath(VoiceFilePath("10001", 777, 1)), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), legacy);
}

TEST_F(VoicePair, AVoiceMessageWithAFileOffersPairLeavesTheFileRecordAlone) {
  // 小雅 offers a file of 100 bytes with the pair (778, 2).
  const std::string url = "http://127.0.0.1:" + std::to_string(transfers.port()) + "/content.dll?s=0";
  ASSERT_TRUE(site.xmpp.PushTo(
      "10001", std::string("<message from='10002@mur/win' to='10001@mur/win' type='chat'><body>") +
                   U8(u8"给你一个文件") + "</body><x xmlns='jabber:x:oob'><url>" + url +
                   "</url><desc type='c' server='0' session='778' message='2' key='3333333333333333' "
                   "length='100'/></x></message>"));
  ViewMessageRecord offer;
  ASSERT_TRUE(PumpUiUntil([&] { return RecordOf("10002@mur/win", 778, 2, kMediaAttachment, &offer); },
                          testsupport::kLongWaitMs));
  EXPECT_EQ(offer.DataSize, 100);

  // 阿明's voice message of 6 KiB comes with the same pair.
  const std::string voice(14 * 450, '\x43');
  transfers.Put("voice", 778, 2, "4444444444444444", "", voice);
  ASSERT_TRUE(PushVoice("10003@mur/win", 'a', 778, 2, "4444444444444444"));
  ASSERT_TRUE(PushVoice("10003@mur/win", 'e', 778, 2, "4444444444444444"));
  const ViewMessageRecord fetched = Fetched("10003@mur/win", 778, 2);
  EXPECT_EQ(fetched.DataSize, int32_t(voice.size()));
  ASSERT_TRUE(RecordOf("10002@mur/win", 778, 2, kMediaAttachment, &offer));
  EXPECT_EQ(offer.DataSize, 100);
  EXPECT_EQ(offer.Matter, "");
  // In record.db as well.
  CRecordDB db;
  ASSERT_TRUE(db.Open("10001", nullptr));
  ViewMessageRecord stored;
  ASSERT_TRUE(db.GetMediaRecord(offer.ID, stored));
  EXPECT_EQ(stored.DataSize, 100);
  ASSERT_TRUE(db.GetMediaRecord(fetched.ID, stored));
  EXPECT_EQ(stored.FileName, fetched.FileName);
}
