// When a front end on the wall clock presents the screen: a changed screen
// at most once a display refresh. A change that comes sooner is held, and
// the host wakes by the next present time to show it; a screen that
// changed back to what is shown holds nothing.
#pragma once
#include <cstdint>
#include <optional>

namespace foliant::frontend {

class FramePacer {
 public:
  static constexpr uint64_t kDefaultRefreshUs = 16667;  // 60 Hz

  explicit FramePacer(uint64_t refresh_us = kDefaultRefreshUs) : refresh_us_(refresh_us) {}
  void set_refresh_us(uint64_t us) { refresh_us_ = us; }

  // Whether the screen, `changed` or not since it was last presented, is
  // presented at `now_us`. True counts the present.
  bool PresentNow(bool changed, uint64_t now_us);
  // A present outside the pacing (a redraw) at `now_us`.
  void Presented(uint64_t now_us);
  bool held() const { return held_; }
  // When a held screen is due: the host wakes by then (none: nothing held).
  std::optional<uint64_t> WakeBy() const;

 private:
  uint64_t refresh_us_;
  uint64_t next_present_us_ = 0;
  bool held_ = false;
};

}  // namespace foliant::frontend
