// The speech player: the voice raised (or lowered) to the device's rate
// keeps its pitch and length and carries nothing above its own band, and a
// device of another rate midway goes on where the voice stood.
#include "frontend/common/speech.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/band_power.h"

namespace foliant::testing {
namespace {

using frontend::Speech;
using frontend::SpeechPlayer;

constexpr int kVoiceRate = 22050;
constexpr double kTone = 3000;

// A second of a 3 kHz tone at the voice's rate, a third of full scale.
Speech Tone() {
  Speech speech;
  speech.rate = kVoiceRate;
  const double pi = std::acos(-1.0);
  for (int i = 0; i < kVoiceRate; ++i) {
    speech.samples.push_back(
        int16_t(std::lrint(11000 * std::sin(2 * pi * kTone * i / kVoiceRate))));
  }
  return speech;
}

// Mixes the player into silent frames of `format`, `chunk` frames at a
// time, until it ends (or `limit` frames); the first channel's samples.
std::vector<int16_t> Play(SpeechPlayer& player, const platform::AudioFormat& format, size_t chunk,
                          size_t limit) {
  std::vector<int16_t> out;
  const size_t frame_bytes = size_t(format.channels * format.bits / 8);
  std::vector<uint8_t> bytes;
  while (player.playing() && out.size() < limit) {
    bytes.assign(chunk * frame_bytes, format.bits == 8 ? 128 : 0);
    player.MixInto(bytes.data(), chunk, format);
    for (size_t k = 0; k < chunk; ++k) {
      const uint8_t* p = &bytes[k * frame_bytes];
      out.push_back(format.bits == 8 ? int16_t((p[0] - 128) * 256) : int16_t(p[0] | p[1] << 8));
    }
  }
  return out;
}

// Upward zero crossings a second.
double Pitch(const std::vector<int16_t>& s, size_t from, size_t to, int rate) {
  size_t crossings = 0;
  for (size_t i = from + 1; i < to; ++i) crossings += s[i - 1] < 0 && s[i] >= 0;
  return double(crossings) * rate / double(to - from);
}

TEST(SpeechPlayer, KeepsPitchAndLengthAtEveryRateWithNothingAboveTheVoice) {
  struct Case {
    int rate, bits, channels;
    size_t chunk;
  };
  for (const Case& c : {Case{44100, 16, 2, 512}, Case{48000, 16, 1, 1000}, Case{22050, 8, 2, 300},
                        Case{11025, 16, 2, 64}}) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, " << c.bits << " bits");
    SpeechPlayer player;
    player.Start(Tone());
    ASSERT_TRUE(player.playing());
    const platform::AudioFormat format{c.rate, c.channels, c.bits};
    const std::vector<int16_t> out = Play(player, format, c.chunk, size_t(c.rate) * 3);
    EXPECT_FALSE(player.playing()) << "the voice did not end";
    // Its length: a second, give or take the filter and the last chunk.
    EXPECT_NEAR(double(out.size()), c.rate, c.rate / 50.0 + double(c.chunk));
    EXPECT_NEAR(Pitch(out, size_t(c.rate) / 10, size_t(c.rate) * 9 / 10, c.rate), kTone, 10);
    if (c.rate >= 2 * kVoiceRate) {
      // The tone's images (19,050 Hz and up) would lie above this.
      EXPECT_LT(PowerAboveDb(out, 0, 1, size_t(c.rate) * 9 / 10, c.rate, 11500), -80.0);
    }
  }
}

TEST(SpeechPlayer, ADeviceOfAnotherRateGoesOnWhereTheVoiceStood) {
  SpeechPlayer player;
  player.Start(Tone());
  const std::vector<int16_t> first = Play(player, {44100, 2, 16}, 441, 44100 / 4);
  ASSERT_TRUE(player.playing());
  const std::vector<int16_t> rest = Play(player, {48000, 2, 16}, 480, 48000 * 3);
  EXPECT_FALSE(player.playing());
  // A quarter of the voice played; three quarters of a second remain.
  EXPECT_NEAR(double(rest.size()), 48000 * 3 / 4, 48000 / 50.0 + 480);
  EXPECT_NEAR(Pitch(rest, 4800, 4800 * 6, 48000), kTone, 10);

  // Stopped, it mixes nothing; started again, it starts from the top.
  player.Start(Tone());
  player.Stop();
  std::vector<uint8_t> bytes(400, 0);
  player.MixInto(bytes.data(), 100, {44100, 2, 16});
  EXPECT_EQ(bytes, std::vector<uint8_t>(400, 0));
}

// F5's switch: the text is read once a device is sure to play it, and F5
// again or another screen of text stops it.
TEST(SpeechSwitch, StartsOnceADeviceIsSureAndStopsOnF5AgainOrAnotherScreen) {
  using Toggled = frontend::SpeechSwitch::Toggled;
  Speech probe;
  std::string why;
  if (!frontend::SynthesizeSpeech("raz", &probe, &why)) GTEST_SKIP() << why;
  frontend::SpeechSwitch speech;
  int asked = 0;
  const auto device = [&asked](bool opens) {
    return [&asked, opens] {
      ++asked;
      return opens;
    };
  };
  const std::string text = "Dzień dobry";
  // Nothing shown: no device is asked for.
  EXPECT_EQ(speech.Toggle("", 1, device(true)), Toggled::kNone);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(speech.Toggle(text, 1, device(false)), Toggled::kNoDevice);
  EXPECT_FALSE(speech.playing());
  EXPECT_EQ(speech.Toggle(text, 1, device(true)), Toggled::kStarted);
  EXPECT_TRUE(speech.Follow(1));
  std::vector<uint8_t> bytes(4 * 22050, 0);  // half a second
  speech.MixInto(bytes.data(), 22050, {44100, 2, 16});
  EXPECT_NE(bytes, std::vector<uint8_t>(bytes.size(), 0));
  // F5 again stops it without asking for a device.
  EXPECT_EQ(speech.Toggle(text, 1, device(true)), Toggled::kStopped);
  EXPECT_FALSE(speech.playing());
  EXPECT_EQ(asked, 2);
  // Another screen of text stops it too.
  EXPECT_EQ(speech.Toggle(text, 1, device(true)), Toggled::kStarted);
  EXPECT_FALSE(speech.Follow(2));
  EXPECT_FALSE(speech.playing());
}

}  // namespace
}  // namespace foliant::testing
