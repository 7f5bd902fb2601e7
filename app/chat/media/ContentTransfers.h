// The transcript's view of the attachment transfers, answered by the
// attachment library (g_attachment_manager or another manager).
#pragma once

#include "app/chat/AttachmentTransfers.h"
#include "outside/content/Content.h"

namespace media {

class ContentTransfers : public IAttachmentTransfers {
 public:
  explicit ContentTransfers(CAttachmentManage& manager) : m_manager(manager) {}
  int FindAttachment(uint32_t sessionId, uint16_t messageId) override {
    return m_manager.FindAttachment(sessionId, messageId);
  }
  IAttachmentObject* GetAttachmentData(int index) override {
    return m_manager.GetAttachmentData(index);
  }
  // The registry takes its own reference: the library keeps one, the
  // caller keeps its own.
  int AddAttachment(uint32_t sessionId, uint16_t messageId, IAttachmentObject* tile, HWND window,
                    int flags) override;

 private:
  CAttachmentManage& m_manager;
};

}  // namespace media
