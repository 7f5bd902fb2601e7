// A media host for the window tests: the libraries and answers the test
// sets; what it leaves unset is asked of inner (the program's host, when a
// test only watches one answer of it) or answers as media::IMediaHost's
// default. Registered while it lives.
#pragma once

#include <functional>
#include <string>

#include "app/session/MediaLibraries.h"

namespace testsupport {

// Answers the program's media questions in window tests, with each answer looked for in the same
// order: the test's own pointer or function, then inner, then a neutral value such as null, 0,
// false or an empty string. The constructor registers the object as the current host and the
// destructor takes it off again. The fields may be set or changed at any point in between, since
// they are looked at on each call. MarkCutDownloads has no field of its own and goes to inner
// alone.
class MediaHostDouble : public media::IMediaHost {
 public:
  MediaHostDouble() { media::SetHost(this); }
  ~MediaHostDouble() override {
    // A double that has meanwhile been replaced leaves the newer host in place. The host from
    // before the constructor was not remembered, so it is not put back.
    if (&media::Host() == this) media::SetHost(nullptr);
  }
  MediaHostDouble(const MediaHostDouble&) = delete;
  MediaHostDouble& operator=(const MediaHostDouble&) = delete;

  // Not owned, and it must outlive its use here. It must not be this object: an unset answer would
  // then call itself without end.
  media::IMediaHost* inner = nullptr;
  // Null in these four pointers means "not set", so while inner is given a test cannot use them to
  // force a null answer.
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
  std::function<bool(const std::string& gbkPath)> openPath;

  CAttachmentManage* Attachments() override {
    return attachments ? attachments : inner ? inner->Attachments() : nullptr;
  }
  CNetCaptureManage* Capture() override { return capture ? capture : inner ? inner->Capture() : nullptr; }
  CNetPlayManage* Play() override { return play ? play : inner ? inner->Play() : nullptr; }
  AlloterList* Alloter() override { return alloter ? alloter : inner ? inner->Alloter() : nullptr; }
  int SendExtern(const char* to, const char* cc, int subtype, char kind, const char* gateway, int serverIndex,
                 uint32_t session, uint32_t message, const char* key, uint32_t length, const char* text) override {
    // Once set, the function's result is final: a 0 from it is returned as it is and inner is not
    // asked.
    if (sendExtern) return sendExtern(to, cc, subtype, kind, gateway, serverIndex, session, message, key, length, text);
    return inner ? inner->SendExtern(to, cc, subtype, kind, gateway, serverIndex, session, message, key, length, text)
                 : 0;
  }
  HWND OwnCombinedWindow() override {
    return ownCombinedWindow ? ownCombinedWindow() : inner ? inner->OwnCombinedWindow() : nullptr;
  }
  void PlayNextQueuedAudio() override {
    if (playNextQueuedAudio)
      playNextQueuedAudio();
    else if (inner)
      inner->PlayNextQueuedAudio();
  }
  std::string ReceiveFolder() override {
    return receiveFolder ? receiveFolder() : inner ? inner->ReceiveFolder() : std::string();
  }
  std::string ChooseFile() override { return chooseFile ? chooseFile() : inner ? inner->ChooseFile() : std::string(); }
  std::string ChooseSavePath(const std::string& defaultName) override {
    return chooseSavePath ? chooseSavePath(defaultName) : inner ? inner->ChooseSavePath(defaultName) : std::string();
  }
  bool OpenPath(const std::string& gbkPath) override {
    // The && binds tighter than the conditional, so without a function and without inner the
    // answer is false.
    return openPath ? openPath(gbkPath) : inner && inner->OpenPath(gbkPath);
  }
  void MarkCutDownloads() override {
    if (inner) inner->MarkCutDownloads();
  }
};

}  // namespace testsupport
