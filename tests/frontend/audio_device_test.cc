// The window's audio device, on SDL's disk driver (which writes what the
// device plays to a file at the pace of a real one): the stopped music's
// tail is played, the source is never called after Close, a play soon
// after a stop takes the open device over, and the device closes by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "frontend/sdl/sdl_audio.h"

namespace foliant::frontend {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Plays 16-bit stereo frames of `level`; once stopped, a tail of
// `tail_frames` frames of level / 2, then nothing.
class FakeSource final : public platform::AudioSource {
 public:
  explicit FakeSource(int16_t level) : level_(level) {}
  void Render(uint8_t* out, size_t bytes) override {
    calls_.fetch_add(1);
    std::lock_guard<std::mutex> lock(mutex_);
    auto* pcm = reinterpret_cast<int16_t*>(out);
    for (size_t i = 0; i < bytes / 2; ++i) {
      int16_t v = level_;
      if (stopped_) v = tail_ > 0 ? static_cast<int16_t>(level_ / 2) : 0;
      if (stopped_ && tail_ > 0 && i % 2 == 1) --tail_;
      pcm[i] = v;
    }
  }
  size_t TailFrames() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_ ? tail_ : 0;
  }
  void Stop(size_t tail_frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    tail_ = tail_frames;
  }
  int calls() const { return calls_.load(); }

 private:
  std::mutex mutex_;
  int16_t level_;
  bool stopped_ = false;
  size_t tail_ = 0;
  std::atomic<int> calls_{0};
};

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class AudioDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fs::temp_directory_path() / ("foliant-audio-device-" + std::to_string(getpid()));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    ASSERT_EQ(SDL_Init(0), 0);
  }
  void TearDown() override {
    SDL_Quit();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    fs::remove(file_);
  }
  std::vector<int16_t> Played() const {
    std::ifstream in(file_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
  }
  fs::path file_;
};

TEST_F(AudioDevice, PlaysTheTailAfterCloseWithoutCallingTheSourceAgain) {
  FakeSource source(1000);  // outlives the device, as the kit does
  SdlAudio audio;
  ASSERT_TRUE(audio.Probe());
  ASSERT_TRUE(audio.Open(platform::AudioFormat{}, &source));
  EXPECT_EQ(audio.devices_opened(), 1) << "the detection's device is not the one played";
  ASSERT_TRUE(WaitUntil([&] { return source.calls() >= 2; }));
  source.Stop(441);
  audio.Close();
  const int calls = source.calls();
  ASSERT_TRUE(WaitUntil([&] { return !audio.device_open(); })) << "the device stayed open";
  EXPECT_EQ(source.calls(), calls) << "the source was called after Close";
  // The music, then exactly the tail, then silence.
  const std::vector<int16_t> pcm = Played();
  size_t at = 0;
  while (at < pcm.size() && pcm[at] != 1000) ++at;
  while (at < pcm.size() && pcm[at] == 1000) ++at;
  size_t tail = 0;
  while (at + tail < pcm.size() && pcm[at + tail] == 500) ++tail;
  EXPECT_EQ(tail, 441u * 2);
  for (size_t i = at + tail; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], 0) << "sample " << i;
}

TEST_F(AudioDevice, APlaySoonAfterAStopTakesTheOpenDeviceOver) {
  FakeSource first(1000), second(2000);
  SdlAudio audio;
  ASSERT_TRUE(audio.Open(platform::AudioFormat{}, &first));
  first.Stop(100);
  audio.Close();
  ASSERT_TRUE(audio.Open(platform::AudioFormat{}, &second));
  EXPECT_EQ(audio.devices_opened(), 1);
  ASSERT_TRUE(WaitUntil([&] { return second.calls() >= 2; }));
  // Another format needs another device.
  platform::AudioFormat mono;
  mono.channels = 1;
  ASSERT_TRUE(audio.Open(mono, &first));
  EXPECT_EQ(audio.devices_opened(), 2);
  audio.Close();
  ASSERT_TRUE(WaitUntil([&] { return !audio.device_open(); }));
  // Opened again at the next play.
  ASSERT_TRUE(audio.Open(platform::AudioFormat{}, &second));
  EXPECT_EQ(audio.devices_opened(), 3);
  EXPECT_TRUE(audio.device_open());
}

TEST_F(AudioDevice, RefusesFormatsItCannotPlay) {
  FakeSource source(1);
  SdlAudio audio;
  platform::AudioFormat bad;
  bad.bits = 12;
  EXPECT_FALSE(audio.Open(bad, &source));
  EXPECT_FALSE(audio.Open(platform::AudioFormat{}, nullptr));
  EXPECT_FALSE(audio.device_open());
}

}  // namespace
}  // namespace foliant::frontend
