// A 6 MiB attachment up and down through the attachment library, beside a
// bare libcurl transfer of the same bytes with the same fake server (one
// request each way). bytes_per_second compares them; "notices" counts the
// library's progress notices per transfer.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <string>

#include "outside/content/Content.h"
#include "platform/QueueDispatcher.h"
#include "tests/fakes/transfer/FakeTransferServer.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr size_t kSize = 6 * 1024 * 1024;
constexpr const char* kKey = "0123456789abcdef";

struct Site {
  // The members are built in declared order, so the server and the folder exist before this body
  // writes the file into the folder. The same bytes stay in memory for the curl upload and as the
  // content put on the server for downloads.
  Site() {
    bytes.assign(kSize, '\0');
    // Keeps bits 24 to 31 of the product as the byte, so the content varies but is the same on
    // every run: i = 0 gives 0x00, i = 1 gives 0x9E, i = 2 gives 0x3C.
    for (size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 24);
    file = dir.File("six.bin");
    testsupport::WriteFile(file, bytes);
  }
  fakes::FakeTransferServer server;
  testsupport::TempDir dir;
  std::string bytes;
  std::string file;
  // Shared by both upload benchmarks, so that neither sends under a number the other has used.
  std::atomic<uint16_t> next{1};
};

Site& S() {
  static Site site;
  return site;
}

struct Window : MessageReceiver {
  Window() : hwnd(RegisterWindow(this, &loop)) {}
  ~Window() override { UnregisterWindow(hwnd); }
  LRESULT OnWindowMessage(UINT msg, WPARAM w, LPARAM) override {
    if (msg != WM_ATTACHMENT_NOTIFY) return 0;
    if (w == OP_ATTACHMENT_TRANSMIT_LEN) ++progress;
    if (w == OP_ATTACHMENT_END || w == OP_ATTACHMENT_ERROR) last = int(w);
    return 0;
  }
  // Declared before hwnd because members are initialised in this order, and RegisterWindow is
  // handed the address of a loop that must already be constructed.
  QueueDispatcher loop;
  HWND hwnd;
  int progress = 0;
  // Stays 0 until the transfer ends or fails; the pumping loops wait on that, so both closing
  // codes must differ from 0.
  int last = 0;
};

// Claims the whole reply as consumed, since libcurl fails a transfer whose callback returns a
// smaller count.
size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }

void BM_ContentUpload(benchmark::State& state) {
  Site& s = S();
  CAttachmentManage lib;
  int notices = 0, transfers = 0;
  for (auto _ : state) {
    const uint16_t m = s.next++;
    // A new window for each transfer starts progress and last at 0 again.
    Window w;
    lib.AddAttachment(1, m, nullptr, w.hwnd, 0);
    lib.Upload("127.0.0.1", s.server.port(), 1, m, s.file.c_str(), kKey);
    w.loop.PumpUntil([&] { return w.last != 0; }, 60000);
    // A wait that runs out leaves last at 0 and lands here too. SkipWithError does not leave the
    // loop body, so CancelTask is still reached, while w is registered.
    if (w.last != OP_ATTACHMENT_END) state.SkipWithError("upload failed");
    notices += w.progress;
    ++transfers;
    lib.CancelTask(1, m);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
  state.counters["notices"] = double(notices) / std::max(transfers, 1);
}
// Wall time, because the default CPU time of this thread would leave out the time spent waiting
// for the transfer.
BENCHMARK(BM_ContentUpload)->Iterations(8)->UseRealTime();

void BM_CurlUpload(benchmark::State& state) {
  Site& s = S();
  CURL* curl = curl_easy_init();
  for (auto _ : state) {
    const uint16_t m = s.next++;
    const std::string url = "http://127.0.0.1:" + std::to_string(s.server.port()) +
                            "/content/1/" + std::to_string(m) + "?key=" + kKey +
                            "&total=" + std::to_string(kSize) + "&offset=0&last=1";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // libcurl keeps only this pointer, so the bytes must outlive the request. The size has to be
    // given as well: the first byte is 0, and a length taken by strlen would be 0.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, s.bytes.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(kSize));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl failed");
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_CurlUpload)->Iterations(8)->UseRealTime();

void BM_ContentDownload(benchmark::State& state) {
  Site& s = S();
  s.server.Put("content", 2, 1, kKey, "six.bin", s.bytes);
  CAttachmentManage lib;
  int notices = 0, transfers = 0;
  for (auto _ : state) {
    Window w;
    lib.AddAttachment(2, 1, nullptr, w.hwnd, 0);
    lib.Download("127.0.0.1", s.server.port(), 2, 1, s.dir.File("down.bin").c_str(), kKey);
    w.loop.PumpUntil([&] { return w.last != 0; }, 60000);
    if (w.last != OP_ATTACHMENT_END) state.SkipWithError("download failed");
    notices += w.progress;
    ++transfers;
    lib.CancelTask(2, 1);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
  state.counters["notices"] = double(notices) / std::max(transfers, 1);
}
BENCHMARK(BM_ContentDownload)->Iterations(8)->UseRealTime();

size_t ToFile(char* data, size_t size, size_t n, void* f) {
  // fwrite counts items, libcurl expects bytes. A short write returns less than size * n and makes
  // the transfer fail.
  return std::fwrite(data, size, n, static_cast<FILE*>(f)) * size;
}

void BM_CurlDownload(benchmark::State& state) {
  Site& s = S();
  s.server.Put("content", 2, 1, kKey, "six.bin", s.bytes);
  CURL* curl = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(s.server.port()) +
                          "/content/2/1?key=" + kKey;
  for (auto _ : state) {
    // Opening, emptying and closing the file fall within the timed loop, so the flush in fclose
    // counts towards the download.
    FILE* f = std::fopen(s.dir.File("curl.bin").c_str(), "wb");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, f);
    if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl failed");
    std::fclose(f);
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_CurlDownload)->Iterations(8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
