#include "core/IksemelLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <type_traits>

namespace {

constexpr const char* kIksemelFile = "libiksemel.so.3";

// Each listed function of the library, as found in it.
struct IksemelFunctions {
#define MURMORA_IKSEMEL_MEMBER(result, name, parameters, arguments, failure) \
  decltype(&::name) name = nullptr;
  MURMORA_IKSEMEL_FUNCTIONS(MURMORA_IKSEMEL_MEMBER)
#undef MURMORA_IKSEMEL_MEMBER
};

// The definitions below must keep iksemel's prototypes exactly: one that
// differed would overload the declaration of <iksemel.h> instead.
#define MURMORA_IKSEMEL_CHECK(result, name, parameters, arguments, failure)  \
  static_assert(std::is_same_v<decltype(&::name), result(*) parameters>, \
                #name " differs from its declaration in <iksemel.h>");
MURMORA_IKSEMEL_FUNCTIONS(MURMORA_IKSEMEL_CHECK)
#undef MURMORA_IKSEMEL_CHECK

std::atomic<const IksemelFunctions*> s_loaded{nullptr};

void ReportFailure(const char* why) {
  std::fprintf(stderr, "zavi: cannot load %s: %s\n", kIksemelFile, why ? why : "unknown error");
}

const IksemelFunctions* Load() {
  // Lazy binding would leave the library's own calls to resolve on the
  // threads that parse; RTLD_NOW does it here, once.
  void* lib = ::dlopen(kIksemelFile, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    ReportFailure(::dlerror());
    return nullptr;
  }
  static IksemelFunctions functions;
#define MURMORA_IKSEMEL_RESOLVE(result, name, parameters, arguments, failure) \
  functions.name = reinterpret_cast<decltype(functions.name)>(::dlsym(lib, #name)); \
  if (!functions.name) {                                                        \
    ReportFailure(::dlerror());                                                 \
    ::dlclose(lib);                                                             \
    return nullptr;                                                             \
  }
  MURMORA_IKSEMEL_FUNCTIONS(MURMORA_IKSEMEL_RESOLVE)
#undef MURMORA_IKSEMEL_RESOLVE
  return &functions;
}

[[gnu::noinline, gnu::cold]] const IksemelFunctions* LoadOnce() {
  static std::once_flag once;
  std::call_once(once, [] { s_loaded.store(Load(), std::memory_order_release); });
  return s_loaded.load(std::memory_order_acquire);
}

// The library's functions, null when it cannot be loaded. After the first
// call this is one load: the library's own calls of listed functions come
// here too, on every element parsed.
inline const IksemelFunctions* Iksemel() {
  const IksemelFunctions* functions = s_loaded.load(std::memory_order_acquire);
  return functions ? functions : LoadOnce();
}

}  // namespace

#define MURMORA_IKSEMEL_FORWARD(result, name, parameters, arguments, failure) \
  result name parameters {                                                   \
    if (const IksemelFunctions* functions = Iksemel()) return functions->name arguments; \
    return failure;                                                          \
  }
MURMORA_IKSEMEL_FUNCTIONS(MURMORA_IKSEMEL_FORWARD)
#undef MURMORA_IKSEMEL_FORWARD
