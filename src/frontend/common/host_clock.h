// The reader's clock in a front end that runs on the wall clock (the
// window, the web page). It starts at the program's first look, so that a
// traced run sees the same retraces wherever it runs; a host that wakes a
// little late for a deadline holds the clock there, so that the program
// sees the retrace begin as on the real card (whose retrace lasts two
// scan lines), and pays that lag back before the next deadline; a stall
// longer than a frame is not held: the time passed for the program too.
// A paused clock (a hidden web page) stands still, and the pause costs the
// program no time.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/pc_bus.h"

namespace foliant::frontend {

class HostClock {
 public:
  // A wall clock in microseconds that never goes back (any origin).
  using Wall = std::function<uint64_t()>;
  // The most lag the clock holds: one frame of the VGA's 70 Hz.
  static constexpr uint64_t kMostLagUs = platform::kRetracePeriodUs;

  explicit HostClock(Wall wall) : wall_(std::move(wall)) {}

  // The process's steady clock, the window's wall.
  static uint64_t SteadyMicros();

  // Microseconds since the first call, less the pauses and the lag held.
  uint64_t Now();
  // The host woke for `deadline_us`, at or after it: a late wake-up is
  // held off the clock, which reads the deadline, unless the lag would
  // pass a frame; then the clock reads the wall clock's time again.
  void Woke(uint64_t deadline_us);
  // Before a wait for `deadline_us`: the lag held is paid back as far as
  // the deadline and no farther, so that no edge the program waits for is
  // skipped and a slow frame is not added to the next.
  void CatchUp(uint64_t deadline_us);
  uint64_t lag_us() const { return lag_us_; }

  void Pause();
  void Resume();
  bool paused() const { return paused_; }

 private:
  Wall wall_;
  bool started_ = false;
  uint64_t start_us_ = 0;  // the wall's time at the first look, moved on by pauses
  uint64_t lag_us_ = 0;
  bool paused_ = false;
  uint64_t paused_at_us_ = 0;  // the wall's time when the pause began
};

}  // namespace foliant::frontend
