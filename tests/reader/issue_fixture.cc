/*
 * Builds a complete issue as bytes and starts a reader over it. Records are collected unscrambled:
 * the four section lists, the tunes, then the articles, whose numbers are known only once all
 * before them is laid out. Index, records, picture, font and cursor are then copied to their
 * offsets. ReaderRun writes that file, the sound settings and the modules before it creates the
 * machine and, last, the reader.
 */
#include "reader/issue_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace foliant::testing {

// The remainder keeps on-screen values within 0 to 250; at (20, 10) the sum is 140 + 130 + 30 =
// 300, which gives 49.
uint8_t TitlePixel(int x, int y) { return uint8_t((x * 7 + y * 13 + (x ^ y)) % 251); }

std::vector<uint8_t> FixtureFont() {
  std::vector<uint8_t> font(issue::kFontBytes, 0);
  for (int c = 0; c < 256; ++c) {
    // Codes 0 and 0x20 keep all-zero rows, so blank text has no glyph bits set.
    if (c == 0 || c == 0x20) continue;
    for (int r = 0; r < 14; ++r) font[14 * c + r] = uint8_t((c * 37 + r * 11) ^ (r << 3) ^ 0x81);
  }
  return font;
}

std::vector<uint8_t> FixtureCursor() {
  std::vector<uint8_t> cursor(issue::kCursorBytes, 0);
  for (int r = 0; r < 21; ++r) {
    // Row 3 is 95, 88, 88, 95 and then 14 zeros. Rows 18 to 20 reach past the width, so they are
    // 95 and then seventeen 88s.
    for (int c = 0; c < 18 && c <= r; ++c) cursor[r * 18 + c] = (c == 0 || c == r) ? 95 : 88;
  }
  return cursor;
}

namespace {

issue::TextRecord TextOf(const std::string& text, size_t width, const char* prefix = "") {
  issue::TextRecord record;
  // Blanks go in first because the copy below covers only the text's length; longer text is cut at
  // the record size.
  record.fill(' ');
  const std::string all = std::string(prefix) + text;
  std::memcpy(record.data(), all.data(), std::min(all.size(), size_t(issue::kRecordBytes)));
  (void)width;
  return record;
}

issue::TextRecord EndMarker() { return TextOf("d2d", 44); }

}  // namespace

std::vector<uint8_t> BuildDataFile(const IssueContents& contents,
                                   std::vector<std::vector<uint16_t>>* first_article_records) {
  std::vector<issue::TextRecord> records;
  uint16_t starts[5] = {};
  // Lists first: article numbers are filled in once the articles are laid out.
  std::vector<std::vector<size_t>> entry_records(4);
  for (int s = 0; s < 4; ++s) {
    // With one entry per section each list takes two records, entry and marker, so the starts are
    // 0, 2, 4, 6 and, for the tunes, 8.
    starts[s] = uint16_t(records.size());
    for (const Article& a : contents.sections[s]) {
      entry_records[s].push_back(records.size());
      records.push_back(TextOf(a.title, 40, "0000"));
    }
    records.push_back(EndMarker());
  }
  starts[4] = uint16_t(records.size());
  for (const std::string& t : contents.tunes) records.push_back(TextOf(t, 40, "0000"));
  records.push_back(EndMarker());
  std::vector<std::vector<uint16_t>> firsts(4);
  for (int s = 0; s < 4; ++s) {
    for (size_t e = 0; e < contents.sections[s].size(); ++e) {
      const uint16_t first = uint16_t(records.size());
      firsts[s].push_back(first);
      char digits[8];
      std::snprintf(digits, sizeof digits, "%04u", unsigned(first));
      // Replaces the 0000 before the title; copying four bytes keeps the terminating zero out of
      // the record.
      std::memcpy(records[entry_records[s][e]].data(), digits, 4);
      for (const std::string& line : contents.sections[s][e].lines)
        records.push_back(TextOf(line, 44));
      records.push_back(EndMarker());
    }
  }
  while (records.size() < issue::kRecordCount) records.push_back(EndMarker());
  if (first_article_records != nullptr) *first_article_records = firsts;

  std::vector<uint8_t> file(issue::kDataFileBytes, 0);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) file[issue::kTitleOffset + y * 640 + x] = TitlePixel(x, y);
  issue::TextRecord index;
  index.fill(' ');
  for (int j = 0; j < 5; ++j) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04u", unsigned(starts[j]));
    // The five numbers fill bytes 0 to 19 and the rest stays blank; scrambling waits until all are
    // in.
    std::memcpy(index.data() + 4 * j, digits, 4);
  }
  issue::ScrambleRecord(index.data());
  std::memcpy(&file[issue::kIndexOffset], index.data(), 44);
  for (size_t n = 0; n < records.size() && n < issue::kRecordCount; ++n) {
    issue::TextRecord r = records[n];
    issue::ScrambleRecord(r.data());
    std::memcpy(&file[issue::RecordOffset(uint16_t(n))], r.data(), 44);
  }
  const std::vector<uint8_t> font = FixtureFont(), cursor = FixtureCursor();
  std::memcpy(&file[issue::kFontOffset], font.data(), font.size());
  std::memcpy(&file[issue::kCursorOffset], cursor.data(), cursor.size());
  return file;
}

ReaderRun::ReaderRun(const IssueContents& contents, platform::PcConfig config, int16_t device) {
  data_file = dir.File("issue.dat");
  dir.Write("issue.dat", BuildDataFile(contents, &articles));
  WriteConfig(true, device);
  for (const char* name : {"m1.dat", "m2.dat", "m3.dat"})
    dir.Write(name, platform::testing::MakeMod("M.K.", 4));
  config.program_path = data_file;
  config.current_directory = dir.path();
  pc = std::make_unique<platform::VirtualPc>(host, config);
  pc->trace().Enable(true);
  pc->set_sound_kit(platform::MakeXmpSoundKit({&host, &pc->trace(), dir.path()}));
  reader = std::make_unique<Reader>(pc->platform(), shown);
}

void ReaderRun::WriteConfig(bool write, int16_t device) {
  if (!write) {
    std::filesystem::remove(dir.File("MIDAS.CFG"));
    return;
  }
  // Seven little-endian words, 14 bytes in all; 44100 is 0xAC44 and is stored as 44 AC.
  const int16_t values[7] = {device, -1, -1, -1, -1, int16_t(uint16_t(44100)), 0};
  std::vector<uint8_t> bytes;
  for (int16_t v : values) {
    bytes.push_back(uint8_t(uint16_t(v) & 0xFF));
    bytes.push_back(uint8_t(uint16_t(v) >> 8));
  }
  dir.Write("MIDAS.CFG", bytes);
}

int ReaderRun::Run() { return reader->RunToExit(); }

std::vector<uint8_t> ReaderRun::Dac(int entry) const {
  return {pc->dac()[3 * entry], pc->dac()[3 * entry + 1], pc->dac()[3 * entry + 2]};
}

}  // namespace foliant::testing
