/*
 * Queues photo downloads and keeps the photo cache in step with them. A request adds a queue entry
 * and, for a contact photo, a cache entry under the same task id. StartCheck and StartDownloads
 * hand waiting requests to the attachment manager, whose notices arrive in OnDownFileNotify.
 * Finish then records the outcome and frees the slot, and StartCheck fills it again. The mutex
 * m_mu is not recursive: the Locked helpers expect it held, while StartCheck, StartDownloads and
 * Finish take it themselves and must be called without it.
 */
#include "app/session/PictureManage.h"

#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cstdio>

#include "app/session/ChatHost.h"
#include "app/store/StorePaths.h"
#include "app/ui/ImageList.h"
#include "core/Text.h"
#include "nevaro/NevaroClient.h"


bool NevaroPhotoSource::IsOnline() { return m_client && m_client->GetNevaroState() == 2; }
// Without a client the address is empty, which makes StartDownloads stop before it touches the
// queue.
std::string NevaroPhotoSource::PhotoUrl() { return m_client ? m_client->GetPhotoUrl() : ""; }
std::string NevaroPhotoSource::SessionKey() { return m_client ? m_client->SessionID() : ""; }

namespace {

// Photos are named by the user part of the JID, whatever a caller passes.
std::string UserPart(const std::string& jid) {
  // Queue look-ups compare this text exactly, so each public contact call has to cut it first;
  // "ann@host/pc" and "ann" then name one photo.
  const size_t at = jid.find('@');
  return at == std::string::npos ? jid : jid.substr(0, at);
}

// A downloaded photo must be a picture Qt can read.
bool IsPicture(const std::string& gbkPath) {
  // canRead is a quick test of the format and does not decode the whole picture.
  QImageReader reader(QString::fromStdString(NativePath(gbkPath)));
  return reader.canRead();
}

}  // namespace

CPictureManage::CPictureManage(const std::string& folder, PhotoSource* source)
    : m_source(source), m_cache(folder), m_attachments(std::make_unique<CAttachmentManage>()) {
  m_attachments->SetResponser(this);
  m_attachments->SetAttachType(eAttachPicture);
  std::vector<PhotoCacheEntry> unfinished;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    m_cache.LoadIndex();
    // Copied out first because the requests below take m_mu themselves and change the cache whose
    // entries this loop walks.
    for (const auto& e : m_cache.Entries())
      if (e.state != kPhotoDone) unfinished.push_back(e);
  }
  for (const auto& e : unfinished) {
    if (e.kind != kPhotoKindContact) {
      RequestByName(e.key, nullptr);
      continue;
    }
    // For "JID=ann&DIM=48&nPickey=7", d is 7 and v is 14, so the pieces are "ann", "48" and, from
    // offset 23, "7". A key of another shape is skipped.
    const size_t j = e.key.find("JID="), d = e.key.find("&DIM="), v = e.key.find("&nPickey=");
    if (j != 0 || d == std::string::npos || v == std::string::npos || v < d) continue;
    const std::string jid = e.key.substr(4, d - 4);
    const int size = std::atoi(e.key.substr(d + 5, v - d - 5).c_str());
    const int version = std::atoi(e.key.c_str() + v + 9);
    RequestPicture(jid, size, version, nullptr);
  }
}

CPictureManage::~CPictureManage() {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    // Keeps a late notice from starting another transfer through StartDownloads. The lock must be
    // released before the join below, since a notice under way needs it to finish.
    m_closing = true;
  }
  // Stops and joins the transfers; a notice under way finishes first.
  m_attachments.reset();
  std::lock_guard<std::mutex> lock(m_mu);
  m_cache.SaveIndex();
  m_queue.clear();
}

// The pointer leads into m_queue, so it holds only under the lock and until the queue next grows
// or shrinks.
CPictureManage::Request* CPictureManage::FindLocked(int taskId) {
  for (auto& r : m_queue)
    if (r.taskId == taskId) return &r;
  return nullptr;
}

// Neither version nor state is compared: Finish leaves done and failed requests in the queue, and
// they count here too.
bool CPictureManage::IsQueuedLocked(const std::string& jid, int size) const {
  for (const auto& r : m_queue)
    if (r.kind == kPhotoKindContact && r.text == jid && r.size == size) return true;
  return false;
}

bool CPictureManage::RequestLocked(const std::string& jid, int size, int version, HWND window) {
  if (version <= 0) return false;
  const int cached = m_cache.GetPicKey(jid, size);
  // A newer version always queues: cached 3, wanted 4. For the same or an older version a download
  // is queued only if no request for this user and size remains and no finished length is known,
  // so a photo out of tries is not queued afresh.
  bool queue = cached < version;
  if (!queue) queue = !IsQueuedLocked(jid, size) && m_cache.GetLength(jid, size, version) <= 0;
  if (!queue) {
    // Already on its way: the window waits for the same download.
    if (window) {
      for (auto& r : m_queue) {
        if (r.kind == kPhotoKindContact && r.text == jid && r.size == size &&
            r.state != kPhotoDone && r.tries < kMaxTries &&
            std::find(r.windows.begin(), r.windows.end(), window) == r.windows.end()) {
          r.windows.push_back(window);
        }
      }
    }
    return false;
  }
  Request r;
  // The id ties the queue entry to its cache entry; Finish updates both by it.
  r.taskId = ++m_nextId;
  if (window) r.windows.push_back(window);
  r.text = jid;
  r.size = size;
  r.version = version;
  m_cache.AddPicture(r.taskId, jid, size, version);
  if (m_cache.PhotoFileName(jid, size).empty()) {
    // No safe file name for this JID text: a failed entry, never fetched.
    r.tries = kMaxTries;
    r.state = kPhotoFailed;
    m_cache.SetState(r.taskId, kPhotoFailed);
  }
  m_queue.push_back(std::move(r));
  return true;
}

void CPictureManage::RequestPicture(const std::string& jidText, int size, int version, HWND window) {
  const std::string jid = UserPart(jidText);
  {
    std::lock_guard<std::mutex> lock(m_mu);
    RequestLocked(jid, size, version, window);
  }
  StartCheck();
}

void CPictureManage::RequestByName(const std::string& name, HWND window) {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    Request r;
    r.taskId = ++m_nextId;
    if (window) r.windows.push_back(window);
    r.kind = kPhotoKindNamed;
    r.text = name;
    m_queue.push_back(std::move(r));
  }
  StartCheck();
}

int CPictureManage::GetPicture(const std::string& jidText, int size, int version, HWND window) {
  const std::string jid = UserPart(jidText);
  int length;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    length = m_cache.GetLength(jid, size, version);
    if (length > 0) return length;
    // Length 0 means an entry exists but is unfinished, so asking again only serves to add a
    // window to the waiting ones. The length returned below is the one read before the request.
    if (length < 0 || window) RequestLocked(jid, size, version, window);
  }
  StartCheck();
  return length;
}

int CPictureManage::GetPictureByName(const std::string& name, HWND window) {
  {
    std::lock_guard<std::mutex> lock(m_mu);
    const int length = m_cache.GetLengthByName(name);
    // Zero counts as known here; only a name without a cache entry is requested.
    if (length >= 0) return length;
  }
  RequestByName(name, window);
  return -1;
}

int CPictureManage::ReadPicture(const std::string& jid, int size, char* buffer, int capacity) {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_cache.Read(UserPart(jid), size, buffer, capacity);
}

int CPictureManage::ReadPictureByName(const std::string& name, char* buffer, int capacity) {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_cache.ReadByName(name, buffer, capacity);
}

void CPictureManage::StartCheck() {
  if (!m_source || !m_source->IsOnline()) return;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    // An early way out that saves asking for the address and key. StartDownloads checks the limit
    // again, as the count may change between the two locks.
    if (m_active >= kMaxActive) return;
  }
  StartDownloads();
}

void CPictureManage::StartDownloads() {
  if (!m_source) return;
  // Asked before the lock: the location client answers under its own.
  const std::string url = m_source->PhotoUrl();
  const std::string key = m_source->SessionKey();
  std::lock_guard<std::mutex> lock(m_mu);
  if (m_closing || url.empty()) return;
  for (auto& r : m_queue) {
    if (m_active >= kMaxActive) break;
    // A failed request with tries left passes this test, so this is also where retries start.
    if (r.tries >= kMaxTries || r.state == kPhotoLoading || r.state == kPhotoDone ||
        r.kind != kPhotoKindContact) {
      continue;
    }
    const std::string file = m_cache.PhotoFileName(r.text, r.size);
    if (file.empty()) continue;
    // The library knows a task by 16 bits only: id 65637 becomes 101. OnDownFileNotify compares
    // the same low bits.
    const uint16_t task = static_cast<uint16_t>(r.taskId & 0xFFFF);
    const std::string address = url + "?JID=" + UrlEncode(r.text) + "&DIM=" +
                                std::to_string(r.size) + "&MURSID=" + UrlEncode(key);
    // A refused task keeps its state and its tries, and is looked at again on the next pass.
    if (!m_attachments->AddTask(task, address.c_str(), 0)) continue;
    r.state = kPhotoLoading;
    ++m_active;
    if (!m_attachments->DownloadPicture(task, file.c_str())) {
      // Undoes the two steps above, so a transfer that never began costs no try and holds no slot.
      r.state = kPhotoNew;
      --m_active;
    }
  }
}

void CPictureManage::OnDownFileNotify(unsigned code, void* data) {
  if (!data) return;
  const uint16_t task = *static_cast<const uint16_t*>(data);
  int taskId = 0;
  {
    std::lock_guard<std::mutex> lock(m_mu);
    for (const auto& r : m_queue) {
      // Requiring the loading state keeps finished or waiting requests with the same low 16 bits
      // from taking the notice.
      if ((r.taskId & 0xFFFF) == task && r.state == kPhotoLoading) taskId = r.taskId;
    }
    if (!taskId) return;
    switch (code) {
      case OP_ATTACHMENT_BEGIN:
        m_cache.SetState(taskId, kPhotoLoading);
        return;
      case OP_ATTACHMENT_FILE_NAME:
        m_cache.SetFileName(taskId, m_attachments->GetAttachmentFileName(task));
        m_cache.SetLength(taskId, static_cast<int>(m_attachments->GetAttachmentTransmitTotalLen(task)));
        return;
      case OP_ATTACHMENT_END:
      case OP_ATTACHMENT_ERROR:
        // Both endings leave the locked block, because Finish locks again and the picture check
        // should not hold up the UI thread's reads.
        break;
      default:
        return;
    }
  }
  bool ok = code == OP_ATTACHMENT_END;
  if (ok) {
    std::string file;
    {
      std::lock_guard<std::mutex> lock(m_mu);
      for (const auto& e : m_cache.Entries())
        if (e.taskId == taskId) file = e.fileName;
    }
    if (file.empty() || !IsPicture(file)) {
      // A transfer can end well yet bring something other than a picture; it then counts as a
      // failed try and its file is removed.
      ok = false;
      if (!file.empty()) std::remove(NativePath(file).c_str());
    }
  }
  Finish(taskId, ok);
  StartCheck();
}

void CPictureManage::Finish(int taskId, bool ok) {
  std::lock_guard<std::mutex> lock(m_mu);
  // May be null when RemoveRequest ran after the notice was matched; the cache entry and the
  // active count are still brought up to date.
  Request* r = FindLocked(taskId);
  if (ok) {
    m_cache.SetState(taskId, kPhotoDone);
    if (r) {
      for (HWND w : r->windows)
        if (IsWindow(w)) PostMessage(w, WM_PHOTO_READY, 0, 0);
      r->windows.clear();
      r->state = kPhotoDone;
    }
  } else {
    // Comes before the state, since setting the failed state writes index.dat and the zero length
    // should be in it.
    m_cache.SetLength(taskId, 0);
    m_cache.SetState(taskId, kPhotoFailed);
    if (r && r->tries <= kMaxTries) {
      // Tries go 1, 2, 3 and stay there; at 3 StartDownloads passes the request over. The windows
      // are kept, so a later successful try still reaches them.
      r->tries = std::min(r->tries + 1, kMaxTries);
      r->state = kPhotoFailed;
    }
  }
  if (m_active > 0) --m_active;
}

void CPictureManage::RemoveRequest(int taskId) {
  std::lock_guard<std::mutex> lock(m_mu);
  m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                               [&](const Request& r) { return r.taskId == taskId; }),
                m_queue.end());
}

int CPictureManage::GetTries(int taskId) {
  std::lock_guard<std::mutex> lock(m_mu);
  Request* r = FindLocked(taskId);
  // -1 marks an unknown id, as 0 is the answer for a request that has not failed yet.
  return r ? r->tries : -1;
}

int CPictureManage::GetRequestState(int taskId) {
  std::lock_guard<std::mutex> lock(m_mu);
  Request* r = FindLocked(taskId);
  return r ? r->state : -1;
}

bool CPictureManage::IsQueued(const std::string& jid, int size) {
  std::lock_guard<std::mutex> lock(m_mu);
  return IsQueuedLocked(jid, size);
}

int CPictureManage::ActiveCount() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_active;
}

int CPictureManage::QueueLength() {
  std::lock_guard<std::mutex> lock(m_mu);
  // Counts finished and given-up requests as well, not just waiting ones.
  return static_cast<int>(m_queue.size());
}

std::vector<PhotoCacheEntry> CPictureManage::CacheEntries() {
  std::lock_guard<std::mutex> lock(m_mu);
  return m_cache.Entries();
}

bool DrawCachedPhoto(CDC* dc, const std::string& user, int size, int version, const RECT& box, HWND window) {
  CPictureManage* photos = neighbours::ChatHost().Photos();
  if (!dc || !photos || user.empty() || version < 1) return false;
  // Also asks for a missing photo, so a failed draw can start the download; both 0 and -1 mean
  // there is nothing to draw yet.
  const int length = photos->GetPicture(user, size, version, window);
  if (length < 1) return false;
  // One zero byte more than the photo: for a length of 2000 the read may fill 2001 bytes, while
  // the image loader is given 2000.
  std::vector<char> bytes(size_t(length) + 1, 0);
  if (!photos->ReadPicture(user, size, bytes.data(), int(bytes.size()))) return false;
  CImageHolder photo;
  if (!photo.LoadFromMemory(bytes.data(), size_t(length))) return false;
  CRect r(box);
  return photo.Draw(dc, &r) != 0;
}
