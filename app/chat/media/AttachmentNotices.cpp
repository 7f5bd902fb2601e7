/*
 * Checks picked files, names and places received ones, and turns the attachment library's notices
 * into changes to tiles and stored records. BindTransfer ties a (session, message) pair to a
 * record in one process-wide table. Notices, cancelling and the end of a session reach the record
 * through TransferRecord, which also asks the library whether the transfer still exists, so a
 * transfer has to be bound before its notices can change a record. Tiles come from the library by
 * the pair alone, so a notice may find a tile without a record, or a record without a tile.
 */
#include "app/chat/media/AttachmentNotices.h"

#include <sys/stat.h>

#include <cstdio>

#include "app/store/StorePaths.h"
#include "controls/include/IAttachmentObject.h"
#include "core/Text.h"

namespace media {

FileCheck CheckAttachmentFile(const std::string& gbkPath, int64_t* length) {
  if (length) *length = 0;
  FILE* f = std::fopen(NativePath(gbkPath).c_str(), "rb");
  if (!f) return FileCheck::Unreadable;
  struct stat st;
  // Opening a directory for reading can succeed, so the file type is checked too.
  const bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  std::fclose(f);
  if (!ok) return FileCheck::Unreadable;
  if (length) *length = st.st_size;
  // Exactly 6291456 bytes still passes, 6291457 does not; length holds the real size in both
  // cases.
  return st.st_size > kMaxAttachmentBytes ? FileCheck::TooLarge : FileCheck::Ok;
}

std::string DefaultSaveName(uint32_t session, uint16_t message) {
  char text[32];
  // Session 0x1A2B with message 10 gives "1a2b_a"; the longest result, 8 + 1 + 4 digits and the
  // terminator, fits easily.
  std::snprintf(text, sizeof text, "%x_%x", session, unsigned(message));
  return text;
}

std::string ReceivePath(const std::string& folder, uint32_t session, uint16_t message) {
  return folder + "/" + DefaultSaveName(session, message);
}

std::string SaveFilterFor(const std::string& name) {
  static const std::string kEveryFile = "All Files (*.*)|*.*||";
  const size_t dot = name.find_last_of('.');
  // A leading dot (".profile") or a trailing one is no extension, and a "|" inside it would split
  // the filter into wrong parts.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size() ||
      name.find_first_of("|*?;/\\", dot) != std::string::npos)
    return kEveryFile;
  const std::string ext = name.substr(dot);
  // "notes.txt" gives "(*.txt)|*.txt|All Files (*.*)|*.*||".
  return "(*" + ext + ")|*" + ext + "|" + kEveryFile;
}

std::string UniqueReceivedPath(const std::string& folder, const std::string& name) {
  const std::string base = SafeReceivedName(name);
  std::string path = folder + "/" + base;
  if (!PathExists(path)) return path;
  const size_t dot = base.rfind('.');
  // Only the last dot splits the name: "a.tar.gz" becomes "a.tar(1).gz", while ".cfg" counts as
  // all stem and becomes ".cfg(1)".
  const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
  for (int i = 1;; ++i) {
    path = folder + "/" + stem + "(" + std::to_string(i) + ")" + ext;
    if (!PathExists(path)) return path;
  }
}

TransferPlaces& SessionTransferPlaces() {
  static TransferPlaces places;
  return places;
}

void ForgetTransferPlaces() { SessionTransferPlaces() = TransferPlaces(); }

void BindTransfer(uint32_t session, uint16_t message, int recordId) {
  // Binding a pair again replaces its record, so later notices go to the newer one.
  SessionTransferPlaces().records[{session, message}] = recordId;
}

int TransferRecord(CAttachmentManage& library, uint32_t session, uint16_t message) {
  // A binding can outlast its transfer, so the library is asked first; otherwise an old entry
  // would still name a record.
  if (library.FindAttachment(session, message) < 0) return -1;
  const auto& records = SessionTransferPlaces().records;
  auto it = records.find({session, message});
  return it == records.end() ? -1 : it->second;
}

int FindRecordTransfer(CAttachmentManage& library, const ViewMessageRecord& r) {
  const uint32_t s = uint32_t(r.SessionID);
  const uint16_t m = r.MessageID;
  // A record without an ID (-1) must be refused first, or it would equal the -1 that
  // TransferRecord gives for no transfer.
  if (r.ID < 0 || TransferRecord(library, s, m) != r.ID) return -1;
  return library.FindAttachment(s, m);
}

bool EnsureReceiveFolder(const std::string& folder) {
  if (folder.empty()) return false;
  const std::string native = NativePath(folder);
  struct stat st;
  // Each missing folder on the way is made for the user alone.
  for (size_t at = native.find('/', 1);; at = native.find('/', at + 1)) {
    // For "/a/b" the parts are "/a", then "/a/b"; searching from position 1 skips the root slash.
    const std::string part = at == std::string::npos ? native : native.substr(0, at);
    if (!part.empty() && ::stat(part.c_str(), &st) != 0) ::mkdir(part.c_str(), 0700);
    if (at == std::string::npos) break;
  }
  // The results of mkdir are not looked at: this last check decides, so a plain file in the way
  // gives false.
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

IAttachmentObject* TileOf(CAttachmentManage& library, uint32_t s, uint16_t m) {
  const int index = library.FindAttachment(s, m);
  return index < 0 ? nullptr : library.GetAttachmentData(index);
}

// The record the transfer of the pair serves, as a list (empty when none).
std::vector<int> RecordsOf(CAttachmentManage& library, uint32_t s, uint16_t m) {
  const int id = TransferRecord(library, s, m);
  return id < 0 ? std::vector<int>() : std::vector<int>{id};
}

void Refresh(AttachmentHost& host, int id) {
  ViewMessageRecord r;
  // The record is read afresh, so the views get its stored state; an id of -1 does nothing.
  if (id >= 0 && host.GetMediaRecord(id, r)) host.RefreshEverywhere(r);
}

}  // namespace

void OnAttachmentNotify(CAttachmentManage& library, AttachmentHost& host, unsigned code,
                        const AttachmentNotifyRecord* pair) {
  if (!pair) return;
  const uint32_t s = pair->session;
  const uint16_t m = pair->message;
  IAttachmentObject* tile = TileOf(library, s, m);
  switch (code) {
    case OP_ATTACHMENT_BEGIN:
      if (tile) {
        tile->start_transmit();
        tile->repaint();
      }
      return;
    case OP_ATTACHMENT_TRANSMIT_LEN:
      if (tile) {
        tile->set_transmit_length(static_cast<int32_t>(library.GetAttachmentTransmitLen(s, m)));
        tile->repaint();
      }
      return;
    case OP_ATTACHMENT_FILE_NAME:
      // The name the sender gave shows on the tile only: an own record keeps
      // the path of the file sent, a received one gets where the file lies
      // once it is complete (a download cut off here is not a file).
      if (tile) {
        tile->put_filename(AnsiToWide(library.GetAttachmentFileName(s, m)));
        tile->repaint();
      }
      return;
    case OP_ATTACHMENT_END: {
      const std::vector<int> ids = RecordsOf(library, s, m);
      // Without a bound record even the tile stays as it is.
      if (ids.empty()) return;
      // The transfer is known: its record was found through it.
      const uint32_t moved = library.GetAttachmentTransmitLen(s, m);
      if (tile) {
        tile->end_transmit();
        tile->put_transmit_complete(1);
      }
      // A received file keeps its local path with its records, so it opens
      // after a restart as well.
      std::string local;
      // The file is placed before the records are updated, since its final path is written into
      // them below; own records are skipped because their file is already local.
      for (int id : ids) {
        ViewMessageRecord r;
        if (!host.GetMediaRecord(id, r) || r.Flag == kRecordFlagOwn) continue;
        local = host.PlaceReceivedFile(id, library.GetAttachmentFileName(s, m));
        if (tile && !local.empty()) tile->put_filename(AnsiToWide(local));
        break;
      }
      for (int id : ids) {
        ViewMessageRecord r;
        if (!host.GetMediaRecord(id, r)) continue;
        if (r.FromType == kFromTypeError) {
          r.Matter.clear();
          host.SetMatter(id, "");
        }
        if (r.Flag == kRecordFlagOwn) {
          host.SendAttachmentNotice(r);
        } else {
          // The copy is changed along with the stored record, because the refresh below passes the
          // copy on.
          r.Flag = kRecordFlagShown;
          r.DataSize = static_cast<int32_t>(moved);
          host.SetFlag(id, kRecordFlagShown);
          host.SetDataSize(id, moved);
          if (!local.empty()) {
            r.FileName = local;
            host.SetFileName(id, local);
          }
        }
        host.RefreshEverywhere(r);
      }
      return;
    }
    case OP_ATTACHMENT_ERROR: {
      // Unlike at the end notice, the tile stops even when no record is bound.
      if (tile) tile->end_transmit();
      const char* text = library.IsAttachmentTooLarge(s, m) ? kTooLargeText : kAttachmentFailedText;
      for (int id : RecordsOf(library, s, m)) {
        host.SetMatter(id, text);
        // Read after the text is set, so the refreshed copy carries it.
        ViewMessageRecord r;
        if (host.GetMediaRecord(id, r)) host.RefreshEverywhere(r);
      }
      return;
    }
    default:
      return;
  }
}

bool HasLoadingAttachment(CAttachmentManage& library, HWND view) {
  return library.FindAttachmentLoading(view, nullptr, nullptr, 0) != -1;
}

void CancelLoadingAttachments(CAttachmentManage& library, AttachmentHost& host, HWND view) {
  int index = 0;
  uint32_t s = 0;
  uint16_t m = 0;
  // The search resumes at the same index after a cancel: with transfers at 0 and 1, cancelling 0
  // moves the other to 0, and an increment would skip it.
  while ((index = library.FindAttachmentLoading(view, &s, &m, index)) != -1) {
    if (IAttachmentObject* tile = library.GetAttachmentData(index)) {
      tile->end_transmit();
      tile->set_transmit_length(0);
      tile->repaint();
    }
    // Looked up before CancelTask, since TransferRecord gives -1 once the library has dropped the
    // transfer.
    const int id = TransferRecord(library, s, m);
    library.CancelTask(s, m);  // the transfer leaves the list: index now names the next
    SessionTransferPlaces().records.erase({s, m});
    Refresh(host, id);
  }
}

bool TakeFreeMessageId(CAttachmentManage& library, AttachmentHost& host, uint32_t session,
                       const std::function<uint16_t()>& next, uint16_t* message) {
  // 65536 tries, one for each 16-bit value, bound the loop when next() steps through them all; on
  // failure message stays untouched.
  for (int tries = 0; tries <= 0xFFFF; ++tries) {
    const uint16_t m = next();
    if (library.FindAttachment(session, m) < 0 && host.FindBySessionMessage(session, m).empty()) {
      *message = m;
      return true;
    }
  }
  return false;
}

void MarkCutDownloads(CAttachmentManage& library, CMessageStore& store) {
  // Walks the bindings, so it has to run before ForgetTransferPlaces empties them.
  for (const auto& [pair, id] : SessionTransferPlaces().records) {
    const auto [s, m] = pair;
    if (TransferRecord(library, s, m) != id || !library.IsAttachmentRunning(s, m) || !TileOf(library, s, m)) continue;
    ViewMessageRecord r;
    if (store.GetMediaRecord(id, r) && r.Flag != kRecordFlagOwn) store.SetMatter(id, kAttachmentFailedText);
  }
}

}  // namespace media
