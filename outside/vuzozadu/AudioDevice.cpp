/*
 * Holds the process-wide pointer to the device factory, and a fake factory whose devices follow
 * the program clock. The fakes run no thread: each call works out from the elapsed milliseconds
 * how many samples have been made or played. Both device kinds point back to the FakeAudioDevices
 * that made them and lock its mutex in each operation, so that object must outlive them.
 */
#include "outside/vuzozadu/AudioDevice.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/Clock.h"

namespace voice {
namespace {
std::atomic<AudioDeviceFactory*> g_factory{nullptr};
constexpr uint64_t kSamplesPerMs = 8;
constexpr size_t kOutputRoom = 8000;  // one second
}  // namespace

void SetAudioDeviceFactory(AudioDeviceFactory* factory) { g_factory = factory; }
AudioDeviceFactory* GetAudioDeviceFactory() { return g_factory.load(); }

class FakeInput : public AudioInput {
 public:
  explicit FakeInput(FakeAudioDevices* owner) : owner_(owner) {}
  bool Open() override {
    std::lock_guard<std::mutex> lock(owner_->mu_);
    if (owner_->failOpen_) return false;
    // Counts successful opens; Close does not lower it.
    ++owner_->openInputs_;
    start_ = ProgramClock().NowMs();
    open_ = true;
    return true;
  }
  size_t Read(int16_t* samples, size_t max) override {
    std::lock_guard<std::mutex> lock(owner_->mu_);
    if (!open_) return 0;
    // Opened at 1000 ms and read at 1020, due is 160; with read_ at 100, up to 60 samples are
    // copied. A Finish at 1015 caps due at 120, leaving 20.
    uint64_t due = Made(ProgramClock().NowMs());
    if (finished_) due = std::min(due, Made(end_));
    if (due <= read_) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(due - read_, max));
    for (size_t i = 0; i < n; ++i) {
      const uint64_t at = read_ + i;
      // Past the end of the source the input goes on with silence.
      samples[i] = at < owner_->source_.size() ? owner_->source_[at] : 0;
    }
    read_ += n;
    return n;
  }
  void Finish() override {
    std::lock_guard<std::mutex> lock(owner_->mu_);
    // Only the first call fixes the end; a later one must not extend the recording.
    if (finished_) return;
    finished_ = true;
    end_ = ProgramClock().NowMs();
  }
  bool Drained() override {
    std::lock_guard<std::mutex> lock(owner_->mu_);
    // An input that is not open counts as drained, so nobody waits for it.
    return !open_ || (finished_ && read_ >= Made(end_));
  }
  void Close() override {
    std::lock_guard<std::mutex> lock(owner_->mu_);
    open_ = false;
  }

 private:
  // Samples made from the start to atMs.
  uint64_t Made(uint64_t atMs) const { return (atMs > start_ ? atMs - start_ : 0) * kSamplesPerMs; }
  FakeAudioDevices* owner_;
  bool open_ = false;
  uint64_t start_ = 0;
  uint64_t read_ = 0;
  bool finished_ = false;
  uint64_t end_ = 0;
};

class FakeOutput : public AudioOutput {
 public:
  explicit FakeOutput(FakeAudioDevices* owner) : owner_(owner) {}
  bool Open() override {
    std::lock_guard<std::mutex> lock(owner_->mu_);
    if (owner_->failOpen_) return false;
    last_ = ProgramClock().NowMs();
    open_ = true;
    return true;
  }
  size_t Write(const int16_t* samples, size_t n) override {
    std::lock_guard<std::mutex> lock(owner_->mu_);
    if (!open_) return 0;
    // Frees the room played since the last call before measuring it. With 7900 queued, 100 of 160
    // offered samples are taken; queued_ never exceeds kOutputRoom, so the subtraction cannot
    // wrap.
    Drain();
    const size_t take = std::min(n, kOutputRoom - queued_);
    // Samples are recorded once taken, before the clock has played them.
    owner_->played_.insert(owner_->played_.end(), samples, samples + take);
    queued_ += take;
    return take;
  }
  size_t Pending() override {
    std::lock_guard<std::mutex> lock(owner_->mu_);
    Drain();
    return queued_;
  }
  void Close() override {
    std::lock_guard<std::mutex> lock(owner_->mu_);
    open_ = false;
    queued_ = 0;
  }

 private:
  // The caller holds the mutex. After 25 ms, 200 samples are due; if only 150 are queued, the
  // minimum stops at 0 instead of wrapping. last_ advances even with an empty queue, so idle time
  // is not charged to samples written later.
  void Drain() {
    const uint64_t now = ProgramClock().NowMs();
    const uint64_t played = (now - last_) * kSamplesPerMs;
    last_ = now;
    queued_ -= static_cast<size_t>(std::min<uint64_t>(played, queued_));
  }
  FakeAudioDevices* owner_;
  bool open_ = false;
  uint64_t last_ = 0;
  size_t queued_ = 0;
};

std::unique_ptr<AudioInput> FakeAudioDevices::MakeInput() { return std::make_unique<FakeInput>(this); }
std::unique_ptr<AudioOutput> FakeAudioDevices::MakeOutput() {
  return std::make_unique<FakeOutput>(this);
}

void FakeAudioDevices::SetSource(std::vector<int16_t> samples) {
  std::lock_guard<std::mutex> lock(mu_);
  // An input already open continues in the new source at its own position.
  source_ = std::move(samples);
}

bool FakeAudioDevices::SetSourceFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<int16_t> samples;
  // Bytes are joined low first, whatever the machine's order: 0x34, 0x12 give 0x1234. An odd last
  // byte is dropped.
  unsigned char b[2];
  while (std::fread(b, 1, 2, f) == 2) samples.push_back(static_cast<int16_t>(b[0] | (b[1] << 8)));
  std::fclose(f);
  SetSource(std::move(samples));
  return true;
}

void FakeAudioDevices::FailOpen(bool fail) {
  std::lock_guard<std::mutex> lock(mu_);
  failOpen_ = fail;
}


std::vector<int16_t> FakeAudioDevices::Played() {
  std::lock_guard<std::mutex> lock(mu_);
  return played_;
}

int FakeAudioDevices::OpenInputs() {
  std::lock_guard<std::mutex> lock(mu_);
  return openInputs_;
}

}  // namespace voice
