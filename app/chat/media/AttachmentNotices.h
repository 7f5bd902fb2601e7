// Attachments in a conversation without widgets: the size rule of a picked
// file, the paths of received files, and what a view does with the
// attachment library's notices and with its transfers when it closes. The
// view answers the host interface; tiles are reached through the library.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/store/MessageStore.h"
#include "app/store/Records.h"
#include "outside/content/Content.h"

namespace media {

constexpr int64_t kMaxAttachmentBytes = 6291456;  // 6 MiB
// A picked file too large to send, and a download stopped at that limit
// (the library keeps no more of it).
constexpr const char* kTooLargeText = "附件大小超过限制(6M)";
constexpr const char* kUnreadableText = "无法读取该文件";
constexpr const char* kAttachmentFailedText = "附件传输失败";
constexpr const char* kCannotOpenFileText = "无法打开该文件：文件已不存在，或系统中没有能打开它的程序";
constexpr const char* kCannotOpenFolderText = "无法打开该文件所在的目录";
// The allocation named no content server that exists: nothing is sent.
constexpr const char* kNoContentServerText = "现在没有可用的文件服务器，附件无法发送或接收。请稍后重新登录再试。";
// A file's (session, message) pair is in use by a transfer of another
// record under way (a peer gave two files the same pair): this one waits.
constexpr const char* kPairBusyText = "另一个同编号的附件正在传输，请等它结束后再接收这个附件。";
// The library did not take the attachment (the file and the note stay).
constexpr const char* kAttachmentNotTakenText = "附件没有发出，请再发送一次。";

enum class FileCheck { Ok, Unreadable, TooLarge };
// A file the user picked: refused when it cannot be read (before the size
// is looked at) or when it is larger than 6 MiB. length gets its size.
FileCheck CheckAttachmentFile(const std::string& gbkPath, int64_t* length);

// "<folder>/<session>_<message>" in lower-case hex (the download target of
// link command 6), and the default name of the save dialog.
std::string ReceivePath(const std::string& folder, uint32_t session, uint16_t message);
std::string DefaultSaveName(uint32_t session, uint16_t message);
// The save chooser's filter for a proposed name: its extension first
// ("(*.txt)|*.txt|"), then every file; every file alone when the name has
// no extension.
std::string SaveFilterFor(const std::string& name);
// A path in folder for a name learnt from the other side: its safe base
// name, and when that file exists "name(1).ext", "name(2).ext", ... so that
// nothing is overwritten silently.
std::string UniqueReceivedPath(const std::string& folder, const std::string& name);
// Makes the receive folder when it is missing, readable by the user only
// (an existing folder keeps its rights). False when it is not a folder.
bool EnsureReceiveFolder(const std::string& folder);

// The session's transfers, as this program started them. A (session,
// message) pair names a transfer only for one sender at one time: peers
// choose it, and it may come again with another sender or a later offer of
// the same one. So each transfer the library runs is bound to the record it
// was started for, and its notices, its tile and its file reach that record
// only; nothing stored is found by the pair alone.
//  - records: the record the library's transfer of a pair serves;
//  - paths: where each record's transfer puts its file;
//  - folderDownloads: the records whose download goes into the receive
//    folder (under their transfer name until they complete), as opposed to
//    those saved where the user chose.
// Forgotten with the session (log-off, another account, the end of the
// program): what outlives it is in the records.
struct TransferPlaces {
  std::map<std::pair<uint32_t, uint16_t>, int> records;
  std::map<int, std::string> paths;
  std::set<int> folderDownloads;
};
TransferPlaces& SessionTransferPlaces();
void ForgetTransferPlaces();
// The library's transfer of the pair now serves that record.
void BindTransfer(uint32_t session, uint16_t message, int recordId);
// The record the library's transfer of the pair serves: -1 when the library
// has no such transfer, or it was not started for a record.
int TransferRecord(CAttachmentManage& library, uint32_t session, uint16_t message);
// The library's index of the transfer started for this record, -1 when it
// runs none for it (also when it runs one of the same pair for another).
int FindRecordTransfer(CAttachmentManage& library, const ViewMessageRecord& record);

class AttachmentHost {
 public:
  virtual ~AttachmentHost() = default;
  virtual std::vector<int> FindBySessionMessage(uint32_t session, uint16_t message) = 0;
  virtual bool GetMediaRecord(int id, ViewMessageRecord& record) = 0;
  virtual void SetFileName(int id, const std::string& name) = 0;
  virtual void SetMatter(int id, const std::string& text) = 0;
  virtual void SetFlag(int id, int flag) = 0;
  virtual void SetDataSize(int id, uint32_t size) = 0;
  // Where a record's completed download lies for good: a download into the
  // receive folder moves from its transfer name to the sender's file name
  // (numbered when that name is taken); a path the user chose stays. ""
  // when the record's transfer is not known.
  virtual std::string PlaceReceivedFile(int recordId, const std::string& senderName) {
    return std::string();
  }
  // The 'c' notice of an own record to its recipients.
  virtual void SendAttachmentNotice(const ViewMessageRecord& record) = 0;
  // The record's item in every view and in this one.
  virtual void RefreshEverywhere(const ViewMessageRecord& record) = 0;
};

// The message id of a new transfer in session: the first that next()
// gives whose pair neither the library nor a stored record holds (records
// of an earlier run of the program may share the session id, and the
// message ids start anew with each run). False when every id is taken.
bool TakeFreeMessageId(CAttachmentManage& library, AttachmentHost& host, uint32_t session,
                       const std::function<uint16_t()>& next, uint16_t* message);

// WM_ATTACHMENT_NOTIFY: wParam code, lParam the pair record (null: nothing).
// The notice reaches the record the pair's transfer was started for.
void OnAttachmentNotify(CAttachmentManage& library, AttachmentHost& host, unsigned code,
                        const AttachmentNotifyRecord* pair);
// Whether the library runs a transfer for this view.
bool HasLoadingAttachment(CAttachmentManage& library, HWND view);
// Cancels every transfer of this view (closing it): the tiles stop, the
// items of their records are refreshed. No notice of them comes later.
void CancelLoadingAttachments(CAttachmentManage& library, AttachmentHost& host, HWND view);
// The session ends with downloads under way: the record each serves gets
// the Matter of a failed transfer (kAttachmentFailedText). An upload, and a
// look at a file's name (which has no tile), are left as they are.
void MarkCutDownloads(CAttachmentManage& library, CMessageStore& store);

}  // namespace media
