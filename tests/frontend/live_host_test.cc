// The clock, the frame pacer and the idle loop that the window and the web
// page share, on a wall clock the test moves.
#include "frontend/common/live_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "frontend/common/screen_render.h"
#include "platform/virtual_pc.h"

namespace foliant::frontend {
namespace {

using platform::IdleReason;
using platform::VirtualPc;

constexpr uint64_t kFrameUs = platform::kRetracePeriodUs;

TEST(HostClockTest, StartsAtTheFirstLookAndAPauseCostsNoTime) {
  uint64_t wall = 5'000'000;
  HostClock clock([&] { return wall; });
  // Paused before the program's first look: the look still reads 0.
  clock.Pause();
  wall += 3'000'000;
  EXPECT_EQ(clock.Now(), 0u);
  clock.Resume();
  wall += 1000;
  EXPECT_EQ(clock.Now(), 1000u);
  clock.Pause();
  wall += 10'000'000;
  EXPECT_EQ(clock.Now(), 1000u);
  clock.Resume();
  EXPECT_EQ(clock.Now(), 1000u);
  wall += 500;
  EXPECT_EQ(clock.Now(), 1500u);
}

TEST(FramePacerTest, PresentsAChangeAtMostOnceARefreshAndHoldsTheRest) {
  FramePacer pacer(16000);
  struct Case {
    bool changed;
    uint64_t now;
    bool present;
    std::optional<uint64_t> wake_by;
  };
  const Case cases[] = {
      {true, 0, true, std::nullopt},       // the first change shows at once
      {true, 5000, false, 16000},          // too soon: held until the refresh
      {false, 9000, false, std::nullopt},  // changed back: nothing to show
      {true, 12000, false, 16000},        {true, 16000, true, std::nullopt},  // due
      {true, 40000, true, std::nullopt},                                      // late: at once
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pacer.PresentNow(c.changed, c.now), c.present) << c.now;
    EXPECT_EQ(pacer.WakeBy(), c.wake_by) << c.now;
  }
  // A redraw counts as the refresh's present.
  pacer.Presented(50000);
  EXPECT_FALSE(pacer.PresentNow(true, 60000));
  EXPECT_EQ(pacer.WakeBy(), 66000u);
}

// A live host whose waits move the test's wall clock: a wait lasts its
// timeout and `late_us` more, or ends at the next queued event's time
// (counted from the wall's time when the host was made).
class FakeLiveHost final : public LiveHost {
 public:
  using LiveHost::Fed;
  using Feed = std::function<Fed(VirtualPc&)>;
  struct Event {
    uint64_t at;
    Feed feed;
  };

  explicit FakeLiveHost(uint64_t* wall)
      : LiveHost([wall] { return *wall; }, FramePacer::kDefaultRefreshUs),
        wall_(wall),
        origin_(*wall) {}

  void Queue(uint64_t at, Feed feed) { events_.push_back({origin_ + at, std::move(feed)}); }
  size_t queued() const { return events_.size(); }
  void Pause() { clock().Pause(); }
  void Resume() { clock().Resume(); }

  uint64_t late_us = 0;   // each wait oversleeps this much
  uint64_t stall_us = 0;  // the next wait stalls this much besides
  std::vector<int64_t> waits;
  int shows = 0;

  bool OpenAudio(const platform::AudioFormat&, platform::AudioSource*) override { return false; }
  void CloseAudio() override {}
  bool HasAudioDevice() override { return false; }

 private:
  void WaitForEvents(int64_t timeout_us) override {
    waits.push_back(timeout_us);
    uint64_t end = timeout_us < 0 ? std::numeric_limits<uint64_t>::max()
                                  : *wall_ + static_cast<uint64_t>(timeout_us) + late_us;
    if (!events_.empty() && events_.front().at < end) end = std::max(*wall_, events_.front().at);
    if (end == std::numeric_limits<uint64_t>::max()) throw std::logic_error("waits for ever");
    *wall_ = end + std::exchange(stall_us, 0);
  }
  Fed TakeEvent(VirtualPc& pc) override {
    if (events_.empty() || events_.front().at > *wall_) return Fed::kNone;
    const Feed feed = std::move(events_.front().feed);
    events_.pop_front();
    return feed(pc);
  }
  void Show(const VirtualPc&, bool) override { ++shows; }
  void HidePointer(bool) override {}
  void Say(const std::string&) override {}
  // As the web page: hidden, it waits for nothing but being shown.
  void LimitWait(IdleReason, uint64_t, Wait* wait) override {
    if (clock().paused()) wait->timeout_us = -1;
  }

  uint64_t* wall_;
  uint64_t origin_;
  std::deque<Event> events_;
};

struct LiveHostTest : ::testing::Test {
  uint64_t wall = 7'000'000;  // any origin
  FakeLiveHost host{&wall};
  VirtualPc pc{host, {}};
  uint64_t start = 0;
  void SetUp() override {
    start = wall;
    ASSERT_EQ(host.NowMicros(), 0u);
  }
  uint64_t elapsed() const { return wall - start; }
};

TEST_F(LiveHostTest, LateWakeUpsWithinAFrameAreHeldAtTheDeadlineAndPaidBack) {
  host.late_us = 3000;
  uint64_t deadline = 10000;
  for (int frame = 0; frame < 100; ++frame, deadline += kFrameUs) {
    host.Idle(pc, IdleReason::kClock, deadline);
    // The program sees the edge it waited for begin, and its clock keeps
    // to the wall's: one late wake-up behind, never more.
    ASSERT_EQ(host.NowMicros(), deadline) << frame;
    ASSERT_EQ(elapsed() - host.NowMicros(), host.late_us) << frame;
  }
  // Each wait was the time left, less the lag paid back.
  EXPECT_EQ(host.waits.front(), 10000);
  EXPECT_EQ(host.waits.back(), static_cast<int64_t>(kFrameUs - host.late_us));
}

TEST_F(LiveHostTest, AfterATwoSecondStallTheClockIsBackOnTheWallWithinOnePoll) {
  for (const bool in_the_wait : {true, false}) {
    SCOPED_TRACE(in_the_wait ? "the wait stalls" : "the program stalls");
    const uint64_t deadline = host.NowMicros() + 5000;
    if (in_the_wait) {
      host.stall_us = 2'000'000;
    } else {
      wall += 2'000'000;
    }
    host.Idle(pc, IdleReason::kClock, deadline);
    EXPECT_EQ(host.NowMicros(), elapsed());
    // And the next frame is a frame's wait again.
    host.waits.clear();
    host.Idle(pc, IdleReason::kClock, host.NowMicros() + kFrameUs);
    EXPECT_EQ(host.waits, std::vector<int64_t>{static_cast<int64_t>(kFrameUs)});
    EXPECT_EQ(host.NowMicros(), elapsed());
  }
}

TEST_F(LiveHostTest, AHiddenPageCostsTheReaderNoTime) {
  host.Queue(2000, [this](VirtualPc&) {
    host.Pause();
    return FakeLiveHost::Fed::kNothing;
  });
  host.Queue(10'002'000, [this](VirtualPc&) {
    host.Resume();
    return FakeLiveHost::Fed::kNothing;
  });
  host.Idle(pc, IdleReason::kClock, 10000);
  EXPECT_EQ(host.NowMicros(), 10000u);
  EXPECT_EQ(elapsed(), 10'010'000u);
  // Hidden, the host waited for being shown and for nothing else.
  EXPECT_EQ(host.waits, (std::vector<int64_t>{10000, -1, 8000}));
}

TEST_F(LiveHostTest, EventsAreTakenUpToTheFirstKeyAndPointerMovesAllAtOnce) {
  int moves = 0, keys = 0;
  const auto move = [&](VirtualPc&) {
    ++moves;
    return FakeLiveHost::Fed::kMotion;
  };
  const auto key = [&](VirtualPc&) {
    ++keys;
    return FakeLiveHost::Fed::kInput;
  };
  host.Queue(0, move);
  host.Queue(0, move);
  host.Queue(0, key);
  host.Queue(0, key);
  host.Idle(pc, IdleReason::kInput, 0);
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(keys, 1);  // the program sees each key on its own
  EXPECT_TRUE(host.waits.empty());
  host.Idle(pc, IdleReason::kInput, 0);
  EXPECT_EQ(keys, 2);
  // Moves alone are taken together too.
  host.Queue(1000, move);
  host.Queue(1000, move);
  host.Idle(pc, IdleReason::kInput, 0);
  EXPECT_EQ(moves, 4);
  EXPECT_EQ(host.queued(), 0u);
}

TEST_F(LiveHostTest, AScreenHeldForTheRefreshWakesTheWaitAndIsShownThen) {
  host.Queue(1'000'000, [](VirtualPc&) { return FakeLiveHost::Fed::kInput; });
  ASSERT_EQ(pc.VbeSetMode(0x101), 0x004F);
  host.Idle(pc, IdleReason::kClock, 1000);  // the first screen shows at once
  EXPECT_EQ(host.shows, 1);
  wall = start + 5000;
  pc.Window()[0] = 9;  // too soon after the last present: held
  host.waits.clear();
  host.Idle(pc, IdleReason::kInput, 0);
  EXPECT_EQ(host.shows, 2);
  const auto until_refresh = static_cast<int64_t>(FramePacer::kDefaultRefreshUs - 5000);
  EXPECT_EQ(host.waits, (std::vector<int64_t>{until_refresh, -1}));
}

// The change check behind every present: any pixel, any DAC entry, the
// mode, a text cell or the scan-line register changed is seen, and the
// rows it reports are exactly those that changed.
TEST_F(LiveHostTest, TheChangeCheckSeesEveryChangeAndNamesItsRows) {
  ScreenSnapshot shown;
  EXPECT_TRUE(shown.Differs(pc));  // nothing taken yet
  shown.Take(pc);
  EXPECT_FALSE(shown.Differs(pc));
  pc.WriteLine("a line");  // a text cell
  EXPECT_TRUE(shown.Differs(pc));
  shown.Take(pc);
  pc.Out(0x3D4, 9);
  pc.Out(0x3D5, 0x47);  // the scan-line register
  EXPECT_TRUE(shown.Differs(pc));
  shown.Take(pc);
  ASSERT_EQ(pc.VbeSetMode(0x101), 0x004F);
  EXPECT_TRUE(shown.Differs(pc));  // the mode
  int first = -1, end = -1;
  EXPECT_FALSE(shown.ChangedRows(pc, &first, &end));  // a new mode: the whole screen
  shown.Take(pc);
  EXPECT_FALSE(shown.Differs(pc));

  auto poke = [&](int offset, uint8_t value) {
    pc.VbeSetWindow(0, static_cast<uint16_t>(offset >> 16));
    const uint8_t old = pc.Window()[offset & 0xFFFF];
    pc.Window()[offset & 0xFFFF] = value;
    return old;
  };
  auto expect_rows = [&](int want_first, int want_end, const char* what) {
    EXPECT_TRUE(shown.Differs(pc)) << what;
    ASSERT_TRUE(shown.ChangedRows(pc, &first, &end)) << what;
    EXPECT_EQ(first, want_first) << what;
    EXPECT_EQ(end, want_end) << what;
  };
  // A pixel in every row, at every place within an 8-byte word, each bit
  // of it; in every bank.
  for (int y = 0; y < kFrameHeight; ++y) {
    const int x = (y * 37) % kFrameWidth, offset = y * kFrameWidth + x;
    const uint8_t old = poke(offset, static_cast<uint8_t>(1u << (y % 8)));
    expect_rows(y, y + 1, "one pixel");
    poke(offset, old);
    EXPECT_FALSE(shown.Differs(pc)) << y;
  }
  // Changes that cancel out in a hash without mixing between its steps:
  // the same top bit, or the same low bit, set in two words that one lane
  // of the hash takes in; two neighbouring words.
  const struct {
    int a, b;
    uint8_t va, vb;
  } pairs[] = {{7, 71, 0x80, 0x80},
               {0, 64, 1, 1},
               {5, 13, 0xFF, 0xFF},
               {479 * 640 + 567, 479 * 640 + 631, 0x80, 0x80}};
  for (const auto& p : pairs) {
    const uint8_t old_a = poke(p.a, p.va), old_b = poke(p.b, p.vb);
    const int y0 = p.a / kFrameWidth;
    expect_rows(y0, p.b / kFrameWidth + 1, "two bytes of a row");
    poke(p.b, old_b);
    poke(p.a, old_a);
  }
  // Rows far apart: everything between them is redrawn.
  const uint8_t top = poke(0, 1), bottom = poke(kFrameWidth * kFrameHeight - 1, 1);
  expect_rows(0, kFrameHeight, "the first and last pixels");
  shown.Take(pc);
  EXPECT_FALSE(shown.Differs(pc));
  poke(0, top);
  poke(kFrameWidth * kFrameHeight - 1, bottom);
  shown.Take(pc);
  // Any DAC entry: the whole screen, its rows unknown.
  for (int entry = 0; entry < 256 * 3; ++entry) {
    uint8_t rgb[3];
    std::memcpy(rgb, pc.dac() + entry / 3 * 3, 3);
    rgb[entry % 3] ^= 0x20;
    pc.SetDacBlock(static_cast<uint8_t>(entry / 3), 1, rgb);
    EXPECT_TRUE(shown.Differs(pc)) << entry;
    EXPECT_FALSE(shown.ChangedRows(pc, &first, &end)) << entry;
    rgb[entry % 3] ^= 0x20;
    pc.SetDacBlock(static_cast<uint8_t>(entry / 3), 1, rgb);
    EXPECT_FALSE(shown.Differs(pc)) << entry;
  }
}

}  // namespace
}  // namespace foliant::frontend
