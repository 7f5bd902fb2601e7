/*
 * Holds the program-wide service set, built on first use, and a transfers pointer that is not
 * owned here.
 */
#include "app/chat/TranscriptServices.h"

namespace {
IAttachmentTransfers* g_transfers = nullptr;
}

TranscriptServices& GetTranscriptServices() {
  static TranscriptServices services;
  return services;
}

void SetAttachmentTransfers(IAttachmentTransfers* transfers) { g_transfers = transfers; }
IAttachmentTransfers* GetAttachmentTransfers() { return g_transfers; }
