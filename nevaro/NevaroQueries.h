// The location client's request families: positions, unread blog marks,
// look-ups (city and tag list) and portrait uploads. Each builds its
// requests and keeps what its answers leave behind; the queued ones go out
// through a QuerySender (the client's queue, while online).
//
// Threads: queries come from the caller's thread; the answers' parts
// (MarkBlogs, AddTags, the portrait's answer and end) from the request
// threads, under the client's lock.
// Locks: Positions and Blogs have none (the blog mark is atomic); Lookups'
// m_mu guards the tag list and is never held while a query is sent; the
// portrait slot has no lock of its own: the client's lock (CNevaroClient's
// m_cs) guards it, since its answer is routed under that lock.
// Cancellation: Portraits::Release gives a running upload up; the queued
// families' requests end with the queue's.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "nevaro/ListenerGate.h"
#include "nevaro/NevaroProtocol.h"
#include "nevaro/RequestSet.h"

namespace nevaro {

// Where the families' queries go.
class QuerySender {
 public:
  virtual bool Online() const = 0;
  // Queues body (enciphered on its way) for an entry of the address table:
  // 1 when queued (or dropped because the queue is busy and dropWhenBusy),
  // 0 when the client is not online.
  virtual int Send(const std::string NevaroServices::*entry, const std::string& body,
                   bool dropWhenBusy) = 0;

 protected:
  ~QuerySender() = default;
};

// The own position and the cell-tower report.
class Positions {
 public:
  explicit Positions(QuerySender& sender) : m_sender(sender) {}
  int QueryInitLocation();
  int PostCellTowerInfo(const char* text);

 private:
  QuerySender& m_sender;
};

// Unread blog marks: once an answer came, a query without a contact is not
// needed until the mark is reset.
class Blogs {
 public:
  explicit Blogs(QuerySender& sender) : m_sender(sender) {}
  int QueryNewBlog(const char* jid);
  void Reset() { m_known = false; }
  void Mark() { m_known = true; }

 private:
  QuerySender& m_sender;
  std::atomic<bool> m_known{false};
};

// The city look-up and the tag list.
class Lookups {
 public:
  explicit Lookups(QuerySender& sender) : m_sender(sender) {}
  int CityLocation(const char* name);
  // The tag list is emptied and asked for again.
  int QueryTagList();
  void AddTags(const std::vector<std::string>& tags);
  void ClearTags();
  int TagCount() const;
  std::string Tag(int index) const;  // empty outside the list

 private:
  QuerySender& m_sender;
  mutable std::mutex m_mu;
  std::vector<std::string> m_tags;
};

// The portrait upload: one at a time, outside the queue; a newer one
// replaces one still running. Every call is made under the client's lock.
class Portraits {
 public:
  explicit Portraits(RequestRunner& runner) : m_runner(runner) {}
  // 1 when the upload started.
  int Post(const std::string& url, const void* data, int length, const char* extension);
  bool Owns(CWininetAsynHttpClient* request) const { return request && request == m_request; }
  // The upload's answer (plain XML).
  void Answer(std::string_view body, uint64_t generation, ListenerCalls& calls);
  // The upload ended (the request is deleted here): without an answer it
  // is reported as failed.
  void Ended(uint64_t generation, ListenerCalls& calls);
  void Release() { m_runner.Release(m_request); }

 private:
  RequestRunner& m_runner;
  HttpGet* m_request = nullptr;
  bool m_answered = false;
};

}  // namespace nevaro
