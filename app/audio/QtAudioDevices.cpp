// The voice library's devices on the desktop's default input and output
// through Qt Multimedia, 16-bit mono at 8 kHz. Devices open on the UI thread
// (where the library's Capture and Play are called; elsewhere opening
// fails); the library's threads read and write through locked buffers, and
// a close from another thread is queued to the UI thread without waiting.
#include "app/audio/QtAudioDevices.h"

#include "app/audio/CaptureBound.h"
#include "platform/Clock.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace {

QAudioFormat VoiceFormat() {
  QAudioFormat f;
  f.setSampleRate(8000);
  f.setChannelCount(1);
  f.setSampleFormat(QAudioFormat::Int16);
  return f;
}

// Runs fn on the UI thread: at once there, else queued (never waiting, so
// a worker that the UI thread joins cannot deadlock on it).
template <class F>
void PostToUi(F fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

constexpr size_t kMaxBuffered = 8000 * 70;  // longer than any recording
constexpr size_t kOutputRoom = 8000;        // one second
constexpr uint32_t kInputBytesPerSecond = 8000 * 2;

// What the sound server is asked to hand over at a time: a tenth of a
// second. Left to itself it may pick two seconds, and a recording would
// then lose what was said after its last block.
constexpr qsizetype kInputBlockBytes = kInputBytesPerSecond / 10;

// Samples between a Qt device (UI thread) and the voice library's thread.
struct SampleBuffer {
  std::mutex mu;
  std::deque<int16_t> samples;
  size_t inDevice = 0;  // output: bytes the device still holds, in samples
  // input: what of the source's sound is part of the recording
  std::unique_ptr<audio::CaptureBound> bound;
};

// Opened on the UI thread (the library opens devices where it is called:
// Capture and Play run there); closed from any thread.
class QtInput : public voice::AudioInput {
 public:
  ~QtInput() override { Close(); }
  bool Open() override {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return false;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull() || !device.isFormatSupported(VoiceFormat())) return false;
    auto source = std::make_unique<QAudioSource>(device, VoiceFormat());
    source->setBufferSize(kInputBlockBytes);
    std::shared_ptr<SampleBuffer> buffer = buffer_;
    {
      // What the source kept from before the start is not part of the
      // recording, nor what it gives of the time after the end.
      std::lock_guard<std::mutex> lock(buffer->mu);
      buffer->bound = std::make_unique<audio::CaptureBound>(kInputBytesPerSecond, 2, ProgramClock().NowMs());
    }
    QIODevice* io = source->start();
    if (!io) return false;
    QObject::connect(io, &QIODevice::readyRead, io, [buffer, io] {
      const QByteArray bytes = io->readAll();
      const size_t whole = static_cast<size_t>(bytes.size()) & ~size_t(1);
      std::lock_guard<std::mutex> lock(buffer->mu);
      const audio::CaptureBound::Part part = buffer->bound->Pass(whole, ProgramClock().NowMs());
      const qsizetype end = qsizetype(part.from + part.count);
      for (qsizetype i = qsizetype(part.from); i + 1 < end && buffer->samples.size() < kMaxBuffered; i += 2) {
        buffer->samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                                       (static_cast<uint8_t>(bytes[i + 1]) << 8)));
      }
    });
    source_ = source.release();
    return true;
  }
  size_t Read(int16_t* samples, size_t max) override {
    std::lock_guard<std::mutex> lock(buffer_->mu);
    const size_t n = std::min(max, buffer_->samples.size());
    std::copy(buffer_->samples.begin(), buffer_->samples.begin() + static_cast<long>(n), samples);
    buffer_->samples.erase(buffer_->samples.begin(), buffer_->samples.begin() + static_cast<long>(n));
    return n;
  }
  void Finish() override {
    std::lock_guard<std::mutex> lock(buffer_->mu);
    if (buffer_->bound) buffer_->bound->End(ProgramClock().NowMs());
  }
  bool Drained() override {
    std::lock_guard<std::mutex> lock(buffer_->mu);
    return !buffer_->bound || !source_.load() || buffer_->bound->Drained();
  }
  void Close() override {
    QAudioSource* source = source_.exchange(nullptr);
    if (!source) return;
    PostToUi([source] {
      source->stop();
      delete source;
    });
  }

 private:
  std::shared_ptr<SampleBuffer> buffer_ = std::make_shared<SampleBuffer>();
  std::atomic<QAudioSource*> source_{nullptr};
};

class QtOutput : public voice::AudioOutput {
 public:
  ~QtOutput() override { Close(); }
  bool Open() override {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return false;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || !device.isFormatSupported(VoiceFormat())) return false;
    auto sink = std::make_unique<QAudioSink>(device, VoiceFormat());
    QIODevice* io = sink->start();
    if (!io) return false;
    auto* timer = new QTimer(sink.get());
    QAudioSink* raw = sink.get();
    std::shared_ptr<SampleBuffer> buffer = buffer_;
    // Every 20 ms the buffered samples move into the device as it has room.
    QObject::connect(timer, &QTimer::timeout, raw, [buffer, raw, io] {
      std::lock_guard<std::mutex> lock(buffer->mu);
      const size_t n = std::min<size_t>(buffer->samples.size(), static_cast<size_t>(raw->bytesFree() / 2));
      QByteArray bytes(static_cast<qsizetype>(n * 2), Qt::Uninitialized);
      for (size_t i = 0; i < n; ++i) {
        const int16_t v = buffer->samples[i];
        bytes[static_cast<qsizetype>(2 * i)] = static_cast<char>(v & 0xFF);
        bytes[static_cast<qsizetype>(2 * i + 1)] = static_cast<char>((v >> 8) & 0xFF);
      }
      buffer->samples.erase(buffer->samples.begin(), buffer->samples.begin() + static_cast<long>(n));
      if (n) io->write(bytes);
      buffer->inDevice =
          static_cast<size_t>(std::max<qsizetype>(0, raw->bufferSize() - raw->bytesFree()) / 2);
    });
    timer->start(20);
    sink_ = sink.release();
    return true;
  }
  size_t Write(const int16_t* samples, size_t n) override {
    if (!sink_.load()) return 0;
    std::lock_guard<std::mutex> lock(buffer_->mu);
    const size_t room = kOutputRoom - std::min(kOutputRoom, buffer_->samples.size());
    const size_t take = std::min(n, room);
    buffer_->samples.insert(buffer_->samples.end(), samples, samples + take);
    return take;
  }
  size_t Pending() override {
    std::lock_guard<std::mutex> lock(buffer_->mu);
    return buffer_->samples.size() + buffer_->inDevice;
  }
  void Close() override {
    QAudioSink* sink = sink_.exchange(nullptr);
    {
      std::lock_guard<std::mutex> lock(buffer_->mu);
      buffer_->samples.clear();
      buffer_->inDevice = 0;
    }
    if (!sink) return;
    PostToUi([sink] {
      sink->stop();
      delete sink;  // and its timer
    });
  }

 private:
  std::shared_ptr<SampleBuffer> buffer_ = std::make_shared<SampleBuffer>();
  std::atomic<QAudioSink*> sink_{nullptr};
};

class QtAudioDevices : public voice::AudioDeviceFactory {
 public:
  std::unique_ptr<voice::AudioInput> MakeInput() override { return std::make_unique<QtInput>(); }
  std::unique_ptr<voice::AudioOutput> MakeOutput() override { return std::make_unique<QtOutput>(); }
};

}  // namespace

voice::AudioDeviceFactory* QtAudioDeviceFactory() {
  static QtAudioDevices devices;
  return &devices;
}
