/*
 * Runs helper programs as child processes with pipes to their input and output, and starts the X
 * server and xdotool on top of that. Start forks and keeps the pid and the parent's two pipe ends;
 * Send and ReadLine then talk over those pipes. Running reaps a child that has ended and saves its
 * exit code, which is what Wait hands back. Stop takes up whatever is still open or alive, so it
 * can follow any of the others, and the destructor relies on it.
 */
#include "tests/xdisplay/XSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace xdisplay {

namespace {

// The monotonic clock keeps deadlines right when the system time is set during a wait.
long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string g_display;

}  // namespace

Child::~Child() { Stop(500); }

bool Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  int extraFd) {
  // A child that has ended still counts as held until Running reaps it and resets pid_.
  if (argv.empty() || pid_ > 0) return false;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  // Everything the child needs is made before fork: the test process runs
  // threads, so the child may only call what is safe after fork.
  std::vector<std::string> envStrings;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // An inherited entry gives way to a passed one of the same name: with DISPLAY=:0 inherited and
    // DISPLAY=:5 passed, the child sees only :5.
    for (const std::string& x : env) replaced = replaced || x.substr(0, x.find('=')) == name;
    if (!replaced) envStrings.push_back(entry);
  }
  envStrings.insert(envStrings.end(), env.begin(), env.end());
  std::vector<char*> envp;
  // These pointers lead into envStrings, which must not grow or change from here until exec.
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  std::vector<std::string> argStrings = argv;
  for (std::string& a : argStrings) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    // The child dies with the test, whatever happens to the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended before prctl took effect, its death signal would never come; the changed
    // parent pid shows that case.
    if (getppid() != parent) _exit(127);
    // The copies made by dup2 lose the close-on-exec flag, so they survive exec while the original
    // pipe ends close.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    if (extraFd >= 0) fcntl(extraFd, F_SETFD, 0);
    execvpe(args[0], args.data(), envp.data());
    // Reached only when exec failed. Start has then already returned true, and the failure shows
    // up as exit code 127.
    _exit(127);
  }
  // With the child's ends closed here, reading gives end of file once the child's side is gone.
  close(in[0]);
  close(out[1]);
  pid_ = pid;
  in_ = in[1];
  out_ = out[0];
  status_ = -1;
  buffer_.clear();
  return true;
}

bool Child::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    // A child ended by a signal has no exit code and leaves -1, the value Wait also gives on a
    // timeout.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return false;
  }
  return r == 0;
}

bool Child::Send(const std::string& line) {
  if (in_ < 0) return false;
  const std::string data = line + "\n";
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(in_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool Child::ReadLine(std::string* line, int timeoutMs) {
  const long deadline = NowMs() + timeoutMs;
  for (;;) {
    // One read may bring several lines or part of one. Lines already buffered are handed out
    // first, even after the pipe has closed.
    const size_t eol = buffer_.find('\n');
    if (eol != std::string::npos) {
      *line = buffer_.substr(0, eol);
      buffer_.erase(0, eol + 1);
      return true;
    }
    if (out_ < 0) return false;
    const long left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int r = poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[1024];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) {
      close(out_);
      out_ = -1;
      continue;
    }
    buffer_.append(buf, size_t(n));
  }
}

int Child::Wait(int timeoutMs) {
  if (!Running()) return status_;
  // The child's pidfd turns readable when it ends: the wait is on its end,
  // not on slices of time.
  const int pidfd = int(syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd < 0) return Running() ? -1 : status_;
  const long deadline = NowMs() + timeoutMs;
  while (Running()) {
    const long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{pidfd, POLLIN, 0};
    if (poll(&p, 1, int(left)) < 0 && errno != EINTR) break;
  }
  close(pidfd);
  return Running() ? -1 : status_;
}

void Child::Stop(int graceMs) {
  // Closing the input first lets a child that reads it see the end of its input.
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Wait gives -1 both on a timeout and for a child ended by the signal; pid_ is still positive
    // only in the first case.
    if (Wait(graceMs) == -1 && pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
}

bool VirtualDisplay::Start(int width, int height) {
  // Xvfb picks a free display number itself and writes it to the pipe.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const bool started = server_.Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                      screen, "-nolisten", "tcp", "-noreset"},
                                     {}, fds[1]);
  // Only the server may hold the write end now, so its exit ends the pipe and the read below
  // returns 0.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return false;
  }
  std::string number;
  const long deadline = NowMs() + 10000;
  while (NowMs() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    const int r = poll(&p, 1, 100);
    if (r > 0) {
      char buf[32];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, size_t(n));
      // The number may arrive in pieces, so only the newline shows that it is whole: "1" then
      // "2\n" makes display :12.
      if (number.find('\n') != std::string::npos) break;
    }
    if (!server_.Running()) break;
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  // An empty number covers the timeout as well as a server that ended early.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    server_.Stop(500);
    return false;
  }
  name_ = ":" + number;
  return true;
}

void VirtualDisplay::Stop() {
  server_.Stop(2000);
  name_.clear();
}

bool XdoTool(const std::string& display, const std::vector<std::string>& args) {
  Child tool;
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  if (!tool.Start(argv, {"DISPLAY=" + display})) return false;
  // A timeout gives -1 and so counts as failure; the destructor of tool then ends the process.
  const int rc = tool.Wait(10000);
  return rc == 0;
}

const std::string& TestDisplay() { return g_display; }
void SetTestDisplay(const std::string& name) { g_display = name; }

}  // namespace xdisplay
