// Stored chat records with long bodies, for the tests and benchmarks of the
// windows that list and show them.
#pragma once

#include <string>

#include "app/store/Records.h"

namespace testsupport {

// A chat record from one bare JID to another, already shown, whose body is
// head followed by lines of words and Chinese up to at least bytes bytes.
inline ChatMessageRecord LongChatRecord(const std::string& from, const std::string& to, const std::string& head,
                                        size_t bytes) {
  ChatMessageRecord r;
  r.Sender = CJabberID(from.c_str());
  r.Receiver = CJabberID(to.c_str());
  r.Type = kRecordTypeChat;
  r.Flag = kRecordFlagShown;
  r.SendDate = "[2026-12-14] 18:00:00";
  r.Message = head;
  r.Message.reserve(bytes + 32);
  while (r.Message.size() < bytes) r.Message += "很长的消息 word\r\n";
  return r;
}

}  // namespace testsupport
