#include "xmpp/MessageParts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xmpp/StanzaUtil.h"

namespace {


int Field(const char* stamp, int offset, int count) {
  char buf[8] = {};
  std::memcpy(buf, stamp + offset, static_cast<size_t>(count));
  return std::atoi(buf);
}

// The stamp as a UTC date and time; false when its fields are none.
bool ReadStamp(const char* stamp, std::time_t& out) {
  if (!stamp || std::strlen(stamp) < 17) return false;
  std::tm utc{};
  utc.tm_year = Field(stamp, 0, 4) - 1900;
  utc.tm_mon = Field(stamp, 4, 2) - 1;
  utc.tm_mday = Field(stamp, 6, 2);
  utc.tm_hour = Field(stamp, 9, 2);
  utc.tm_min = Field(stamp, 12, 2);
  utc.tm_sec = Field(stamp, 15, 2);
  std::tm check = utc;
  std::time_t t = timegm(&check);
  if (t == static_cast<std::time_t>(-1)) return false;
  // A field out of its range (month 13, 31 February, a "2008-03-05T..."
  // form read at these offsets) comes back changed: not a date.
  std::tm back{};
  gmtime_r(&t, &back);
  if (back.tm_year != utc.tm_year || back.tm_mon != utc.tm_mon || back.tm_mday != utc.tm_mday ||
      back.tm_hour != utc.tm_hour || back.tm_min != utc.tm_min || back.tm_sec != utc.tm_sec)
    return false;
  out = t;
  return true;
}

}  // namespace

std::string FormatStampText(const std::tm& local) {
  char text[64];
  std::snprintf(text, sizeof text, "[%04d-%02d-%02d] %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string GetDelayStampText(iks* stanza) {
  const char* stamp = nullptr;
  for (iks* x = iks_first_tag(stanza); x; x = iks_next_tag(x)) {
    if (Equals(iks_name(x), "x") && Equals(iks_find_attrib(x, "xmlns"), "jabber:x:delay")) {
      stamp = iks_find_attrib(x, "stamp");
      break;
    }
  }
  std::time_t t = 0;
  if (!ReadStamp(stamp, t)) t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return FormatStampText(local);
}

bool ReadExternNotice(iks* x, ExternNotice& out) {
  std::string url = ReceivedText(iks_find_cdata(x, "url"));
  // The url forms the program sends are "http://host[:port]/...": the host
  // starts after the scheme's seven characters and ends at the next '/'.
  if (url.size() <= 7) return false;
  std::string host = url.substr(7);
  host = host.substr(0, host.find('/'));
  if (host.empty()) return false;

  iks* desc = iks_find(x, "desc");
  const char* type = iks_find_attrib(desc, "type");
  const char* server = iks_find_attrib(desc, "server");
  const char* session = iks_find_attrib(desc, "session");
  const char* message = iks_find_attrib(desc, "message");
  if (!desc || !type || !server || !session || !message) return false;
  out.type = type[0];
  out.server = std::atoi(server);
  out.session = static_cast<uint32_t>(std::strtoul(session, nullptr, 10));
  out.message = static_cast<unsigned short>(std::atoi(message));
  out.key = iks_find_attrib(desc, "key");
  const char* length = iks_find_attrib(desc, "length");
  out.length = length ? std::atoi(length) : 0;
  out.host = host;
  return true;
}
