// The sound devices the voice library records from and plays to: 16-bit
// mono PCM at 8 kHz. The program installs a factory of real devices (on the
// desktop's sound system); tests and the development service install the
// fake below. Every operation may be called from any thread: an
// implementation bound to one thread hands calls over to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace voice {

class AudioInput {
 public:
  virtual ~AudioInput() = default;
  // False when the device cannot be opened.
  virtual bool Open() = 0;
  // Copies up to max recorded samples not read yet; never waits.
  virtual size_t Read(int16_t* samples, size_t max) = 0;
  // The recording ends now: sound made later is not part of it.
  virtual void Finish() {}
  // After Finish: all the sound made up to it can be read (a device that
  // hands sound over late, in blocks, may not have it yet).
  virtual bool Drained() { return true; }
  virtual void Close() = 0;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual bool Open() = 0;
  // Takes as many samples as it has room for now; never waits.
  virtual size_t Write(const int16_t* samples, size_t n) = 0;
  // Samples taken but not yet played.
  virtual size_t Pending() = 0;
  virtual void Close() = 0;
};

class AudioDeviceFactory {
 public:
  virtual ~AudioDeviceFactory() = default;
  virtual std::unique_ptr<AudioInput> MakeInput() = 0;
  virtual std::unique_ptr<AudioOutput> MakeOutput() = 0;
};

// The factory in use (not owned); null: no sound device (opening fails).
void SetAudioDeviceFactory(AudioDeviceFactory* factory);
AudioDeviceFactory* GetAudioDeviceFactory();

// A device without sound hardware, paced by the program clock: the input
// gives 8 samples a millisecond from a PCM source (a file of 16-bit LE
// mono samples at 8 kHz, or silence) and then silence, none made after
// its Finish; the output plays 8 samples a millisecond into nothing,
// keeping a copy of what it played.
class FakeAudioDevices : public AudioDeviceFactory {
 public:
  std::unique_ptr<AudioInput> MakeInput() override;
  std::unique_ptr<AudioOutput> MakeOutput() override;

  // Recorded sound: these samples first (empty: silence only).
  void SetSource(std::vector<int16_t> samples);
  // Reads a source file (16-bit LE mono, 8 kHz); false when unreadable.
  bool SetSourceFile(const std::string& path);
  // Opening fails while set.
  void FailOpen(bool fail);
  // Everything played so far, in order.
  std::vector<int16_t> Played();
  int OpenInputs();

 private:
  friend class FakeInput;
  friend class FakeOutput;
  std::mutex mu_;
  std::vector<int16_t> source_;
  std::vector<int16_t> played_;
  bool failOpen_ = false;
  int openInputs_ = 0;
};

}  // namespace voice
