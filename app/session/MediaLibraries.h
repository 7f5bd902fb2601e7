// What the message views use for attachments and voice: the session's
// attachment manager, voice capture and playback, the allocation's servers
// and ids, the notices that announce a transfer, the own window that hears
// the voice library, the receive folder, the file choosers and the
// desktop's opening of received files. The program implements it for each
// logged-in session (app/program/MediaServices.cpp) and registers it while
// the session's media run; tests register their own. Every answer has a default that stands for "nothing": no library,
// nothing sent, nothing chosen. UI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/ui/WinTypes.h"
#include "platform/Types.h"

class AlloterList;
class CAttachmentManage;
class CNetCaptureManage;
class CNetPlayManage;

namespace media {

class IMediaHost {
 public:
  virtual ~IMediaHost() = default;

  // The libraries: the chat family's attachments, voice capture and
  // playback, and the allocation (session, message ids, keys, servers).
  virtual CAttachmentManage* Attachments() { return nullptr; }
  virtual CNetCaptureManage* Capture() { return nullptr; }
  virtual CNetPlayManage* Play() { return nullptr; }
  virtual AlloterList* Alloter() { return nullptr; }
  // The 'a', 'e' and 'c' notices (the XMPP client's SendExtern); 1 sent.
  virtual int SendExtern(const char* to, const char* cc, int subtype, char kind, const char* gateway,
                         int serverIndex, uint32_t session, uint32_t message, const char* key, uint32_t length,
                         const char* text) {
    (void)to, (void)cc, (void)subtype, (void)kind, (void)gateway, (void)serverIndex, (void)session,
        (void)message, (void)key, (void)length, (void)text;
    return 0;
  }
  // The own combined window's view window, made when missing.
  virtual HWND OwnCombinedWindow() { return nullptr; }
  virtual void PlayNextQueuedAudio() {}
  // The folder received attachments go to (the user's FileSavePath).
  virtual std::string ReceiveFolder() { return std::string(); }
  // The file chooser (one file, GBK path; "" cancelled) and the save
  // dialog.
  virtual std::string ChooseFile() { return std::string(); }
  virtual std::string ChooseSavePath(const std::string& defaultName) {
    (void)defaultName;
    return std::string();
  }
  // Opens a received file or its folder (GBK path) with the desktop; false
  // when nothing could open it.
  virtual bool OpenPath(const std::string& gbkPath) {
    (void)gbkPath;
    return false;
  }
  // The session ends: each download still under way is cut with it, and
  // its record marked as a failed transfer's is (the libraries stop
  // afterwards). Called while the session's records can still be written.
  virtual void MarkCutDownloads() {}
};

// The registered host (null unregisters), or one that answers the
// defaults.
void SetHost(IMediaHost* host);
IMediaHost& Host();

}  // namespace media
