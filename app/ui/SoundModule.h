// The sound module (app/audio/AudioModule.h): opened from the program's
// folder at its first use, so that a start loads no sound system; a sound
// opens it only where there is something to play it on.
#pragma once

#include "app/audio/AudioModule.h"

// The module's table, opening it on the first call that asks to (once, from
// any thread); null when it is missing, cannot load or is of another build
// (told once on standard error). With open false: the table only if an
// earlier call opened it.
const ZaviAudioModule* SoundModule(bool open = true);

// Whether this desktop has somewhere to play a sound, told without loading
// a sound system: a sound server's socket (PulseAudio, PipeWire) or a sound
// card's playback device. Asked again each time (a device may come).
bool SoundDevicePresent();
