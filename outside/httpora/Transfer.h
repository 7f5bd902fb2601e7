// The libcurl engine behind both Httpora client kinds: runs one request on
// the calling thread through a multi handle that keeps the connection for
// the next request, so that another thread can abort it at once.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "outside/httpora/Httpora.h"

namespace httpora {

class Transfer {
 public:
  // Receives the reply as it arrives (on the calling thread of Perform).
  class Sink {
   public:
    virtual ~Sink() = default;
    // The final reply's headers are in (called once, before the first
    // part, or at the end when the body is empty). length -1: unknown.
    virtual void OnHeaders(int status, int64_t length) {}
    virtual void OnData(const char* data, size_t length) {}
  };

  struct Result {
    bool replied = false;  // a complete reply came (any status)
    int status = 0;        // its final status; 0 without a reply
    std::string error;     // why no complete reply came, or the error status
  };

  Transfer();
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Runs the request; body (may be null) is the raw POST body. The whole
  // reply body is appended to *bodyOut when given. An Abort() that came
  // before this call is forgotten; stop (may be empty) is asked all along
  // and ends the request like Abort() when it turns true (the caller then
  // calls Abort() to wake the transfer).
  Result Perform(const RequestSettings& settings, const char* body, size_t length, Sink* sink,
                 std::string* bodyOut, const std::function<bool()>& stop = {});

  // Any thread: ends a running Perform at once (it fails with "aborted").
  void Abort();
  // Any thread: drops the kept connection (a running request is aborted).
  void DropConnections();

 private:
  std::mutex mu_;
  CURLM* multi_ = nullptr;
  bool busy_ = false;
  bool drop_ = false;
  std::atomic<bool> abort_{false};
};

// "http://" prepended when the URL names no scheme.
std::string NormalizeUrl(const std::string& url);

}  // namespace httpora
