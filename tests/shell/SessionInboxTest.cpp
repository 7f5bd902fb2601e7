// The session's inbox without a window or the toolkit: stanzas read in
// order in slices, each slice inside one batch of the message store,
// events behind the stanzas that came before them, stanzas of no session
// freed unread, holds kept until a stanza is read, and the end of a
// session.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/session/SessionInbox.h"
#include "app/store/MessageStore.h"

namespace {

struct FakeReader final : IStanzaReader {
  CMessageStore* store = nullptr;
  bool reading = true;
  std::shared_ptr<int> hold = std::make_shared<int>(0);
  std::vector<std::string> log;
  std::shared_ptr<void> Hold(iks*) override { return hold; }
  bool Reading() override { return reading; }
  void Read(iks* node) override {
    log.push_back(std::string(iks_name(node)) + (store && store->InBatch() ? " in batch" : ""));
    iks_delete(node);
  }
};

class SessionInboxTest : public ::testing::Test {
 protected:
  SessionInboxTest() : inbox(reader, store, [this](std::function<void()> t) { later.push_back(std::move(t)); }) {
    reader.store = &store;
  }
  // Runs what was left for later, as the window's loop does.
  void RunLater() {
    while (!later.empty()) {
      auto task = std::move(later.front());
      later.pop_front();
      task();
    }
  }
  static iks* Stanza(const char* name) { return iks_new(name); }

  FakeReader reader;
  CMessageStore store;
  std::deque<std::function<void()>> later;
  SessionInbox inbox;
};

TEST_F(SessionInboxTest, StanzasAreReadInOrderInASliceInsideOneBatchAndEventsKeepTheirPlace) {
  inbox.Post([&] { reader.log.push_back("event with nothing waiting"); });
  EXPECT_EQ(reader.log, (std::vector<std::string>{"event with nothing waiting"}));  // at once
  reader.log.clear();

  inbox.TakeStanza(Stanza("message"));
  inbox.TakeStanza(Stanza("presence"));
  inbox.Post([&] { reader.log.push_back("lost"); });
  inbox.TakeStanza(Stanza("iq"));
  EXPECT_TRUE(reader.log.empty()) << "nothing is read before its slice";
  EXPECT_EQ(later.size(), 1u) << "one slice asked for";
  std::weak_ptr<int> held = reader.hold;
  reader.hold.reset();
  EXPECT_FALSE(held.expired()) << "waiting stanzas stay counted in the library";
  RunLater();
  EXPECT_EQ(reader.log, (std::vector<std::string>{"message in batch", "presence in batch", "lost", "iq in batch"}));
  EXPECT_TRUE(held.expired());
  EXPECT_FALSE(store.InBatch()) << "the slice's batch is committed behind it";
  EXPECT_TRUE(later.empty()) << "no slice is left";
}

TEST_F(SessionInboxTest, StanzasOfNoSessionAndOfAnEndedOneGoUnread) {
  reader.reading = false;
  inbox.TakeStanza(Stanza("message"));
  RunLater();
  EXPECT_TRUE(reader.log.empty());

  reader.reading = true;
  inbox.TakeStanza(Stanza("message"));
  inbox.Post([&] { reader.log.push_back("closed"); });
  inbox.Drop();
  RunLater();  // the event stays
  EXPECT_EQ(reader.log, (std::vector<std::string>{"closed"}));
}

}  // namespace
