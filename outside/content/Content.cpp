/*
 * Moves files over HTTP on background threads: pictures from a plain address, reported to a
 * responser, and chat attachments sent in parts or fetched, reported to a window. A transfer is
 * registered first (AddTask, AddAttachment) and started once by a second call, which gives its job
 * a thread. The manager's lock guards the job lists and settings; a running job publishes its
 * progress through atomics and a lock around its name. Received bytes go into a .part file that
 * takes its final name only when complete. CancelTask and RemoveAll wait for threads outside the
 * manager's lock, because the threads take it themselves.
 */
#include "outside/content/Content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "controls/include/IAttachmentObject.h"
#include "core/Text.h"
#include "outside/content/ProxySettings.h"
#include "outside/httpora/Transfer.h"
#include "platform/Clock.h"

namespace {

// Paths are held in GBK and turned into UTF-8 only where a system call needs them.
std::string Native(const std::string& gbk) { return AnsiToUtf8(gbk); }

// A received file, made readable by the user only (what other people send
// is nobody else's business); null when it cannot be made.
FILE* CreatePrivateFile(const std::string& native) {
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  ::fchmod(fd, 0600);  // a leftover of an earlier attempt keeps no wider rights
  FILE* f = ::fdopen(fd, "wb");
  // fdopen takes the descriptor over only when it succeeds; after a failure it is still ours to
  // close.
  if (!f) ::close(fd);
  return f;
}

// Counts bytes and decides when a progress notice is due: at most
// kMaxProgressNotices per transfer whatever its size.
class Progress {
 public:
  void SetTotal(uint64_t total) { total_ = total; }
  // True when a notice should go out for done bytes.
  bool Step(uint64_t done) {
    // Without a total the steps have no upper end, so the count of notices is capped as well.
    if (sent_ >= CAttachmentManage::kMaxProgressNotices) return false;
    // Scales done to 0..kMaxProgressNotices, or counts whole MiB when the total is unknown.
    // Without a total, 2.5 MiB gives step 2: a notice is due if last_ was 0 or 1, and the next one
    // waits for 3 MiB. A chunk that jumps several steps makes one notice.
    const uint64_t step = total_ ? done * CAttachmentManage::kMaxProgressNotices / total_
                                 : done / (1024 * 1024);
    if (step <= last_) return false;
    last_ = step;
    ++sent_;
    return true;
  }

 private:
  uint64_t total_ = 0;
  uint64_t last_ = 0;
  int sent_ = 0;
};

}  // namespace

// Reduces a path to its last piece: dir/c.txt gives c.txt, while a path ending in a separator
// gives "file". The result is never empty, which SafeReceivedName relies on when it looks at the
// first character.
std::string SafeBaseName(const std::string& name) {
  // The last piece after a separator. GBK trail bytes may be 0x5C ('\\'):
  // walk by characters.
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (c == '/' || c == '\\') start = i + 1;
  }
  std::string base;
  for (size_t i = start; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // The second byte of a GBK character is at least 0x40 and never 0x7F, so dropping these bytes
    // splits no well-formed character.
    if (c < 0x20 || c == 0x7F) continue;
    base.push_back(static_cast<char>(c));
  }
  // Tested after the control characters are gone: a dot, a control byte and another dot have
  // become ".." only by now.
  if (base.empty() || base == "." || base == "..") return "file";
  return base;
}

// Stricter than SafeBaseName, for names that come from the other side: .profile becomes _profile
// and -rf becomes _rf, so the name is neither hidden nor read as an option. Each replacement is
// one byte for one byte, so the length does not change.
std::string SafeReceivedName(const std::string& name) {
  std::string safe = SafeBaseName(name);
  for (size_t i = 0; i < safe.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(safe[i]);
    if (c >= 0x81 && c <= 0xFE) {
      // A GBK character stays whole; half of one at the end prints as
      // nothing.
      if (i + 1 < safe.size()) ++i;
      else safe[i] = '_';
      continue;
    }
    if (c == '?' || c == 0xFF) safe[i] = '_';
  }
  if (safe[0] == '.' || safe[0] == '-') safe[0] = '_';
  return safe;
}

struct CAttachmentManage::Impl {
  // One transfer. The plain fields are filled in before the thread starts and left alone by it, so
  // it reads them without a lock; what changes during the run is atomic or, for name, under the
  // job's own mu. The thread holds a JobPtr too, so the job outlives its removal from a list. It
  // must still be joined before the last pointer goes: destroying a joinable std::thread ends the
  // program.
  struct Job {
    bool picture = false;
    uint16_t task = 0;
    uint32_t session = 0;
    uint16_t message = 0;
    std::string address;  // picture
    std::string host;     // chat
    int port = 0;
    std::string key;
    std::string path;  // GBK
    int flag = 0;
    IAttachmentObject* tile = nullptr;
    std::atomic<HWND> notify{nullptr};

    std::mutex mu;     // guards name
    std::string name;  // picture: the written file; chat: the original base name
    std::atomic<uint32_t> total{0};
    std::atomic<uint32_t> done{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::atomic<bool> finished{false};  // the last notice is under way
    std::atomic<bool> tooLarge{false};  // a download stopped at the size limit
    uint64_t deadlineMs = 0;            // a download ends by then (program clock)
    bool started = false;  // under the manager's lock
    httpora::Transfer transfer;
    std::thread thread;

    ~Job() {
      if (tile) tile->Release();
    }
    std::string Name() {
      std::lock_guard<std::mutex> lock(mu);
      return name;
    }
    void SetName(const std::string& n) {
      std::lock_guard<std::mutex> lock(mu);
      name = n;
    }
  };
  using JobPtr = std::shared_ptr<Job>;

  // Guards the members below and Job::started. It is not recursive and the job threads take it too
  // (Settings, NotifyPicture), so no listener may be called and no working thread waited for while
  // it is held.
  std::mutex mu;
  httpora::RequestSettings base;  // proxy and time-out
  DownFileResponser* responser = nullptr;
  int attachType = eAttachChat;
  std::vector<JobPtr> pictures;
  std::vector<JobPtr> chats;
  std::vector<JobPtr> retired;  // forgotten while their thread may run
  bool closing = false;         // the manager is going: nothing new starts

  // Under mu: joins retired jobs whose thread has ended.
  void ReapLocked() {
    for (auto it = retired.begin(); it != retired.end();) {
      // Only picture jobs are retired, and their running flag falls after RunPicture has returned,
      // so this join cannot wait for a thread that still needs mu. A job that was never started
      // has no thread and is simply dropped.
      if (!(*it)->running.load()) {
        if ((*it)->thread.joinable()) (*it)->thread.join();
        it = retired.erase(it);
      } else {
        ++it;
      }
    }
  }

  static void Stop(Job& job) {
    // The flag goes up before the abort, so that the Run method, when its Perform returns early,
    // already finds stop set and leaves without an error notice.
    job.stop = true;
    job.transfer.Abort();
  }
  static void Join(Job& job) {
    if (job.thread.joinable()) job.thread.join();
  }

  // Returns a copy: a transfer keeps the proxy and time-out it began with, and a later SetProxy or
  // SetTimeout reaches only those that take their settings afterwards.
  httpora::RequestSettings Settings() {
    std::lock_guard<std::mutex> lock(mu);
    return base;
  }

  // Reads the responser under the lock but calls it without, on the job's thread, because the
  // listener may call back into the manager (AddTask for a retry). The task number is passed as
  // the address of a local, so the pointer is good only during the call.
  void NotifyPicture(Job& job, unsigned code) {
    DownFileResponser* r;
    {
      std::lock_guard<std::mutex> lock(mu);
      r = responser;
    }
    if (!r || job.stop.load()) return;
    uint16_t task = job.task;
    r->OnDownFileNotify(code, &task);
  }

  static void NotifyChat(Job& job, unsigned code) {
    // A job that tells its end runs no more from the receiver's view: the
    // pair is free for the next transfer as soon as the notice arrives.
    if (code == OP_ATTACHMENT_END || code == OP_ATTACHMENT_ERROR) job.running = false;
    // Tested after running is cleared, so a stopped job that reaches its end counts as ended too,
    // though its window hears nothing.
    if (job.stop.load()) return;
    HWND wnd = job.notify.load();
    if (!wnd) return;
    PostMessage(wnd, WM_ATTACHMENT_NOTIFY, code,
                reinterpret_cast<LPARAM>(NotifyRecord(job.session, job.message)));
  }

  void RunPicture(const JobPtr& job);
  void RunUpload(const JobPtr& job);
  void RunDownload(const JobPtr& job);
};

namespace {

// Writes the body to a file as it arrives.
class FileSink : public httpora::Transfer::Sink {
 public:
  using OnBytes = std::function<void(uint64_t done, int64_t announced)>;
  FileSink(FILE* file, OnBytes onBytes) : file_(file), onBytes_(std::move(onBytes)) {}
  void OnHeaders(int status, int64_t length) override {
    status_ = status;
    announced_ = length;
  }
  void OnData(const char* data, size_t length) override {
    // The body of any other status, such as an error page, stays out of the file. After a failure
    // the rest is ignored, and the caller judges by failed() at the end.
    if (status_ != 200 || failed_) return;
    // A chunk that ends inside the prefix or exactly with it goes no further, so an empty file
    // never reaches onBytes_; RunDownload tells its name after the transfer.
    if (prefix_ && !TakePrefix(data, length)) return;
    // A chunk is taken whole or not at all: with 10 bytes of room left, one of 10 is written and
    // one of 11 is dropped entirely.
    if (written_ + length > limit_) {
      // Nothing past the limit reaches the disk.
      overLimit_ = failed_ = true;
      return;
    }
    // Without a file only the name is wanted: the bytes are counted.
    if (length && file_ && std::fwrite(data, 1, length, file_) != length) failed_ = true;
    written_ += length;
    if (onBytes_) onBytes_(written_, announced_);
  }
  // A u16 length and a name come before the file's bytes.
  void ExpectNamePrefix() { prefix_ = true; }
  // The most file bytes written; more fails the transfer.
  void SetLimit(uint64_t limit) { limit_ = limit; }
  bool overLimit() const { return overLimit_; }
  bool PrefixComplete() const { return !prefix_; }
  const std::string& PrefixName() const { return name_; }
  uint64_t written() const { return written_; }
  int status() const { return status_; }
  int64_t announced() const { return announced_; }
  bool failed() const { return failed_; }
  size_t prefixBytes() const { return prefixBytes_; }

 private:
  // Consumes prefix bytes; true when file bytes remain in data/length.
  bool TakePrefix(const char*& data, size_t& length) {
    // The prefix may arrive split anywhere, even between the two length bytes, so its state lives
    // in the object. Bytes 05 00 give need_ = 5 (low byte first); after five name bytes
    // prefixBytes_ is 7 and data points at the first file byte. A length of 0 ends the prefix at
    // once with an empty name.
    while (length && prefix_) {
      if (head_.size() < 2) {
        head_.push_back(*data++);
        --length;
        ++prefixBytes_;
        if (head_.size() == 2) {
          need_ = static_cast<uint8_t>(head_[0]) | (static_cast<uint8_t>(head_[1]) << 8);
          if (need_ == 0) prefix_ = false;
        }
        continue;
      }
      const size_t take = std::min(length, need_ - name_.size());
      name_.append(data, take);
      data += take;
      length -= take;
      prefixBytes_ += take;
      if (name_.size() == need_) prefix_ = false;
    }
    return length > 0;
  }

  FILE* file_;
  OnBytes onBytes_;
  int status_ = 0;
  int64_t announced_ = -1;
  uint64_t written_ = 0;
  bool failed_ = false;
  uint64_t limit_ = UINT64_MAX;
  bool overLimit_ = false;
  bool prefix_ = false;
  std::string head_;
  size_t need_ = 0;
  std::string name_;
  size_t prefixBytes_ = 0;
};

std::string ContentPath(uint32_t session, uint16_t message) {
  return "/content/" + std::to_string(session) + "/" + std::to_string(message);
}

std::string HostUrl(const std::string& host, int port) {
  return "http://" + host + ":" + std::to_string(port);
}

}  // namespace

// Fetches one picture on the job's thread, with the responser's calls made from here. The listener
// hears BEGIN, some progress, then FILE_NAME and END, or ERROR alone; once stop is set it hears
// nothing more.
void CAttachmentManage::Impl::RunPicture(const JobPtr& job) {
  NotifyPicture(*job, OP_ATTACHMENT_BEGIN);
  httpora::RequestSettings s = Settings();
  s.url = job->address;
  s.type = HTTP_TYPE_GET;
  // The temporary file lies beside the final one, so the rename stays within one directory and
  // nobody sees a half-written picture under the final name.
  const std::string temp = Native(job->path) + ".part";
  FILE* file = CreatePrivateFile(temp);
  bool ok = false;
  uint64_t size = 0;
  if (file) {
    Progress progress;
    FileSink sink(file, [&](uint64_t done, int64_t announced) {
      job->done = static_cast<uint32_t>(done);
      progress.SetTotal(announced > 0 ? static_cast<uint64_t>(announced) : 0);
      if (progress.Step(done)) NotifyPicture(*job, OP_ATTACHMENT_TRANSMIT_LEN);
    });
    const httpora::Transfer::Result r =
        job->transfer.Perform(s, nullptr, 0, &sink, nullptr, [&] { return job->stop.load(); });
    // Buffered bytes may reach the disk only here, so a full disk can show first as a failing
    // fclose.
    const bool closed = std::fclose(file) == 0;
    size = sink.written();
    // A 200 alone is not enough: the size must match the announced length when there is one, and
    // an empty picture counts as failed.
    ok = closed && r.replied && r.status == 200 && !sink.failed() && size > 0 &&
         (sink.announced() < 0 || static_cast<uint64_t>(sink.announced()) == size);
    if (ok) ok = std::rename(temp.c_str(), Native(job->path).c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
  }
  if (job->stop.load()) return;
  // From here the task may be registered again (a retry from the notice).
  job->finished = true;
  if (ok) {
    job->total = static_cast<uint32_t>(size);
    // Total and name are in place before the notice that makes the listener ask for them.
    job->SetName(job->path);
    NotifyPicture(*job, OP_ATTACHMENT_FILE_NAME);
    NotifyPicture(*job, OP_ATTACHMENT_END);
  } else {
    NotifyPicture(*job, OP_ATTACHMENT_ERROR);
  }
}

// Sends the file as a series of POSTs, each with up to kUploadPart bytes and its offset in the
// query. The next part goes out only after a 200 for the one before; the first failure ends the
// upload.
void CAttachmentManage::Impl::RunUpload(const JobPtr& job) {
  NotifyChat(*job, OP_ATTACHMENT_BEGIN);
  FILE* file = std::fopen(Native(job->path).c_str(), "rb");
  if (!file) {
    NotifyChat(*job, OP_ATTACHMENT_ERROR);
    return;
  }
  std::fseek(file, 0, SEEK_END);
  const long end = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  // The progress counts are 32 bits wide, so a file above 2^31 - 1 bytes is refused, as is a
  // failed ftell (-1).
  if (end < 0 || end > 0x7FFFFFFF) {
    std::fclose(file);
    NotifyChat(*job, OP_ATTACHMENT_ERROR);
    return;
  }
  const uint64_t size = static_cast<uint64_t>(end);
  job->total = static_cast<uint32_t>(size);
  job->SetName(SafeBaseName(job->path));
  NotifyChat(*job, OP_ATTACHMENT_FILE_NAME);

  httpora::RequestSettings s = Settings();
  s.type = HTTP_TYPE_POST;
  s.headers.emplace_back("Content-Type", "application/octet-stream");
  const std::string prefix = HostUrl(job->host, job->port) + ContentPath(job->session, job->message) +
                             "?key=" + UrlEncode(job->key) + "&total=" + std::to_string(size) +
                             "&name=" + UrlEncode(AnsiToUtf8(job->Name())) + "&offset=";
  std::vector<char> part(kUploadPart);
  Progress progress;
  progress.SetTotal(size);
  uint64_t offset = 0;
  bool ok = true;
  // The test comes last so that an empty file also makes one request: with n and offset 0, 0 + 0
  // >= 0 adds last=1. A file of two and a half parts takes three requests, and only the third is
  // marked last.
  do {
    const size_t n = std::fread(part.data(), 1, part.size(), file);
    if (n == 0 && offset < size) {
      ok = false;  // the file shrank or cannot be read
      break;
    }
    s.url = prefix + std::to_string(offset) + (offset + n >= size ? "&last=1" : "");
    const httpora::Transfer::Result r = job->transfer.Perform(
        s, part.data(), n, nullptr, nullptr, [&] { return job->stop.load(); });
    if (!r.replied || r.status != 200) {
      ok = false;
      break;
    }
    offset += n;
    job->done = static_cast<uint32_t>(offset);
    if (progress.Step(offset)) NotifyChat(*job, OP_ATTACHMENT_TRANSMIT_LEN);
  } while (offset < size && !job->stop.load());
  std::fclose(file);
  if (job->stop.load()) return;
  NotifyChat(*job, ok ? OP_ATTACHMENT_END : OP_ATTACHMENT_ERROR);
}

void CAttachmentManage::Impl::RunDownload(const JobPtr& job) {
  NotifyChat(*job, OP_ATTACHMENT_BEGIN);
  httpora::RequestSettings s = Settings();
  s.type = HTTP_TYPE_GET;
  s.url = HostUrl(job->host, job->port) + ContentPath(job->session, job->message) +
          "?key=" + UrlEncode(job->key);
  // With flag 2 only the name is wanted: no file is made, and the transfer is cut off once file
  // bytes show that the name is complete.
  const bool nameOnly = job->flag == 2;
  const std::string native = Native(job->path);
  const std::string temp = native + ".part";
  FILE* file = nameOnly ? nullptr : CreatePrivateFile(temp);
  if (!file && !nameOnly) {
    NotifyChat(*job, OP_ATTACHMENT_ERROR);
    return;
  }
  Progress progress;
  bool named = false;
  // The callback needs the sink it is being handed to, which does not exist yet; the pointer is
  // filled in before Perform can call it.
  FileSink* sinkPtr = nullptr;
  FileSink sink(file, [&](uint64_t done, int64_t announced) {
    const uint64_t prefix = sinkPtr->prefixBytes();
    if (!named) {
      // The first file bytes mean that the name is complete. The announced length covers the
      // prefix as well: 1007 announced with a prefix of 7 makes a total of 1000.
      named = true;
      job->SetName(SafeReceivedName(Utf8ToAnsi(sinkPtr->PrefixName())));
      if (announced > 0 && static_cast<uint64_t>(announced) >= prefix) {
        job->total = static_cast<uint32_t>(static_cast<uint64_t>(announced) - prefix);
        progress.SetTotal(job->total.load());
      }
      NotifyChat(*job, OP_ATTACHMENT_FILE_NAME);
    }
    job->done = static_cast<uint32_t>(done);
    if (!nameOnly && progress.Step(done)) NotifyChat(*job, OP_ATTACHMENT_TRANSMIT_LEN);
  });
  sinkPtr = &sink;
  sink.ExpectNamePrefix();
  sink.SetLimit(kMaxDownloadBytes);
  // The whole download is bounded, from the call that started it, not only
  // its pauses: a body that drips a byte now and then ends here too.
  const uint64_t deadline = job->deadlineMs;
  bool outOfTime = false;
  const httpora::Transfer::Result r = job->transfer.Perform(s, nullptr, 0, &sink, nullptr, [&] {
    // Once set, outOfTime stays set, so the checks after Perform see the same verdict that ended
    // the transfer.
    if (!outOfTime && ProgramClock().NowMs() >= deadline) outOfTime = true;
    return job->stop.load() || sink.overLimit() || (nameOnly && named) || outOfTime;
  });
  if (nameOnly) {
    // The name came with the first bytes (told above), or with none.
    if (named) return;
    // Reached when no file byte followed the name, as with an empty file: a complete prefix under
    // status 200 is answer enough.
    const bool told = !outOfTime && sink.status() == 200 && sink.PrefixComplete() && !sink.failed();
    if (told) job->SetName(SafeReceivedName(Utf8ToAnsi(sink.PrefixName())));
    // NotifyChat clears running only for END and ERROR, while a successful name look closes with
    // FILE_NAME.
    job->running = false;  // a name look ends with its answer
    NotifyChat(*job, told ? OP_ATTACHMENT_FILE_NAME : OP_ATTACHMENT_ERROR);
    return;
  }
  const bool closed = std::fclose(file) == 0;
  // Set before the error notice goes out, so the window can ask IsAttachmentTooLarge as soon as it
  // gets it.
  if (sink.overLimit()) job->tooLarge = true;
  // The announced length is compared with file and prefix bytes together: 1007 announced needs
  // 1000 written after a prefix of 7. Unlike a picture, an empty file is accepted.
  bool ok = closed && !outOfTime && r.replied && r.status == 200 && !sink.failed() && sink.PrefixComplete() &&
            (sink.announced() < 0 ||
             static_cast<uint64_t>(sink.announced()) == sink.written() + sink.prefixBytes());
  if (ok && !named) {
    // An empty file: the name came without bytes after it.
    job->SetName(SafeReceivedName(Utf8ToAnsi(sink.PrefixName())));
    job->total = 0;
    NotifyChat(*job, OP_ATTACHMENT_FILE_NAME);
  }
  if (ok) ok = std::rename(temp.c_str(), native.c_str()) == 0;
  if (!ok) std::remove(temp.c_str());
  if (job->stop.load()) return;
  NotifyChat(*job, ok ? OP_ATTACHMENT_END : OP_ATTACHMENT_ERROR);
}

// ----- the manager -----

CAttachmentManage::CAttachmentManage() : m_impl(std::make_unique<Impl>()) {}

CAttachmentManage::~CAttachmentManage() {
  {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    // Raised before the wait, so that a listener called by a job that is still ending cannot start
    // a transfer RemoveAll has already passed by.
    m_impl->closing = true;
  }
  RemoveAll();
}

void CAttachmentManage::SetModel(int) {}

void CAttachmentManage::SetProxy(int kind, const char* host, int port, const char* user,
                                 const char* password) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  content::ApplyProxy(m_impl->base, kind, host, port, user, password);
}

void CAttachmentManage::SetTimeout(uint32_t ms) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  // Zero selects the default of 60000 ms rather than no limit.
  m_impl->base.timeoutMs = ms ? ms : 60000;
}

// Empties the lists under the lock, then stops every job before joining the first, so the threads
// wind down side by side. It must not be called from a picture notice: that runs on a job's
// thread, which would then join itself.
void CAttachmentManage::RemoveAll() {
  std::vector<Impl::JobPtr> jobs;
  {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    jobs.swap(m_impl->pictures);
    jobs.insert(jobs.end(), m_impl->chats.begin(), m_impl->chats.end());
    m_impl->chats.clear();
    jobs.insert(jobs.end(), m_impl->retired.begin(), m_impl->retired.end());
    m_impl->retired.clear();
  }
  for (auto& j : jobs) Impl::Stop(*j);
  for (auto& j : jobs) Impl::Join(*j);
}

void CAttachmentManage::SetResponser(DownFileResponser* responser) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  m_impl->responser = responser;
}

void CAttachmentManage::SetAttachType(int type) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  m_impl->attachType = type;
}

// Registers a picture without starting it; DownloadPicture does that. A task number still being
// fetched is refused with 0. One that has finished or never started is replaced, and the old job
// is retired rather than joined, since the caller may be its own thread.
int CAttachmentManage::AddTask(uint16_t task, const char* address, int flag) {
  if (!address || !*address) return 0;
  auto job = std::make_shared<Impl::Job>();
  job->picture = true;
  job->task = task;
  job->address = address;
  job->flag = flag;
  std::lock_guard<std::mutex> lock(m_impl->mu);
  m_impl->ReapLocked();
  auto& list = m_impl->pictures;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& j) { return j->task == task; });
  if (it != list.end()) {
    if ((*it)->running.load() && !(*it)->finished.load()) return 0;
    m_impl->retired.push_back(*it);
    list.erase(it);
  }
  list.push_back(job);
  return 1;
}

int CAttachmentManage::DownloadPicture(uint16_t task, const char* path) {
  if (!path || !*path) return 0;
  std::lock_guard<std::mutex> lock(m_impl->mu);
  auto& list = m_impl->pictures;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& j) { return j->task == task; });
  if (m_impl->closing || it == list.end() || (*it)->started) return 0;
  Impl::JobPtr job = *it;
  job->path = path;
  job->started = true;
  // Set before the thread exists; set afterwards, it could overwrite the false of a thread that
  // had already ended and leave the job running for good.
  job->running = true;
  Impl* impl = m_impl.get();
  job->thread = std::thread([impl, job] {
    impl->RunPicture(job);
    job->running = false;
  });
  return 1;
}

// The name stays empty until the picture is complete, then holds the path given to
// DownloadPicture.
std::string CAttachmentManage::GetAttachmentFileName(uint16_t task) {
  Impl::JobPtr job;
  {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    for (auto& j : m_impl->pictures)
      if (j->task == task) job = j;
  }
  return job ? job->Name() : std::string();
}

// Stays 0 during the transfer: RunPicture sets a picture's total only once the file is in place.
uint32_t CAttachmentManage::GetAttachmentTransmitTotalLen(uint16_t task) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  for (auto& j : m_impl->pictures)
    if (j->task == task) return j->total.load();
  return 0;
}

// Takes over the caller's reference to tile in either case: the job releases it when destroyed, or
// it is released here when the pair is already listed. A finished job keeps its pair taken until
// CancelTask or RemoveAll takes it out.
int CAttachmentManage::AddAttachment(uint32_t session, uint16_t message, IAttachmentObject* tile,
                                     HWND notify, int flag) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  m_impl->ReapLocked();
  for (auto& j : m_impl->chats) {
    if (j->session == session && j->message == message) {
      if (tile) tile->Release();  // the caller handed it over
      return 0;
    }
  }
  auto job = std::make_shared<Impl::Job>();
  job->session = session;
  job->message = message;
  job->tile = tile;
  job->notify = notify;
  job->flag = flag;
  m_impl->chats.push_back(job);
  return 1;
}

namespace {
// The caller must hold the manager's lock. The pointer returned shares ownership, so the job stays
// valid after the lock is let go.
template <class List>
typename List::value_type FindChat(List& list, uint32_t session, uint16_t message) {
  for (auto& j : list)
    if (j->session == session && j->message == message) return j;
  return nullptr;
}
}  // namespace

// Needs an earlier AddAttachment for the pair. A job runs once, in one direction: after Upload or
// Download has started it, both return 0 for it.
int CAttachmentManage::Upload(const char* host, int port, uint32_t session, uint16_t message,
                              const char* path, const char* key) {
  if (!host || !path || !key) return 0;
  std::lock_guard<std::mutex> lock(m_impl->mu);
  Impl::JobPtr job = FindChat(m_impl->chats, session, message);
  if (m_impl->closing || !job || job->started) return 0;
  job->host = host;
  job->port = port;
  job->path = path;
  job->key = key;
  job->started = true;
  job->running = true;
  Impl* impl = m_impl.get();
  job->thread = std::thread([impl, job] {
    impl->RunUpload(job);
    job->running = false;
  });
  return 1;
}

int CAttachmentManage::Download(const char* host, int port, uint32_t session, uint16_t message,
                                const char* path, const char* key) {
  if (!host || !path || !key) return 0;
  std::lock_guard<std::mutex> lock(m_impl->mu);
  Impl::JobPtr job = FindChat(m_impl->chats, session, message);
  if (m_impl->closing || !job || job->started) return 0;
  job->host = host;
  job->port = port;
  job->path = path;
  job->key = key;
  // The time is fixed here, before the thread starts, so a slow start counts against the download;
  // a name look gets its own limit.
  job->deadlineMs = ProgramClock().NowMs() + (job->flag == 2 ? kNameLookMs : kMaxDownloadMs);
  job->started = true;
  job->running = true;
  Impl* impl = m_impl.get();
  job->thread = std::thread([impl, job] {
    impl->RunDownload(job);
    job->running = false;
  });
  return 1;
}

// The index is a position in the list and holds only until an earlier entry is cancelled: after
// the first of three goes, index 2 becomes 1.
int CAttachmentManage::FindAttachment(uint32_t session, uint16_t message) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  const auto& list = m_impl->chats;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->session == session && list[i]->message == message) return static_cast<int>(i);
  return -1;
}

// Finds the next running transfer of a window at or after start. To go through them all, call
// again with the returned index plus 1 until it gives -1; session and message are written only on
// a hit.
int CAttachmentManage::FindAttachmentLoading(HWND notify, uint32_t* session, uint16_t* message,
                                             int start) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  const auto& list = m_impl->chats;
  for (size_t i = std::max(start, 0); i < list.size(); ++i) {
    const auto& j = list[i];
    if (j->notify.load() == notify && j->running.load()) {
      if (session) *session = j->session;
      if (message) *message = j->message;
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Hands out the job's own pointer without adding a reference, so it holds only as long as the job
// does.
IAttachmentObject* CAttachmentManage::GetAttachmentData(int index) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  if (index < 0 || index >= static_cast<int>(m_impl->chats.size())) return nullptr;
  return m_impl->chats[static_cast<size_t>(index)]->tile;
}

std::string CAttachmentManage::GetAttachmentFileName(uint32_t session, uint16_t message) {
  Impl::JobPtr job;
  {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    job = FindChat(m_impl->chats, session, message);
  }
  return job ? job->Name() : std::string();
}

bool CAttachmentManage::IsAttachmentRunning(uint32_t session, uint16_t message) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  Impl::JobPtr job = FindChat(m_impl->chats, session, message);
  return job && job->running.load();
}

bool CAttachmentManage::IsAttachmentTooLarge(uint32_t session, uint16_t message) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  Impl::JobPtr job = FindChat(m_impl->chats, session, message);
  return job && job->tooLarge.load();
}

// Counts file bytes only; the name in front of a download is left out, so the figure compares
// directly with the total.
uint32_t CAttachmentManage::GetAttachmentTransmitLen(uint32_t session, uint16_t message) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  Impl::JobPtr job = FindChat(m_impl->chats, session, message);
  return job ? job->done.load() : 0;
}

uint32_t CAttachmentManage::GetAttachmentTransmitTotalLen(uint32_t session, uint16_t message) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  Impl::JobPtr job = FindChat(m_impl->chats, session, message);
  return job ? job->total.load() : 0;
}

// The window is read anew for each notice, so a change takes effect from the next one on; null
// silences the job without stopping it.
void CAttachmentManage::SetAttachmentNotifyWnd(int index, HWND notify) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  if (index < 0 || index >= static_cast<int>(m_impl->chats.size())) return;
  m_impl->chats[static_cast<size_t>(index)]->notify = notify;
}

// Takes the pair off the list first, which frees it for a new AddAttachment at once, then blocks
// until the thread has ended. The tile is released when the last pointer to the job goes.
void CAttachmentManage::CancelTask(uint32_t session, uint16_t message) {
  Impl::JobPtr job;
  {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    auto& list = m_impl->chats;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& j) {
      return j->session == session && j->message == message;
    });
    if (it == list.end()) return;
    job = *it;
    list.erase(it);
  }
  Impl::Stop(*job);
  Impl::Join(*job);
}

const AttachmentNotifyRecord* CAttachmentManage::NotifyRecord(uint32_t session, uint16_t message) {
  // One immutable record per pair for the life of the process, so a posted
  // notice never points at freed memory, whenever it is read.
  static std::mutex mu;
  static std::map<uint64_t, std::unique_ptr<AttachmentNotifyRecord>> records;
  // The message fills the low 16 bits, so no two pairs share a key: session 5, message 3 gives 5 *
  // 65536 + 3 = 327683.
  const uint64_t key = (static_cast<uint64_t>(session) << 16) | message;
  std::lock_guard<std::mutex> lock(mu);
  auto& slot = records[key];
  if (!slot) slot.reset(new AttachmentNotifyRecord{session, message});
  return slot.get();
}
