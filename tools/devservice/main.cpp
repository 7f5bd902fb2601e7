// zavi-devservice: the Zavi service on this machine, for running and trying
// zavi. See DevService.h for what it serves and DevConfig.h for its
// configuration.
//
//   zavi-devservice [--config FILE] [--write-conf PATH] [--log FILE] [--roster N] [--online N] [--state FILE]
//                   [--flood N] [--burst N] [--push N | --push-groups N]
//
// It reads devservice.conf beside itself unless --config names another file,
// listens on 127.0.0.1, writes the program's murmora.conf to PATH once it
// is ready (beside itself when --write-conf is not given), logs each login,
// roster request, presence and message of the demo account (to FILE, or to
// standard output), and runs until SIGINT or SIGTERM. With --state it keeps
// in FILE what it has delivered (the offline messages waiting at the demo's
// first login go out once, also across runs; the friend request comes at
// each login until the user answers it), the demo account as the user
// left it (roster, profile, blacklist, verification question, stranger
// rule, the friend request answered), its offers' message counter and the ports it listened on, which a
// later run takes again where the configuration sets none (a zavi still
// running finds the service started again). A damaged FILE is told on the
// standard error and kept aside as FILE.damaged; the service starts afresh. With --flood, each SIGUSR1
// pushes a flood of presences at the logged-in demo account: N from
// strangers, then N of its contacts going off and on (DevService::PushFlood).
// With --burst, each SIGUSR2 sends the logged-in demo account N chat
// messages from its scripted contact in one write (DevService::PushBurst).
// With --push, each SIGHUP sends it N new contacts in one roster push, then
// N roster pushes of one new contact each (DevService::PushRoster). With
// --push-groups instead, the SIGHUPs send in turn one push of N new
// contacts each in a group of its own, and one of N new contacts in one
// group (DevService::PushRosterGroups).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "tools/devservice/DevConfig.h"
#include "tools/devservice/DevService.h"

namespace {

std::string ProgramFolder() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, size_t(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::string Clock() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

int Usage() {
  std::cerr << "usage: zavi-devservice [--config FILE] [--write-conf PATH] [--log FILE] [--roster N] [--online N] [--state FILE] [--flood N] [--burst N] [--push N | --push-groups N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = ProgramFolder();
  std::string configPath = folder + "/devservice.conf";
  bool configGiven = false;
  std::string confOut = folder + "/murmora.conf";
  std::string logPath;
  int roster = -1;
  int online = -1;
  std::string statePath;
  int flood = 0;
  int burst = 0;
  int push = 0;
  int pushGroups = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (a == "--config") {
      configPath = v;
      configGiven = true;
    } else if (a == "--write-conf") {
      confOut = v;
    } else if (a == "--log") {
      logPath = v;
    } else if (a == "--state") {
      statePath = v;
    } else if (a == "--roster") {
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (*end || n < 0 || n > 100000) return Usage();
      roster = int(n);
    } else if (a == "--online") {
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (*end || n < 0 || n > 100000) return Usage();
      online = int(n);
    } else if (a == "--flood") {
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (*end || n < 1 || n > 100000) return Usage();
      flood = int(n);
    } else if (a == "--burst") {
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (*end || n < 1 || n > 100000) return Usage();
      burst = int(n);
    } else if (a == "--push") {
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (*end || n < 1 || n > 100000) return Usage();
      push = int(n);
    } else if (a == "--push-groups") {
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (*end || n < 1 || n > 100000) return Usage();
      pushGroups = int(n);
    } else {
      return Usage();
    }
  }

  if (push > 0 && pushGroups > 0) return Usage();

  devservice::DevConfig config;
  if (!devservice::LoadDevConfig(configPath, config) && configGiven) {
    std::cerr << "zavi-devservice: cannot read " << configPath << "\n";
    return 1;
  }
  if (roster >= 0) config.rosterSize = roster;
  if (online >= 0) config.rosterOnline = online;
  if (!statePath.empty()) config.stateFile = statePath;

  // SIGINT and SIGTERM are taken by sigwait below, on this thread only.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  if (flood > 0) sigaddset(&stopSignals, SIGUSR1);
  if (burst > 0) sigaddset(&stopSignals, SIGUSR2);
  if (push > 0 || pushGroups > 0) sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::ofstream logFile;
  if (!logPath.empty()) {
    logFile.open(logPath, std::ios::trunc);
    if (!logFile) {
      std::cerr << "zavi-devservice: cannot write " << logPath << "\n";
      return 1;
    }
  }
  std::ostream& log = logPath.empty() ? std::cout : logFile;
  std::mutex logMu;
  auto logLine = [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(logMu);
    log << Clock() << " " << line << std::endl;
  };

  devservice::DevService site(config, logLine);
  std::string error;
  if (!site.Start(&error)) {
    std::cerr << "zavi-devservice: " << error << "\n";
    return 1;
  }
  if (!devservice::WriteProgramConfig(confOut, site.AllocTcpPort(), site.AllocHttpPort())) {
    std::cerr << "zavi-devservice: cannot write " << confOut << "\n";
    return 1;
  }
  logLine("ready: allocation 127.0.0.1:" + std::to_string(site.AllocTcpPort()) + " (HTTP " +
          std::to_string(site.AllocHttpPort()) + "), XMPP " + std::to_string(site.XmppPort()) + ", location " +
          std::to_string(site.NevaroPort()) + ", transfer " + std::to_string(site.TransferPort()) +
          ", content " + std::to_string(site.ContentPort()) + "; demo account " + config.demoUser + ", " +
          std::to_string(site.world().demoRoster.size()) + " contacts; configuration " + confOut);
  std::cout << "zavi-devservice: ready. Log in as " << config.demoUser << " with the password "
            << config.demoPassword << " (the development service's demo account)." << std::endl;

  int sig = 0;
  int groupRounds = 0;
  while (sigwait(&stopSignals, &sig) == 0 && (sig == SIGUSR1 || sig == SIGUSR2 || sig == SIGHUP)) {
    if (sig == SIGUSR1) site.PushFlood(flood);
    else if (sig == SIGUSR2) site.PushBurst(burst);
    else if (push > 0) site.PushRoster(push);
    else {
      site.PushRosterGroups(pushGroups, groupRounds % 2 == 0, groupRounds / 2);
      ++groupRounds;
    }
  }
  logLine("stopping");
  site.Stop();
  return 0;
}
