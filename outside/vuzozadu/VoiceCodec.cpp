/*
 * Turns 8 kHz PCM into one bit a sample and back. Encoder and decoder run the same step on the
 * same bits, so the encoder compares each sample with the very estimate the decoder will reach.
 * That state carries over between frames, so each stream needs its own object and its frames in
 * order.
 */
#include "outside/vuzozadu/VoiceCodec.h"

#include <algorithm>
#include <cmath>

namespace voice {
namespace {
constexpr int kCodedSamples = kFrameBytes * 8;  // 112 per frame
constexpr double kMinDelta = 10;
constexpr double kMaxDelta = 1280;
constexpr double kLeak = 0.96;  // the estimate decays towards 0
}  // namespace

double CvsdState::Step(int bit) {
  // The history starts at 0, so a first bit of 0 already counts as a run and raises delta from 10
  // to 15.
  history_ = ((history_ << 1) | bit) & 7;
  // Three equal bits in a row: the slope is too small.
  if (history_ == 0 || history_ == 7) {
    delta_ = std::min(kMaxDelta, delta_ * 1.5);
  } else {
    delta_ = std::max(kMinDelta, delta_ * 0.9);
  }
  // With delta at its maximum, the leak holds the estimate within 1280 / 0.04 = 32000.
  estimate_ = estimate_ * kLeak + (bit ? delta_ : -delta_);
  estimate_ = std::clamp(estimate_, -32767.0, 32767.0);
  return estimate_;
}

int CvsdState::Encode(double sample) {
  const int bit = sample >= estimate_ ? 1 : 0;
  Step(bit);
  return bit;
}

double CvsdState::Decode(int bit) { return Step(bit); }

void Encoder::EncodeFrame(const int16_t* pcm, uint8_t* out) {
  // Bits are only ORed in below, so old contents would survive.
  std::fill(out, out + kFrameBytes, 0);
  // 160 samples at 8 kHz become 112 at 5.6 kHz by linear interpolation
  for (int i = 0; i < kCodedSamples; ++i) {
    const double pos = i * double(kFrameSamples) / kCodedSamples;
    const int k = static_cast<int>(pos);
    const double f = pos - k;
    const double a = pcm[k];
    const double b = k + 1 < kFrameSamples ? pcm[k + 1] : pcm[k];
    const double x = a + (b - a) * f;
    // The first sample takes the top bit: sample 9 sets 0x40 in byte 1.
    if (state_.Encode(x)) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  }
}

void Decoder::DecodeFrame(const uint8_t* in, int16_t* pcm) {
  double coded[kCodedSamples];
  for (int i = 0; i < kCodedSamples; ++i) {
    const int bit = (in[i / 8] >> (7 - i % 8)) & 1;
    // A light low-pass takes the edge off the staircase.
    smooth_ = smooth_ * 0.5 + state_.Decode(bit) * 0.5;
    coded[i] = smooth_;
  }
  for (int i = 0; i < kFrameSamples; ++i) {
    const double pos = i * double(kCodedSamples) / kFrameSamples;
    const int k = static_cast<int>(pos);
    const double f = pos - k;
    const double a = coded[k];
    // For i = 159, pos is 111.3 and there is no coded[112], so the last value is held.
    const double b = k + 1 < kCodedSamples ? coded[k + 1] : coded[k];
    pcm[i] = static_cast<int16_t>(std::clamp(a + (b - a) * f, -32767.0, 32767.0));
  }
}

}  // namespace voice
