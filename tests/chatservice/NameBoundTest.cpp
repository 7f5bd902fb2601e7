// Names of a megabyte through the real main window and its chat window
// against the fake service: a roster push, a room member's nickname (the
// resource of his address) and a presence vCard's NICKNAME. The message
// that follows is stored with the sender's name within the bound of names,
// the transcript's sender line and the window's title are bounded, and the
// address to reply to stays whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QPointer>
#include <string>

#include "app/contacts/rooms/ChatRoomDlg.h"
#include "app/session/Neighbours.h"
#include "app/store/RecordDB.h"
#include "app/store/StorePaths.h"
#include "core/NameBound.h"
#include "core/Text.h"
#include "tests/chatservice/ChatServiceWindow.h"

using namespace mainwndtest;

namespace {

constexpr size_t kMegabyte = 1 << 20;

// A name of a megabyte: one word, its first characters Chinese so that a cut
// could split a double-byte character (UTF-8 on the wire).
std::string MegabyteName(const char* head) { return std::string(U8(u8"长名")) + head + std::string(kMegabyte, 'n'); }
// A room member's nickname is the resource of his address, which the
// protocol bounds at 1,023 bytes: the longest nickname a member can have,
// still four times the bound of names.
std::string LongestNickname(const char* head) {
  const std::string start = std::string(U8(u8"长名")) + head;
  return start + std::string(1023 - start.size(), 'n');
}

struct StoredSender {
  bool found = false;
  long long nickChars = 0;  // SQLite counts the characters of a text
  std::string sender;       // the stored address, UTF-8
};

// The raw row of the newest record whose body is body: the name as stored,
// not as the store reads it back.
StoredSender StoredRow(Session& session, const std::string& utf8Body) {
  StoredSender out;
  // The stanzas handled so far are committed, and the session, which holds
  // record.db to itself, gives its connection back (the store opens it
  // again at its next use).
  PumpUiUntil([&] { return !session.MessageStore().InBatch(); }, 5000);
  CloseRecordDatabases();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(RecordDbPath("10001").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "select length(SenderNick), Sender from record where Message = ? order by ID desc", -1, &st,
                       nullptr);
    sqlite3_bind_text(st, 1, utf8Body.c_str(), int(utf8Body.size()), SQLITE_TRANSIENT);
    if (st && sqlite3_step(st) == SQLITE_ROW) {
      out.found = true;
      out.nickChars = sqlite3_column_int64(st, 0);
      out.sender = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

// The number of GBK characters of a text.
size_t Chars(const std::string& gbk) {
  size_t n = 0;
  for (size_t i = 0; i < gbk.size(); i += GbkHeadBytes(std::string_view(gbk).substr(i), 1)) ++n;
  return n;
}

class NameBound : public chatservicetest::ChatServiceWindow {
 protected:
  void SetUp() override {
    rooms::InstallRoomPanel(&g_xmpp_client);
    fakes::FakeXmppService::RoomSetup room;
    room.jid = "teahouse@conference.mur";
    room.name = U8(u8"茶馆");
    site.xmpp.AddRoom(room);
    ChatServiceWindow::SetUp();
  }
  // The user enters the tea house; its window is open.
  void EnterTeahouse() {
    XMPPChatRoom& rooms = *g_xmpp_client.GetChatRoom();
    ASSERT_EQ(rooms.BrowseRooms(), 1);
    const CJabberID room("teahouse@conference.mur");
    ASSERT_TRUE(PumpUiUntil([&] { return rooms.Find(room) >= 0; }, testsupport::kLongWaitMs));
    ASSERT_EQ(rooms.EnterRoom("teahouse@conference.mur", "", 0, "me"), 1);
    ASSERT_TRUE(PumpUiUntil([&] { return session->WindowList()->Find(room, kRegistryChat, 1) != nullptr; },
                            testsupport::kLongWaitMs));
  }
};

TEST_F(NameBound, AMegabyteNameIsKeptShownAndStoredBoundedAndTheAddressStaysWhole) {
  BoxRecorder boxes;
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));

  enum How { kRosterPush, kRoomMember, kPresenceVcard };
  const struct {
    const char* why;
    How how;
    std::string address;  // the sender's full address, UTF-8
    std::string body;     // UTF-8
    std::string stored;   // the sender as record.db keeps him, UTF-8
  } cases[] = {
      {"a roster push with a name of a megabyte", kRosterPush, "10003@mur/win", U8(u8"推送的名字很长"), "10003@mur"},
      {"a room member with the longest nickname", kRoomMember,
       "teahouse@conference.mur/" + LongestNickname("member"), U8(u8"成员的名字很长"),
       "teahouse@conference.mur/" + LongestNickname("member")},
      {"a presence vCard with a NICKNAME of a megabyte", kPresenceVcard, "10002@mur/win", U8(u8"名片的名字很长"),
       "10002@mur"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const CJabberID address(Utf8ToAnsi(c.address).c_str());
    XMPPRoster& roster = *g_xmpp_client.GetRoster();
    switch (c.how) {
      case kRosterPush:
        ASSERT_TRUE(site.xmpp.PushTo("10001", "<iq type='set' id='push1'><query xmlns='jabber:iq:roster'>"
                                              "<item jid='10003@mur' subscription='both' name='" +
                                                  MegabyteName("roster") + "'><group>" + U8(u8"朋友") +
                                                  "</group></item></query></iq>"));
        ASSERT_TRUE(PumpUiUntil([&] { return roster.Find("10003@mur", 0) >= 0; }, testsupport::kLongWaitMs));
        break;
      case kRoomMember: {
        // The user is in the room; the member joins under his nickname.
        ASSERT_NO_FATAL_FAILURE(EnterTeahouse());
        XMPPChatRoom& rooms = *g_xmpp_client.GetChatRoom();
        const CJabberID room("teahouse@conference.mur");
        ASSERT_TRUE(site.xmpp.PushTo("10001", "<presence from='" + c.address +
                                                  "' to='10001@mur/win'><x xmlns='http://jabber.org/protocol/muc#user'>"
                                                  "<item affiliation='member' role='participant'/></x></presence>"));
        ASSERT_TRUE(PumpUiUntil([&] { return rooms.FindMember(rooms.Find(room), address.Resource().c_str()) >= 0; },
                                testsupport::kLongWaitMs));
        break;
      }
      case kPresenceVcard:
        ASSERT_TRUE(site.xmpp.PushTo("10001", "<presence from='10002@mur/win' to='10001@mur/win'>"
                                              "<vCard xmlns='vcard-temp'><NICKNAME>" +
                                                  MegabyteName("vcard") + "</NICKNAME></vCard></presence>"));
        ASSERT_TRUE(PumpUiUntil(
            [&] {
              const char* nick = roster.GetNick(roster.Find("10002@mur", 0));
              return nick && std::string(nick).starts_with("长名");
            },
            testsupport::kLongWaitMs));
        break;
    }
    // Every name the program keeps of the sender is within the bound.
    const std::string name = GetDisplayName(address);
    EXPECT_TRUE(name.starts_with("长名")) << name.substr(0, 40);
    EXPECT_LE(Chars(name), kNameMaxChars);
    if (c.how != kRoomMember) {
      const char* nick = roster.GetNick(roster.Find(address.Partial().c_str(), 0));
      ASSERT_NE(nick, nullptr);
      EXPECT_LE(Chars(nick), kNameMaxChars);
    }

    // The chat with the sender is open (with a member, the private chat as
    // the member list opens it); his message comes in there.
    IMessageView* opened =
        neighbours::CreateChatWindow(address, c.how == kRoomMember ? kViewPrivate : kViewSingle, -1, -1, nullptr);
    ASSERT_NE(opened, nullptr);
    auto* chat = static_cast<CMessageView*>(opened);
    if (c.how == kRoomMember) chat->SetPeer(g_jid);
    ::SendMessage(chat->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatShow, 0);
    ASSERT_TRUE(PumpUiUntil([&] { return chat->IsShown(); }, testsupport::kLongWaitMs));
    CMessageView* view = chat;
    ASSERT_TRUE(site.xmpp.PushTo("10001", "<message from='" + c.address + "' to='10001@mur/win' type='chat'><body>" +
                                              c.body + "</body></message>"));
    const std::string shownBody = Utf8ToAnsi(c.body);
    ASSERT_TRUE(PumpUiUntil([&] { return Text(*view).find(shownBody) != std::string::npos; }, testsupport::kLongWaitMs));

    // The sender line: the name within the bound and the colon, on one line
    // before the body.
    const std::string text = Text(*view);
    const size_t bodyAt = text.find(shownBody);
    const size_t lineStart = text.rfind('\n', bodyAt - 2);
    const std::string senderLine = text.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                                               bodyAt - 1 - (lineStart == std::string::npos ? 0 : lineStart + 1));
    EXPECT_NE(senderLine.find("长名"), std::string::npos) << senderLine.substr(0, 40);
    EXPECT_LE(Chars(senderLine), kNameMaxChars + 40) << "the sender line holds the whole name";
    EXPECT_LT(text.size(), 4096u);

    // The title of the chat with him: his name within the bound.
    auto* frame = CWnd::FromHandle(chat->GetFrame());
    ASSERT_NE(frame, nullptr);
    const std::string title = frame->GetWindowTextString();
    EXPECT_TRUE(title.starts_with("长名")) << title.substr(0, 40);
    EXPECT_LE(Chars(title), kNameMaxChars);

    // Stored within the bound; the address to answer is whole, in the
    // record and in the window.
    const StoredSender row = StoredRow(*session, c.body);
    ASSERT_TRUE(row.found);
    EXPECT_GT(row.nickChars, 0);
    EXPECT_LE(row.nickChars, static_cast<long long>(kNameMaxChars));
    EXPECT_EQ(row.sender.size(), c.stored.size());
    EXPECT_TRUE(row.sender == c.stored) << row.sender.substr(0, 60);
    EXPECT_EQ(chat->GetPeer().Full(), address.Full());

    const std::string picture = std::string("name-bound-") + (c.how == kRosterPush   ? "roster"
                                                             : c.how == kRoomMember ? "room-member"
                                                                                    : "vcard");
    SavePicture(*frame, picture);
    QPointer<QWidget> closing(frame);
    PostMessage(chat->GetFrame(), WM_CHAT_SHOW_REQUEST, kChatClose, 0);
    ASSERT_TRUE(PumpUiUntil([&] { return closing.isNull(); }, testsupport::kLongWaitMs));
  }
  for (const auto& b : boxes.boxes) ADD_FAILURE() << "box: " << b.text;
}

// A member whose nickname is a megabyte has an address no server can route:
// his presence and his message are not taken; the member after him is.
TEST_F(NameBound, AMemberWhoseAddressNoServerCanRouteIsNotHeard) {
  TypeLogin("10001", "secret");
  ASSERT_TRUE(LoggedIn());
  ASSERT_TRUE(site.xmpp.WaitForAvailable("10001"));
  ASSERT_NO_FATAL_FAILURE(EnterTeahouse());
  XMPPChatRoom& rooms = *g_xmpp_client.GetChatRoom();
  const CJabberID room("teahouse@conference.mur");
  auto* view = static_cast<CMessageView*>(session->WindowList()->Find(room, kRegistryChat, 1));
  ASSERT_NE(view, nullptr);
  const std::string unroutable = "teahouse@conference.mur/" + MegabyteName("member");
  const std::string next = "teahouse@conference.mur/" + std::string(U8(u8"小李"));
  for (const std::string& from : {unroutable, next}) {
    ASSERT_TRUE(site.xmpp.PushTo("10001", "<presence from='" + from +
                                              "' to='10001@mur/win'><x xmlns='http://jabber.org/protocol/muc#user'>"
                                              "<item affiliation='member' role='participant'/></x></presence>"));
    ASSERT_TRUE(site.xmpp.PushTo("10001", "<message from='" + from + "' to='10001@mur/win' type='chat'><body>" +
                                              (from == next ? std::string("after") : std::string("unheard")) +
                                              "</body></message>"));
  }
  // A member's private message waits for his private chat: it is kept, and
  // the room's window shows neither.
  ASSERT_TRUE(PumpUiUntil([&] { return StoredRow(*session, "after").found; }, testsupport::kLongWaitMs));
  EXPECT_EQ(Text(*view).find("after"), std::string::npos);
  EXPECT_EQ(Text(*view).find("unheard"), std::string::npos);
  EXPECT_GE(rooms.FindMember(rooms.Find(room), "小李"), 0);
  EXPECT_LT(rooms.FindMember(rooms.Find(room), CJabberID(Utf8ToAnsi(unroutable).c_str()).Resource().c_str()), 0);
  EXPECT_FALSE(StoredRow(*session, "unheard").found);
  EXPECT_TRUE(StoredRow(*session, "after").found);
}

}  // namespace
