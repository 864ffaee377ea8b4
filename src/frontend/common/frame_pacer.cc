/*
 * Each present sets the earliest time of the next one, and a change that comes before it sets
 * held_, which alone makes WakeBy give a time.
 */
#include "frontend/common/frame_pacer.h"

namespace foliant::frontend {

bool FramePacer::PresentNow(bool changed, uint64_t now_us) {
  if (!changed) {
    held_ = false;
    return false;
  }
  if (now_us < next_present_us_) {
    held_ = true;
    return false;
  }
  Presented(now_us);
  return true;
}

void FramePacer::Presented(uint64_t now_us) {
  held_ = false;
  next_present_us_ = now_us + refresh_us_;
}

std::optional<uint64_t> FramePacer::WakeBy() const {
  if (!held_) return std::nullopt;
  return next_present_us_;
}

}  // namespace foliant::frontend
