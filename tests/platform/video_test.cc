// The video BIOS and VBE, the banked window, the DAC, the text screen with
// its CRT registers, and the retrace.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/virtual_pc.h"
#include "support/test_host.h"

namespace foliant::platform {
namespace {

using foliant::testing::TestHost;

// Exercises the display through the calls and ports a DOS program uses, then compares the result
// with the PC's own view of video memory, palette, text cells and registers. Graphics pixels pass
// through a 64 KB window that VbeSetWindow moves over video memory, so an offset there is the bank
// times 65536 plus the window offset. Console lines go to the text screen and also to the host.
// The retrace depends on the host's clock, which the test sets. Word reads the mode block's 16-bit
// fields low byte first.
uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

TEST(VbeTest, ModeInfoFollowsTheConfiguredBios) {
  // In ax the low byte 0x4F means that VBE answered, and the high byte carries the completion
  // code. Without VBE the call's own function number, 0x4F01, comes back unchanged.
  const struct {
    const char* name;
    bool vbe;
    uint8_t completion;
    bool mode_101;
    uint16_t ax;
    int attribute_bit0;  // -1: the block is left alone
  } cases[] = {
      {"ordinary card", true, 0x00, true, 0x004F, 1},
      {"completion 02h", true, 0x02, true, 0x024F, 1},
      {"no mode 101h", true, 0x00, false, 0x004F, 0},
      {"no VBE", false, 0x00, true, 0x4F01, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost host;
    PcConfig config;
    config.vbe = c.vbe;
    config.vbe_completion = c.completion;
    config.mode_101 = c.mode_101;
    VirtualPc pc(host, config);
    std::array<uint8_t, 256> info;
    // A filler other than 0 tells a block left alone from one that was filled in and cleared to
    // its end.
    info.fill(0xAA);
    EXPECT_EQ(pc.VbeModeInfo(kVesaMode101, info.data()), c.ax);
    if (c.attribute_bit0 < 0) {
      EXPECT_EQ(info[0], 0xAA);
      EXPECT_NE(c.ax & 0xFF, kVbeSupported);
      continue;
    }
    // A missing mode 101h does not fail the call: ax still reports success, and only this bit
    // tells the program that the mode cannot be used.
    EXPECT_EQ(info[0] & 1, c.attribute_bit0);
    EXPECT_EQ(Word(&info[4]), 64);      // granularity
    EXPECT_EQ(Word(&info[6]), 64);      // window size
    EXPECT_EQ(Word(&info[8]), 0xA000);  // window A segment
    EXPECT_EQ(Word(&info[16]), 640);    // bytes per line
    EXPECT_EQ(Word(&info[18]), 640);
    EXPECT_EQ(Word(&info[20]), 480);
    EXPECT_EQ(info[25], 8);  // bits per pixel
    EXPECT_EQ(info[255], 0);
  }
}

TEST(VbeTest, OtherModesFail) {
  TestHost host;
  VirtualPc pc(host, {});
  std::array<uint8_t, 256> info{};
  // Low byte 0x4F, the function exists; high byte 0x01, the call failed.
  EXPECT_EQ(pc.VbeModeInfo(0x103, info.data()), 0x014F);
  EXPECT_EQ(pc.VbeSetMode(0x103), 0x014F);
  EXPECT_FALSE(pc.graphics_mode());
  EXPECT_EQ(pc.Vbe4FFF(1), 0x004F);
}

class VideoTest : public ::testing::Test {
 protected:
  TestHost host_;
  VirtualPc pc_{host_, PcConfig{}};
};

TEST_F(VideoTest, SetVesaModeClearsTheScreenUnlessBit15IsSet) {
  EXPECT_EQ(pc_.CurrentMode(), 3);
  pc_.VbeSetWindow(0, 2);
  pc_.Window()[5] = 7;
  // Mode 0x101 with bit 15 set: the pixel written before in bank 2 must survive, although the
  // window goes back to bank 0.
  EXPECT_EQ(pc_.VbeSetMode(0x8101), 0x004F);
  EXPECT_TRUE(pc_.graphics_mode());
  EXPECT_EQ(pc_.CurrentMode(), 0xFF);
  EXPECT_EQ(pc_.bank(), 0);
  EXPECT_EQ(pc_.video_memory()[2 * 65536 + 5], 7);
  EXPECT_EQ(pc_.VbeSetMode(kVesaMode101), 0x004F);
  EXPECT_EQ(pc_.video_memory()[2 * 65536 + 5], 0);
}

TEST_F(VideoTest, WindowShowsTheBankOfWindowA) {
  pc_.VbeSetMode(kVesaMode101);
  // Five banks of 65,536 bytes cover the 307,200 pixels of 640 by 480.
  for (uint16_t bank = 0; bank < 5; ++bank) {
    pc_.VbeSetWindow(0, bank);
    pc_.VbeSetWindow(1, bank == 0 ? 3 : 0);  // window B does not move the window
    EXPECT_EQ(pc_.bank(), bank);
    pc_.Window()[0] = static_cast<uint8_t>(bank + 1);
    // The last bank holds only 307,200 - 262,144 = 45,056 pixels, so offset 44,999 is still on the
    // screen in all five.
    pc_.Window()[44'999] = static_cast<uint8_t>(bank + 11);
  }
  for (uint32_t bank = 0; bank < 5; ++bank) {
    EXPECT_EQ(pc_.video_memory()[bank * 65536], bank + 1);
    EXPECT_EQ(pc_.video_memory()[bank * 65536 + 44'999], bank + 11);
  }
  EXPECT_FALSE(pc_.wrote_outside_video_memory());

  pc_.VbeSetWindow(0, 4);
  pc_.Window()[kScreenBytes - 4 * 65536] = 1;  // just past the last pixel
  EXPECT_TRUE(pc_.wrote_outside_video_memory());
}

TEST_F(VideoTest, BanksPastVideoMemoryShowAScratchBlock) {
  pc_.VbeSetWindow(0, 9);
  uint8_t* window = pc_.Window();
  // Video memory ends after 8 banks, numbered 0 to 7, so the window for bank 9 must lie outside
  // it.
  EXPECT_FALSE(window >= pc_.video_memory() && window < pc_.video_memory() + 8 * 65536);
  window[kWindowSize - 1] = 5;  // the whole 64 KB is writable
  EXPECT_TRUE(pc_.wrote_outside_video_memory());
}

TEST_F(VideoTest, DacKeepsSixBitsAndWrapsPastEntry255) {
  // Two colours, the first for entry 255 at offset 765, the second for entry 0 after the wrap.
  // Just the low six bits stay: 0x40 becomes 0x00, 0x81 becomes 0x01 and 0xC3 becomes 0x03.
  std::array<uint8_t, 6> rgb = {0xFF, 0x40, 0x3F, 0x81, 0x02, 0xC3};
  pc_.SetDacBlock(255, 2, rgb.data());
  EXPECT_EQ(pc_.dac()[765], 0x3F);
  EXPECT_EQ(pc_.dac()[766], 0x00);
  EXPECT_EQ(pc_.dac()[767], 0x3F);
  EXPECT_EQ(pc_.dac()[0], 0x01);
  EXPECT_EQ(pc_.dac()[1], 0x02);
  EXPECT_EQ(pc_.dac()[2], 0x03);
}

TEST_F(VideoTest, CrtRegisterNineAndTheTextMode) {
  EXPECT_EQ(pc_.max_scan_line(), 0x4F);
  // The index port chooses the register that the data port then reads and writes, so it has to be
  // written first.
  pc_.Out(kCrtIndexPort, kCrtMaximumScanLine);
  pc_.Out(kCrtDataPort, 0x0E);  // the whole byte, upper bits cleared
  EXPECT_EQ(pc_.max_scan_line(), 0x0E);
  EXPECT_EQ(pc_.In(kCrtDataPort), 0x0E);
  pc_.Out(kCrtIndexPort, 0x0A);
  EXPECT_EQ(pc_.In(kCrtDataPort), pc_.crt_register(0x0A));

  // Text, a moved cursor and a changed register 9 give SetMode(3) something to restore.
  pc_.WriteLine("hello");
  pc_.VbeSetMode(kVesaMode101);
  pc_.SetMode(3);
  EXPECT_EQ(pc_.CurrentMode(), 3);
  EXPECT_FALSE(pc_.graphics_mode());
  EXPECT_EQ(pc_.max_scan_line(), 0x4F);
  EXPECT_EQ(pc_.text_cursor_row(), 0);
  EXPECT_EQ(pc_.text_cursor_column(), 0);
  // A blank cell is a space, 0x20, under attribute 0x07.
  for (int i = 0; i < kTextColumns * kTextRows; ++i) ASSERT_EQ(pc_.text_screen()[i], 0x0720) << i;
}

TEST_F(VideoTest, ConsoleLinesWrapAndScroll) {
  pc_.WriteLine("AB");
  EXPECT_EQ(pc_.text_screen()[0], 0x0741);
  EXPECT_EQ(pc_.text_screen()[1], 0x0742);
  EXPECT_EQ(pc_.text_cursor_row(), 1);
  EXPECT_EQ(pc_.text_cursor_column(), 0);

  pc_.WriteLine(std::string(80, 'x'));  // fills its row, no blank row after it
  EXPECT_EQ(pc_.text_cursor_row(), 2);
  // Starts on row 2 and fills its 80 columns; the other 5 characters take columns 0 to 4 of row 3,
  // which leaves the cursor on row 4.
  pc_.WriteLine(std::string(85, 'y'));
  EXPECT_EQ(pc_.text_screen()[3 * 80 + 4] & 0xFF, 'y');
  EXPECT_EQ(pc_.text_screen()[3 * 80 + 5], 0x0720);
  EXPECT_EQ(pc_.text_cursor_row(), 4);

  // Far more lines than rows are left, so the screen scrolls. The cursor stays on the bottom row,
  // which is blank, with the last line just above it.
  for (int i = 0; i < 30; ++i) pc_.WriteLine("line " + std::to_string(i));
  EXPECT_EQ(pc_.text_cursor_row(), kTextRows - 1);
  EXPECT_EQ(pc_.text_screen()[23 * 80 + 5] & 0xFF, '2');  // "line 29" on the last row written
  EXPECT_EQ(pc_.text_screen()[23 * 80 + 6] & 0xFF, '9');
  EXPECT_EQ(pc_.text_screen()[24 * 80], 0x0720);
  // 3 lines before the loop and 30 in it: the host gets a wrapped line as one.
  ASSERT_EQ(host_.console_lines().size(), 33u);
  EXPECT_EQ(host_.console_lines()[0], "AB");
}

TEST_F(VideoTest, RetraceFollowsTheHostClock) {
  // A retrace begins at each multiple of the period and lasts kRetraceLengthUs. The start belongs
  // to it and the end does not, hence the rows on both sides of each edge.
  const struct {
    uint64_t now;
    bool retrace;
  } cases[] = {{0, true},
               {kRetraceLengthUs - 1, true},
               {kRetraceLengthUs, false},
               {kRetracePeriodUs - 1, false},
               {kRetracePeriodUs, true},
               {5 * kRetracePeriodUs + 10, true}};
  for (const auto& c : cases) {
    host_.set_now(c.now);
    EXPECT_EQ(pc_.in_retrace(), c.retrace) << c.now;
    const uint8_t status = pc_.In(kInputStatusPort);
    EXPECT_EQ((status & kRetraceBit) != 0, c.retrace) << c.now;
    EXPECT_EQ(status & 1, c.retrace ? 1 : 0);
  }
}

}  // namespace
}  // namespace foliant::platform
