#pragma once

#include <cstdint>

#include "platform/Window.h"

class IAttachmentObject;

// The running and finished attachment transfers, as the transcript sees
// them (the program binds them, tests fake them). The transcript never
// releases a tile it gets here.
class IAttachmentTransfers {
 public:
  // The index of the transfer (session, message) or -1.
  virtual int FindAttachment(uint32_t sessionId, uint16_t messageId) = 0;
  // The tile of a transfer index, or null.
  virtual IAttachmentObject* GetAttachmentData(int index) = 0;
  // Registers a tile (the registry takes its own reference); the window gets
  // the transfer's notices.
  virtual int AddAttachment(uint32_t sessionId, uint16_t messageId, IAttachmentObject* tile,
                            HWND window, int flags) = 0;

 protected:
  ~IAttachmentTransfers() = default;
};
// The program's transfers; null until bound (no transfer is ever found).
void SetAttachmentTransfers(IAttachmentTransfers* transfers);
IAttachmentTransfers* GetAttachmentTransfers();
