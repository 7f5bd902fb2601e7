// A voice host whose message store is a map: the store half shared by the
// voice-channel tests' hosts; and the session's voice state, bound for the
// channel as the program binds it.
#pragma once

#include <map>
#include <vector>

#include "app/chat/media/VoiceChannel.h"
#include "app/session/VoiceState.h"
#include "tests/support/ChatHostDouble.h"

namespace voicetest {

// The session's voice state, bound while it lives.
struct BoundVoice {
  testsupport::ChatHostDouble host;
  VoiceState state;
  BoundVoice() { host.voice = &state; }
  BoundVoice(const BoundVoice&) = delete;
  BoundVoice& operator=(const BoundVoice&) = delete;
};

class StoreHost : public media::VoiceHost {
 public:
  std::map<int, ViewMessageRecord> store;
  int nextId = 41;

  bool GetMediaRecord(int id, ViewMessageRecord& r) override {
    auto it = store.find(id);
    if (it == store.end()) return false;
    r = it->second;
    return true;
  }
  std::vector<int> FindBySessionMessage(uint32_t s, uint16_t m) override {
    std::vector<int> ids;
    for (auto& [id, r] : store)
      if (uint32_t(r.SessionID) == s && r.MessageID == m) ids.push_back(id);
    return ids;
  }
  void SetMatter(int id, const std::string& t) override { store[id].Matter = t; }
  void SetSendFailed(int id, const std::string& t) override {
    store[id].FromType = kFromTypeError;
    store[id].Matter = t;
  }
  void SetDataSize(int id, uint32_t n) override { store[id].DataSize = int32_t(n); }
  void SetFlag(int id, int f) override { store[id].Flag = f; }
  // Failure notices the capture posted and nobody has taken yet.
  int captureFailures = 0;
  bool TakeCaptureFailure() override {
    if (captureFailures == 0) return false;
    --captureFailures;
    return true;
  }
  void StoreRecord(ViewMessageRecord& r) override {
    r.ID = nextId++;
    store[r.ID] = r;
  }
};

}  // namespace voicetest
