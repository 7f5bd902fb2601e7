/*
 * Reads the service's settings from lines of names and values, and writes the settings file by
 * which the program finds the service. LoadDevConfig hands each line to ApplyDevConfigLine, which
 * changes a field only when name and value are both usable, so the defaults of DevConfig show
 * through everywhere else. When a name comes twice, the later usable value wins.
 */
#include "tools/devservice/DevConfig.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace devservice {

namespace {

// A string of nothing but blanks has no first position and must return before substr is reached.
std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Also checks counts and seconds. The whole text must be a number: with a max of 65535, "80x"
// fails at *end and "70000" at the range. strtol does not clear errno itself, hence the reset. On
// failure out keeps its value, which is how a default survives a bad line.
bool ParsePort(const std::string& text, int max, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < 0 || v > max) return false;
  out = int(v);
  return true;
}

}  // namespace

void ApplyDevConfigLine(const std::string& raw, DevConfig& config) {
  std::string line = Trim(raw);
  if (line.empty() || line[0] == '#') return;
  // The first '=' splits the line, so a value may itself contain one.
  size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  std::string name = Trim(line.substr(0, eq));
  std::string value = Trim(line.substr(eq + 1));
  // Pairs each name with a member pointer and its upper limit, so a new number needs just a row
  // here. Negative values are refused, so rosterOnline has its -1 only when the file does not set
  // it.
  struct Number {
    const char* name;
    int DevConfig::*field;
    int max;
  } const numbers[] = {
      {"allocTcpPort", &DevConfig::allocTcpPort, 65535}, {"allocHttpPort", &DevConfig::allocHttpPort, 65535},
      {"xmppPort", &DevConfig::xmppPort, 65535},         {"nevaroPort", &DevConfig::nevaroPort, 65535},
      {"rosterSize", &DevConfig::rosterSize, 100000},    {"roomTalkSeconds", &DevConfig::roomTalkSeconds, 3600},
      {"rosterOnline", &DevConfig::rosterOnline, 100000},
  };
  for (const auto& n : numbers) {
    if (name == n.name) {
      ParsePort(value, n.max, config.*n.field);
      return;
    }
  }
  struct Text {
    const char* name;
    std::string DevConfig::*field;
  } const texts[] = {
      {"demoUser", &DevConfig::demoUser}, {"demoPassword", &DevConfig::demoPassword}, {"peerUser", &DevConfig::peerUser},
      {"stateFile", &DevConfig::stateFile}};
  for (const auto& t : texts) {
    if (name == t.name && !value.empty()) {
      config.*t.field = value;
      return;
    }
  }
}

bool LoadDevConfig(const std::string& path, DevConfig& config) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) ApplyDevConfigLine(line, config);
  return true;
}

std::string ProgramConfigText(int allocTcpPort, int allocHttpPort) {
  std::ostringstream out;
  out << "# Written by zavi-devservice: the development service on this machine.\n"
      << "allocHost = 127.0.0.1\n"
      << "allocTcpPort = " << allocTcpPort << "\n"
      << "allocHttpHost = 127.0.0.1\n"
      << "allocHttpPort = " << allocHttpPort << "\n";
  return out.str();
}

// The stream must be closed before the rename, hence the inner block. Each failure up to there
// returns before path is touched, so the old file stays. The temporary file lies beside the
// target, which keeps the rename within one directory.
bool WriteProgramConfig(const std::string& path, int allocTcpPort, int allocHttpPort) {
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    if (!out) return false;
    out << ProgramConfigText(allocTcpPort, allocHttpPort);
    if (!out.flush()) return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace devservice
