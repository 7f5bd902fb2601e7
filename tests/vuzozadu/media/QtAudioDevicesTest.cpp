// The Qt sound devices: opening where a device exists or failing cleanly
// where none does (the offscreen test machines), and closing from a worker
// thread while the UI thread waits for that worker, without a deadlock; and
// the sound module they come from, opened at the first sound, not before.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QVariant>
#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/chat/media/QtAudioDevices.h"
#include "app/ui/Services.h"
#include "app/ui/SoundModule.h"
#include "platform/Path.h"
#include "tests/support/TestSupport.h"

namespace {

bool Loaded(const std::string& library) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

TEST(SoundModule, OpensAtTheFirstSoundNotAtTheStart) {
  const std::string module = ProgramFolder() + "/" + kZaviAudioModuleFile;
  // Each case runs in a process of its own: nothing has played yet, so
  // neither the module nor the multimedia toolkit is in the process, and
  // stopping the sound opens nothing.
  ASSERT_FALSE(Loaded(module));
  EXPECT_FALSE(Loaded("libQt6Multimedia.so.6"));
  EXPECT_TRUE(PlaySound(nullptr, nullptr, SND_PURGE));
  EXPECT_FALSE(Loaded(module));
  EXPECT_EQ(SoundModule(false), nullptr);

  testsupport::TempDir dir;
  std::ofstream(dir.File("msg.wav")) << "RIFF";
  // A desktop with nowhere to play it: the sound is not played, and
  // nothing of the sound system comes into the process for it.
  unsetenv("PULSE_SERVER");
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  if (!SoundDevicePresent()) {
    EXPECT_FALSE(PlaySound(dir.File("msg.wav").c_str(), nullptr, SND_ASYNC | SND_FILENAME));
    EXPECT_FALSE(Loaded(module));
    EXPECT_FALSE(Loaded("libQt6Multimedia.so.6"));
  }
  // A sound server's socket: the first sound opens the module.
  ASSERT_EQ(mkdir(dir.File("pulse").c_str(), 0700), 0);
  std::ofstream(dir.File("pulse/native")) << "";
  ASSERT_TRUE(SoundDevicePresent());
  EXPECT_TRUE(PlaySound(dir.File("msg.wav").c_str(), nullptr, SND_ASYNC | SND_FILENAME));
  EXPECT_TRUE(Loaded(module));
  EXPECT_TRUE(Loaded("libQt6Multimedia.so.6"));
  ASSERT_NE(SoundModule(false), nullptr);
  EXPECT_TRUE(PlaySound(nullptr, nullptr, SND_PURGE));
  // The voice devices come from the same module.
  QtAudioDevices devices;
  EXPECT_NE(devices.MakeInput(), nullptr);
  EXPECT_NE(devices.MakeOutput(), nullptr);
}

TEST(QtAudioDevices, OpenOrFailCleanlyAndCloseFromAWorker) {
  QtAudioDevices devices;
  auto input = devices.MakeInput();
  auto output = devices.MakeOutput();
  const bool in = input->Open();
  const bool out = output->Open();
  int16_t samples[160] = {};
  if (out) EXPECT_GT(output->Write(samples, 160), 0u);
  else EXPECT_EQ(output->Write(samples, 160), 0u);
  EXPECT_EQ(input->Read(samples, 160), 0u);  // nothing recorded yet
  // Opening off the UI thread is refused.
  std::thread([&] {
    auto other = devices.MakeInput();
    EXPECT_FALSE(other->Open());
  }).join();
  // The library's worker closes the devices while the UI thread joins it.
  std::thread worker([&] {
    input->Close();
    output->Close();
    input.reset();
    output.reset();
  });
  worker.join();
  QCoreApplication::processEvents();  // the queued closes run here
  SUCCEED() << "input " << in << ", output " << out;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // The toolkit loads a sound on a thread of its own (its sample cache); the
  // application goes once that load has ended, or the thread races the
  // application's end inside the toolkit.
  for (QObject* o : app.children()) {
    if (!o->inherits("QSoundEffect")) continue;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (o->property("status").toInt() == 1 /* Loading */ && std::chrono::steady_clock::now() < end)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return result;
}
