// What the transcript asks of the rest of the program, behind small seams
// that the chat windows bind and tests fake: who sent an item (the user, or
// the user's own member in a room), the room member's name, the running
// attachment transfers and the voice message that plays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Window.h"

class CJabberID;
class IAttachmentObject;
class VoiceState;

struct TranscriptServices {
  // True when the sender is the logged-in user (own JID, or a room member
  // whose real JID has the user's number).
  std::function<bool(const CJabberID& sender)> isOwnSender;
  // The name a room member shows in headers (empty when unknown).
  std::function<std::string(const CJabberID& sender)> roomMemberName;
  // The session's voice channel: the record it plays or records is drawn
  // as the active one. Unset: none is.
  const VoiceState* voice = nullptr;
};
// The program's one set; empty functions answer false and "".
TranscriptServices& GetTranscriptServices();

// The running and finished attachment transfers, as the transcript sees
// them. The transcript never releases a tile it gets here.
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
