// The voice coding of the voice messages: continuously variable slope delta
// modulation (CVSD) at 5,600 samples a second, one bit a sample. A frame is
// 20 ms: 160 samples of 16-bit mono PCM at 8 kHz in, 112 bits = 14 bytes
// out. Frames are coded independently of the previous ones only through
// the coder's running state, so a stream is decoded in order from its
// start.
#pragma once

#include <cstddef>
#include <cstdint>

namespace voice {

constexpr int kSampleRate = 8000;
constexpr int kFrameMs = 20;
constexpr int kFrameSamples = kSampleRate * kFrameMs / 1000;  // 160
constexpr int kFrameBytes = 14;
constexpr int kCodedRate = kFrameBytes * 8 * 1000 / kFrameMs;  // 5600

class CvsdState {
 public:
  // One step: the bit for a sample (encoder) or the sample for a bit.
  int Encode(double sample);
  double Decode(int bit);

 private:
  double Step(int bit);
  double estimate_ = 0;
  double delta_ = 10;
  int history_ = 0;  // the last three bits
};

class Encoder {
 public:
  void EncodeFrame(const int16_t* pcm, uint8_t* out);

 private:
  CvsdState state_;
};

class Decoder {
 public:
  void DecodeFrame(const uint8_t* in, int16_t* pcm);

 private:
  CvsdState state_;
  double smooth_ = 0;
};

}  // namespace voice
