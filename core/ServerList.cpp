// The server-list file, list editing and the UDP form of the query.
//
// File layout (little-endian): u16 protocol version, u16 platform number,
// u32 client version, u32 allocation-list version, u32 entry count N, then
// N entries of 128 bytes of NUL-terminated host text and a 4-byte port.
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/AlloterList.h"
#include "core/Socket.h"
#include "platform/Clock.h"

namespace {

// The header without its entry count; the readers and writers below add 4 bytes for the count, 16
// in all.
constexpr size_t kHeaderSize = 12;
constexpr size_t kEntrySize = 132;
constexpr int kUdpPasses = 3;
constexpr uint32_t kUdpWaitMs = 10000;
constexpr uint32_t kUdpSliceMs = 1000;

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};

// Copies at most 127 bytes and zeroes the whole field first, so the text always ends in a NUL and
// SaveTo, which writes all 128 bytes, puts no stray memory into the file.
void CopyHost(char* dst, const char* src) {
  size_t n = strnlen(src, 127);
  memset(dst, 0, 128);
  memcpy(dst, src, n);
}

}  // namespace

int AlloterList::Load(const char* path) {
  if (!path || !*path) return 0;
  std::unique_ptr<FILE, FileCloser> f(fopen(path, "rb"));
  if (!f) {
    SetError(ERR_LIST_FILE_MISSING, "服务器分配文件不存在！");
    return 0;
  }
  unsigned char head[kHeaderSize + 4];
  if (fread(head, 1, sizeof head, f.get()) != sizeof head) {
    SetError(ERR_LIST_FILE_BAD, "服务器分配文件有误！");
    return 0;
  }
  // Versions, list and path are untouched up to here, so a missing file or one shorter than 16
  // bytes leaves them as they were.
  m_wProtocolVer = GetLE16(head);
  m_wPlatform = GetLE16(head + 2);
  m_dwClientVer = GetLE32(head + 4);
  m_dwAlloterVer = GetLE32(head + 8);
  const uint32_t count = GetLE32(head + 12);
  // The count is only an upper bound: entries are read one by one as long
  // as the file holds them, never reserved up front.
  std::vector<tagAddr> list;
  unsigned char entry[kEntrySize];
  for (uint32_t i = 0; i < count; i++) {
    // A short read ends the list without an error: a count of 5 over a file with 3 whole entries
    // loads 3, and Load still returns 1.
    if (fread(entry, 1, sizeof entry, f.get()) != sizeof entry) break;
    tagAddr a;
    memcpy(a.host, entry, 127);
    a.host[127] = '\0';  // a host without its NUL ends at the field
    a.port = int32_t(GetLE32(entry + 128));
    list.push_back(a);
  }
  {
    std::lock_guard<std::mutex> lock(m_listMu);
    // The new list is built outside the lock and swapped in whole, so other threads see the old
    // list or the new one, never a half-read mix.
    m_servers.swap(list);
  }
  m_strListPath = path;
  return 1;
}

int AlloterList::Save() { return SaveTo(m_strListPath.c_str()); }

int AlloterList::SaveTo(const char* path) {
  if (!path || !*path) return 0;
  std::vector<tagAddr> list;
  {
    // The list is copied so that the mutex is not held during file writes; the count in the header
    // comes from the same copy as the entries.
    std::lock_guard<std::mutex> lock(m_listMu);
    list = m_servers;
  }
  std::unique_ptr<FILE, FileCloser> f(fopen(path, "wb"));
  if (!f) return 0;
  unsigned char head[kHeaderSize + 4];
  PutLE16(head, m_wProtocolVer);
  PutLE16(head + 2, m_wPlatform);
  PutLE32(head + 4, m_dwClientVer);
  PutLE32(head + 8, m_dwAlloterVer);
  PutLE32(head + 12, uint32_t(list.size()));
  if (fwrite(head, 1, sizeof head, f.get()) != sizeof head) return 0;
  for (const tagAddr& a : list) {
    unsigned char entry[kEntrySize];
    memcpy(entry, a.host, 128);
    PutLE32(entry + 128, uint32_t(a.port));
    fwrite(entry, 1, sizeof entry, f.get());  // as the format's writer: unreported
  }
  return 1;
}

// Appends without looking for duplicates or checking the port; the UDP query later skips an entry
// whose port is outside 1..65535.
void AlloterList::AddServer(const char* host, int port) {
  if (!host) return;
  tagAddr a;
  CopyHost(a.host, host);
  a.port = port;
  std::lock_guard<std::mutex> lock(m_listMu);
  m_servers.push_back(a);
}

// An index out of range leaves host and port untouched, so the caller must set them beforehand to
// notice it. The host buffer needs room for 128 bytes; a null host asks for the port alone.
void AlloterList::GetServerAddr(int index, char* host, int& port) const {
  std::lock_guard<std::mutex> lock(m_listMu);
  if (index < 0 || size_t(index) >= m_servers.size()) return;
  if (host) {
    size_t n = strnlen(m_servers[size_t(index)].host, 127);
    memcpy(host, m_servers[size_t(index)].host, n);
    host[n] = '\0';
  }
  port = m_servers[size_t(index)].port;
}

// Later entries move down by one, so an index or count taken before the call no longer fits the
// list.
void AlloterList::DeleteServer(int index) {
  std::lock_guard<std::mutex> lock(m_listMu);
  if (index < 0 || size_t(index) >= m_servers.size()) return;
  m_servers.erase(m_servers.begin() + index);
}

int AlloterList::GetServerCount() const {
  std::lock_guard<std::mutex> lock(m_listMu);
  return int(m_servers.size());
}

// The same four fields in the same order as the file header, but big-endian and without a count:
// protocol version 1 is 00 01 here and 01 00 in the file.
std::string AlloterList::BuildUdpRequest() const {
  unsigned char r[12];
  PutBE16(r, m_wProtocolVer);
  PutBE16(r + 2, m_wPlatform);
  PutBE32(r + 4, m_dwClientVer);
  PutBE32(r + 8, m_dwAlloterVer);
  return std::string(reinterpret_cast<const char*>(r), sizeof r);
}

int AlloterList::QueryServerInfoByUDP() {
  m_cancel = false;
  Socket sock;
  if (!sock.Create(SOCK_DGRAM_TYPE)) {
    SetError(ERR_CONNECT, "连接分配服务器失败！");
    return 0;
  }
  std::vector<tagAddr> servers;
  {
    std::lock_guard<std::mutex> lock(m_listMu);
    // Resolving and waiting can take long, so they work on a copy; edits to the list during the
    // query do not affect it.
    servers = m_servers;
  }
  const std::string request = BuildUdpRequest();
  Clock& clock = ProgramClock();
  std::vector<sockaddr_in> queried;
  std::string datagram;
  bool got = false;

  // Each pass sends the request to every usable server, then waits for one valid answer. A timeout
  // or a failed receive ends only the pass, and the next one sends again.
  for (int pass = 0; pass < kUdpPasses && !got && !Cancelled(); pass++) {
    for (const tagAddr& a : servers) {
      char dotted[16];
      in_addr addr{};
      if (a.port <= 0 || a.port > 0xFFFF) continue;
      // A dotted address is taken as it is; only other hosts go through the resolver.
      if (!inet_aton(a.host, &addr) &&
          !(Socket::Resolve(a.host, dotted) && inet_aton(dotted, &addr)))
        continue;  // does not resolve: skipped
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(uint16_t(a.port));
      to.sin_addr = addr;
      sock.SendTo(request.data(), int(request.size()), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to);
      // Kept across passes, so a late answer to an earlier pass is still accepted.
      queried.push_back(to);
    }
    const DWORD begin = GetTickCount();
    for (;;) {
      if (Cancelled()) break;
      // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100
      // gives 0x200, 512 ms.
      if (DWORD(GetTickCount() - begin) > kUdpWaitMs) {
        SetError(ERR_TIMEOUT, "连接分配服务器超时！");
        break;
      }
      if (!sock.WaitReadable(clock.RealSliceMs(kUdpSliceMs))) continue;
      char buf[4096];
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      const int n = sock.ReceiveFrom(buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from),
                                     &fromLen);
      if (n > 0) {
        // Only an answer from a server that was asked counts; anything else
        // on the port is ignored.
        bool known = false;
        for (const sockaddr_in& q : queried)
          if (q.sin_addr.s_addr == from.sin_addr.s_addr && q.sin_port == from.sin_port)
            known = true;
        // The start time is not reset, so stray datagrams cannot prolong the pass.
        if (!known) continue;
        datagram.assign(buf, size_t(n));
        got = true;
        break;
      }
      SetError(ERR_BAD_REPLY, "分配服务器应答数据非法！");
      break;
    }
  }
  sock.Close();
  if (got) return ParseInfo(datagram.data(), int(datagram.size()));
  // Cancelling replaces any earlier error; otherwise a more specific one, such as the timeout, is
  // kept.
  if (Cancelled() || m_strError.empty()) SetError(ERR_CONNECT, "服务器分配失败！");
  return 0;
}
