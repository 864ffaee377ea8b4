// The record model shared with the reader, as the tool relies on it.
#include <gtest/gtest.h>

#include <cstring>

#include "issue/issue_data.h"

namespace foliant::issue {
namespace {

TEST(RecordModel, RecordOffsetsFollowTheIndexRecord) {
  EXPECT_EQ(RecordOffset(0), 347244u);
  EXPECT_EQ(RecordOffset(1), 347288u);
  EXPECT_EQ(RecordOffset(3287), 491872u);
  EXPECT_EQ(RecordOffset(3287) + kRecordBytes, kFontOffset);  // the last record ends at the font
  EXPECT_EQ(kRecordBase + kRecordBytes * (0 + 1), RecordOffset(0));
}

TEST(RecordModel, UnscramblingWrapsModulo256) {
  TextRecord r{};
  r[0] = 0x00;  // below its key byte 5Ah
  r[5] = 0xF0;  // just below its key byte F1h
  r[2] = 0xFF;  // above its key byte 17h
  UnscrambleRecord(r.data());
  EXPECT_EQ(r[0], uint8_t(0x100 - 0x5A));
  EXPECT_EQ(r[5], 0xFF);
  EXPECT_EQ(r[2], uint8_t(0xFF - 0x17));
  ScrambleRecord(r.data());
  EXPECT_EQ(r[0], 0x00);
  EXPECT_EQ(r[5], 0xF0);
}

TEST(RecordModel, OnlyLowerCaseD2dEndsARun) {
  const uint8_t end[] = {'d', '2', 'd', 'x'};
  const uint8_t capital[] = {'d', '2', 'D', ' '};
  const uint8_t space[] = {'d', '2', ' ', 'd'};
  EXPECT_TRUE(IsEndMarker(end));
  EXPECT_FALSE(IsEndMarker(capital));
  EXPECT_FALSE(IsEndMarker(space));
}

TEST(RecordModel, ListNumbers) {
  const uint8_t forty_two[] = {'0', '0', '4', '2'};
  const uint8_t top[] = {'9', '9', '9', '9'};
  EXPECT_EQ(ListNumber(forty_two), 42);
  EXPECT_EQ(ListNumber(top), 9999);
  // Bytes that are not digits give what the reader always computed: the
  // sum in 16 bits, wrapping past 65,535 and below 0.
  const uint8_t letters[] = {'z', 'z', 'z', 'z'};  // 1,111 x 122 - 53,328 = 82,214
  const uint8_t spaces[] = {' ', ' ', ' ', ' '};   // 1,111 x 32 - 53,328 < 0
  EXPECT_EQ(ListNumber(letters), uint16_t(82214 - 65536));
  EXPECT_EQ(ListNumber(spaces), uint16_t(1111 * 32 - 53328 + 65536));
}

TEST(RecordModel, DecodeStartNumbersFromAScrambledIndexRecord) {
  TextRecord index;
  index.fill(' ');
  const char* digits = "00000017003200413287";
  for (int i = 0; i < 20; ++i) index[i] = uint8_t(digits[i]);
  ScrambleRecord(index.data());
  const StartNumbers n = DecodeStartNumbers(index.data());
  EXPECT_EQ(n, (StartNumbers{0, 17, 32, 41, 3287}));
  // A byte below '0' wraps in 8 bits before the 16-bit sum: "  00" gives
  // the digits 240, 240, 0, 0, so 1000 x 240 + 100 x 240 = 264,000, which
  // is 1,856 in 16 bits.
  TextRecord odd;
  odd.fill(' ');
  std::memcpy(odd.data(), "  00", 4);
  ScrambleRecord(odd.data());
  EXPECT_EQ(DecodeStartNumbers(odd.data())[0], uint16_t(264000 % 65536));
}

}  // namespace
}  // namespace foliant::issue
