// The module's table: the program's sounds on a QSoundEffect, and the voice
// devices.
#include "app/audio/AudioModule.h"

#include <QCoreApplication>
#include <QSoundEffect>
#include <QString>
#include <QUrl>

#include "app/audio/QtAudioDevices.h"

namespace {

// Created by the first Play and reused by the later ones, so a new sound replaces the one before
// it. The application object is its parent and deletes it.
QSoundEffect* g_effect = nullptr;

void Play(const char* utf8Path, bool loop) {
  if (!g_effect) g_effect = new QSoundEffect(QCoreApplication::instance());
  g_effect->stop();
  g_effect->setSource(QUrl::fromLocalFile(QString::fromUtf8(utf8Path)));
  g_effect->setLoopCount(loop ? QSoundEffect::Infinite : 1);
  g_effect->play();
}

void Stop() {
  if (g_effect) g_effect->stop();
}

// The initialisers follow the field order of ZaviAudioModule: version, play, stop, devices.
const ZaviAudioModule kModule{kZaviAudioModuleVersion, &Play, &Stop, &QtAudioDeviceFactory};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ZaviAudioModule* zavi_audio_module() { return &kModule; }
