// The transcript's view of the attachment tiles of one session: the tiles
// of the transfers the attachment library runs for records
// (g_attachment_manager or another manager), and the finished tiles of
// stored files, by record. Ends with the session's media.
#pragma once

#include <map>
#include <utility>

#include "app/chat/AttachmentTransfers.h"
#include "outside/content/Content.h"

namespace media {

class ContentTransfers : public IAttachmentTransfers {
 public:
  explicit ContentTransfers(CAttachmentManage& manager) : m_manager(manager) {}
  ~ContentTransfers();
  ContentTransfers(const ContentTransfers&) = delete;
  ContentTransfers& operator=(const ContentTransfers&) = delete;

  IAttachmentObject* TileOf(const ViewMessageRecord& record) override;
  void KeepFinishedTile(const ViewMessageRecord& record, IAttachmentObject* tile) override;

 private:
  struct Finished {
    std::pair<uint32_t, uint16_t> pair;
    IAttachmentObject* tile = nullptr;  // one reference
  };
  CAttachmentManage& m_manager;
  // By record ID (never reused within a user's records; the session, and
  // so this registry, ends before another user's records are read).
  std::map<int, Finished> m_finished;
};

}  // namespace media
