#include "tools/devservice/DevService.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "outside/vuzozadu/VoiceCodec.h"
#include "platform/Random.h"
#include "tests/fakes/FakeNet.h"

namespace devservice {

using fakes::U8;

namespace {

// Lookups in a stanza give null for what is absent, and a std::string must not be built from null.
std::string Str(const char* s) { return s ? s : ""; }
// Null equals nothing, not even null, so an absent type matches no name. Where absence itself has
// a meaning, as in an available presence, the code tests !type.
bool Eq(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// "100201@mur/win" gives "100201". An address without '@', such as the service's own "mur", gives
// an empty string.
std::string UserOf(const std::string& jid) {
  size_t at = jid.find('@');
  return at == std::string::npos ? "" : jid.substr(0, at);
}
// Without a slash, find returns npos and the whole address comes back.
std::string BareOf(const std::string& jid) { return jid.substr(0, jid.find('/')); }
std::string ResourceOf(const std::string& jid) {
  size_t slash = jid.find('/');
  return slash == std::string::npos ? "" : jid.substr(slash + 1);
}

// The caller owns the tree and has to release it with iks_delete. Text that does not parse gives
// null; the error code is dropped.
iks* Parse(const std::string& xml) {
  int err = 0;
  return iks_tree(xml.c_str(), xml.size(), &err);
}

// Names no sender, since it goes out on a scripted user's own connection. The type is not escaped
// and has to be a plain word.
std::string ChatXml(const std::string& to, const std::string& body, const std::string& type = "chat") {
  return "<message to='" + XmlEscape(to) + "' type='" + type + "'><body>" + XmlEscape(body) + "</body></message>";
}

// The limit for one wait in milliseconds. It applies to each user and each room entry anew, so a
// start that goes badly can take several times as long.
constexpr int kWaitMs = 5000;
// The talking room's owner (the first member to enter it).
const char kRoomOwner[] = "100801";

// A transfer key as a sender makes one: 16 random hexadecimal digits.
std::string OfferKey() {
  // Eight bytes give sixteen digits, the high half of each byte first: 0xa3 becomes "a3". Being
  // plain digits, the key can go into a url and an attribute without escaping.
  uint8_t bytes[8];
  SecureRandom(bytes, sizeof bytes);
  static const char hex[] = "0123456789abcdef";
  std::string key;
  for (uint8_t b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

// A notice of a file ('c') or voice message ('a', 'e') on the transfer
// server, which the allocation lists as content and audio server 0.
std::string ExternXml(const std::string& to, char kind, uint32_t session, uint16_t message, const std::string& key,
                      uint32_t length, const std::string& body, int port) {
  const char* path = kind == 'c' ? "content.dll" : "audio.dll";
  // Built raw and escaped as a whole further down, because the '&' between its parameters would
  // otherwise break the XML. Session, message and key appear again as attributes of desc, from the
  // same arguments, so both places name the same transfer.
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/" + path + "?s=0&session=" +
                          std::to_string(session) + "&message=" + std::to_string(message) + "&key=" + key;
  std::string xml = "<message to='" + XmlEscape(to) + "' type='chat'>";
  if (!body.empty()) xml += "<body>" + XmlEscape(body) + "</body>";
  xml += "<x xmlns='jabber:x:oob'><url>" + XmlEscape(url) + "</url><desc type='" + std::string(1, kind) +
         "' server='0' session='" + std::to_string(session) + "' message='" + std::to_string(message) + "' key='" +
         key + "'";
  // An 'a' notice announces a voice message without its length. For the other kinds the caller
  // chooses the unit: bytes for a file, milliseconds for a voice message.
  if (kind != 'a') xml += " length='" + std::to_string(length) + "'";
  return xml + "/></x></message>";
}

// Two seconds of a soft rising tone in the voice coding.
std::string VoiceBytes() {
  // The sample counter n runs on through all 100 frames, so the wave has no jump at a frame
  // border. The phase holds n twice, which lets the pitch climb from 300 Hz by 1 Hz for every 20
  // samples. The amplitude of 6000 stays well inside int16_t.
  voice::Encoder encoder;
  std::string out;
  int16_t pcm[voice::kFrameSamples];
  uint8_t frame[voice::kFrameBytes];
  for (int f = 0, n = 0; f < 100; ++f) {
    for (int i = 0; i < voice::kFrameSamples; ++i, ++n)
      pcm[i] = int16_t(6000 * std::sin(2 * M_PI * (300 + n / 40.0) * n / voice::kSampleRate));
    encoder.EncodeFrame(pcm, frame);
    out.append(reinterpret_cast<const char*>(frame), sizeof frame);
  }
  return out;
}

}  // namespace

// A room address shows only the nick, so members are told from guests by it. The room's owner
// depends on this to leave the scripted members' own entries and lines unanswered. It needs no
// lock, as the users do not change once the world is built.
bool DevService::IsRoomMemberNick(const std::string& nick) const {
  for (const auto& u : world_.users)
    if (u.role == Role::RoomMember && u.nick == nick) return true;
  return false;
}

std::string DevService::Greeting(const std::string& nick) {
  return U8(u8"你好") + (nick.empty() ? std::string() : U8(u8"，") + nick) +
         U8(u8"！我是小雅，欢迎来到 Murmora。给我发条消息试试吧。");
}

std::string DevService::Answer(const std::string& text) {
  return U8(u8"小雅收到了：「") + text + U8(u8"」");
}

// Numbered paragraphs are added until the letter, with its end mark, has exactly kLongLetterChars
// characters; the last paragraph is cut wherever the count runs out. Characters are counted, not
// bytes, so the cut cannot fall inside one.
std::string DevService::LongLetter() {
  const std::string passage = U8(
      u8"段：周末我们一起去爬山吧，山上的风景很好，空气也新鲜。记得带上水和吃的，早上八点在学校门口见面。"
      u8"Bring a jacket, it gets windy at the top. ");
  const size_t before = kLongLetterChars - 3;  // characters before the end mark
  std::string s;
  size_t chars = 0;
  for (int i = 1; chars < before; ++i) {
    const std::string paragraph = U8(u8"第") + std::to_string(i) + passage + "\n";
    for (size_t at = 0; at < paragraph.size() && chars < before; ++chars) {
      // The bytes that continue a UTF-8 character have the form 10xxxxxx, which the mask 0xC0
      // turns into 0x80. The first character of a paragraph has three bytes, E7 AC AC: the first
      // starts it, the other two are taken along, and chars grows by one.
      size_t end = at + 1;  // one UTF-8 character
      while (end < paragraph.size() && (static_cast<unsigned char>(paragraph[end]) & 0xC0) == 0x80) ++end;
      s.append(paragraph, at, end - at);
      at = end;
    }
  }
  return s + U8(u8"（完）");
}

// The order is fixed by what each step reads: the kept ports need the loaded state, the world
// needs the location service's port, and KeepAccount lays the kept account over the finished
// world. A server that could not listen is not reported here; its port stays 0 and Start turns
// that into an error.
DevService::DevService(const DevConfig& config, Log log) : config_(config), log_(std::move(log)) {
  LoadState();
  // Where an earlier run listened, unless the configuration names a port.
  const auto wanted = [this](int configured, const char* name) { return configured ? configured : KeptPort(name); };
  const int allocTcp = wanted(config_.allocTcpPort, "allocTcp"), allocHttp = wanted(config_.allocHttpPort, "allocHttp");
  alloc_ = std::make_unique<fakes::FakeAllocator>("", allocTcp, allocHttp);
  // A port kept from an earlier run may be taken by now. The pair is then made again from the
  // configuration alone, where 0 means any free port. If both ports were configured, nothing is
  // retried, so a port asked for is not quietly replaced by another.
  if ((alloc_->tcpPort() == 0 || alloc_->httpPort() == 0) &&
      (allocTcp != config_.allocTcpPort || allocHttp != config_.allocHttpPort)) {
    // The old object has to go first: one of its two ports may have opened, and it would still be
    // held while the new one is made.
    alloc_.reset();
    alloc_ = std::make_unique<fakes::FakeAllocator>("", config_.allocTcpPort, config_.allocHttpPort);
  }
  nevaro_ = std::make_unique<fakes::FakeNevaroService>(wanted(config_.nevaroPort, "nevaro"));
  if (nevaro_->port() == 0 && !config_.nevaroPort) {
    nevaro_.reset();
    nevaro_ = std::make_unique<fakes::FakeNevaroService>(0);
  }
  xmpp_ = std::make_unique<fakes::FakeXmppService>(wanted(config_.xmppPort, "xmpp"));
  if (xmpp_->Port() == 0 && !config_.xmppPort) {
    xmpp_.reset();
    xmpp_ = std::make_unique<fakes::FakeXmppService>(0);
  }
  transfer_ = std::make_unique<fakes::FakeTransferServer>();
  content_ = std::make_unique<fakes::FakeContentServer>();
  world_ = BuildDemoWorld(config_, "http://127.0.0.1:" + std::to_string(nevaro_->port()));
  KeepAccount();
  // Gives the offers a session id even before the first login picks a new one.
  NewOfferSession();
  fakes::CommunityOptions community;
  community.scriptedUser = config_.peerUser;
  content_->ServeCommunity(community);
  // The location service's table names the community's pages as the
  // content server serves them, so the community tab opens on its home.
  nevaro_->SetEntryAddress("CMS/home", fakes::FakeContentServer::kCommunityHome);
  nevaro_->SetEntryAddress("CMS/news", fakes::FakeContentServer::kCommunityNews);
  // Queues a line and no more, so the log is written by the worker thread. The kind is used as an
  // index, so the order of the words must follow the enumeration.
  content_->SetObserver([this](const fakes::ContentRequest& rq, int status) {
    static const char* const kinds[] = {"page", "form", "pictures", "unreadable"};
    Note(std::string(kinds[rq.kind]) + " " + rq.Path() + " " + std::to_string(status));
  });
  // The mark contains the account's number: with another demoUser and the same state file, the
  // past counts as not yet delivered.
  pastDelivered_ = Delivered(kPastMark + world_.demoUser);
}

// Stop returns at once when it has run before, so an explicit call earlier does no harm.
DevService::~DevService() { Stop(); }

void DevService::LoadState() {
  if (config_.stateFile.empty()) return;
  std::string why;
  std::lock_guard<std::mutex> lock(stateMu_);
  // savedText_ holds the text form of what the file contains, by which SaveState sees whether
  // anything changed. Only a loaded file sets it here; in the other two cases the next save has
  // nothing to match and writes.
  switch (LoadDevState(config_.stateFile, &state_, &why)) {
    case StateLoad::Missing:
      break;
    case StateLoad::Loaded:
      savedText_ = DevStateText(state_);
      break;
    case StateLoad::Damaged: {
      // Kept aside for a look; the next write starts a new file.
      const std::string aside = config_.stateFile + ".damaged";
      const bool kept = std::rename(config_.stateFile.c_str(), aside.c_str()) == 0;
      const std::string line = "the state file " + config_.stateFile + " is damaged (" + why +
                               "); starting afresh" + (kept ? ", the damaged file kept as " + aside : "");
      std::cerr << "zavi-devservice: " << line << std::endl;
      log_(line);
      break;
    }
  }
}

void DevService::KeepAccount() {
  // Remembered by JID, so that SaveState can leave these contacts out wherever they stand in the
  // roster by then. This must happen before the kept roster replaces the built one.
  for (size_t i = world_.generatedFrom; i < world_.demoRoster.size(); ++i) generated_.insert(world_.demoRoster[i].jid);
  std::lock_guard<std::mutex> lock(stateMu_);
  auto it = state_.accounts.find(world_.demoUser);
  // Nothing was kept for this account, so the demo world's own data stands.
  if (it == state_.accounts.end()) return;
  const AccountState& kept = it->second;
  // The kept roster, then this run's generated contacts that it lacks.
  std::vector<fakes::FakeXmppService::Contact> roster = kept.roster;
  std::set<std::string> jids;
  for (const auto& c : roster) jids.insert(c.jid);
  // The kept contacts come first and the generated ones again form the tail: 12 kept and 100
  // generated ones give the index 12 and a roster of 112. A generated JID that is already among
  // the kept is not added a second time.
  const int generatedFrom = int(roster.size());
  for (size_t i = world_.generatedFrom; i < world_.demoRoster.size(); ++i)
    if (!jids.count(world_.demoRoster[i].jid)) roster.push_back(world_.demoRoster[i]);
  world_.demoRoster = std::move(roster);
  world_.generatedFrom = generatedFrom;
  if (kept.hasCard) world_.demoCard = kept.card;
  world_.blacklist = kept.blacklist;
  // Taken inside stateMu_, in the same order as in SaveState; the reverse order in one place could
  // lock two threads against each other.
  std::lock_guard<std::mutex> own(mu_);
  if (!kept.question.empty() || !kept.answer.empty()) subscribeHints_[world_.demoUser] = {kept.question, kept.answer};
  if (!kept.stranger.empty()) strangerRules_[world_.demoUser] = kept.stranger;
  answeredRequests_ = kept.answered;
}

// Reads the account from the running service, puts it into the state and writes the file only if
// the text differs. It takes stateMu_ and then mu_, so a caller may hold neither;
// RememberDelivered, KeepPorts and TakeOfferMessage each close their own lock block first. Without
// a state file it does nothing.
void DevService::SaveState() {
  if (config_.stateFile.empty() || !xmpp_) return;
  std::lock_guard<std::mutex> lock(stateMu_);
  // The demo account as the service holds it now, once it is set up.
  AccountState now;
  std::vector<fakes::FakeXmppService::Contact> roster;
  // False while the account is not set up. The entry loaded from the file is then left alone
  // instead of being replaced by an empty one.
  if (xmpp_->Roster(world_.demoUser, &roster, nullptr)) {
    // Generated contacts are made anew from rosterSize in each run. If they were saved, they would
    // stay after that number was lowered.
    for (auto& c : roster)
      if (!generated_.count(c.jid)) now.roster.push_back(std::move(c));
    now.hasCard = xmpp_->GetVCard(world_.demoUser, &now.card);
    {
      std::lock_guard<std::mutex> own(mu_);
      // The entry starts out empty, so whatever the maps do not hold is saved as cleared.
      if (auto b = blacklists_.find(world_.demoUser); b != blacklists_.end()) now.blacklist = b->second;
      if (auto h = subscribeHints_.find(world_.demoUser); h != subscribeHints_.end()) {
        now.question = h->second.first;
        now.answer = h->second.second;
      }
      if (auto r = strangerRules_.find(world_.demoUser); r != strangerRules_.end()) now.stranger = r->second;
      now.answered = answeredRequests_;
    }
    state_.accounts[world_.demoUser] = std::move(now);
  }
  const std::string text = DevStateText(state_);
  if (text == savedText_) return;
  // savedText_ moves on only after a successful write, so a failed one is tried again at the next
  // save, even if nothing more has changed.
  if (!SaveDevState(config_.stateFile, state_)) {
    log_("cannot write " + config_.stateFile);
    return;
  }
  savedText_ = text;
}

bool DevService::Delivered(const std::string& mark) {
  std::lock_guard<std::mutex> lock(stateMu_);
  return std::find(state_.delivered.begin(), state_.delivered.end(), mark) != state_.delivered.end();
}

// Delivered locks stateMu_ itself, as SaveState does, so one is called before the lock here and
// the other after it. A mark already present is not added twice, and without a state file nothing
// is remembered.
void DevService::RememberDelivered(const std::string& mark) {
  if (config_.stateFile.empty() || Delivered(mark)) return;
  {
    std::lock_guard<std::mutex> lock(stateMu_);
    state_.delivered.push_back(mark);
  }
  SaveState();
}

// The 0 for an unknown name is the same 0 that asks a server for any free port, so the result can
// be passed on as it is.
int DevService::KeptPort(const std::string& name) {
  std::lock_guard<std::mutex> lock(stateMu_);
  auto it = state_.ports.find(name);
  return it == state_.ports.end() ? 0 : it->second;
}

// Called by Start once every port is known to be open, so no 0 is kept. Its save is also the first
// that finds the demo account set up.
void DevService::KeepPorts() {
  {
    std::lock_guard<std::mutex> lock(stateMu_);
    const std::pair<const char*, int> ports[] = {
        {"allocTcp", alloc_->tcpPort()}, {"allocHttp", alloc_->httpPort()}, {"nevaro", nevaro_->port()}, {"xmpp", xmpp_->Port()}};
    for (const auto& p : ports) state_.ports[p.first] = p.second;
  }
  SaveState();
}

// Draws until the id is neither 0 nor the one before, so a transfer offered after a new login
// cannot be taken for one of the last session with the same message number.
void DevService::NewOfferSession() {
  const uint32_t before = offerSession_.load();
  uint32_t id = 0;
  while (id == 0 || id == before) id = SecureRandom32();
  offerSession_.store(id);
}

// The numbers run from kFirstOfferMessage to 65535 and then start over. A value outside that
// range, as a state file may bring, is first set back to the start. The counter is saved before
// the number is used, so the next run goes on behind it.
uint16_t DevService::TakeOfferMessage() {
  uint16_t m = 0;
  {
    std::lock_guard<std::mutex> lock(stateMu_);
    if (state_.nextMessage < kFirstOfferMessage || state_.nextMessage > 65535) state_.nextMessage = kFirstOfferMessage;
    m = uint16_t(state_.nextMessage);
    state_.nextMessage = m == 65535 ? kFirstOfferMessage : m + 1u;
  }
  SaveState();
  return m;
}

// error may be null. A failure after the worker thread has started leaves the thread and the
// connected clients as they are; Stop, which the destructor also calls, ends them.
bool DevService::Start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  struct Port {
    const char* what;
    int wanted, got;
  } const ports[] = {
      {"allocation (TCP)", config_.allocTcpPort, alloc_->tcpPort()},
      {"allocation (HTTP)", config_.allocHttpPort, alloc_->httpPort()},
      {"location", config_.nevaroPort, nevaro_->port()},
      {"XMPP", config_.xmppPort, xmpp_->Port()},
  };
  for (const auto& p : ports)
    if (p.got == 0) return fail(std::string("cannot listen for the ") + p.what + " server on 127.0.0.1:" + std::to_string(p.wanted));

  // The allocation answer names every server of the site.
  fakes::AllocAnswer a;
  a.xmppServer = xmpp_->Address();
  a.nevaroIp = "127.0.0.1:" + std::to_string(nevaro_->port());
  a.cmsGw = "127.0.0.1:" + std::to_string(content_->port());
  a.audioIps = "127.0.0.1:" + std::to_string(transfer_->port());
  a.audioGw = a.audioIps;
  a.contentIps = a.audioIps;
  a.contentGw = a.audioIps;
  // The transfer server is the one content and audio server.
  a.audioIndex = "0";
  a.contentIndex = "0";
  a.seed = 1100;
  alloc_->SetAnswer(a);
  // Each login its own session: transfers are named by the session id and
  // a message id that starts anew with each run of the program.
  alloc_->SetFreshSessions(true);

  // Accounts, vCards and rosters.
  const std::string demoBare = world_.demoUser + "@mur";
  xmpp_->AddAccount(world_.demoUser, world_.demoPassword);
  xmpp_->SetVCard(world_.demoUser, world_.demoCard);
  xmpp_->SetRoster(world_.demoUser, world_.demoRoster, RosterVersion(world_.demoRoster));
  fakes::FakeXmppService::Contact demo;
  demo.jid = demoBare;
  demo.name = world_.demoCard.nick;
  for (const auto& u : world_.users) {
    // The scripted clients log in below with a password put together in the same way, so the two
    // places have to agree.
    xmpp_->AddAccount(u.number, "scripted-" + u.number);
    fakes::FakeXmppService::VCard card;
    card.nick = u.nick;
    card.sign = u.sign;
    card.sex = u.sex;
    card.age = u.age;
    card.region = u.region;
    card.icon = u.icon;
    xmpp_->SetVCard(u.number, card);
    // Those in the demo's roster have the demo in theirs, so that each
    // sees the other's presence.
    bool contact = false;
    // Looks at the roster as it was kept, not at the original one: a friend the user removed in an
    // earlier run no longer has the demo account in his.
    for (const auto& c : world_.demoRoster) contact = contact || c.jid == u.number + "@mur";
    if (contact) xmpp_->SetRoster(u.number, {demo}, RosterVersion({demo}));
  }
  for (const auto& r : world_.rooms) xmpp_->AddRoom(r);
  xmpp_->SetVersionAnswer("");
  // A wrong password is refused with the bare code: the program says it in
  // its own words.
  xmpp_->SetAuthRefusalText("");
  {
    // Has to come before KeepPorts, whose save reads blacklists_: with the entry still absent, the
    // kept blacklist would be overwritten by an empty one.
    std::lock_guard<std::mutex> lock(mu_);
    blacklists_[world_.demoUser] = world_.blacklist;
  }
  // The ports, and the demo account as it starts (the kept one, or the
  // demo world's at the first run).
  KeepPorts();
  // Both callbacks and the worker are in place before the scripted users log in, so their stanzas
  // already take the usual path.
  xmpp_->SetIqAnswerer([this](const std::string& user, iks* iq) { return AnswerIq(user, iq); });
  xmpp_->SetObserver([this](const std::string& user, const std::string& what) { Observe(user, what); });
  worker_ = std::thread([this] { Work(); });

  // The scripted users who are online log in as clients.
  for (const auto& u : world_.users) {
    if (!u.online) continue;
    auto bot = std::make_unique<ScriptedClient>(u.number, "scripted-" + u.number, "win");
    // Points into world_.users, which does not change after the constructor, so the callback can
    // use it for as long as the client lives.
    const DemoUser* self = &u;
    bool ok = bot->Start(
        xmpp_->Port(), PresenceXml("", "", u.nick, u.sign, u.icon),
        [this, self](ScriptedClient& c, iks* node) { OnBotStanza(*self, c, node); }, nullptr);
    if (!ok) return fail("the scripted user " + u.number + " cannot connect");
    bots_.push_back(std::move(bot));
  }
  // A second pass, so that the clients come up side by side and not one after the other. Entering
  // the room afterwards needs its members to be online.
  for (const auto& u : world_.users)
    if (u.online && !xmpp_->WaitForAvailable(u.number, kWaitMs))
      return fail("the scripted user " + u.number + " did not come online");
  EnterTalkRoom();
  if (config_.roomTalkSeconds > 0) talker_ = std::thread([this] { Talk(); });
  return true;
}

// Runs once; later calls return at the flag. The talker goes first, as it uses the clients. Then
// the callbacks are removed and the clients stopped, and the worker works off what is still
// queued. SaveState needs xmpp_ alive to read the account, so the servers are released after it.
// No join happens under mu_, because both threads need that mutex to finish.
void DevService::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;
    stopping_ = true;
  }
  cv_.notify_all();
  if (talker_.joinable()) talker_.join();
  if (xmpp_) {
    xmpp_->SetObserver(nullptr);
    xmpp_->SetIqAnswerer(nullptr);
  }
  for (auto& b : bots_) b->Stop();
  if (worker_.joinable()) worker_.join();
  bots_.clear();
  SaveState();
  content_.reset();
  transfer_.reset();
  xmpp_.reset();
  nevaro_.reset();
  alloc_.reset();
}

// ---- the demo client's stanzas ----

void DevService::Observe(const std::string& user, const std::string& what) {
  // Each login of the demo account: the offers that follow name a session
  // of their own (chosen here, before the login's first stanza is served).
  if (what == "login" && user == world_.demoUser) NewOfferSession();
  {
    // Queued instead of handled on the spot, so the caller does not wait, and Handle is free to
    // call back into xmpp_. Once stopping_ is set nothing more is taken in.
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;
    queue_.push_back({user, what});
  }
  cv_.notify_all();
}

// An event with a non-empty line is a mere log line; Handle looks at that first and ignores user
// and what. An empty line would be read as a stanza event instead.
void DevService::Note(std::string line) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;
    Event e;
    e.line = std::move(line);
    queue_.push_back(std::move(e));
  }
  cv_.notify_all();
}

// Ends only when the queue is empty, so events queued before the stop are still handled and their
// changes reach the state. mu_ is released before Handle, which takes it again itself.
void DevService::Work() {
  for (;;) {
    Event e;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      e = std::move(queue_.front());
      queue_.pop_front();
    }
    Handle(e);
  }
}

// Works on one event at a time, in the order they were queued. It logs the event, keeps track of
// whether the demo account is available, and saves the state after stanzas that may have changed
// the account.
void DevService::Handle(const Event& e) {
  if (!e.line.empty()) {
    log_(e.line);
    return;
  }
  const bool demo = e.user == world_.demoUser;
  if (e.what == "login" || e.what == "gone") {
    // Logins of the scripted users are left out of the log; any account outside the world's users
    // is reported.
    if (demo || !world_.Find(e.user)) log_((e.what == "login" ? "login " : "logout ") + e.user);
    if (demo && e.what == "gone") {
      std::lock_guard<std::mutex> lock(mu_);
      demoAvailable_ = false;
    }
    return;
  }
  if (!demo) {
    // The scripted users' own stanzas: one who accepts the demo's request
    // changes the demo's roster.
    if (e.what.rfind("<presence", 0) == 0 && e.what.find("subscribed") != std::string::npos) SaveState();
    return;
  }
  // The tree is this method's to free, and type points into it, while name, to and ns are copies.
  iks* node = Parse(e.what);
  if (!node) {
    log_("unreadable " + e.user);
    return;
  }
  std::string name = Str(iks_name(node));
  const char* type = iks_find_attrib(node, "type");
  std::string to = Str(iks_find_attrib(node, "to"));
  if (name == "iq") {
    iks* query = iks_first_tag(node);
    std::string ns = Str(iks_find_attrib(query, "xmlns"));
    if (ns == "jabber:iq:roster" && Eq(type, "get")) {
      log_("roster " + e.user + " version=" + Str(iks_find_attrib(query, "version")));
    } else {
      // Names only: some requests carry passwords.
      log_("iq " + e.user + " " + Str(type) + " " + ns + (to.empty() ? "" : " to=" + to));
    }
  } else if (name == "presence") {
    log_("presence " + e.user + " " + e.what);
    if (Eq(type, "subscribe") && UserOf(to) == world_.requesterUser) {
      // The one who asked the demo to be a friend takes the demo's request
      // back at once, though not logged in: the demo's item becomes "both".
      if (xmpp_->AcceptSubscription(e.user, world_.requesterUser)) log_("accepted by " + world_.requesterUser);
    } else if (to.empty() && (!type || Eq(type, "invisible"))) {
      // Available or invisible, the session has begun: its contacts are
      // there and what waits for it comes.
      bool first = false;
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Counts only the step from unavailable to available. A client that changes its status
        // sends another presence without a recipient, and would otherwise get the whole welcome
        // again.
        first = !demoAvailable_;
        demoAvailable_ = true;
      }
      // Called after the lock is given up, since OnDemoAvailable takes mu_ too.
      if (first) OnDemoAvailable();
    } else if (to.empty() && Eq(type, "unavailable")) {
      // The next available presence counts as a beginning again, even within the same login.
      std::lock_guard<std::mutex> lock(mu_);
      demoAvailable_ = false;
    } else if ((Eq(type, "subscribed") || Eq(type, "unsubscribed")) && !world_.requesterUser.empty() &&
               UserOf(to) == world_.requesterUser) {
      // The demo answered the friend request (accepted or refused it): it
      // is settled, and kept so in the state file (saved below).
      bool fresh = false;
      {
        std::lock_guard<std::mutex> lock(mu_);
        // The list is saved with the account, so each number may stand in it once; a repeated
        // answer is neither stored nor logged again.
        if (std::find(answeredRequests_.begin(), answeredRequests_.end(), world_.requesterUser) ==
            answeredRequests_.end()) {
          answeredRequests_.push_back(world_.requesterUser);
          fresh = true;
        }
      }
      if (fresh) log_("friend request of " + world_.requesterUser + " answered " + Str(type));
    }
  } else if (name == "message") {
    log_("message " + e.user + " to=" + to + " type=" + Str(type));
  } else {
    log_(name + " " + e.user);
  }
  // What the demo client may have changed of its account: a set (roster,
  // vCard, blacklist, question, stranger rule), a subscription.
  const std::string t = Str(type);
  // Worked out before iks_delete, after which type must no longer be read. A get leaves the
  // account as it is and needs no save.
  const bool changes = (name == "iq" && t == "set") ||
                       (name == "presence" && (t == "subscribe" || t == "subscribed" || t == "unsubscribe" ||
                                               t == "unsubscribed"));
  iks_delete(node);
  if (changes) SaveState();
}

// Looks in two places: the list of answered requests, which also covers a refusal, and the roster,
// where "both" or "from" shows that the requester already sees the demo account. An unreadable
// roster counts as pending. mu_ is dropped before xmpp_ is asked, because AnswerIq takes mu_ while
// the fake's lock is held.
bool DevService::RequestPending() {
  if (world_.requesterUser.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (std::find(answeredRequests_.begin(), answeredRequests_.end(), world_.requesterUser) != answeredRequests_.end())
      return false;
  }
  std::vector<fakes::FakeXmppService::Contact> roster;
  if (!xmpp_->Roster(world_.demoUser, &roster, nullptr)) return true;
  const std::string jid = world_.requesterUser + "@mur";
  for (const auto& c : roster)
    if (c.jid == jid && (c.subscription == "both" || c.subscription == "from")) return false;
  return true;
}

// The demo client's first presence of a session: its generated contacts
// come online, at the first login the past waits for it, and at every
// login the friend request nobody answered yet (as a service keeps an
// inbound subscription request until it is answered).
void DevService::OnDemoAvailable() {
  // Everything is gathered in bytes and pushed in one go, in the order it is built: presences,
  // past messages, the stranger, the friend request and the invitation.
  const std::string demoBare = world_.demoUser + "@mur";
  std::string bytes;
  size_t pushed = 0;
  for (size_t i = world_.generatedFrom; i < world_.demoRoster.size(); ++i) {
    // Counts within the generated part: with generatedFrom at 10, index 10 is k 0, which gets the
    // signature number 1 and icon 0. The remainder keeps the icon between 0 and 29.
    int k = int(i) - world_.generatedFrom;
    // With 100 contacts and 30 of them online the step is 3, so k 0, 3, 6 and so on up to 87 pass.
    // k 90 would be the 31st and is refused.
    if (!GeneratedOnline(k, config_.rosterSize, config_.rosterOnline)) continue;
    ++pushed;
    const auto& c = world_.demoRoster[i];
    bytes += PresenceXml(c.jid + "/win", demoBare, c.name, U8(u8"签名 ") + std::to_string(k + 1), k % 30);
  }
  bool past = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Read and set under one lock, so the past cannot be claimed twice.
    past = !pastDelivered_;
    pastDelivered_ = true;
  }
  // Delivered once: remembered before it goes out, as a service drops what
  // it hands over from its offline store.
  if (past) RememberDelivered(kPastMark + world_.demoUser);
  if (past) {
    for (const auto& m : world_.past) {
      // A sender without '@' is the service itself and is written bare; a user gets the resource
      // "/win", as a logged-in client would have.
      bytes += "<message from='" + XmlEscape(m.from) + (m.from.find('@') == std::string::npos ? "" : "/win") +
               "' to='" + demoBare + "' type='" + m.type + "'><body>" + XmlEscape(m.body) +
               "</body><x xmlns='jabber:x:delay' stamp='" + m.stamp + "'/></message>";
    }
    bytes += "<message from='" + world_.strangerUser + "@mur/win' to='" + demoBare + "' type='chat'><body>" +
             XmlEscape(world_.strangerText) + "</body></message>";
  }
  const bool request = RequestPending();
  if (request)
    bytes += "<presence type='subscribe' from='" + world_.requesterUser + "@mur/win' to='" + demoBare +
             "'><status>" + XmlEscape(world_.requesterText) + "</status></presence>";
  // The talking room's owner invites the demo user in: the service tells
  // it from the room's address.
  const bool invite = !world_.invitationText.empty() && !world_.talkRoom.empty();
  if (invite)
    bytes += "<message from='" + world_.talkRoom + "' to='" + demoBare + "'><body>" +
             XmlEscape(world_.invitationText) + "</body><x xmlns='http://jabber.org/protocol/muc#user'>" +
             "<invite from='System'/></x></message>";
  if (!bytes.empty()) xmpp_->PushTo(world_.demoUser, bytes);
  log_("pushed " + std::to_string(pushed) + " generated presences" +
       (past ? ", the past and a stranger's message" : "") +
       (request ? ", the friend request of " + world_.requesterUser : "") + " to " + world_.demoUser);
  if (invite) log_("invited " + world_.demoUser + " into " + world_.talkRoom);
}

// Sends two waves in one push: count presences from unknown numbers starting at 40000001, then
// count presences of known contacts going off and on. Returns what PushTo tells, and the log line
// follows it.
bool DevService::PushFlood(int count) {
  const std::string demoBare = world_.demoUser + "@mur";
  std::vector<std::string> contacts;
  for (size_t i = world_.generatedFrom; i < world_.demoRoster.size(); ++i) contacts.push_back(world_.demoRoster[i].jid);
  // The peer stands in when no contact was generated; an empty list would make the remainder below
  // a division by zero.
  if (contacts.empty()) contacts.push_back(config_.peerUser + "@mur");
  std::string bytes;
  for (int k = 0; k < count; ++k) {
    const std::string number = std::to_string(40000001 + k);
    std::string presence =
        PresenceXml(number + "@mur/win", demoBare, U8(u8"路人") + number, U8(u8"签名 ") + number, k % 30);
    // PresenceXml has no parameter for this element, so it is inserted before the closing tag that
    // it always writes. The value runs from 1 to 9.
    presence.insert(presence.rfind("</vCard>"), "<PIC>" + std::to_string(1 + k % 9) + "</PIC>");
    bytes += presence;
  }
  for (int k = 0; k < count; ++k) {
    // Two steps go to each contact, off and then on: k 0 and 1 take contact 0, k 2 and 3 take
    // contact 1, and the list starts over at its end. With an odd count the last one stays off.
    const std::string& jid = contacts[size_t(k / 2) % contacts.size()];
    if (k % 2 == 0)
      bytes += "<presence from='" + XmlEscape(jid) + "/win' to='" + demoBare + "' type='unavailable'/>";
    else
      bytes += PresenceXml(jid + "/win", demoBare, "", U8(u8"签名 ") + std::to_string(k), k % 30);
  }
  const bool pushed = xmpp_->PushTo(world_.demoUser, bytes);
  log_((pushed ? "flooded " : "no flood for ") + world_.demoUser + ": " + std::to_string(count) +
       " strangers' presences, " + std::to_string(count) + " contacts' presences off and on");
  return pushed;
}

// The ids burst0, burst1 and so on, and the number in the text, let a receiver check that nothing
// is lost or out of order. The &amp; is already in escaped form, so the client sees a plain '&'
// and has to decode it.
bool DevService::PushBurst(int count) {
  const std::string from = XmlEscape(config_.peerUser + "@mur/win");
  const std::string to = XmlEscape(world_.demoUser + "@mur");
  std::string bytes;
  for (int k = 0; k < count; ++k)
    bytes += "<message type='chat' from='" + from + "' to='" + to + "' id='burst" + std::to_string(k) + "'><body>" +
             U8(u8"你好") + ", message " + std::to_string(k) + " &amp; a few more words</body></message>";
  const bool pushed = xmpp_->PushTo(world_.demoUser, bytes);
  log_((pushed ? "burst to " : "no burst for ") + world_.demoUser + ": " + std::to_string(count) +
       " chat messages from " + config_.peerUser);
  return pushed;
}

// Tests both ways a roster can grow: one push with count contacts, then count pushes with one
// each. With a count of 3 these are 50000001 to 50000003, named 0 to 2, and 60000001 to 60000003,
// named 3 to 5. The ranges begin apart from the generated contacts, so the contacts are new.
bool DevService::PushRoster(int count) {
  const std::string to = XmlEscape(world_.demoUser + "@mur");
  const std::string group = U8(u8"新朋友");
  auto item = [&](int number, int k) {
    return "<item jid='" + std::to_string(number) + "@mur' name='" + U8(u8"新朋友") + std::to_string(k) +
           "' subscription='both'><group>" + group + "</group></item>";
  };
  std::string bytes = "<iq type='set' id='bulk' to='" + to + "'><query xmlns='jabber:iq:roster'>";
  for (int k = 0; k < count; ++k) bytes += item(50000001 + k, k);
  bytes += "</query></iq>";
  for (int k = 0; k < count; ++k)
    bytes += "<iq type='set' id='push" + std::to_string(k) + "' to='" + to + "'><query xmlns='jabber:iq:roster'>" +
             item(60000001 + k, count + k) + "</query></iq>";
  const bool pushed = xmpp_->PushTo(world_.demoUser, bytes);
  log_((pushed ? "roster pushes to " : "no roster pushes for ") + world_.demoUser + ": " + std::to_string(count) +
       " contacts in one push, " + std::to_string(count) + " pushes of one");
  return pushed;
}

bool DevService::PushRosterGroups(int count, bool ownGroups, int round) {
  const std::string to = XmlEscape(world_.demoUser + "@mur");
  // Each round starts where the last one ended, given the same count: round 2 with 100 contacts in
  // groups of their own begins at 70000201. The other kind has its own range, so the two do not
  // mix.
  const int first = (ownGroups ? 70000001 : 80000001) + round * count;
  std::string bytes = "<iq type='set' id='groups" + std::to_string(round) + "' to='" + to +
                      "'><query xmlns='jabber:iq:roster'>";
  // An estimate of the bytes per item that saves regrowing the string; the text may still be
  // longer.
  bytes.reserve(size_t(count) * 110);
  for (int k = 0; k < count; ++k) {
    const std::string number = std::to_string(first + k);
    bytes += "<item jid='" + number + "@mur' name='" + U8(u8"友") + number + "' subscription='both'><group>" +
             (ownGroups ? U8(u8"组") + number : U8(u8"大组")) + "</group></item>";
  }
  bytes += "</query></iq>";
  const bool pushed = xmpp_->PushTo(world_.demoUser, bytes);
  log_((pushed ? "roster push to " : "no roster push for ") + world_.demoUser + ": " + std::to_string(count) +
       (ownGroups ? " contacts in groups of their own" : " contacts in one group"));
  return pushed;
}

// ---- the service's own answers (under the fake's lock) ----

std::string DevService::AnswerIq(const std::string& user, iks* iq) {
  // Answers directory and search from the world, which does not change here, and the rest from
  // maps under mu_; a namespace it does not know gives an empty string. It must not wait for
  // stateMu_: SaveState holds that while it asks xmpp_, and this runs under the fake's lock, so
  // both could block. Saving after a set is therefore left to Handle.
  iks* query = iks_first_tag(iq);
  std::string ns = Str(iks_find_attrib(query, "xmlns"));
  std::string to = Str(iks_find_attrib(iq, "to"));
  std::string id = Str(iks_find_attrib(iq, "id"));
  bool set = Eq(iks_find_attrib(iq, "type"), "set");
  std::string idAttr = id.empty() ? "" : " id='" + XmlEscape(id) + "'";

  if (ns == "jabber:iq:browse" && to == "mur") return DirectoryAnswerXml(id, world_.directory);
  if (ns == "jabber:iq:search" && to == "jud.mur") {
    SearchQuery q = ParseSearchQuery(Str(iks_find_cdata(query, "NICKNAME")), Str(iks_find_cdata(query, "SEX")),
                                     Str(iks_find_cdata(query, "AGE")), Str(iks_find_cdata(query, "REGION")));
    return SearchAnswerXml(id, SearchUsers(world_, q, user));
  }
  std::lock_guard<std::mutex> lock(mu_);
  if (ns == "jabber:iq:black") {
    // The first request of a user creates an empty list, so a get always has something to show.
    auto& list = blacklists_[user];
    if (!set) {
      std::string x = "<iq type='result'" + idAttr + "><query xmlns='jabber:iq:black'>";
      for (const auto& n : list) x += "<item jid='" + XmlEscape(n) + "@mur'/>";
      return x + "</query></iq>";
    }
    // The blacklist is a list of its own: a blacklisted friend stays in
    // the roster (his presence and messages no longer reach the user), so
    // taking him back leaves him where he was.
    std::string items;
    for (iks* item = iks_first_tag(query); item; item = iks_next_tag(item)) {
      std::string number = UserOf(Str(iks_find_attrib(item, "jid")));
      bool remove = Eq(iks_find_attrib(item, "action"), "remove");
      // Taken out in either case before it may be added, so a number stands in the list once, and
      // adding it again moves it to the end.
      std::erase(list, number);
      if (!remove && !number.empty()) list.push_back(number);
      items += "<item jid='" + XmlEscape(number) + "@mur'" + (remove ? " action='remove'" : "") + "/>";
    }
    // Two stanzas in one string: the result for the request's id, and a push that repeats the
    // changed items under an id of its own. pushId_ is counted under mu_.
    return "<iq type='result'" + idAttr + "/><iq type='set' id='blackpush" + std::to_string(++pushId_) +
           "'><query xmlns='jabber:iq:black'>" + items + "</query></iq>";
  }
  if (ns == "mur:protect:subscribe") {
    auto& hint = subscribeHints_[user];
    if (set) {
      // Missing elements become empty strings, so a set without them clears question and answer.
      hint = {Str(iks_find_cdata(query, "subscribehint")), Str(iks_find_cdata(query, "subscribepass"))};
      return "<iq type='result'" + idAttr + " from='mur'/>";
    }
    return "<iq type='result'" + idAttr + " from='mur'><query xmlns='mur:protect:subscribe'><subscribehint>" +
           XmlEscape(hint.first) + "</subscribehint><subscribepass>" + XmlEscape(hint.second) +
           "</subscribepass></query></iq>";
  }
  if (ns == "jabber:iq:blockstranger") {
    // The stranger-blocking rule is kept, and each answer tells it as it
    // stands: a set with an item sets it, one without (a "remove") clears it.
    auto& rule = strangerRules_[user];
    if (set) {
      iks* item = iks_find(query, "item");
      rule = item ? Str(iks_find_attrib(item, "action")) : "";
    }
    std::string x = "<iq type='result'" + idAttr + "><query xmlns='jabber:iq:blockstranger'>";
    if (!rule.empty()) x += "<item action='" + XmlEscape(rule) + "' type='subscription' value='none'/>";
    return x + "</query></iq>";
  }
  return "";
}

// ---- the scripted users ----

void DevService::OnBotStanza(const DemoUser& self, ScriptedClient& bot, iks* node) {
  // Plays the part of self for one incoming stanza. Messages are dealt with first, then presences
  // of the two rooms, then subscriptions and probes; only what is left can be a contact's
  // presence, which the peer may greet. Each branch returns, so that a room guest is not taken for
  // a contact.
  std::string name = Str(iks_name(node));
  std::string from = Str(iks_find_attrib(node, "from"));
  const char* type = iks_find_attrib(node, "type");
  const std::string fromBare = BareOf(from);
  const std::string demoBare = world_.demoUser + "@mur";

  if (name == "message") {
    std::string body = Str(iks_find_cdata(node, "body"));
    if (self.role == Role::Peer && !Eq(type, "error") && !Eq(type, "groupchat")) {
      // A file or voice message, or the asking for one: she sends one back.
      const char* kind = nullptr;
      // kind and notice point into node and are good only while this stanza is being handled.
      iks* notice = nullptr;
      for (iks* x = iks_first_tag(node); x; x = iks_next_tag(x))
        if (Eq(iks_find_attrib(x, "xmlns"), "jabber:x:oob"))
          if (iks* desc = iks_find(x, "desc")) {
            kind = iks_find_attrib(desc, "type");
            notice = desc;
          }
      // A file or a voice message complete on the transfer server: she tells
      // what arrived there.
      if (Eq(kind, "c") || Eq(kind, "e")) {
        bot.Send(ChatXml(fromBare, ArrivalAnswer(Eq(kind, "c"), notice, fromBare)));
        return;
      }
      // Looked for anywhere in the text, so a longer sentence that contains the words works too.
      // If both are asked for, the file wins and no voice message is sent.
      const bool wantsFile = body.find(U8(u8"发个文件")) != std::string::npos;
      const bool wantsVoice = body.find(U8(u8"发个语音")) != std::string::npos;
      // Read once, so that the stored transfer and its notice carry the same session even if a new
      // login changes it meanwhile.
      const uint32_t session = offerSession_.load();
      const std::string key = OfferKey();
      if (wantsFile) {
        const uint16_t m = TakeOfferMessage();
        const std::string text = U8(u8"小雅的旅行清单：\n护照、相机、雨伞、充电器。\n");
        // Stored before the notice goes out, because the receiver may fetch it at once.
        transfer_->Put("content", session, m, key, U8(u8"旅行清单.txt"), text);
        bot.Send(ExternXml(fromBare, 'c', session, m, key, uint32_t(text.size()), U8(u8"给你一个文件"), transfer_->port()));
        return;
      }
      if (wantsVoice) {
        const uint16_t m = TakeOfferMessage();
        const std::string bytes = VoiceBytes();
        transfer_->Put("voice", session, m, key, "", bytes);
        bot.Send(ExternXml(fromBare, 'a', session, m, key, 0, "", transfer_->port()));
        // The second notice has the same session, message and key as the first and adds the
        // length. At 20 ms a frame, the 100 frames of VoiceBytes give 2000.
        bot.Send(ExternXml(fromBare, 'e', session, m, key, uint32_t(bytes.size() * 20 / voice::kFrameBytes), "",
                           transfer_->port()));
        return;
      }
      // Reached by the 'a' notice of a voice message, among others. It is left without a reply,
      // since the 'e' notice that follows is answered above.
      if (kind) return;
    }
    iks* x = iks_find(node, "x");
    // A delay stamp marks an old message, such as a room's history shown on entry. Replying would
    // take up talk that is long over, and replying to an error could start an endless exchange.
    bool delayed = x && Eq(iks_find_attrib(x, "xmlns"), "jabber:x:delay");
    if (Eq(type, "error") || body.empty() || delayed) return;
    if (Eq(type, "groupchat")) {
      // The room's owner answers each guest who speaks in the room.
      std::string nick = ResourceOf(from);
      // A room sends a line back to its speaker as well. Without the nick test the owner would
      // answer her own reply, and then that answer, without end.
      if (self.number == kRoomOwner && fromBare == world_.talkRoom && !IsRoomMemberNick(nick))
        bot.Send(ChatXml(world_.talkRoom, nick + U8(u8"，说得好！来，喝杯茶。"), "groupchat"));
      return;
    }
    switch (self.role) {
      case Role::Peer:
        // Asked for it, a message longer than this program sends.
        bot.Send(ChatXml(fromBare, body.find(U8(u8"发个长消息")) != std::string::npos ? LongLetter() : Answer(body)));
        break;
      case Role::Robot:
        bot.Send(ChatXml(fromBare, U8(u8"今天晴转多云，15℃～24℃，东南风 2 级。祝你愉快！")));
        break;
      case Role::Accepts:
      case Role::Asks:
        bot.Send(ChatXml(fromBare, self.nick + U8(u8"：很高兴认识你！")));
        break;
      // Room members and silent users do not reply to private messages.
      default:
        break;
    }
    return;
  }
  if (name != "presence") return;

  // The information hall: its announcer shows each guest who enters the
  // hall's notices (the hall is read-only for guests).
  if (fromBare == world_.hallRoom) {
    std::string nick = ResourceOf(from);
    // The announcer is the owner's client under another nick, and her own entry comes back to her
    // as a presence; she must not read the notices to herself.
    if (self.number != kRoomOwner || nick.empty() || nick == world_.hallHost) return;
    bool fresh = false;
    {
      // insert reports true only for a nick not yet in the set, so a guest who just changes his
      // status does not see the notices again. Leaving removes the nick, and the next entry shows
      // them anew. Sending waits until the lock is released.
      std::lock_guard<std::mutex> lock(botMu_);
      if (Eq(type, "unavailable"))
        hallGuests_.erase(nick);
      else if (!type)
        fresh = hallGuests_.insert(nick).second;
    }
    if (fresh)
      for (const std::string& notice : world_.hallNotices)
        bot.Send(ChatXml(world_.hallRoom, notice, "groupchat"));
    return;
  }

  // Rooms: the owner welcomes a new guest.
  if (fromBare == world_.talkRoom) {
    // Every scripted member in the room receives a guest's presence. If more than the owner
    // reacted, the guest would be welcomed several times.
    if (self.number != kRoomOwner) return;
    std::string nick = ResourceOf(from);
    if (nick.empty() || IsRoomMemberNick(nick)) return;
    bool fresh = false;
    {
      // Works like the hall's set, except that here any presence other than "unavailable" counts
      // as being in the room.
      std::lock_guard<std::mutex> lock(botMu_);
      if (Eq(type, "unavailable"))
        roomNicks_.erase(nick);
      else
        fresh = roomNicks_.insert(nick).second;
    }
    if (fresh) bot.Send(ChatXml(world_.talkRoom, U8(u8"欢迎 ") + nick + U8(u8" 来到闲聊茶馆！"), "groupchat"));
    return;
  }

  // The approval goes first and the own presence right after it, so the requester sees the new
  // contact online without having to probe.
  auto accept = [&] {
    bot.Send("<presence type='subscribed' to='" + XmlEscape(fromBare) + "'/>");
    bot.Send(PresenceXml("", fromBare, self.nick, self.sign, self.icon));
  };
  if (Eq(type, "subscribe")) {
    // The remaining roles let a request go unanswered, so it simply stays open for the requester.
    if (self.role == Role::Accepts || self.role == Role::Peer) {
      accept();
    } else if (self.role == Role::Asks) {
      std::string answer = Str(iks_find_cdata(node, "subscribepass"));
      // Three outcomes: the right answer is accepted, a request without an answer gets the
      // question, and a wrong answer is sent back in the refusal. Since the refusal carries either
      // subscribehint or subscribepass, the client can tell the two apart.
      if (answer == self.answer) {
        accept();
      } else if (answer.empty()) {
        // Asks the question: the requester answers it in a new request.
        bot.Send("<presence type='error' to='" + XmlEscape(fromBare) + "'><subscribehint>" + XmlEscape(self.hint) +
                 "</subscribehint><error code='401'>" + U8(u8"请回答验证问题") + "</error></presence>");
      } else {
        bot.Send("<presence type='error' to='" + XmlEscape(fromBare) + "'><subscribepass>" + XmlEscape(answer) +
                 "</subscribepass><error code='401'>" + U8(u8"验证问题的答案不对") + "</error></presence>");
      }
    }
    return;
  }
  // Replies with the current presence to whoever asks; no role is looked at.
  if (Eq(type, "probe")) {
    bot.Send(PresenceXml("", fromBare, self.nick, self.sign, self.icon));
    return;
  }
  // The scripted user greets each new session of the demo account.
  if (self.role == Role::Peer && fromBare == demoBare) {
    bool greet = false;
    {
      std::lock_guard<std::mutex> lock(botMu_);
      // Keyed by the full address with its resource, so each session is greeted once and a change
      // of status does not repeat it. Going offline removes the entry, and the next login is
      // greeted again.
      if (Eq(type, "unavailable"))
        greeted_.erase(from);
      else if (!type)
        greet = greeted_.insert(from).second;
    }
    if (greet) {
      // By the nickname the demo account has now.
      fakes::FakeXmppService::VCard card = world_.demoCard;
      // The card starts as the demo world's, in case the service gives none. The question is put
      // outside botMu_.
      xmpp_->GetVCard(world_.demoUser, &card);
      bot.Send(ChatXml(demoBare, Greeting(card.nick)));
    }
  }
}

// Looks the transfer up by the numbers in the notice; an attribute that is missing reads as 0. The
// flag chooses both the store to look in and the wording. What it finds goes to the log through
// Note and comes back as the text for the chat.
std::string DevService::ArrivalAnswer(bool file, iks* notice, const std::string& from) {
  const uint32_t session = uint32_t(std::strtoul(Str(iks_find_attrib(notice, "session")).c_str(), nullptr, 10));
  const uint16_t message = uint16_t(std::strtoul(Str(iks_find_attrib(notice, "message")).c_str(), nullptr, 10));
  fakes::StoredTransfer stored;
  // An upload that has only partly arrived is treated like one that is not there.
  if (!transfer_->Get(file ? "content" : "voice", session, message, &stored) || !stored.complete) {
    Note((file ? "file " : "voice ") + UserOf(from) + " missing " + std::to_string(session) + "/" + std::to_string(message));
    return file ? U8(u8"小雅没有在服务器上找到你的文件。") : U8(u8"小雅没有在服务器上找到你的语音。");
  }
  const std::string size = std::to_string(stored.bytes.size());
  Note((file ? "file " : "voice ") + UserOf(from) + " arrived " + (file ? stored.name + " " : std::string()) + size +
       " bytes");
  return file ? U8(u8"小雅收到了你的文件「") + stored.name + U8(u8"」，共 ") + size + U8(u8" 字节。")
              : U8(u8"小雅收到了你的语音，共 ") + size + U8(u8" 字节。");
}

void DevService::EnterTalkRoom() {
  // The owner first (the first occupant owns the room), then the others;
  // the owner makes the second a moderator.
  std::vector<std::pair<ScriptedClient*, const DemoUser*>> members;
  // bots_ follows the order of the world's users, which puts the user named by kRoomOwner first.
  for (auto& b : bots_) {
    const DemoUser* u = world_.Find(b->user());
    if (u && u->role == Role::RoomMember) members.push_back({b.get(), u});
  }
  for (size_t i = 0; i < members.size(); ++i) {
    auto [bot, u] = members[i];
    bot->Send("<presence to='" + world_.talkRoom + "/" + XmlEscape(u->nick) + "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    // The next member enters only when this one is counted, since the order decides who owns the
    // room. When the time is up the loop goes on without an error.
    while (xmpp_->Occupants(world_.talkRoom).size() < i + 1 && std::chrono::steady_clock::now() < until)
      fakes::SleepRealMs(5);
  }
  // Comes after all the entries, because the role is given to a nick that has to be in the room.
  if (members.size() >= 2)
    members[0].first->Send("<iq type='set' id='role1' to='" + world_.talkRoom +
                           "'><query xmlns='http://jabber.org/protocol/muc#admin'><item nick='" +
                           XmlEscape(members[1].second->nick) + "' role='moderator'/></query></iq>");
  // The owner also keeps the information hall, as its announcer.
  if (!members.empty() && !world_.hallRoom.empty()) {
    // Compared with the count from before her entry, so guests already in the hall do not end the
    // wait too early.
    const size_t before = xmpp_->Occupants(world_.hallRoom).size();
    members[0].first->Send("<presence to='" + world_.hallRoom + "/" + XmlEscape(world_.hallHost) +
                           "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (xmpp_->Occupants(world_.hallRoom).size() <= before && std::chrono::steady_clock::now() < until)
      fakes::SleepRealMs(5);
  }
}

// Runs on a thread of its own. The client pointers stay good because Stop joins this thread before
// it clears bots_. Without members or lines it ends at once.
void DevService::Talk() {
  std::vector<ScriptedClient*> members;
  for (auto& b : bots_) {
    const DemoUser* u = world_.Find(b->user());
    if (u && u->role == Role::RoomMember) members.push_back(b.get());
  }
  if (members.empty() || world_.talkLines.empty()) return;
  size_t line = 0;
  std::unique_lock<std::mutex> lock(mu_);
  // Gives false when the time has passed, which means speak, and true when stopping_ is set, which
  // ends the loop. The condition variable is also notified for each queued event; the predicate
  // lets such a wake-up go by without cutting the pause short.
  while (!cv_.wait_for(lock, std::chrono::seconds(config_.roomTalkSeconds), [&] { return stopping_; })) {
    // mu_ must be free while the room is asked and spoken to: AnswerIq waits for it with the
    // fake's lock held, and the two could otherwise block each other.
    lock.unlock();
    // Only while a guest listens.
    if (xmpp_->Occupants(world_.talkRoom).size() > members.size()) {
      // line moves on only when something was said, so after a silence the talk goes on where it
      // stopped. The two remainders let members and lines start over separately.
      members[line % members.size()]->Send(ChatXml(world_.talkRoom, world_.talkLines[line % world_.talkLines.size()], "groupchat"));
      ++line;
    }
    // wait_for needs the lock to be held again when it is called.
    lock.lock();
  }
}

}  // namespace devservice
