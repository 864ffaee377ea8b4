// The samples of an audio device as bytes: 8-bit unsigned (silence at
// 128) or 16-bit signed little-endian, the channels interleaved. The kit
// mixes in 16-bit samples and encodes them for its device; the front ends
// decode what a device was given (to mix speech in, to convert for a WAV
// of another format, to hand a web page 16-bit samples) and encode again.
#pragma once
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/host.h"

namespace foliant::platform {

// Bytes of one frame: a sample for each channel.
inline size_t FrameBytes(const AudioFormat& format) {
  return static_cast<size_t>(format.channels) * static_cast<size_t>(format.bits / 8);
}

// Sample `i` of `bytes` as a 16-bit sample (an 8-bit one scaled up).
inline int16_t DecodeSample(const AudioFormat& format, const uint8_t* bytes, size_t i) {
  if (format.bits == 8) return static_cast<int16_t>((bytes[i] - 128) * 256);
  return static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

// Writes `value`, clipped to 16 bits, as sample `i` of `bytes` (an 8-bit
// device keeps its upper byte).
inline void EncodeSample(const AudioFormat& format, uint8_t* bytes, size_t i, int value) {
  const auto s = static_cast<int16_t>(std::clamp(value, -32768, 32767));
  if (format.bits == 8) {
    bytes[i] = static_cast<uint8_t>((s >> 8) + 128);
  } else {
    bytes[2 * i] = static_cast<uint8_t>(s & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
  }
}

// `samples` 16-bit samples into the format's bytes, and back.
inline void EncodeSamples(const AudioFormat& format, const int16_t* pcm, size_t samples,
                          uint8_t* bytes) {
  if (format.bits == 16 && std::endian::native == std::endian::little) {
    std::memcpy(bytes, pcm, samples * sizeof(int16_t));  // the same bytes, at once
    return;
  }
  for (size_t i = 0; i < samples; ++i) EncodeSample(format, bytes, i, pcm[i]);
}
inline void DecodeSamples(const AudioFormat& format, const uint8_t* bytes, size_t samples,
                          int16_t* pcm) {
  for (size_t i = 0; i < samples; ++i) pcm[i] = DecodeSample(format, bytes, i);
}

// One frame as a stereo pair (a mono frame on both sides), and a stereo
// pair as one frame (for mono, the mean of the two).
inline void DecodeStereo(const AudioFormat& format, const uint8_t* frame, int16_t* left,
                         int16_t* right) {
  *left = DecodeSample(format, frame, 0);
  *right = format.channels == 2 ? DecodeSample(format, frame, 1) : *left;
}
inline void EncodeStereo(const AudioFormat& format, int left, int right, uint8_t* frame) {
  if (format.channels == 2) {
    EncodeSample(format, frame, 0, left);
    EncodeSample(format, frame, 1, right);
  } else {
    EncodeSample(format, frame, 0, (left + right) / 2);
  }
}

}  // namespace foliant::platform
