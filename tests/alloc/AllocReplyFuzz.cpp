// Fuzz entry of the allocation answer readers: the first byte picks the
// road (even: TCP, the rest enciphered first as the server would; odd:
// HTTP), the rest is the answer. The readers must answer without crashing
// or reading out of bounds, whatever the document holds. A search puzzle
// is stopped at once (the cost of the search is the server's to choose).
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/AlloterList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  AlloterList a;
  const bool tcp = (data[0] & 1) == 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  a.SetModel(tcp ? TRANSMIT_TCP : TRANSMIT_HTTP);
  if (tcp) {
    int len = 0;
    a.RC4Encode(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()),
                reinterpret_cast<unsigned char*>(text.data()), &len);
  }
  a.Cancel();
  a.ParseInfo(text.data(), int(text.size()));
  char host[128];
  int port = 0;
  a.GetXMPPServerInfo(host, port);
  a.GetAudioServerInfo(host, port);
  a.GetContentInfo(host, port);
  (void)AlloterList::GetAddrList(text.c_str()).size();
  return 0;
}
