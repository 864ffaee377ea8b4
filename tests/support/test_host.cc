/*
 * Waits of the program drive the test through Idle, while audio is rendered only when a test calls
 * Pull on the source kept by OpenAudio.
 */
#include "support/test_host.h"

#include <algorithm>

namespace foliant::testing {

void TestHost::Idle(platform::VirtualPc& pc, platform::IdleReason reason, uint64_t deadline_us) {
  if (reason == platform::IdleReason::kClock) {
    ++clock_idles_;
    // A deadline already past leaves the clock alone: at 5000 with deadline 3000 it stays 5000.
    now_us_ = std::max(now_us_, deadline_us);
  } else {
    ++input_idles_;
    now_us_ += kInputStepUs;
    if (actions_.empty()) {
      pc.RequestClose();
    } else {
      // Taken off the queue before it runs, so an action may itself call Queue.
      Action action = std::move(actions_.front());
      actions_.pop_front();
      action(pc);
    }
  }
  if (input_idles_ + clock_idles_ >= kMaxIdles) pc.RequestClose();
}

bool TestHost::OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) {
  if (audio_open_fails_ || !has_audio_device_) return false;
  audio_format_ = format;
  // Not owned: the source must outlive every Pull until CloseAudio.
  audio_source_ = source;
  return true;
}

std::vector<uint8_t> TestHost::Pull(size_t bytes) {
  std::vector<uint8_t> out;
  if (audio_source_ == nullptr) return out;
  out.resize(bytes);
  audio_source_->Render(out.data(), bytes);
  return out;
}

}  // namespace foliant::testing
