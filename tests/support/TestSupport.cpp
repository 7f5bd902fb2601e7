#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "murmora-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  path_ = made ? std::string(made) : std::string();
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
}

int FreeLoopbackPort() {
  // The socket stays bound, never listening, until the process ends: a
  // connect to the port is refused, and no server of another test process
  // running at the same time can be given the port meanwhile.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return 0;
  }
  return ntohs(a.sin_port);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool WaitFor(const std::function<bool()>& pred, unsigned timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool AdvanceUntil(TestClock& clock, const std::function<bool()>& pred, uint64_t stepMs,
                  uint64_t maxMs, QueueDispatcher* pump) {
  // The steps do not wait for the work they release (posts, reads on real
  // sockets): each step leaves it a few real milliseconds, and once the
  // clock has moved by maxMs the work gets a last real-time grace, so a slow
  // machine (or a sanitizer build) needs no more clock time than a fast one.
  const auto pace = std::chrono::milliseconds(std::clamp<uint64_t>(stepMs / 10, 1, 5));
  for (uint64_t done = 0;; done += stepMs) {
    if (pump) pump->PumpPending();
    if (pred()) return true;
    if (done >= maxMs) break;
    clock.Advance(stepMs);
    std::this_thread::sleep_for(pace);
  }
  return WaitFor([&] {
    if (pump) pump->PumpPending();
    return pred();
  });
}

}  // namespace testsupport
