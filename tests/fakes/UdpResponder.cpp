/*
 * Runs a loopback UDP socket on a background thread that records each datagram, wakes waiters and
 * sends whatever replies the current handler returns. The constructor opens both sockets before it
 * starts the thread, and the thread ends once Stop sets stopping_. The mutex guards the handler
 * and the recorded datagrams, which tests touch while the loop runs.
 */
#include "tests/fakes/UdpResponder.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace fakes {

namespace {
// sin_port stays zero, so the kernel picks a free port, which getsockname reads back; port is left
// untouched if a step fails.
int BindUdp(int& port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  return fd;
}
}  // namespace

UdpResponder::UdpResponder(Handler handler) : handler_(std::move(handler)) {
  fd_ = BindUdp(port_);
  int otherPort = 0;
  otherFd_ = BindUdp(otherPort);
  thread_ = std::thread([this] { Loop(); });
}

UdpResponder::~UdpResponder() { Stop(); }

void UdpResponder::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  handler_ = std::move(handler);
}

std::vector<std::string> UdpResponder::Received() const {
  std::lock_guard<std::mutex> lock(mu_);
  return received_;
}

bool UdpResponder::WaitForDatagrams(size_t n, int waitMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(waitMs),
                      [&] { return received_.size() >= n; });
}

void UdpResponder::Loop() {
  while (!stopping_) {
    pollfd p{fd_, POLLIN, 0};
    // The 20 ms timeout makes an idle loop look at stopping_ again.
    if (::poll(&p, 1, 20) != 1) continue;
    char buf[65536];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) continue;
    std::string dg(buf, size_t(n));
    Handler h;
    {
      std::lock_guard<std::mutex> lock(mu_);
      received_.push_back(dg);
      // Copied so that the handler runs without mu_ and may call SetHandler or Received itself.
      h = handler_;
    }
    cv_.notify_all();
    if (!h) continue;
    for (const UdpReply& r : h(dg)) {
      if (stopping_) break;
      SleepRealMs(r.delayMs);
      ::sendto(r.fromOtherSocket ? otherFd_ : fd_, r.data.data(), r.data.size(), 0,
               reinterpret_cast<sockaddr*>(&from), len);
    }
  }
}

void UdpResponder::Stop() {
  // Only the first call tears down, so the destructor may follow an explicit Stop. The join
  // precedes the closes because the loop uses both descriptors.
  if (stopping_.exchange(true)) return;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  if (otherFd_ >= 0) ::close(otherFd_);
  fd_ = otherFd_ = -1;
}

}  // namespace fakes
