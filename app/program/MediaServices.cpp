/*
 * Runs the attachment and voice libraries of one logged-in session and gives the chat windows
 * access to them. A single object owns the libraries and answers the views' requests, passing some
 * on to the session, the XMPP client or the desktop's file choosers. Starting builds and
 * configures that object before publishing raw pointers to it; stopping withdraws the pointers
 * before shutting the libraries down and deleting it. The session passed as owner must therefore
 * outlive the started libraries.
 */
#include "app/program/MediaServices.h"

#include <QDesktopServices>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "app/chat/AttachmentTransfers.h"
#include "app/chat/media/AttachmentNotices.h"
#include "app/chat/media/ContentTransfers.h"
#include "app/contacts/settings/MediaSettings.h"
#include "app/session/MediaLibraries.h"
#include "app/session/Globals.h"
#include "app/shell/LoginWnd.h"
#include "app/session/Session.h"
#include "app/store/Records.h"
#include "app/store/StorePaths.h"
#include "app/ui/Services.h"
#include "core/AlloterList.h"
#include "outside/content/Content.h"
#include "outside/vuzozadu/Vuzozadu.h"

namespace shell {
namespace {

// The desktop's choosers (GBK paths; "" when cancelled).
std::string ChooseAttachment() {
  FileDialogRequest r;
  // The filter alternates a label with its patterns, separated by bars; patterns of one entry are
  // separated by semicolons, and a double bar ends the list.
  r.filter =
      "所有文件 (*.*)|*.*|文本文件 (*.txt;*.ini)|*.txt;*.ini|图片类型 (*.bmp;*.jpg;*.gif)|*.bmp;*.jpg;*.gif|"
      "流媒体文件 (*.mp3;*.avi;*.dat;*.wav;*.3gp)|*.mp3;*.avi;*.dat;*.wav;*.3gp||";
  r.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  std::vector<std::string> paths;
  // A confirmed dialog without a path counts as cancelled too, so front is never called on an
  // empty list.
  return ShowFileDialog(r, paths) && !paths.empty() ? paths.front() : std::string();
}

std::string ChooseSaveFile(const std::string& defaultName) {
  FileDialogRequest r;
  r.save = true;
  r.filter = media::SaveFilterFor(defaultName);
  // The chooser opens in the receive folder, made when it is missing as a
  // download into it makes it; a folder stored by the Windows build names
  // nothing here and gives way to the default one.
  std::string folder = g_user_record.FileSavePath;
  if (folder.empty() || settings::IsWindowsDrivePath(folder)) folder = DefaultFileSavePath(DocumentsFolder());
  std::error_code ec;
  // The error code overload does not throw, and its result is ignored: the chooser opens even when
  // the folder could not be made.
  std::filesystem::create_directories(NativePath(folder), ec);
  r.initialDir = folder;
  r.initialFile = defaultName;
  r.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  std::vector<std::string> paths;
  return ShowFileDialog(r, paths) && !paths.empty() ? paths.front() : std::string();
}

// The media of one logged-in session, as the message views ask for them.
class SessionMedia final : public media::IMediaHost {
 public:
  SessionMedia(Session* owner, AlloterList* alloter) : owner_(owner), alloter_(alloter) {}

  CAttachmentManage attachments;
  // Holds a reference to attachments, so it must stay declared after it: members are built in this
  // order and destroyed in reverse.
  media::ContentTransfers transfers{attachments};
  CNetCaptureManage capture;
  CNetPlayManage play;

  CAttachmentManage* Attachments() override { return &attachments; }
  CNetCaptureManage* Capture() override { return &capture; }
  CNetPlayManage* Play() override { return &play; }
  AlloterList* Alloter() override { return alloter_; }
  int SendExtern(const char* to, const char* cc, int subtype, char kind, const char* gateway, int serverIndex,
                 uint32_t sessionId, uint32_t message, const char* key, uint32_t length, const char* text) override {
    return g_xmpp_client.SendExtern(nullptr, to, cc, subtype, kind, gateway, serverIndex, sessionId, message, key,
                                    length, text);
  }
  HWND OwnCombinedWindow() override { return owner_ ? owner_->OwnAudioWindowHandle() : nullptr; }
  void PlayNextQueuedAudio() override {
    if (owner_) owner_->PlayNextQueuedAudio();
  }
  std::string ReceiveFolder() override { return g_user_record.FileSavePath; }
  std::string ChooseFile() override { return ChooseAttachment(); }
  std::string ChooseSavePath(const std::string& defaultName) override { return ChooseSaveFile(defaultName); }
  bool OpenPath(const std::string& gbkPath) override {
    // The stored path is GBK; it is converted to the desktop's encoding first, and fromLocalFile
    // then escapes characters such as # or % that would otherwise be read as parts of a URL.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(NativePath(gbkPath))));
  }
  void MarkCutDownloads() override {
    if (owner_) media::MarkCutDownloads(attachments, owner_->MessageStore());
  }

 private:
  Session* owner_;
  AlloterList* alloter_;
};

std::unique_ptr<SessionMedia>& Current() {
  static std::unique_ptr<SessionMedia> media;
  return media;
}

}  // namespace

void StartMediaLibraries(Session* owner, const std::string& user) {
  // A second login without a log-off would leave the old session's libraries published, so they
  // are stopped first. They also stay stopped when the checks below return early.
  StopMediaLibraries();
  AlloterList* alloter = g_xmpp_client.GetAlloter();
  if (!alloter || user.empty()) return;
  auto m = std::make_unique<SessionMedia>(owner, alloter);
  const uint32_t session = uint32_t(alloter->GetSessionID());
  // Recording and playback share a base class, so one loop gives both the same user, folder,
  // session and audio server.
  for (CNetVoiceManage* voice : {static_cast<CNetVoiceManage*>(&m->capture), static_cast<CNetVoiceManage*>(&m->play)}) {
    voice->Startup(user.c_str(), nullptr);
    voice->SetFileDir(GetDataFolder().c_str());
    voice->SetSession(session, alloter->GetAudioServer());
  }
  // The connection mode the login form chose.
  ProgramConnectionModeSink().ApplyTo(m->attachments, m->capture, m->play);
  media::SetHost(m.get());
  SetAttachmentTransfers(&m->transfers);
  // Moving the pointer does not move the object, so the addresses published just above stay valid.
  Current() = std::move(m);
  // The sound module opens with the first sound (SoundModule.h), not here.
}

void StopMediaLibraries() {
  // The chat windows lose their access first, so no view can reach the object while it is being
  // taken down. With nothing started, only these resets happen.
  SetAttachmentTransfers(nullptr);
  media::SetHost(nullptr);
  media::ForgetTransferPlaces();
  if (auto& m = Current()) {
    m->attachments.RemoveAll();
    m->capture.StopCapture();
    m->play.Close();
    m.reset();
  }
}

}  // namespace shell
