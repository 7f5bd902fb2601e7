// The sender line of a transcript item with names of any length: a stored
// nickname from before names were bounded, a room member's name, a number
// of an address of any length. Each shows its first kNameMaxChars
// characters and an ellipsis; short ones show as they are.
#include <gtest/gtest.h>

#include <string>

#include "app/chat/TranscriptWriter.h"
#include "core/JabberID.h"
#include "core/NameBound.h"

namespace {

std::string HeaderOf(const ChatMessageRecord& r, TranscriptWriterContext cx) {
  TranscriptWriter w(cx);
  TranscriptRuns runs;
  w.AddItemHeader(runs, r);
  std::string out;
  for (const TranscriptRun& run : runs) out += run.text;
  return out;
}

TEST(TranscriptName, TheSenderLineShowsEveryNameWithinTheBound) {
  const std::string megabyte = "长名" + std::string(1 << 20, 'n');
  const std::string shown = BoundedName(megabyte) + "…";
  const struct {
    const char* why;
    std::string senderNick;
    std::string sender;
    bool showMur;
    std::string member;  // the room member's name the host gives
    std::string line;
  } cases[] = {
      {"short name and number", "小红", "10002@mur", true, "", "小红(10002)：\n"},
      {"a stored nickname of a megabyte", megabyte, "10002@mur", false, "", shown + "：\n"},
      {"a number of a megabyte", "小红", std::string(1 << 20, '9') + "@mur", true, "",
       "小红(" + std::string(kNameMaxChars, '9') + "…)：\n"},
      {"a room member: his nickname and his user name", megabyte, "teahouse@conference.mur/" + megabyte, true,
       megabyte, shown + "(" + shown + ")：\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ChatMessageRecord r;
    r.Type = kRecordTypeChat;
    r.Sender = CJabberID(c.sender.c_str());
    r.SenderNick = c.senderNick;
    TranscriptWriterContext cx;
    cx.showHeader = true;
    cx.showMur = c.showMur;
    const std::string member = c.member;
    cx.roomMemberName = [member](const CJabberID&) { return member; };
    EXPECT_EQ(HeaderOf(r, cx), c.line);
  }
}

}  // namespace
