// Content: the attachment transfer library. It moves files between the
// program and the content servers over HTTP, and downloads pictures (the
// contact photos) from an address.
//
// Two families share one manager class:
//  * pictures (SetAttachType(eAttachPicture)): AddTask registers an address
//    under a 16-bit task id, DownloadPicture starts fetching it into a file.
//    Progress goes to the DownFileResponser, called on the transfer's own
//    thread with a pointer to the 16-bit task id; for one task: 1 begin,
//    2 progress (a bounded number), 3 file name and length known, then
//    exactly one of 4 end or 5 error. 3 always comes before 4.
//  * chat attachments: a transfer is named by (u32 session id, u16 message
//    id). AddAttachment registers it with its tile and notify window, Upload
//    or Download starts it. Notices are posted (never sent) to the window as
//    WM_ATTACHMENT_NOTIFY, wParam the code above, lParam a pointer to an
//    AttachmentNotifyRecord {session, message} that stays valid for the
//    life of the process (one immutable record per pair).
//
// The protocol is our own (the real servers' is not known):
//   upload:   POST /content/<session>/<message>?key=<16 hex>&offset=<n>
//             &total=<bytes>&name=<base name, UTF-8, percent-encoded>
//             (&last=1 on the last part)
//             with the next part of the file as body, in order; 200 takes
//             it, any other status fails the transfer.
//   download: GET /content/<session>/<message>?key=<16 hex> answers the
//             u16 little-endian byte length of the name, the name (UTF-8),
//             then the file's bytes.
// A download is written to "<path>.part", created readable by the user
// only (0600), and renamed to its path once complete.
//
// Threads: every transfer runs on a thread of its own. No call of the
// manager waits for a transfer, calls back or posts, except CancelTask,
// RemoveAll and the destructor, which stop the transfers and join their
// threads (a callback under way finishes first, so a responder must not
// wait for the caller of these while it is called). All operations may be
// called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Types.h"
#include "platform/Window.h"

class IAttachmentObject;

enum AttachmentNotifyCode : unsigned {
  OP_ATTACHMENT_BEGIN = 1,
  OP_ATTACHMENT_TRANSMIT_LEN = 2,
  OP_ATTACHMENT_FILE_NAME = 3,
  OP_ATTACHMENT_END = 4,
  OP_ATTACHMENT_ERROR = 5,
};

constexpr UINT WM_ATTACHMENT_NOTIFY = WM_USER + 202;

enum eAttachType : int {
  eAttachChat = 0,
  eAttachPicture = 1,
};

struct AttachmentNotifyRecord {
  uint32_t session;
  uint16_t message;
};

// Receives the notices of the picture family.
class DownFileResponser {
 public:
  // data points to the 16-bit task id. Called on the transfer's thread.
  virtual void OnDownFileNotify(unsigned code, void* data) = 0;

 protected:
  ~DownFileResponser() = default;
};

class CAttachmentManage {
 public:
  // Progress notices per transfer: at most this many code-2 notices.
  static constexpr int kMaxProgressNotices = 64;
  // Size of one upload request's part.
  static constexpr size_t kUploadPart = 512 * 1024;
  // The most a received attachment may hold (the service's 6 MiB limit):
  // a download that brings more stops there and fails, and its partial
  // file is removed.
  static constexpr uint64_t kMaxDownloadBytes = 6291456;
  // The longest a download may take, start to end, on the program clock
  // (a body that drips keeps the no-progress time-out from ever firing):
  // one that has not ended by then stops and fails, and its partial file is
  // removed. Enough for the largest file at a few kilobytes a second.
  static constexpr uint32_t kMaxDownloadMs = 15 * 60 * 1000;
  // The longest a look at a file's name (flag 2) waits for the server to
  // tell it; then it fails with notice 5 as when the server does not tell.
  static constexpr uint32_t kNameLookMs = 5000;

  CAttachmentManage();
  // Stops every transfer and joins its thread; releases the tiles.
  ~CAttachmentManage();
  CAttachmentManage(const CAttachmentManage&) = delete;
  CAttachmentManage& operator=(const CAttachmentManage&) = delete;

  // 0 direct, 1 HTTP: both move data over HTTP here; kept for the callers.
  void SetModel(int model);
  // ProxyModel 1 with an HTTP proxy; any other kind removes it. Applies to
  // transfers started afterwards.
  void SetProxy(int kind, const char* host, int port, const char* user, const char* password);
  // No-progress time-out of a transfer, program-clock milliseconds.
  void SetTimeout(uint32_t ms);
  // Stops and forgets every transfer.
  void RemoveAll();

  void SetResponser(DownFileResponser* responser);
  void SetAttachType(int type);

  // ----- pictures -----
  // Registers address under the task (replacing an earlier task of that id
  // once it has ended). 1, or 0 for an empty address.
  int AddTask(uint16_t task, const char* address, int flag);
  // Starts the registered download into path. 1 started, 0 no such task or
  // already running.
  int DownloadPicture(uint16_t task, const char* path);
  // The written file (known from notice 3 on), "" when none.
  std::string GetAttachmentFileName(uint16_t task);
  uint32_t GetAttachmentTransmitTotalLen(uint16_t task);

  // ----- chat attachments -----
  // Registers the transfer; the manager keeps the tile (one reference, none
  // for a null tile) and releases it when the transfer is forgotten, or at
  // once when it refuses. flag 1: a download to a path the user chose;
  // flag 2: a look at the file's name: Download fetches only the start of
  // the file, posts 1, then 3 once the server told the name (or 5 when it
  // did not within kNameLookMs), writes nothing, and ends. 1, or 0 when the
  // pair is already registered.
  int AddAttachment(uint32_t session, uint16_t message, IAttachmentObject* tile, HWND notify,
                    int flag);
  // Starts sending the file (1), or 0 when the pair is not registered or
  // already transferring. An unreadable file fails with notice 5.
  int Upload(const char* host, int port, uint32_t session, uint16_t message, const char* path,
             const char* key);
  // Starts receiving into path (1), or 0 as for Upload. A download that
  // has not ended kMaxDownloadMs after this call fails with notice 5.
  int Download(const char* host, int port, uint32_t session, uint16_t message, const char* path,
               const char* key);
  // Index of the transfer, -1 when none.
  int FindAttachment(uint32_t session, uint16_t message);
  // Index of the next running transfer of the window at or after start,
  // with its pair; -1 when none.
  int FindAttachmentLoading(HWND notify, uint32_t* session, uint16_t* message, int start);
  // The tile of the transfer at index (borrowed), null when none.
  IAttachmentObject* GetAttachmentData(int index);
  // The original file name (base name, GBK), known from notice 3 on.
  std::string GetAttachmentFileName(uint32_t session, uint16_t message);
  uint32_t GetAttachmentTransmitLen(uint32_t session, uint16_t message);
  uint32_t GetAttachmentTransmitTotalLen(uint32_t session, uint16_t message);
  // Whether the transfer of the pair is under way (started and not ended).
  bool IsAttachmentRunning(uint32_t session, uint16_t message);
  // Whether the transfer failed because it brought more than
  // kMaxDownloadBytes.
  bool IsAttachmentTooLarge(uint32_t session, uint16_t message);
  void SetAttachmentNotifyWnd(int index, HWND notify);
  // Stops the transfer and joins its thread: no notice of it comes later.
  // The registration is forgotten.
  void CancelTask(uint32_t session, uint16_t message);

  // The immutable record posted for a pair.
  static const AttachmentNotifyRecord* NotifyRecord(uint32_t session, uint16_t message);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Reduces a file name learnt from the other side to a safe base name: the
// part after the last '/' or '\\', without control characters; "", "." and
// ".." become "file". GBK in, GBK out.
std::string SafeBaseName(const std::string& name);

// The name of a file the other side sends, as this side shows and saves
// it: its SafeBaseName, with '_' for each character that would hide the
// file (a leading '.'), have it read as an option (a leading '-') or print
// as nothing or as '?' (what the conversion to GBK could not hold, bytes
// that were no text, and '?' itself). GBK in, GBK out.
std::string SafeReceivedName(const std::string& name);
