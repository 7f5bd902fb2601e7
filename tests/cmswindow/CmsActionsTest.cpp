// The page actions: the parser and the runner, against recording doubles.
#include <gtest/gtest.h>

#include <fstream>

#include "app/cms/window/CmsActions.h"
#include "app/ui/WinTypes.h"
#include "tests/cmswindow/CmsWindowTestEnv.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using cmswtest::RecordingPeers;
using cmswtest::RecordingSession;
using cmswtest::U8;

// Page calls go into events and message boxes into boxes, so a test can compare either list
// exactly without the other getting in the way. Boxes are answered with IDOK at once, so no test
// waits for a user.
class RecordingSite : public CCmsActionSite {
 public:
  std::vector<std::string> events;
  std::vector<std::string> boxes;
  std::string file;  // native path ChoosePicture answers ("" cancels)
  void GoBack() override { events.push_back("back"); }
  void Refresh() override { events.push_back("refresh"); }
  void BrowseUrl(const std::string& a) override { events.push_back("browse " + a); }
  void OpenWebPage(const std::string& a) override { events.push_back("web " + a); }
  int MessageBox(const std::string& text, unsigned) override {
    boxes.push_back(text);
    return IDOK;
  }
  // An empty file plays the cancelled chooser: path is still overwritten, but the false result is
  // what tells the runner to stop.
  bool ChoosePicture(std::string& path) override {
    path = file;
    return !file.empty();
  }
  void ShowPageMenu(const std::string& group) override { events.push_back("menu " + group); }
};

// Run builds a new runner for each call over the same three doubles. Nothing can carry over inside
// a runner, while the recorded lists keep growing for the life of the struct, so later checks
// count earlier calls too.
struct Actions {
  RecordingSite site;
  RecordingSession session;
  RecordingPeers peers;
  void Run(const std::string& text) {
    CCmsActionRunner(&site, &session, &peers).Run(text.c_str());
  }
};

TEST(CmsActionText, ParsesNamesAndArguments) {
  CmsActionCall call;
  ASSERT_TRUE(ParseAction("NewMsg('12345')", call));
  EXPECT_EQ(call.name, "NewMsg");
  EXPECT_EQ(call.args[0], "12345");
  // The argument list has sixteen entries even though this text gives one.
  EXPECT_EQ(call.args.size(), 16u);
  // Either kind of quote is taken off and the blanks inside are kept. The nothing between two
  // commas still counts as an argument, so z lands at index 3, and "tail)" is dropped because the
  // list ended at the first ')'.
  ASSERT_TRUE(ParseAction("a(\" x \",'y',,z)tail)", call));
  EXPECT_EQ(call.args[0], " x ");
  EXPECT_EQ(call.args[2], "");
  EXPECT_EQ(call.args[3], "z");
  // Twenty arguments: the 16th keeps the rest with its commas.
  ASSERT_TRUE(ParseAction("f(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20)", call));
  EXPECT_EQ(call.args[14], "15");
  EXPECT_EQ(call.args[15], "16,17,18,19,20");
  // Arguments end at the first ')' after the '('.
  ASSERT_TRUE(ParseAction(")x(a)", call));
  // The search for the closing bracket starts after the '(', so a ')' in front of it is simply
  // part of the name.
  EXPECT_EQ(call.name, ")x");
  EXPECT_EQ(call.args[0], "a");
  // In turn: no bracket at all, an opening one never closed, a ')' that comes only before the '(',
  // and empty text.
  for (const char* bad : {"SendMsg", "Open(", "x)(", ""}) EXPECT_FALSE(ParseAction(bad, call)) << bad;
  EXPECT_FALSE(ParseAction(nullptr, call));
}

TEST(CmsActions, NavigationMenusAndRefusals) {
  Actions a;
  a.Run("prev()");
  // Action names match whatever their case; "photo()" further down relies on the same rule.
  a.Run("REFRESH()");
  a.Run("Open(http://zavi.example/x)");
  a.Run("Menu(x)");
  a.Run("NewBlog()");
  a.Run("Unknown(1)");
  EXPECT_EQ(a.site.events,
            (std::vector<std::string>{"back", "refresh", "web http://zavi.example/x", "menu x"}));
  // A new blog goes to the session rather than the site, which is why it is missing from the
  // events above.
  EXPECT_EQ(a.session.blogs, 1);
  a.Run("Map(1,2)");
  a.Run("SendMsg");
  a.Run("Open%s%s%n");  // page text is never a format
  // Exactly three boxes: Map is known but answered with a notice, and the two texts that do not
  // parse are quoted back. Unknown(1) parses but names no action, and it passes without a box.
  ASSERT_EQ(a.site.boxes.size(), 3u);
  EXPECT_EQ(a.site.boxes[0], "该版本不支持地图相关功能");
  EXPECT_EQ(a.site.boxes[1], "Invalid action: SendMsg");
  EXPECT_EQ(a.site.boxes[2], "Invalid action: Open%s%s%n");
  EXPECT_TRUE(a.peers.stored.empty());
}

TEST(CmsActions, ContactsAndChats) {
  Actions a;
  a.Run("NewMsg('12345')");
  // The second argument travels as Base64 of UTF-8 and comes out in the program's own ANSI text,
  // as the expected "你好" shows.
  a.Run("RosterAdd(\"20002\"," + fakes::Base64Encode(U8(u8"你好")) + ")");
  a.Run("RosterAdd(20003,)");
  // A bare number gets "@mur" added. The closing 0 on the chat entry means the contact was named
  // by the page and not picked by the user.
  EXPECT_EQ(a.peers.events, (std::vector<std::string>{"chat 12345@mur 0", "add 20002@mur|你好",
                                                       "add 20003@mur|"}));
}

TEST(CmsActions, MessagesAreStoredOnlyWhenLoggedIn) {
  Actions a;
  // SendMsg takes the text first and the recipient second; PostMsg below starts with the
  // recipient.
  a.Run("SendMsg(hello,12345)");
  ASSERT_EQ(a.peers.stored.size(), 1u);
  const ChatMessageRecord& r = a.peers.stored[0];
  // The sender keeps its resource as the session gives it, while the receiver is the bare address
  // made from the number.
  EXPECT_EQ(r.Sender.Full(), "10001@mur/Zavi");
  EXPECT_EQ(r.Receiver.Full(), "12345@mur");
  EXPECT_EQ(r.Message, "hello");
  EXPECT_EQ(r.Type, kRecordTypeChat);
  EXPECT_EQ(r.FromType, kFromTypeChat);
  EXPECT_EQ(r.Flag, kRecordFlagOwn);
  EXPECT_EQ(r.SubType, kChatSubTypeText);
  EXPECT_EQ(r.DataSize, 1);
  EXPECT_FALSE(r.SendDate.empty());
  EXPECT_TRUE(a.peers.sent.empty()) << "SendMsg stores only";

  // PostMsg with a user and a body: stored (decoded), not sent, then the
  // address to open.
  a.Run("PostMsg(12345,x," + fakes::Base64Encode(U8(u8"正文")) + ",page,,,next/page)");
  ASSERT_EQ(a.peers.stored.size(), 2u);
  EXPECT_EQ(a.peers.stored[1].Message, "正文");
  // The address to open is the seventh argument, hence the two empty ones after "page".
  EXPECT_EQ(a.site.events.back(), "browse next/page");

  // State 1 counts as logged out, against the double's default of 2. The picker is then set to
  // succeed, so only the login state can hold back the second call, and the count of stored
  // records stays at 2 from the steps above.
  a.session.murState = 1;
  a.Run("SendMsg(hello,12345)");
  a.peers.pickOk = true;
  a.peers.picked = {"1@mur/a"};
  a.Run("PostMsg(,," + fakes::Base64Encode("x") + ",p)");
  EXPECT_EQ(a.peers.stored.size(), 2u) << "logged out: nothing is stored or sent";
  EXPECT_TRUE(a.peers.sent.empty());
}

TEST(CmsActions, PostMsgThroughThePicker) {
  Actions a;
  // Cancelled picker: nothing.
  a.Run("PostMsg(,,body,page)");
  // With no recipient given the picker is asked for at most 20 contacts. It answers false here
  // because pickOk starts out false.
  EXPECT_EQ(a.peers.pickLimits, std::vector<int>{20});
  EXPECT_TRUE(a.peers.events.empty());
  EXPECT_TRUE(a.site.boxes.empty());

  // Several recipients with a body: sent to the first, the others as copies.
  a.peers.pickOk = true;
  a.peers.picked = {"20001@mur/pc", "20002@mur/pc", "20003@mur"};
  a.Run("PostMsg(,," + fakes::Base64Encode("hi") + ",cms/page)");
  ASSERT_EQ(a.peers.sent.size(), 1u);
  // The first contact loses its resource ("/pc") as the addressee, whereas the copies are listed
  // as picked and joined with ';'.
  EXPECT_EQ(a.peers.sent[0].to, "20001@mur");
  EXPECT_EQ(a.peers.sent[0].cc, "20002@mur/pc;20003@mur");
  EXPECT_EQ(a.peers.sent[0].page, "cms/page");
  EXPECT_EQ(a.peers.sent[0].body, "hi");
  // Three recipients make one message and one history record, and that record carries the page
  // address as its Key.
  ASSERT_EQ(a.peers.stored.size(), 1u);
  EXPECT_EQ(a.peers.stored[0].Key, "cms/page");
  EXPECT_EQ(a.site.boxes, std::vector<std::string>{"消息转发成功!"});

  // Without a body: one contact opens its chat, several a group window.
  a.Run("PostMsg(,,,p)");
  // The call just above still used the three earlier contacts and opened the group window; with a
  // single one the next call opens a chat, marked 1 for coming from the picker.
  a.peers.picked = {"20001@mur/pc"};
  a.Run("PostMsg(,,,p)");
  EXPECT_EQ(a.peers.events,
            (std::vector<std::string>{"group 20001@mur/pc;20002@mur/pc;20003@mur",
                                      "chat 20001@mur/pc 1"}));
}

// Sending comes before storing. A failed send therefore leaves both counts at 0, while a failed
// store leaves one message sent and no record; the box has to tell these two apart.
TEST(CmsActions, AForwardIsReportedAsDoneOnlyWhenSentAndStored) {
  struct Case {
    int murState;
    bool sendOk, storeOk;
    const char* box;
    // How many messages and records the doubles must hold afterwards.
    size_t sent, stored;
  } const cases[] = {
      {2, true, true, CCmsActionRunner::kForwarded, 1, 1},
      {1, true, true, CCmsActionRunner::kNotLoggedIn, 0, 0},
      // A message that did not go out is not written into the history as sent.
      {2, false, true, CCmsActionRunner::kNotSent, 0, 0},
      {2, true, false, CCmsActionRunner::kNotStored, 1, 0},
  };
  for (const Case& c : cases) {
    // Fresh doubles for each row, so the counts start at zero and a box left by one row cannot
    // satisfy the next.
    Actions a;
    a.session.murState = c.murState;
    a.peers.sendOk = c.sendOk;
    a.peers.storeOk = c.storeOk;
    a.peers.pickOk = true;
    a.peers.picked = {"20001@mur/pc"};
    a.Run("PostMsg(,," + fakes::Base64Encode("hi") + ",cms/page)");
    EXPECT_EQ(a.site.boxes, std::vector<std::string>{c.box}) << c.box;
    EXPECT_EQ(a.peers.sent.size(), c.sent) << c.box;
    EXPECT_EQ(a.peers.stored.size(), c.stored) << c.box;
  }
}

TEST(CmsActions, PhotosUpToTwoMegabytes) {
  testsupport::TempDir dir;
  Actions a;
  a.Run("Photo()");  // cancelled
  EXPECT_TRUE(a.session.portraits.empty());
  // The limit itself is allowed: 2 * 1024 * 1024 = 2097152 bytes are posted, and one byte more
  // gets the box instead.
  for (size_t size : {size_t(2097152), size_t(2097153)}) {
    a.site.file = dir.File("p" + std::to_string(size) + ".JPG");
    ASSERT_TRUE(testsupport::WriteFile(a.site.file, std::string(size, 'x')));
    a.Run("photo()");
  }
  ASSERT_EQ(a.session.portraits.size(), 1u);
  EXPECT_EQ(a.session.portraits[0].first, 2097152u);
  // The extension is passed without its dot and in the case of the file name.
  EXPECT_EQ(a.session.portraits[0].second, "JPG");
  EXPECT_EQ(a.site.boxes, std::vector<std::string>{"照片的大小不能超过2M"});
  // A chosen file that cannot be read posts nothing, so the count stays at 1.
  a.site.file = dir.File("missing.png");
  a.Run("Photo()");
  EXPECT_EQ(a.session.portraits.size(), 1u);
}

}  // namespace
