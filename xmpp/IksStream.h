// The library's own XMPP stream layer on iksemel's SAX parser and DOM.
//
// It opens the TCP connection to the XMPP server, writes the stream header
// that carries the allocated session id and seed, turns received bytes into
// complete top-level elements and hands each to a stream hook, writes
// stanzas and raw text, and answers a SASL DIGEST-MD5 challenge.
//
// iksemel's own header declares stream functions of the same names with other
// meanings; these live in namespace parvel and are always called qualified
// (parvel::iks_send(...)), because argument-dependent lookup also finds
// iksemel's global ones.
//
// Threads: one thread reads (iks_recv; the "reader"), any thread may write
// (iks_send, iks_send_raw; writes are serialised and never interleave, and
// none waits longer than kSendTimeoutMs for the peer), and
// any thread may call iks_disconnect: from a thread other than the reader it
// only shuts the socket down, which ends the reader's wait, and the reader
// closes it and resets the parser on its way out of iks_recv.
#pragma once

#include <iksemel.h>

#include <cstddef>
#include <cstdint>

namespace parvel {

// Result codes, iksemel's numbering.
enum StreamResult : int {
  IKS_R_OK = 0,
  IKS_R_NOMEM = 1,    // out of memory, or an element beyond the size or depth cap
  IKS_R_BADXML = 2,   // malformed XML (also the engine's answer to a stream error)
  IKS_R_HOOK = 3,     // a hook refused the element
  IKS_R_NODNS = 4,    // the server name did not resolve
  IKS_R_NOSOCK = 5,   // no socket could be created
  IKS_R_NOCONN = 6,   // the connection was refused or has been closed
  IKS_R_RWERR = 7,    // reading or writing failed, or the receive timed out
  IKS_R_NOTSUPP = 8,  // the transport lacks the operation
};

// Node types handed to the stream hook.
enum StreamNodeType : int {
  IKS_STREAM_START = 0,  // the server's stream header (node: stream:stream)
  IKS_STREAM_NORMAL = 1, // a complete top-level element
  IKS_STREAM_ERROR = 2,  // a stream:error element
  IKS_STREAM_STOP = 3,   // the end of the server's stream (no node)
};

// Receives complete elements; takes the node (types 0 to 2) and frees it.
// A non-zero result stops the parse and becomes the read's result.
using iksStreamHook = int(void* user_data, int type, iks* node);
// Sees every text read (incoming 1) and written (incoming 0).
using iksLogHook = void(void* user_data, const char* data, size_t size, int incoming);
using iksAsyncNotify = int(void* user_data, int event, void* data);

// The network operations under the stream. The default table is the only
// one; the socket is the transport's own object.
struct ikstransport {
  int abi_version;  // 0
  int (*connect)(iksparser* prs, void** socketptr, const char* server, int port);
  int (*send)(void* socket, const char* data, size_t len);
  // Bytes read (> 0), or -1 on failure or time-out (timeout -1: no limit).
  int (*recv)(void* socket, char* buffer, size_t buf_len, int timeout);
  void (*close)(void* socket);
  int (*connect_async)(iksparser* prs, void** socketptr, const char* server, int port,
                       void* notify_data, iksAsyncNotify* notify_func);
};
extern const ikstransport iks_default_transport;

// A new parser with its stream state; null when memory runs out. Delete it
// with iks_stream_delete (which also closes a connection).
iksparser* iks_stream_new(const char* name_space, void* user_data, iksStreamHook* streamHook);
void iks_stream_delete(iksparser* prs);

int iks_connect_tcp(iksparser* prs, const char* to, const char* host, int port, uint32_t sessionId,
                    uint32_t seed);
int iks_connect_with(iksparser* prs, const char* host, int port, const char* to,
                     const ikstransport* trans, uint32_t sessionId, uint32_t seed);
int iks_connect_via(iksparser* prs, const char* host, int port, const char* to);
int iks_connect_send(iksparser* prs, const char* host, int port, const char* text, size_t len);
int iks_connect_async(iksparser* prs, const char* host, int port, void* notify_data,
                      iksAsyncNotify* notify_func);
int iks_connect_fd(iksparser* prs, int fd);
int iks_send_header(iksparser* prs, const char* to, uint32_t sessionId, uint32_t seed);
// Reads and parses until an error, a hook refusal or a closed connection;
// every read waits up to timeout ms of program-clock time (-1: no limit).
int iks_recv(iksparser* prs, int timeout);
// As iks_recv, but the time-out runs from the call or from the last read
// that brought an element, whole or a part of one: text between elements
// (a server's whitespace keep-alive) neither restarts it nor ends it. A
// connection that carries only whitespace thus times out as a silent one.
int iks_recv_elements(iksparser* prs, int timeout);
// Whether the last iks_recv (or iks_recv_elements) ended on its time-out
// (IKS_R_RWERR of a silent connection, not of a broken one).
bool iks_recv_timed_out(iksparser* prs);
int iks_send(iksparser* prs, iks* node);  // the node stays with the caller
int iks_send_raw(iksparser* prs, const char* text);
void iks_disconnect(iksparser* prs);
int iks_fd(iksparser* prs);
// Whether a thread is inside a connect of this stream (tests).
bool iks_connecting(iksparser* prs);
void* iks_stream_user_data(iksparser* prs);
void iks_set_log_hook(iksparser* prs, iksLogHook* logHook);

// Extras of this build.
// SASL user name and password for the DIGEST-MD5 answer (null: empty).
void iks_set_sasl_auth(iksparser* prs, const char* user, const char* pass);
// Caps on one incoming top-level element: its size in bytes and its nesting
// depth. An element beyond them ends the read with IKS_R_NOMEM.
void iks_set_limits(iksparser* prs, size_t maxElementBytes, int maxDepth);
constexpr size_t kDefaultMaxElementBytes = 4u << 20;
constexpr int kDefaultMaxDepth = 64;
// Caps the number of elements of one incoming top-level element (itself
// and all it holds); beyond it the read ends with IKS_R_NOMEM. A roster of
// ten thousand contacts needs about 20,000.
void iks_set_max_elements(iksparser* prs, size_t maxElements);
constexpr size_t kDefaultMaxElements = 65536;
// The roster (an iq whose query is jabber:iq:roster: the download's answer,
// a push) is the one element that grows with the user's contacts, about
// 110 bytes and two elements a contact: it has caps of its own, room for
// some 200,000 contacts, while every other element keeps the caps above.
constexpr size_t kRosterMaxElementBytes = 32u << 20;
constexpr size_t kRosterMaxElements = 500000;
// A timed read counts silence in slices of 5 s: it fails at the first
// multiple of the slice not below its time-out (waiting that long at once).
constexpr uint32_t kRecvSliceMs = 5000;
// How long one write may wait for the peer to take its bytes (program-clock
// time). A peer that takes nothing for that long has the connection shut
// down: the write fails with IKS_R_RWERR and the reader's wait ends.
constexpr uint32_t kSendTimeoutMs = 60000;

// The header text that iks_send_header writes.
void iks_format_header(char* out, size_t size, const char* name_space, const char* to,
                       uint32_t sessionId, uint32_t seed);

// Stanza makers; the caller owns the node.
// show: 0 type unavailable, 1 nothing, 2..5 a show child chat/away/xa/dnd,
// 6 type invisible; then a status child when status is given.
iks* iks_make_pres(int show, const char* status);
// type: 8 subscribe, 9 subscribed, 10 unsubscribe, 11 unsubscribed, 12 probe.
iks* iks_make_s10n(int type, const char* to, const char* status, const char* pass);

}  // namespace parvel
