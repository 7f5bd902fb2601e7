// Helpers of the chat-room tests: a listener that writes every call as one
// line of text, and a client whose Parse routes to a room store driven by a
// recording channel (the roster side only records what reaches it).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPClient.h"

namespace roomtest {

using xmpptest::U8;
using xmpptest::Xml;

struct RecordingRoomListener : XMPPChatRoomListener {
  std::vector<std::string> calls;
  std::vector<tag_RoomInfo> settings;

  void OnRoomList() override { calls.push_back("list"); }
  void OnRoomCreated(const char* room) override { calls.push_back(std::string("created ") + room); }
  void OnRoomMember(const char* room, const char* nick, int icon, int image, int present) override {
    calls.push_back(std::string("member ") + room + " " + nick + " " + std::to_string(icon) + " " +
                    std::to_string(image) + " " + std::to_string(present));
  }
  void OnRoomError(const char* room, const char* nick, const char* id, int code,
                   const char* text) override {
    calls.push_back(std::string("error ") + room + " " + nick + " " + (id ? id : "(null)") + " " +
                    std::to_string(code) + " " + text);
  }
  void OnRoomSetting(const char* room, tag_RoomInfo* info) override {
    calls.push_back(std::string("setting ") + room);
    settings.push_back(*info);
  }
  void OnRoomSettingSaved(const char* room, int ok) override {
    calls.push_back(std::string("saved ") + room + " " + std::to_string(ok));
  }
  void OnForbidNick(const char* room, const char* nick) override {
    calls.push_back(std::string("nick ") + room + " " + nick);
  }
  void OnForbidJID(const char* room, const char* jid) override {
    calls.push_back(std::string("jid ") + room + " " + jid);
  }
  void OnForbidWord(const char* room, const char* word) override {
    calls.push_back(std::string("word ") + room + " " + word);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
};

// What the room store passes on.
struct RosterRecorder : RosterStanzaTarget {
  std::vector<std::string> calls;
  int IqHandlers(NodeHeader&) override { calls.push_back("iq"); return 1; }
  int PresenceHandlers(NodeHeader&) override { calls.push_back("presence"); return 1; }
  int S10NHandlers(NodeHeader&) override { calls.push_back("s10n"); return 1; }
  int MessageHandlers(NodeHeader&) override { calls.push_back("message"); return 1; }
  int ErrorHandlers(NodeHeader&) override { calls.push_back("error"); return 1; }
};

// The facade's Parse in front of a room store of the test's own.
class RoomClient : public CXMPPClient {
 public:
  RoomClient(XMPPChatRoom* rooms, RosterStanzaTarget* roster) { SetStanzaTargets(&m_community, rooms, roster); }
  void Feed(const std::string& xml) { Parse(Xml(xml)); }
};

// A room store on a recording channel, with a listener and the parser.
class RoomFixture : public ::testing::Test {
 protected:
  RoomFixture() : rooms(&channel), client(&rooms, &roster) { rooms.SetListener(&listener); }

  void Feed(const std::string& xml) { client.Feed(xml); }
  std::string LastSent() const { return channel.sent.empty() ? std::string() : channel.sent.back(); }
  // Lists rooms through a browse answer from the chat-room domain.
  void List(const std::string& items) {
    Feed("<iq type='result' from='conference.mur' id='x'><query xmlns='jabber:iq:browse'>" + items +
         "</query></iq>");
  }
  // Enters room r as nick and lets the room confirm the own presence.
  void EnterConfirmed(const char* room, const char* nick) {
    ASSERT_EQ(rooms.EnterRoom(room, "", 3, nick), 1);
    Feed(std::string("<presence from='") + room + "/" + nick +
         "'><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='member' role='participant'/></x></presence>");
  }

  xmpptest::FakeChannel channel;
  XMPPChatRoom rooms;
  RosterRecorder roster;
  RoomClient client;
  RecordingRoomListener listener;
};

}  // namespace roomtest
