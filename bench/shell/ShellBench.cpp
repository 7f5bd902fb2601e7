// Look-ups made for every visible contact line at each paint: a contact's
// photo through the photo service over 10,000 cached photos, and a
// contact's display name over 10,000 roster items, each beside the bare
// look-up it wraps (the cache's length look-up, the roster's find).
#include <benchmark/benchmark.h>
#include <iksemel.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "app/session/Globals.h"
#include "app/session/Neighbours.h"
#include "app/session/PictureManage.h"
#include "app/session/ShellHelpers.h"
#include "app/ui/UiRuntime.h"
#include "app/ui/Wnd.h"
#include "platform/Path.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/support/TestSupport.h"
#include "xmpp/XMPPClient.h"

namespace {

// Both fixtures hold this many entries and every look-up index is taken modulo it, so it should
// share no factor with the step of 7919 used in the loops.
constexpr int kCount = 10000;

// Gives 100000 to 109999, so all names have six digits and every look-up builds a string of the
// same length.
std::string User(int i) { return std::to_string(100000 + i); }

class Offline : public PhotoSource {
 public:
  bool IsOnline() override { return false; }
  std::string PhotoUrl() override { return {}; }
  std::string SessionKey() override { return {}; }
};

// Writes one index to a temporary folder for the service and the bare cache alike. The folder and
// the source are declared first because members are destroyed in reverse order, and the service is
// given a pointer to the source.
struct Photos {
  Photos() {
    std::vector<PhotoCacheEntry> entries(kCount);
    for (int i = 0; i < kCount; ++i) {
      // The 48 and 3 must match the arguments of both timed look-ups, or these would ask for other
      // keys. Only the index is written; the .pic files it names are not created.
      entries[i].key = PhotoCache::MakeKey(User(i), 48, 3);
      entries[i].fileName = dir.path() + "/PicCache/" + User(i) + "_48.pic";
      entries[i].state = kPhotoDone;
      entries[i].length = 1000 + i;
    }
    CreateDirectories(dir.path() + "/PicCache");
    testsupport::WriteFile(dir.path() + "/PicCache/index.dat", PhotoCache::SerializeIndex(entries));
    service = std::make_unique<CPictureManage>(dir.path(), &source);
    bare = std::make_unique<PhotoCache>(dir.path());
    bare->LoadIndex();
  }
  testsupport::TempDir dir;
  Offline source;
  std::unique_ptr<CPictureManage> service;
  std::unique_ptr<PhotoCache> bare;
};

// Built on the first call, which each benchmark makes before its timed loop, then shared.
Photos& SharedPhotos() {
  static Photos photos;
  return photos;
}

void BM_GetPicture(benchmark::State& state) {
  Photos& p = SharedPhotos();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.service->GetPicture(User(i), 48, 3));
    // Walks 0, 7919, 5838, 3757 and so on: 7919 and 10000 have no common factor, so all entries
    // are visited before one repeats, and never in neighbouring order.
    i = (i + 7919) % kCount;
  }
}
BENCHMARK(BM_GetPicture);

void BM_PhotoCacheGetLength(benchmark::State& state) {
  Photos& p = SharedPhotos();
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(p.bare->GetLength(User(i), 48, 3));
    i = (i + 7919) % kCount;
  }
}
BENCHMARK(BM_PhotoCacheGetLength);

// The program's client with the contacts, and a main window.
struct Contacts {
  Contacts() {
    BuildShellGlobals();
    std::string xml = "<iq type='set'><query xmlns='jabber:iq:roster'>";
    for (int i = 0; i < kCount; ++i)
      xml += "<item jid='" + User(i) + "@mur' name='nick" + std::to_string(i) + "' subscription='both'/>";
    xml += "</query></iq>";
    client.Parse(iks_tree(xml.c_str(), 0, nullptr));
    window.Create("", WS_POPUP, CRect(0, 0, 40, 40), nullptr, 0);
    main.handle = window.m_hWnd;
  }
  CXMPPClient& client = g_xmpp_client;
  CWnd window;
  testsupport::RecordingMainWindow main;
};

Contacts& SharedContacts() {
  static Contacts* contacts = new Contacts;  // lives until exit
  return *contacts;
}

void BM_GetDisplayName(benchmark::State& state) {
  Contacts& c = SharedContacts();
  std::vector<CJabberID> jids;
  // Built ahead of the loop to keep parsing out of the timing.
  for (int i = 0; i < kCount; ++i) jids.emplace_back((User(i) + "@mur/pc").c_str());
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetDisplayName(jids[i], 16));
    i = (i + 7919) % kCount;
  }
}
BENCHMARK(BM_GetDisplayName);

void BM_RosterFind(benchmark::State& state) {
  Contacts& c = SharedContacts();
  std::vector<CJabberID> jids;
  for (int i = 0; i < kCount; ++i) jids.emplace_back((User(i) + "@mur/pc").c_str());
  XMPPRoster& roster = *c.client.GetRoster();
  int i = 0;
  for (auto _ : state) {
    // The roster was filled without the /pc these addresses carry, hence Partial(), whose cost is
    // part of the measured time.
    const int item = roster.Find(jids[i].Partial().c_str(), 0);
    benchmark::DoNotOptimize(roster.GetNick(item));
    i = (i + 7919) % kCount;
  }
}
BENCHMARK(BM_RosterFind);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform when constructed; a value already set
  // is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InitUiRuntime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  neighbours::SetMainWindow(nullptr);
  // Drops the service while the application and UI runtime still exist. If a filter skipped the
  // photo benchmarks, this call first builds the fixture.
  SharedPhotos().service.reset();
  ShutdownUiRuntime();
  return 0;
}
