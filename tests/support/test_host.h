// A host for tests. Time is virtual and moves only when the program waits;
// input comes from a queue of actions, one applied each time the program
// idles for input; when the queue is empty the host asks the program to
// close (its next input read throws platform::HostClosed).
//
//   TestHost host;
//   platform::VirtualPc pc(host, {});
//   host.Queue([](platform::VirtualPc& pc) { pc.PressKey(0x1C, 0x0D); });
//   host.Queue([](platform::VirtualPc& pc) { pc.ReleaseKey(0x1C); });
//   EXPECT_THROW(RunTheLoop(pc), platform::HostClosed);
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/virtual_pc.h"

namespace foliant::testing {

class TestHost : public platform::Host {
 public:
  using Action = std::function<void(platform::VirtualPc&)>;

  // Each idle for input advances the clock by this much before its action.
  static constexpr uint64_t kInputStepUs = 1000;
  // A program still idling after this many hand-overs is stuck in a loop:
  // the host asks it to close, so the test ends instead of hanging.
  static constexpr int kMaxIdles = 1'000'000;

  // --- the script
  void Queue(Action action) { actions_.push_back(std::move(action)); }
  size_t queued() const { return actions_.size(); }

  // --- the clock
  void set_now(uint64_t us) { now_us_ = us; }
  void Advance(uint64_t us) { now_us_ += us; }

  // --- what happened
  int idles(platform::IdleReason reason) const {
    return reason == platform::IdleReason::kInput ? input_idles_ : clock_idles_;
  }
  const std::vector<std::string>& console_lines() const { return console_lines_; }

  // --- audio
  void set_has_audio_device(bool has) { has_audio_device_ = has; }
  void set_audio_open_fails(bool fails) { audio_open_fails_ = fails; }
  bool audio_open() const { return audio_source_ != nullptr; }
  const platform::AudioFormat& audio_format() const { return audio_format_; }
  // Renders `bytes` bytes from the open audio source; empty when closed.
  std::vector<uint8_t> Pull(size_t bytes);

  // platform::Host
  uint64_t NowMicros() override { return now_us_; }
  void Idle(platform::VirtualPc& pc, platform::IdleReason reason, uint64_t deadline_us) override;
  void ConsoleLine(std::string_view line) override { console_lines_.emplace_back(line); }
  bool OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) override;
  void CloseAudio() override { audio_source_ = nullptr; }
  bool HasAudioDevice() override { return has_audio_device_; }

 private:
  uint64_t now_us_ = 0;
  std::deque<Action> actions_;
  int input_idles_ = 0, clock_idles_ = 0;
  std::vector<std::string> console_lines_;
  bool has_audio_device_ = true;
  bool audio_open_fails_ = false;
  platform::AudioFormat audio_format_;
  platform::AudioSource* audio_source_ = nullptr;
};

}  // namespace foliant::testing
