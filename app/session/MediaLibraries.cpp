/*
 * Answers the registered media host, or one shared default object while none is set.
 */
#include "app/session/MediaLibraries.h"

namespace media {
namespace {
IMediaHost* g_host = nullptr;
}

void SetHost(IMediaHost* host) { g_host = host; }

IMediaHost& Host() {
  static IMediaHost none;
  return g_host ? *g_host : none;
}

}  // namespace media
