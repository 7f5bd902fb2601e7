// Small helpers for reading and building stanzas.
#pragma once

#include <iksemel.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/Xml.h"


// Two texts are equal, byte for byte; a null text equals nothing.
inline bool Equals(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// A received text as the program keeps it: UTF-8 to ANSI, then one level of
// entities decoded. Null gives "".
std::string ReceivedText(const char* utf8);
// True when a received text is ASCII without entities: the same bytes in
// every form the program keeps.
bool IsPlainText(const char* utf8);
// True when an address received on the wire (UTF-8) is one a server can
// route: its user, domain and resource parts each at most 1,023 bytes, as
// the protocol allows. A longer one names nobody and is not taken.
bool IsRoutableAddress(const char* utf8);
// UTF-8 to ANSI only.
std::string ReceivedTextRaw(const char* utf8);
// The same for at most maxChars characters (cut on a character boundary);
// what follows is not even looked at.
std::string ReceivedTextHead(const char* utf8, size_t maxChars);
// An ANSI text for the wire (null gives "").
std::string WireText(const char* ansi);
// The serialised form of a node (UTF-8), "" for null.
std::string NodeToString(iks* node);
