// CNevaroClient: the session with the location and social service.
//
// The client asks the service's own allocation step for a session id, a seed
// puzzle and the table of the service's addresses, logs in with the puzzle's
// answer, keeps the session alive every few minutes and sends its queries one
// at a time through a queue that retries them. Answers reach the program
// through a NevaroListener (see NevaroListener.h for its threads).
//
// Threads: the caller's (setters, Connect, Disconnect, queries, links), the
// worker (the first allocation request), the 10-second timer (keep-alive,
// queue check, the 120-second watchdog of allocation and login) and one
// thread per HTTP request. All shared state is kept under one lock; the
// listener is never called with it held.
#pragma once

#include <iksemel.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/Thread.h"
#include "core/Timer.h"
#include "nevaro/ListenerGate.h"
#include "nevaro/NevaroAround.h"
#include "nevaro/NevaroListener.h"
#include "nevaro/NevaroProtocol.h"
#include "outside/httpora/Httpora.h"
#include "platform/Event.h"

class CNevaroClient : public Thread, public Timer, public CHttpResponse {
 public:
  CNevaroClient();
  ~CNevaroClient() override;
  // One client owns its threads and requests: it is never copied.
  CNevaroClient(const CNevaroClient&) = delete;
  CNevaroClient& operator=(const CNevaroClient&) = delete;

  // Settings (before Connect).
  void SetNevaroServer(const char* host, int port);  // "host:port"; null host: no change
  void SetClientVersion(const char* version);        // null: no change
  void SetInvisibleState(int invisible);
  // Replaces the listener; after it returns the old one gets no call.
  void SetListener(NevaroListener* listener);
  void SetModel(int model);       // transmit mode handed to every request
  void SetPlatForm(int platform);

  // Starts the session; 1 when started, else 0 with GetLastError().
  int Connect(const char* user, const char* password);
  // Ends the session. No listener call arrives after it returns, and the
  // session's requests have ended by then (none is started or sent later).
  void Disconnect();

  int GetNevaroState() const { return m_state.load(); }
  std::string User() const;
  std::string Password() const;
  std::string SessionID() const;
  std::string GetLastError() const;
  std::string FileName() const;

  // Queries: 1 when queued (or not needed), 0 when the client is not online.
  int QueryNewBlog(const char* jid = nullptr);
  void ResetBlogFlag();
  int QueryInitLocation();
  int PostCellTowerInfo(const char* text);
  int CityLocation(const char* name);
  int QueryTagList();
  // Uploads an image (outside the queue); 1 when started.
  int PostPortrait(const void* data, int length, const char* extension);
  // Reports a GPS device that could not be opened (OnNevaroError, on this
  // thread).
  void OpenGpsError();

  int GetTaglistSize() const;
  std::string GetTaglistMember(int index) const;  // empty outside the list

  // Addresses of the service's address table, unchanged.
  std::string GetCommunityHome() const;
  std::string GetNewsHome() const;
  std::string GetSNS() const;
  std::string GetUGC() const;
  std::string GetCmsConfig() const;
  std::string GetPhotoUrl() const;
  // The map address with "?MURSID=" and the session id.
  void GetMapServerUrl(std::string& url) const;

  // The service's web pages in the desktop's browser. 1 when the browser was
  // started. Only http and https addresses open.
  int QueryMySpace(const char* jid);
  int QueryUserMap(const char* jid);
  int QueryMurmora();
  int QueryConfig();
  int ModifyPositon();
  int QueryProfile();
  int WriteBlog();
  // Opens a web link; the session key is appended only when the link goes to
  // one of the service's own hosts.
  int ExcuteLink(const char* url);
  // The address each link operation opens (empty when none would open).
  std::string MySpaceLink(const char* jid) const;
  std::string UserMapLink(const char* jid) const;
  std::string OwnPageLink(const std::string NevaroServices::*entry) const;
  std::string ExternalLink(const char* url) const;

  // Around-me search.
  void InitSocialInfo();
  void InitSocialScanData();
  void SetBuddyCondition(int sex, int ageFrom, int ageTo);
  void StopQueryAround(int stop);
  int QueryAround(int x, int y, int w, int h, tag_SocialType kind, eSearchType search);
  void SetSocialPage(int step, tag_SocialType kind);
  void GetSocialMenuStat(int& previous, int& next) const;
  void InsertBudy(iks* parent);
  void InsertHome(iks* parent);
  void InsertUgc(iks* parent);
  void InsertEvent(iks* parent);
  void InsertPOIChannel(iks* parent, const std::vector<int>& channels, const char* query);
  void ParseBuddies(iks* element, eSearchType search);
  void ParseHomes(iks* element, eSearchType search);
  void ParseUgcs(iks* element, eSearchType search);
  void ParseEvents(iks* element, eSearchType search);
  // Readers of the around-me lists and paging.
  std::vector<AroundBuddy> AroundBuddies() const;
  std::vector<AroundHome> AroundHomes() const;
  std::vector<AroundUgc> AroundUgcs() const;
  std::vector<AroundEvent> AroundEvents() const;
  AroundPage GetAroundPage(tag_SocialType kind) const;
  void SetAroundChannels(const std::vector<AroundChannel>& channels);

  // RC4 with the service's key, a fresh key schedule each call; output
  // length equals input length.
  static void RC4Encode(const void* in, int length, void* out, int& outLength);

  // Inspection (tests and the development tools).
  int GetPhase() const { return m_phase.load(); }
  int GetKeepAliveInterval() const;
  uint32_t GetQueueTimeout() const;
  int GetQueueLength() const;
  // Requests started and not yet ended (their last callback has not come).
  int GetRunningRequests() const;
  // Number of timer expiries handled so far.
  uint64_t TimerTicks() const { return m_ticks.load(); }

 protected:
  // Thread: sends the first allocation request, then waits for the end.
  DWORD Run() override;
  void OnStopRequested() override;
  // Timer: every 10 s.
  void TimerProc() override;
  // CHttpResponse.
  void OnUrlReturn(int status, const char* body, int length,
                   CWininetAsynHttpClient* request) override;
  void OnInternetStop(CWininetAsynHttpClient* request) override;

  // The keep-alive query (timer only).
  int SendQueryAlive();

 private:
  // A queued query. Each run is a fresh request made from the node's
  // address and (enciphered) body; request is the running one, or null.
  struct QueueNode {
    int tries = 0;
    int status = 504;  // HTTP status of the last run; 504 until an answer
    std::string url;
    std::string body;
    HttpGet* request = nullptr;
  };
  class Activity;
  // Listener calls collected under the lock and made after it is released.
  struct Calls {
    std::vector<std::pair<uint64_t, std::function<void(NevaroListener*)>>> list;
    void Add(uint64_t gen, std::function<void(NevaroListener*)> fn) {
      list.emplace_back(gen, std::move(fn));
    }
  };
  void Fire(Calls& calls);

  // Session steps (under m_cs).
  int LoadServerInfo(Calls& calls);
  int Login(Calls& calls);
  void LoginResponse(const std::string& body, Calls& calls, bool& pause);
  void GiveUp(Calls& calls);
  bool StartRequest(HttpGet* request);
  void ReleaseRequest(HttpGet*& request);
  void FreeResource();
  void ResetSession();
  // Waits until the requests given up have ended on their threads (called
  // without m_cs held).
  void WaitForReleasedRequests();
  void Reconnect(Calls& calls);
  void Dispatch(const std::string& body, Calls& calls);

  // Request queue (under m_cs).
  int AddHttpGetManageQueue(const std::string& url, const std::string& body, bool dropWhenBusy,
                            bool encipher);
  void StartNode(QueueNode& node);
  int SetHttpGetManageQueueResult(CWininetAsynHttpClient* request, int status);
  void SendHttpGetManageQueue();
  int OnHttpGetManageQueueResponse(CWininetAsynHttpClient* request, Calls& calls);
  void FreeHttpGetManageQueue();

  HttpGet* NewPost(const std::string& url, const std::string& body);
  std::string EntryUrl(const std::string& entry) const;
  int Queue(const std::string NevaroServices::*entry, const std::string& body, bool dropWhenBusy);
  int OpenLink(const std::string& url);
  bool IsServiceHost(const std::string& host) const;
  void PauseBeforeNextAttempt(uint64_t generation);
  uint64_t Now() const;

  // Around-me helpers (under m_cs).
  iks* InsertPaged(iks* parent, const char* name, const AroundPage& page);
  bool ReadPaging(iks* element, eSearchType search, AroundPage& page);

  mutable CriticalSection m_cs;  // guards everything below that is not atomic

  std::string m_user;
  std::string m_password;
  std::string m_error;
  std::atomic<int> m_state{NEVARO_OFFLINE};
  std::atomic<int> m_phase{1};
  HttpGet* m_current = nullptr;  // the running allocation or login request
  int m_tries = 0;
  uint64_t m_requestStart = 0;
  std::string m_serverAddress;
  uint32_t m_seed = 0;
  std::string m_sessionId;
  int m_keepAlive = 300;
  int m_loginCode = 0;
  NevaroServices m_services;
  // A copy of one address of the table, taken under the lock.
  std::string ServiceAddress(std::string NevaroServices::*field) const;
  std::string m_version = "3.01";
  int m_model = 0;
  bool m_blogFlag = false;
  std::vector<std::string> m_tags;
  std::list<QueueNode> m_queue;
  uint64_t m_queueStart = 0;
  uint32_t m_queueTimeout = 180000;
  int m_platform = 0;
  int m_heartbeat = 0;
  HttpGet* m_portrait = nullptr;
  bool m_portraitAnswered = false;
  int m_invisible = 0;
  std::string m_fileName;
  // A refused login sent the client back to the allocation step: the
  // attempts count on until a login is accepted.
  bool m_renewing = false;

  // Around-me state.
  AroundPage m_pages[4];
  int m_sex = 0;
  int m_ageFrom = 0;
  int m_ageTo = 0;
  std::vector<AroundBuddy> m_buddies;
  std::vector<AroundHome> m_homes;
  std::vector<AroundUgc> m_ugcs;
  std::vector<AroundEvent> m_events;
  std::vector<AroundChannel> m_channels;
  int m_prevPage = 0;
  int m_nextPage = 0;
  int m_stopAround = 0;

  // Wakes the worker at the end of the session; exists before the worker.
  Event m_wake{true, false};
  uint64_t m_workerGeneration = 0;

  // Requests whose thread may still call back: started and not yet ended.
  std::set<CWininetAsynHttpClient*> m_running;
  // Requests given up while running; each is deleted when it ends.
  std::set<CWininetAsynHttpClient*> m_released;
  // Signalled (with m_cs) when a given-up request has ended.
  std::condition_variable_any m_releasedCv;

  // Pause between login attempts; woken when the session ends.
  std::mutex m_pauseMu;
  std::condition_variable m_pauseCv;
  // The running requests are being given up (Disconnect, until they have
  // ended; the destructor for good): the seed puzzle and the pause stop.
  std::atomic<bool> m_closing{false};

  // Calls under way from the client's threads, and requests still alive:
  // the destructor waits for both to reach 0.
  std::mutex m_activeMu;
  std::condition_variable m_activeCv;
  int m_active = 0;
  int m_liveRequests = 0;

  std::atomic<uint64_t> m_ticks{0};
  nevaro::ListenerGate m_gate;
};
