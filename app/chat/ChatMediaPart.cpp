#include "app/chat/ChatMediaPart.h"

#include <filesystem>
#include <map>
#include <set>


#include "app/chat/AttachmentTransfers.h"
#include "app/chat/ChatLogic.h"
#include "app/chat/MessageEdit.h"
#include "app/session/ChatHost.h"
#include "app/session/MediaLibraries.h"
#include "app/session/MessageViewList.h"
#include "app/session/Neighbours.h"
#include "app/store/CommonHelpers.h"
#include "app/store/MessageStore.h"
#include "app/store/StorePaths.h"
#include "controls/include/IAttachmentObject.h"
#include "core/AlloterList.h"
#include "app/ui/UiText.h"
#include "core/Text.h"
#include "outside/content/Content.h"
#include "outside/vuzozadu/Vuzozadu.h"

namespace {
CMessageStore* Store() { return neighbours::ChatHost().Store(); }
media::IMediaHost& Libs() { return media::Host(); }
// Where each record's transfer put its file on this machine: the tile
// shows the name the other side gave, not the path.
std::map<int, std::string>& TransferPaths() { return media::SessionTransferPlaces().paths; }
// The records whose download goes into the receive folder (under their
// transfer name until they complete), as opposed to those saved where the
// user chose.
std::set<int>& FolderDownloads() { return media::SessionTransferPlaces().folderDownloads; }
std::string PathOf(int recordId, IAttachmentObject* tile) {
  auto it = TransferPaths().find(recordId);
  if (it != TransferPaths().end()) return it->second;
  std::u16string w;
  if (tile) tile->get_filename(&w);
  return WideToAnsi(w);
}
// The file of a received record on this machine: its recorded path, or,
// for a record that kept only the sender's name (stored before the path
// was kept), the transfer name in the receive folder. A record that kept a
// path never falls back to another file.
std::string ReceivedFileOf(const ViewMessageRecord& r, const std::string& known) {
  if (r.Flag == kRecordFlagOwn || PathExists(known) || r.FileName.find('/') != std::string::npos) return known;
  const std::string folder = Libs().ReceiveFolder();
  const std::string old = folder.empty() ? std::string() : media::ReceivePath(folder, uint32_t(r.SessionID), r.MessageID);
  return !old.empty() && PathExists(old) ? old : known;
}
bool IsLoggedIn() { return neighbours::ChatHost().ConnectionState() == 2; }
}  // namespace

// ----- attachments -----

bool ChatMediaPart::HasLoadingAttachment() const {
  return Libs().Attachments() && view_.MediaWindow() && media::HasLoadingAttachment(*Libs().Attachments(), view_.MediaWindow());
}

void ChatMediaPart::CancelLoadingAttachments() {
  CAttachmentManage* library = Libs().Attachments();
  if (library && view_.MediaWindow()) media::CancelLoadingAttachments(*library, *this, view_.MediaWindow());
  // A look at a name under way was cancelled with the rest, and its answer
  // never comes: forgotten, so that "另存为" asks again.
  for (const auto& [pair, id] : nameLooks_) {
    if (!library || media::TransferRecord(*library, pair.first, pair.second) != id) continue;
    library->CancelTask(pair.first, pair.second);
    media::SessionTransferPlaces().records.erase(pair);
  }
  nameLooks_.clear();
}

void ChatMediaPart::AttachFile() {
  const std::string path = Libs().ChooseFile();  // one file
  if (!path.empty()) AttachPath(path);
}

bool ChatMediaPart::AttachPath(const std::string& path) {
  int64_t length = 0;
  switch (media::CheckAttachmentFile(path, &length)) {
    case media::FileCheck::Unreadable: ShowMessage(media::kUnreadableText); return false;
    case media::FileCheck::TooLarge: ShowMessage(media::kTooLargeText); return false;
    case media::FileCheck::Ok: break;
  }
  IAttachmentObject* tile = view_.Input().FindInputTile();
  if (!tile) {
    tile = view_.Input().NewInputTile();
    if (!tile) return false;
  }
  tile->put_filename(AnsiToWide(path));
  tile->put_filelength(static_cast<int32_t>(length));
  tile->repaint();
  attachLength_ = length;
  return true;
}

void ChatMediaPart::SendAttachment(const std::string& text, const std::string& to, const std::string& cc) {
  IAttachmentObject* tile = view_.Input().FindInputTile();
  CAttachmentManage* library = Libs().Attachments();
  AlloterList* alloter = Libs().Alloter();
  if (!tile || !library || !alloter) return;
  // Nothing is used up (the note and the file stay in the box) until the
  // library has taken the tile.
  char host[128] = {0};
  int port = 0;
  const int server = alloter->GetContentServer();
  if (!ContentServerOf(*alloter, server, host, port)) return;
  ViewMessageRecord r;
  r.Sender = view_.OwnJid();
  r.Type = kRecordTypeMedia;
  r.Flag = kRecordFlagOwn;
  r.SubType = kMediaAttachment;
  r.FromType = MessageTypeForKind(view_.GetKind());
  r.Receiver = to.c_str();
  r.CC = cc;
  r.ServerID = server;
  r.SessionID = static_cast<int32_t>(alloter->GetSessionID());
  if (!media::TakeFreeMessageId(*library, *this, uint32_t(r.SessionID), [alloter] { return alloter->GetMessageID(); },
                                &r.MessageID)) {
    ShowMessage(media::kAttachmentNotTakenText);
    return;
  }
  FormatNowStamp(r.SendDate);
  char key[17] = {0};
  alloter->GetKey(key, 8);
  r.Key = key;
  r.Message = text;
  r.DataSize = static_cast<int32_t>(attachLength_);
  tile->AddRef();  // the library's reference: it releases it itself when it refuses
  if (!library->AddAttachment(uint32_t(r.SessionID), r.MessageID, tile, view_.MediaWindow(), 0)) {
    ShowMessage(media::kAttachmentNotTakenText);
    return;
  }
  view_.Input().Clear();  // the box lets go of its own reference
  std::u16string wide;
  tile->get_filename(&wide);
  r.FileName = WideToAnsi(wide);
  tile->start_transmit();
  StoreRecord(r);
  // The upload's notices and its tile belong to this record.
  media::BindTransfer(uint32_t(r.SessionID), r.MessageID, r.ID);
  TransferPaths()[r.ID] = r.FileName;
  AppendToTranscript(r);
  library->Upload(host, port, uint32_t(r.SessionID), r.MessageID, r.FileName.c_str(), r.Key.c_str());
}

bool ChatMediaPart::ContentServerOf(AlloterList& alloter, int server, char* host, int& port) {
  if (alloter.GetContentInfo(server, host, port) && host[0] && port > 0 && port <= 0xFFFF) return true;
  ShowMessage(media::kNoContentServerText);
  return false;
}

void ChatMediaPart::OnAttachmentNotify(unsigned code, const AttachmentNotifyRecord* pair) {
  CAttachmentManage* library = Libs().Attachments();
  if (!library) return;
  auto look = pair ? nameLooks_.find({pair->session, pair->message}) : nameLooks_.end();
  if (look != nameLooks_.end() && media::TransferRecord(*library, pair->session, pair->message) != look->second) {
    // The look is gone from the library (its pair now names another
    // transfer): this notice is not its answer.
    nameLooks_.erase(look);
    look = nameLooks_.end();
  }
  if (look == nameLooks_.end()) {
    media::OnAttachmentNotify(*library, *this, code, pair);
    return;
  }
  // The answer to a look at a file's name: the save chooser proposes it.
  if (code != OP_ATTACHMENT_FILE_NAME && code != OP_ATTACHMENT_ERROR) return;
  const int id = look->second;
  nameLooks_.erase(look);
  const std::string name =
      code == OP_ATTACHMENT_FILE_NAME ? library->GetAttachmentFileName(pair->session, pair->message) : std::string();
  library->CancelTask(pair->session, pair->message);
  media::SessionTransferPlaces().records.erase({pair->session, pair->message});
  RunLink(id, kLinkSaveAs, &name);
}

bool ChatMediaPart::FreePairFor(CAttachmentManage& library, const ViewMessageRecord& r) {
  const uint32_t s = uint32_t(r.SessionID);
  const uint16_t m = r.MessageID;
  if (library.FindAttachment(s, m) < 0 || media::FindRecordTransfer(library, r) >= 0) return true;
  // The library holds the pair for another record (an earlier offer of the
  // same pair, or another sender's). A transfer under way keeps it; a
  // finished one gives it up, and its record keeps its tile.
  if (library.IsAttachmentRunning(s, m)) {
    ShowMessage(media::kPairBusyText);
    return false;
  }
  const int other = media::TransferRecord(library, s, m);
  const int index = library.FindAttachment(s, m);
  IAttachmentObject* tile = index >= 0 ? library.GetAttachmentData(index) : nullptr;
  int32_t complete = 0;
  if (tile) tile->get_transmit_complete(&complete);
  ViewMessageRecord earlier;
  if (tile && complete && other >= 0 && GetMediaRecord(other, earlier))
    if (IAttachmentTransfers* transfers = GetAttachmentTransfers()) transfers->KeepFinishedTile(earlier, tile);
  library.CancelTask(s, m);
  media::SessionTransferPlaces().records.erase({s, m});
  return true;
}

void ChatMediaPart::OnAttachmentLink(int id, int command) { RunLink(id, command, nullptr); }

void ChatMediaPart::RunLink(int id, int command, const std::string* proposed) {
  CAttachmentManage* library = Libs().Attachments();
  ViewMessageRecord r;
  if (!library || !GetMediaRecord(id, r)) return;
  const uint32_t s = uint32_t(r.SessionID);
  const uint16_t m = r.MessageID;
  // Only a transfer started for this record is its own: the pair alone may
  // name another record's.
  int index = media::FindRecordTransfer(*library, r);
  IAttachmentObject* known = index >= 0 ? library->GetAttachmentData(index) : nullptr;
  char host[128] = {0};
  int port = 0;
  const bool transfer = command == kLinkTransfer || command == kLinkSaveAs;
  if (transfer && (!Libs().Alloter() || !ContentServerOf(*Libs().Alloter(), r.ServerID, host, port))) return;
  auto tileName = [id](IAttachmentObject* t) { return PathOf(id, t); };
  switch (command) {
    case kLinkTransfer:
    case kLinkSaveAs: {
      if (r.Flag == kRecordFlagOwn) {
        if (!known) return;
        library->SetAttachmentNotifyWnd(index, view_.MediaWindow());
        known->start_transmit();
        library->Upload(host, port, s, m, tileName(known).c_str(), r.Key.c_str());
        return;
      }
      auto look = nameLooks_.find({s, m});
      if (look != nameLooks_.end() && look->second == id && index >= 0 && command == kLinkSaveAs && !proposed)
        return;  // the chooser opens with the server's answer
      if (look != nameLooks_.end() && look->second == id) nameLooks_.erase(look);
      if (index >= 0 && !known) {
        // This record's look at the name ("接受" while it is asked for, or
        // one that ended unheard): it gives way.
        library->CancelTask(s, m);
        media::SessionTransferPlaces().records.erase({s, m});
        index = -1;
      }
      if (!known && !FreePairFor(*library, r)) return;
      std::string path;
      if (command == kLinkSaveAs) {
        // The sender's file name: kept with the record once a transfer told
        // it, told by a transfer under way, or asked of the server (the
        // chooser opens with its answer); the transfer's own name when the
        // server does not tell it.
        std::string name = r.FileName.empty() ? std::string() : SafeReceivedName(r.FileName);
        if (name.empty() && known) name = library->GetAttachmentFileName(s, m);
        if (proposed) name = *proposed;
        if (name.empty() && !proposed && !known && library->AddAttachment(s, m, nullptr, view_.MediaWindow(), 2)) {
          media::BindTransfer(s, m, id);
          if (library->Download(host, port, s, m, "", r.Key.c_str())) {
            // Answered by notice 3 or 5, within the library's bound on
            // looks; a cancel of the view's transfers forgets it.
            nameLooks_[{s, m}] = id;
            return;
          }
          library->CancelTask(s, m);
          media::SessionTransferPlaces().records.erase({s, m});
        }
        path = Libs().ChooseSavePath(name.empty() ? media::DefaultSaveName(s, m) : name);
        if (path.empty()) return;
      }
      IAttachmentObject* tile = known;
      if (!known || command == kLinkSaveAs) {
        if (command == kLinkTransfer) {
          const std::string folder = Libs().ReceiveFolder();
          if (folder.empty() || !media::EnsureReceiveFolder(folder)) {
            ShowMessage("目录创建失败,请使用'另存为'功能保存");
            return;
          }
          path = media::ReceivePath(folder, s, m);
          FolderDownloads().insert(id);
        } else {
          FolderDownloads().erase(id);
        }
        if (known) library->CancelTask(s, m);
        tile = view_.Input().NewDetachedTile();
        if (!tile) return;
        tile->put_filename(AnsiToWide(path));
        tile->put_filelength(r.DataSize);
        // The library takes the tile's reference, and lets go of it itself
        // when it refuses.
        if (!library->AddAttachment(s, m, tile, view_.MediaWindow(), command == kLinkSaveAs ? 1 : 0)) return;
        media::BindTransfer(s, m, id);
      } else {
        library->SetAttachmentNotifyWnd(index, view_.MediaWindow());
        path = tileName(known);
      }
      TransferPaths()[id] = path;
      tile->start_transmit();
      library->Download(host, port, s, m, path.c_str(), r.Key.c_str());
      RefreshEverywhere(r);
      return;
    }
    case kLinkOpenFile:
    case kLinkOpenFolder: {
      // The record's own tile: its transfer's, or the finished tile its
      // stored file got.
      IAttachmentTransfers* transfers = GetAttachmentTransfers();
      IAttachmentObject* shown = known ? known : transfers ? transfers->TileOf(r) : nullptr;
      if (!shown) return;
      std::string path = ReceivedFileOf(r, tileName(shown));
      if (command == kLinkOpenFolder) path = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
      if (path.empty()) return;
      bool opened = PathExists(path);
      if (opened) {
        opened = Libs().OpenPath(path);
      }
      if (!opened) ShowMessage(command == kLinkOpenFile ? media::kCannotOpenFileText : media::kCannotOpenFolderText);
      return;
    }
    case kLinkCancel:
      if (!known) return;
      known->end_transmit();
      known->set_transmit_length(0);
      known->repaint();
      library->CancelTask(s, m);
      RefreshEverywhere(r);
      return;
    default: return;
  }
}

std::string ChatMediaPart::PlaceReceivedFile(int recordId, const std::string& senderName) {
  auto it = TransferPaths().find(recordId);
  if (it == TransferPaths().end()) return std::string();
  if (FolderDownloads().erase(recordId)) {
    // From the transfer name to the sender's, never over an existing file.
    const std::string& from = it->second;
    const size_t slash = from.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : from.substr(0, slash);
    const std::string to = media::UniqueReceivedPath(folder, senderName.empty() ? from.substr(slash + 1) : senderName);
    std::error_code ec;
    std::filesystem::rename(NativePath(from), NativePath(to), ec);
    if (!ec) it->second = to;
  }
  return it->second;
}

// ----- voice -----

bool ChatMediaPart::StartRecording() {
  media::RecordingSetup setup;
  std::string to;
  view_.Recipients(to, setup.cc);
  setup.own = view_.OwnJid();
  setup.to = to.c_str();
  setup.fromType = MessageTypeForKind(view_.GetKind());
  if (AlloterList* a = Libs().Alloter()) {
    setup.serverId = a->GetAudioServer();
    setup.session = uint32_t(a->GetSessionID());
    setup.message = a->GetMessageID();
    char key[17] = {0};
    a->GetKey(key, 8);
    setup.key = key;
  }
  const int kind = view_.GetKind();
  return media::VoiceChannel::Instance().StartRecording(*this, IsLoggedIn(), kind == kViewRoom || kind == kViewRoomOpen,
                                                        setup);
}

void ChatMediaPart::StopRecording() { media::VoiceChannel::Instance().StopRecording(*this); }

void ChatMediaPart::PlayAudio(int recordId, bool fromLink) {
  media::VoiceChannel::Instance().PlayAudio(*this, recordId, fromLink);
}

void ChatMediaPart::StopPlayback() { media::VoiceChannel::Instance().StopPlayback(*this); }

void ChatMediaPart::HandOverAudio() { media::VoiceChannel::Instance().HandOverAudio(*this); }

bool ChatMediaPart::IsAudioOwner() const { return media::VoiceChannel::Instance().IsOwner(view_.MediaWindow()); }

bool ChatMediaPart::IsRecording() const { return media::VoiceChannel::Instance().IsRecording(); }

void ChatMediaPart::OnAudioNotify(unsigned code, uintptr_t param) {
  media::VoiceChannel::Instance().OnAudioNotify(*this, code, param);
}

// ----- the hosts -----

void ChatMediaPart::DirectNoticesToOwnWindow() {
  HWND own = Libs().OwnCombinedWindow();
  if (Libs().Play()) Libs().Play()->SetNotifyWnd(own);
  // The recordings started from now on; those still ending report to the
  // chat they were recorded in until it goes (DirectCaptureNoticesToOwnWindow).
  if (CNetCaptureManage* c = Libs().Capture()) c->SetNotifyWnd(own);
}

void ChatMediaPart::DirectCaptureNoticesToOwnWindow() {
  if (CNetCaptureManage* c = Libs().Capture()) c->MoveNotices(view_.MediaWindow(), Libs().OwnCombinedWindow());
}

void ChatMediaPart::SetAllAudioBusy(int busy) {
  if (CMessageViewList* windows = neighbours::ChatHost().WindowList()) windows->SetAllAudioBusy(busy);
  view_.SetAudioBusy(busy);
}

void ChatMediaPart::PlayNextQueuedAudio() {
  Libs().PlayNextQueuedAudio();
}

void ChatMediaPart::RefreshEverywhere(int recordId) {
  ViewMessageRecord r;
  if (GetMediaRecord(recordId, r)) RefreshEverywhere(r);
}

void ChatMediaPart::RefreshEverywhere(const ViewMessageRecord& record) {
  if (CMessageViewList* windows = neighbours::ChatHost().WindowList()) windows->UpdateMediaItemAll(record);
  view_.UpdateMediaItem(record);
}

bool ChatMediaPart::GetMediaRecord(int id, ViewMessageRecord& record) {
  return Store() && Store()->GetMediaRecord(id, record);
}

std::vector<int> ChatMediaPart::FindBySessionMessage(uint32_t session, uint16_t message) {
  std::vector<int> ids;
  if (Store()) Store()->FindBySessionMessage(static_cast<int32_t>(session), message, ids);
  return ids;
}

void ChatMediaPart::SetMatter(int id, const std::string& text) {
  if (Store()) Store()->SetMatter(id, text.c_str());
}
void ChatMediaPart::SetSendFailed(int id, const std::string& text) {
  if (Store()) Store()->SetSendFailed(id, text.c_str());
}
void ChatMediaPart::SetDataSize(int id, uint32_t size) {
  if (Store()) Store()->SetDataSize(id, static_cast<int>(size));
}
void ChatMediaPart::SetFlag(int id, int flag) {
  if (Store()) Store()->SetFlag(id, flag);
}
void ChatMediaPart::SetFileName(int id, const std::string& name) {
  if (Store()) Store()->SetFileName(id, name.c_str());
}

void ChatMediaPart::StoreRecord(ViewMessageRecord& record) {
  CMessageStore* store = Store();
  if (!store) return;
  store->FillNames(record);
  store->AddMediaRecord(record, 1);
}

void ChatMediaPart::AppendToTranscript(const ViewMessageRecord& record) { view_.Transcript().AddMediaItem(record); }

void ChatMediaPart::SendVoiceNotice(const ViewMessageRecord& r, char kind, uint32_t length) {
  const std::string to = r.Receiver.Full();
  Libs().SendExtern(to.c_str(), r.CC.c_str(), r.FromType, kind,
                    Libs().Alloter() ? Libs().Alloter()->GetAudioGateway() : "", r.ServerID, uint32_t(r.SessionID),
                    r.MessageID, r.Key.c_str(), length, "");
}

void ChatMediaPart::SendAttachmentNotice(const ViewMessageRecord& r) {
  const std::string to = r.Receiver.Full();
  Libs().SendExtern(to.c_str(), r.CC.c_str(), r.FromType, 'c',
                    Libs().Alloter() ? Libs().Alloter()->GetContentGateway() : "", r.ServerID, uint32_t(r.SessionID),
                    r.MessageID, r.Key.c_str(), uint32_t(r.DataSize), r.Message.c_str());
}

void ChatMediaPart::SetCaptureTarget(uint32_t session, uint16_t message) {
  CNetCaptureManage* c = Libs().Capture();
  if (!c) return;
  c->SetNotifyWnd(view_.MediaWindow());
  char host[128] = {0};
  int port = 0;
  if (Libs().Alloter()) Libs().Alloter()->GetAudioServerInfo(Libs().Alloter()->GetAudioServer(), host, port);
  c->AddTask(session, message, host, static_cast<uint16_t>(port));
}

int ChatMediaPart::Capture(uint32_t session, uint16_t message, const std::string& key, const std::string& name) {
  return Libs().Capture() ? Libs().Capture()->Capture(session, message, key.c_str(), name.c_str()) : 0;
}
void ChatMediaPart::StopCapture() {
  if (Libs().Capture()) Libs().Capture()->StopCapture();
}
bool ChatMediaPart::TakeCaptureFailure() { return Libs().Capture() && Libs().Capture()->TakeFailure(); }
int ChatMediaPart::GetFrameSize() { return Libs().Capture() ? Libs().Capture()->GetFrameSize() : 0; }
void ChatMediaPart::SetPlayNotifyWnd(HWND wnd) {
  if (Libs().Play()) Libs().Play()->SetNotifyWnd(wnd);
}
int ChatMediaPart::Play(uint32_t session, uint16_t message, const std::string& key, const std::string& name,
                        int serverId) {
  CNetPlayManage* play = Libs().Play();
  if (!play) return 0;
  // Where a missing file is fetched from: the audio server the message was
  // announced on, as its notice named it (a message of an earlier session
  // has no task in this one).
  char host[128] = {0};
  int port = 0;
  if (!name.empty() && Libs().Alloter() && Libs().Alloter()->GetAudioServerInfo(serverId, host, port) && host[0])
    play->AddTask(session, message, host, static_cast<uint16_t>(port), nullptr, name.c_str());
  return play->Play(session, message, key.c_str(), name.c_str());
}
void ChatMediaPart::ClosePlayback() {
  if (Libs().Play()) Libs().Play()->Close();
}
int ChatMediaPart::GetTaskInfo(uintptr_t task, uint32_t* session, uint16_t* message, uint32_t* length,
                               std::string* name) {
  return Libs().Play() ? Libs().Play()->GetTaskInfo(task, session, message, length, name) : 0;
}
