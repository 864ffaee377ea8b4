/*
 * Turns wall time into program time by subtracting a start and a lag; Woke raises the lag after a
 * late wait, CatchUp lowers it before the next, and Resume moves the start.
 */
#include "frontend/common/host_clock.h"

#include <algorithm>
#include <chrono>

namespace foliant::frontend {

uint64_t HostClock::SteadyMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint64_t HostClock::Now() {
  const uint64_t wall = paused_ ? paused_at_us_ : wall_();
  if (!started_) {
    started_ = true;
    start_us_ = wall;
  }
  return wall - start_us_ - lag_us_;
}

void HostClock::Woke(uint64_t deadline_us) {
  const uint64_t now = Now();
  if (now <= deadline_us) return;
  const uint64_t late = now - deadline_us;
  // Woken at 1300 for a deadline of 1000, the lag grows by 300 and the clock is back at 1000; a
  // sum above kMostLagUs drops the old lag too.
  lag_us_ = lag_us_ + late <= kMostLagUs ? lag_us_ + late : 0;
}

void HostClock::CatchUp(uint64_t deadline_us) {
  const uint64_t now = Now();
  if (lag_us_ == 0 || now >= deadline_us) return;
  lag_us_ -= std::min(lag_us_, deadline_us - now);
}

void HostClock::Pause() {
  if (paused_) return;
  paused_at_us_ = wall_();
  paused_ = true;
}

void HostClock::Resume() {
  if (!paused_) return;
  paused_ = false;
  // The time paused never happened for the program.
  if (started_) start_us_ += wall_() - paused_at_us_;
}

}  // namespace foliant::frontend
