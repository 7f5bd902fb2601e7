// A roster of 10,000 contacts: the download answer parsed into the store
// (beside iksemel's bare parse of the same answer), saved to roster.db and
// loaded again. Each step reports its time per contact ("per_contact").
// Beside them, the memory the store holds per contact.

#include <benchmark/benchmark.h>
#include <iksemel.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPClient.h"
#include "bench/support/QuietChannel.h"

namespace {

constexpr int kContacts = 10000;

// The answer to the roster download as the service sends it.
const std::string& Answer() {
  static const std::string text = [] {
    static const char* const kGroups[] = {"\xE5\xA5\xBD\xE5\x8F\x8B", "\xE5\x90\x8C\xE4\xBA\x8B",
                                          "\xE5\xAE\xB6\xE4\xBA\xBA", "MSN/x", ""};
    std::string s = "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster' version='7'>";
    for (int i = 0; i < kContacts; ++i) {
      s += "<item jid='" + std::to_string(20000001 + i) + "@mur' name='\xE8\x81\x94\xE7\xB3\xBB" +
           std::to_string(i) + " &amp; co' subscription='" + (i % 10 ? "both" : "to") + "'";
      const char* group = kGroups[i % 5];
      s += *group ? std::string("><group>") + group + "</group></item>" : std::string("/>");
    }
    return s + "</query></iq>";
  }();
  return text;
}

// Gateways answer logged in, so their contacts count too.
struct BenchChannel : benchsupport::QuietChannel {
  BenchChannel() {
    id = 1;
    otherIM = eLoggedIn;
  }
};

class BenchRoster : public XMPPRoster {
 public:
  using XMPPRoster::XMPPRoster;
  using XMPPRoster::LoadDB2Roster;
  using XMPPRoster::SaveRoster2DB;
};

class BenchClient : public CXMPPClient {
 public:
  explicit BenchClient(const char* user) : roster(&channel) {
    channel.user = user;
    SetChannel(&channel);
    SetStanzaTargets(&m_community, &m_chatRoom, &roster);
  }
  BenchChannel channel;
  BenchRoster roster;
};

// A data folder for the run, removed at the end.
struct Folder {
  Folder() {
    char tmpl[] = "/tmp/murmora-roster-bench-XXXXXX";
    path = mkdtemp(tmpl);
    CreateDirectories(path + "/10001");
  }
  ~Folder() {
    ::unlink((path + "/10001/roster.db").c_str());
    ::rmdir((path + "/10001").c_str());
    ::rmdir(path.c_str());
  }
  std::string path;
};

Folder& Data() {
  static Folder folder;
  return folder;
}

void PerContact(benchmark::State& state) {
  state.counters["per_contact"] = benchmark::Counter(
      kContacts, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// iksemel's DOM parse of the answer, nothing else.
void BM_IksemelBareParse(benchmark::State& state) {
  const std::string& text = Answer();
  for (auto _ : state) {
    int err = 0;
    iks* node = iks_tree(text.c_str(), text.size(), &err);
    benchmark::DoNotOptimize(node);
    iks_delete(node);
  }
  PerContact(state);
}
BENCHMARK(BM_IksemelBareParse)->Unit(benchmark::kMillisecond);

// One download: the store opened on the data folder, then the answer parsed
// and handed to CXMPPClient::Parse.
void Download(BenchClient& client) {
  const std::string& text = Answer();
  client.roster.DownloadRoster(Data().path.c_str());
  int err = 0;
  client.Parse(iks_tree(text.c_str(), text.size(), &err));
}

// Downloads again and again as the given user.
void DownloadLoop(benchmark::State& state, const char* user) {
  BenchClient client(user);
  for (auto _ : state) {
    Download(client);
    if (client.roster.GetSize() != kContacts) state.SkipWithError("roster incomplete");
  }
  PerContact(state);
}

// The download end to end: the same parse, then CXMPPClient::Parse filling
// the store. A user that is not a number has no cache file, so nothing is
// written here.
void BM_RosterDownload(benchmark::State& state) { DownloadLoop(state, "bench"); }
BENCHMARK(BM_RosterDownload)->Unit(benchmark::kMillisecond);

// What the store keeps of the downloaded roster: the size of a roster item
// and the heap in use that the store holds per contact once the answer has
// been handled (and its tree freed), also for 5,000 contacts. The time only
// says how long it took.
void BM_RosterHeldMemory(benchmark::State& state) {
  double perContact = 0;
  for (auto _ : state) {
    BenchClient client("bench");
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    Download(client);
    const size_t after = mallinfo2().uordblks;
    if (client.roster.GetSize() != kContacts) state.SkipWithError("roster incomplete");
    perContact = (double(after) - double(before)) / kContacts;
  }
  state.counters["item_bytes"] = double(sizeof(XMPPRosterItem));
  state.counters["heap_per_contact"] = perContact;
  state.counters["heap_5000_contacts_kb"] = perContact * 5000 / 1024;
}
BENCHMARK(BM_RosterHeldMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same with the cache: the answer's items are saved to roster.db
// before the handler returns, as at a real login.
void BM_RosterDownloadAndSave(benchmark::State& state) { DownloadLoop(state, "10001"); }
BENCHMARK(BM_RosterDownloadAndSave)->Unit(benchmark::kMillisecond);

// roster.db written from the store.
void BM_RosterSave(benchmark::State& state) {
  BenchClient client("10001");
  Download(client);
  for (auto _ : state) {
    if (!client.roster.SaveRoster2DB(7)) state.SkipWithError("not saved");
  }
  PerContact(state);
}
BENCHMARK(BM_RosterSave)->Unit(benchmark::kMillisecond);

// roster.db read back into an emptied store (the "nothing changed" login).
void BM_RosterLoad(benchmark::State& state) {
  BenchClient client("10001");
  Download(client);
  client.roster.SaveRoster2DB(7);
  for (auto _ : state) {
    client.roster.Clear();
    if (!client.roster.LoadDB2Roster() || client.roster.GetSize() != kContacts)
      state.SkipWithError("not loaded");
  }
  PerContact(state);
}
BENCHMARK(BM_RosterLoad)->Unit(benchmark::kMillisecond);

// The login of an account whose roster is unchanged: the download reads
// the version of roster.db, the service answers that nothing changed, and
// the store is filled from the file.
void BM_RosterCachedLogin(benchmark::State& state) {
  BenchClient client("10001");
  Download(client);
  client.roster.SaveRoster2DB(7);
  const std::string empty = "<iq type='result' id='rosterinit'><query xmlns='jabber:iq:roster'/></iq>";
  for (auto _ : state) {
    client.roster.DownloadRoster(Data().path.c_str());
    int err = 0;
    client.Parse(iks_tree(empty.c_str(), empty.size(), &err));
    if (client.roster.GetSize() != kContacts) state.SkipWithError("not loaded");
  }
  PerContact(state);
}
BENCHMARK(BM_RosterCachedLogin)->Unit(benchmark::kMillisecond);

// A login's presences: 5,000 of them, each changing a stored value (the
// signature) of a contact, handed to CXMPPClient::Parse as fast as they
// come, with the real clock. The cache is written at most once a second, so
// "writes" stays at one per second of the run (plus none here at the end,
// which the log-off would add); compare the time with BM_RosterSave, one
// save of the same roster.
void BM_PresenceFlood(benchmark::State& state) {
  constexpr int kPresences = 5000;
  BenchClient client("10001");
  Download(client);
  std::vector<std::string> texts;
  for (int i = 0; i < kPresences; ++i)
    texts.push_back("<presence from='" + std::to_string(20000001 + i % kContacts) +
                    "@mur/win'><vCard><SIGN>s" + std::to_string(i) + "-" + "</SIGN></vCard></presence>");
  unsigned round = 0;
  double writes = 0;
  for (auto _ : state) {
    ++round;
    const unsigned before = client.roster.GetRosterCacheWrites();
    for (const std::string& t : texts) {
      std::string text = t;
      text.insert(text.find("</SIGN>"), std::to_string(round));
      int err = 0;
      client.Parse(iks_tree(text.c_str(), text.size(), &err));
    }
    writes += client.roster.GetRosterCacheWrites() - before;
  }
  state.counters["writes"] = writes / double(state.iterations());
  state.counters["presences"] = kPresences;
}
BENCHMARK(BM_PresenceFlood)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
