// The Qt sound devices: opening where a device exists or failing cleanly
// where none does (the offscreen test machines), and closing from a worker
// thread while the UI thread waits for that worker, without a deadlock.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>
#include <thread>

#include "app/chat/media/QtAudioDevices.h"

namespace {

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
  return RUN_ALL_TESTS();
}
