// A UDP responder on 127.0.0.1 for the tests: every datagram that arrives
// is recorded and handed to the handler, whose replies go back to the
// sender (or, to test a client's sender check, from a second socket with
// another port). See FakeNet.h for the rules every fake keeps.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/FakeNet.h"

namespace fakes {

struct UdpReply {
  std::string data;
  int delayMs = 0;               // pause before this reply (real time)
  bool fromOtherSocket = false;  // sent from another port of 127.0.0.1
};

class UdpResponder {
 public:
  // Returns the replies to one datagram (none: stay silent).
  using Handler = std::function<std::vector<UdpReply>(const std::string& datagram)>;

  explicit UdpResponder(Handler handler = nullptr);
  ~UdpResponder();
  UdpResponder(const UdpResponder&) = delete;
  UdpResponder& operator=(const UdpResponder&) = delete;

  int port() const { return port_; }
  void SetHandler(Handler handler);
  std::vector<std::string> Received() const;
  bool WaitForDatagrams(size_t n, int waitMs = kStateWaitMs) const;
  void Stop();

 private:
  void Loop();

  int fd_ = -1;
  int otherFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  Handler handler_;
  std::vector<std::string> received_;
  std::thread thread_;
};

}  // namespace fakes
