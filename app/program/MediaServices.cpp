#include "app/program/MediaServices.h"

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

struct SessionMedia {
  CAttachmentManage attachments;
  media::ContentTransfers transfers{attachments};
  CNetCaptureManage capture;
  CNetPlayManage play;
};

std::unique_ptr<SessionMedia>& Current() {
  static std::unique_ptr<SessionMedia> media;
  return media;
}

// The desktop's choosers (GBK paths; "" when cancelled).
std::string ChooseAttachment() {
  FileDialogRequest r;
  r.filter =
      "所有文件 (*.*)|*.*|文本文件 (*.txt;*.ini)|*.txt;*.ini|图片类型 (*.bmp;*.jpg;*.gif)|*.bmp;*.jpg;*.gif|"
      "流媒体文件 (*.mp3;*.avi;*.dat;*.wav;*.3gp)|*.mp3;*.avi;*.dat;*.wav;*.3gp||";
  r.flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST;
  std::vector<std::string> paths;
  return ShowFileDialog(r, paths) && !paths.empty() ? paths.front() : std::string();
}

std::string ChooseSavePath(const std::string& defaultName) {
  FileDialogRequest r;
  r.save = true;
  r.filter = "All Files (*.*)|*.*||";
  // The chooser opens in the receive folder, made when it is missing as a
  // download into it makes it; a folder stored by the Windows build names
  // nothing here and gives way to the default one.
  std::string folder = g_user_record.FileSavePath;
  if (folder.empty() || settings::IsWindowsDrivePath(folder)) folder = DefaultFileSavePath(DocumentsFolder());
  std::error_code ec;
  std::filesystem::create_directories(NativePath(folder), ec);
  r.initialDir = folder;
  r.initialFile = defaultName;
  r.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  std::vector<std::string> paths;
  return ShowFileDialog(r, paths) && !paths.empty() ? paths.front() : std::string();
}

}  // namespace

void StartMediaLibraries(Session* owner, const std::string& user) {
  StopMediaLibraries();
  AlloterList* alloter = g_xmpp_client.GetAlloter();
  if (!alloter || user.empty()) return;
  auto m = std::make_unique<SessionMedia>();
  const uint32_t session = uint32_t(alloter->GetSessionID());
  for (CNetVoiceManage* voice : {static_cast<CNetVoiceManage*>(&m->capture), static_cast<CNetVoiceManage*>(&m->play)}) {
    voice->Startup(user.c_str(), nullptr);
    voice->SetFileDir(g_data_folder.c_str());
    voice->SetSession(session, alloter->GetAudioServer());
  }
  // The connection mode the login form chose.
  ProgramConnectionModeSink().ApplyTo(m->attachments, m->capture, m->play);
  media::MediaLibraries& l = media::Libraries();
  l = media::MediaLibraries();
  l.attachments = &m->attachments;
  l.capture = &m->capture;
  l.play = &m->play;
  l.alloter = alloter;
  l.sendExtern = [](const char* to, const char* cc, int subtype, char kind, const char* gateway, int serverIndex,
                    uint32_t sessionId, uint32_t message, const char* key, uint32_t length, const char* text) {
    return g_xmpp_client.SendExtern(nullptr, to, cc, subtype, kind, gateway, serverIndex, sessionId, message, key,
                                    length, text);
  };
  l.ownCombinedWindow = [owner]() -> HWND { return owner ? owner->OwnAudioWindowHandle() : nullptr; };
  l.playNextQueuedAudio = [owner] {
    if (owner) owner->PlayNextQueuedAudio();
  };
  l.receiveFolder = [] { return g_user_record.FileSavePath; };
  l.chooseFile = [] { return ChooseAttachment(); };
  l.chooseSavePath = [](const std::string& defaultName) { return ChooseSavePath(defaultName); };
  SetAttachmentTransfers(&m->transfers);
  Current() = std::move(m);
  // The sound module opens with the first sound (SoundModule.h), not here.
}

void StopMediaLibraries() {
  SetAttachmentTransfers(nullptr);
  media::Libraries() = media::MediaLibraries();
  media::ForgetTransferPlaces();
  if (auto& m = Current()) {
    m->attachments.RemoveAll();
    m->capture.StopCapture();
    m->play.Close();
    m.reset();
  }
}

}  // namespace shell
