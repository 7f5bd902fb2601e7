// The fake content server: the service's binary content pages over HTTP on
// 127.0.0.1.
//
//   fakes::FakeContentServer cms;
//   cms.Page("home", cmstest::PageBuilder().Begin("home").Text("hi").EndPage().Bytes());
//   browser.SetServer("127.0.0.1", cms.port());
//   ... cms.Requests()[0].parsed.address == "home"
//
// Every POST is read with the request reader of the engine's test kit (page,
// form or image-list request, told apart by the type byte and the layout)
// and recorded. Page and form requests are answered by the handler of their
// address (the address up to '?'); image-list requests with one
// continuation page holding every requested picture the server knows.
// Replies are fakes::HttpReply values, so statuses, split bodies, stalls,
// cuts and drops come from its fault fields. An address without a handler
// gets 404.
//
// ServeCommunity installs a small ready-made community: a home page with
// links, a prompting search link, a search form, pictures, an external link
// and page actions (a chat with the scripted user, adding a contact, a page
// menu, going back), the pages they lead to (among them a recommendation to
// friends picked from the roster) and the search results.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/cms/support/RequestReader.h"
#include "tests/fakes/FakeHttpServer.h"

namespace fakes {

struct ContentRequest {
  enum Kind { kPage, kForm, kImageList, kMalformed };
  Kind kind = kMalformed;
  cmstest::ParsedRequest parsed;
  std::string raw;
  std::string error;  // why a malformed request did not read
  // The address up to '?', and a query parameter of it (percent-decoded,
  // '+' a blank); a form field by name (UTF-8).
  std::string Path() const;
  std::string Query(const std::string& name) const;
  std::string Field(const std::string& name) const;
};

struct CommunityOptions {
  // The number the "start a chat" and "add as contact" actions name.
  std::string scriptedUser = "10002";
  // An external link to this http address (empty: none).
  std::string externalUrl = "http://127.0.0.1/";
};

class FakeContentServer {
 public:
  using Handler = std::function<HttpReply(const ContentRequest&)>;

  static constexpr const char* kCommunityHome = "community/home";
  static constexpr const char* kCommunityNews = "community/news";
  static constexpr const char* kCommunitySearch = "community/search";

  FakeContentServer();
  ~FakeContentServer();
  FakeContentServer(const FakeContentServer&) = delete;
  FakeContentServer& operator=(const FakeContentServer&) = delete;

  int port() const { return http_.port(); }
  const char* host() const { return "127.0.0.1"; }

  // Page and form requests to address (query left out) get the handler's
  // reply; a later call for the address replaces the earlier one.
  void On(const std::string& address, Handler handler);
  // 200 with these page bytes.
  void Page(const std::string& address, std::string bytes);
  // A picture the image-list requests may ask for.
  void Picture(const std::string& name, std::string bytes);
  void ServeCommunity(const CommunityOptions& options = {});

  // Told of every request with the status it was answered with, on the
  // server's thread (null: nobody).
  using Observer = std::function<void(const ContentRequest&, int status)>;
  void SetObserver(Observer observer);

  std::vector<ContentRequest> Requests() const;
  size_t RequestCount() const;
  bool WaitForRequests(size_t n, int waitMs = kStateWaitMs) const;
  FakeHttpServer& Http() { return http_; }
  void Stop() { http_.Stop(); }

  // 200 with page bytes as its body.
  static HttpReply PageReply(std::string bytes);

 private:
  HttpReply Answer(const HttpRequest& rq);

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::map<std::string, Handler> pages_;
  std::map<std::string, std::string> pictures_;
  std::vector<ContentRequest> requests_;
  Observer observer_;
  FakeHttpServer http_;  // last: serves once the members above exist
};

// Reads a request the browser posted (exposed for tests of the server).
ContentRequest ReadContentRequest(const std::string& bytes);
// A small uncompressed 24-bit BMP of one colour with a darker frame.
std::string BmpPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace fakes
