// What the XMPP library hands the logged-in session, taken in by the
// session rather than by a window: each received stanza is read by the
// XMPP client in the session's slices (StanzaSlices), and the library's
// other events keep their place behind the stanzas that came before them.
// The stanzas of one slice store their records in one transaction of the
// message store; after a burst the memory it took goes back to the system.
// The library posts to the session's own handle (Session::ClientHandle()).
//
// Threads: the UI thread only.
#pragma once

#include <functional>
#include <memory>

#include <iksemel.h>

#include "app/session/StanzaSlices.h"

class CMessageStore;
class CXMPPClient;

// What the inbox needs of the XMPP client.
class IStanzaReader {
 public:
  virtual ~IStanzaReader() = default;
  // Keeps the stanza counted as waiting in the library while it is held.
  virtual std::shared_ptr<void> Hold(iks* node) = 0;
  // A session is up or on its way: its stanzas are read, others freed.
  virtual bool Reading() = 0;
  // Reads the stanza; the reader owns it from now on.
  virtual void Read(iks* node) = 0;
  // The inbox has read every stanza it was given (none waits in it).
  virtual void EndOfRun() {}
};

// The program's XMPP client as the inbox's reader.
class ClientStanzaReader final : public IStanzaReader {
 public:
  explicit ClientStanzaReader(CXMPPClient& client) : client_(client) {}
  std::shared_ptr<void> Hold(iks* node) override;
  bool Reading() override;
  void Read(iks* node) override;
  void EndOfRun() override;

 private:
  CXMPPClient& client_;
};

class SessionInbox {
 public:
  // Runs a task on the UI thread after the events waiting now.
  using Later = std::function<void(std::function<void()>)>;

  SessionInbox(IStanzaReader& reader, CMessageStore& store, Later later);
  SessionInbox(const SessionInbox&) = delete;
  SessionInbox& operator=(const SessionInbox&) = delete;

  // A received stanza (owned from now on), read in the next slice.
  void TakeStanza(iks* node);
  // Another event of the library: run now when no stanza waits, else
  // behind the waiting ones.
  void Post(std::function<void()> event);
  // The session ended: the waiting stanzas go unread (their events stay).
  void Drop() { slices_.Drop(); }

 private:
  void HandleSlice();
  void Read(iks* node);

  IStanzaReader& reader_;
  CMessageStore& store_;
  Later later_;
  shell::StanzaSlices slices_;
  int sinceRelease_ = 0;  // stanzas read since a release of the heap was queued
};
