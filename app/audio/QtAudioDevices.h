// The module's voice devices (QtAudioDevices.cpp).
#pragma once

#include "outside/vuzozadu/AudioDevice.h"

// The factory of devices on the desktop's default input and output; one for
// the module's life.
voice::AudioDeviceFactory* QtAudioDeviceFactory();
