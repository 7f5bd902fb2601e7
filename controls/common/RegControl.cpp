// regcontrol: registers a control library in a registration file, or removes
// it, by calling the library's DllRegisterServer or DllUnregisterServer.
//
//   regcontrol [-u] [--reg <registration file>] <library>
//
// Without --reg the file is controls.reg beside regcontrol itself.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ControlFactory.h"

int main(int argc, char** argv) {
  bool unregister = false;
  std::string reg, library;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-u")) unregister = true;
    else if (!std::strcmp(argv[i], "--reg") && i + 1 < argc) reg = argv[++i];
    else if (library.empty() && argv[i][0] != '-') library = argv[i];
    else library.clear(), i = argc;
  }
  if (library.empty()) {
    std::fprintf(stderr, "usage: %s [-u] [--reg <registration file>] <library>\n", argv[0]);
    return 2;
  }
  if (!reg.empty()) SetControlRegistryFile(reg);
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "regcontrol: cannot load %s: %s\n", library.c_str(), ::dlerror());
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto fn = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, entry));
  if (!fn) {
    std::fprintf(stderr, "regcontrol: %s has no %s\n", library.c_str(), entry);
    return 1;
  }
  const HRESULT hr = fn();
  if (FAILED(hr)) {
    std::fprintf(stderr, "regcontrol: %s of %s failed (0x%08X) for %s\n", entry, library.c_str(),
                 unsigned(hr), ControlRegistryFile().c_str());
    return 1;
  }
  return 0;
}
