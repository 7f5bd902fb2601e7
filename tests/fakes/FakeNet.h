// The loopback toolkit under every fake peer of the tests: TCP connections
// with bounded reads, a TCP server that runs a handler per connection, and a
// scripted TCP peer built from steps.
//
// Rules the whole toolkit keeps:
//  * Servers listen on 127.0.0.1 with an ephemeral port (port() after the
//    constructor); nothing else is ever contacted.
//  * Every wait has a real-time bound in milliseconds (kWaitMs unless given)
//    and ends early when the server stops. No call blocks for ever.
//  * Servers start in their constructor and stop in Stop() / the destructor:
//    the listener closes, every open connection is shut down (blocked reads
//    return), every handler thread is joined.
//  * Handlers run on the server's threads (one per connection); results a
//    test reads from another thread are kept under a lock by the server.
//  * The fakes build their own bytes: they never call the program's
//    protocol code.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fakes {

// The default bound of the toolkit's reads and connects, real milliseconds.
constexpr int kWaitMs = 5000;
// The default bound of a wait for a state (a request seen, a login, a
// count reached): far above any plausible run, also on a machine busy with
// other builds or under a sanitizer; it is reached only when a test fails.
constexpr int kStateWaitMs = 60000;

// Sleeps real time (the fakes' own pacing; never a wait of the program).
void SleepRealMs(int ms);

// One TCP connection (accepted by a server, or opened with Connect). Reads
// go through a small buffer, so ReadExact and ReadUntil can be mixed.
class TcpConn {
 public:
  explicit TcpConn(int fd);
  ~TcpConn();  // closes
  TcpConn(const TcpConn&) = delete;
  TcpConn& operator=(const TcpConn&) = delete;

  // Opens a connection to 127.0.0.1:port; null when refused or not made
  // within waitMs.
  static std::unique_ptr<TcpConn> Connect(int port, int waitMs = kWaitMs);

  // Sends all bytes (MSG_NOSIGNAL); false when the peer is gone.
  bool Send(std::string_view bytes);
  // Reads exactly n bytes into out (appended); false on time-out or close
  // (out then holds what came).
  bool ReadExact(size_t n, std::string& out, int waitMs = kWaitMs);
  // Reads up to and including delim into out (appended); false on time-out
  // or close, or when more than maxBytes came without delim.
  bool ReadUntil(std::string_view delim, std::string& out, int waitMs = kWaitMs,
                 size_t maxBytes = 1 << 20);
  // What is buffered or arrives first within waitMs ("" on time-out/close).
  std::string ReadSome(int waitMs = kWaitMs);
  // True when the peer closed its side within waitMs (data read meanwhile
  // is discarded).
  bool WaitPeerClosed(int waitMs = kStateWaitMs);
  // True once a read saw the peer's end of stream.
  bool PeerClosed() const { return peerClosed_; }

  void ShutdownWrite();  // half-close: the peer sees end of stream
  void Shutdown();       // both directions; wakes a blocked reader
  void Close();
  // Close with RST instead of FIN (SO_LINGER 0).
  void Abort();
  int fd() const { return fd_; }

 private:
  // Waits for readable data and appends one receive to buf_; false on
  // time-out, close or error.
  bool Fill(int waitMs);

  int fd_;
  // Guards the descriptor against a Shutdown from another thread meeting
  // the owner's Close (and a reused descriptor number).
  std::mutex fdMu_;
  std::string buf_;
  bool peerClosed_ = false;
};

// A TCP server on 127.0.0.1: each accepted connection runs handler on its
// own thread; the connection closes when the handler returns.
class TcpServer {
 public:
  using Handler = std::function<void(TcpConn&)>;
  // port 0: an ephemeral port; another: that port on 127.0.0.1 (port() is 0
  // when it cannot be had).
  explicit TcpServer(Handler handler, int port = 0);
  virtual ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  int port() const { return port_; }
  // Connections accepted so far.
  int Accepted() const { return accepted_.load(); }
  // Waits until at least n connections were accepted.
  bool WaitAccepted(int n, int waitMs = kStateWaitMs);
  // Connections whose handler has returned.
  int Finished() const { return finished_.load(); }
  bool WaitFinished(int n, int waitMs = kStateWaitMs);
  // True once Stop() began (handlers looping on their own check it).
  bool Stopping() const { return stopping_.load(); }
  void Stop();

 private:
  void AcceptLoop();

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> finished_{0};
  std::thread acceptThread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::thread> workers_;
  std::vector<TcpConn*> live_;
};

// A scripted peer: the steps run in order on every accepted connection.
//   ScriptedTcpPeer peer(TcpScript().Expect(36).Send(reply).Close());
// What each Expect step read is recorded (Received()).
class TcpScript {
 public:
  TcpScript& Expect(size_t n);                     // read exactly n bytes
  TcpScript& ExpectUntil(std::string delim);       // read through delim
  TcpScript& Send(std::string bytes);              // send bytes
  TcpScript& Delay(int ms);                        // pause (real time)
  TcpScript& Close();                              // close at once (FIN)
  TcpScript& Reset();                              // close with RST
  TcpScript& Hold(int maxMs = 60000);              // keep the connection open,
                                                   // silent, until the peer closes,
                                                   // the server stops or maxMs
  TcpScript& Do(std::function<void(TcpConn&)> step);  // anything else

  // What the Expect steps read, in order, over all connections.
  std::vector<std::string> Received() const;
  // True when an Expect step failed (time-out or early close).
  bool ExpectFailed() const;

  // Runs the steps on conn (what ScriptedTcpPeer calls).
  void RunOn(TcpConn& conn) const;

 private:
  // An Expect step: what read reads is recorded; a false answer marks the
  // script failed.
  TcpScript& ExpectRead(std::function<bool(TcpConn&, std::string&)> read);

  struct Shared {
    mutable std::mutex mu;
    std::vector<std::string> received;
    bool expectFailed = false;
  };
  std::vector<std::function<bool(TcpConn&, Shared&)>> steps_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

class ScriptedTcpPeer : public TcpServer {
 public:
  explicit ScriptedTcpPeer(TcpScript script);
  const TcpScript& script() const { return *script_; }

 private:
  // Built before the server starts accepting.
  explicit ScriptedTcpPeer(std::shared_ptr<TcpScript> script);
  std::shared_ptr<TcpScript> script_;
};

}  // namespace fakes
