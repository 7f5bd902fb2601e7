#include "app/chat/media/ContentTransfers.h"

#include "controls/include/IAttachmentObject.h"

namespace media {

int ContentTransfers::AddAttachment(uint32_t sessionId, uint16_t messageId,
                                    IAttachmentObject* tile, HWND window, int flags) {
  if (tile) tile->AddRef();  // handed to the library, which releases it
  return m_manager.AddAttachment(sessionId, messageId, tile, window, flags);
}

}  // namespace media
