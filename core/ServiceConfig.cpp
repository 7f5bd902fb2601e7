/*
 * Builds the service configuration from the built-in defaults and an overriding file, and
 * publishes one current copy for the whole process. The file's text is split into lines, and
 * ApplyLine matches each against a table of fields. GetServiceConfig loads on first use and
 * afterwards only reads an atomic pointer; SetServiceConfig puts another copy in force. Both go
 * through Install, whose mutex orders competing writers.
 */
#include "core/ServiceConfig.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <strings.h>
#include <vector>

#include "core/Text.h"
#include "platform/Path.h"

namespace {

// Exactly one of text and number is set in each row; ApplyLine takes the number whenever text is
// null. A member without a row in the table cannot be overridden.
struct Field {
  const char* name;
  std::string ServiceConfig::*text;
  int ServiceConfig::*number;
};

const Field kFields[] = {
    {"allocHost", &ServiceConfig::allocHost, nullptr},
    {"allocTcpPort", nullptr, &ServiceConfig::allocTcpPort},
    {"allocHttpHost", &ServiceConfig::allocHttpHost, nullptr},
    {"allocHttpPort", nullptr, &ServiceConfig::allocHttpPort},
    {"wapGatewayHost", &ServiceConfig::wapGatewayHost, nullptr},
    {"wapGatewayPort", nullptr, &ServiceConfig::wapGatewayPort},
    {"allocRc4Key", &ServiceConfig::allocRc4Key, nullptr},
    {"puzzleTemplate", &ServiceConfig::puzzleTemplate, nullptr},
    {"wapSiteHost", &ServiceConfig::wapSiteHost, nullptr},
    {"webSiteHost", &ServiceConfig::webSiteHost, nullptr},
    {"preregUser", &ServiceConfig::preregUser, nullptr},
    {"preregPassword", &ServiceConfig::preregPassword, nullptr},
    {"nevaroRc4Key", &ServiceConfig::nevaroRc4Key, nullptr},
    {"rosterDbKey", &ServiceConfig::rosterDbKey, nullptr},
    {"autoLoginKey", &ServiceConfig::autoLoginKey, nullptr},
};

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n";
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

bool ParseInt(const std::string& text, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number, so "7340x" fails. The range check matters where long is wider
  // than int; on failure out keeps its value.
  if (errno != 0 || !end || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  out = int(v);
  return true;
}

void ApplyLine(const std::string& rawLine, ServiceConfig& config) {
  const std::string line = Trim(rawLine);
  if (line.empty() || line[0] == '#') return;
  // Only the first '=' divides the line, so a value may contain more of them.
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  const std::string name = Trim(line.substr(0, eq));
  std::string value = Trim(line.substr(eq + 1));
  // Quotes go after trimming, so blanks inside them survive; the size check keeps a lone quote as
  // an ordinary value.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  for (const Field& f : kFields) {
    if (strcasecmp(name.c_str(), f.name) != 0) continue;
    if (f.text) {
      config.*(f.text) = value;
    } else {
      int n;
      if (ParseInt(value, n)) config.*(f.number) = n;
    }
    return;
  }
}

// Installed configurations are never freed, so a reference handed out
// earlier stays valid when a later one replaces it.
std::mutex g_mu;
std::vector<std::unique_ptr<ServiceConfig>> g_all;
std::atomic<const ServiceConfig*> g_current{nullptr};

const ServiceConfig* Install(ServiceConfig config, bool onlyIfNone) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (onlyIfNone) {
    // Two threads may both load on first use; the second finds the first one's copy here and drops
    // its own.
    if (const ServiceConfig* c = g_current.load()) return c;
  }
  g_all.push_back(std::make_unique<ServiceConfig>(std::move(config)));
  g_current.store(g_all.back().get());
  return g_all.back().get();
}

}  // namespace

bool LoadServiceConfigFile(const std::string& path, ServiceConfig& config) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return false;
  // A UTF-8 byte order mark would otherwise become part of the first line's name.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  Split(text, "\n", lines);
  for (const std::string& line : lines) ApplyLine(line, config);
  return true;
}

ServiceConfig LoadServiceConfig() {
  ServiceConfig config;
  const char* env = std::getenv("MURMORA_CONF");
  if (env && *env) {
    // A named file that cannot be read leaves the defaults; the program folder is not tried
    // instead.
    LoadServiceConfigFile(env, config);
  } else {
    const std::string folder = ProgramFolder();
    if (!folder.empty()) LoadServiceConfigFile(PathJoin(folder, "murmora.conf"), config);
  }
  return config;
}

const ServiceConfig& GetServiceConfig() {
  if (const ServiceConfig* c = g_current.load()) return *c;
  // Loaded outside the lock (file reading); a configuration installed
  // meanwhile wins.
  return *Install(LoadServiceConfig(), true);
}

// References handed out earlier still show the old values; callers must ask again to see the new
// ones.
void SetServiceConfig(const ServiceConfig& config) { Install(config, false); }
