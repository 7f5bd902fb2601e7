/*
 * Runs one HTTP request at a time through libcurl on the calling thread. Perform turns the
 * settings into an easy handle, adds it to the multi handle kept in the object, and loops until
 * the transfer completes, is stopped or stays idle too long. Libcurl's callbacks reach a Call on
 * Perform's stack, which hands the body on, counts it and notes the last activity. Other threads
 * interfere only through Abort and DropConnections; mu_ guards multi_, busy_ and drop_, so the
 * multi handle is not freed while Perform uses it.
 */
#include "outside/httpora/Transfer.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "outside/httpora/CurlLibrary.h"
#include "platform/Clock.h"

namespace httpora {

namespace {

// libcurl's functions, once Perform has found the library loaded: nothing
// below runs before that.
const CurlApi& Api() { return *Curl(); }

struct CurlSlist {
  curl_slist* list = nullptr;
  ~CurlSlist() { Api().slist_free_all(list); }
  void Add(const std::string& line) {
    // A failed append returns null and leaves the old list intact, so list must not be overwritten
    // then; the line is simply left out.
    if (curl_slist* l = Api().slist_append(list, line.c_str())) list = l;
  }
};

// Names are compared without regard to case, so a caller's "content-type" counts as
// "Content-Type".
bool HasHeader(const RequestSettings& s, const char* name) {
  for (const auto& h : s.headers)
    if (strcasecmp(h.first.c_str(), name) == 0) return true;
  return false;
}

// State of one Perform, reached from libcurl's callbacks.
struct Call {
  Transfer::Sink* sink = nullptr;
  std::string* bodyOut = nullptr;
  CURL* easy = nullptr;
  size_t maxReceive = 0;
  size_t received = 0;
  bool tooLarge = false;
  int lineStatus = 0;          // status of the response whose headers are read
  std::string lineReason;
  bool begun = false;          // Sink::OnHeaders delivered
  uint64_t lastProgress = 0;   // program-clock ms
  curl_off_t lastDl = 0, lastUl = 0;
  const std::atomic<bool>* abort = nullptr;
  const std::function<bool()>* stop = nullptr;

  // Asked from Perform's loop and from the callbacks, all on Perform's thread. The stop function
  // may be empty, so it is tested before it is called.
  bool Stopped() const { return abort->load() || (stop && *stop && (*stop)()); }

  void Touch() { lastProgress = ProgramClock().NowMs(); }

  void Begin() {
    if (begun) return;
    begun = true;
    long code = 0;
    Api().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    curl_off_t len = -1;
    Api().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    // The length stays -1 when libcurl knows none. The status falls back to the last status line
    // read if libcurl reports 0.
    if (sink) sink->OnHeaders(int(code ? code : lineStatus), int64_t(len));
  }
};

size_t OnHeaderLine(char* data, size_t size, size_t n, void* user) {
  Call* c = static_cast<Call*>(user);
  size_t len = size * n;
  c->Touch();
  std::string line(data, len);
  // Each status line overwrites the one before, so after redirects the values left are those of
  // the last response.
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (a redirect, an authentication round or the final one).
    size_t sp = line.find(' ');
    // For "HTTP/1.1 404 Not Found", sp is 8 and the number read is 404; sp2 is 12 and the reason
    // becomes "Not Found". A line without a second space gives an empty reason.
    c->lineStatus = sp == std::string::npos ? 0 : atoi(line.c_str() + sp + 1);
    size_t sp2 = sp == std::string::npos ? sp : line.find(' ', sp + 1);
    c->lineReason = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
    while (!c->lineReason.empty() &&
           (c->lineReason.back() == '\r' || c->lineReason.back() == '\n'))
      c->lineReason.pop_back();
  }
  // Returning anything but the full length would make libcurl fail the transfer.
  return len;
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  Call* c = static_cast<Call*>(user);
  size_t len = size * n;
  c->Touch();
  // Taking fewer bytes than offered ends the transfer with CURLE_WRITE_ERROR; Perform then tells a
  // stop from an oversized reply by Stopped() and tooLarge.
  if (c->Stopped()) return 0;
  c->received += len;
  curl_off_t announced = -1;
  // The announced length matters only before the first piece is delivered; later the running count
  // decides. With a limit of 1000 and 900 bytes received, a piece of 200 makes 1100 and is refused
  // whole. A limit of 0 means none.
  if (c->maxReceive && !c->begun)
    Api().easy_getinfo(c->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  // A body announced longer than the limit is not read at all.
  if (c->maxReceive && (c->received > c->maxReceive ||
                        (announced > 0 && uint64_t(announced) > c->maxReceive))) {
    c->tooLarge = true;
    return 0;
  }
  // Must precede the data, so that a sink has the status and length before its first piece.
  c->Begin();
  if (c->bodyOut) c->bodyOut->append(data, len);
  if (c->sink && len) c->sink->OnData(data, len);
  return len;
}

int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  Call* c = static_cast<Call*>(user);
  // Libcurl calls this even when nothing moves. Only a changed count is activity; touching the
  // time on each call would keep the idle timeout from ever expiring.
  if (dlnow != c->lastDl || ulnow != c->lastUl) {
    c->lastDl = dlnow;
    c->lastUl = ulnow;
    c->Touch();
  }
  return c->Stopped() ? 1 : 0;
}

std::string UrlEncodeForm(CURL* easy, const std::string& s) {
  // The explicit size lets the text hold zero bytes. "x y&z" becomes "x%20y%26z"; a failure gives
  // an empty string.
  char* e = Api().easy_escape(easy, s.data(), int(s.size()));
  std::string out = e ? e : "";
  Api().free(e);
  return out;
}

// host and port of a URL (the port its scheme implies when none is given).
bool UrlHostPort(const std::string& url, std::string& host, std::string& port) {
  CURLU* u = Api().url();
  if (!u) return false;
  bool ok = Api().url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* h = nullptr;
  char* p = nullptr;
  if (ok) ok = Api().url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK;
  // The flag makes libcurl supply the scheme's port, 443 for https; without it a URL naming no
  // port would fail here.
  if (ok) ok = Api().url_get(u, CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK;
  if (ok) {
    host = h;
    port = p;
  }
  // Strings from url_get belong to the caller and need libcurl's own free, which accepts null
  // after a failed step.
  Api().free(h);
  Api().free(p);
  Api().url_cleanup(u);
  return ok;
}

// The URL with its host and port replaced (gateway mode).
std::string ReplaceHostPort(const std::string& url, const std::string& host, int port) {
  CURLU* u = Api().url();
  if (!u) return url;
  // The original URL is the result if any step below fails.
  std::string out = url;
  if (Api().url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      Api().url_set(u, CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK &&
      Api().url_set(u, CURLUPART_PORT, std::to_string(port).c_str(), 0) == CURLUE_OK) {
    char* s = nullptr;
    if (Api().url_get(u, CURLUPART_URL, &s, 0) == CURLUE_OK) out = s;
    Api().free(s);
  }
  Api().url_cleanup(u);
  return out;
}

}  // namespace

std::string NormalizeUrl(const std::string& url) {
  if (url.find("://") == std::string::npos) return "http://" + url;
  return url;
}

Transfer::Transfer() = default;

// No Perform may still be running, because it uses the multi handle outside the lock.
Transfer::~Transfer() {
  std::lock_guard<std::mutex> lock(mu_);
  if (multi_) Api().multi_cleanup(multi_);
  multi_ = nullptr;
}

void Transfer::Abort() {
  std::lock_guard<std::mutex> lock(mu_);
  abort_ = true;
  // The wakeup ends a multi_poll in progress, so the loop sees abort_ at once. Holding mu_ keeps
  // finish from freeing the handle in between.
  if (busy_ && multi_) Api().multi_wakeup(multi_);
}

void Transfer::DropConnections() {
  std::lock_guard<std::mutex> lock(mu_);
  // A busy handle cannot be freed from another thread, so the request is aborted and finish does
  // the cleanup on Perform's thread.
  if (busy_) {
    drop_ = true;
    abort_ = true;
    if (multi_) Api().multi_wakeup(multi_);
  } else if (multi_) {
    Api().multi_cleanup(multi_);
    multi_ = nullptr;
  }
}

Transfer::Result Transfer::Perform(const RequestSettings& s, const char* body, size_t length,
                                   Sink* sink, std::string* bodyOut,
                                   const std::function<bool()>& stop) {
  Result r;
  if (!Curl()) {
    r.error = "the HTTP library (libcurl) cannot be loaded";
    return r;
  }
  CURLM* multi;
  {
    // The lock covers only this set-up, not the transfer, or Abort could not get in. Clearing
    // abort_ and setting busy_ under one lock means an Abort that follows takes effect.
    std::lock_guard<std::mutex> lock(mu_);
    abort_ = false;
    if (!multi_) multi_ = Api().multi_init();
    multi = multi_;
    busy_ = multi != nullptr;
  }
  if (!multi) {
    r.error = "out of memory";
    return r;
  }
  CURL* easy = Api().easy_init();
  // Has to run on every way out once busy_ is set, and after the easy handle is gone, since it may
  // free the multi handle.
  auto finish = [&] {
    std::lock_guard<std::mutex> lock(mu_);
    busy_ = false;
    if (drop_) {
      drop_ = false;
      Api().multi_cleanup(multi_);
      multi_ = nullptr;
    }
  };
  if (!easy) {
    finish();
    r.error = "out of memory";
    return r;
  }

  Call call;
  call.sink = sink;
  call.bodyOut = bodyOut;
  call.easy = easy;
  call.maxReceive = s.maxReceive;
  call.abort = &abort_;
  call.stop = &stop;
  // Starts the idle count; lastProgress left at 0 would look like a very long silence.
  call.Touch();

  char errbuf[CURL_ERROR_SIZE] = {0};
  CurlSlist headers;
  std::string url = NormalizeUrl(s.url);
  // The header takes host and port from the URL before the gateway replaces them, so this order
  // matters.
  if (s.wap == 2) {
    std::string host, port;
    if (UrlHostPort(url, host, port) && !HasHeader(s, "X-Online-Host"))
      headers.Add("X-Online-Host: " + host + ":" + port);
    HttpGatewayAddress gw = HttpGetGateway();
    if (!gw.host.empty() && gw.port > 0) url = ReplaceHostPort(url, gw.host, gw.port);
  }
  for (const auto& h : s.headers) headers.Add(h.first + ":" + (h.second.empty() ? "" : " " + h.second));
  // An empty value makes libcurl drop its own "Expect: 100-continue", which could hold back a POST
  // body while waiting for the server's consent.
  headers.Add("Expect:");

  Api().easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals, which are process-wide and unsuitable with several threads.
  Api().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  Api().easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
  Api().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  Api().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Api().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  Api().easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  Api().easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
  Api().easy_setopt(easy, CURLOPT_USERAGENT, "Murmora/1.0");
  // Serves both as the connect limit and as the longest silence allowed in the loop; it does not
  // limit the total time.
  uint32_t timeout = s.timeoutMs ? s.timeoutMs : 60000;
  Api().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(timeout));
  Api().easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  Api().easy_setopt(easy, CURLOPT_HEADERDATA, &call);
  Api().easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  Api().easy_setopt(easy, CURLOPT_WRITEDATA, &call);
  // The progress callback is off by default; this turns it on.
  Api().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  Api().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  Api().easy_setopt(easy, CURLOPT_XFERINFODATA, &call);

  // Proxies: only the one set explicitly, never the environment's.
  if (s.useProxy && !s.proxyHost.empty()) {
    Api().easy_setopt(easy, CURLOPT_PROXY, s.proxyHost.c_str());
    Api().easy_setopt(easy, CURLOPT_PROXYPORT, long(s.proxyPort));
    Api().easy_setopt(easy, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    Api().easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (!s.proxyUser.empty()) {
      Api().easy_setopt(easy, CURLOPT_PROXYUSERNAME, s.proxyUser.c_str());
      Api().easy_setopt(easy, CURLOPT_PROXYPASSWORD, s.proxyPassword.c_str());
      Api().easy_setopt(easy, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
    }
  } else {
    Api().easy_setopt(easy, CURLOPT_PROXY, "");
    Api().easy_setopt(easy, CURLOPT_NOPROXY, "*");
  }

  std::string formBody;
  curl_mime* mime = nullptr;
  if (s.type == HTTP_TYPE_FORM) {
    // One file field makes the whole form multipart; otherwise it is sent URL-encoded. For a file
    // field, value is the path to read.
    bool multipart = std::any_of(s.form.begin(), s.form.end(),
                                 [](const RequestSettings::FormField& f) { return f.isFile; });
    if (multipart) {
      mime = Api().mime_init(easy);
      for (const auto& f : s.form) {
        curl_mimepart* part = Api().mime_addpart(mime);
        Api().mime_name(part, f.name.c_str());
        if (f.isFile)
          Api().mime_filedata(part, f.value.c_str());
        else
          Api().mime_data(part, f.value.data(), f.value.size());
      }
      Api().easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    } else {
      for (const auto& f : s.form) {
        // Fields a=1 and b="x y" give "a=1&b=x%20y".
        if (!formBody.empty()) formBody += '&';
        formBody += UrlEncodeForm(easy, f.name) + "=" + UrlEncodeForm(easy, f.value);
      }
      // Libcurl keeps the pointer without copying, so formBody is declared outside this branch to
      // outlive the transfer. The same holds for the caller's raw body below.
      Api().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(formBody.size()));
      Api().easy_setopt(easy, CURLOPT_POSTFIELDS, formBody.c_str());
    }
  } else if (s.type == HTTP_TYPE_POST) {
    Api().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body ? length : 0));
    Api().easy_setopt(easy, CURLOPT_POSTFIELDS, body ? body : "");
    // A raw body carries only the content type its caller names.
    if (!HasHeader(s, "Content-Type")) headers.Add("Content-Type:");
  } else {
    Api().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  // Set after the last Add, when the list is complete. Libcurl does not copy it, and headers frees
  // it only when Perform returns.
  Api().easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);

  bool aborted = false, timedOut = false;
  CURLcode done = CURLE_OK;
  bool finished = false;
  Clock& clock = ProgramClock();
  if (Api().multi_add_handle(multi, easy) != CURLM_OK) {
    r.error = "cannot start the request";
  } else {
    for (;;) {
      int running = 0;
      if (call.Stopped()) {
        aborted = true;
        break;
      }
      CURLMcode mc = Api().multi_perform(multi, &running);
      int left = 0;
      // The result is copied out because the message does not survive removing the handle.
      while (CURLMsg* m = Api().multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
          finished = true;
          done = m->data.result;
        }
      }
      // Checked before the error and stop tests, so a transfer that completed in this round keeps
      // its own result.
      if (finished) break;
      if (mc != CURLM_OK) {
        r.error = Api().multi_strerror(mc);
        break;
      }
      if (call.Stopped()) {
        aborted = true;
        break;
      }
      uint64_t now = clock.NowMs();
      uint64_t idle = now - call.lastProgress;
      if (idle >= timeout) {
        timedOut = true;
        break;
      }
      // With a timeout of 60000 and 59500 ms idle, the wait is 500. The cap of 1000 makes the loop
      // ask stop again regularly even when nobody wakes it.
      uint32_t wait = uint32_t(std::min<uint64_t>(timeout - idle, 1000));
      Api().multi_poll(multi, nullptr, 0, int(clock.RealSliceMs(wait)), nullptr);
    }
    // The easy handle must leave the multi handle before it is cleaned up.
    Api().multi_remove_handle(multi, easy);
  }

  long code = 0;
  Api().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  if (finished && done == CURLE_OK) {
    call.Begin();  // an empty body still announces its headers
    // An error status such as 404 is still a complete reply: replied is true and error holds the
    // status text.
    r.replied = true;
    r.status = int(code);
    if (code >= 400) {
      r.error = "HTTP " + std::to_string(code);
      if (!call.lineReason.empty()) r.error += " " + call.lineReason;
    }
  } else if (aborted || (finished && done == CURLE_ABORTED_BY_CALLBACK) ||
             (finished && done == CURLE_WRITE_ERROR && call.Stopped())) {
    r.error = "aborted";
  } else if (call.tooLarge) {
    r.error = kHttpReplyTooLarge;
  } else if (timedOut) {
    r.error = "timed out";
  } else if (finished) {
    // The buffer usually says more than the general text for the code, but libcurl may leave it
    // empty.
    r.error = errbuf[0] ? std::string(errbuf) : std::string(Api().easy_strerror(done));
  }
  if (r.error.empty() && !r.replied) r.error = "no reply";
  if (!r.replied) r.status = 0;

  // The easy handle goes first, as it still refers to the form parts and the error buffer.
  Api().easy_cleanup(easy);
  if (mime) Api().mime_free(mime);
  finish();
  return r;
}

}  // namespace httpora
