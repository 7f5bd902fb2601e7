/*
 * Looks up the libcurl functions in the shared library at run time and hands out one table of
 * them, complete or not at all.
 */
#include "outside/httpora/CurlLibrary.h"

#include <dlfcn.h>

namespace httpora {

namespace {

const CurlApi* Load() {
  void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return nullptr;
  static CurlApi api;
  bool complete = true;
// The listed name serves twice: easy_init fills api.easy_init from the symbol curl_easy_init.
#define HTTPORA_CURL_RESOLVE(name)                                                      \
  api.name = reinterpret_cast<decltype(api.name)>(::dlsym(lib, "curl_" #name));         \
  complete = complete && api.name != nullptr;
  HTTPORA_CURL_FUNCTIONS(HTTPORA_CURL_RESOLVE)
#undef HTTPORA_CURL_RESOLVE
  if (!complete || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &api;
}

}  // namespace

const CurlApi* Curl() {
  static const CurlApi* const api = Load();
  return api;
}

}  // namespace httpora
