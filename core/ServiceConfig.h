// The one place for the service's constants and built-in keys.
//
// The values the protocols fix are the defaults below; the service's
// endpoints that are not public (the default allocation host, the HTTP
// allocation address, the seed-puzzle template, the operator's gateway) have
// loopback defaults. A file "murmora.conf" beside the program, or the file
// named by the MURMORA_CONF environment variable, overrides any of them with
// lines "name = value", the names being the member names below (a line whose
// first non-blank character is '#' is a comment; unknown names and numbers
// that do not parse are ignored). The value runs to the end of the line,
// outer blanks trimmed; a value in double quotes keeps its blanks. Values are
// GBK/ASCII bytes.
#pragma once

#include <string>

struct ServiceConfig {
  // Allocation.
  std::string allocHost = "127.0.0.1";           // default TCP allocation host
  int allocTcpPort = 7340;                        // TCP allocation port
  std::string allocHttpHost = "127.0.0.1";       // HTTP allocation endpoint host
  int allocHttpPort = 7380;                       // HTTP allocation port
  std::string wapGatewayHost = "127.0.0.1";      // operator's WAP gateway proxy
  int wapGatewayPort = 7381;
  std::string allocRc4Key = "kiwi or plum";       // RC4 key of the TCP allocation road
  // The seed puzzle's text: 23 fixed characters with three "%d" where the
  // candidate, min and max go as signed decimals, nothing after the last
  // one. Only "%d" is special (the text never reaches printf); a template
  // without exactly three "%d" falls back to this default.
  std::string puzzleTemplate = "murmora-seed:%d;min:%d;max:%d";

  // XMPP service: the service's WAP site, named in the message that asks the
  // user to bind the account to a mobile phone first.
  std::string wapSiteHost = "127.0.0.1";
  // The service's public web site (the sign-up page "/site/signup.php", and
  // the home page when the location client cannot open it): a host, with
  // ":port" when it is not 80.
  std::string webSiteHost = "127.0.0.1";
  // The account a login without a user name registers through, and its
  // password (empty, as the registration service expects).
  std::string preregUser = "murpreset";
  std::string preregPassword = "";

  // Location service.
  std::string nevaroRc4Key = "pear and grape";

  // Stored files.
  std::string rosterDbKey = "plumes  ink";        // roster.db
  std::string autoLoginKey = "vormish";           // AutoLogin.db
};

// The configuration in force (loaded on first use, once; thread-safe). The
// reference stays valid for the life of the process.
const ServiceConfig& GetServiceConfig();
// The defaults with the overriding file applied, as the first use loads
// them, without installing the result.
ServiceConfig LoadServiceConfig();
// Replaces the configuration (tests, the development service).
void SetServiceConfig(const ServiceConfig& config);
// Reads overrides from a file into config; false when the file cannot be read.
bool LoadServiceConfigFile(const std::string& path, ServiceConfig& config);
