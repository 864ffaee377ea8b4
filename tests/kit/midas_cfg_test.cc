/*
 * Checks how a sound configuration passes between a KitConfig and its 14 bytes, in memory and on
 * disk. One test compares the encoded bytes with literal ones, since a round trip alone would miss
 * two fields swapped alike in both directions; the file test then relies on reading back what was
 * written. Whether the values can be applied is a separate question, put to CheckKitConfig, and
 * DescribeKitConfig gives that answer in words along with the settings.
 */
#include "platform/midas_cfg.h"

#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace foliant::platform {
namespace {

// Covers all seven values of the file: one left out here could be lost in a round trip unnoticed.
bool operator==(const KitConfig& a, const KitConfig& b) {
  return a.device == b.device && a.card_type == b.card_type && a.port == b.port && a.irq == b.irq &&
         a.dma == b.dma && a.mixing_rate == b.mixing_rate && a.output_mode == b.output_mode;
}

TEST(MidasCfgTest, SevenLittleEndianValuesInFileOrder) {
  KitConfig c;
  c.device = 3;
  c.card_type = 2;
  c.port = 0x220;
  c.irq = 7;
  c.dma = -1;
  c.mixing_rate = 44100;  // 0xAC44: negative as a signed value
  c.output_mode = 10;
  const auto bytes = EncodeMidasCfg(c);
  // Low byte first: 0x220 becomes 0x20, 0x02 and 0xAC44 becomes 0x44, 0xAC, while the -1 of dma
  // fills both its bytes with 0xFF.
  const std::array<uint8_t, 14> expected = {3, 0,    2,    0,    0x20, 0x02, 7,
                                            0, 0xFF, 0xFF, 0x44, 0xAC, 10,   0};
  EXPECT_EQ(bytes, expected);
  KitConfig back;
  // Differs from the 3 encoded above, so a decoder that skips the field fails the comparison.
  back.device = 99;
  std::string error;
  ASSERT_TRUE(DecodeMidasCfg(bytes.data(), bytes.size(), &back, &error)) << error;
  EXPECT_TRUE(back == c);
  EXPECT_EQ(back.mixing_rate, 44100);
}

TEST(MidasCfgTest, OtherLengthsAreRefused) {
  const uint8_t bytes[15] = {};
  for (size_t size : {size_t{0}, size_t{13}, size_t{15}}) {
    KitConfig c;
    // The buffer holds zeros, so a device of 2 shows whether a refused decode wrote anything
    // first.
    c.device = 2;
    std::string error;
    EXPECT_FALSE(DecodeMidasCfg(bytes, size, &c, &error)) << size;
    EXPECT_NE(error.find("14 bytes"), std::string::npos) << error;
    EXPECT_EQ(c.device, 2) << "left untouched";
  }
}

TEST(MidasCfgTest, WhatThisPlatformCanApply) {
  struct Case {
    int device, rate, mode;
    bool ok;
  };
  // Devices -1 to 4 and rates 4000 to 48000 pass; both ends and one step outside them are tried.
  // The mode is a set of bits: 1 mono, 2 stereo, 4 8-bit, 8 16-bit. Both bits of a pair together
  // are refused, so 3 (1 + 2) and 12 (4 + 8) fail, while 9 (1 + 8) passes.
  const Case cases[] = {
      {-1, 44100, 0, true},   {4, 44100, 0, true},    {0, 4000, 5, true},
      {3, 48000, 10, true},   {-2, 44100, 0, false},  {5, 44100, 0, false},
      {-1, 3999, 0, false},   {-1, 48001, 0, false},  {-1, 65535, 0, false},
      {-1, 44100, 1, true},   {-1, 44100, 8, true},   {-1, 44100, 6, true},
      {-1, 44100, 9, true},   {-1, 44100, 3, false},  {-1, 44100, 12, false},
      {-1, 44100, 15, false}, {-1, 44100, 16, false}, {-1, 44100, -1, false},
  };
  for (const Case& c : cases) {
    KitConfig config;
    config.device = static_cast<int16_t>(c.device);
    config.mixing_rate = static_cast<uint16_t>(c.rate);
    config.output_mode = static_cast<int16_t>(c.mode);
    // Card type, port, IRQ and DMA are never applied: any value goes.
    config.card_type = 1234;
    config.port = -300;
    config.irq = 99;
    config.dma = 42;
    EXPECT_EQ(CheckKitConfig(config).empty(), c.ok)
        << c.device << " " << c.rate << " " << c.mode << ": " << CheckKitConfig(config);
  }
}

TEST(MidasCfgTest, OutputModeGivesChannelsAndBits) {
  // Mode, channels, bits. What the mode leaves open becomes stereo or 16-bit: 1 gives mono at 16
  // bits, 4 gives stereo at 8.
  const int cases[][3] = {{0, 2, 16}, {5, 1, 8},  {9, 1, 16}, {6, 2, 8}, {10, 2, 16},
                          {1, 1, 16}, {2, 2, 16}, {4, 2, 8},  {8, 2, 16}};
  for (const auto& c : cases) {
    const OutputFormat f = ResolveOutputMode(c[0]);
    EXPECT_EQ(f.channels, c[1]) << c[0];
    EXPECT_EQ(f.bits, c[2]) << c[0];
  }
}

TEST(MidasCfgTest, DescriptionInWords) {
  KitConfig c;
  c.device = 3;
  c.port = 0x220;
  c.mixing_rate = 22050;
  c.output_mode = 5;
  const std::string text = DescribeKitConfig(c);
  for (const char* part : {"Sound Blaster", "220h", "22050 Hz", "mono, 8-bit"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
  }
  EXPECT_EQ(text.find("Not usable"), std::string::npos);
  c.output_mode = 3;
  EXPECT_NE(DescribeKitConfig(c).find("Not usable on this platform: output mode 3"),
            std::string::npos);
}

TEST(MidasCfgTest, FileWriteIsAtomicAndReadsBack) {
  testing::ScratchDir dir;
  const std::string path = dir.File("MIDAS.CFG");
  // Longer than the new content, so overwriting it without truncation would leave a file that the
  // read below refuses.
  dir.Write("MIDAS.CFG", std::vector<uint8_t>(100, 0xEE));  // an old, broken file
  KitConfig c;
  c.device = 1;
  c.mixing_rate = 32000;
  std::string error;
  ASSERT_TRUE(WriteMidasCfgFile(path, c, &error)) << error;
  KitConfig back;
  ASSERT_TRUE(ReadMidasCfgFile(path, &back, &error)) << error;
  EXPECT_TRUE(back == c);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++files;
  EXPECT_EQ(files, 1) << "no temporary file is left behind";

  // Missing parent folders make the write fail; it does not create them.
  EXPECT_FALSE(WriteMidasCfgFile(dir.File("no/such/folder/MIDAS.CFG"), c, &error));
  EXPECT_FALSE(error.empty());
  dir.Write("long.cfg", std::vector<uint8_t>(15, 0));
  EXPECT_FALSE(ReadMidasCfgFile(dir.File("long.cfg"), &back, &error));
  EXPECT_FALSE(ReadMidasCfgFile(dir.File("missing.cfg"), &back, &error));
}

}  // namespace
}  // namespace foliant::platform
