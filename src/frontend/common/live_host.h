// What the front ends on the wall clock (the window, the web page) share
// as hosts: the reader's clock, the frame (what is shown, the change
// check and the pacing of presents), the pointer's buttons and whether the
// host's pointer is hidden, the console lines kept for the end, and the
// idle loop: present what changed, feed the queued events, and wait for
// the next event, the program's deadline or the next refresh. A host adds
// its wait, its translation of one event, its drawing and its audio.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/frame_pacer.h"
#include "frontend/common/host_clock.h"
#include "frontend/common/pointer_buttons.h"
#include "frontend/common/screen_render.h"
#include "platform/host.h"

namespace foliant::frontend {

class LiveHost : public platform::Host {
 public:
  LiveHost(const LiveHost&) = delete;
  LiveHost& operator=(const LiveHost&) = delete;

  uint64_t NowMicros() final { return clock_.Now(); }
  void Idle(platform::VirtualPc& pc, platform::IdleReason reason, uint64_t deadline_us) final;
  // Kept for the end (see end_lines) and said on the host's console.
  void ConsoleLine(std::string_view line) final;

  // The console lines, as UTF-8, since graphics were last shown at an idle.
  const std::vector<std::string>& end_lines() const { return end_lines_; }

 protected:
  // What taking one event did.
  enum class Fed {
    kNone,     // no event was queued
    kNothing,  // one was, and the program has nothing new
    kMotion,   // the pointer moved (moves come in bursts: all are taken)
    kInput,    // a key, a button, a break or a close: the program sees it now
  };
  // One wait of the idle loop.
  struct Wait {
    int64_t timeout_us;  // < 0: until an event comes
    bool then_return;    // the program polls again after it, event or not
  };

  LiveHost(HostClock::Wall wall, uint64_t refresh_us);

  // --- the host's side
  // Waits until an event is queued or `timeout_us` passed (< 0: no limit).
  virtual void WaitForEvents(int64_t timeout_us) = 0;
  // Feeds the next queued event into `pc`; kNone when none is queued.
  virtual Fed TakeEvent(platform::VirtualPc& pc) = 0;
  // Shows the screen: `changed` since it was last shown, else the same.
  virtual void Show(const platform::VirtualPc& pc, bool changed) = 0;
  // Hides the host's pointer, or shows it again.
  virtual void HidePointer(bool hide) = 0;
  // A console line, as UTF-8, for the host's console.
  virtual void Say(const std::string& line) = 0;
  // Whether the host's pointer hides: the program draws its own once the
  // mouse driver shows it.
  virtual bool HidesPointer(const platform::VirtualPc& pc) const;
  // At the start of each idle, before the screen is presented.
  virtual void BeforeIdle(platform::VirtualPc&, platform::IdleReason) {}
  // Input of the host's own making, before the queue's: true when the
  // program has something new.
  virtual bool FeedOwnInput(platform::VirtualPc&, platform::IdleReason) { return false; }
  // The host's own bounds on a wait (its timers, its audio, a hidden page).
  virtual void LimitWait(platform::IdleReason, uint64_t /*now_us*/, Wait*) {}

  // --- for the host
  // Presents the screen if it changed, at most once a refresh; `now`: at
  // once, changed or not (a redraw).
  void Present(platform::VirtualPc& pc, bool now = false);
  // The rows of a graphics screen that changed since the last present.
  const ScreenSnapshot& shown() const { return shown_; }
  HostClock& clock() { return clock_; }
  FramePacer& pacer() { return pacer_; }
  PointerButtons& buttons() { return buttons_; }

 private:
  // Takes the queued events up to the first that the program must see on
  // its own; true when anything was fed.
  bool Drain(platform::VirtualPc& pc);

  HostClock clock_;
  ScreenSnapshot shown_;  // what the host shows
  FramePacer pacer_;
  PointerButtons buttons_;
  int pointer_hidden_ = -1;
  std::vector<std::string> end_lines_;
};

}  // namespace foliant::frontend
