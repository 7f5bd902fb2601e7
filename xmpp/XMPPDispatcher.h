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
// host gets it as the error answer (401) of its auth request. A stream
// error <conflict/> (the number logged in elsewhere, which ends this
// session) reaches the host as the service's own notice of that: the own
// address gone unavailable, which the roster tells as a login elsewhere.
//
// In models 1 and 2 the session runs over HTTP instead (HttpPolling). A
// login without a user name preregisters a new account, over the stream or
// over HTTP (Preregistration).
//
// The engine is the facade of the library's connection; each concern is a
// class of its own with one owner, this engine:
//   SessionSettings  the login values, the proxy, the configuration path
//   StreamWriter     what goes out on the TCP stream (its own thread)
//   StanzaPoster     what comes in, held back and posted (its own thread)
//   HttpPolling      the HTTP transport and its upload thread
//   Preregistration  the registration of a new account
//   XMPPNotifier     the host window
// The engine itself keeps the connection's life: the allocation, the
// connect, the login, the receive loop and the stops.
//
// Threads: the engine thread runs Run, the receive loop and OnStreamNode; the
// host's thread calls Start, Stop, Send and the setters. Stop never waits for
// the engine thread (the host may be what the engine waits for); Start on a
// running engine and the destructor stop it and join it. Every stop counts,
// and the engine looks at the count after each blocking step of a login, so a
// logout during the allocation or the connect ends the login there.
// Locks: m_errMu guards the last error text; m_disconnectMu lets one thread
// at a time close the stream; m_parserMu lets one thread make the stream.
// None is held while another is taken.
// The stream (its parser) is made at the first TCP connect, on the engine
// thread, not with the engine: a program that shows its login page and no
// more never loads the XML library. A stop before it exists has no stream
// to close.
// Cancellation: RequestStop counts the stop, ends the writer's and the
// poster's session and the allocation; the stream is shut down, and over
// HTTP every request and wait is ended (HttpPolling::Abort).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/AlloterList.h"
#include "core/Thread.h"
#include "xmpp/HttpPolling.h"
#include "xmpp/IksStream.h"
#include "xmpp/Preregister.h"
#include "xmpp/SessionSettings.h"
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
  void SetProxy(ProxyModel kind, const char* host, int port, const char* user, const char* password) {
    m_settings.SetProxy(kind, host, port, user, password);
  }
  void SetSpace(int cap) { m_http.SetCap(cap); }
  void SetConfigPath(const char* path) { m_settings.SetConfigPath(path); }
  std::string GetConfigPath() const { return m_settings.ConfigPath(); }
  // The keep-alive of a logged-in TCP session: after kKeepAliveIdleMs
  // without a stanza from the server the engine asks it for an answer (an
  // iq ping; any answer will do, an error too); when another
  // kKeepAliveIdleMs pass without a stanza from it, the connection is taken
  // as lost. Whitespace between stanzas is not an answer. A server that
  // went silent is thus noticed within twice the period, not only after the
  // stream's long read time-out. The answers are the engine's own: they do
  // not reach the host.
  static constexpr int kKeepAliveIdleMs = 45000;
  static constexpr const char* kKeepAliveId = "keepalive";
  // Counts what the server has said, over every connection of the program:
  // each stanza read, each answer to a poll. The server read whatever was
  // written before it said something that came after it; a text written
  // while the count stood at n is unanswered while the count still stands
  // at n. Any thread.
  uint64_t ReadMark() const { return m_nReadMark.load(); }
  void NoteRead() { m_nReadMark.fetch_add(1); }
  void SetNotifyWnd(HWND hwnd) { m_notifier.SetWindow(hwnd); }
  HWND GetNotifyWnd() const { return m_notifier.GetWindow(); }
  // The host keeps a stanza it handles later counted as not yet handled
  // (XMPPNotifier::TakeStanzaHold).
  std::shared_ptr<void> TakeStanzaHold(iks* node) { return m_notifier.TakeStanzaHold(node); }

  const char* GetUser() const override { return m_settings.UserText(); }
  const char* GetPassword() const override { return m_settings.PasswordText(); }
  const char* GetResource() const override { return m_settings.ResourceText(); }
  void SetUser(const char* user) override { m_settings.SetUser(user); }
  void SetPassword(const char* password) override { m_settings.SetPassword(password); }
  void SetResource(const char* resource) { m_settings.SetResource(resource); }

  AlloterList* GetAlloter() { return &m_alloter; }
  ConnectState GetState() const override { return static_cast<ConnectState>(m_nState.load()); }
  void SetState(ConnectState state) override { m_nState.store(state); }
  ConnectState GetOtherIMState(const char* gateway) const override;
  void SetOtherIMState(const char* gateway, ConnectState state) override;

  // Ends an unattended wait of the HTTP transport: the next poll follows at
  // once and the spacing starts again from 7 s.
  void AwakeSleepMode() { m_http.AwakeSleepMode(); }
  // The poll spacing starts again from its first stage.
  void EnterRealtime() { m_http.EnterRealtime(); }
  void SetBFindPwd(int flag) { m_bFindPwd.store(flag); }

  // Preregistration.
  int SendPreRegister() { return m_prereg.SendPreRegister(); }
  // The confirmation request with the stored random id; the caller owns it.
  iks* BuildRandIDQuery() { return m_prereg.BuildRandIDQuery(); }
  // The query of the preset registration account, on the stream.
  void QueryPresetAuth() { m_prereg.QueryPresetAuth(); }
  void PostNotifyText(XMPPNotifyCode code, const char* text) override { m_prereg.PostNotifyText(code, text); }
  void NotifyRegistered() override;
  void SendRegisterInfo(const RegisterInfo& info) override { m_prereg.SendRegisterInfo(info); }
  void SendRandID() override { m_prereg.SendRandID(); }

  // The wait the engine thread is in between two polls (tests): its end on
  // the program clock (0 when it is not waiting) and the number of waits
  // begun so far.
  uint64_t GetWaitDeadline() const { return m_http.GetWaitDeadline(); }
  unsigned GetWaitCount() const { return m_http.GetWaitCount(); }
  int GetWaitStage() { return m_http.GetWaitStage(); }
  CSendRequestThread* GetSendThread() { return m_http.GetSendThread(); }

  // The stream parser (made now if no connect has made it yet; null when it
  // cannot be made) and its writer (tests).
  iksparser* GetParser() { return Parser(); }
  StreamWriter* GetWriter() { return &m_writer; }
  // The end of the current hold-back of received stanzas on the program
  // clock; 0 when none (tests).
  uint64_t GetHoldDeadline() const { return m_poster.HoldDeadline(); }
  // Received stanzas taken from the stream and not yet handled by the host:
  // held back here or posted and waiting in the host's queue.
  size_t GetStanzaBacklog() const { return m_poster.Backlog(); }

 protected:
  friend class HttpPolling;
  friend class Preregistration;

  DWORD Run() override;
  void OnStopRequested() override;
  void RunTCP(const std::string& domain, const char* host, int port);
  // The HTTP polling transport (models 1 and 2).
  virtual void RunWAP(const std::string& domain, const char* host, int port) { m_http.Run(domain, host, port); }
  // Stops the engine and waits for its thread (not on the engine thread).
  void StopAndJoin();
  // Text of a failed TCP connect.
  static const char* ConnectErrorText(int result);
  // How the stream ended, as the stream hook saw it (engine thread).
  enum StreamEnd : int { kStreamGoesOn, kStreamClosed, kStreamError, kStreamLoginRefused, kStreamConflict };
  // Text of a session whose receive loop ended with result.
  static const char* StreamEndText(int result, int end);
  // The service's notice that the own address is unavailable (the number
  // logged in elsewhere), as the host reads it; null without memory.
  iks* OwnAddressGone() const;
  // A stream error that says the number logged in elsewhere.
  static bool IsLoginElsewhere(iks* streamError);
  // Queues a stanza for the stream's writer; the node stays with the caller.
  bool WriteOnStream(iks* node);
  void SendKeepAlive();

  void SetLastErrorText(const std::string& text);
  bool Stopped() const { return m_nStopCount.load() != m_nRunStopCount; }
  // The end of an engine run after a stop: NotifyClosed when the window lives.
  void EndAfterStop();
  // Counts a stop and wakes the engine wherever it waits.
  void RequestStop();
  // Ends every request and wait of the HTTP transport and of a registration.
  void AbortWaits();
  // Closes the stream; the engine thread and a stopping thread may both
  // do so, one at a time.
  void Disconnect();
  // The stream parser, made at the first call; null when no memory or no
  // XML library (any thread).
  iksparser* Parser();

  XMPPNotifier m_notifier;
  StanzaPoster m_poster{m_notifier};  // received stanzas of the TCP stream
  StreamWriter m_writer;              // what goes out on the TCP stream
  SessionSettings m_settings;
  HttpPolling m_http{*this};
  Preregistration m_prereg{*this, m_http};
  std::atomic<int> m_nModel{0};
  std::atomic<int> m_bFindPwd{0};

  AlloterList m_alloter;

  mutable std::mutex m_errMu;  // guards m_strLastError
  std::string m_strLastError;

  std::atomic<iksparser*> m_parser{nullptr};  // set once, by Parser()
  std::mutex m_parserMu;
  std::mutex m_disconnectMu;
  std::atomic<int> m_nState{eDisconnected};
  std::atomic<int> m_nMsnState{0}, m_nYahooState{0}, m_nQQState{0}, m_nIcqState{0};
  std::atomic<unsigned> m_nStopCount{0};
  unsigned m_nRunStopCount = 0;  // the stop count when this run started
  int m_nStreamEnd = kStreamGoesOn;  // engine thread
  unsigned m_nStanzas = 0;           // stanzas read in this run (engine thread)
  std::atomic<uint64_t> m_nReadMark{0};

 private:
  static int StreamHook(void* user_data, int type, iks* node);
  std::atomic<int>* GatewayState(const char* gateway);
  const std::atomic<int>* GatewayState(const char* gateway) const;
};
