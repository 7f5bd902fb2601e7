// The connection engine. On its own thread it asks the allocation server for
// the XMPP server, the session id and the seed, opens the TCP stream (header
// with session id and seed), authenticates with jabber:iq:auth and hands every
// received stanza to the host window. What goes out on the stream is queued
// to the stream's writer (StreamWriter), whose thread writes it: no caller
// waits for the network, and a server that takes nothing for a minute has
// the connection ended as a lost one. It keeps the connection state, the
// last error text and the request counter of the whole library.
//
// The session ends where the stream does: nothing after the server's
// closing tag is read. An element the stream cannot take (malformed XML,
// invalid UTF-8, beyond the size or depth caps) ends it too, and the host
// hears why (NotifyConnectionLost with kStreamMalformedText or
// kStreamTooLargeText). A <failure/> of the server is a refused login: the
// host gets it as the error answer (401) of its auth request.
//
// In models 1 and 2 the session runs over HTTP instead: a login GET gives a
// sid, the engine thread polls for stanzas with a back-off that the host can
// turn into an unattended wait, and the upload thread POSTs the host's
// stanzas. A login without a user name preregisters a new account, over the
// stream or over HTTP.
//
// Threads: the engine thread runs Run, the receive loop and OnStreamNode; the
// host's thread calls Start, Stop, Send and the setters. Stop never waits for
// the engine thread (the host may be what the engine waits for); Start on a
// running engine and the destructor stop it and join it. Every stop counts,
// and the engine looks at the count after each blocking step of a login, so a
// logout during the allocation or the connect ends the login there.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "core/AlloterList.h"
#include "core/Thread.h"
#include "outside/httpora/Httpora.h"
#include "platform/Event.h"
#include "xmpp/HttpTransport.h"
#include "xmpp/IksStream.h"
#include "xmpp/SendRequestThread.h"
#include "xmpp/StanzaPoster.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/StreamWriter.h"
#include "xmpp/XMPPChannel.h"
#include "xmpp/XMPPNotify.h"

// The texts of a session ended by what the server sent.
inline constexpr const char* kStreamMalformedText = "服务器发来的数据不合法，连接已断开";
inline constexpr const char* kStreamTooLargeText = "服务器发来的数据过大，连接已断开";

class XMPPDispatcher : public Thread, public XMPPChannel {
 public:
  XMPPDispatcher();
  ~XMPPDispatcher() override;
  XMPPDispatcher(const XMPPDispatcher&) = delete;
  XMPPDispatcher& operator=(const XMPPDispatcher&) = delete;

  // Starts the engine thread: 1, or 0 with the error text ("连接已经建立"
  // while a session is up, "没有指定的配置文件" without a configuration path).
  virtual int Start();
  // The host's logout: state 0, NotifyClosed, the stream shut down. The
  // ending engine thread posts NotifyClosed once more.
  void Stop() override;
  // The same without a notice of its own.
  virtual void StopSilently();
  // Stops and waits for the engine thread to end; nothing is posted any more
  // (the destructor's way out).
  void Shutdown();
  void OnConnectionLost(const char* text) override;
  std::string GetLastError() const override;
  // The stream hook (engine thread).
  virtual int OnStreamNode(int type, iks* node);

  int Send(iks* node) override;
  int NextId() override;
  // The process-wide request counter: 2, 3, 4, ... never reset.
  static int NextRequestId();
  // Writes the authentication request now, whatever the state.
  void SendAuth();
  // Writes ANSI text, converted to UTF-8, unchanged on the TCP stream.
  void SendXmlPacket(const char* xml);

  void GetModel(TransmitModel& model, int& cap) const;
  void SetModel(TransmitModel model, int cap);
  void GetProxy(ProxyModel& kind, std::string& host, int& port, std::string& user,
                std::string& password) const;
  void SetProxy(ProxyModel kind, const char* host, int port, const char* user, const char* password);
  void SetSpace(int cap);
  void SetConfigPath(const char* path);
  std::string GetConfigPath() const;
  void SetNotifyWnd(HWND hwnd) { m_notifier.SetWindow(hwnd); }
  HWND GetNotifyWnd() const { return m_notifier.GetWindow(); }

  const char* GetUser() const override { return m_strUser.c_str(); }
  const char* GetPassword() const override { return m_strPassword.c_str(); }
  const char* GetResource() const override { return m_strResource.c_str(); }
  void SetUser(const char* user) override;
  void SetPassword(const char* password) override;
  void SetResource(const char* resource);

  AlloterList* GetAlloter() { return &m_alloter; }
  ConnectState GetState() const override { return static_cast<ConnectState>(m_nState.load()); }
  void SetState(ConnectState state) override { m_nState.store(state); }
  ConnectState GetOtherIMState(const char* gateway) const override;
  void SetOtherIMState(const char* gateway, ConnectState state) override;

  // Ends an unattended wait of the HTTP transport: the next poll follows at
  // once and the spacing starts again from 7 s.
  void AwakeSleepMode();
  // Under m_lock: the poll spacing starts again from its first stage (the
  // upload thread, when it emptied its queue).
  void EnterRealtime();
  // The upload thread gave up: the connection is lost (upload thread).
  void OnUploadLost();
  void SetBFindPwd(int flag) { m_bFindPwd.store(flag); }

  // Preregistration.
  int SendPreRegister();
  // The confirmation request with the stored random id; the caller owns it.
  iks* BuildRandIDQuery();
  // The query of the preset registration account, on the stream.
  void QueryPresetAuth();
  void PostNotifyText(XMPPNotifyCode code, const char* text) override;
  void NotifyRegistered() override;
  void SendRegisterInfo(const RegisterInfo& info) override;
  void SendRandID() override;

  // The wait the engine thread is in between two polls (tests): its end on
  // the program clock (0 when it is not waiting) and the number of waits
  // begun so far.
  uint64_t GetWaitDeadline() const { return m_waitDeadline.load(); }
  unsigned GetWaitCount() const { return m_nWaitCount.load(); }
  int GetWaitStage();
  CSendRequestThread* GetSendThread() { return &m_sendThread; }

  // The stream parser and its writer (tests).
  iksparser* GetParser() { return m_parser; }
  StreamWriter* GetWriter() { return &m_writer; }
  // The end of the current hold-back of received stanzas on the program
  // clock; 0 when none (tests).
  uint64_t GetHoldDeadline() const { return m_poster.HoldDeadline(); }

 protected:
  DWORD Run() override;
  void OnStopRequested() override;
  void RunTCP(const std::string& domain, const char* host, int port);
  // The HTTP polling transport (models 1 and 2; XMPPDispatcherHttp.cpp):
  // the session on the engine thread, and the queueing of a stanza for the
  // upload thread (true when queued; the caller frees the node).
  virtual void RunWAP(const std::string& domain, const char* host, int port);
  bool QueueForUpload(iks* node);
  void SetSid(const std::string& sid);
  std::string GetSid() const;
  // The login GET: 1 when a sid came (the upload thread then runs).
  int LoginWAP(const std::string& domain, const HttpRoute& route);
  void PollLoop(const HttpRoute& route);
  void LogoutWAP(const HttpRoute& route);
  // The wait between two polls.
  void WaitForInquire();
  void BackoffWait();
  void UnattendedWait();
  // Waits on ev until deadline; true when the time passed, false when the
  // event was set.
  bool WaitOn(ClockEvent& ev, uint64_t deadline);
  // The route of this session's requests to the server at host:port.
  HttpRoute MakeRoute(const char* host, int port) const;
  // Runs a request on a client of the engine thread that a stop can abort.
  int RunRequest(CSimpleHttpClient& http, const char* body, int length);
  // Aborts the HTTP requests the engine thread runs (any thread).
  void AbortRequests();
  // Stops the engine and waits for its thread (not on the engine thread).
  void StopAndJoin();

  // Preregistration over HTTP (engine thread).
  struct IqAnswer {
    IksPtr doc;
    iks* iq = nullptr;
  };
  IqAnswer PreRegisterWAP(const std::string& domain, const HttpRoute& route, const char* request,
                          int length);
  void RegisterWAP(const std::string& domain, const HttpRoute& route);
  void GetValidateMobileWap(const std::string& domain, const HttpRoute& route);
  // Text of a failed TCP connect.
  static const char* ConnectErrorText(int result);
  // How the stream ended, as the stream hook saw it (engine thread).
  enum StreamEnd : int { kStreamGoesOn, kStreamClosed, kStreamError, kStreamLoginRefused };
  // Text of a session whose receive loop ended with result.
  static const char* StreamEndText(int result, int end);
  // Queues a stanza for the stream's writer; the node stays with the caller.
  bool WriteOnStream(iks* node);

  void SetLastErrorText(const std::string& text);
  bool Stopped() const { return m_nStopCount.load() != m_nRunStopCount; }
  // The end of an engine run after a stop: NotifyClosed when the window lives.
  void EndAfterStop();
  // Counts a stop and wakes the engine wherever it waits.
  void RequestStop();
  // Closes the stream; the engine thread and a stopping thread may both
  // do so, one at a time.
  void Disconnect();

  XMPPNotifier m_notifier;
  StanzaPoster m_poster{m_notifier};  // received stanzas of the TCP stream
  CriticalSection m_lock;  // guards the HTTP wait fields
  std::atomic<int> m_nModel{0};
  int m_nWaitStage = 0;
  int m_nWaitStageCap = 0;
  int m_nPollCount = 0;
  // The poll wait's stages: their length in seconds and their number of
  // waits.
  int m_nStageSeconds[5] = {7, 14, 28, 63, 91};
  int m_nStageRounds[5] = {3, 12, 21, 30, 4095};
  // Program-clock time of the first failed poll of a run of failures
  // (engine thread only).
  uint64_t m_tFirstPollFailure = 0;
  bool m_bPollFailing = false;
  int m_nPollFailureLimit = 60;  // seconds

  mutable std::mutex m_cfgMu;  // proxy settings and configuration path
  ProxyModel m_nProxyModel{};
  std::string m_strProxyHost;
  int m_nProxyPort = 0;
  std::string m_strProxyUser;
  std::string m_strProxyPassword;
  std::string m_strConfigPath = "Alloter.cof";
  std::atomic<int> m_bFindPwd{0};

  AlloterList m_alloter;

  // Login values: written on the host's thread under m_loginMu, read by the
  // engine thread under it.
  mutable std::mutex m_loginMu;
  std::string m_strUser;
  std::string m_strPassword;
  std::string m_strResource;

  mutable std::mutex m_errMu;
  std::string m_strLastError;
  std::string m_strRegisterError;
  std::string m_strStreamId;  // the server's stream id (under m_loginMu)
  std::mutex m_regMu;
  RegisterInfo m_registerInfo;

  iksparser* m_parser = nullptr;
  std::mutex m_disconnectMu;
  std::atomic<int> m_nState{eDisconnected};
  std::atomic<int> m_nMsnState{0}, m_nYahooState{0}, m_nQQState{0}, m_nIcqState{0};
  std::atomic<unsigned> m_nStopCount{0};
  unsigned m_nRunStopCount = 0;  // the stop count when this run started
  int m_nStreamEnd = kStreamGoesOn;  // engine thread
  StreamWriter m_writer;             // what goes out on the TCP stream

  CSendRequestThread m_sendThread;
  CSimpleHttpClient m_http;  // the poll client (engine thread)
  // The other request of the engine thread under way (login, logout,
  // registration), for a stop to abort.
  std::mutex m_httpMu;
  CSimpleHttpClient* m_pRequestHttp = nullptr;
  std::atomic<bool> m_bUploadLost{false};

  ClockEvent m_hWaitEvent;
  ClockEvent m_hWapUnattendPollEvent;
  ClockEvent m_hRegisterEvent;
  std::atomic<uint64_t> m_waitDeadline{0};
  std::atomic<unsigned> m_nWaitCount{0};

 private:
  static int StreamHook(void* user_data, int type, iks* node);
  std::atomic<int>* GatewayState(const char* gateway);
  const std::atomic<int>* GatewayState(const char* gateway) const;
};
