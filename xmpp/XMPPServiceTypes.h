// Records of the service's own requests: a keyword-filter entry and the
// client's version record.
#pragma once

#include <string>

// One entry of the operators' keyword filter.
struct KeyInfo {
  std::string type;   // "message", "subscribe" or "nickname"
  std::string value;  // the keyword
  int regex = 0;      // non-zero: value is a regular expression
};

// The client's version, sent with the version check and read from its answer.
struct VerInfo {
  int platform = 0;
  std::string model;     // "PC"
  std::string language;  // "SC"
  std::string version;   // "3.14"
  std::string build;
};
