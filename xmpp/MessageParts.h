// Parts of received messages read the same way by every message handler:
// the time stamp text of a stanza (its delay stamp, or now) and the fields of
// a voice or attachment notice.
#pragma once

#include <iksemel.h>

#include <cstdint>
#include <ctime>
#include <string>

// "[YYYY-MM-DD] hh:mm:ss" of a local time.
std::string FormatStampText(const std::tm& local);

// The time stamp text of a stanza: the stamp of its first x [xmlns
// "jabber:x:delay"] child (CCYYMMDDThh:mm:ss, UTC) in local time; the
// current local time when there is no stamp, it is shorter than 17
// characters or its fields are no date and time.
std::string GetDelayStampText(iks* stanza);

// A voice or attachment notice: the x [xmlns "jabber:x:oob"] block of a
// message, with the transfer's address in its url child and the transfer in
// the attributes of its desc child.
struct ExternNotice {
  char type = 0;                // 'a' voice, 'e' final voice notice, 'c' attachment
  int server = 0;               // index of the voice or attachment server
  uint32_t session = 0;         // session id of the transfer
  unsigned short message = 0;   // message id of the transfer (16 bits)
  const char* key = nullptr;    // as received (UTF-8), owned by the node; null when absent
  int length = 0;               // 0 when absent
  std::string host;             // host of the url, with its port when it has one
};

// Reads a notice; false when it is not one the program can use: no url text,
// an address too short to hold a host, no desc, or a desc without type,
// server, session or message. Nothing is read past the end of a text.
bool ReadExternNotice(iks* x, ExternNotice& out);
