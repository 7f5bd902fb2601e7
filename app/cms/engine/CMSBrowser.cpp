/*
 * Keeps the visited addresses in a doubly linked list and takes a page from an address to a
 * finished display. An address is answered by a stored copy or by a request sent through the
 * watcher, and both kinds of bytes go through the same decoder, which reaches back through
 * NewDocument and SaveImage. PrepareReply has to come before a reply's bytes, because it arms the
 * decoder and empties the state left by the reply before. A whole page then passes through
 * FinishPage, CollectImages, LayOutFinishedPage and RunTail; when the navigator yields, m_tail
 * holds what is left and ContinueLayout picks it up.
 */
#include "app/cms/engine/CMSBrowser.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

#include "app/cms/engine/CMSItems.h"
#include "app/cms/engine/CMSRequest.h"

namespace {

// Room reserved up front for a reply of announced length; a longer reply
// still grows the buffer as it arrives.
constexpr uint32_t kMaxReserve = 16u << 20;

}  // namespace

// ---- CCMSHistory --------------------------------------------------------

CCMSHistory::~CCMSHistory() { Clear(); }

void CCMSHistory::Clear() {
  Entry* e = m_oldest;
  while (e) {
    Entry* next = e->newer;
    delete e;
    e = next;
  }
  m_oldest = m_newest = m_current = nullptr;
  m_count = 0;
}

// Adding the current address again returns before the forward entries are dropped, so passing the
// result of Back to Go keeps Forward usable. Otherwise, with five entries and the third current,
// the fourth and fifth are deleted and the new one becomes the fourth.
void CCMSHistory::Add(const char* address) {
  if (!address) return;
  if (m_current && m_current->address == address) return;
  // Forward entries go.
  if (m_current) {
    Entry* e = m_current->newer;
    while (e) {
      Entry* next = e->newer;
      delete e;
      --m_count;
      e = next;
    }
    m_current->newer = nullptr;
    m_newest = m_current;
  }
  Entry* entry = new Entry;
  entry->address = address;
  entry->older = m_newest;
  if (m_newest) m_newest->newer = entry;
  else m_oldest = entry;
  m_newest = m_current = entry;
  ++m_count;
  // The current entry was just appended as the newest, so trimming from the oldest end cannot
  // delete it: a 51st entry pushes out the first.
  while (m_count > kLimit && m_oldest) {
    Entry* drop = m_oldest;
    m_oldest = drop->newer;
    if (m_oldest) m_oldest->older = nullptr;
    delete drop;
    --m_count;
  }
}

// The text returned belongs to the entry and lasts only until Add or Clear deletes that entry.
const char* CCMSHistory::Back() {
  if (!m_current || !m_current->older) return nullptr;
  m_current = m_current->older;
  return m_current->address.c_str();
}

const char* CCMSHistory::Forward() {
  if (!m_current || !m_current->newer) return nullptr;
  m_current = m_current->newer;
  return m_current->address.c_str();
}

const char* CCMSHistory::Current() const {
  return m_current ? m_current->address.c_str() : nullptr;
}

// An address can occur several times in the list. The current entry wins, then the newest match.
CCMSHistory::Entry* CCMSHistory::Find(const char* address) const {
  if (!address) return nullptr;
  if (m_current && m_current->address == address) return m_current;
  for (Entry* e = m_newest; e; e = e->older)
    if (e->address == address) return e;
  return nullptr;
}

// ---- CCMSBrowser --------------------------------------------------------

CCMSBrowser::CCMSBrowser(CCMSClient* client, CCMSWatcher* watcher)
    : m_navigator(client, watcher), m_client(client), m_watcher(watcher) {}

// The decoder and the navigator are members and outlive this body, so both let go of the page
// before it is deleted.
CCMSBrowser::~CCMSBrowser() {
  m_decoder.Reset();
  m_navigator.Attach(nullptr);
  delete m_document;
  m_document = nullptr;
}

CCMSCache* CCMSBrowser::Cache() {
  if (!m_cache && m_client) m_cache = m_client->GetCache();
  return m_cache;
}

CCMSDocument* CCMSBrowser::NewDocument() {
  if (m_document) {
    // Go has already made the new address current by now, so the outgoing page's entry is found by
    // its page name. Position and focus must be read before the navigator is detached.
    if (CCMSHistory::Entry* entry = m_history.Find(m_document->PageName())) {
      entry->scroll = m_navigator.ScrollPosition();
      entry->focusId = m_navigator.FocusId();
    }
    if (m_watcher) m_watcher->OnStopAnimation();
    // The pending requests point to image items of the page about to be deleted.
    m_tail = Tail{};
    m_navigator.Attach(nullptr);
    delete m_document;
    m_document = nullptr;
  }
  m_document = new (std::nothrow) CCMSDocument(m_client);
  m_navigator.Attach(m_document);
  // Marks the page as built by the bytes now being decoded; Go and OnData compare against it.
  m_replyDocument = m_document;
  return m_document;
}

void CCMSBrowser::SaveImage(const char* name, uint16_t width, uint16_t height, const uint8_t* data,
                            uint32_t length) {
  if (!name || !*name || std::strchr(name, '?')) return;
  if (CCMSCache* cache = Cache()) cache->WriteImage(name, width, height, data, length);
}

void CCMSBrowser::SendPageRequest(const char* address, uint32_t cacheValue) {
  if (!m_client || !m_watcher) return;
  m_ownRequest = false;
  CCMSRequestEncoder encoder;
  // The first pass has no buffer and only yields the size; the second writes into one a byte
  // larger.
  uint32_t n = encoder.EncodePage(m_client, address, nullptr, 0, cacheValue);
  std::vector<uint8_t> buffer(static_cast<size_t>(n) + 1, 0);
  n = encoder.EncodePage(m_client, address, buffer.data(), n + 1, cacheValue);
  if (n > 0) m_watcher->SendRequest(address, buffer.data(), n, 2);
}

CCMSDocument* CCMSBrowser::Go(CanvasSink* canvas, const char* address, int useCache) {
  if (!address) return nullptr;
  // The history keeps its own copy; the caller's text may live in the page
  // that a cached copy is about to replace.
  m_history.Add(address);
  std::string target = address;
  m_refreshing = false;
  m_ownRequest = false;
  CCMSCache* cache = Cache();
  CCMSCacheRecord record;
  int found = cache ? cache->ReadPage(target.c_str(), &record) : 0;
  if (found && useCache && record.data && record.length > 0) {
    m_decoder.Begin(this);
    // Cleared so that the test after the feed accepts only a page these bytes created, not the one
    // already on screen.
    m_replyDocument = nullptr;
    m_decoder.Feed(record.data, record.length);
    bool shown = m_document && m_document == m_replyDocument && m_decoder.IsComplete();
    uint32_t expiry = record.expiry;
    cache->FreeData(&record);
    if (shown) {
      FinishPage(canvas);
      m_document->SetLoadInfo(1, expiry);
      return m_document;
    }
    // A stored copy that does not decode to a whole page is not a page:
    // ask the server.
    m_decoder.Reset();
  } else if (cache) {
    cache->FreeData(&record);
  }
  SendPageRequest(target.c_str(), 0);
  return nullptr;
}

// Sends the stored copy's value with the request, or 0 without a copy. The refreshing flag stays
// set until the next Go and keeps LayOutFinishedPage from applying the history's saved position.
void CCMSBrowser::Refresh() {
  const char* current = m_history.Current();
  if (!current) return;
  std::string address = current;
  m_refreshing = true;
  uint32_t value = 0;
  if (CCMSCache* cache = Cache()) {
    CCMSCacheRecord record;
    if (cache->ReadPage(address.c_str(), &record)) value = record.value;
    cache->FreeData(&record);
  }
  SendPageRequest(address.c_str(), value);
}

void CCMSBrowser::SendFormRequest(CCMSForm* form) {
  if (!m_client || !m_watcher) return;
  CCMSRequestEncoder encoder;
  std::vector<uint8_t> buffer(1024, 0);
  uint32_t n = encoder.EncodeForm(m_client, form, buffer.data(), 1024);
  // A result above 1024 is the size needed: 3000 leads to a second pass with 3001 bytes.
  if (n == 0 || n > 1024) {
    buffer.assign(static_cast<size_t>(n) + 1, 0);
    n = encoder.EncodeForm(m_client, form, buffer.data(), n + 1);
  }
  if (n == 0) return;
  std::string target = form->target ? form->target : "";
  // A form without a target is sent with an empty address and leaves the history unchanged.
  m_history.Add(form->target);
  m_ownRequest = false;
  m_watcher->SendRequest(target.c_str(), buffer.data(), n, 2);
}

void CCMSBrowser::PrepareReply(uint32_t length) {
  m_save.clear();
  m_saveLost = false;
  m_save.reserve(std::min(length, kMaxReserve));
  m_decoder.Begin(this);
  m_replyDocument = nullptr;
}

void CCMSBrowser::FeedPart(const uint8_t* data, uint32_t length) {
  if (!data || length == 0) return;
  m_decoder.Feed(data, length, true);
  // Kept whatever page it builds: the last part decides, as for a reply
  // given whole, whether the reply goes into the page cache.
  try {
    m_save.insert(m_save.end(), data, data + length);
  } catch (...) {
    m_save.clear();
    // Later parts may be stored again after this, so only the flag tells OnData that m_save has a
    // gap.
    m_saveLost = true;
  }
}

CCMSDocument* CCMSBrowser::OnData(CanvasSink* canvas, const uint8_t* data, uint32_t length) {
  // An empty reply is no page: the page on screen and its cached copy stay.
  if (!data || length == 0) return m_document;
  m_decoder.Feed(data, length);
  if (!m_document) return nullptr;
  // False when the reply created no page, or when its page was already finished.
  const bool ours = m_replyDocument && m_document == m_replyDocument;
  if (m_saveLost) {
    m_saveLost = false;
    m_save.clear();
  } else if (ours && m_document->CacheFlag()) {
    try {
      m_save.insert(m_save.end(), data, data + length);
    } catch (...) {
      m_save.clear();
    }
  }
  // A page still incomplete or to be continued is laid out as far as it goes, at the present
  // position. It is neither cached nor finished, and m_save keeps its bytes for the next call.
  if (!m_decoder.IsComplete() || m_document->Continuation()) {
    m_navigator.Layout(canvas, m_navigator.ScrollPosition(), m_navigator.FocusId());
    return m_document;
  }
  if (!ours) return m_document;
  CCMSCache* cache = Cache();
  const char* name = m_document->PageName();
  if (cache && name) {
    if (m_document->CacheFlag()) {
      if (!m_save.empty())
        cache->WritePage(name, m_document->Lifetime(), m_document->CacheValue(), m_save.data(),
                         static_cast<uint32_t>(m_save.size()));
    } else {
      cache->Delete(name);
    }
  }
  CCMSDocument* page = m_document;
  uint32_t lifetime = page->Lifetime();
  FinishPage(canvas);
  // FinishPage calls the watcher, which may have replaced the page, hence the comparison. A clock
  // of 1000 and a lifetime of 300 give an expiry of 1300.
  if (m_document == page) m_document->SetLoadInfo(0, (cache ? cache->Now() : 0) + lifetime);
  return m_document;
}

void CCMSBrowser::FinishPage(CanvasSink* canvas) {
  CCMSDocument* doc = m_document;
  // Bytes arriving after this no longer count as this page's, so it is finished and cached once.
  m_replyDocument = nullptr;
  if (!doc) return;
  const uint8_t option = m_client ? m_client->GetOptionByte() : 0;
  m_tail = Tail{};
  m_tail.pending = true;
  m_tail.option = option;
  m_tail.collecting = option && doc->NeedsImages();
  m_tail.hasAlert = doc->Alert() != nullptr;
  if (m_tail.hasAlert) m_tail.alert = doc->Alert();
  if (CollectImages()) LayOutFinishedPage(canvas);
}

// The index lives in m_tail, so a later call resumes at the next picture. The counter restarts
// with each call and yields at the 64th, before that picture is taken: 63 are handled first and
// none is skipped.
bool CCMSBrowser::CollectImages() {
  CCMSDocument* doc = m_document;
  if (!m_tail.collecting || !doc) {
    m_tail.collecting = false;
    return true;
  }
  CCMSCache* cache = Cache();
  const auto& images = doc->Images();
  unsigned looked = 0;
  while (m_tail.collectAt < images.Count()) {
    // A page may want thousands of pictures, each looked up in the image
    // cache: the host's yield test is asked as during a layout.
    if ((++looked & 63) == 0 && m_navigator.YieldNow()) return false;
    CCMSImageItem* image = images[m_tail.collectAt++];
    if (image->state == 1 || !image->name) continue;
    CCMSCacheRecord record;
    int found = cache ? cache->ReadImage(image->name, image->declWidth, image->declHeight,
                                         &record)
                      : 0;
    if (found && record.data && record.length) {
      doc->FillImages(image->name, record.width, record.height, record.length, record.data);
      cache->FreeData(&record);
      continue;
    }
    if (cache) cache->FreeData(&record);
    // The same name and size only once (a set: a page may hold thousands
    // of pictures).
    std::string key = image->name;
    // The NUL keeps name and size apart. A size of 300 by 200 adds the bytes 2C 01 C8 00.
    key.append({'\0', char(image->declWidth & 0xFF), char(image->declWidth >> 8),
                char(image->declHeight & 0xFF), char(image->declHeight >> 8)});
    if (m_tail.listed.insert(std::move(key)).second) m_tail.requests.push_back(image);
  }
  m_tail.collecting = false;
  m_tail.listed.clear();
  return true;
}

void CCMSBrowser::LayOutFinishedPage(CanvasSink* canvas) {
  CCMSDocument* doc = m_document;
  if (!doc) return;
  int scroll = m_navigator.ScrollPosition();
  int focusId = m_navigator.FocusId();
  // The saved position is used only when the navigator has neither scroll nor focus of its own.
  if (scroll == 0 && focusId == -1 && !m_refreshing) {
    if (CCMSHistory::Entry* entry = m_history.Find(doc->PageName())) {
      scroll = entry->scroll;
      focusId = entry->focusId;
    }
  }
  if (!m_tail.option) m_tail.requests.clear();
  m_navigator.Layout(canvas, scroll, focusId);
  m_decoder.Reset();
  if (!m_navigator.LayoutPending()) RunTail();
}

// False means call again: the look-ups yielded, or the layout that follows them did.
bool CCMSBrowser::ContinueLayout(CanvasSink* canvas) {
  if (m_tail.collecting) {
    if (!CollectImages()) return false;
    LayOutFinishedPage(canvas);
    return !m_navigator.LayoutPending();
  }
  if (!m_navigator.ContinueLayout(canvas)) return false;
  if (m_tail.pending) RunTail();
  return true;
}

void CCMSBrowser::RunTail() {
  // Taken out of the member first, since the watcher calls below may lead to a new page that fills
  // m_tail again.
  Tail tail = std::move(m_tail);
  m_tail = Tail{};
  CCMSDocument* doc = m_document;
  if (!tail.pending || !doc) return;
  if (!tail.requests.empty() && m_watcher && m_client && doc->PageName() && !m_ownRequest) {
    std::string name = doc->PageName();
    CCMSRequestEncoder encoder;
    uint32_t n = encoder.EncodeImageList(m_client, name.c_str(), tail.requests, nullptr, 0);
    std::vector<uint8_t> buffer(static_cast<size_t>(n) + 1, 0);
    n = encoder.EncodeImageList(m_client, name.c_str(), tail.requests, buffer.data(), n + 1);
    if (n > 0) {
      // Set before sending, so that it already holds if the answer arrives during the call.
      m_ownRequest = true;
      m_watcher->SendRequest(name.c_str(), buffer.data(), n, 3);
    }
  }
  if (tail.hasAlert && m_watcher) m_watcher->OnAlert(tail.alert.c_str());
}
