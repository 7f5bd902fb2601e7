/*
 * Passes requests for sound input and output on to the sound module's devices, looking the module
 * up at each call and giving null without it.
 */
#include "app/chat/media/QtAudioDevices.h"

#include "app/ui/SoundModule.h"

QtAudioDevices::QtAudioDevices() = default;
QtAudioDevices::~QtAudioDevices() = default;

std::unique_ptr<voice::AudioInput> QtAudioDevices::MakeInput() {
  const ZaviAudioModule* module = SoundModule();
  return module ? module->devices()->MakeInput() : nullptr;
}

std::unique_ptr<voice::AudioOutput> QtAudioDevices::MakeOutput() {
  const ZaviAudioModule* module = SoundModule();
  return module ? module->devices()->MakeOutput() : nullptr;
}
