/*
 * Loads the audio module with dlopen and hands out its function table, and separately probes the
 * desktop for somewhere to play. The two halves share no state: the probe never opens the module,
 * so it can be asked first.
 */
#include "app/ui/SoundModule.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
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
  // A missing entry symbol ends here too, with the same message. The version is checked before the
  // table is handed to callers.
  if (!module || module->version != kZaviAudioModuleVersion) {
    std::fprintf(stderr, "zavi: no sound: %s is of another build\n", path.c_str());
    return nullptr;
  }
  return module;
}

}  // namespace

const ZaviAudioModule* SoundModule(bool open) {
  // A failed open also uses up the flag, so later calls return null without another try;
  // concurrent first callers wait until the result is stored.
  if (open) std::call_once(g_once, [] { g_module = Open(); });
  return g_module.load();
}

bool SoundDevicePresent() {
  const auto exists = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
  };
  // A non-empty value is enough; the server is not contacted.
  if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const std::string dir = runtime;
    if (exists(dir + "/pulse/native") || exists(dir + "/pipewire-0")) return true;
  }
  // A sound card's playback device: /dev/snd/pcmC<card>D<device>p.
  bool playback = false;
  if (DIR* dir = opendir("/dev/snd")) {
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      // pcmC0D0p matches, the capture device pcmC0D0c does not.
      if (name.compare(0, 4, "pcmC") == 0 && name.back() == 'p') {
        playback = true;
        break;
      }
    }
    closedir(dir);
  }
  return playback;
}
