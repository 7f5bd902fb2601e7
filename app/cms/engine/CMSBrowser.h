// The engine object the host window drives: it owns the page on screen, the
// navigator, the decoder and the history, decides whether a page comes from
// the page cache or the server, sends page, form and image-list requests,
// turns replies into pages and stores complete pages in the cache.
//
// Only the user's requests (an address, a refresh, a form) lead to a request
// the engine makes by itself (the image list of the page that came back);
// the answer to that one leads to none.
//
// The engine takes no lock; the host serialises every call.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/cms/engine/CMSDecoder.h"
#include "app/cms/engine/CMSDocument.h"
#include "app/cms/engine/CMSHost.h"
#include "app/cms/engine/CMSNavigator.h"

class CCMSImageItem;

// The visited addresses, newest last; at most 50.
class CCMSHistory {
 public:
  struct Entry {
    Entry* older = nullptr;
    Entry* newer = nullptr;
    std::string address;
    int scroll = 0;
    int focusId = -1;
  };
  static constexpr int kLimit = 50;

  CCMSHistory() = default;
  ~CCMSHistory();
  CCMSHistory(const CCMSHistory&) = delete;
  CCMSHistory& operator=(const CCMSHistory&) = delete;

  // Drops the entries newer than the current one and appends the address,
  // unless it is the current address.
  void Add(const char* address);
  // The address the current entry moved to, or null at the end.
  const char* Back();
  const char* Forward();
  const char* Current() const;
  bool AtOldest() const { return m_current == m_oldest; }
  bool AtNewest() const { return m_current == m_newest; }
  Entry* Find(const char* address) const;
  void Clear();
  int Count() const { return m_count; }

 private:
  Entry* m_oldest = nullptr;
  Entry* m_newest = nullptr;
  Entry* m_current = nullptr;
  int m_count = 0;
};

class CCMSBrowser : public CCMSDecoderOwner {
 public:
  CCMSBrowser(CCMSClient* client, CCMSWatcher* watcher);
  ~CCMSBrowser() override;
  CCMSBrowser(const CCMSBrowser&) = delete;
  CCMSBrowser& operator=(const CCMSBrowser&) = delete;

  CCMSNavigator* Navigator() { return &m_navigator; }
  CCMSHistory* History() { return &m_history; }
  CCMSDecoder* Decoder() { return &m_decoder; }

  // Opens an address: from the page cache when useCache is set and a copy is
  // stored (the page is returned), else by a page request (null returned).
  CCMSDocument* Go(CanvasSink* canvas, const char* address, int useCache);
  // Asks the server again for the current address.
  void Refresh();
  // Submits a form; its target joins the history.
  void SendFormRequest(CCMSForm* form);
  // A reply body of the announced length begins.
  void PrepareReply(uint32_t length);
  // Reply bytes; the page is finished once the decoder completes it.
  CCMSDocument* OnData(CanvasSink* canvas, const uint8_t* data, uint32_t length);
  // A reply handed over in parts: every part but the last is decoded (and
  // kept for the page cache) without a layout; the last goes to OnData. The
  // page, its cached copy and what follows are those of the whole reply
  // given to OnData at once.
  void FeedPart(const uint8_t* data, uint32_t length);
  // Work left pending by the navigator's yield test (see
  // CCMSNavigator::SetYield): the image-cache look-ups of a finished page,
  // then its layout, go on; once it is whole, the page asks for its images
  // and shows its alert. True when nothing is pending.
  bool LayoutPending() const { return m_tail.collecting || m_navigator.LayoutPending(); }
  bool ContinueLayout(CanvasSink* canvas);

  // CCMSDecoderOwner.
  CCMSDocument* Document() override { return m_document; }
  CCMSDocument* NewDocument() override;
  void SaveImage(const char* name, uint16_t width, uint16_t height, const uint8_t* data,
                 uint32_t length) override;

  bool Refreshing() const { return m_refreshing; }
  size_t SavedLength() const { return m_save.size(); }

 private:
  CCMSCache* Cache();
  void SendPageRequest(const char* address, uint32_t cacheValue);
  void FinishPage(CanvasSink* canvas);

  CCMSDocument* m_document = nullptr;
  CCMSNavigator m_navigator;
  CCMSDecoder m_decoder;
  CCMSHistory m_history;
  CCMSCache* m_cache = nullptr;
  CCMSClient* m_client;
  CCMSWatcher* m_watcher;
  bool m_refreshing = false;
  std::vector<uint8_t> m_save;
  bool m_saveLost = false;  // a part could not be kept: the reply is not cached
  // The page this reply created: only it may be finished and cached.
  CCMSDocument* m_replyDocument = nullptr;
  // The last request was the engine's own (an image list), not the user's:
  // a page that answers it asks for nothing more, so a server that answers
  // image lists with pages that want images again cannot make the browser
  // ask on and on. Cleared by every request the user starts.
  bool m_ownRequest = false;
  // What a finished page still does once its layout is whole: the images
  // to ask for (items of the page on screen) and its alert.
  struct Tail {
    bool pending = false;
    uint8_t option = 0;
    // The pictures still to look up in the image cache, from this index.
    bool collecting = false;
    size_t collectAt = 0;
    std::unordered_set<std::string> listed;
    std::vector<CCMSImageItem*> requests;
    bool hasAlert = false;
    std::string alert;
  };
  Tail m_tail;
  void RunTail();
  // The finishing of a page in steps: the image-cache look-ups (false when
  // they yielded), then the layout.
  bool CollectImages();
  void LayOutFinishedPage(CanvasSink* canvas);
};
