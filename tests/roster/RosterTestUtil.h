// Helpers of the roster and request tests: a client whose stanzas and
// requests go to the recording channel and listener of the XMPP tests'
// support library, with no socket.
#pragma once

#include <gtest/gtest.h>
#include <iksemel.h>

#include <string>

#include "tests/support/TestSupport.h"
#include "tests/support/xmpp/RecordingRosterListener.h"
#include "tests/support/xmpp/XmppTestSupport.h"
#include "xmpp/StanzaUtil.h"
#include "xmpp/XMPPChannel.h"
#include "xmpp/XMPPClient.h"
#include "xmpp/XMPPRoster.h"

namespace rostertest {

// A UTF-8 literal (u8"...") as the bytes the wire carries.
inline std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

using testsupport::TempDir;
using xmpptest::Xml;

using xmpptest::FakeChannel;

// Every roster call, with the arguments that identify it.
struct RecordingListener : xmpptest::RecordingRosterListener {
  RecordingListener() : RecordingRosterListener(kBrief) {}
};

}  // namespace rostertest

// The private state of the roster's parts, in reach of the tests.
struct RosterPeek {
  static StableList<XMPPRosterItem>& EarlyRecords(RosterPresence& p) { return p.listPresence; }
  static DWORD& NextItemId(RosterStore& s) { return s.m_dwItemId; }
  static int& Version(RosterCacheFile& c) { return c.m_nRosterVersion; }
  static std::string& File(RosterCacheFile& c) { return c.m_szRosterFile; }
  // The file's copy read for the download's answer is still held.
  static bool ReadKept(const RosterCacheFile& c) { return c.m_bReadKept; }
  // Waits for the writes handed over and takes their outcome, as the
  // host's next look does.
  static void WaitWrites(RosterCacheFile& c) {
    c.m_writer.Wait();
    c.TakeOutcome();
  }
};

namespace rostertest {

// The roster with its protected parts in reach of the tests, under the
// names the store gives them.
class TestRoster : public XMPPRoster {
 public:
  explicit TestRoster(XMPPChannel* channel)
      : XMPPRoster(channel),
        listPresence(RosterPeek::EarlyRecords(m_presence)),
        m_dwItemId(RosterPeek::NextItemId(m_store)),
        m_nRosterVersion(RosterPeek::Version(m_cache)),
        m_szRosterFile(RosterPeek::File(m_cache)) {}
  using XMPPRoster::Add;
  using XMPPRoster::FindListPresence;
  using XMPPRoster::LoadDB2Roster;
  using XMPPRoster::SaveRoster2DB;
  // Waits until the writes of roster.db handed over are on disk.
  void WaitCacheWrites() { RosterPeek::WaitWrites(m_cache); }
  bool CacheReadKept() const { return RosterPeek::ReadKept(m_cache); }
  const StableList<Item>& Items() const { return m_store.Items(); }
  StableList<Item>& listPresence;
  DWORD& m_dwItemId;
  int& m_nRosterVersion;
  std::string& m_szRosterFile;
};

// A client whose requests go to a FakeChannel and whose roster stanzas go to
// a TestRoster on the same channel.
class TestClient : public CXMPPClient {
 public:
  TestClient() : roster(&channel) {
    SetChannel(&channel);
    SetStanzaTargets(&m_community, &m_chatRoom, &roster);
    roster.SetListener(&listener);
  }
  // Parses UTF-8 text and hands the stanza to Parse, as the host reads a
  // stanza that arrived on its own: the end of its run follows, and the
  // write of roster.db it handed over is waited for.
  void Feed(const std::string& xml) {
    Parse(Xml(xml));
    roster.EndStanzaRun();
    roster.WaitCacheWrites();
  }

  FakeChannel channel;
  TestRoster roster;
  RecordingListener listener;
};

}  // namespace rostertest
