// The samples of an audio device as bytes: 8-bit unsigned around 128 and
// 16-bit signed little-endian, clipped at the ends of 16 bits, a stereo
// pair folded into a mono frame as its mean.
#include "platform/pcm.h"

#include <gtest/gtest.h>

#include <vector>

namespace foliant::platform {
namespace {

constexpr AudioFormat kMono8{.rate = 22050, .channels = 1, .bits = 8};
constexpr AudioFormat kStereo16{.rate = 44100, .channels = 2, .bits = 16};

TEST(Pcm, SamplesBecomeTheDevicesBytesClippedAtSixteenBits) {
  struct Case {
    int value;
    uint8_t eight;       // the 8-bit byte
    uint16_t sixteen;    // the 16-bit sample, as unsigned
    int16_t eight_back;  // the 8-bit byte decoded again
  };
  const Case cases[] = {
      {0, 128, 0x0000, 0},         {255, 128, 0x00FF, 0},    // below an 8-bit step
      {256, 129, 0x0100, 256},     {-1, 127, 0xFFFF, -256},  // rounds down, as a shift does
      {-256, 127, 0xFF00, -256},   {32767, 255, 0x7FFF, 32512},
      {-32768, 0, 0x8000, -32768}, {40000, 255, 0x7FFF, 32512},  // clipped, not wrapped
      {-40000, 0, 0x8000, -32768},
  };
  for (const Case& c : cases) {
    uint8_t eight[1] = {};
    EncodeSample(kMono8, eight, 0, c.value);
    EXPECT_EQ(eight[0], c.eight) << c.value;
    EXPECT_EQ(DecodeSample(kMono8, eight, 0), c.eight_back) << c.value;
    uint8_t sixteen[4] = {};
    EncodeSample(kStereo16, sixteen, 1, c.value);
    EXPECT_EQ(sixteen[2], c.sixteen & 0xFF) << c.value;  // low byte first
    EXPECT_EQ(sixteen[3], c.sixteen >> 8) << c.value;
    EXPECT_EQ(sixteen[0] | sixteen[1], 0) << c.value;  // sample 0 untouched
    EXPECT_EQ(DecodeSample(kStereo16, sixteen, 1), static_cast<int16_t>(c.sixteen)) << c.value;
  }
}

TEST(Pcm, BlocksOfSamplesMatchSampleBySampleInBothWidths) {
  const std::vector<int16_t> pcm = {0, 1, -1, 0x1234, -0x1234, 32767, -32768, 300};
  for (const AudioFormat& format : {kMono8, kStereo16}) {
    std::vector<uint8_t> block(pcm.size() * 2, 0xAA), one(pcm.size() * 2, 0xAA);
    EncodeSamples(format, pcm.data(), pcm.size(), block.data());
    for (size_t i = 0; i < pcm.size(); ++i) EncodeSample(format, one.data(), i, pcm[i]);
    EXPECT_EQ(block, one) << format.bits;
    std::vector<int16_t> back(pcm.size());
    DecodeSamples(format, block.data(), pcm.size(), back.data());
    for (size_t i = 0; i < pcm.size(); ++i)
      EXPECT_EQ(back[i], DecodeSample(format, block.data(), i)) << format.bits << " " << i;
    if (format.bits == 16) {
      EXPECT_EQ(back, pcm);
    }
  }
  EXPECT_EQ(FrameBytes(kMono8), 1u);
  EXPECT_EQ(FrameBytes(kStereo16), 4u);
}

TEST(Pcm, StereoPairsFoldIntoMonoAndMonoFillsBothSides) {
  uint8_t frame[4];
  EncodeStereo(kStereo16, 1000, -3000, frame);
  int16_t left = 0, right = 0;
  DecodeStereo(kStereo16, frame, &left, &right);
  EXPECT_EQ(left, 1000);
  EXPECT_EQ(right, -3000);
  const AudioFormat mono16{.rate = 8000, .channels = 1, .bits = 16};
  EncodeStereo(mono16, 1000, -3000, frame);
  DecodeStereo(mono16, frame, &left, &right);
  EXPECT_EQ(left, -1000);
  EXPECT_EQ(right, -1000);
  EncodeStereo(kMono8, 32767, 32767, frame);
  EXPECT_EQ(frame[0], 255);
}

}  // namespace
}  // namespace foliant::platform
