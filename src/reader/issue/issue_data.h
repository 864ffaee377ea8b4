// Where every block lies in the DataFile, how records are numbered,
// unscrambled and ended, and the constant tables of the title picture.
// Pure data and arithmetic: shared by the reader and the issue tool.
#pragma once
#include <array>
#include <cstdint>

namespace foliant::issue {

inline constexpr uint32_t kProgramBytes = 40000;  // the launcher in front of the data
inline constexpr uint32_t kTitleOffset = 40000;
inline constexpr uint32_t kTitleBytes = 307200;
inline constexpr uint32_t kIndexOffset = 347200;
inline constexpr uint32_t kRecordBase = 347200;  // record n at base + 44 (n + 1)
inline constexpr uint32_t kRecordsOffset = 347244;
inline constexpr uint32_t kRecordBytes = 44;
inline constexpr uint32_t kRecordCount = 3288;
inline constexpr uint32_t kFontOffset = 491916;
inline constexpr uint32_t kFontBytes = 3584;
inline constexpr uint32_t kCursorOffset = kFontOffset + kFontBytes;  // 495,500
inline constexpr uint32_t kCursorWidth = 18, kCursorHeight = 21;
inline constexpr uint32_t kCursorBytes = kCursorWidth * kCursorHeight;    // 378
inline constexpr uint32_t kDataFileBytes = kCursorOffset + kCursorBytes;  // 495,878

using TextRecord = std::array<uint8_t, kRecordBytes>;
using Palette = std::array<uint8_t, 768>;

// One key byte for each byte position of a record; the issue tool
// scrambles with the same 44 values.
inline constexpr std::array<uint8_t, kRecordBytes> kRecordKey = {
    0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF1, 0x64, 0x09, 0xD7, 0x3C, 0xA5, 0x71, 0x1E, 0xB8, 0x46,
    0xE2, 0x93, 0x0D, 0x6F, 0xCA, 0x35, 0x88, 0xFD, 0x52, 0x27, 0x9B, 0xE4, 0x10, 0x7C, 0xB1,
    0x4A, 0xD3, 0x68, 0x05, 0xAE, 0x39, 0xF6, 0x82, 0x1B, 0xC5, 0x60, 0x9F, 0x24, 0xEB};

// The palette of the title picture, 256 entries of 6-bit red, green, blue.
extern const Palette kTitlePalette;

// Palette entry of each main-menu item 1 to 5 (index 0 is item 1).
inline constexpr std::array<uint8_t, 5> kMenuColourIndexes = {42, 45, 43, 44, 46};
inline constexpr uint8_t kHighlightSourceEntry = 47;
inline constexpr uint8_t kTextColour = 220;
inline constexpr uint8_t kSelectedTextColour = 214;

// Each button's icon is painted in two palette entries of its own: button b
// (1 to 7) in kButtonFirstEntry + b - 1 and kButtonSecondEntry + b - 1. The
// title palette holds them unlit; lighting a button gives them the lit pair.
inline constexpr uint8_t kButtonCount = 7;
inline constexpr uint8_t kButtonFirstEntry = 96, kButtonSecondEntry = 247;
using Rgb = std::array<uint8_t, 3>;  // 6-bit red, green, blue
inline constexpr Rgb kButtonNormalFirst{45, 28, 17}, kButtonNormalSecond{52, 32, 20};
inline constexpr Rgb kButtonLitFirst{63, 46, 35}, kButtonLitSecond{63, 43, 31};

// Rows of the five menu labels in the title picture (x from 32 to 165).
struct RowSpan {
  uint16_t top, bottom;
};
inline constexpr std::array<RowSpan, 5> kMenuLabelRows = {
    RowSpan{189, 212}, RowSpan{231, 254}, RowSpan{275, 292}, RowSpan{317, 334}, RowSpan{358, 381}};
inline constexpr uint16_t kMenuLabelLeft = 32, kMenuLabelRight = 165;

constexpr uint32_t RecordOffset(uint16_t n) { return kRecordsOffset + kRecordBytes * uint32_t{n}; }

// byte i := (byte i - key i) mod 256, in place.
inline void UnscrambleRecord(uint8_t* record) {
  for (uint32_t i = 0; i < kRecordBytes; ++i) record[i] = uint8_t(record[i] - kRecordKey[i]);
}
inline void ScrambleRecord(uint8_t* record) {
  for (uint32_t i = 0; i < kRecordBytes; ++i) record[i] = uint8_t(record[i] + kRecordKey[i]);
}

// The first three bytes are d, 2, d.
constexpr bool IsEndMarker(const uint8_t* record) {
  return record[0] == 0x64 && record[1] == 0x32 && record[2] == 0x64;
}

// The number in bytes 1 to 4 of a list record, computed in 16 bits on the
// byte values as the reader always did (digits give 0 to 9,999).
constexpr uint16_t ListNumber(const uint8_t* record) {
  return uint16_t(1000u * record[0] + 100u * record[1] + 10u * record[2] + record[3] - 53328u);
}

using StartNumbers = std::array<uint16_t, 5>;

// Whether the four bytes of start number j (0 to 4) in the IndexRecord as
// read unscramble to ASCII digits, as a well-formed issue's do.
constexpr bool StartNumberHasDigits(const uint8_t* index_record, int j) {
  for (int k = 0; k < 4; ++k) {
    const int i = 4 * j + k;
    const uint8_t c = uint8_t(index_record[i] - kRecordKey[static_cast<uint32_t>(i)]);
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The five start numbers from the 44 bytes of the IndexRecord as read.
constexpr StartNumbers DecodeStartNumbers(const uint8_t* index_record) {
  StartNumbers numbers{};
  for (int j = 0; j < 5; ++j) {
    uint16_t value = 0;
    for (int k = 0; k < 4; ++k) {
      const int i = 4 * j + k;
      const uint8_t digit = uint8_t(index_record[i] - 48 - kRecordKey[i]);
      value = uint16_t(value * 10 + digit);
    }
    numbers[j] = value;
  }
  return numbers;
}

}  // namespace foliant::issue
