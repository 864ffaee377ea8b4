// A host for benchmarks: the clock jumps to every deadline at once (no
// retrace wait takes real time), input idles run an optional hook, and the
// audio device is whatever the benchmark pulls from it.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/host.h"
#include "platform/virtual_pc.h"

namespace foliant::bench {

class BenchHost final : public platform::Host {
 public:
  // Runs at each idle for input (after the clock moved on by 1 ms); may
  // feed input or throw to end a run.
  std::function<void(platform::VirtualPc&)> on_input;

  int input_idles = 0, clock_idles = 0;
  platform::AudioSource* audio = nullptr;
  platform::AudioFormat audio_format;

  uint64_t NowMicros() override { return now_us_; }
  void Idle(platform::VirtualPc& pc, platform::IdleReason reason, uint64_t deadline_us) override;
  void ConsoleLine(std::string_view) override {}
  bool OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) override;
  void CloseAudio() override { audio = nullptr; }
  bool HasAudioDevice() override { return true; }

 private:
  uint64_t now_us_ = 0;
};

}  // namespace foliant::bench
