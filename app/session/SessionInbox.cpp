#include "app/session/SessionInbox.h"

#include <utility>

#include "app/session/ShellLogic.h"
#include "app/store/MessageStore.h"
#include "xmpp/XMPPClient.h"

std::shared_ptr<void> ClientStanzaReader::Hold(iks* node) { return client_.TakeStanzaHold(node); }
bool ClientStanzaReader::Reading() { return client_.GetMurState() >= 1; }
void ClientStanzaReader::Read(iks* node) { client_.Parse(node); }
void ClientStanzaReader::EndOfRun() {
  // Stanzas that arrived with these and are still held back or on their way
  // belong to the same run: the roster pushes of the whole run reach
  // roster.db in one write once the last of them has been read.
  if (client_.GetStanzaBacklog() > 0) return;
  client_.GetRoster()->EndStanzaRun();
}

SessionInbox::SessionInbox(IStanzaReader& reader, CMessageStore& store, Later later)
    : reader_(reader), store_(store), later_(std::move(later)) {}

void SessionInbox::TakeStanza(iks* node) {
  // Taken now, read in the next slice: a flood never holds the window for
  // longer than a slice, and the stanza stays counted as waiting.
  if (slices_.Take(node, reader_.Hold(node))) later_([this] { HandleSlice(); });
}

void SessionInbox::Post(std::function<void()> event) {
  if (slices_.Defer(event)) return;
  event();
}

void SessionInbox::HandleSlice() {
  // The stanzas of one slice are stored in one transaction, committed
  // behind them.
  const bool batch = store_.BeginBatch();
  const bool more = slices_.HandleSlice([this](iks* node) { Read(node); });
  if (batch) store_.EndBatch();
  if (more) {
    later_([this] { HandleSlice(); });
    return;
  }
  reader_.EndOfRun();
  // The end of a burst: what its last stanzas took goes back too.
  if (sinceRelease_ >= shell::kStanzasPerRelease / 10) {
    sinceRelease_ = 0;
    later_(shell::ReleaseFreeHeap);
  }
}

void SessionInbox::Read(iks* node) {
  if (reader_.Reading()) reader_.Read(node);
  else iks_delete(node);
  // Behind the stanzas queued so far: the memory a burst took goes back.
  if (++sinceRelease_ >= shell::kStanzasPerRelease) {
    sinceRelease_ = 0;
    later_(shell::ReleaseFreeHeap);
  }
}
