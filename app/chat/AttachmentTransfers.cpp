/*
 * Holds one process-wide pointer to the bound transfers, which it does not own.
 */
#include "app/chat/AttachmentTransfers.h"

namespace {
IAttachmentTransfers* g_transfers = nullptr;
}

void SetAttachmentTransfers(IAttachmentTransfers* transfers) { g_transfers = transfers; }
IAttachmentTransfers* GetAttachmentTransfers() { return g_transfers; }
