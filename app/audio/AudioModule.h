// The program's sound module: Qt Multimedia and, through it, the desktop's
// sound system (PulseAudio, the codecs) stay out of the program until it
// first plays a sound or records or plays a voice message. The module is
// the shared library libzaviaudio.so beside the program; the program opens
// it with dlopen and finds this table by its entry name.
#pragma once

namespace voice {
class AudioDeviceFactory;
}

extern "C" {

struct ZaviAudioModule {
  // kZaviAudioModuleVersion of the module's build.
  int version;
  // Plays a sound file (UTF-8 path) once or in a loop, stopping the sound
  // before it. Call on the UI thread with the QApplication up.
  void (*play)(const char* utf8Path, bool loop);
  // Stops the sound playing, if any.
  void (*stop)();
  // The voice library's devices on the desktop's default input and output
  // (the module keeps it).
  voice::AudioDeviceFactory* (*devices)();
};

}  // extern "C"

constexpr int kZaviAudioModuleVersion = 1;
constexpr const char* kZaviAudioModuleEntry = "zavi_audio_module";
constexpr const char* kZaviAudioModuleFile = "libzaviaudio.so";
