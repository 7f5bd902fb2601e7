// Records of the service's own requests and answers: a keyword-filter entry,
// the client's version record and a user's vCard.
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

// One user's vCard as the service sends it: the answer to a vCard request,
// or one hit of a user search. Texts are ANSI. A field the vCard lacks keeps
// its default here.
struct VcardInfo {
  std::string jid;            // the user's address
  std::string nick;           // NICKNAME
  int sex = 0;                // SEX: 1 male, 0 female, other values untold
  int age = 0;                // AGE
  int region = 0;             // REGION: the province
  int published = 1;          // "ispublished": 0 when the user is hidden from searches
  int icon = 0;               // ICON: the built-in face
  int image = -1;             // IMAGE; -1 when there is none
  std::string sign;           // SIGN, entities kept as received
  std::string subscribeHint;  // SUBSCRIBEHINT, entities kept as received
  int pic = 0;                // PIC: the number of the user's photo
  int picIgnore = 0;          // the "ignore" attribute of PIC
};
