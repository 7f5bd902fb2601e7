/*
 * Answers POSTed content requests with binary pages and pictures, and records each request. The
 * HTTP server's default handler is Answer, which parses the body with ReadContentRequest, then
 * under mu_ looks up a page handler or builds a continuation page of pictures, and runs the
 * handler and the observer after releasing the lock. ServeCommunity fills the same page and
 * picture tables with a small linked site, using BmpPicture for its images.
 */
#include "tests/fakes/content/FakeContentServer.h"

#include "tests/cms/support/PageBuilder.h"

namespace fakes {

using cmstest::PageBuilder;
using cmstest::ParsedRequest;

namespace {

// Writes the low byte first and drops whatever lies above the given count: 54 in four bytes is 36
// 00 00 00 in hex.
void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// UTF-8 bytes of a u8"" literal.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Returns the first match, comparing names undecoded and decoding only the value. For "a=1&q=x"
// and the name q, the first pass takes "a=1" and moves start to 4, and the second takes "q=x" and
// returns "x". A missing name and a name without a value both give an empty string.
std::string QueryValue(const std::string& query, const std::string& name) {
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(start, end - start);
    const size_t eq = pair.find('=');
    // Without an equals sign eq is npos, so substr takes the whole pair as the name.
    if (pair.substr(0, eq) == name)
      return eq == std::string::npos ? std::string() : PercentDecode(pair.substr(eq + 1), true);
    start = end + 1;
  }
  return {};
}

}  // namespace

// ---- requests -------------------------------------------------------------

ContentRequest ReadContentRequest(const std::string& bytes) {
  ContentRequest rq;
  rq.raw = bytes;
  std::string error;
  // A first byte of 3 selects the image list, and such a body is not tried as anything else. Other
  // bodies are tried as a page first and as a form only if that fails; kind is set only after a
  // parse succeeds.
  if (!bytes.empty() && uint8_t(bytes[0]) == 3) {
    if (cmstest::ReadRequest(bytes, ParsedRequest::kImageList, rq.parsed, &error))
      rq.kind = ContentRequest::kImageList;
  } else if (cmstest::ReadRequest(bytes, ParsedRequest::kPage, rq.parsed, &error)) {
    rq.kind = ContentRequest::kPage;
  } else if (cmstest::ReadRequest(bytes, ParsedRequest::kForm, rq.parsed, &error)) {
    rq.kind = ContentRequest::kForm;
  }
  // Gives a malformed request a non-empty error even when the parser left no text.
  if (rq.kind == ContentRequest::kMalformed) rq.error = error.empty() ? "empty request" : error;
  return rq;
}

// With no question mark, find returns npos and the whole address is the path. Answer looks pages
// up by this, so a page registered as "a/b" also serves "a/b?x=1".
std::string ContentRequest::Path() const {
  return parsed.address.substr(0, parsed.address.find('?'));
}

std::string ContentRequest::Query(const std::string& name) const {
  const size_t q = parsed.address.find('?');
  return q == std::string::npos ? std::string() : QueryValue(parsed.address.substr(q + 1), name);
}

// The first pair with the name wins; an absent field cannot be told from an empty one.
std::string ContentRequest::Field(const std::string& name) const {
  for (const auto& [key, value] : parsed.pairs)
    if (key == name) return value;
  return {};
}

// ---- server ---------------------------------------------------------------

FakeContentServer::FakeContentServer() {
  http_.SetDefault([this](const HttpRequest& rq) { return Answer(rq); });
}

// Stops the server first, because Answer uses mu_ and the tables, which must outlive its last
// call.
FakeContentServer::~FakeContentServer() { http_.Stop(); }

HttpReply FakeContentServer::PageReply(std::string bytes) {
  HttpReply reply;
  reply.status = 200;
  reply.body = std::move(bytes);
  reply.Header("Content-Type", "application/octet-stream");
  return reply;
}

// Replaces an earlier handler for the address. Register it without a query, since the lookup drops
// the query part.
void FakeContentServer::On(const std::string& address, Handler handler) {
  std::lock_guard<std::mutex> lock(mu_);
  pages_[address] = std::move(handler);
}

// Takes no lock itself, because On locks mu_ and a std::mutex must not be locked twice by one
// thread. The handler owns the bytes and copies them into each reply, so the page can be served
// repeatedly.
void FakeContentServer::Page(const std::string& address, std::string bytes) {
  On(address, [bytes = std::move(bytes)](const ContentRequest&) { return PageReply(bytes); });
}

void FakeContentServer::Picture(const std::string& name, std::string bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  pictures_[name] = std::move(bytes);
}

std::vector<ContentRequest> FakeContentServer::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

size_t FakeContentServer::RequestCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_.size();
}

// n is compared with the total recorded so far, not with arrivals since the call. A request counts
// before its handler runs, so a true result does not mean that the reply has been sent.
bool FakeContentServer::WaitForRequests(size_t n, int waitMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(waitMs),
                      [&] { return requests_.size() >= n; });
}

HttpReply FakeContentServer::Answer(const HttpRequest& http) {
  ContentRequest rq = ReadContentRequest(http.body);
  Handler handler;
  std::string continuation;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Recorded before the checks below, so malformed requests and methods other than POST show up
    // in Requests as well.
    requests_.push_back(rq);
    cv_.notify_all();
    if (rq.kind == ContentRequest::kImageList) {
      PageBuilder c;
      c.Header({0, 0, 1, 0}).Name(rq.parsed.address);
      int found = 0;
      for (const ParsedRequest::Image& image : rq.parsed.images) {
        auto it = pictures_.find(image.name);
        // Unknown pictures are left out of the continuation: three names with one unknown still
        // give a page with two images. Only when none is found does the text stay empty, which
        // becomes a 404 below.
        if (it == pictures_.end()) continue;
        c.Image(1, 0, image.width, image.height, image.name, it->second);
        ++found;
      }
      c.ContinuationHead().EndPage();
      continuation = found ? c.Bytes() : std::string();
    } else if (rq.kind != ContentRequest::kMalformed) {
      auto it = pages_.find(rq.Path());
      // Copied so that the handler runs without mu_ and may call On, Picture or Requests.
      if (it != pages_.end()) handler = it->second;
    }
  }
  HttpReply reply;
  if (http.method != "POST" || rq.kind == ContentRequest::kMalformed)
    reply = HttpReply::Status(400);
  else if (rq.kind == ContentRequest::kImageList)
    reply = continuation.empty() ? HttpReply::Status(404) : PageReply(continuation);
  else
    reply = handler ? handler(rq) : HttpReply::Status(404);
  Observer observer;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Read after the page handler has run, so an observer which that handler sets already sees
    // this request. It too is called without the lock, before the reply is returned.
    observer = observer_;
  }
  if (observer) observer(rq, reply.status);
  return reply;
}

void FakeContentServer::SetObserver(Observer observer) {
  std::lock_guard<std::mutex> lock(mu_);
  observer_ = std::move(observer);
}

// ---- the community ----------------------------------------------------------

namespace {

// The community's look: blue links, and the focused link on a pale blue mark
// with a blue border, dark text, as the client's own windows draw a selection.
constexpr cmstest::Rgb kHeadline{0x1F, 0x5F, 0xB4};

PageBuilder& CommunityPage(PageBuilder& p, const std::string& name,
                           const cmstest::PageHeader& header) {
  return p.Header(header).Name(name).Head({0, 0, 0}, {255, 255, 255}, {0x1F, 0x5F, 0xB4},
                                          {0x10, 0x2A, 0x50}, {0xDD, 0xEB, 0xFB},
                                          {0x6F, 0xA3, 0xE3});
}

}  // namespace

// The pages for home, news and people are rendered here once, so later changes to the options have
// no effect on them; search results are built for each request. Calling this again replaces the
// entries at the same addresses.
void FakeContentServer::ServeCommunity(const CommunityOptions& options) {
  const cmstest::PageHeader cached{0, 0, 0, 1, 0, 600};
  const std::string user = options.scriptedUser;
  Picture("pic/sun", BmpPicture(48, 48, 250, 190, 40));
  Picture("pic/sea", BmpPicture(48, 48, 60, 140, 220));
  Picture("pic/leaf", BmpPicture(48, 48, 70, 170, 90));

  PageBuilder home;
  CommunityPage(home, kCommunityHome, cached);
  home.Style(1, kHeadline).Text(u8"欢迎来到 Zavi 社区").Break();
  home.Style(0, {0, 0, 0}).Text(u8"今天有新的活动，快来看看吧。").Break();
  home.Image(0, 1, 48, 48, "pic/sun", "[sun]").Image(0, 2, 48, 48, "pic/sea", "[sea]");
  home.Image(0, 3, 48, 48, "pic/leaf", "[leaf]").Break();
  home.Link(1, kCommunityNews).Text(u8"社区新闻").End().Break();
  home.Link(1, "community/people").Text(u8"附近的朋友").End().Break();
  home.Link(1, kCommunitySearch, "", u8"请输入要搜索的内容:", "", "q").Text(u8"搜索一下").End().Break();
  home.Link(1, "action:NewMsg('" + user + "')").Text(u8"和小助手聊天").End().Break();
  // Base64 keeps the message free of commas, quotes and parentheses, which would otherwise mix
  // with the action's own punctuation.
  home.Link(1, "action:RosterAdd(" + user + "," + Base64Encode(U8(u8"你好，想加你为好友")) + ")")
      .Text(u8"加小助手为好友").End().Break();
  home.Link(1, "action:Menu(more)").Text(u8"更多...").End().Break();
  home.Link(2, kCommunityNews, u8"社区新闻", "", "", "more").End();
  home.Link(2, "community/people", u8"附近的朋友", "", "", "more").End();
  if (!options.externalUrl.empty())
    home.Link(1, options.externalUrl, "", "", "", "", 'd').Text(u8"访问网站").End().Break();
  home.Form("search", 0, 0, kCommunitySearch).Text(u8"关键字:");
  home.TextPX('x', 0, 0, 12, 0, 0, "q", "").Button('a', 0, "go", u8"搜索").End();
  home.EndPage();
  Page(kCommunityHome, home.Bytes());

  PageBuilder news;
  CommunityPage(news, kCommunityNews, cached);
  news.Text(u8"社区新闻").Break();
  for (int i = 1; i <= 6; ++i)
    news.Text(U8(u8"第 ") + std::to_string(i) + U8(u8" 条：社区里发生的新鲜事。")).Break();
  news.Link(1, "action:Prev()").Text(u8"返回").End().Break();
  news.Link(1, kCommunityHome).Text(u8"社区首页").End().Break();
  news.EndPage();
  Page(kCommunityNews, news.Bytes());

  PageBuilder people;
  CommunityPage(people, "community/people", cached);
  people.Text(u8"附近的朋友").Break();
  people.Link(1, "action:NewMsg('" + user + "')").Text(U8(u8"小助手 (") + user + ")").End().Break();
  // Recipients picked from the roster (the contact picker).
  people.Link(1, "action:PostMsg(,," + Base64Encode(U8(u8"一起来 Zavi 社区看看吧")) + ",community/people)")
      .Text(u8"推荐给好友").End().Break();
  people.Link(1, "action:Prev()").Text(u8"返回").End().Break();
  people.EndPage();
  Page("community/people", people.Bytes());

  On(kCommunitySearch, [](const ContentRequest& rq) {
    // The home page leads here in two ways: its form sends q as a field, while a page request
    // carries q in the address query.
    std::string q = rq.kind == ContentRequest::kForm ? rq.Field("q") : rq.Query("q");
    PageBuilder results;
    // The page is named by the full requested address, query included, instead of the fixed name
    // the other pages use.
    CommunityPage(results, rq.parsed.address, {});
    results.Text(U8(u8"搜索结果: ") + q).Break();
    results.Text(u8"没有找到更多的内容。").Break();
    results.Link(1, "action:Prev()").Text(u8"返回").End().Break();
    results.EndPage();
    return PageReply(results.Bytes());
  });
}

// ---- pictures ---------------------------------------------------------------

std::string BmpPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  // BMP rows are padded to a multiple of four bytes: a width of 48 needs 144 and no padding, while
  // a width of 5 needs 15 and gets 16.
  const int stride = (width * 3 + 3) & ~3;
  const uint32_t pixels = uint32_t(stride) * uint32_t(height);
  std::string out = "BM";
  // The pixels start at 54, after a 14-byte file header and a 40-byte info header. A 48 by 48
  // picture has 6912 pixel bytes, so the file size written here is 6966.
  PutLe(out, 54 + pixels, 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);
  PutLe(out, uint32_t(width), 4);
  // A positive height means that rows are stored from the bottom up; the picture is symmetric, so
  // the loop below need not reverse y.
  PutLe(out, uint32_t(height), 4);
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);
  PutLe(out, pixels, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 2835, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      // A border two pixels wide is drawn at half brightness: 250, 190, 40 becomes 125, 95, 20. A
      // picture at most four pixels wide or high is all border.
      const bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
      // BMP stores each 24-bit pixel as blue, green, red.
      row += char(frame ? b / 2 : b);
      row += char(frame ? g / 2 : g);
      row += char(frame ? r / 2 : r);
    }
    row.resize(size_t(stride), '\0');
    out += row;
  }
  return out;
}

}  // namespace fakes
