// The login as a user feels it: the real program zavi, spawned in a folder
// of its own with an account set to log in automatically, against the
// development service with 5,000 contacts of which 500 are online, their
// first presences sent at once as a standard server sends them. Measured
// from the spawn: the login page on screen; from the login's start to every
// contact shown (and every online one online); from there to idle (the
// first second in which the program uses under 1 % of a CPU), and from the
// last slide-in notice coming to rest to idle; the CPU
// seconds and resident memory of the program (with its children) then; and
// its wake-ups per second over 10 s of idle once its slide-in notices have
// gone (context switches of all its threads, from /proc). Beside it, in the same run, a bare Qt 6 Widgets
// window's start-up: the toolkit's floor on this machine.
//
// One spawn takes 15 to 40 ms here, and whatever else the machine does in
// those milliseconds moves it by half: the start-up targets compare the
// medians of STARTUP_BENCH_STARTS (7) spawns of the bare window and of the
// program to its login page, taken in turn, before the program's full run
// (whose own spawn is reported beside them).
//
// The program reports its milestones on standard error when
// ZAVI_TRACE_STARTUP is set (app/ui/StartupTrace.h). STARTUP_BENCH_CONTACTS
// and STARTUP_BENCH_ONLINE set other roster sizes; STARTUP_BENCH_THREADS=1
// lists the idle wake-ups thread by thread; STARTUP_BENCH_PROFILE=FILE runs
// the program under "perf record" into FILE (the figures then include the
// profiler's own); STARTUP_BENCH_TRACE=1 echoes what the program writes, each
// line with its time from the spawn, and the CPU it used in each 25 ms from
// every contact shown until idle.
//
// Once idle, the program gets a burst: 1,000 chat messages from one contact
// in one write (the development service's --burst, on SIGUSR2), with no
// tray to tell of them; the CPU it uses from the burst to idle is set beside
// bin/xmpp_messages_bench's own cost for the same 1,000 messages (the
// library alone, socket to listener). Then three chats are opened through
// the program's hand-over of a second start's command line (the burst's
// sender among them), and the wake-ups at idle are counted again.
// STARTUP_BENCH_BURST_PROFILE=FILE
// records the burst with "perf record" into FILE; STARTUP_BENCH_SMAPS=1
// lists the resident memory at idle by mapped file (/proc/PID/smaps).
//
// Beside the counters, the run writes each figure with its target on
// standard error:
//   start-up to the login page   within 1.5x the bare window's time and CPU
//   resident memory at the login page   within 20 MB of the bare window's
//   OK to every contact shown    under 0.5 s
//   idle within 0.2 s of the last contact shown when no notice slides
//                                (from the later of the last contact shown
//                                and the last slide-in notice at rest)
//   wake-ups at idle             at most 3 a second
//   resident memory at idle      within 30 MB of the bare window's
//   CPU of the burst             within 10x the library's own
//   wake-ups at idle, chats open at most 3 a second
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/store/AutoLoginDB.h"
#include "bench/login/ProcStatus.h"
#include "core/ServiceConfig.h"
#include "tests/support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

int EnvNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A child process with its standard input and error (or output) as pipes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool readStdout) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    start_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], readStdout ? STDOUT_FILENO : STDERR_FILENO);
      close(in[1]);
      close(out[0]);
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Child() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 50; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (output_ >= 0) close(output_);
  }
  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return start_; }

  // Waits for a line that starts with prefix, or takes one already read
  // past (lines come in the program's order, not the caller's); answers
  // when it arrived. False after timeoutMs.
  bool WaitLine(const std::string& prefix, int timeoutMs, std::string* line = nullptr,
                Clock::time_point* at = nullptr) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].text.compare(0, prefix.size(), prefix) != 0) continue;
        if (line) *line = lines_[i].text;
        if (at) *at = lines_[i].at;
        lines_.erase(lines_.begin() + long(i));
        return true;
      }
      const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (left <= 0 || !Read(left)) return false;
    }
  }

  // The time of the last line read so far that starts with prefix and came
  // before `until`; false when there is none.
  bool LastBefore(const std::string& prefix, Clock::time_point until, Clock::time_point& at) const {
    bool found = false;
    for (const Line& l : lines_)
      if (l.text.compare(0, prefix.size(), prefix) == 0 && l.at <= until && (!found || l.at > at)) {
        at = l.at;
        found = true;
      }
    return found;
  }

  // How many lines read so far start with prefix.
  int Count(const std::string& prefix) const {
    return int(std::count_if(lines_.begin(), lines_.end(),
                             [&](const Line& l) { return l.text.compare(0, prefix.size(), prefix) == 0; }));
  }

  // Takes every line read so far that starts with prefix; answers how many.
  int Take(const std::string& prefix) {
    const auto before = lines_.size();
    std::erase_if(lines_, [&](const Line& l) { return l.text.compare(0, prefix.size(), prefix) == 0; });
    return int(before - lines_.size());
  }

  // Reads what comes within timeoutMs; false once the output has ended.
  bool Read(int timeoutMs) {
    pollfd p{output_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buf[4096];
    const ssize_t n = read(output_, buf, sizeof buf);
    if (n <= 0) return false;
    buffer_.append(buf, size_t(n));
    size_t nl;
    static const bool echo = std::getenv("STARTUP_BENCH_TRACE") != nullptr;
    while ((nl = buffer_.find('\n')) != std::string::npos) {
      lines_.push_back({buffer_.substr(0, nl), Clock::now()});
      if (echo) std::fprintf(stderr, "%8.3f %s\n", Seconds(start_, lines_.back().at), lines_.back().text.c_str());
      buffer_.erase(0, nl + 1);
    }
    return true;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1;
  Clock::time_point start_;
  std::string buffer_;
  struct Line {
    std::string text;
    Clock::time_point at;
  };
  std::vector<Line> lines_;
};

// Exact CPU time of all living threads (ns), for the idle test.
double ThreadCpuSeconds(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream f(dir + "/" + e->d_name + "/schedstat");
      double ns = 0;
      if (f >> ns) total += ns / 1e9;
    }
    closedir(d);
  }
  return total;
}

// CPU seconds of a process so far, as exactly as /proc gives them: its
// living threads to the nanosecond, plus its waited-for children in clock
// ticks. The tick count of the whole process is the floor, for threads
// that have ended. A start-up of some 20 ms is under three ticks, so the
// ticks alone cannot tell 1.5 times apart.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  if (fields.size() < 15) return 0;
  const double ticks = double(sysconf(_SC_CLK_TCK));
  const double own = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
  const double children = (std::stod(fields[13]) + std::stod(fields[14])) / ticks;
  return std::max(own, ThreadCpuSeconds(pid)) + children;
}

// Context switches of each thread ("tid name" -> count); with voluntaryOnly
// only the thread's own waits (a preemption by another process is no
// wake-up of the program's).
std::map<std::string, long> ThreadSwitches(pid_t pid, bool voluntaryOnly = false) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::map<std::string, long> threads;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(dir + "/" + e->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      std::ifstream f(dir + "/" + e->d_name + "/status");
      std::string key;
      long total = 0;
      while (f >> key) {
        if (key == "voluntary_ctxt_switches:" || (!voluntaryOnly && key == "nonvoluntary_ctxt_switches:")) {
          long n = 0;
          f >> n;
          total += n;
        } else {
          f.ignore(4096, '\n');
        }
      }
      threads[std::string(e->d_name) + " " + name] = total;
    }
    closedir(d);
  }
  return threads;
}

long ContextSwitches(const std::map<std::string, long>& threads) {
  long total = 0;
  for (const auto& t : threads) total += t.second;
  return total;
}

// One spawn to its first window on screen.
struct StartFigures {
  double startup = 0, cpu = 0, resident = 0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

StartFigures MedianFigures(const std::vector<StartFigures>& starts) {
  std::vector<double> t, c, r;
  for (const StartFigures& f : starts) {
    t.push_back(f.startup);
    c.push_back(f.cpu);
    r.push_back(f.resident);
  }
  return {Median(t), Median(c), Median(r)};
}

void Report(const char* what, double value, const char* unit, const std::string& target, bool met) {
  std::fprintf(stderr, "  %-36s %8.3f %-3s  target %-34s %s\n", what, value, unit, target.c_str(),
               met ? "met" : "NOT MET");
}

std::string Fixed(double v, int decimals = 3) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}


std::string BinFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, size_t(n));
  return p.substr(0, p.rfind('/'));
}

// A folder of zavi's own: a copy of the program (its libraries are found
// through its run path) beside links to the skin, sounds and controls, so
// that its data folder is this one and not the build's.
bool MakeProgramFolder(const std::string& bin, const std::string& folder) {
  DIR* d = opendir(bin.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || name == "zavi" || name == "AutoLogin.db" || name == "murmora.conf") continue;
    if (name.find_first_not_of("0123456789") == std::string::npos) continue;  // users' data
    if (symlink((bin + "/" + name).c_str(), (folder + "/" + name).c_str()) != 0) {
      closedir(d);
      return false;
    }
  }
  closedir(d);
  std::ifstream src(bin + "/zavi", std::ios::binary);
  std::ofstream dst(folder + "/zavi", std::ios::binary);
  dst << src.rdbuf();
  dst.close();
  return bool(src) && chmod((folder + "/zavi").c_str(), 0755) == 0;
}

// The program's CPU time sampled every 25 ms (while its output is read,
// so that its lines carry the time they were written), and the idle
// seconds found in it.
class CpuTrace {
 public:
  CpuTrace(pid_t pid, Child& output) : pid_(pid), output_(output) {}

  void Sample() {
    samples_.push_back({Clock::now(), ThreadCpuSeconds(pid_)});
    if (!output_.Read(25)) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  // The start of the first second, beginning at the first sample at or
  // after `from`, in which the program used under 1 % of a CPU; false
  // while the samples do not tell yet.
  bool FirstIdleFrom(Clock::time_point from, Clock::time_point& start) const {
    size_t first = 0;
    while (first < samples_.size() && samples_[first].at < from) ++first;
    for (size_t i = first, j = first; i < samples_.size(); ++i) {
      if (j < i) j = i;
      while (j < samples_.size() && Seconds(samples_[i].at, samples_[j].at) < 1.0) ++j;
      if (j == samples_.size()) return false;
      if (samples_[j].cpu - samples_[i].cpu < 0.01 * Seconds(samples_[i].at, samples_[j].at)) {
        start = samples_[i].at;
        return true;
      }
    }
    return false;
  }

  // Samples until a second from `from` on in which the program used under
  // 1 % of a CPU; false after timeoutMs.
  bool WaitForIdleFrom(Clock::time_point from, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    Clock::time_point start;
    while (Clock::now() < end) {
      Sample();
      if (FirstIdleFrom(from, start)) return true;
    }
    return false;
  }

  // The share of a CPU the program used between two times (from the
  // samples nearest inside them); -1 when they hold under 100 ms.
  double Share(Clock::time_point from, Clock::time_point to) const {
    const Point* a = nullptr;
    const Point* b = nullptr;
    for (const Point& p : samples_) {
      if (p.at < from || p.at > to) continue;
      if (!a) a = &p;
      b = &p;
    }
    if (!a || Seconds(a->at, b->at) < 0.1) return -1;
    return (b->cpu - a->cpu) / Seconds(a->at, b->at);
  }

  // The CPU seconds of the sample taken at `at` (or the last before it).
  double CpuAt(Clock::time_point at) const {
    double cpu = 0;
    for (const Point& p : samples_)
      if (p.at <= at) cpu = p.cpu;
    return cpu;
  }

  // Writes each sample's CPU milliseconds since the one before, with its
  // time from `from`.
  void Print(Clock::time_point from) const {
    for (size_t i = 1; i < samples_.size(); ++i)
      std::fprintf(stderr, "cpu %8.3f s %6.2f ms\n", Seconds(from, samples_[i].at),
                   (samples_[i].cpu - samples_[i - 1].cpu) * 1000);
  }

 private:
  struct Point {
    Clock::time_point at;
    double cpu;
  };
  pid_t pid_;
  Child& output_;
  std::vector<Point> samples_;
};

// The resident memory of a process by mapped file (the anonymous and
// special mappings by their names), largest first, in MB.
std::vector<std::pair<double, std::string>> ResidentByMapping(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, double> kb;
  std::string line, current;
  while (std::getline(smaps, line)) {
    if (line.empty()) continue;
    const size_t colon = line.find(':');
    const bool field = colon != std::string::npos && colon + 1 < line.size() && line[colon + 1] == ' ' &&
                       line.find(' ') > colon;
    if (!field) {
      // "start-end perms offset dev inode [path]"
      std::istringstream head(line);
      std::string range, perms, offset, dev, inode, path;
      head >> range >> perms >> offset >> dev >> inode;
      std::getline(head, path);
      path.erase(0, path.find_first_not_of(' '));
      current = path.empty() ? "[anonymous]" : path;
      continue;
    }
    if (line.compare(0, 4, "Rss:") == 0) kb[current] += std::atof(line.c_str() + 4);
  }
  std::vector<std::pair<double, std::string>> out;
  for (const auto& [name, k] : kb) out.emplace_back(k / 1024.0, name);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  return out;
}

// bin/xmpp_messages_bench's CPU seconds for one burst of 1,000 messages;
// -1 when it could not be run.
double LibraryBurstCpu() {
  const std::string command = BinFolder() +
                              "/xmpp_messages_bench --benchmark_filter='BM_ReceivedChatMessages/1000/' "
                              "--benchmark_format=json 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string json;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) json.append(buf, n);
  pclose(pipe);
  const size_t at = json.find("\"cpu_per_burst_s\":");
  return at == std::string::npos ? -1 : std::atof(json.c_str() + at + std::strlen("\"cpu_per_burst_s\":"));
}

// Context switches a second of all the program's threads over 10 s.
double IdleWakeups(pid_t pid, bool byThread) {
  const auto before = ThreadSwitches(pid);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const auto after = ThreadSwitches(pid);
  if (byThread) {
    std::fprintf(stderr, "idle wake-ups per second by thread:\n");
    for (const auto& [thread, n] : after) {
      const auto was = before.find(thread);
      const long woke = n - (was == before.end() ? 0 : was->second);
      if (woke > 0) std::fprintf(stderr, "  %-32s %5.1f\n", thread.c_str(), double(woke) / 10.0);
    }
  }
  return double(ContextSwitches(after) - ContextSwitches(before)) / 10.0;
}

// The display platform of the spawned programs (set by the benchmark's
// main from the environment it was started in).
std::string ProgramPlatformEnv() {
  const char* platform = std::getenv("LOGIN_BENCH_PROGRAM_PLATFORM");
  return std::string("QT_QPA_PLATFORM=") + (platform && *platform ? platform : "offscreen");
}

// The bare window, spawned until it has painted; false when it did not.
bool StartBareWindow(StartFigures& figures) {
  Child window({BinFolder() + "/bare_qt_window"}, {ProgramPlatformEnv()}, true);
  Clock::time_point at;
  if (!window.WaitLine("shown", 30000, nullptr, &at)) return false;
  figures = {Seconds(window.started(), at), ProcessCpuSeconds(window.pid()), benchproc::ResidentMb(window.pid())};
  return true;
}

// The program, spawned until its login page is on screen, then ended.
bool StartProgram(const std::vector<std::string>& command, const std::vector<std::string>& env,
                  StartFigures& figures) {
  Child zavi(command, env, false);
  Clock::time_point at;
  if (!zavi.WaitLine("zavi-trace login-page", 60000, nullptr, &at)) return false;
  figures = {Seconds(zavi.started(), at), ProcessCpuSeconds(zavi.pid()), benchproc::ResidentMb(zavi.pid())};
  return true;
}

// The bare window alone, one spawn (BM_ProgramLogin takes its own, in turn
// with the program's).
void BM_BareQtWindow(benchmark::State& state) {
  for (auto _ : state) {
    StartFigures bare;
    if (!StartBareWindow(bare)) {
      state.SkipWithError("the bare window did not show");
      return;
    }
    state.SetIterationTime(bare.startup);
    state.counters["startup_s"] = bare.startup;
    state.counters["cpu_s"] = bare.cpu;
    state.counters["resident_MB"] = bare.resident;
  }
}
BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// The messages of the burst after the login.
constexpr int kBurstMessages = 1000;

void BM_ProgramLogin(benchmark::State& state) {
  const int contacts = EnvNumber("STARTUP_BENCH_CONTACTS", 5000);
  const int online = EnvNumber("STARTUP_BENCH_ONLINE", 500);
  const std::string bin = BinFolder();
  for (auto _ : state) {
    testsupport::TempDir dir;
    const std::string program = dir.path() + "/program";
    mkdir(program.c_str(), 0755);
    if (!MakeProgramFolder(bin, program)) {
      state.SkipWithError("cannot lay out the program's folder");
      return;
    }
    const std::string conf = dir.path() + "/murmora.conf";
    Child service({bin + "/zavi-devservice", "--roster", std::to_string(contacts), "--online", std::to_string(online),
                   "--burst", std::to_string(kBurstMessages), "--write-conf", conf, "--log",
                   dir.path() + "/devservice.log"},
                  {}, false);
    ServiceConfig config = GetServiceConfig();
    bool ready = false;
    for (int i = 0; i < 600 && !ready; ++i) {
      ready = access(conf.c_str(), R_OK) == 0 && LoadServiceConfigFile(conf, config);
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ready) {
      state.SkipWithError("the development service did not start");
      return;
    }
    // The demo account, remembered and logging in automatically.
    CAutoLoginDB accounts(program + "/AutoLogin.db");
    accounts.SetNumber("100100");
    accounts.SetPassword("demo1234");
    accounts.SetRemember(1);
    accounts.SetAutoLogin(1);
    if (!accounts.Save()) {
      state.SkipWithError("cannot write AutoLogin.db");
      return;
    }

    std::vector<std::string> command{program + "/zavi"};
    // A runtime folder of the run's own: the program's single-instance
    // socket lives there, so that no start of this run hands its command
    // line to a zavi running elsewhere on the machine for the same user.
    const std::string runtime = dir.path() + "/run";
    mkdir(runtime.c_str(), 0700);
    const std::vector<std::string> env{"MURMORA_CONF=" + conf, "ZAVI_TRACE_STARTUP=1", "XDG_RUNTIME_DIR=" + runtime,
                                      ProgramPlatformEnv()};
    // The start-up, bare window and program in turn.
    const int starts = EnvNumber("STARTUP_BENCH_STARTS", 7);
    std::vector<StartFigures> bareStarts, programStarts;
    for (int i = 0; i < starts; ++i) {
      StartFigures bare, started;
      if (!StartBareWindow(bare)) {
        state.SkipWithError("the bare window did not show");
        return;
      }
      if (!StartProgram(command, env, started)) {
        state.SkipWithError("zavi showed no login page");
        return;
      }
      bareStarts.push_back(bare);
      programStarts.push_back(started);
    }
    const StartFigures bareMedian = MedianFigures(bareStarts);
    const StartFigures programMedian = MedianFigures(programStarts);

    if (const char* profile = std::getenv("STARTUP_BENCH_PROFILE"))
      command.insert(command.begin(), {"/usr/bin/perf", "record", "-F", "2000", "--call-graph=dwarf,16384", "-o",
                                       profile, "--"});
    Child zavi(command, env, false);
    Clock::time_point pageAt, loginStart;
    if (!zavi.WaitLine("zavi-trace login-page", 60000, nullptr, &pageAt)) {
      state.SkipWithError("zavi showed no login page");
      return;
    }
    const double toLoginPage = Seconds(zavi.started(), pageAt);
    const double cpuAtLoginPage = ProcessCpuSeconds(zavi.pid());
    const double residentAtLoginPage = benchproc::ResidentMb(zavi.pid());
    if (!zavi.WaitLine("zavi-trace login-start", 60000, nullptr, &loginStart)) {
      state.SkipWithError("zavi did not log in");
      return;
    }
    // The minute after the login, the slide-in notices' motion included.
    const auto threadsAtLogin = ThreadSwitches(zavi.pid());
    const long waitsAtLogin = ContextSwitches(ThreadSwitches(zavi.pid(), true));
    // "contacts-shown LISTED ONLINE", as the contact panel fills.
    Clock::time_point shownAt;
    bool shown = false;
    std::string line;
    while (!shown && zavi.WaitLine("zavi-trace contacts-shown", 300000, &line, &shownAt)) {
      long listed = 0, on = 0;
      std::sscanf(line.c_str(), "zavi-trace contacts-shown %ld %ld", &listed, &on);
      shown = listed >= contacts && on >= online;
    }
    if (!shown) {
      state.SkipWithError("not every contact was shown");
      return;
    }
    const double toContacts = Seconds(loginStart, shownAt);
    // Idle counted two ways: from every contact shown, whatever still
    // moves (the slide-in notices of the login take a second or more to
    // come to rest, with little CPU); and once nothing moves, from the
    // later of the last contact shown and the last of those notices at
    // rest.
    CpuTrace trace(zavi.pid(), zavi);
    Clock::time_point idleAt, stillIdleAt, still = shownAt;
    bool idle = false, stillIdle = false;
    const auto idleEnd = Clock::now() + std::chrono::seconds(60);
    while (!stillIdle && Clock::now() < idleEnd) {
      trace.Sample();
      if (!idle) idle = trace.FirstIdleFrom(shownAt, idleAt);
      if (!idle || zavi.Count("zavi-trace notice-arrived") < zavi.Count("zavi-trace notice-shown")) continue;
      Clock::time_point arrived;
      still = zavi.LastBefore("zavi-trace notice-arrived", Clock::now(), arrived) && arrived > shownAt ? arrived
                                                                                                      : shownAt;
      stillIdle = trace.FirstIdleFrom(still, stillIdleAt);
    }
    if (std::getenv("STARTUP_BENCH_TRACE")) trace.Print(shownAt);
    const double toIdle = idle ? Seconds(shownAt, idleAt) : -1;
    // What the notices' motion costs: the program's share of a CPU from
    // 0.2 s after every contact shown until the last notice came to rest.
    const double slidingShare =
        trace.Share(shownAt + std::chrono::milliseconds(200), still);
    const double stillToIdle = stillIdle ? Seconds(still, stillIdleAt) : -1;
    const double cpu = ProcessCpuSeconds(zavi.pid());
    const double resident = benchproc::ResidentMb(zavi.pid());
    // Idle means nothing animating: the slide-in notices of the login (the
    // past messages, the friend request, contacts coming online) stay their
    // time and slide out first.
    int notices = 0;
    const auto noticesEnd = Clock::now() + std::chrono::seconds(120);
    for (;;) {
      notices += zavi.Take("zavi-trace notice-shown");
      notices -= zavi.Take("zavi-trace notice-gone");
      if (notices <= 0 || Clock::now() > noticesEnd || !zavi.Read(200)) break;
    }
    if (notices > 0) {
      state.SkipWithError("a slide-in notice never went");
      return;
    }
    if (!CpuTrace(zavi.pid(), zavi).WaitForIdleFrom(Clock::now(), 60000)) {
      state.SkipWithError("zavi never went idle after its notices");
      return;
    }
    const bool byThread = std::getenv("STARTUP_BENCH_THREADS") != nullptr;
    const double wakeups = IdleWakeups(zavi.pid(), byThread);

    const double residentIdle = benchproc::ResidentMb(zavi.pid());
    // The rest of the minute after the login, then its wake-ups a second
    // (over the whole span, should the notices have taken longer).
    const auto minuteEnd = loginStart + std::chrono::seconds(60);
    if (Clock::now() < minuteEnd) std::this_thread::sleep_until(minuteEnd);
    const double minuteSpan = Seconds(loginStart, Clock::now());
    const auto threadsAfterMinute = ThreadSwitches(zavi.pid());
    const double minuteWakeups =
        double(ContextSwitches(threadsAfterMinute) - ContextSwitches(threadsAtLogin)) / minuteSpan;
    const double minuteWaits =
        double(ContextSwitches(ThreadSwitches(zavi.pid(), true)) - waitsAtLogin) / minuteSpan;
    if (byThread) {
      std::fprintf(stderr, "wake-ups per second over the minute after the login by thread:\n");
      for (const auto& [thread, n] : threadsAfterMinute) {
        const auto was = threadsAtLogin.find(thread);
        const long woke = n - (was == threadsAtLogin.end() ? 0 : was->second);
        if (woke > 0) std::fprintf(stderr, "  %-32s %6.1f\n", thread.c_str(), double(woke) / minuteSpan);
      }
    }
    if (std::getenv("STARTUP_BENCH_SMAPS")) {
      std::fprintf(stderr, "resident memory at idle by mapping (MB):\n");
      for (const auto& [mb, name] : ResidentByMapping(zavi.pid()))
        if (mb >= 0.1) std::fprintf(stderr, "  %7.2f  %s\n", mb, name.c_str());
    }

    // The burst: from the write until the first idle second after it.
    std::unique_ptr<Child> recorder;
    if (const char* profile = std::getenv("STARTUP_BENCH_BURST_PROFILE")) {
      recorder = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/perf", "record", "-F", "4000",
                                                                  "--call-graph=dwarf,16384", "-o", profile, "-p",
                                                                  std::to_string(zavi.pid())},
                                         std::vector<std::string>{}, false);
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    CpuTrace burstTrace(zavi.pid(), zavi);
    burstTrace.Sample();
    const double cpuBeforeBurst = ThreadCpuSeconds(zavi.pid());
    const auto burstAt = Clock::now();
    kill(service.pid(), SIGUSR2);
    Clock::time_point burstIdleAt;
    bool burstIdle = false;
    const auto burstEnd = Clock::now() + std::chrono::seconds(120);
    while (!burstIdle && Clock::now() < burstEnd) {
      burstTrace.Sample();
      burstIdle = burstTrace.FirstIdleFrom(burstAt, burstIdleAt);
    }
    const double burstCpu = burstIdle ? burstTrace.CpuAt(burstIdleAt) - cpuBeforeBurst : -1;
    // The service says whether it sent the burst.
    std::string serviceLog;
    {
      std::ifstream in(dir.path() + "/devservice.log");
      serviceLog.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (serviceLog.find("burst to ") == std::string::npos) {
      state.SkipWithError("the development service sent no burst");
      return;
    }
    if (recorder) {
      kill(recorder->pid(), SIGINT);
      waitpid(recorder->pid(), nullptr, 0);
      recorder.reset();
    }
    const double libraryCpu = LibraryBurstCpu();

    // Idle with chats open: the burst's sender and two more, each asked for
    // by a second start of the program, which hands its command line to
    // the running one and ends; then idle once the burst's notice has gone.
    const double cpuBeforeChats = ThreadCpuSeconds(zavi.pid());
    for (const char* number : {"100200", "100300", "40000001"}) {
      Child start({program + "/zavi", std::string("murmora:chat?jid=") + number}, env, false);
      const auto startEnd = Clock::now() + std::chrono::seconds(30);
      while (Clock::now() < startEnd && start.Read(100)) {
      }
    }
    int burstNotices = 0;
    const auto burstNoticesEnd = Clock::now() + std::chrono::seconds(120);
    for (;;) {
      burstNotices += zavi.Take("zavi-trace notice-shown");
      burstNotices -= zavi.Take("zavi-trace notice-gone");
      if (burstNotices <= 0 || Clock::now() > burstNoticesEnd || !zavi.Read(200)) break;
    }
    double chatsWakeups = -1;
    if (burstNotices <= 0 && CpuTrace(zavi.pid(), zavi).WaitForIdleFrom(Clock::now(), 60000))
      chatsWakeups = IdleWakeups(zavi.pid(), byThread);
    const double chatsCpu = ThreadCpuSeconds(zavi.pid()) - cpuBeforeChats;
    const int chatThreads = int(ThreadSwitches(zavi.pid()).size());

    state.SetIterationTime(toLoginPage);
    state.counters["to_login_page_s"] = toLoginPage;
    state.counters["login_page_cpu_s"] = cpuAtLoginPage;
    state.counters["login_page_resident_MB"] = residentAtLoginPage;
    state.counters["ok_to_contacts_s"] = toContacts;
    state.counters["contacts_to_idle_s"] = toIdle;
    state.counters["still_to_idle_s"] = stillToIdle;
    if (slidingShare >= 0) state.counters["sliding_cpu_share"] = slidingShare;
    state.counters["cpu_s"] = cpu;
    state.counters["resident_MB"] = resident;
    state.counters["idle_wakeups_per_s"] = wakeups;
    state.counters["login_minute_wakeups_per_s"] = minuteWakeups;
    state.counters["login_minute_own_waits_per_s"] = minuteWaits;
    state.counters["idle_resident_MB"] = residentIdle;
    state.counters["burst_cpu_s"] = burstCpu;
    state.counters["chats_open_idle_wakeups_per_s"] = chatsWakeups;
    if (libraryCpu > 0) state.counters["burst_cpu_x_library"] = burstCpu / libraryCpu;

    std::fprintf(stderr, "zavi, %d contacts of which %d online:\n", contacts, online);
    std::fprintf(stderr, "  bare Qt window: start-up %.3f s, CPU %.3f s, resident %.1f MB (median of %d spawns)\n",
                 bareMedian.startup, bareMedian.cpu, bareMedian.resident, starts);
    std::fprintf(stderr, "  zavi to its login page: start-up %.3f s, CPU %.3f s, resident %.1f MB (median of %d spawns,\n"
                 "  in turn with the bare window's; this run's own spawn: %.3f s, CPU %.3f s, %.1f MB)\n",
                 programMedian.startup, programMedian.cpu, programMedian.resident, starts, toLoginPage, cpuAtLoginPage,
                 residentAtLoginPage);
    state.counters["login_page_median_s"] = programMedian.startup;
    state.counters["login_page_time_x_bare"] = programMedian.startup / bareMedian.startup;
    state.counters["login_page_cpu_x_bare"] = programMedian.cpu / std::max(bareMedian.cpu, 0.001);
    state.counters["login_page_resident_over_bare_MB"] = programMedian.resident - bareMedian.resident;
    Report("start-up to the login page", programMedian.startup, "s",
           "<= 1.5 x bare = " + Fixed(1.5 * bareMedian.startup), programMedian.startup <= 1.5 * bareMedian.startup);
    Report("CPU to the login page", programMedian.cpu, "s", "<= 1.5 x bare = " + Fixed(1.5 * bareMedian.cpu),
           programMedian.cpu <= 1.5 * bareMedian.cpu);
    Report("resident memory at the login page", programMedian.resident, "MB",
           "<= bare + 20 = " + Fixed(bareMedian.resident + 20, 1),
           programMedian.resident <= bareMedian.resident + 20);
    Report("OK to every contact shown", toContacts, "s", "< 0.5", toContacts < 0.5);
    std::fprintf(stderr, "  every contact shown to idle %.3f s, the slide-in notices coming to rest included\n",
                 toIdle);
    Report("idle once no notice slides", stillToIdle, "s", "<= 0.2", stillToIdle >= 0 && stillToIdle <= 0.2);
    if (slidingShare >= 0)
      std::fprintf(stderr, "  while the notices slide: %.1f %% of a CPU\n", 100 * slidingShare);
    Report("wake-ups at idle", wakeups, "/s", "<= 3", wakeups <= 3);
    const std::string minuteWhat = "wake-ups over the " + Fixed(minuteSpan, 0) + " s after the login";
    Report(minuteWhat.c_str(), minuteWakeups, "/s", "<= 3", minuteWakeups <= 3);
    std::fprintf(stderr, "  of which the program's own waits %.3f /s, the rest preemptions by other processes\n",
                 minuteWaits);
    std::fprintf(stderr, "  CPU %.3f s and resident memory %.1f MB at idle after the login\n", cpu, resident);
    Report("resident memory at idle", residentIdle, "MB", "<= bare + 30 = " + Fixed(bareMedian.resident + 30, 1),
           residentIdle <= bareMedian.resident + 30);
    std::fprintf(stderr, "  a burst of %d chat messages from one contact, no tray: CPU %.3f s to idle; the library\n"
                 "  alone (bin/xmpp_messages_bench) %.4f s\n",
                 kBurstMessages, burstCpu, libraryCpu);
    Report("CPU of the burst", burstCpu, "s", "<= 10 x library = " + Fixed(10 * libraryCpu, 4),
           burstCpu >= 0 && libraryCpu > 0 && burstCpu <= 10 * libraryCpu);
    std::fprintf(stderr, "  three chats opened by hand-over: CPU %.3f s to idle (the burst's notice going included),"
                 " %d threads\n", chatsCpu, chatThreads);
    Report("wake-ups at idle, three chats open", chatsWakeups, "/s", "<= 3", chatsWakeups >= 0 && chatsWakeups <= 3);
  }
}
BENCHMARK(BM_ProgramLogin)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
