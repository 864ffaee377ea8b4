// The bundled sample issue as the build makes it: the title picture keeps
// the reader's palette entries where they belong, the tunes are playable
// modules of at least a minute, the texts use every Polish letter, and the
// packed DataFile holds what the sources say.
#include <gtest/gtest.h>
#include <xmp.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/button_bar.h"
#include "issue/issue_data.h"
#include "png_io.h"

namespace {

namespace input = foliant::input;

namespace fs = std::filesystem;
using foliant::issue::kTitlePalette;

const fs::path kIssueDir = SAMPLE_ISSUE_DIR;    // sample.issue, m1.dat..m3.dat, MIDAS.CFG
const fs::path kSourceDir = SAMPLE_SOURCE_DIR;  // what pack reads: title.png and the texts

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct IndexedPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> palette;  // 8-bit RGB, 3 bytes an entry
  std::vector<uint8_t> pixels;
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads an indexed PNG as it stands; fails the test for any other.
IndexedPicture ReadIndexedPng(const fs::path& path) {
  std::string error;
  const auto png = foliant::issue_tool::ReadPng(path.string(), error);
  if (!png || !png->indexed) {
    ADD_FAILURE() << path << ": " << (png ? "not an indexed PNG" : error);
    return {};
  }
  return {int(png->width), int(png->height), png->palette, png->pixels};
}

int Expand6(int v) { return (v << 2) | (v >> 4); }

struct Box {
  int x0, y0, x1, y1;
  bool Contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

class SampleTitle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    picture_ = new IndexedPicture(ReadIndexedPng(kSourceDir / "title.png"));
  }
  static void TearDownTestSuite() { delete picture_; }
  static const IndexedPicture& pic() { return *picture_; }
  static IndexedPicture* picture_;
};
IndexedPicture* SampleTitle::picture_ = nullptr;

TEST_F(SampleTitle, IsAFullScreenPictureInTheTitlePalette) {
  ASSERT_EQ(pic().width, 640);
  ASSERT_EQ(pic().height, 480);
  ASSERT_EQ(pic().palette.size(), 768u);
  for (size_t i = 0; i < 768; ++i)
    EXPECT_EQ(pic().palette[i], Expand6(kTitlePalette[i])) << "entry " << i / 3;
}

// Each label is lit by recolouring its own entry: a pixel of that entry
// anywhere else would light up with it.
TEST_F(SampleTitle, MenuLabelEntriesAreOnlyInTheirOwnLabels) {
  ASSERT_EQ(pic().width, 640);
  std::array<int, 5> counts{};
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint8_t index = pic().at(x, y);
      for (size_t item = 0; item < 5; ++item) {
        if (index != foliant::issue::kMenuColourIndexes[item]) continue;
        ++counts[item];
        const auto rows = foliant::issue::kMenuLabelRows[item];
        EXPECT_TRUE(y >= rows.top && y <= rows.bottom && x >= foliant::issue::kMenuLabelLeft &&
                    x <= foliant::issue::kMenuLabelRight)
            << "entry " << int(index) << " of item " << item + 1 << " at " << x << "," << y;
      }
      EXPECT_NE(index, foliant::issue::kHighlightSourceEntry) << "entry 47 at " << x << "," << y;
    }
  for (size_t item = 0; item < 5; ++item) EXPECT_GT(counts[item], 100) << "label " << item + 1;
}

TEST_F(SampleTitle, IconEntriesAreOnlyInsideTheirButtons) {
  ASSERT_EQ(pic().width, 640);
  std::array<int, 7> first{}, second{};
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const int index = pic().at(x, y);
      int button = 0;
      if (index >= 96 && index <= 102) button = index - 95, ++first[size_t(button - 1)];
      if (index >= 247 && index <= 253) button = index - 246, ++second[size_t(button - 1)];
      if (button == 0) continue;
      const input::ButtonRect& r = input::ButtonBar[size_t(button - 1)];
      EXPECT_TRUE(x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2)
          << "entry " << index << " of button " << button << " at " << x << "," << y;
    }
  for (size_t b = 0; b < 7; ++b) {
    EXPECT_GT(first[b], 10) << "button " << b + 1;
    EXPECT_GT(second[b], 30) << "button " << b + 1;
  }
}

// The reading screens write in 220 and 214 straight onto the picture: the
// text area and the page label's area must stay light enough for both.
TEST_F(SampleTitle, TextAreasAreLightParchment) {
  ASSERT_EQ(pic().width, 640);
  auto luma = [](size_t i) {
    return 0.299 * Expand6(kTitlePalette[3 * i]) + 0.587 * Expand6(kTitlePalette[3 * i + 1]) +
           0.114 * Expand6(kTitlePalette[3 * i + 2]);
  };
  const double selected = luma(foliant::issue::kSelectedTextColour);
  for (const Box& area : {Box{210, 150, 608, 435}, Box{220, 135, 345, 152}})
    for (int y = area.y0; y <= area.y1; ++y)
      for (int x = area.x0; x <= area.x1; ++x) {
        const size_t index = pic().at(x, y);
        ASSERT_GE(luma(index), selected + 60)
            << "dark pixel (entry " << index << ") at " << x << "," << y;
      }
}

TEST(SampleTunes, AreFourChannelModulesOfAtLeastAMinuteThatSound) {
  for (const char* name : {"m1.dat", "m2.dat", "m3.dat"}) {
    SCOPED_TRACE(name);
    const fs::path path = kIssueDir / name;
    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 1084u);
    EXPECT_EQ(std::string(bytes.begin() + 1080, bytes.begin() + 1084), "M.K.");

    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module(ctx, path.c_str()), 0);
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    EXPECT_EQ(info.mod->chn, 4);
    ASSERT_EQ(xmp_start_player(ctx, 44100, 0), 0);
    xmp_frame_info frame;
    xmp_get_frame_info(ctx, &frame);
    EXPECT_GE(frame.total_time, 60000);
    // Ten seconds of it: neither silent nor clipping.
    double sum = 0;
    long count = 0, clipped = 0;
    while (frame.time < 10000 && xmp_play_frame(ctx) == 0) {
      xmp_get_frame_info(ctx, &frame);
      const auto* samples = static_cast<const int16_t*>(frame.buffer);
      for (int i = 0; i < frame.buffer_size / 2; ++i) {
        sum += double(samples[i]) * samples[i];
        ++count;
        if (std::abs(samples[i]) >= 32767) ++clipped;
      }
    }
    EXPECT_GT(std::sqrt(sum / double(std::max(count, 1L))), 1000.0);
    EXPECT_EQ(clipped, 0);
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
}

TEST(SampleTexts, UseEveryPolishLetter) {
  std::string all;
  for (const char* name :
       {"section1.txt", "section2.txt", "section3.txt", "section4.txt", "tunes.txt"}) {
    const std::vector<uint8_t> bytes = ReadFile(kSourceDir / name);
    ASSERT_FALSE(bytes.empty()) << name;
    all.append(bytes.begin(), bytes.end());
  }
  for (const char* letter :
       {"Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż", "ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż"})
    EXPECT_NE(all.find(letter), std::string::npos) << letter;
}

#ifdef FOLIANT_ISSUE_TOOL
TEST(SampleIssue, PassesTheIssueToolsCheck) {
  const std::string command = std::string("\"") + FOLIANT_ISSUE_TOOL + "\" check \"" +
                              (kIssueDir / "sample.issue").string() + "\" >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// A list record's text as the reader shows it: bytes 5 to 44, trailing
// spaces dropped.
std::string ListTitle(const std::vector<uint8_t>& file, uint16_t record) {
  std::array<uint8_t, 44> r{};
  const size_t at = foliant::issue::RecordOffset(record);
  std::copy(file.begin() + long(at), file.begin() + long(at + 44), r.begin());
  foliant::issue::UnscrambleRecord(r.data());
  std::string title(r.begin() + 4, r.end());
  return title.substr(0, title.find_last_not_of(' ') + 1);
}

TEST(SampleIssue, HoldsTheTitlePictureAndTheTexts) {
  const std::vector<uint8_t> file = ReadFile(kIssueDir / "sample.issue");
  ASSERT_EQ(file.size(), foliant::issue::kDataFileBytes);
  const IndexedPicture title = ReadIndexedPng(kSourceDir / "title.png");
  ASSERT_EQ(title.pixels.size(), size_t(foliant::issue::kTitleBytes));
  // The picture is in the title palette already, so pack takes it index for index.
  EXPECT_TRUE(std::equal(title.pixels.begin(), title.pixels.end(),
                         file.begin() + foliant::issue::kTitleOffset));

  const auto starts =
      foliant::issue::DecodeStartNumbers(file.data() + foliant::issue::kIndexOffset);
  EXPECT_EQ(ListTitle(file, starts[0]), "Witajcie w pierwszym numerze!");
  // In Mazovia: l with stroke 0x92, e with ogonek 0x91, c with acute 0x8D,
  // n with acute 0xA4, o with acute 0xA2.
  EXPECT_EQ(ListTitle(file, starts[1]),
            "W\x92"
            "asny numer w pi\x91\x8d minut");
  EXPECT_EQ(ListTitle(file, starts[4]),
            "Poranek nad ka\x92"
            "amarzem");
  EXPECT_EQ(ListTitle(file, uint16_t(starts[4] + 2)), "Pogo\xa4 za pi\xa2rem");
}
#endif

TEST(SampleIssue, MidasCfgHoldsTheDetectionDefaults) {
  const fs::path path = kIssueDir / "MIDAS.CFG";
  if (!fs::exists(path)) GTEST_SKIP() << "msetup is not part of this build";
  const std::vector<uint8_t> bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 14u);
  const std::array<int, 7> expected = {-1, -1, -1, -1, -1, 44100, 0};
  for (size_t i = 0; i < 7; ++i)
    EXPECT_EQ(int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)), int16_t(expected[i])) << i;
}

}  // namespace
