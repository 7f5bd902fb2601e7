// The program's sound devices for the voice library: the desktop's default
// input and output, 16-bit mono at 8 kHz, from the sound module
// (app/audio), which opens at the first recording or playing. Without the
// module no device opens.
#pragma once

#include <memory>

#include "outside/vuzozadu/AudioDevice.h"

class QtAudioDevices : public voice::AudioDeviceFactory {
 public:
  QtAudioDevices();
  ~QtAudioDevices() override;
  std::unique_ptr<voice::AudioInput> MakeInput() override;
  std::unique_ptr<voice::AudioOutput> MakeOutput() override;
};
