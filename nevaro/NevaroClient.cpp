/*
 * Runs a session with the location service: a worker thread makes the allocation attempts, HTTP
 * callbacks carry it through login and query replies, and the timer drives keep-alive, queue
 * checks and the connecting watchdog. m_cs guards the session state shared by these threads.
 * Listener calls are collected under it and made by the gate after it is released, tagged with a
 * generation. Ending or renewing a session advances that generation, so late results of the old
 * one are dropped. Waits for other threads also happen outside m_cs, because those threads may
 * need it to finish.
 */
#include "nevaro/NevaroClient.h"

#include <cstring>

#include "core/Crypto.h"
#include "core/ServiceConfig.h"
#include "nevaro/NevaroXml.h"

using nevaro::ListenerCalls;
using nevaro::RequestQueue;
using nevaro::RequestSet;
using Lock = std::lock_guard<CriticalSection>;

namespace {

// Heartbeat and Watchdog are called once per period, so they advance in steps of ten seconds.
constexpr int kTimerPeriodMs = 10000;

// RC4 is symmetric, so this one function both encrypts query bodies and decrypts replies.
std::string Rc4(std::string_view text) {
  return Rc4Crypt(text, GetServiceConfig().nevaroRc4Key);
}

}  // namespace

CNevaroClient::CNevaroClient() = default;

CNevaroClient::~CNevaroClient() {
  // Raised first, so that a seed puzzle or login pause under way gives up and does not hold back
  // the waits below.
  m_session.SetClosing(true);
  // Waits for listener calls on other threads and leaves no listener for later ones. m_cs is not
  // held, since such a call may itself be asking the client for it.
  m_gate.SetListener(nullptr);
  m_gate.Advance();
  m_session.WakePause();
  // Must happen here, while the members still exist, because TimerProc uses them. It must also
  // come before m_cs is taken: Stop waits for a running TimerProc, which locks m_cs.
  Timer::Stop();
  {
    Lock lock(m_cs);
    ResetSession();  // every running request is aborted
  }
  // Also outside m_cs, because Run may need that lock before it can end.
  Thread::Terminate();  // wakes and joins the worker
  // The aborted requests end on their own threads and free themselves.
  m_requests.WaitIdle();
}

// ---------------------------------------------------------------------------
// Settings and getters.

void CNevaroClient::SetNevaroServer(const char* host, int port) {
  Lock lock(m_cs);
  m_session.SetServer(host, port);
}

void CNevaroClient::SetClientVersion(const char* version) {
  Lock lock(m_cs);
  m_session.SetVersion(version);
}

void CNevaroClient::SetInvisibleState(int invisible) {
  Lock lock(m_cs);
  m_session.SetInvisible(invisible);
}

// Takes no m_cs: the gate has its own lock and waits for calls on other threads, which may be
// using the client.
void CNevaroClient::SetListener(NevaroListener* listener) { m_gate.SetListener(listener); }

void CNevaroClient::SetModel(int model) { m_requests.SetWap(model); }

void CNevaroClient::SetPlatForm(int platform) {
  Lock lock(m_cs);
  m_session.SetPlatform(platform);
}

std::string CNevaroClient::User() const {
  Lock lock(m_cs);
  return m_session.User();
}

std::string CNevaroClient::Password() const {
  Lock lock(m_cs);
  return m_session.Password();
}

std::string CNevaroClient::SessionID() const {
  Lock lock(m_cs);
  return m_session.SessionId();
}

std::string CNevaroClient::GetLastError() const {
  Lock lock(m_cs);
  return m_session.Error();
}

std::string CNevaroClient::FileName() const {
  Lock lock(m_cs);
  return m_fileName;
}

int CNevaroClient::GetKeepAliveInterval() const {
  Lock lock(m_cs);
  return m_session.KeepAlive();
}

uint32_t CNevaroClient::GetQueueTimeout() const { return m_queue.Timeout(); }

int CNevaroClient::GetQueueLength() const { return m_queue.Length(); }

int CNevaroClient::GetRunningRequests() const { return m_requests.Running(); }

// ---------------------------------------------------------------------------
// Session.

int CNevaroClient::Connect(const char* user, const char* password) {
  {
    Lock lock(m_cs);
    if (!m_session.Begin(user, password)) return 0;
    InitSocialInfo();
    FreeResource();
    // Recorded under the same lock as the start of the session. If a Disconnect advances the
    // generation before Run gets going, Run sees the difference and allocates nothing.
    m_workerGeneration = m_gate.Generation();
  }
  // The previous session's worker was woken when it ended; collect it, then
  // arm the wake flag before the new worker can wait on it.
  Thread::Terminate();
  m_wake.Reset();
  if (!Thread::Start()) {
    Lock lock(m_cs);
    m_session.SetError("开启接收线程出错");
    return 0;
  }
  // A timer still running from before is kept. Start returns 0 in that case, which would otherwise
  // be taken for a failure.
  if (!Timer::IsStarted() && !Timer::Start(kTimerPeriodMs, 0)) {
    Lock lock(m_cs);
    m_session.SetError("启动定时器出错");
    return 0;
  }
  Lock lock(m_cs);
  m_session.ResetHeartbeat();
  return 1;
}

void CNevaroClient::Disconnect() {
  {
    Lock lock(m_cs);
    // A new generation together with the end of the session: a callback
    // either ran wholly before (its listener calls are dropped) or finds its
    // request given up.
    m_gate.Advance();
    ResetSession();
    // The seed puzzle and the pause between logins give up at once.
    m_session.SetClosing(true);
  }
  m_session.WakePause();
  // Called after m_cs is released, as TimerProc takes that lock. When a listener disconnects from
  // inside TimerProc, Stop does not wait for itself.
  Timer::Stop();
  // The worker is only woken here; the next Connect or the destructor collects it. Run makes
  // listener calls on that thread, so Disconnect may be running on it, and a thread cannot join
  // itself.
  m_wake.Set();
  m_requests.WaitForReleased();
  // Lowered only after the wait above, and needed before the next Connect, whose worker would
  // otherwise stop its attempts at once.
  m_session.SetClosing(false);
  m_gate.Close();  // waits for listener calls under way on other threads
}

// The caller holds m_cs. Also used by Reconnect, so it must not wait for other threads.
void CNevaroClient::ResetSession() {
  m_session.Reset();
  m_blogs.Reset();
  FreeResource();
}

void CNevaroClient::FreeResource() {
  m_lookups.ClearTags();
  m_around.ClearChannels();
  m_session.ReleaseCurrent();
  m_portraits.Release();
  m_queue.Release();
}

// Runs under m_cs, reached through AfterQueue. Advancing first means that calls already collected
// for the old session are dropped when the list is fired.
void CNevaroClient::Reconnect(ListenerCalls& calls) {
  m_gate.Advance();
  ResetSession();
  InitSocialInfo();
  m_session.Renew(calls);
  m_queue.Renewed();
}

DWORD CNevaroClient::Run() {
  ListenerCalls calls;
  {
    RequestSet::Activity activity(m_requests);
    // 0 means there is nothing to allocate; the gate's generations start at 1, so it cannot match
    // a real one.
    uint64_t generation = 0;
    std::string address;
    {
      Lock lock(m_cs);
      // A Disconnect that came before this thread got going ends it at once.
      if (m_gate.Generation() == m_workerGeneration && m_session.State() != NEVARO_OFFLINE) {
        m_session.BeginAllocation();
        generation = m_workerGeneration;
        address = m_session.ServerAddress();
      }
    }
    // The allocation's attempts whose connection is refused are made and
    // counted here, one after the other on this thread, without a request
    // (nor the HTTP library) for each; the first connection that is not
    // refused goes on as the attempt's request.
    const std::atomic<bool>* closing = m_session.Closing();
    // Lets the connection attempt, which runs without m_cs, notice a Disconnect or a newer
    // session.
    const auto stop = [&] { return closing->load() || m_gate.Generation() != generation; };
    while (generation != 0) {
      const bool refused = m_requests.ConnectRefused(address, stop);
      Lock lock(m_cs);
      // The session may have ended during the unlocked attempt, so its result counts only if the
      // generation is unchanged.
      if (m_gate.Generation() != generation || m_session.State() == NEVARO_OFFLINE) break;
      if (!refused) {
        m_session.SendAllocation(calls);
        break;
      }
      // True asks for another attempt, false ends the allocation. The lock is released at the end
      // of each round, so Fire below runs without it.
      if (!m_session.AllocationRefused(calls)) break;
    }
    m_gate.Fire(calls);
  }
  // The thread then sleeps until Disconnect or OnStopRequested sets the flag. The activity above
  // has already ended and does not cover this wait.
  m_wake.Wait(INFINITE);
  return 0;
}

void CNevaroClient::OnStopRequested() { m_wake.Set(); }

// ---------------------------------------------------------------------------
// HTTP callbacks: each answer and end goes to the part that owns its
// request.

void CNevaroClient::OnUrlReturn(int status, const char* body, int length,
                                CWininetAsynHttpClient* request) {
  RequestSet::Activity activity(m_requests);
  ListenerCalls calls;
  bool pause = false;
  uint64_t gen = 0;
  std::string allot;  // an allocation answer, read outside the lock
  std::string error;  // the error text it starts from
  {
    Lock lock(m_cs);
    // A request that is no longer live is ignored, so its late answer cannot touch the present
    // session.
    if (!m_requests.IsLive(request)) return;
    // Kept for the login pause at the end, which starts after the lock is gone and must belong to
    // this session.
    gen = m_gate.Generation();
    // An answer without a body is only noted with the queue and never reaches the phase handling
    // below.
    if (!body || length <= 0) {
      m_queue.ClearStart();
      m_queue.Record(request, status, false);
      return;
    }
    const std::string_view raw(body, size_t(length));
    const int phase = m_session.GetPhase();
    if (phase == nevaro::Session::kAllocation) {
      // Only the running allocation request's answer counts.
      if (!m_session.IsCurrent(request) || status != 200) return;
      // Copied because the parse happens after the lock is released. The body is not empty here,
      // so a non-empty allot later marks exactly this case.
      allot.assign(raw);
      error = m_session.Error();
    } else if (m_portraits.Owns(request)) {
      m_portraits.Answer(raw, gen, calls);
    } else {
      // Allocation and portrait answers are handed on as received; login and query replies are
      // decrypted here first.
      const std::string plain = Rc4(raw);
      if (phase == nevaro::Session::kLogin) {
        if (m_session.IsCurrent(request) && status == 200) {
          nevaro::IksPtr tree = nevaro::ParseXml(plain);
          // Anything but well-formed XML with a login root leaves the login state as it is.
          if (tree && std::strcmp(iks_name(tree.get()), "login") == 0) {
            switch (m_session.LoginAnswer(plain, calls)) {
              case nevaro::Session::Login::kAccepted: m_queue.Release(); break;
              case nevaro::Session::Login::kPause: pause = true; break;
              case nevaro::Session::Login::kRefused: break;
            }
          }
        }
      } else if (phase == nevaro::Session::kLoggedIn) {
        // Record stands first so that every reply in this phase reaches the queue, whatever its
        // status; the later tests only decide whether its content is dispatched.
        if (m_queue.Record(request, status, true) && status == 200 &&
            m_session.State() != NEVARO_OFFLINE && !plain.empty())
          Dispatch(plain, calls);
      }
    }
  }
  if (!allot.empty()) {
    // The seed puzzle may take a while: it runs without the lock, and the
    // answer counts only when its request is still the running one.
    NevaroAllotAnswer answer;
    const bool accepted = ParseNevaroAllot(allot, answer, error, m_session.Closing());
    Lock lock(m_cs);
    // While the puzzle ran, the session may have ended, moved on or started another request, so
    // all three conditions are tested again.
    if (!m_session.IsCurrent(request) || m_session.GetPhase() != nevaro::Session::kAllocation ||
        m_requests.IsReleased(request))
      return;
    m_session.ApplyAllot(accepted, answer, error);
  }
  m_gate.Fire(calls);
  // Comes last and without m_cs, so other threads can work during the pause and Disconnect can
  // wake it.
  if (pause) m_session.Pause(gen);
}

void CNevaroClient::OnInternetStop(CWininetAsynHttpClient* request) {
  RequestSet::Activity activity(m_requests);
  activity.RequestEnded();
  ListenerCalls calls;
  {
    Lock lock(m_cs);
    // Only a request still owned by the client is passed on to the session, the portraits or the
    // queue.
    if (m_requests.Ended(request) != RequestSet::End::kOwned) return;
    if (m_session.IsCurrent(request)) {
      m_session.CurrentEnded(calls);
    } else if (m_portraits.Owns(request)) {
      m_portraits.Ended(m_gate.Generation(), calls);
    } else {
      const RequestQueue::Next next = m_queue.Ended(request);
      // The outcome is already held in next, so nothing below needs the request any more.
      delete request;
      AfterQueue(next, calls);
    }
  }
  m_gate.Fire(calls);
}

// Both callers hold m_cs. An expired session is renewed as a whole; any result other than the two
// tested needs no action.
void CNevaroClient::AfterQueue(RequestQueue::Next next, ListenerCalls& calls) {
  if (next == RequestQueue::Next::kSessionExpired)
    Reconnect(calls);
  else if (next == RequestQueue::Next::kStartNext)
    m_queue.StartNext(m_session.State() != NEVARO_OFFLINE);
}

// Runs under m_cs, so it only collects listener calls. Blog flag and tags are applied at once:
// when OnTagList arrives later, the listener can already read the new tags.
void CNevaroClient::Dispatch(const std::string& body, ListenerCalls& calls) {
  NevaroReply reply = ParseNevaroReply(body);
  if (reply.setsBlogFlag) m_blogs.Mark();
  if (reply.replacesTags) m_lookups.AddTags(reply.tags);
  const uint64_t gen = m_gate.Generation();
  for (NevaroEvent& e : reply.events) {
    // Each event is moved into its call, because reply is gone by the time the gate makes it.
    calls.Add(gen, [e = std::move(e)](NevaroListener* l) {
      // A text missing from the event becomes an empty string, so the listener is not handed a
      // null pointer.
      auto t = [&](size_t i) { return i < e.texts.size() ? e.texts[i].c_str() : ""; };
      switch (e.kind) {
        case NevaroEvent::kLocation: l->OnLocation(t(0), t(1)); break;
        case NevaroEvent::kLocationCell:
          l->OnLocationCell(t(0), t(1), t(2), t(3), t(4), t(5));
          break;
        case NevaroEvent::kLocationNoCell: l->OnLocationNoCell(); break;
        case NevaroEvent::kNewBlog: l->OnNewBlog(t(0), t(1)); break;
        case NevaroEvent::kNewBlogEnd: l->OnNewBlogEnd(); break;
        case NevaroEvent::kCityLocation:
          l->OnCityLocation(t(0), e.numbers[0], e.numbers[1], e.numbers[2]);
          break;
        case NevaroEvent::kNevaroError: l->OnNevaroError(t(0)); break;
        case NevaroEvent::kTagList: l->OnTagList(); break;
        case NevaroEvent::kPortrait: l->OnPortrait(t(0)); break;
      }
    });
  }
}

// ---------------------------------------------------------------------------
// Timer.

void CNevaroClient::TimerProc() {
  RequestSet::Activity activity(m_requests);
  ListenerCalls calls;
  {
    Lock lock(m_cs);
    // Read once for the whole tick: online does heartbeat work, connecting runs the watchdog, and
    // other states do nothing.
    const int state = m_session.State();
    if (state == NEVARO_ONLINE) {
      const nevaro::Session::Tick tick = m_session.Heartbeat();
      // Queue locks m_cs again on this path, so the lock has to be recursive.
      if (tick.keepAlive) SendQueryAlive();
      if (tick.queueCheck) AfterQueue(m_queue.Check(), calls);
    } else if (state == NEVARO_CONNECTING) {
      m_session.Watchdog();
    }
  }
  m_gate.Fire(calls);
  ++m_ticks;
}

// ---------------------------------------------------------------------------
// Queries.

bool CNevaroClient::Sender::Online() const { return m_client.m_session.State() == NEVARO_ONLINE; }

int CNevaroClient::Sender::Send(const std::string NevaroServices::*entry, const std::string& body,
                                bool dropWhenBusy) {
  return m_client.Queue(entry, body, dropWhenBusy);
}

// The entry is a pointer to a member of the services, so the address is looked up under the lock,
// from the current session. A result of 1 means the query was queued, not that it was sent.
int CNevaroClient::Queue(const std::string NevaroServices::*entry, const std::string& body,
                         bool dropWhenBusy) {
  Lock lock(m_cs);
  if (m_session.State() != NEVARO_ONLINE) return 0;
  m_queue.Add(m_session.EntryUrl(m_session.Services().*entry), Rc4(body), dropWhenBusy);
  return 1;
}

// RC4 keeps the length, so out needs room for length bytes. A length of zero or less gives
// outLength 0 and leaves out untouched.
void CNevaroClient::RC4Encode(const void* in, int length, void* out, int& outLength) {
  outLength = length > 0 ? length : 0;
  if (outLength > 0) Rc4Crypt(in, size_t(outLength), out, GetServiceConfig().nevaroRc4Key);
}

// Sent with dropWhenBusy set, unlike the around-me query, which passes false.
int CNevaroClient::SendQueryAlive() { return Queue(&NevaroServices::keepalive, "", true); }

int CNevaroClient::QueryNewBlog(const char* jid) { return m_blogs.QueryNewBlog(jid); }

void CNevaroClient::ResetBlogFlag() { m_blogs.Reset(); }

int CNevaroClient::QueryInitLocation() { return m_positions.QueryInitLocation(); }

int CNevaroClient::PostCellTowerInfo(const char* text) {
  return m_positions.PostCellTowerInfo(text);
}

int CNevaroClient::CityLocation(const char* name) { return m_lookups.CityLocation(name); }

int CNevaroClient::QueryTagList() { return m_lookups.QueryTagList(); }

int CNevaroClient::GetTaglistSize() const { return m_lookups.TagCount(); }

std::string CNevaroClient::GetTaglistMember(int index) const { return m_lookups.Tag(index); }

// Goes to the portrait part and not through Queue; the lock covers both the address lookup and the
// post.
int CNevaroClient::PostPortrait(const void* data, int length, const char* extension) {
  Lock lock(m_cs);
  return m_portraits.Post(m_session.EntryUrl(m_session.Services().portrait), data, length,
                          extension);
}

// A local report without any request. It still passes the gate, so it is dropped when no listener
// is set.
void CNevaroClient::OpenGpsError() {
  ListenerCalls calls;
  calls.Add(m_gate.Generation(), [](NevaroListener* l) { l->OnNevaroError("GPS设备打开失败！"); });
  m_gate.Fire(calls);
}

// ---------------------------------------------------------------------------
// Around-me search.

void CNevaroClient::InitSocialInfo() { m_around.Init(); }
// The around-me methods from here on forward without m_cs, as AroundSearch has its own lock.
void CNevaroClient::InitSocialScanData() { m_around.InitPages(); }
void CNevaroClient::SetBuddyCondition(int sex, int ageFrom, int ageTo) {
  m_around.SetBuddyCondition(sex, ageFrom, ageTo);
}
void CNevaroClient::StopQueryAround(int stop) { m_around.Stop(stop); }
void CNevaroClient::SetAroundChannels(const std::vector<AroundChannel>& channels) {
  m_around.SetChannels(channels);
}

int CNevaroClient::QueryAround(int x, int y, int w, int h, tag_SocialType kind,
                               eSearchType search) {
  // This early test spares building the body; Queue tests the state again under m_cs, since it can
  // change in between. Build has released its own lock before Queue takes m_cs, so the two are not
  // nested here.
  if (!m_sender.Online()) return 0;
  return Queue(&NevaroServices::around, m_around.Build(x, y, w, h, kind, search), false);
}

void CNevaroClient::SetSocialPage(int step, tag_SocialType kind) { m_around.SetPage(step, kind); }
void CNevaroClient::GetSocialMenuStat(int& previous, int& next) const {
  m_around.MenuStat(previous, next);
}
AroundPage CNevaroClient::GetAroundPage(tag_SocialType kind) const { return m_around.Page(kind); }
void CNevaroClient::InsertBudy(iks* parent) { m_around.InsertBuddy(parent); }
void CNevaroClient::InsertHome(iks* parent) { m_around.InsertHome(parent); }
void CNevaroClient::InsertUgc(iks* parent) { m_around.InsertUgc(parent); }
void CNevaroClient::InsertEvent(iks* parent) { m_around.InsertEvent(parent); }
void CNevaroClient::InsertPOIChannel(iks* parent, const std::vector<int>& channels,
                                     const char* query) {
  m_around.InsertChannels(parent, channels, query);
}
// The four parse methods copy what they keep, so the caller still owns the tree and may free it
// afterwards.
void CNevaroClient::ParseBuddies(iks* element, eSearchType search) {
  m_around.ParseBuddies(element, search);
}
void CNevaroClient::ParseHomes(iks* element, eSearchType search) {
  m_around.ParseHomes(element, search);
}
void CNevaroClient::ParseUgcs(iks* element, eSearchType search) {
  m_around.ParseUgcs(element, search);
}
void CNevaroClient::ParseEvents(iks* element, eSearchType search) {
  m_around.ParseEvents(element, search);
}
std::vector<AroundBuddy> CNevaroClient::AroundBuddies() const { return m_around.Buddies(); }
std::vector<AroundHome> CNevaroClient::AroundHomes() const { return m_around.Homes(); }
std::vector<AroundUgc> CNevaroClient::AroundUgcs() const { return m_around.Ugcs(); }
std::vector<AroundEvent> CNevaroClient::AroundEvents() const { return m_around.Events(); }
