// check on damaged DataFiles: truncated at every block boundary, corrupted
// records and fonts, random damage. It reports faults and never crashes.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "datafile_reader.h"
#include "fixture.h"

namespace foliant::issue_tool::testing {
namespace {

// Joins the faults one to a line, so that a test can search for a message without knowing its
// place in the list, and can print the whole list when an expectation fails.
std::string AllFaults(const CheckReport& report) {
  std::string s;
  for (const std::string& f : report.faults) s += f + "\n";
  return s;
}

// Reads record n unscrambled, lets `edit` change it, and stores it back.
void EditRecord(std::vector<uint8_t>& file, uint16_t n,
                const std::function<void(issue::TextRecord&)>& edit) {
  // The edit works on a plain copy, since records lie scrambled in the file. Nothing checks n, so
  // it must name a record that the file holds in full.
  issue::TextRecord r;
  std::copy_n(file.begin() + issue::RecordOffset(n), issue::kRecordBytes, r.begin());
  issue::UnscrambleRecord(r.data());
  edit(r);
  // Scrambled again before it goes back: the checker unscrambles what it reads, so a record stored
  // plain would come out as garbage instead of the intended text.
  issue::ScrambleRecord(r.data());
  std::copy(r.begin(), r.end(), file.begin() + issue::RecordOffset(n));
}

// Replaces the whole record, not just its start: a list entry loses its old number and title, and
// an end marker becomes an ordinary line or entry. The text must fit in the record, as the copy
// has no bound of its own.
void SetText(issue::TextRecord& r, const std::string& text) {
  r.fill(' ');
  std::copy(text.begin(), text.end(), r.begin());
}

// Overwrites start number j of the IndexRecord, counted from 0: 0 to 3 are the lists of sections 1
// to 4, and 4 is the tune list. The digits are not checked, so a test can store a bad character
// such as the x in "00x3".
void SetStartNumber(std::vector<uint8_t>& file, int j, const char digits[4]) {
  for (int k = 0; k < 4; ++k) {
    // The key byte is picked by the position within the IndexRecord, so number 4 takes bytes 16 to
    // 19 and the same four key bytes. The sum wraps at 256.
    const int i = 4 * j + k;
    file[issue::kIndexOffset + i] = uint8_t(digits[k] + issue::kRecordKey[i]);
  }
}

TEST(Check, ACleanFileGivesASummary) {
  const CheckReport report = CheckDataFile(Build(MakeIssue(2, 3)));
  EXPECT_TRUE(report.clean()) << AllFaults(report);
  // The 16 records are 3 for section 1's list with its end marker, 3 for the empty lists, 2 for
  // the tune list and 4 for each article of three lines.
  EXPECT_EQ(report.Summary(),
            "4 sections (2, 0, 0, 0 entries, 2 in all), 2 articles of 6 lines, 1 tune; 16 of "
            "3,288 records used");
  EXPECT_TRUE(report.launcher);
}

TEST(Check, TruncatedAtEveryBlockBoundary) {
  const std::vector<uint8_t> file = Build(MakeIssue(2, 3));
  for (uint32_t boundary :
       {0u, issue::kTitleOffset, issue::kIndexOffset, issue::kRecordsOffset,
        issue::RecordOffset(10), issue::kFontOffset, issue::kCursorOffset, issue::kDataFileBytes}) {
    for (int delta : {-1, 0, 1}) {
      // Widened before the addition: in 32 unsigned bits, boundary 0 with delta -1 would wrap to a
      // huge size instead of going negative.
      const int64_t size = int64_t(boundary) + delta;
      // Drops the size below zero and those that are not truncations, so the last boundary is
      // tried only one byte short. Size 0, an empty file, is tried.
      if (size < 0 || size >= int64_t(file.size())) continue;
      const CheckReport report = CheckDataFile({file.data(), size_t(size)});
      ASSERT_FALSE(report.clean()) << size;
      // The shortage must come first, ahead of whatever other faults the cut brings about.
      EXPECT_NE(report.faults[0].find("short of the 495,878 of a DataFile"), std::string::npos)
          << report.faults[0];
    }
  }
  // Cut inside the second article: its run reaches the end of the file.
  const CheckReport report = CheckDataFile({file.data(), issue::RecordOffset(10) + 20});
  // Record 10 is the third line of the article at records 8-11. The cut leaves 20 bytes of it and
  // takes away the end marker in record 11.
  EXPECT_NE(AllFaults(report).find("has no end marker before the end of the file"),
            std::string::npos)
      << AllFaults(report);
  EXPECT_NE(report.faults[0].find("it ends in the text records"), std::string::npos);
}

TEST(Check, TrailingBytesAreAFault) {
  std::vector<uint8_t> file = Build(MakeIssue());
  file.push_back(0);
  const CheckReport report = CheckDataFile(file);
  // Exactly one fault: the extra byte must not disturb the checks of the blocks before it.
  ASSERT_EQ(report.faults.size(), 1u);
  EXPECT_NE(report.faults[0].find("1 trailing byte after the cursor picture"), std::string::npos);
}

// One row of the damage table: the issue to build, the change to its bytes, and a part of the
// message that check must then give. The record numbers in the messages follow from entries and
// lines, so changing either moves them.
struct Damage {
  const char* name;
  int entries, lines;  // of the issue in section 1 (lists at 0-2 for two entries)
  std::function<void(std::vector<uint8_t>&)> damage;
  std::string fault;
};

class CheckDamageTest : public ::testing::TestWithParam<Damage> {};

// Each row damages a freshly built file, so no damage carries over to the next. The expected text
// may stand in any fault, because one change can break several rules at once.
TEST_P(CheckDamageTest, ReportsTheFault) {
  const Damage& d = GetParam();
  std::vector<uint8_t> file = Build(MakeIssue(d.entries, d.lines));
  d.damage(file);
  const CheckReport report = CheckDataFile(file);
  EXPECT_NE(AllFaults(report).find(d.fault), std::string::npos) << AllFaults(report);
  std::string error;
  (void)ReadDataFile(file, error);  // must not crash either
}

// MakeIssue(2, 3): section 1's list at records 0-2, sections 2-4 at 3, 4, 5,
// the tune list at 6-7, the articles at 8-11 and 12-15.
const Damage kDamages[] = {
    {"StartNumberNotDigits", 2, 3, [](auto& f) { SetStartNumber(f, 1, "00x3"); },
     "IndexRecord: start number 2 (section 2's list) is not four digits"},
    {"StartNumberPastTheRecords", 2, 3, [](auto& f) { SetStartNumber(f, 0, "3300"); },
     "section 1's list starts at record 3300, past the last record (3,287)"},
    {"StartNumberInsideARun", 2, 3, [](auto& f) { SetStartNumber(f, 4, "0009"); },
     "the tune list starts at record 9, in the middle of a run (record 8 is not an end marker)"},
    {"RunWithoutEndMarker", 2, 3,
     [](auto& f) {
       // Runs through to the last record, so that the end marker at 15 goes and no later record
       // can end the run by chance.
       for (uint16_t n = 12; n < issue::kRecordCount; ++n)
         EditRecord(f, n, [](auto& r) { SetText(r, "no end"); });
     },
     "(from record 12) has no end marker before the end of the text records"},
    {"ListNumberNotDigits", 2, 3, [](auto& f) { EditRecord(f, 1, [](auto& r) { r[2] = 'x'; }); },
     "section 1's list, entry 2 (record 1): the list number is not four digits"},
    {"ListNumberIntoAList", 2, 3,
     [](auto& f) { EditRecord(f, 0, [](auto& r) { SetText(r, "0006E0"); }); },
     "the article of section 1's list, entry 1 (record 0) starts at record 6, which begins a "
     "list"},
    {"ListNumberIntoAnArticle", 2, 3,
     [](auto& f) { EditRecord(f, 0, [](auto& r) { SetText(r, "0010E0"); }); },
     "starts at record 10, in the middle of a run"},
    {"EmptyArticle", 2, 3, [](auto& f) { EditRecord(f, 0, [](auto& r) { SetText(r, "3000E0"); }); },
     "(record 3000) is empty"},
    {"NineteenEntries", 18, 1,
     [](auto& f) { EditRecord(f, 18, [](auto& r) { SetText(r, "0042Extra"); }); },
     "section 1's list has 19 entries; the reader shows at most 18"},
    {"Article360Lines", 1, 359,
     [](auto& f) { EditRecord(f, 7 + 359, [](auto& r) { SetText(r, "one more"); }); },
     "has 360 lines; the reader holds at most 359"},
    {"EmptyTuneList", 2, 3, [](auto& f) { EditRecord(f, 6, [](auto& r) { SetText(r, "d2d"); }); },
     "the tune list is empty"},
    {"FourTunes", 2, 4, [](auto& f) { SetStartNumber(f, 4, "0008"); },
     "the tune list has 4 titles; only 3 tunes can play"},
    {"BlankGlyphInArticle", 2, 3,
     [](auto& f) { std::fill_n(f.begin() + issue::kFontOffset + 14 * 'L', 14, 0); },
     "line 1 (record 8), column 1: the font has no glyph for code 4Ch"},
    {"BlankGlyphInTitle", 2, 3,
     [](auto& f) { std::fill_n(f.begin() + issue::kFontOffset + 14 * 'E', 14, 0); },
     "section 1's list, entry 1 (record 0), column 1: the font has no glyph for code 45h"},
    {"GlyphZeroNotBlank", 2, 3, [](auto& f) { f[issue::kFontOffset + 3] = 0x18; },
     "font: glyph 0 is not blank"},
    {"BackLineGlyphBlank", 2, 3,
     [](auto& f) { std::fill_n(f.begin() + issue::kFontOffset + 14 * 17, 14, 0); },
     "font: glyph 17 is blank"},
    {"PictureWithoutDigits", 2, 3,
     [](auto& f) { EditRecord(f, 9, [](auto& r) { SetText(r, "a picture of"); }); },
     "line 2 (record 9), column 3: \"picture\" is not followed by three digits"},
    {"PicturePastTheLine", 2, 3,
     [](auto& f) {
       // The 36 dashes put the word in columns 37 to 43 and its single digit in column 44; three
       // digits would need columns 44 to 46.
       EditRecord(f, 9, [](auto& r) { SetText(r, std::string(36, '-') + "picture1"); });
     },
     "column 37: \"picture\" is not followed by three digits within the line"},
    {"SecondPicture", 2, 3,
     [](auto& f) { EditRecord(f, 9, [](auto& r) { SetText(r, "picture001 picture002"); }); },
     "a second \"picture\" in the line stays visible"},
};

// The row's name becomes the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, CheckDamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Check, MarkersAndBlankedCodesAreNotFaults) {
  std::vector<uint8_t> file = Build(MakeIssue(2, 3));
  // A picture marker is blanked before it is drawn: its letters need no glyphs.
  std::fill_n(file.begin() + issue::kFontOffset + 14 * 'p', 14, 0);
  // The three digits make the marker complete; without them the word would itself be a fault. The
  // letters of "Line" on both sides are still drawn and keep their glyphs.
  EditRecord(file, 9, [](auto& r) {
    SetText(r, "Line picture123 Line");
    r[43] = 0;  // a zero byte shows as an empty cell
  });
  const CheckReport report = CheckDataFile(file);
  EXPECT_TRUE(report.clean()) << AllFaults(report);
}

TEST(Check, RandomDamageNeverCrashes) {
  const std::vector<uint8_t> good = Build(MakeIssue(5, 40));
  // A fixed seed, so that a failing round comes again on the next run.
  std::mt19937 random(1234);
  // Damage lands mostly on the IndexRecord and the first records, where it
  // changes the structure most.
  std::uniform_int_distribution<uint32_t> anywhere(0, issue::kDataFileBytes - 1);
  std::uniform_int_distribution<uint32_t> structure(issue::kIndexOffset, issue::RecordOffset(400));
  std::uniform_int_distribution<int> byte(0, 255), count(1, 64);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> file = good;
    for (int k = count(random); k > 0; --k) {
      // Every fourth value of k may hit any byte: with a count of 8, k = 8 and k = 4 do, and the
      // other six stay in the structure. Counts below 4 damage the structure only.
      const uint32_t at = k % 4 == 0 ? anywhere(random) : structure(random);
      file[at] = uint8_t(byte(random));
    }
    // One round in five also cuts the file, to anything from 0 bytes to one short of full, so
    // damage and truncation meet.
    if (round % 5 == 0) file.resize(anywhere(random));
    const CheckReport report = CheckDataFile(file);
    // However much is broken, the report keeps no more faults than its cap.
    EXPECT_LE(report.faults.size(), kMaxFaultsKept);
    std::string error;
    (void)ReadDataFile(file, error);
  }
  // All bytes 0, all bytes FFh.
  for (uint8_t fill : {0x00, 0xFF}) {
    // The length is right here, so the fault has to come from the contents.
    const CheckReport report = CheckDataFile(std::vector<uint8_t>(issue::kDataFileBytes, fill));
    EXPECT_FALSE(report.clean());
  }
}

TEST(Unpack, RefusesAFileWhoseRunsCannotBeFollowed) {
  TempDir dir;
  std::vector<uint8_t> file = Build(MakeIssue());
  // Four proper digits, so the number can be read, but it lies past the last record, 3,287. Index
  // 2 is section 3's list.
  SetStartNumber(file, 2, "9999");
  const auto path = dir.path() / "bad.dat";
  WriteText(path, std::string(file.begin(), file.end()));
  const RunResult r = RunTool({"unpack", path.string(), "-o", (dir.path() / "out").string()});
  // The tool must refuse through its exit code and a message that names the list; check gives the
  // same code for this file.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("section 3's list (from record 9999) cannot be followed"), std::string::npos)
      << r.err;
  EXPECT_EQ(RunTool({"check", path.string()}).code, 1);
}

}  // namespace
}  // namespace foliant::issue_tool::testing
