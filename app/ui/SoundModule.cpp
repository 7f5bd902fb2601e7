#include "app/ui/SoundModule.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/Path.h"

namespace {

std::once_flag g_once;
std::atomic<const ZaviAudioModule*> g_module{nullptr};

const ZaviAudioModule* Open() {
  const std::string path = ProgramFolder() + "/" + kZaviAudioModuleFile;
  // Never closed: devices and sounds it made live as long as the program.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "zavi: no sound: %s\n", dlerror());
    return nullptr;
  }
  using Entry = const ZaviAudioModule* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, kZaviAudioModuleEntry));
  const ZaviAudioModule* module = entry ? entry() : nullptr;
  if (!module || module->version != kZaviAudioModuleVersion) {
    std::fprintf(stderr, "zavi: no sound: %s is of another build\n", path.c_str());
    return nullptr;
  }
  return module;
}

}  // namespace

const ZaviAudioModule* SoundModule(bool open) {
  if (open) std::call_once(g_once, [] { g_module = Open(); });
  return g_module.load();
}
