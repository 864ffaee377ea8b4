/*
 * Carries one idle of the program through the clock, the pacer and the host's own calls. Idle
 * presents first, then feeds what is queued, and waits only when neither the host nor the queue
 * had news. It returns at a clock deadline, after fed events, or when LimitWait asks for it
 * through then_return.
 */
#include "frontend/common/live_host.h"

#include <algorithm>
#include <utility>

#include "frontend/common/console_text.h"
#include "platform/virtual_pc.h"

namespace foliant::frontend {

LiveHost::LiveHost(HostClock::Wall wall, uint64_t refresh_us)
    : clock_(std::move(wall)), pacer_(refresh_us) {}

void LiveHost::ConsoleLine(std::string_view line) {
  std::string text = ConsoleToUtf8(line);
  end_lines_.push_back(text);
  Say(text);
}

bool LiveHost::HidesPointer(const platform::VirtualPc& pc) const {
  return pc.mouse_pointer_shown();
}

void LiveHost::Idle(platform::VirtualPc& pc, platform::IdleReason reason, uint64_t deadline_us) {
  const bool clocked = reason == platform::IdleReason::kClock;
  if (pc.graphics_mode()) end_lines_.clear();
  if (clocked) clock_.CatchUp(deadline_us);
  BeforeIdle(pc, reason);
  Present(pc);
  if (FeedOwnInput(pc, reason)) return;
  if (Drain(pc)) {
    Present(pc);
    return;
  }
  for (;;) {
    const uint64_t now = clock_.Now();
    if (clocked && now >= deadline_us) {
      // The host's wait wakes late: the clock does not run on while it
      // oversleeps, so the program sees the retrace begin.
      clock_.Woke(deadline_us);
      return;
    }
    Wait wait{clocked ? static_cast<int64_t>(deadline_us - now) : -1, false};
    if (const std::optional<uint64_t> due = pacer_.WakeBy()) {
      // A refresh already due gives 0, since the unsigned difference would wrap; with 3000 left to
      // the deadline and 500 to the refresh, the wait is 500.
      const auto until = static_cast<int64_t>(*due > now ? *due - now : 0);
      wait.timeout_us = wait.timeout_us < 0 ? until : std::min(wait.timeout_us, until);
    }
    LimitWait(reason, now, &wait);
    WaitForEvents(wait.timeout_us);
    if (Drain(pc) || wait.then_return) {
      Present(pc);
      return;
    }
    Present(pc);
  }
}

bool LiveHost::Drain(platform::VirtualPc& pc) {
  bool fed = false;
  for (;;) {
    switch (TakeEvent(pc)) {
      case Fed::kNone:
        return fed;
      case Fed::kInput:
        // Later events stay queued for the next drain, so no two kInput events are fed in the same
        // one.
        return true;
      case Fed::kMotion:
        fed = true;
        break;
      case Fed::kNothing:
        break;
    }
  }
}

void LiveHost::Present(platform::VirtualPc& pc, bool now) {
  const int hide = HidesPointer(pc) ? 1 : 0;
  // pointer_hidden_ starts at -1, which matches neither state, so the first present sets the
  // host's pointer.
  if (hide != pointer_hidden_) {
    pointer_hidden_ = hide;
    HidePointer(hide != 0);
  }
  const bool changed = shown_.Differs(pc);
  // The clock is read for a present only, so that it starts at the
  // program's own first look.
  if (now) {
    pacer_.Presented(clock_.Now());
  } else if (!pacer_.PresentNow(changed, changed ? clock_.Now() : 0)) {
    // A held change is left out of shown_, so the next present still compares with what the host
    // shows.
    return;
  }
  Show(pc, changed);
  if (changed) shown_.Take(pc);
}

}  // namespace foliant::frontend
