#pragma once

#include <cstdint>

#include "app/store/Records.h"

class IAttachmentObject;

// The tiles of the attachment items, as the transcript sees them (the
// program binds the session's transfers, tests fake them). A tile belongs
// to one record: a (session, message) pair may come again with another
// sender or a later offer, so a record never gets the tile of another
// record that shares its pair. The transcript never releases a tile it gets
// here.
class IAttachmentTransfers {
 public:
  // The tile of the record's file: that of the transfer started for this
  // record, else the finished tile kept for it; null when neither.
  virtual IAttachmentObject* TileOf(const ViewMessageRecord& record) = 0;
  // Keeps the finished tile of a stored file for its record (the registry
  // takes its own reference), so that the record's item shows it whenever it
  // is drawn again.
  virtual void KeepFinishedTile(const ViewMessageRecord& record, IAttachmentObject* tile) = 0;

 protected:
  ~IAttachmentTransfers() = default;
};
// The program's transfers; null until bound (no tile is ever found).
void SetAttachmentTransfers(IAttachmentTransfers* transfers);
IAttachmentTransfers* GetAttachmentTransfers();
