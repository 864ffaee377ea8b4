// The hand-over to the host when the program polls and nothing changes,
// and the end of input reads once the host asked to close.
#include <gtest/gtest.h>

#include <array>

#include "platform/virtual_pc.h"
#include "support/test_host.h"

namespace foliant::platform {
namespace {

using foliant::testing::TestHost;

class IdleTest : public ::testing::Test {
 protected:
  int InputIdles() const { return host_.idles(IdleReason::kInput); }
  int ClockIdles() const { return host_.idles(IdleReason::kClock); }

  TestHost host_;
  VirtualPc pc_{host_, PcConfig{}};
};

TEST_F(IdleTest, HandsOverAfterQuietReadsAndReturnsWhatTheHostFed) {
  host_.Queue([](VirtualPc& pc) { pc.PressKey(0x50, 0); });
  // The first read has nothing to compare with; the next kQuietReads - 1
  // are quiet without a hand-over.
  for (int i = 0; i < kQuietReads; ++i) ASSERT_EQ(pc_.In(kKeyboardDataPort), 0);
  EXPECT_EQ(InputIdles(), 0);
  // The next quiet read idles; the key fed meanwhile is what it reads.
  EXPECT_EQ(pc_.In(kKeyboardDataPort), 0x50);
  EXPECT_EQ(InputIdles(), 1);
  EXPECT_EQ(host_.NowMicros(), TestHost::kInputStepUs);
}

TEST_F(IdleTest, AllInputSourcesCountTowardsOneRun) {
  host_.Queue([](VirtualPc&) {});
  pc_.Reset();
  // A poll pass reads three sources; their first reads are not quiet, and
  // the run of quiet reads goes on across them.
  int reads = 0;
  while (InputIdles() == 0 && reads < 100) {
    switch (reads++ % 3) {
      case 0:
        pc_.In(kKeyboardDataPort);
        break;
      case 1:
        pc_.KeyAvailable();
        break;
      case 2:
        pc_.Status();
        break;
    }
  }
  EXPECT_EQ(reads, 3 + kQuietReads);
}

TEST_F(IdleTest, NoHandOverWhileInputKeepsComing) {
  pc_.Reset();
  for (int i = 0; i < 200; ++i) {
    switch (i % 4) {
      case 0:
        pc_.PressKey(0x48, 0);  // a repeat: the port's value stays, but it is news
        break;
      case 1:
        pc_.MovePointer(i, 100);
        break;
      case 2:
        pc_.SetButtons(i % 8 == 2 ? kMouseLeft : 0);
        break;
      case 3:
        pc_.RaiseBreak();
        break;
    }
    for (int r = 0; r < 2; ++r) {
      pc_.In(kKeyboardDataPort);
      pc_.Status();
    }
    while (pc_.KeyAvailable()) pc_.ReadKey();
    pc_.TakeBreak();
  }
  EXPECT_EQ(InputIdles(), 0);
  EXPECT_EQ(ClockIdles(), 0);
}

TEST_F(IdleTest, UnchangedFeedIsNoNews) {
  host_.Queue([](VirtualPc&) {});
  pc_.Reset();
  for (int i = 0; i <= kQuietReads; ++i) {
    pc_.Status();
    pc_.MovePointer(320, 240);  // where the pointer already is
    pc_.SetButtons(0);
  }
  EXPECT_EQ(InputIdles(), 1);
}

TEST_F(IdleTest, RetraceWaitIdlesUntilTheNextEdge) {
  host_.set_now(1000);  // between two retraces
  while ((pc_.In(kInputStatusPort) & kRetraceBit) == 0) {
  }
  EXPECT_EQ(ClockIdles(), 1);
  EXPECT_EQ(host_.NowMicros(), kRetracePeriodUs);  // the start of the next retrace
  while ((pc_.In(kInputStatusPort) & kRetraceBit) != 0) {
  }
  EXPECT_EQ(ClockIdles(), 2);
  EXPECT_EQ(host_.NowMicros(), kRetracePeriodUs + kRetraceLengthUs);  // its end
  EXPECT_EQ(InputIdles(), 0);
}

TEST_F(IdleTest, CollapseEffectTakesOneFramePerValue) {
  for (int i = 0; i < 28; ++i) {
    pc_.Out(kCrtIndexPort, kCrtMaximumScanLine);
    pc_.Out(kCrtDataPort, static_cast<uint8_t>(14 - i / 2));
    while (pc_.In(kInputStatusPort) & kRetraceBit) {
    }
    while (!(pc_.In(kInputStatusPort) & kRetraceBit)) {
    }
  }
  EXPECT_EQ(pc_.max_scan_line(), 1);
  EXPECT_EQ(host_.NowMicros(), 28u * kRetracePeriodUs);
  EXPECT_EQ(InputIdles(), 0);
}

TEST_F(IdleTest, CloseRequestEndsInputReadsOnly) {
  pc_.RequestClose();
  EXPECT_THROW(pc_.In(kKeyboardDataPort), HostClosed);
  EXPECT_THROW(pc_.In(kInputStatusPort), HostClosed);
  EXPECT_THROW(pc_.KeyAvailable(), HostClosed);
  EXPECT_THROW(pc_.Status(), HostClosed);
  // The orderly shutdown that follows only writes.
  pc_.Out(kKeyboardDataPort, 0);
  pc_.SetMode(3);
  pc_.WriteLine("bye");
  pc_.FreeMem(pc_.GetMem(10), 10);
  EXPECT_EQ(pc_.ReadKey(), 0);
}

TEST_F(IdleTest, AnEmptyScriptClosesAtTheNextIdle) {
  EXPECT_THROW(
      {
        for (;;) pc_.In(kKeyboardDataPort);
      },
      HostClosed);
  EXPECT_EQ(InputIdles(), 1);
  EXPECT_TRUE(pc_.close_requested());
}

TEST_F(IdleTest, PendingBreakIsNewsOnce) {
  host_.Queue([](VirtualPc&) {});
  pc_.In(kKeyboardDataPort);
  for (int i = 0; i < kQuietReads - 1; ++i) pc_.In(kKeyboardDataPort);
  pc_.RaiseBreak();
  for (int i = 0; i < kQuietReads; ++i) pc_.In(kKeyboardDataPort);
  EXPECT_EQ(InputIdles(), 0);  // the break restarted the count
  pc_.In(kKeyboardDataPort);   // and a break the program never takes does not stop idling
  EXPECT_EQ(InputIdles(), 1);
}

TEST(TestHostTest, AudioIsPulledFromTheOpenSource) {
  struct Ramp : AudioSource {
    void Render(uint8_t* out, size_t bytes) override {
      for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(next++);
    }
    int next = 0;
  } ramp;
  TestHost host;
  EXPECT_TRUE(host.Pull(4).empty());
  ASSERT_TRUE(host.OpenAudio({22050, 1, 8}, &ramp));
  EXPECT_EQ(host.audio_format().rate, 22050);
  EXPECT_EQ(host.Pull(3), (std::vector<uint8_t>{0, 1, 2}));
  host.CloseAudio();
  EXPECT_FALSE(host.audio_open());
  host.set_audio_open_fails(true);
  EXPECT_FALSE(host.OpenAudio({}, &ramp));
}

}  // namespace
}  // namespace foliant::platform
