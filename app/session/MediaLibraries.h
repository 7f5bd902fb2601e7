// The libraries and main-window services the message views use for
// attachments and voice. The main window fills them at start-up; tests
// fill them with their own managers. Unset members make the matching
// actions do nothing. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "app/ui/WinTypes.h"
#include "platform/Types.h"

class AlloterList;
class CAttachmentManage;
class CNetCaptureManage;
class CNetPlayManage;

namespace media {

struct MediaLibraries {
  CAttachmentManage* attachments = nullptr;  // chat family
  CNetCaptureManage* capture = nullptr;
  CNetPlayManage* play = nullptr;
  AlloterList* alloter = nullptr;  // session, message ids, keys, servers
  // The 'a', 'e' and 'c' notices (the XMPP client's SendExtern); 1 sent.
  std::function<int(const char* to, const char* cc, int subtype, char kind, const char* gateway,
                    int serverIndex, uint32_t session, uint32_t message, const char* key,
                    uint32_t length, const char* text)>
      sendExtern;
  // The own combined window's view window, created when missing.
  std::function<HWND()> ownCombinedWindow;
  std::function<void()> playNextQueuedAudio;
  // The folder received attachments go to (the user's FileSavePath).
  std::function<std::string()> receiveFolder;
  // The file chooser (one file, GBK path; "" cancelled) and the save dialog.
  std::function<std::string()> chooseFile;
  std::function<std::string(const std::string& defaultName)> chooseSavePath;
  // Opens a file or folder with the desktop (unset: the desktop's handler);
  // false when nothing could open it.
  std::function<bool(const std::string& gbkPath)> openPath;
};

MediaLibraries& Libraries();

}  // namespace media
