// The contact-photo service: photos of contacts in 16, 48 and 96 pixels,
// kept in the photo cache and downloaded from the location service's photo
// address through an attachment manager of its own, at most six at a time
// and at most three tries each.
//
// Threads: requests and reads come from the UI thread; download notices
// from the attachment library's threads; StartDownloads from either. One
// lock guards the queue, the active count and the cache (index.dat is
// written under it). WM_PHOTO_READY is posted, never sent, to the windows
// that asked. The destructor stops and joins the library's transfers before
// the cache goes.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/session/PhotoCache.h"
#include "outside/content/Content.h"
#include "platform/Window.h"

class CNevaroClient;

constexpr UINT WM_PHOTO_READY = WM_USER + 203;

// What the service needs of the location client. Called with no lock of the
// service held.
class PhotoSource {
 public:
  virtual ~PhotoSource() = default;
  // The location client is logged in (its state is 2).
  virtual bool IsOnline() = 0;
  virtual std::string PhotoUrl() = 0;
  virtual std::string SessionKey() = 0;
};

// The location client as a photo source.
class NevaroPhotoSource : public PhotoSource {
 public:
  explicit NevaroPhotoSource(CNevaroClient* client) : m_client(client) {}
  bool IsOnline() override;
  std::string PhotoUrl() override;
  std::string SessionKey() override;

 private:
  CNevaroClient* m_client;
};

class CPictureManage : public DownFileResponser {
 public:
  static constexpr int kMaxActive = 6;
  static constexpr int kMaxTries = 3;

  // folder: the base of the cache folder (the data folder; empty: the
  // program's folder). The source is not owned and outlives the service.
  // Loads index.dat and asks again for every unfinished photo.
  CPictureManage(const std::string& folder, PhotoSource* source);
  ~CPictureManage();
  CPictureManage(const CPictureManage&) = delete;
  CPictureManage& operator=(const CPictureManage&) = delete;

  // Photos are named by the user part of the JID: a full JID text is cut
  // at its '@'.
  // The cached length of the photo of that version (0 while unknown); -1
  // when nothing is cached for it, after asking for it. A window given gets
  // WM_PHOTO_READY when a photo it waits for arrives.
  int GetPicture(const std::string& jid, int size, int version, HWND window = nullptr);
  int GetPictureByName(const std::string& name, HWND window = nullptr);
  int ReadPicture(const std::string& jid, int size, char* buffer, int capacity);
  int ReadPictureByName(const std::string& name, char* buffer, int capacity);
  // Queues a download when the cached photo is older or missing.
  void RequestPicture(const std::string& jid, int size, int version, HWND window);
  // Named pictures are queued but never downloaded.
  void RequestByName(const std::string& name, HWND window);
  // Starts queued downloads up to the limit when the location client is
  // online.
  void StartDownloads();
  void RemoveRequest(int taskId);

  // From the library's threads.
  void OnDownFileNotify(unsigned code, void* data) override;

  // Queue look-ups (tests and diagnostics).
  int GetTries(int taskId);
  int GetRequestState(int taskId);
  bool IsQueued(const std::string& jid, int size);
  int ActiveCount();
  int QueueLength();
  // The cache as it stands (a copy taken under the lock).
  std::vector<PhotoCacheEntry> CacheEntries();
  std::string CacheFolder() const { return m_cache.Folder(); }

  // Tests: the attachment manager's time-out.
  void SetTransferTimeout(uint32_t ms) { m_attachments->SetTimeout(ms); }

 private:
  struct Request {
    int taskId = 0;
    std::vector<HWND> windows;
    int tries = 0;
    int state = kPhotoNew;
    int kind = kPhotoKindContact;
    std::string text;
    int size = 0;
    int version = 0;
  };

  // Under m_mu.
  bool RequestLocked(const std::string& jid, int size, int version, HWND window);
  Request* FindLocked(int taskId);
  bool IsQueuedLocked(const std::string& jid, int size) const;
  void Finish(int taskId, bool ok);
  void StartCheck();

  PhotoSource* m_source;
  std::mutex m_mu;
  std::vector<Request> m_queue;
  PhotoCache m_cache;
  int m_nextId = 100;
  int m_active = 0;
  bool m_closing = false;
  // Last: destroyed first, so its transfers end before the cache goes.
  std::unique_ptr<CAttachmentManage> m_attachments;
};

class CDC;
struct RECT;
// Draws the cached photo of the user (size 16, 48 or 96, the version the
// roster or the own record names) into box through an image holder; false
// when the service is absent, the photo is not cached or cannot be read, so
// the caller draws the avatar instead. A window given gets WM_PHOTO_READY
// when the photo arrives later.
bool DrawCachedPhoto(CDC* dc, const std::string& user, int size, int version, const RECT& box,
                     HWND window = nullptr);
