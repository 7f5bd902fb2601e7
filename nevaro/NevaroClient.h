// CNevaroClient: the session with the location and social service.
//
// The client asks the service's own allocation step for a session id, a seed
// puzzle and the table of the service's addresses, logs in with the puzzle's
// answer, keeps the session alive every few minutes and sends its queries one
// at a time through a queue that retries them. Answers reach the program
// through a NevaroListener (see NevaroListener.h for its threads).
//
// The client is the facade of its parts, each in its own class:
//   nevaro::Session       allocation, login and keep-alive (NevaroSession.h)
//   nevaro::RequestQueue  the queries one at a time, with retries (RequestQueue.h)
//   nevaro::RequestSet    the HTTP requests' starts, ends and give-ups (RequestSet.h)
//   nevaro::Positions, Blogs, Lookups, Portraits   the request families
//                         (NevaroQueries.h)
//   nevaro::AroundSearch  the around-me search (AroundSearch.h)
//   nevaro::ListenerGate  the listener calls and their generations
// It owns the threads, routes each request's answer and end to the part
// that owns the request, and makes the listener calls the parts collect.
//
// Threads: the caller's (setters, Connect, Disconnect, queries, links), the
// worker (the first allocation request), the 10-second timer (keep-alive,
// queue check, the 120-second watchdog of allocation and login) and one
// thread per HTTP request.
// Lock: m_cs (the client's lock) guards the session and the portrait slot,
// and is held while an answer or an end is routed, so that each meets the
// session as Disconnect left it or as it was before. The parts' own locks
// are taken under it, never the other way round (order: m_cs, then the
// queue's, the tag list's or the around-me search's, then the request
// set's, then the gate's). The listener is never called with a lock held.
// Cancellation: Disconnect starts a new listener generation and gives every
// request up under m_cs, then waits for the given-up requests and for the
// listener calls under way on other threads; the destructor also waits for
// every call of the client's threads.
#pragma once

#include <iksemel.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Thread.h"
#include "core/Timer.h"
#include "nevaro/AroundSearch.h"
#include "nevaro/ListenerGate.h"
#include "nevaro/NevaroAround.h"
#include "nevaro/NevaroListener.h"
#include "nevaro/NevaroProtocol.h"
#include "nevaro/NevaroQueries.h"
#include "nevaro/NevaroSession.h"
#include "nevaro/RequestQueue.h"
#include "nevaro/RequestSet.h"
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

  int GetNevaroState() const { return m_session.State(); }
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
  int GetPhase() const { return m_session.GetPhase(); }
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
  // The families' way into the queue.
  class Sender : public nevaro::QuerySender {
   public:
    explicit Sender(CNevaroClient& client) : m_client(client) {}
    bool Online() const override;
    int Send(const std::string NevaroServices::*entry, const std::string& body,
             bool dropWhenBusy) override;

   private:
    CNevaroClient& m_client;
  };

  // Under m_cs.
  void FreeResource();
  void ResetSession();
  void Reconnect(nevaro::ListenerCalls& calls);
  void Dispatch(const std::string& body, nevaro::ListenerCalls& calls);
  // The queue's decision after an end or a check.
  void AfterQueue(nevaro::RequestQueue::Next next, nevaro::ListenerCalls& calls);
  int Queue(const std::string NevaroServices::*entry, const std::string& body, bool dropWhenBusy);

  int OpenLink(const std::string& url);
  bool IsServiceHost(const std::string& host) const;

  // Parts, in the order they are built; the destructor's waits end before
  // any of them goes.
  nevaro::ListenerGate m_gate;
  nevaro::RequestSet m_requests{this};
  nevaro::RequestQueue m_queue{m_requests};
  nevaro::Session m_session{m_requests, m_gate};
  Sender m_sender{*this};
  nevaro::Positions m_positions{m_sender};
  nevaro::Blogs m_blogs{m_sender};
  nevaro::Lookups m_lookups{m_sender};
  nevaro::Portraits m_portraits{m_requests};
  nevaro::AroundSearch m_around;

  mutable CriticalSection m_cs;  // the client's lock (see the top)
  std::string m_fileName;        // nothing sets it

  // Wakes the worker at the end of the session; exists before the worker.
  Event m_wake{true, false};
  uint64_t m_workerGeneration = 0;  // under m_cs

  std::atomic<uint64_t> m_ticks{0};
};
