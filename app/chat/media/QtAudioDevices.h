// The program's sound devices for the voice library: the desktop's default
// input and output through Qt Multimedia, 16-bit mono at 8 kHz. Devices
// open on the UI thread (where the library's Capture and Play are called;
// elsewhere opening fails); the library's threads read and write through
// locked buffers, and a close from another thread is queued to the UI
// thread without waiting.
#pragma once

#include <memory>

#include "outside/vuzozadu/AudioDevice.h"

class QtAudioDevices : public voice::AudioDeviceFactory {
 public:
  // Call on the UI thread, with the QApplication up.
  QtAudioDevices();
  ~QtAudioDevices() override;
  std::unique_ptr<voice::AudioInput> MakeInput() override;
  std::unique_ptr<voice::AudioOutput> MakeOutput() override;
};
