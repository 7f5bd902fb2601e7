// A media host for the window tests: the libraries and answers the test
// sets; what it leaves unset answers as media::IMediaHost's default.
// Registered while it lives.
#pragma once

#include <functional>
#include <string>

#include "app/session/MediaLibraries.h"

namespace testsupport {

class MediaHostDouble : public media::IMediaHost {
 public:
  MediaHostDouble() { media::SetHost(this); }
  ~MediaHostDouble() override {
    if (&media::Host() == this) media::SetHost(nullptr);
  }
  MediaHostDouble(const MediaHostDouble&) = delete;
  MediaHostDouble& operator=(const MediaHostDouble&) = delete;

  CAttachmentManage* attachments = nullptr;
  CNetCaptureManage* capture = nullptr;
  CNetPlayManage* play = nullptr;
  AlloterList* alloter = nullptr;
  std::function<int(const char* to, const char* cc, int subtype, char kind, const char* gateway, int serverIndex,
                    uint32_t session, uint32_t message, const char* key, uint32_t length, const char* text)>
      sendExtern;
  std::function<HWND()> ownCombinedWindow;
  std::function<void()> playNextQueuedAudio;
  std::function<std::string()> receiveFolder;
  std::function<std::string()> chooseFile;
  std::function<std::string(const std::string& defaultName)> chooseSavePath;

  CAttachmentManage* Attachments() override { return attachments; }
  CNetCaptureManage* Capture() override { return capture; }
  CNetPlayManage* Play() override { return play; }
  AlloterList* Alloter() override { return alloter; }
  int SendExtern(const char* to, const char* cc, int subtype, char kind, const char* gateway, int serverIndex,
                 uint32_t session, uint32_t message, const char* key, uint32_t length, const char* text) override {
    return sendExtern ? sendExtern(to, cc, subtype, kind, gateway, serverIndex, session, message, key, length, text)
                      : 0;
  }
  HWND OwnCombinedWindow() override { return ownCombinedWindow ? ownCombinedWindow() : nullptr; }
  void PlayNextQueuedAudio() override {
    if (playNextQueuedAudio) playNextQueuedAudio();
  }
  std::string ReceiveFolder() override { return receiveFolder ? receiveFolder() : std::string(); }
  std::string ChooseFile() override { return chooseFile ? chooseFile() : std::string(); }
  std::string ChooseSavePath(const std::string& defaultName) override {
    return chooseSavePath ? chooseSavePath(defaultName) : std::string();
  }
};

}  // namespace testsupport
