// libcurl, loaded when the first request needs it rather than with the
// program: its library and the dozens it brings along (TLS, Kerberos,
// LDAP, SSH...) then cost nothing to a start that makes no HTTP request
// before its first window. Loading happens once, on whichever thread asks
// first (others wait for it), and the library stays for the process's life.
#pragma once

#include <curl/curl.h>

namespace httpora {

// The functions of libcurl the engine calls, resolved from the library.
#define HTTPORA_CURL_FUNCTIONS(X)                                                                   \
  X(global_init) X(easy_init) X(easy_setopt) X(easy_getinfo) X(easy_cleanup) X(easy_strerror)       \
  X(easy_escape) X(free) X(slist_append) X(slist_free_all) X(url) X(url_set) X(url_get)             \
  X(url_cleanup) X(multi_init) X(multi_cleanup) X(multi_wakeup) X(multi_add_handle)                 \
  X(multi_remove_handle) X(multi_perform) X(multi_info_read) X(multi_strerror) X(multi_poll)        \
  X(mime_init) X(mime_addpart) X(mime_name) X(mime_filedata) X(mime_data) X(mime_free)

struct CurlApi {
#define HTTPORA_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  HTTPORA_CURL_FUNCTIONS(HTTPORA_CURL_MEMBER)
#undef HTTPORA_CURL_MEMBER
};

// libcurl loaded and initialised (on the first call); null when it cannot
// be loaded or lacks a function, and then on every later call as well.
const CurlApi* Curl();

}  // namespace httpora
