// The development service: the loopback fakes of the tests (allocation
// server, XMPP service, location service, transfer server for attachments
// and voice, content server with its community pages) run as one site with the demo
// world of DemoWorld.h, scripted users logged in as real clients, and a log
// of what the demo account's client sends and which content pages it asks
// for ("page community/home 200").
//
//   devservice::DevService site(config, [](const std::string& line) { ... });
//   site.Start(&error);            // listening, scripted users online
//   WriteProgramConfig(path, site.AllocTcpPort(), site.AllocHttpPort());
//   ...
//   site.Stop();                   // or the destructor
//
// With a state file (DevConfig::stateFile) it keeps the demo account as the
// user left it, what it delivered, its offers' counter and its ports across
// runs (DevState.h).
//
// Threads: the fakes' connection threads, one reader per scripted user, a
// worker that logs and reacts to the demo client's stanzas (the fake's
// observer only queues them, since it runs under the fake's lock), and the
// talking room's timer. Stop() ends and joins them all. The log function is
// called on the worker, and on the caller of PushFlood.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <iksemel.h>

#include "tests/fakes/alloc/FakeAllocator.h"
#include "tests/fakes/content/FakeContentServer.h"
#include "tests/fakes/nevaro/FakeNevaroService.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/fakes/xmpp/FakeXmppService.h"
#include "tools/devservice/DemoWorld.h"
#include "tools/devservice/DevConfig.h"
#include "tools/devservice/DevState.h"
#include "tools/devservice/ScriptedClient.h"

namespace devservice {

class DevService {
 public:
  using Log = std::function<void(const std::string& line)>;

  DevService(const DevConfig& config, Log log);
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  // Listens and logs the scripted users in (bounded waits); false with a
  // reason when a port cannot be had or a scripted user cannot log in.
  bool Start(std::string* error);
  void Stop();

  int AllocTcpPort() const { return alloc_->tcpPort(); }
  int AllocHttpPort() const { return alloc_->httpPort(); }
  int XmppPort() const { return xmpp_->Port(); }
  int NevaroPort() const { return nevaro_->port(); }
  int TransferPort() const { return transfer_->port(); }
  int ContentPort() const { return content_->port(); }
  const DemoWorld& world() const { return world_; }
  fakes::FakeXmppService& xmpp() { return *xmpp_; }
  fakes::FakeNevaroService& nevaro() { return *nevaro_; }

  // A flood at the demo account, to see what the program keeps of it:
  // count available presences from as many strangers (numbers from
  // 40000001, each with its nickname, signature and a photo number), then
  // count presences of the demo's contacts going off and on again in turn
  // (the generated contacts, else the peer). False when the demo account is
  // not logged in.
  bool PushFlood(int count);
  // A burst at the demo account: count chat messages from the scripted
  // contact in one write, each "你好, message N & a few more words". False
  // when the demo account is not logged in.
  bool PushBurst(int count);
  // Roster pushes at the demo account, as a service adding contacts in
  // bulk: one push of count new contacts (numbers from 50000001, group
  // "新朋友"), then count pushes of one new contact each (numbers from
  // 60000001), in one write. False when the demo account is not logged in.
  bool PushRoster(int count);
  // One roster push of count new contacts at the demo account, as a
  // service filing contacts in bulk: with ownGroups each in a group of its
  // own (numbers from 70000001, group "组N"), else all in the group
  // "大组" (numbers from 80000001); round shifts the numbers by round *
  // count, so that each round adds new contacts. False when the demo
  // account is not logged in.
  bool PushRosterGroups(int count, bool ownGroups, int round);

  // The greeting of the scripted user and its answer to a chat message.
  static std::string Greeting(const std::string& nick);
  static std::string Answer(const std::string& text);
  // 小雅's long letter, asked for with "发个长消息": kLongLetterChars
  // characters of Chinese and English text (UTF-8), ending with "（完）".
  static constexpr size_t kLongLetterChars = 5028;
  static std::string LongLetter();

 private:
  struct Event {
    std::string user, what;
    std::string line;  // a line to log as it stands (the content server's)
  };

  void Observe(const std::string& user, const std::string& what);
  void Note(std::string line);
  std::string AnswerIq(const std::string& user, iks* iq);
  void Work();
  void Handle(const Event& e);
  void OnDemoAvailable();
  // Whether the friend request of the demo world's requester is still to
  // be offered: neither answered by the demo account (a "subscribed" or
  // "unsubscribed" presence to the requester) nor granted already (the
  // requester holds a subscription to the demo: its roster item is "both"
  // or "from").
  bool RequestPending();
  // ---- what the state file keeps (DevState.h) ----
  // Reads it (a damaged one is told on the standard error, kept aside as
  // FILE.damaged, and the service starts afresh) and gives the demo world
  // the demo account as the user left it: its roster (the generated
  // contacts of this run's configuration added), its vCard, its blacklist.
  void LoadState();
  void KeepAccount();
  // Writes what the service holds now when it differs from what the file
  // holds: the marks, the ports, the offers' message counter and the demo
  // account (its roster without the generated contacts, vCard, blacklist,
  // friend-request question, stranger rule, answered friend requests).
  // Called on the worker after the demo client or a contact changed
  // something, after an offer, at start and at stop; never under the
  // fake's lock or mu_.
  void SaveState();
  // What the state file remembers as delivered (one line per mark).
  static constexpr const char* kPastMark = "delivered past of ";
  bool Delivered(const std::string& mark);
  void RememberDelivered(const std::string& mark);
  // The ports of the servers that the program reaches through murmora.conf
  // or the allocation answer, kept in the state file, so that a service
  // started again listens where the program, which read murmora.conf once,
  // still looks for it. A port set in the configuration wins; a kept port
  // that is taken now gives way to a free one.
  int KeptPort(const std::string& name);
  void KeepPorts();
  // The service's own offers (小雅's files and voice messages) are named as
  // a real sender names them: a session id of each login of the demo
  // account (random, never 0), a message id from a counter that goes on
  // across runs (kept in the state file), and a random key of each offer.
  static constexpr uint16_t kFirstOfferMessage = 40000;  // far from the client's counter
  void NewOfferSession();
  uint16_t TakeOfferMessage();
  void OnBotStanza(const DemoUser& self, ScriptedClient& bot, iks* node);
  // The scripted user's answer to a file ('c', file true) or voice message
  // ('e') announced by from: its name and size as the transfer server holds
  // it (logged as "file|voice USER arrived ..."), or that it is not there.
  std::string ArrivalAnswer(bool file, iks* notice, const std::string& from);
  void EnterTalkRoom();
  bool IsRoomMemberNick(const std::string& nick) const;
  void Talk();

  DevConfig config_;
  Log log_;
  DemoWorld world_;

  std::mutex mu_;  // the queue and the state below
  std::condition_variable cv_;
  std::deque<Event> queue_;
  bool stopping_ = false;
  std::map<std::string, std::string> strangerRules_;  // user -> blocking action ("deny")
  bool demoAvailable_ = false;
  bool pastDelivered_ = false;
  std::map<std::string, std::vector<std::string>> blacklists_;  // user -> numbers
  std::map<std::string, std::pair<std::string, std::string>> subscribeHints_;
  // The numbers whose friend request the demo account answered (kept in
  // the state file); a request not in it is offered again at each login.
  std::vector<std::string> answeredRequests_;
  int pushId_ = 0;

  // The state file's content as held and last written; taken before the
  // fake's lock and mu_, never under them.
  std::mutex stateMu_;
  DevState state_;
  std::string savedText_;
  std::set<std::string> generated_;  // this run's generated contacts (bare JIDs)
  std::atomic<uint32_t> offerSession_{0};

  std::mutex botMu_;  // what the scripted users remember
  std::set<std::string> greeted_;     // demo clients greeted (full JIDs)
  std::set<std::string> roomNicks_;   // occupants the room owner has seen
  std::set<std::string> hallGuests_;  // guests the hall's announcer has seen

  std::unique_ptr<fakes::FakeAllocator> alloc_;
  std::unique_ptr<fakes::FakeNevaroService> nevaro_;
  std::unique_ptr<fakes::FakeXmppService> xmpp_;
  std::unique_ptr<fakes::FakeTransferServer> transfer_;
  std::unique_ptr<fakes::FakeContentServer> content_;
  std::vector<std::unique_ptr<ScriptedClient>> bots_;
  std::thread worker_;
  std::thread talker_;
};

}  // namespace devservice
