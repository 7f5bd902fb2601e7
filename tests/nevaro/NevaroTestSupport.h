// Shared pieces of the location client's tests: a listener that records its
// calls, and a client wired to the fake location service.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/Text.h"
#include "nevaro/NevaroClient.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"
#include "tests/fakes/nevaro/FakeNevaroService.h"

namespace nevarotest {

// Records every listener call as one line of text (ANSI texts as they came).
class RecordingListener : public NevaroListener {
 public:
  void OnLogin() override { Add("OnLogin"); }
  void OnLoginError(int code) override { Add("OnLoginError(" + std::to_string(code) + ")"); }
  void OnLocation(const char* x, const char* y) override {
    Add("OnLocation(" + std::string(x) + "," + y + ")");
  }
  void OnLocationCell(const char* x, const char* y, const char* mcc, const char* mnc,
                      const char* lac, const char* id) override {
    Add("OnLocationCell(" + std::string(x) + "," + y + "," + mcc + "," + mnc + "," + lac + "," +
        id + ")");
  }
  void OnLocationNoCell() override { Add("OnLocationNoCell"); }
  void OnNewBlog(const char* jid, const char* unread) override {
    Add("OnNewBlog(" + std::string(jid) + "," + unread + ")");
  }
  void OnCityLocation(const char* name, int x, int y, int zoom) override {
    Add("OnCityLocation(" + std::string(name) + "," + std::to_string(x) + "," +
        std::to_string(y) + "," + std::to_string(zoom) + ")");
  }
  void OnNevaroError(const char* text) override { Add("OnNevaroError(" + std::string(text) + ")"); }
  void OnTagList() override { Add("OnTagList"); }
  void OnPortrait(const char* result) override { Add("OnPortrait(" + std::string(result) + ")"); }
  void OnNewBlogEnd() override { Add("OnNewBlogEnd"); }

  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  size_t Count(const std::string& call) const {
    std::lock_guard<std::mutex> lock(mu_);
    size_t n = 0;
    for (const auto& c : calls_) n += c == call;
    return n;
  }
  bool Has(const std::string& call) const { return Count(call) > 0; }
  // Waits (real time) for a call.
  bool WaitFor(const std::string& call, size_t times = 1, int ms = 5000) const {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      size_t n = 0;
      for (const auto& c : calls_) n += c == call;
      return n >= times;
    });
  }
  // Calls made after Seal().
  void Seal() {
    std::lock_guard<std::mutex> lock(mu_);
    sealed_ = true;
  }
  std::vector<std::string> AfterSeal() const {
    std::lock_guard<std::mutex> lock(mu_);
    return late_;
  }
  // Forgets every call and the seal.
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.clear();
    late_.clear();
    sealed_ = false;
  }

 private:
  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(mu_);
    if (sealed_) late_.push_back(call);
    calls_.push_back(std::move(call));
    cv_.notify_all();
  }

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> calls_;
  std::vector<std::string> late_;
  bool sealed_ = false;
};

// Text of a u8 literal converted to the program's ANSI.
inline std::string Ansi(const char8_t* utf8) {
  return Utf8ToAnsi(std::string(reinterpret_cast<const char*>(utf8)));
}

}  // namespace nevarotest
