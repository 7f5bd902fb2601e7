// Fuzz entry of the roster.db reader: the bytes are a whole file. Reading,
// deciphering and parsing must answer without crashing or reading out of
// bounds, whatever the header says.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ServiceConfig.h"
#include "xmpp/RosterCache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  uint32_t version = 0;
  std::string text;
  (void)rostercache::HeaderVersion(bytes);
  if (rostercache::Decode(bytes, GetServiceConfig().rosterDbKey, version, text) ==
      rostercache::LoadResult::Ok) {
    std::vector<XMPPRosterItem> items;
    if (rostercache::FromText(text, items))
      for (const auto& item : items) (void)(item.jid.Full().size() + item.nick.size());
  }
  return 0;
}
