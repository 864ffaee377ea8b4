// The ends that come from outside the screens: a heap that cannot give the
// text-area blocks, the console break key and the host closing, in every
// phase and on every screen.
#include <gtest/gtest.h>

#include <cerrno>

#include "faults/fault_fixture.h"

namespace foliant::testing {
namespace {

using Op = HookDos::Op;

TEST(HeapFaults, BlocksThatCannotBeHadEndWith203) {
  // No room at all; room for one block only; one byte short of two.
  for (uint64_t heap : {uint64_t{0}, uint64_t{65535}, uint64_t{2 * 65535 - 1}}) {
    platform::PcConfig config;
    config.heap_bytes = heap;
    FaultRun run(config);
    GoTo(run.script, Screen::kList);
    const std::string context = "heap of " + std::to_string(heap);
    EXPECT_EQ(run.Run(), 203) << context;
    EXPECT_EQ(run.OnlyLine(), "Runtime error 203: heap overflow") << context;
    // All the blocks of the DataFile are read before; the music never
    // starts.
    EXPECT_EQ(run.opens(), 4) << context;
    EXPECT_LT(IndexOf(run, "kit", "PlayModule"), 0) << context;
    ExpectHostRestored(run, context);
  }
}

// The phases the break key and the host's close are tried in.
enum class Phase { kCollapse, kLoading, kScreen };

struct Moment {
  Phase phase;
  Screen screen;  // for kScreen
  std::string name() const {
    if (phase == Phase::kCollapse) return "the collapse effect";
    if (phase == Phase::kLoading) return "the loading";
    return ScreenName(screen);
  }
};

std::vector<Moment> EveryMoment() {
  std::vector<Moment> moments = {{Phase::kCollapse, Screen::kMenu},
                                 {Phase::kLoading, Screen::kMenu}};
  for (Screen s : {Screen::kMenu, Screen::kList, Screen::kArticle, Screen::kTunesOverMenu,
                   Screen::kTunesOverArticle})
    moments.push_back({Phase::kScreen, s});
  return moments;
}

// Arranges for `act` at the moment: in the middle of the collapse effect
// (its 14th write to register 9), as the title picture is opened, or once
// the screen shows. Returns a flag that tells whether the moment came.
std::shared_ptr<bool> At(FaultRun& run, const Moment& m, std::function<void()> act) {
  auto came = std::make_shared<bool>(false);
  switch (m.phase) {
    case Phase::kCollapse:
      run.ports.after_out = [&run, came, act, writes = 0](uint16_t port, uint8_t) mutable {
        if (port == platform::kCrtDataPort && ++writes == 14) {
          EXPECT_FALSE(run.pc->graphics_mode());
          *came = true;
          act();
        }
      };
      break;
    case Phase::kLoading:
      run.dos.hook = [&run, came, act](const HookDos::Call& call) {
        if (call.op == Op::kOpen && call.open_number == 4) {
          EXPECT_TRUE(run.pc->graphics_mode());
          *came = true;
          act();
        }
        return 0;
      };
      break;
    case Phase::kScreen:
      GoTo(run.script, m.screen);
      run.script.Then([&run, came, act, m] {
        EXPECT_EQ(run.opens(), OpensAt(m.screen)) << ScreenName(m.screen) << " not reached";
        *came = true;
        act();
      });
      break;
  }
  return came;
}

TEST(BreakKey, EndsWith255InEveryPhaseAtTheNextPollPass) {
  for (const Moment& m : EveryMoment()) {
    FaultRun run;
    auto came = At(run, m, [&] { run.pc->RaiseBreak(); });
    bool still_running = false;
    if (m.phase != Phase::kScreen) {
      // The break waits for the title screen's first poll pass, which ends
      // the program before these keys are applied.
      run.script.Key(kEnter).Key(kEnter);
    } else if (m.screen == Screen::kArticle) {
      // The reader looks at the keyboard buffer only in a pass that keeps
      // one of its keys: Up is not one of them, Right is.
      run.script.Key(kUp).Then([&] { still_running = run.pc->graphics_mode(); }).Key(kRight);
    }
    EXPECT_EQ(run.Run(), 255) << m.name();
    EXPECT_TRUE(*came) << m.name();
    if (m.phase != Phase::kScreen) {
      EXPECT_EQ(run.host.queued(), 4u) << m.name();
    } else if (m.screen == Screen::kArticle) {
      EXPECT_TRUE(still_running);
    }
    EXPECT_EQ(run.OnlyLine(), "") << m.name();
    EXPECT_TRUE(run.host.console_lines().empty()) << m.name();
    EXPECT_EQ(run.pc->bios_buffer_count(), 0) << m.name();
    EXPECT_EQ(KitCalls(run).back(), "CloseWhateverIsOpen") << m.name();
    ExpectHostRestored(run, "break in " + m.name());
  }
}

TEST(HostClosed, EndsInOrderWithExit0InEveryPhase) {
  for (const Moment& m : EveryMoment()) {
    FaultRun run;
    bool playing = false;  // the audio device is open from the kit's initialisation on
    auto came = At(run, m, [&] {
      playing = run.host.audio_open();
      run.pc->RequestClose();
    });
    const std::string context = "closed in " + m.name();
    EXPECT_EQ(run.Run(), 0) << context;
    EXPECT_TRUE(*came) << context;
    EXPECT_TRUE(run.host.console_lines().empty()) << context;
    const std::vector<std::string> kit = KitCalls(run);
    if (m.phase == Phase::kCollapse) {
      // Before the mode switch: the kit was never started.
      EXPECT_FALSE(playing) << context;
      EXPECT_EQ(kit, (std::vector<std::string>{"FileExists MIDAS.CFG"})) << context;
    } else if (m.phase == Phase::kLoading) {
      // The module is loaded but does not play yet.
      EXPECT_LT(IndexOf(run, "kit", "PlayModule"), 0) << context;
      EXPECT_EQ(kit.back(), "CloseWhateverIsOpen") << context;
    } else {
      // The music stops as at the orderly ends.
      EXPECT_TRUE(playing) << context;
      ASSERT_GE(kit.size(), 3u) << context;
      EXPECT_EQ(std::vector<std::string>(kit.end() - 3, kit.end()),
                (std::vector<std::string>{"StopModule", "FreeModule", "Close"}))
          << context;
    }
    ExpectHostRestored(run, context);
  }
}

// Button 2 closes the kit; whatever ends the program afterwards, on the
// title screen or on a screen above it, leaves the kit alone.
TEST(EndsAfterStop, NoEndTouchesTheKitAgain) {
  struct End {
    const char* name;
    Screen screen;
    int exit_code;
    std::function<void(FaultRun&)> end;
  };
  const std::vector<End> ends = {
      {"Esc", Screen::kMenu, 0, [](FaultRun& run) { run.script.Key(kEsc); }},
      {"the exit item", Screen::kMenu, 0,
       [](FaultRun& run) { run.script.Key(kDown).Key(kDown).Key(kDown).Key(kDown).Key(kEnter); }},
      {"the host's close", Screen::kMenu, 0,
       [](FaultRun& run) { run.script.Then([&run] { run.pc->RequestClose(); }); }},
      {"the host's close in the reader", Screen::kArticle, 0,
       [](FaultRun& run) { run.script.Then([&run] { run.pc->RequestClose(); }); }},
      {"the break key", Screen::kList, 255,
       [](FaultRun& run) { run.script.Then([&run] { run.pc->RaiseBreak(); }).Key(kDown); }},
      {"a DataFile error", Screen::kList, 3,
       [](FaultRun& run) {
         run.dos.hook = [](const HookDos::Call& call) {
           return call.op == Op::kOpen && call.open_number == 6 ? EIO : 0;
         };
         run.script.Key(kEnter);
       }},
  };
  for (const End& e : ends) {
    FaultRun run;
    GoTo(run.script, e.screen);
    run.script.ClickAt(122, 458).Move(10, 10);  // button 2
    e.end(run);
    EXPECT_EQ(run.Run(), e.exit_code) << e.name;
    const std::vector<std::string> kit = KitCalls(run);
    ASSERT_GE(kit.size(), 3u) << e.name;
    EXPECT_EQ(std::vector<std::string>(kit.end() - 3, kit.end()),
              (std::vector<std::string>{"StopModule", "FreeModule", "Close"}))
        << e.name;
    ExpectHostRestored(run, std::string("after button 2, ") + e.name);
  }
}

TEST(HostClosed, WhileAButtonIsHeldDown) {
  // The screens wait for the button's release after a click; the close
  // ends that wait too.
  for (Screen s : {Screen::kMenu, Screen::kList, Screen::kArticle, Screen::kTunesOverMenu}) {
    FaultRun run;
    GoTo(run.script, s);
    run.script.Move(400, 300);
    run.host.Queue([](platform::VirtualPc& pc) { pc.SetButtons(platform::kMouseLeft); });
    const std::string context = std::string("button held in the ") + ScreenName(s);
    EXPECT_EQ(run.Run(), 0) << context;
    ExpectHostRestored(run, context);
  }
}

}  // namespace
}  // namespace foliant::testing
