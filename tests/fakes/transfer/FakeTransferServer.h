// The fake transfer server: contact photos, chat attachments and voice
// messages over HTTP on loopback, with faults.
//
//   photos:  GET /photo?JID=<user>&DIM=<size>&MURSID=<session key>
//            answers the bytes set with SetPhoto (404 when none).
//   files:   POST /<kind>/<session>/<message>?key=&offset=&total=&name=
//            appends the body at offset (the first part fixes the key; a
//            part with another key gets 403, a part not at the end 409);
//            complete once total bytes came, or with last=1 (voice, whose
//            length is not known while it is recorded).
//            GET /<kind>/<session>/<message>?key= answers the u16 LE name
//            length, the name and the bytes (403 for another key, 404 when
//            absent, 409 while not complete).
//   kind is "content" (attachments) or "voice".
//
// Faults apply to the next matching GET (photos by JID, files by pair).
// Everything is thread-safe; handlers run on the connection threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "tests/fakes/FakeHttpServer.h"

namespace fakes {

enum class TransferFault {
  None,
  NotFound,  // 404
  NotImage,  // a 200 whose bytes are not a picture
  Cut,       // the length announced, half the bytes sent, then closed
  Stall,     // a few bytes sent, then silence until the client goes
  Drop,      // closed without an answer
  Held,      // answered as usual once released (ReleaseHeldFetches)
};

// Which parts of an upload a fault applies to: every one, the first
// (offset 0, not the last), a later one that is not the last, or the last
// (last=1).
enum class UploadPart { Any, First, Later, Last };

struct StoredTransfer {
  std::string key;
  std::string name;  // UTF-8
  std::string bytes;
  uint64_t total = 0;
  bool complete = false;
};

class FakeTransferServer {
 public:
  FakeTransferServer();
  FakeTransferServer(const FakeTransferServer&) = delete;
  FakeTransferServer& operator=(const FakeTransferServer&) = delete;

  int port() const { return http_.port(); }
  std::string host() const { return "127.0.0.1"; }
  // The address a location service names as its photo address.
  std::string PhotoUrl() const { return http_.Url("/photo"); }
  FakeHttpServer& http() { return http_; }

  // ----- photos -----
  void SetPhoto(const std::string& jid, int dim, std::string bytes);
  void SetPhotoFault(const std::string& jid, TransferFault fault);
  // Photo requests answered so far for the JID (all sizes).
  int PhotoRequests(const std::string& jid) const;
  // Every photo request waits until Release (for tests that count starts).
  void HoldPhotos(bool hold);

  // ----- attachments and voice -----
  void Put(const std::string& kind, uint32_t session, uint16_t message, const std::string& key,
           const std::string& utf8Name, std::string bytes);
  // False when nothing is stored for the pair.
  bool Get(const std::string& kind, uint32_t session, uint16_t message, StoredTransfer* out) const;
  void SetFault(const std::string& kind, uint32_t session, uint16_t message, TransferFault fault);
  // Uploads (those of the parts named) answer this status instead of
  // storing (0: normal).
  void SetUploadStatus(int status, UploadPart part = UploadPart::Any);
  // The last parts of uploads wait until released (an upload in flight).
  void HoldLastParts(bool hold);
  // The file GETs given the fault Held that wait now (a fetch in flight),
  // and their release.
  int HeldFetches() const;
  void ReleaseHeldFetches();

 private:
  using Pair = std::tuple<std::string, uint32_t, uint16_t>;
  HttpReply Answer(const HttpRequest& rq);
  HttpReply AnswerPhoto(const HttpRequest& rq);
  HttpReply AnswerFile(const HttpRequest& rq, const Pair& pair);
  static HttpReply Faulty(TransferFault fault, std::string body);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::pair<std::string, int>, std::string> photos_;
  std::map<std::string, TransferFault> photoFaults_;
  std::map<std::string, int> photoRequests_;
  bool holdPhotos_ = false;
  std::map<Pair, StoredTransfer> files_;
  std::map<Pair, TransferFault> fileFaults_;
  int uploadStatus_ = 0;
  UploadPart uploadPart_ = UploadPart::Any;
  bool holdLastParts_ = false;
  int heldFetches_ = 0;
  uint64_t fetchReleases_ = 0;
  FakeHttpServer http_;  // last: serves once the members exist
};

}  // namespace fakes
