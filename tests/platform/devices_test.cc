// The keyboard port, the BIOS keyboard buffer and the mouse driver.
#include <gtest/gtest.h>

#include "platform/virtual_pc.h"
#include "support/test_host.h"

namespace foliant::platform {
namespace {

using foliant::testing::TestHost;

// Plays both sides of the PC's input devices: input is fed into a VirtualPc as a front end would,
// then read as the program would. A key press goes two ways, to the data port, which shows the
// latest byte, and to the BIOS buffer, which queues keystrokes. key_seen() and mouse_seen() tell
// the feeding side whether the program has read the latest input. The fixture's host_ stands
// before pc_ because members are built in that order and pc_ takes the host.
class DevicesTest : public ::testing::Test {
 protected:
  TestHost host_;
  VirtualPc pc_{host_, PcConfig{}};
};

TEST_F(DevicesTest, PortShowsTheLastByteTheKeyboardSent) {
  pc_.PressKey(0x48, 0);
  EXPECT_FALSE(pc_.key_seen());
  EXPECT_EQ(pc_.In(kKeyboardDataPort), 0x48);
  EXPECT_TRUE(pc_.key_seen());

  pc_.PressKey(0x48, 0);  // typematic repeat: the same make code again
  EXPECT_FALSE(pc_.key_seen());
  EXPECT_EQ(pc_.In(kKeyboardDataPort), 0x48);
  // The repeat queues a second keystroke although the port's value did not change, and reading the
  // port takes nothing out of the buffer.
  EXPECT_EQ(pc_.bios_buffer_count(), 2);

  // A release shows the make code with bit 7 set: 0x48 | 0x80 = 0xC8.
  pc_.ReleaseKey(0x48);
  EXPECT_EQ(pc_.In(kKeyboardDataPort), 0xC8);

  pc_.PressKey(0x1C, 0x0D);
  pc_.Out(kKeyboardDataPort, 0x80);  // the program's byte is answered
  EXPECT_EQ(pc_.In(kKeyboardDataPort), kKeyboardAnswer);
  EXPECT_GT(kKeyboardAnswer, 0x80);
}

TEST_F(DevicesTest, BiosBufferHoldsFifteenKeystrokesAndDropsTheRest) {
  for (int i = 0; i < 16; ++i) pc_.PressKey(static_cast<uint8_t>(0x02 + i), 'a' + i);
  EXPECT_EQ(pc_.bios_buffer_count(), kBiosBufferSize);
  for (int i = 0; i < 15; ++i) {
    ASSERT_TRUE(pc_.KeyAvailable());
    // Scan code in the high byte, character in the low one: the first key reads as 0x0261, the
    // last one kept as 0x100F + 0x60 = 0x106F.
    EXPECT_EQ(pc_.ReadKey(), (0x02 + i) << 8 | ('a' + i));
  }
  EXPECT_FALSE(pc_.KeyAvailable());
  // An empty buffer gives 0 at once instead of waiting for a key.
  EXPECT_EQ(pc_.ReadKey(), 0);
  // The port still shows the 16th press, dropped from the buffer or not.
  EXPECT_EQ(pc_.In(kKeyboardDataPort), 0x11);
}

TEST_F(DevicesTest, ModifierKeysMakeNoKeystroke) {
  for (uint8_t modifier : {0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x45, 0x46}) {
    pc_.PressKey(modifier, 0);
    EXPECT_EQ(pc_.In(kKeyboardDataPort), modifier);
  }
  EXPECT_EQ(pc_.bios_buffer_count(), 0);
  pc_.PressKey(0x1E, 'a');
  EXPECT_EQ(pc_.bios_buffer_count(), 1);
}

TEST_F(DevicesTest, BreakKeyIsReportedOnce) {
  EXPECT_FALSE(pc_.TakeBreak());
  pc_.RaiseBreak();
  EXPECT_TRUE(pc_.TakeBreak());
  EXPECT_FALSE(pc_.TakeBreak());
  pc_.RaiseBreak();
  pc_.RaiseBreak();  // two presses before the program looks: one report
  EXPECT_TRUE(pc_.TakeBreak());
  EXPECT_FALSE(pc_.TakeBreak());
}

TEST_F(DevicesTest, MouseResetCentresThePointer) {
  // State that the reset has to discard: without it the centre and the released buttons would
  // prove nothing.
  pc_.MovePointer(10, 20);
  pc_.SetButtons(kMouseLeft);
  EXPECT_EQ(pc_.Reset(), kMouseInstalled);
  MouseStatus status = pc_.Status();
  EXPECT_EQ(status.x, 320);
  EXPECT_EQ(status.y, 240);
  EXPECT_EQ(status.buttons, 0);
  EXPECT_FALSE(pc_.mouse_pointer_shown());
  pc_.ShowPointer();
  EXPECT_TRUE(pc_.mouse_pointer_shown());
}

TEST_F(DevicesTest, MouseLimitsClampNowAndLater) {
  pc_.Reset();
  pc_.MovePointer(639, 479);
  // The pointer already stands outside the new range, so setting the limits must pull it in
  // without a further move: 639 becomes 621, and 479 becomes 469 below.
  pc_.SetHorizontalLimits(0, 621);
  pc_.SetVerticalLimits(0, 469);
  EXPECT_EQ(pc_.Status().x, 621);
  EXPECT_EQ(pc_.Status().y, 469);

  pc_.MovePointer(700, 600);
  EXPECT_EQ(pc_.Status().x, 621);
  EXPECT_EQ(pc_.Status().y, 469);
  pc_.MovePointer(-5, -7);
  EXPECT_EQ(pc_.Status().x, 0);
  EXPECT_EQ(pc_.Status().y, 0);

  pc_.SetHorizontalLimits(200, 100);  // the driver takes them in either order
  // The range is now 100 to 200, so 50 is raised to 100 and 250 is cut to 200.
  pc_.MovePointer(50, 0);
  EXPECT_EQ(pc_.Status().x, 100);
  pc_.MovePointer(250, 0);
  EXPECT_EQ(pc_.Status().x, 200);
}

TEST_F(DevicesTest, MouseButtonBits) {
  pc_.Reset();
  const struct {
    uint16_t fed, reported;
  } cases[] = {{kMouseLeft, 1},   {kMouseRight, 2},
               {kMouseMiddle, 4}, {kMouseLeft | kMouseMiddle, 5},
               {0xFFFF, 7},       {0, 0}};
  for (const auto& c : cases) {
    pc_.SetButtons(c.fed);
    // The rows differ from one to the next, so each feed is a change that stays unseen until
    // Status() reads it.
    EXPECT_FALSE(pc_.mouse_seen());
    EXPECT_EQ(pc_.Status().buttons, c.reported) << c.fed;
    EXPECT_TRUE(pc_.mouse_seen());
  }
}

TEST(NoMouseTest, StatusIsZeroWhileTheFeedIsStillRecorded) {
  TestHost host;
  PcConfig config;
  config.mouse = false;
  VirtualPc pc(host, config);
  EXPECT_EQ(pc.Reset(), 0);
  pc.SetHorizontalLimits(0, 100);  // no driver: no effect
  pc.MovePointer(400, 300);
  pc.SetButtons(kMouseLeft | kMouseRight);
  MouseStatus status = pc.Status();
  EXPECT_EQ(status.buttons, 0);
  EXPECT_EQ(status.x, 0);
  EXPECT_EQ(status.y, 0);
  // The feed is kept as given: 400 lies beyond the limit of 100 asked for above.
  EXPECT_EQ(pc.mouse_state().x, 400);
  EXPECT_EQ(pc.mouse_state().y, 300);
  EXPECT_EQ(pc.mouse_state().buttons, 3);
  // Nobody can read the pointer, so the front end has nothing to wait for.
  EXPECT_TRUE(pc.mouse_seen());
  pc.ShowPointer();
  EXPECT_FALSE(pc.mouse_pointer_shown());
}

}  // namespace
}  // namespace foliant::platform
