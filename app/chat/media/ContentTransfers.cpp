/*
 * Finds the tile for a record: the one of its library transfer first, else the finished one kept
 * under its ID, whose pair must match too. Each kept tile holds one reference until it is replaced
 * or this object ends.
 */
#include "app/chat/media/ContentTransfers.h"

#include "app/chat/media/AttachmentNotices.h"
#include "controls/include/IAttachmentObject.h"

namespace media {

ContentTransfers::~ContentTransfers() {
  for (auto& [id, f] : m_finished)
    if (f.tile) f.tile->Release();
}

IAttachmentObject* ContentTransfers::TileOf(const ViewMessageRecord& r) {
  const int index = FindRecordTransfer(m_manager, r);
  if (index >= 0) return m_manager.GetAttachmentData(index);
  auto it = m_finished.find(r.ID);
  if (it == m_finished.end() || it->second.pair != std::make_pair(uint32_t(r.SessionID), r.MessageID)) return nullptr;
  return it->second.tile;
}

void ContentTransfers::KeepFinishedTile(const ViewMessageRecord& r, IAttachmentObject* tile) {
  if (!tile || r.ID < 0) return;
  // Taken before the old reference is released, so keeping the same tile again cannot destroy it.
  tile->AddRef();
  Finished& f = m_finished[r.ID];
  if (f.tile) f.tile->Release();
  f = {{uint32_t(r.SessionID), r.MessageID}, tile};
}

}  // namespace media
