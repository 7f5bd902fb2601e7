// libiksemel, loaded at the first call of one of its functions rather than
// with the program. The library brings GnuTLS and a dozen libraries behind
// it (tasn1, nettle, hogweed, gmp, p11-kit, idn2...) whose loading and
// constructors a start that shows only the login page would pay for
// nothing: the program uses iksemel for XML once it connects, and never
// its TLS.
//
// libMurmoraAPI defines the functions of iksemel that the project calls,
// with iksemel's own prototypes (<iksemel.h>), so that callers write
// iks_new(...) as before; no target links libiksemel. Each function
// forwards to the one of the same name in libiksemel.so.3, which the first
// call opens (once, on whichever thread asks first; others wait for it);
// the library stays for the process's life. A function of iksemel missing
// from the list below does not link: add it there.
//
// The library is opened local to itself, without RTLD_DEEPBIND (which the
// sanitizer runtimes refuse): its calls of its own listed functions come
// through these definitions once and go on to its own code, since every
// definition calls the address found in the library itself.
//
// When the library cannot be opened or lacks a function, stderr gets one
// line ("zavi: cannot load libiksemel.so.3: ...") and every function fails
// as iksemel reports failure: null, IKS_NOMEM, IKS_NONE, 0, or nothing done.
#pragma once

#include <iksemel.h>

// X(result, name, parameters, arguments, result on failure)
#define MURMORA_IKSEMEL_FUNCTIONS(X)                                                                   \
  X(ikstack*, iks_stack_new, (size_t meta_chunk, size_t data_chunk), (meta_chunk, data_chunk), nullptr) \
  X(void*, iks_stack_alloc, (ikstack * s, size_t size), (s, size), nullptr)                            \
  X(void, iks_stack_delete, (ikstack * s), (s), )                                                      \
  X(void, iks_free, (void* ptr), (ptr), )                                                              \
  X(void, iks_set_mem_funcs, (void* (*malloc_func)(size_t size), void (*free_func)(void* ptr)),        \
    (malloc_func, free_func), )                                                                        \
  X(iks*, iks_new, (const char* name), (name), nullptr)                                                \
  X(iks*, iks_new_within, (const char* name, ikstack* s), (name, s), nullptr)                          \
  X(iks*, iks_insert, (iks * x, const char* name), (x, name), nullptr)                                 \
  X(iks*, iks_insert_cdata, (iks * x, const char* data, size_t len), (x, data, len), nullptr)          \
  X(iks*, iks_insert_attrib, (iks * x, const char* name, const char* value), (x, name, value), nullptr) \
  X(iks*, iks_insert_node, (iks * x, iks* y), (x, y), nullptr)                                         \
  X(iks*, iks_prepend, (iks * x, const char* name), (x, name), nullptr)                                \
  X(void, iks_hide, (iks * x), (x), )                                                                  \
  X(void, iks_delete, (iks * x), (x), )                                                                \
  X(iks*, iks_next, (iks * x), (x), nullptr)                                                           \
  X(iks*, iks_next_tag, (iks * x), (x), nullptr)                                                       \
  X(iks*, iks_parent, (iks * x), (x), nullptr)                                                         \
  X(iks*, iks_root, (iks * x), (x), nullptr)                                                           \
  X(iks*, iks_child, (iks * x), (x), nullptr)                                                          \
  X(iks*, iks_first_tag, (iks * x), (x), nullptr)                                                      \
  X(iks*, iks_attrib, (iks * x), (x), nullptr)                                                         \
  X(iks*, iks_find, (iks * x, const char* name), (x, name), nullptr)                                   \
  X(char*, iks_find_cdata, (iks * x, const char* name), (x, name), nullptr)                            \
  X(char*, iks_find_attrib, (iks * x, const char* name), (x, name), nullptr)                           \
  X(iks*, iks_find_with_attrib, (iks * x, const char* tagname, const char* attrname, const char* value), \
    (x, tagname, attrname, value), nullptr)                                                            \
  X(ikstack*, iks_stack, (iks * x), (x), nullptr)                                                      \
  X(enum ikstype, iks_type, (iks * x), (x), IKS_NONE)                                                  \
  X(char*, iks_name, (iks * x), (x), nullptr)                                                          \
  X(char*, iks_cdata, (iks * x), (x), nullptr)                                                         \
  X(size_t, iks_cdata_size, (iks * x), (x), 0)                                                         \
  X(char*, iks_string, (ikstack * s, iks* x), (s, x), nullptr)                                         \
  X(iks*, iks_copy, (iks * x), (x), nullptr)                                                           \
  X(iks*, iks_copy_within, (iks * x, ikstack* s), (x, s), nullptr)                                     \
  X(iksparser*, iks_sax_new, (void* user_data, iksTagHook* tagHook, iksCDataHook* cdataHook),          \
    (user_data, tagHook, cdataHook), nullptr)                                                          \
  X(iksparser*, iks_sax_extend,                                                                        \
    (ikstack * s, void* user_data, iksTagHook* tagHook, iksCDataHook* cdataHook,                       \
     iksDeleteHook* deleteHook),                                                                       \
    (s, user_data, tagHook, cdataHook, deleteHook), nullptr)                                           \
  X(void*, iks_user_data, (iksparser * prs), (prs), nullptr)                                           \
  X(int, iks_parse, (iksparser * prs, const char* data, size_t len, int finish), (prs, data, len, finish), \
    IKS_NOMEM)                                                                                         \
  X(void, iks_parser_reset, (iksparser * prs), (prs), )                                                \
  X(void, iks_parser_delete, (iksparser * prs), (prs), )                                               \
  X(iks*, iks_tree, (const char* xml_str, size_t len, int* err), (xml_str, len, err),                  \
    ((err ? (void)(*err = IKS_NOMEM) : (void)0), nullptr))                                             \
  X(iksparser*, iks_stream_new, (char* name_space, void* user_data, iksStreamHook* streamHook),        \
    (name_space, user_data, streamHook), nullptr)                                                      \
  X(iksmd5*, iks_md5_new, (void), (), nullptr)                                                         \
  X(void, iks_md5_hash, (iksmd5 * md5, const unsigned char* data, size_t slen, int finish),            \
    (md5, data, slen, finish), )                                                                       \
  X(void, iks_md5_delete, (iksmd5 * md5), (md5), )                                                     \
  X(void, iks_md5_print, (iksmd5 * md5, char* buf), (md5, buf), )                                      \
  X(void, iks_md5_digest, (iksmd5 * md5, unsigned char* digest), (md5, digest), )                      \
  X(char*, iks_base64_decode, (const char* buf), (buf), nullptr)                                       \
  X(char*, iks_base64_encode, (const char* buf, int len), (buf, len), nullptr)
