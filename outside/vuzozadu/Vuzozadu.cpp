#include "outside/vuzozadu/Vuzozadu.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/Text.h"
#include "outside/content/ProxySettings.h"
#include "outside/httpora/Transfer.h"
#include "outside/vuzozadu/AudioDevice.h"
#include "outside/vuzozadu/VoiceCodec.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/Random.h"

namespace {

// The pauses of the recording and playback threads: a frame's time on the
// program clock, ended early by a stop, so that whoever stops a thread and
// joins it never waits for clock time (which, on a test clock, may not come
// until the joiner moves it).
class FramePause {
 public:
  void Pause(uint32_t ms, const std::function<bool()>& stopped) {
    std::unique_lock<std::mutex> lock(mu_);
    WaitOnClock(lock, cv_, ms, stopped);
  }
  // After a stop flag was set.
  void Wake() {
    { std::lock_guard<std::mutex> lock(mu_); }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
};

std::string Native(const std::string& gbk) { return AnsiToUtf8(gbk); }

std::string VoicePath(uint32_t session, uint16_t message) {
  return "/voice/" + std::to_string(session) + "/" + std::to_string(message);
}

// Collects a GET body into a file, skipping the name prefix; a body longer
// than limit bytes (announced or as it comes) is refused whole.
class VoiceSink : public httpora::Transfer::Sink {
 public:
  VoiceSink(FILE* f, uint64_t limit) : file_(f), limit_(limit) {}
  void OnHeaders(int status, int64_t length) override {
    status_ = status;
    announced_ = length;
    if (length > 0 && uint64_t(length) > limit_) tooLarge_ = true;
  }
  void OnData(const char* data, size_t n) override {
    if (status_ != 200 || failed_ || tooLarge_) return;
    if (received_ + n > limit_) {
      tooLarge_ = true;
      return;
    }
    received_ += n;
    while (n && skip_ != 0) {
      if (head_ < 2) {
        len_ |= size_t(static_cast<uint8_t>(*data)) << (8 * head_);
        ++head_;
        ++data;
        --n;
        if (head_ == 2) skip_ = len_;
        continue;
      }
      const size_t k = std::min(n, skip_);
      skip_ -= k;
      data += k;
      n -= k;
    }
    if (n && std::fwrite(data, 1, n, file_) != n) failed_ = true;
    written_ += n;
  }
  bool TooLarge() const { return tooLarge_; }
  bool Complete() const {
    return status_ == 200 && !failed_ && !tooLarge_ && head_ == 2 && skip_ == 0 &&
           (announced_ < 0 || uint64_t(announced_) == received_);
  }
  uint64_t written() const { return written_; }

 private:
  FILE* file_;
  const uint64_t limit_;
  bool tooLarge_ = false;
  int status_ = 0;
  int64_t announced_ = -1;
  uint64_t received_ = 0;
  uint64_t written_ = 0;
  bool failed_ = false;
  int head_ = 0;
  size_t len_ = 0;
  size_t skip_ = SIZE_MAX;
};

}  // namespace

// ----- shared settings -----

struct CNetVoiceManage::Shared {
  mutable std::mutex mu;
  httpora::RequestSettings base;
  std::string folder;
  std::string user;
  HWND notify = nullptr;
  uint32_t session = 0;
  int serverIndex = 0;
  int model = 0;
};

CNetVoiceManage::CNetVoiceManage() : m_shared(std::make_shared<Shared>()) {}
CNetVoiceManage::~CNetVoiceManage() = default;

int CNetVoiceManage::Startup(const char* user, HWND wnd) {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  m_shared->user = user ? user : "";
  m_shared->notify = wnd;
  return 1;
}

void CNetVoiceManage::SetSession(uint32_t session, int serverIndex) {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  m_shared->session = session;
  m_shared->serverIndex = serverIndex;
}

void CNetVoiceManage::SetFileDir(const char* folder) {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  m_shared->folder = folder ? folder : "";
}

void CNetVoiceManage::SetProxy(int kind, const char* host, int port, const char* user,
                               const char* password) {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  content::ApplyProxy(m_shared->base, kind, host, port, user, password);
}

void CNetVoiceManage::SetNotifyWnd(HWND wnd) {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  m_shared->notify = wnd;
}

void CNetVoiceManage::SetTimeout(uint32_t ms) {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  m_shared->base.timeoutMs = ms ? ms : 60000;
}

void CNetVoiceManage::SetModelValue(int model) {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  m_shared->model = model;
}

std::string CNetVoiceManage::GetUser() const {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  return m_shared->user;
}
HWND CNetVoiceManage::GetNotifyWnd() const {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  return m_shared->notify;
}
uint32_t CNetVoiceManage::GetSession() const {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  return m_shared->session;
}
int CNetVoiceManage::GetServerIndex() const {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  return m_shared->serverIndex;
}
int CNetVoiceManage::GetModel() const {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  return m_shared->model;
}

std::string CNetVoiceManage::VoiceFile(uint32_t session, uint16_t message) const {
  std::lock_guard<std::mutex> lock(m_shared->mu);
  return m_shared->folder + "/" + m_shared->user + "/Media/" +
         std::to_string(static_cast<int32_t>(session)) + "_" + std::to_string(message);
}

std::string CNetVoiceManage::VoiceFile(uint32_t session, uint16_t message, const char* name) const {
  if (!name || !*name) return VoiceFile(session, message);
  const std::string n = name;
  // A plain name inside the Media folder, nothing that leads out of it.
  if (!IsPlainFileName(n, 64)) return std::string();
  std::lock_guard<std::mutex> lock(m_shared->mu);
  return m_shared->folder + "/" + m_shared->user + "/Media/" + n;
}

std::string CNetVoiceManage::NewVoiceName(uint32_t session, uint16_t message) {
  unsigned char bytes[8];
  if (!SecureRandom(bytes, sizeof bytes)) {
    std::random_device rd;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(rd());
  }
  static const char kHex[] = "0123456789abcdef";
  std::string tag;
  for (unsigned char b : bytes) {
    tag += kHex[b >> 4];
    tag += kHex[b & 15];
  }
  return std::to_string(static_cast<int32_t>(session)) + "_" + std::to_string(message) + "_" + tag;
}

void CNetVoiceManage::Notify(unsigned code, uintptr_t param) const {
  HWND wnd = GetNotifyWnd();
  // A notice whose window goes before it comes goes to the notify window of
  // then.
  if (wnd)
    PostMessageForwarded(wnd, WM_AUDIO_NOTIFY, code, static_cast<LPARAM>(param), [shared = m_shared] {
      std::lock_guard<std::mutex> lock(shared->mu);
      return shared->notify;
    });
}

namespace {
// Makes the Media folder of a voice file, closed to other users (also one
// an earlier version left open, when it is ours).
void MakeParent(const std::string& gbkFile) {
  const size_t slash = gbkFile.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = Native(gbkFile.substr(0, slash));
  CreateDirectories(folder);
  struct stat st;
  if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & 077) != 0)
    chmod(folder.c_str(), st.st_mode & 0700);
}

// A new file of the user alone; null when the name is taken (a stored
// message is never written over) or cannot be made.
FILE* CreateVoiceFile(const std::string& native) {
  const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}
}  // namespace

// ----- recording -----

// Each recording has its own device, stop, pauses, transfer and notify
// window, and a worker of its own. A recording is started while the one
// before may still wait for its sound up to its end and send its last part:
// its device is opened at once (the sound from the press is kept), and its
// worker reads it from then on, but posts nothing but its seconds and sends
// nothing before the worker of the one before has ended (and joins it), so
// that every notice of a message comes before those of the next.
namespace voice {
struct Recording {
  std::thread worker;
  std::atomic<bool> stop{false};   // the user ended it (its last part is still sent)
  std::atomic<bool> ended{false};  // it takes no more sound: it only finishes
  std::atomic<bool> done{false};   // its worker posts nothing any more
  uint64_t startedAt = 0;          // program clock at Capture (the press)
  FramePause pause;
  httpora::Transfer transfer;
  HWND notify = nullptr;                // under the manager's mu
  std::shared_ptr<Recording> previous;  // under the manager's mu; joined by this one's worker
};
}  // namespace voice

struct CNetCaptureManage::Impl {
  struct Target {
    std::string host;
    uint16_t port = 0;
  };
  std::mutex mu;
  std::map<std::pair<uint32_t, uint16_t>, Target> targets;
  std::shared_ptr<voice::Recording> current;  // the newest; under mu
  std::atomic<bool> closing{false};    // the manager goes: everything ends
  // Failure notices posted and not taken yet; shared with the notices in
  // flight, which give theirs back when their window is gone.
  std::shared_ptr<std::atomic<int>> failures = std::make_shared<std::atomic<int>>(0);

  HWND NotifyOf(const voice::Recording& r) {
    std::lock_guard<std::mutex> lock(mu);
    return r.notify;
  }
  // The windows that went, each with the window its notices went to then:
  // a notice posted to one of them before it went goes, in its turn, where
  // they went (shared with the notices in flight).
  struct Moves {
    std::mutex mu;
    std::map<HWND, HWND> to;
    HWND Resolve(HWND wnd) {
      std::lock_guard<std::mutex> lock(mu);
      for (size_t hops = 0; hops < to.size(); ++hops) {
        auto it = to.find(wnd);
        if (it == to.end()) break;
        wnd = it->second;
      }
      return wnd;
    }
  };
  std::shared_ptr<Moves> moves = std::make_shared<Moves>();
};

namespace {
// Takes one from a count that stays at 0 or above.
bool TakeOne(std::atomic<int>& n) {
  int v = n.load();
  while (v > 0)
    if (n.compare_exchange_weak(v, v - 1)) return true;
  return false;
}
}  // namespace

CNetCaptureManage::CNetCaptureManage() : m_impl(std::make_unique<Impl>()) {}

CNetCaptureManage::~CNetCaptureManage() {
  Impl& d = *m_impl;
  d.closing = true;
  std::shared_ptr<voice::Recording> newest;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    newest = d.current;
    for (voice::Recording* r = newest.get(); r; r = r->previous.get()) {
      r->stop = true;
      r->pause.Wake();
      r->transfer.Abort();
    }
  }
  // Each worker joins the one before it.
  if (newest && newest->worker.joinable()) newest->worker.join();
}

void CNetCaptureManage::SetModel(int model) { SetModelValue(model); }

void CNetCaptureManage::AddTask(uint32_t session, uint16_t message, const char* host,
                                uint16_t port) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  m_impl->targets[{session, message}] = {host ? host : "", port};
}

int CNetCaptureManage::GetFrameSize() const { return voice::kFrameBytes; }

bool CNetCaptureManage::TakeFailure() { return TakeOne(*m_impl->failures); }

void CNetCaptureManage::MoveNotices(HWND from, HWND to) {
  if (!from) return;
  {
    std::lock_guard<std::mutex> lock(m_impl->moves->mu);
    m_impl->moves->to[from] = to;
  }
  {
    std::lock_guard<std::mutex> lock(m_impl->mu);
    for (voice::Recording* r = m_impl->current.get(); r; r = r->previous.get())
      if (r->notify == from) r->notify = to;
  }
  std::lock_guard<std::mutex> lock(m_shared->mu);
  if (m_shared->notify == from) m_shared->notify = to;
}

int CNetCaptureManage::Capture(uint32_t session, uint16_t message, const char* key,
                               const char* name) {
  Impl& d = *m_impl;
  Impl::Target target;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    // A recording still taking sound; not one that only finishes.
    if (d.closing.load() || (d.current && !d.current->stop.load() && !d.current->ended.load())) return 0;
    auto it = d.targets.find({session, message});
    if (it == d.targets.end() || it->second.host.empty()) return 0;
    target = it->second;
  }
  voice::AudioDeviceFactory* factory = voice::GetAudioDeviceFactory();
  std::unique_ptr<voice::AudioInput> input = factory ? factory->MakeInput() : nullptr;
  if (!input || !input->Open()) return 0;

  const std::string file = VoiceFile(session, message, name);
  if (!file.empty()) MakeParent(file);
  httpora::RequestSettings settings;
  {
    std::lock_guard<std::mutex> lock(m_shared->mu);
    settings = m_shared->base;
  }
  settings.type = HTTP_TYPE_POST;
  settings.headers.emplace_back("Content-Type", "application/octet-stream");
  const std::string url = "http://" + target.host + ":" + std::to_string(target.port) +
                          VoicePath(session, message) + "?key=" + UrlEncode(key ? key : "") +
                          "&total=0&offset=";
  auto rec = std::make_shared<voice::Recording>();
  rec->notify = GetNotifyWnd();
  rec->startedAt = ProgramClock().NowMs();
  {
    std::lock_guard<std::mutex> lock(d.mu);
    rec->previous = d.current;
    d.current = rec;
  }
  voice::AudioInput* in = input.release();
  rec->worker = std::thread([this, r = rec.get(), in, file, settings, url] {
    Record(*r, std::unique_ptr<voice::AudioInput>(in), file, settings, url);
  });
  return 1;
}

void CNetCaptureManage::Record(voice::Recording& r, std::unique_ptr<voice::AudioInput> device,
                               const std::string& file, const httpora::RequestSettings& base,
                               const std::string& url) {
  httpora::RequestSettings settings = base;
  Impl& d = *m_impl;
  // A notice whose window goes before it comes (a chat closed) goes, in its
  // turn, where that window's notices were moved: the notices of a message
  // keep their order.
  const auto post = [&](unsigned code, uintptr_t param, std::function<void()> onDrop = {}) {
    HWND wnd = d.NotifyOf(r);
    if (wnd)
      return PostMessageForwarded(
                 wnd, WM_AUDIO_NOTIFY, code, static_cast<LPARAM>(param),
                 [moves = d.moves, wnd] { return moves->Resolve(wnd); }, std::move(onDrop)) != 0;
    if (onDrop) onDrop();
    return false;
  };
  // The recording before this one: until its worker has ended, this one
  // posts nothing but its seconds and sends nothing.
  std::shared_ptr<voice::Recording> previous;
  {
    std::lock_guard<std::mutex> lock(d.mu);
    previous = r.previous;
  }
  const auto previousOver = [&](bool wait) {
    if (!previous) return true;
    if (!wait && !previous->done.load()) return false;
    previous->worker.join();
    std::lock_guard<std::mutex> lock(d.mu);
    r.previous.reset();
    previous.reset();
    return true;
  };
  // The file is made with the first frame: a recording without sound
  // leaves none.
  FILE* out = nullptr;
  bool fileTried = file.empty();
  voice::Encoder encoder;
  std::vector<int16_t> pcm;
  std::string pending;  // coded, not sent yet
  uint64_t sent = 0, coded = 0;
  bool ok = true;
  auto send = [&](bool last) {
    settings.url = url + std::to_string(sent) + (last ? "&last=1" : "");
    const auto res = r.transfer.Perform(settings, pending.data(), pending.size(), nullptr, nullptr,
                                        [&] { return d.closing.load(); });
    if (!res.replied || res.status != 200) return false;
    sent += pending.size();
    pending.clear();
    return true;
  };
  // The first frames open the message on the server (notice 5); nothing
  // is sent before there is sound to send.
  bool opened = false;
  auto open = [&] {
    if (opened || pending.empty()) return true;
    if (!send(false)) return false;
    opened = true;
    post(AUDIO_UPLOAD_BEGIN, 0);
    return true;
  };
  int seconds = 0;
  const uint64_t maxBytes = uint64_t(kMaxSeconds) * 1000 / voice::kFrameMs * voice::kFrameBytes;
  int16_t buffer[1600];
  auto drain = [&] {
    size_t n;
    while ((n = device->Read(buffer, 1600)) > 0) pcm.insert(pcm.end(), buffer, buffer + n);
    size_t at = 0;
    while (pcm.size() - at >= size_t(voice::kFrameSamples) && coded < maxBytes) {
      uint8_t frame[voice::kFrameBytes];
      encoder.EncodeFrame(pcm.data() + at, frame);
      at += voice::kFrameSamples;
      pending.append(reinterpret_cast<char*>(frame), voice::kFrameBytes);
      if (!fileTried) {
        fileTried = true;
        out = CreateVoiceFile(Native(file));
      }
      if (out) std::fwrite(frame, 1, voice::kFrameBytes, out);
      coded += voice::kFrameBytes;
    }
    pcm.erase(pcm.begin(), pcm.begin() + static_cast<long>(at));
  };
  while (ok && !r.stop.load() && coded < maxBytes) {
    r.pause.Pause(voice::kFrameMs, [&] { return r.stop.load(); });
    drain();
    // The seconds of the hold, from the press, however late the device
    // hands its sound over; the hold's sixty seconds end the recording (its
    // sound up to then is still taken).
    const uint64_t heldMs = ProgramClock().NowMs() - r.startedAt;
    const int now = static_cast<int>(std::min<uint64_t>(heldMs / 1000, kMaxSeconds));
    if (now != seconds) {
      seconds = now;
      post(AUDIO_RECORD_TICK, static_cast<uintptr_t>(seconds));
    }
    if (now >= kMaxSeconds) break;
    if (!previousOver(false)) continue;
    if (!open()) ok = false;
    // A part a second while recording.
    if (ok && pending.size() >= size_t(1000 / voice::kFrameMs * voice::kFrameBytes) && !send(false))
      ok = false;
  }
  r.ended = true;
  device->Finish();
  // The sound up to the end: what the device holds now, and what it may
  // hand over a little later.
  const uint64_t endedAt = ProgramClock().NowMs();
  if (ok) drain();
  const auto closing = [&] { return d.closing.load(); };
  while (ok && !closing() && !device->Drained() && coded < maxBytes &&
         ProgramClock().NowMs() - endedAt < kTailWaitMs) {
    r.pause.Pause(voice::kFrameMs, closing);
    drain();
  }
  device->Close();
  device.reset();
  if (out) std::fclose(out);
  previousOver(true);
  if (ok && !open()) ok = false;
  const auto failed = [&] {
    if (d.closing.load()) return;
    ++*d.failures;
    post(AUDIO_TASK_FAILED, 0, [failures = d.failures] { TakeOne(*failures); });
  };
  if (!ok) {
    failed();
  } else {
    post(AUDIO_RECORD_END, static_cast<uintptr_t>(coded));
    // No sound at all: no message; notice 4 (length 0) is the last.
    if (opened) {
      if (!send(true))
        failed();
      else if (!d.closing.load())
        post(AUDIO_UPLOAD_END, 0);
    }
  }
  r.done = true;
}

void CNetCaptureManage::StopCapture() {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  if (voice::Recording* r = m_impl->current.get()) {
    r->stop = true;
    r->pause.Wake();
  }
}

// ----- playback -----

struct CNetPlayManage::Impl {
  struct Task {
    uint32_t session = 0;
    uint16_t message = 0;
    std::string name;  // the file's
    std::string host;
    uint16_t port = 0;
    std::atomic<uint32_t> length{0};
    std::atomic<bool> running{false};
    std::thread thread;
    httpora::Transfer transfer;
  };
  std::mutex mu;
  std::map<uintptr_t, std::unique_ptr<Task>> tasks;
  uintptr_t nextHandle = 0;
  std::atomic<bool> closing{false};

  std::thread player;
  std::atomic<bool> stopPlay{false};
  std::atomic<bool> playing{false};
  FramePause pause;  // ended by stopPlay
  httpora::Transfer playTransfer;

  Task* Find(uint32_t session, uint16_t message, const std::string& name) {
    for (auto& [h, t] : tasks)
      if (t->session == session && t->message == message && t->name == name) return t.get();
    return nullptr;
  }
};

CNetPlayManage::CNetPlayManage(unsigned) : m_impl(std::make_unique<Impl>()) {}

CNetPlayManage::~CNetPlayManage() {
  m_impl->closing = true;
  m_impl->stopPlay = true;
  m_impl->pause.Wake();
  m_impl->playTransfer.Abort();
  if (m_impl->player.joinable()) m_impl->player.join();
  std::lock_guard<std::mutex> lock(m_impl->mu);
  for (auto& [h, t] : m_impl->tasks) t->transfer.Abort();
  for (auto& [h, t] : m_impl->tasks)
    if (t->thread.joinable()) t->thread.join();
}

void CNetPlayManage::SetModel(int model, int) { SetModelValue(model); }

namespace {
// Puts a fetched file in place unless its name is taken meanwhile (by the
// other fetch of the same message, which then holds the same data): true
// when the name holds a file afterwards.
bool PlaceFetched(const std::string& temp, const std::string& native) {
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, native.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that rename: a link never replaces either.
  return link(temp.c_str(), native.c_str()) == 0 || errno == EEXIST;
}

// Fetches a voice file; true when it is complete on disk. Its length goes
// to *length. A body past CNetPlayManage::kMaxFetchBytes, or one that has
// not ended after kMaxFetchMs, fails, and nothing of it stays on disk.
bool FetchVoice(httpora::Transfer& transfer, httpora::RequestSettings settings,
                const std::string& host, uint16_t port, uint32_t session, uint16_t message,
                const std::string& key, const std::string& gbkFile, const std::atomic<bool>& stop,
                uint64_t* length) {
  if (gbkFile.empty()) return false;
  settings.type = HTTP_TYPE_GET;
  settings.url = "http://" + host + ":" + std::to_string(port) + VoicePath(session, message) +
                 "?key=" + UrlEncode(key);
  MakeParent(gbkFile);
  const std::string native = Native(gbkFile);
  std::string temp = native + ".part-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // 0600
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    std::remove(temp.c_str());
    return false;
  }
  VoiceSink sink(f, CNetPlayManage::kMaxFetchBytes);
  Clock& clock = ProgramClock();
  const uint64_t start = clock.NowMs();
  bool late = false;
  const auto r = transfer.Perform(settings, nullptr, 0, &sink, nullptr, [&] {
    if (clock.NowMs() - start >= CNetPlayManage::kMaxFetchMs) late = true;
    return stop.load() || sink.TooLarge() || late;
  });
  const bool closed = std::fclose(f) == 0;
  bool ok = closed && r.replied && sink.Complete() && !late && !stop.load() && PlaceFetched(temp, native);
  std::remove(temp.c_str());
  if (ok && length) {
    struct stat st;
    ok = stat(native.c_str(), &st) == 0;
    *length = ok ? uint64_t(st.st_size) : 0;
  }
  return ok;
}
}  // namespace

void CNetPlayManage::AddTask(uint32_t session, uint16_t message, const char* host, uint16_t port,
                             const char* key, const char* name) {
  Impl& d = *m_impl;
  const std::string n = name ? name : "";
  const std::string file = n.empty() ? std::string() : VoiceFile(session, message, n.c_str());
  if (file.empty()) return;
  std::lock_guard<std::mutex> lock(d.mu);
  if (d.closing.load()) return;
  Impl::Task* task = d.Find(session, message, n);
  if (!task) {
    auto t = std::make_unique<Impl::Task>();
    t->session = session;
    t->message = message;
    t->name = n;
    task = t.get();
    d.tasks[++d.nextHandle] = std::move(t);
  }
  if (task->running.load()) return;
  task->host = host ? host : "";
  task->port = port;
  if (!key || !*key || task->host.empty()) return;
  uintptr_t handle = 0;
  for (auto& [h, t] : d.tasks)
    if (t.get() == task) handle = h;
  // A message fetched once is kept as it is: never fetched over. Its fetch
  // is done all the same (a playback fetched it first): the task tells its
  // length with notice 10, as a fetch of its own would have.
  struct stat st;
  if (stat(Native(file).c_str(), &st) == 0) {
    task->length = static_cast<uint32_t>(st.st_size);
    Notify(AUDIO_DOWNLOAD_END, handle);
    return;
  }
  if (task->thread.joinable()) task->thread.join();
  httpora::RequestSettings settings;
  {
    std::lock_guard<std::mutex> l(m_shared->mu);
    settings = m_shared->base;
  }
  task->running = true;
  const std::string k = key;
  task->thread = std::thread([this, task, handle, settings, file, k] {
    uint64_t length = 0;
    bool ok = FetchVoice(task->transfer, settings, task->host, task->port, task->session, task->message, k,
                         file, m_impl->closing, &length);
    // A playback fetched it meanwhile: it is there all the same.
    struct stat st;
    if (!ok && !m_impl->closing.load() && stat(Native(file).c_str(), &st) == 0) {
      ok = true;
      length = uint64_t(st.st_size);
    }
    task->length = static_cast<uint32_t>(length);
    task->running = false;
    if (!m_impl->closing.load()) Notify(ok ? AUDIO_DOWNLOAD_END : AUDIO_TASK_FAILED, handle);
  });
}

int CNetPlayManage::GetTaskInfo(uintptr_t handle, uint32_t* session, uint16_t* message,
                                uint32_t* length, std::string* name) {
  std::lock_guard<std::mutex> lock(m_impl->mu);
  auto it = m_impl->tasks.find(handle);
  if (it == m_impl->tasks.end()) return 0;
  if (session) *session = it->second->session;
  if (message) *message = it->second->message;
  if (length) *length = it->second->length.load();
  if (name) *name = it->second->name;
  return 1;
}

int CNetPlayManage::Play(uint32_t session, uint16_t message, const char* key, const char* name) {
  Impl& d = *m_impl;
  // One playback at a time: a running one ends without a notice.
  d.stopPlay = true;
  d.pause.Wake();
  d.playTransfer.Abort();
  if (d.player.joinable()) d.player.join();
  d.stopPlay = false;

  if (d.closing.load()) return 0;
  const std::string file = VoiceFile(session, message, name);
  std::string host;
  uint16_t port = 0;
  uintptr_t task = 0;
  bool fetching = false;
  if (!file.empty() && name && *name) {  // an earlier version's file is only played
    std::lock_guard<std::mutex> lock(d.mu);
    if (Impl::Task* t = d.Find(session, message, name)) {
      host = t->host;
      port = t->port;
      fetching = t->running.load();
      for (auto& [h, each] : d.tasks)
        if (each.get() == t) task = h;
    }
  }
  struct stat st;
  const bool present = !file.empty() && !fetching && stat(Native(file).c_str(), &st) == 0;
  if (!present && host.empty()) {
    // Nothing to play and nowhere to fetch it from: the playback fails at
    // once, as one whose fetch fails.
    Notify(AUDIO_TASK_FAILED, 0);
    return 1;
  }

  voice::AudioDeviceFactory* factory = voice::GetAudioDeviceFactory();
  std::unique_ptr<voice::AudioOutput> output = factory ? factory->MakeOutput() : nullptr;
  if (!output || !output->Open()) return 0;
  httpora::RequestSettings settings;
  {
    std::lock_guard<std::mutex> lock(m_shared->mu);
    settings = m_shared->base;
  }
  d.playing = true;
  const std::string k = key ? key : "";
  voice::AudioOutput* out = output.release();
  d.player = std::thread([this, out, file, present, host, port, session, message, k, settings, task] {
    std::unique_ptr<voice::AudioOutput> device(out);
    Impl& d = *m_impl;
    bool ok = present;
    if (!ok) {
      uint64_t length = 0;
      ok = FetchVoice(d.playTransfer, settings, host, port, session, message, k, file, d.stopPlay,
                      &length);
      // The task's own fetch placed it meanwhile: it plays all the same.
      struct stat st;
      if (!ok && !d.stopPlay.load() && stat(Native(file).c_str(), &st) == 0) {
        ok = true;
        length = uint64_t(st.st_size);
      }
      // Fetched for its task: its length is told as the task's own fetch
      // would have told it.
      if (ok) {
        std::lock_guard<std::mutex> lock(d.mu);
        auto it = d.tasks.find(task);
        if (it != d.tasks.end()) {
          it->second->length = static_cast<uint32_t>(length);
          Notify(AUDIO_DOWNLOAD_END, task);
        }
      }
    }
    std::string data;
    const std::function<bool()> stopped = [&d] { return d.stopPlay.load(); };
    if (ok) ok = ReadWholeFile(Native(file), &data);
    if (ok) {
      voice::Decoder decoder;
      int16_t pcm[voice::kFrameSamples];
      const size_t frames = data.size() / voice::kFrameBytes;
      for (size_t i = 0; i < frames && !d.stopPlay.load(); ++i) {
        decoder.DecodeFrame(reinterpret_cast<const uint8_t*>(data.data()) + i * voice::kFrameBytes, pcm);
        size_t done = 0;
        while (done < size_t(voice::kFrameSamples) && !d.stopPlay.load()) {
          done += device->Write(pcm + done, voice::kFrameSamples - done);
          if (done < size_t(voice::kFrameSamples)) d.pause.Pause(voice::kFrameMs, stopped);
        }
      }
      while (!d.stopPlay.load() && device->Pending() > 0) d.pause.Pause(voice::kFrameMs, stopped);
    }
    device->Close();
    if (d.stopPlay.load() || d.closing.load()) return;  // Close notifies
    d.playing = false;
    Notify(ok ? AUDIO_PLAY_END : AUDIO_TASK_FAILED, 0);
  });
  return 1;
}

void CNetPlayManage::Close() {
  Impl& d = *m_impl;
  d.stopPlay = true;
  d.pause.Wake();
  d.playTransfer.Abort();
  if (d.player.joinable()) d.player.join();
  d.stopPlay = false;
  if (d.playing.exchange(false)) Notify(AUDIO_PLAY_END, 0);
}
