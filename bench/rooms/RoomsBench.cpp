// A room's members at size: 50 and 500 members join a room (their presences
// parsed into the room store and handed on), then each member's presence
// comes again with a changed role; once into the member list alone and once
// into a room window's view. Ten times the members should cost about ten
// times as much.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "app/chat/MessageView.h"
#include "app/contacts/rooms/ChatRoomMemberList.h"
#include "app/contacts/rooms/RoomViewPane.h"
#include "app/ui/Skin.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/UiText.h"
#include "xmpp/XMPPChannel.h"
#include "xmpp/XMPPChatRoom.h"
#include "xmpp/XMPPClient.h"
#include "bench/support/QuietChannel.h"

namespace {

// Used bare as the room's address and, with a slash and a nick appended, as a member's address.
// The presences, EnterRoom and the view's peer are built from this one string, so they name the
// same room.
const char* const kRoom = "talk@conference.mur";

using benchsupport::QuietChannel;

// Fills the roster slot of the stanza routing without storing anything, so the runs carry no
// roster work.
struct NoRoster : RosterStanzaTarget {
  int IqHandlers(NodeHeader&) override { return 1; }
  int PresenceHandlers(NodeHeader&) override { return 1; }
  int S10NHandlers(NodeHeader&) override { return 1; }
  int MessageHandlers(NodeHeader&) override { return 1; }
  int ErrorHandlers(NodeHeader&) override { return 1; }
};

// The client's stanza routing in front of the bench's own room store.
class RoomParser : public CXMPPClient {
 public:
  RoomParser(XMPPChatRoom* rooms, RosterStanzaTarget* roster) { SetStanzaTargets(&m_community, rooms, roster); }
};

// Where the room store's member events go.
struct Sink : XMPPChatRoomListener {
  // Empty until a benchmark assigns it. EnterRoom already runs in Room's constructor, before that,
  // and calling an empty std::function throws, hence the test in OnRoomMember.
  std::function<void(const char* nick, int icon, int image, int present)> member;
  void OnRoomList() override {}
  void OnRoomCreated(const char*) override {}
  void OnRoomMember(const char*, const char* nick, int icon, int image, int present) override {
    if (member) member(nick, icon, image, present);
  }
  void OnRoomError(const char*, const char*, const char*, int, const char*) override {}
  void OnRoomSetting(const char*, tag_RoomInfo*) override {}
  void OnRoomSettingSaved(const char*, int) override {}
  void OnForbidNick(const char*, const char*) override {}
  void OnForbidJID(const char*, const char*) override {}
  void OnForbidWord(const char*, const char*) override {}
};

// Member 0 is "Me", the owner. Of the others, those whose number ends in 1 are admins: i = 21
// gives member21, admin, icon 1, jid 20021@mur. So 50 members include 5 admins, and 500 include
// 50.
std::string Presence(int i, const char* role) {
  const char* affiliation = i == 0 ? "owner" : i % 10 == 1 ? "admin" : "none";
  return std::string("<presence from='") + kRoom + "/" + (i == 0 ? "Me" : "member" + std::to_string(i)) +
         "'><vcard><icon>" + std::to_string(i % 20) +
         "</icon></vcard><x xmlns='http://jabber.org/protocol/muc#user'><item affiliation='" + affiliation +
         "' role='" + role + "' jid='" + std::to_string(20000 + i) + "@mur'/></x></presence>";
}

// The presences of one run, parsed ahead: every member joins, then comes
// again as a moderator.
std::vector<std::string> Script(int members) {
  // The joins come first as a block, so each role change meets a full room. 50 members make 100
  // presences.
  std::vector<std::string> out;
  for (int i = 0; i < members; ++i) out.push_back(Presence(i, "participant"));
  for (int i = 0; i < members; ++i) out.push_back(Presence(i, "moderator"));
  return out;
}

// Members are built in declaration order, so the channel exists before the store that takes its
// address, and the store and roster before the parser. The room is entered as "Me", the nick
// Presence gives member 0, before any presence is parsed.
class Room {
 public:
  Room() : rooms_(&channel_), parser_(&rooms_, &roster_) {
    rooms_.SetListener(&sink_);
    rooms_.EnterRoom(kRoom, "", 1, "Me");
  }
  XMPPChatRoom& Store() { return rooms_; }
  Sink& Events() { return sink_; }
  // The XML text becomes a tree here, inside the timed loop, so both benchmarks include that
  // parsing cost.
  void Run(const std::vector<std::string>& script) {
    for (const std::string& xml : script) {
      int err = 0;
      parser_.Parse(iks_tree(xml.c_str(), xml.size(), &err));
    }
  }

 private:
  QuietChannel channel_;
  XMPPChatRoom rooms_;
  NoRoster roster_;
  RoomParser parser_;
  Sink sink_;
};

// Built on the first call, which has to come after main has set up QApplication and the UI
// runtime. The window is never deleted and serves as parent in both benchmarks.
CWnd& Host() {
  static CWnd* host = [] {
    auto* w = new CWnd;
    w->Create("", WS_POPUP, CRect(0, 0, 600, 450), nullptr, 0);
    return w;
  }();
  return *host;
}

// Loaded once, on first use. The skin path depends on the application folder, so main sets that
// before running the benchmarks.
CIconMap& Icons() {
  static CIconMap* icons = [] {
    auto* m = new CIconMap;
    m->Load(SkinFilePath("FunctionVessel\\Userlist\\Userlist.txt"));
    return m;
  }();
  return *icons;
}

void BM_MemberListJoinAndUpdate(benchmark::State& state) {
  const std::vector<std::string> script = Script(int(state.range(0)));
  const CJabberID own((std::string(kRoom) + "/Me").c_str());
  const CJabberID room(kRoom);
  for (auto _ : state) {
    // A new store and list each iteration, so the first half of the script really is joins again
    // and not updates of members left from the last pass.
    Room r;
    CChatRoomMemberList list(&Icons(), &r.Store());
    list.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 155, 400), &Host(), 1);
    list.Init();
    // Holds list by reference, and list is destroyed before r, so no stanza may be parsed once
    // list is gone.
    r.Events().member = [&](const char* nick, int icon, int image, int present) {
      if (present) list.MemberJoined(own, nick, icon, image);
      else list.MemberLeft(room, nick);
    };
    r.Run(script);
    benchmark::DoNotOptimize(list.GetCount());
    list.DestroyWindow();
  }
  // Counts members, not presences: at 50 members an iteration handles 100 presences but reports 50
  // items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemberListJoinAndUpdate)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_RoomViewJoinAndUpdate(benchmark::State& state) {
  const std::vector<std::string> script = Script(int(state.range(0)));
  for (auto _ : state) {
    Room r;
    // Installed before the view is created, and replaced each iteration because it refers to this
    // iteration's Room.
    neighbours::SetRoomViewPaneFactory([&r] {
      rooms::ViewBinding b;
      b.store = &r.Store();
      b.icons = &Icons();
      return std::unique_ptr<IRoomViewPane>(new rooms::RoomViewPane(b));
    });
    CMessageView view;
    view.Create(3, -1, -1, CRect(0, 0, 600, 450), &Host());
    view.SetPeer(CJabberID((std::string(kRoom) + "/Me").c_str()));
    r.Events().member = [&](const char* nick, int icon, int image, int present) {
      if (present) view.AddRoomMember(nick, icon, image);
      else view.RemoveRoomMember(nick);
    };
    r.Run(script);
    benchmark::DoNotOptimize(view.RoomPane());
    view.DestroyWindow();
  }
  // The last factory still refers to a Room that has gone out of scope, so it is removed before
  // anything else could ask for a pane.
  neighbours::SetRoomViewPaneFactory(nullptr);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RoomViewJoinAndUpdate)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform name while QApplication is constructed, so it must be set first;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitUiRuntime();
  SetAppFolder(AnsiPathFromNative(UI_SKIN_DIR));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ShutdownUiRuntime();
  return 0;
}
