/*
 * Stores photos and uploaded files in memory and serves them over HTTP, with faults that tests can
 * set. Answer splits requests by path into photos and files, and Faulty shapes the final reply.
 * One mutex guards the maps, flags and counters, and one condition variable serves the holds, so a
 * handler can sleep while a test changes state and wakes it. Holds are bounded by kWaitMs: when
 * that runs out, the request goes on as if released.
 */
#include "tests/fakes/transfer/FakeTransferServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace fakes {

FakeTransferServer::FakeTransferServer() {
  http_.SetDefault([this](const HttpRequest& rq) { return Answer(rq); });
}

void FakeTransferServer::SetPhoto(const std::string& jid, int dim, std::string bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  photos_[{jid, dim}] = std::move(bytes);
}

// The fault stays for later requests of this JID, whatever their size, until another is set; None
// ends it.
void FakeTransferServer::SetPhotoFault(const std::string& jid, TransferFault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  photoFaults_[jid] = fault;
}

int FakeTransferServer::PhotoRequests(const std::string& jid) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = photoRequests_.find(jid);
  return it == photoRequests_.end() ? 0 : it->second;
}

void FakeTransferServer::HoldPhotos(bool hold) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    holdPhotos_ = hold;
  }
  cv_.notify_all();
}

// Replaces whatever the pair held and marks it complete, so a GET works at once and a further
// upload part gets 409. The size is taken before the bytes are moved away.
void FakeTransferServer::Put(const std::string& kind, uint32_t session, uint16_t message,
                             const std::string& key, const std::string& utf8Name,
                             std::string bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  StoredTransfer& t = files_[Pair{kind, session, message}];
  t.key = key;
  t.name = utf8Name;
  t.total = bytes.size();
  t.bytes = std::move(bytes);
  t.complete = true;
}

bool FakeTransferServer::Get(const std::string& kind, uint32_t session, uint16_t message,
                             StoredTransfer* out) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = files_.find(Pair{kind, session, message});
  if (it == files_.end()) return false;
  if (out) *out = it->second;
  return true;
}

void FakeTransferServer::SetFault(const std::string& kind, uint32_t session, uint16_t message,
                                  TransferFault fault) {
  std::lock_guard<std::mutex> lock(mu_);
  fileFaults_[Pair{kind, session, message}] = fault;
}

void FakeTransferServer::HoldLastParts(bool hold) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    holdLastParts_ = hold;
  }
  cv_.notify_all();
}

int FakeTransferServer::HeldFetches() const {
  std::lock_guard<std::mutex> lock(mu_);
  return heldFetches_;
}

// Advances a counter instead of setting a flag. Fetches waiting now see it change, while one that
// is held later waits for the next release, with nothing to reset.
void FakeTransferServer::ReleaseHeldFetches() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ++fetchReleases_;
  }
  cv_.notify_all();
}

// Stays in force until changed, so repeated uploads keep failing until the status is set back to
// 0.
void FakeTransferServer::SetUploadStatus(int status, UploadPart part) {
  std::lock_guard<std::mutex> lock(mu_);
  uploadStatus_ = status;
  uploadPart_ = part;
}

// Cut and Stall keep the whole body in the reply and only limit how much is sent. A 100-byte body
// is cut after 50 bytes and stalls after 8; a 10-byte body does both after 5. Held has no effect
// here, as its waiting is done in AnswerFile.
HttpReply FakeTransferServer::Faulty(TransferFault fault, std::string body) {
  HttpReply r;
  r.headers.emplace_back("Content-Type", "application/octet-stream");
  switch (fault) {
    case TransferFault::NotFound:
      return HttpReply::Status(404);
    case TransferFault::NotImage:
      r.body = "<html>not a picture</html>";
      return r;
    case TransferFault::Cut:
      r.cutBodyAfter = static_cast<long>(body.size() / 2);
      break;
    case TransferFault::Stall:
      r.stallAfter = static_cast<long>(std::min<size_t>(body.size() / 2, 8));
      break;
    case TransferFault::Drop:
      r.drop = true;
      break;
    case TransferFault::None:
    case TransferFault::Held:
      break;
  }
  r.body = std::move(body);
  return r;
}

// Takes "/voice/7/3" apart at its second and third slashes into kind "voice", session 7 and
// message 3. Both numbers must be read to their end, so "7x" or a further path segment gives 404.
HttpReply FakeTransferServer::Answer(const HttpRequest& rq) {
  if (rq.path == "/photo" && rq.method == "GET") return AnswerPhoto(rq);
  // /<kind>/<session>/<message>
  const std::string& p = rq.path;
  if (p.size() < 2 || p[0] != '/') return HttpReply::Status(404);
  const size_t a = p.find('/', 1);
  const size_t b = a == std::string::npos ? a : p.find('/', a + 1);
  if (b == std::string::npos) return HttpReply::Status(404);
  const std::string kind = p.substr(1, a - 1);
  if (kind != "content" && kind != "voice") return HttpReply::Status(404);
  char* end = nullptr;
  const std::string s = p.substr(a + 1, b - a - 1), m = p.substr(b + 1);
  const unsigned long session = std::strtoul(s.c_str(), &end, 10);
  // The test for empty is needed because strtoul reads an empty string as 0 and leaves end on the
  // terminator, which would pass.
  if (s.empty() || *end) return HttpReply::Status(404);
  const unsigned long message = std::strtoul(m.c_str(), &end, 10);
  // The limit keeps the cast to 16 bits from wrapping: 65537 would otherwise reach the file of
  // message 1.
  if (m.empty() || *end || message > 0xFFFF) return HttpReply::Status(404);
  return AnswerFile(rq, Pair{kind, static_cast<uint32_t>(session), static_cast<uint16_t>(message)});
}

// Counts the request only after the hold ends, so held requests do not show in PhotoRequests yet.
// The photo and its fault are looked up after the wait as well, so changes made during the hold
// apply. Requests answered with 404 are counted too.
HttpReply FakeTransferServer::AnswerPhoto(const HttpRequest& rq) {
  const std::string jid = rq.Query("JID");
  const int dim = std::atoi(rq.Query("DIM").c_str());
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return !holdPhotos_; });
  ++photoRequests_[jid];
  TransferFault fault = TransferFault::None;
  if (auto f = photoFaults_.find(jid); f != photoFaults_.end()) fault = f->second;
  auto it = photos_.find({jid, dim});
  // NotImage brings its own body, so it works without a stored photo.
  if (it == photos_.end() && fault != TransferFault::NotImage) return HttpReply::Status(404);
  std::string body = it == photos_.end() ? std::string() : it->second;
  lock.unlock();
  HttpReply r = Faulty(fault, std::move(body));
  if (fault == TransferFault::None) r.headers = {{"Content-Type", "image/png"}};
  return r;
}

HttpReply FakeTransferServer::AnswerFile(const HttpRequest& rq, const Pair& pair) {
  const std::string key = rq.Query("key");
  std::unique_lock<std::mutex> lock(mu_);
  if (rq.method == "POST") {
    const uint64_t offset = std::strtoull(rq.Query("offset").c_str(), nullptr, 10);
    const bool last = rq.Query("last") == "1";
    // The wait gives up the lock, so other requests and the test's calls go on. The upload status
    // and the file are read afterwards and may have changed meanwhile.
    if (last) cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return !holdLastParts_; });
    if (uploadStatus_) {
      // A part with last=1 counts as Last even at offset 0, so an upload sent in one such part
      // does not match First. An upload that ends by reaching its total without last=1 has a Later
      // part at its end.
      const bool hit = uploadPart_ == UploadPart::Any || (uploadPart_ == UploadPart::Last && last) ||
                       (uploadPart_ == UploadPart::First && !last && offset == 0) ||
                       (uploadPart_ == UploadPart::Later && !last && offset > 0);
      // Refused before anything is stored, so the same part can be sent again at the same offset.
      if (hit) return HttpReply::Status(uploadStatus_);
    }
    const uint64_t total = std::strtoull(rq.Query("total").c_str(), nullptr, 10);
    auto it = files_.find(pair);
    if (it == files_.end()) {
      if (offset != 0) return HttpReply::Status(409);
      StoredTransfer t;
      t.key = key;
      t.name = rq.Query("name");
      t.total = total;
      it = files_.emplace(pair, std::move(t)).first;
    }
    StoredTransfer& t = it->second;
    if (t.key != key) return HttpReply::Status(403);
    // Parts must join up exactly. After 60 bytes only offset 60 is taken; a repeated part at
    // offset 0, a gap, or a part for a finished file gets 409 and leaves the stored bytes
    // unchanged.
    if (offset != t.bytes.size() || t.complete) return HttpReply::Status(409);
    t.bytes += rq.body;
    // With total 100, parts of 60 and 40 bytes finish the file without last=1. A total of 0 means
    // the length is unknown, so only last=1 finishes it, and the total is then set to the size
    // received.
    if ((t.total > 0 && t.bytes.size() >= t.total) || last) {
      t.complete = true;
      t.total = t.bytes.size();
    }
    return HttpReply::Status(200);
  }
  if (rq.method != "GET") return HttpReply::Status(405);
  auto it = files_.find(pair);
  if (it == files_.end()) return HttpReply::Status(404);
  const StoredTransfer& t = it->second;
  if (t.key != key) return HttpReply::Status(403);
  if (!t.complete) return HttpReply::Status(409);
  std::string body;
  // The cap keeps the 16-bit length equal to the number of name bytes sent. The low byte goes
  // first: a name of 258 bytes starts with 02 01.
  const size_t n = std::min<size_t>(t.name.size(), 0xFFFF);
  body.push_back(static_cast<char>(n & 0xFF));
  body.push_back(static_cast<char>(n >> 8));
  body.append(t.name, 0, n);
  body += t.bytes;
  TransferFault fault = TransferFault::None;
  if (auto f = fileFaults_.find(pair); f != fileFaults_.end()) {
    fault = f->second;
    // Used up by this GET. The key and completeness checks come earlier, so a refused GET leaves
    // the fault for the next one.
    fileFaults_.erase(f);
  }
  if (fault == TransferFault::Held) {
    // Remembers the count at the start of the wait, for example 4, and goes on when it becomes 5.
    // The body is already copied, so a Put during the wait does not change this answer.
    const uint64_t release = fetchReleases_;
    ++heldFetches_;
    cv_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return fetchReleases_ != release; });
    --heldFetches_;
  }
  lock.unlock();
  return Faulty(fault, std::move(body));
}

}  // namespace fakes
