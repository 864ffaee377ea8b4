// Files that are not what they seem: an issue whose first line runs another
// program, a named pipe, folder, device or dangling link where a file is
// read, inputs far too large, a picture whose header claims a huge size, a
// link in the folder that unpack writes. Each ends the tool at once with one
// line and its exit code, and nothing outside the output is touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <fstream>
#include <functional>

#include "datafile_reader.h"
#include "datafile_writer.h"
#include "fixture.h"
#include "png_io.h"
#include "psf_font.h"
#include "source_reader.h"

namespace foliant::issue_tool::testing {
namespace {
namespace fs = std::filesystem;

// Runs the tool in a child process that an alarm ends after `seconds`, so
// that a tool that blocks fails the test instead of hanging it.
RunResult RunGuarded(const std::vector<std::string>& args, unsigned seconds = 10) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {-1, "", "pipe failed"};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    alarm(seconds);
    const RunResult r = RunTool(args);
    const std::string text = r.err + '\0' + r.out;
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(pipe_fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    _exit(r.code);
  }
  close(pipe_fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "foliant-issue " << args[0] << " was ended by signal " << WTERMSIG(status)
                  << (WTERMSIG(status) == SIGALRM ? " (it hung)" : "");
    return {-1, "", ""};
  }
  const size_t split = text.find('\0');
  return {WEXITSTATUS(status), text.substr(split + 1), text.substr(0, split)};
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  WriteText(file, std::string(bytes.begin(), bytes.end()));
}

// A file of `size` bytes that takes no room on the disk.
void MakeSparse(const fs::path& file, uint64_t size) {
  WriteText(file, "");
  ASSERT_EQ(truncate(file.c_str(), off_t(size)), 0) << file;
}

std::vector<uint8_t> WithFirstLine(std::string line) {
  std::vector<uint8_t> file = Build(MakeIssue());
  std::fill(file.begin(), file.begin() + issue::kProgramBytes, '\n');
  std::copy(line.begin(), line.end(), file.begin());
  return file;
}

TEST(Launcher, PackWritesTheLineThatEndsTheReadersOptions) {
  const std::vector<uint8_t> file = Build(MakeIssue());
  EXPECT_EQ(std::string(file.begin(), file.begin() + 29), "#!/usr/bin/env -S foliant --\n");
  EXPECT_EQ(kLauncherLine, "#!/usr/bin/env -S foliant --\n");
}

TEST(Launcher, CheckNamesWhatAForeignFirstLineWouldRun) {
  struct Case {
    std::string head;
    const char* runs;  // nullptr: no fault
  };
  const Case cases[] = {
      {"#!/usr/bin/env -S foliant --\n", nullptr},
      {"#!/usr/bin/env foliant\n", nullptr},      // what older packs wrote
      {std::string("MZ\x90\0\x03", 5), nullptr},  // the original's own program in front
      {"", nullptr},                              // newlines only
      {"#!/bin/sh\nrm -rf ~\n", "\"/bin/sh\""},   // the shell runs the rest of the file
      {"#! /usr/bin/python3 -c \t\r\n", "\"/usr/bin/python3 -c \\x09\\x0D\""},
      {"#!/usr/bin/env foliant --trace=/tmp/x\n", "\"/usr/bin/env foliant --trace=/tmp/x\""},
      // A line that only looks like the launcher shows what differs.
      {"#!/usr/bin/env foliant\r\n", "\"#!/usr/bin/env foliant\\x0D\""},
      {"#!/usr/bin/env -S foliant -- \n", "\"#!/usr/bin/env -S foliant --\\x20\""},
      {"#!/bin/\x1B[2Jsh\n", "\"/bin/\\x1B[2Jsh\""},
      {"#!\n", "names no program"},
  };
  for (const Case& c : cases) {
    const CheckReport report = CheckDataFile(WithFirstLine(c.head));
    std::string faults;
    for (const std::string& f : report.faults) faults += f + "\n";
    if (!c.runs) {
      EXPECT_TRUE(report.clean()) << c.head << faults;
      continue;
    }
    ASSERT_EQ(report.faults.size(), 1u) << c.head << faults;
    EXPECT_NE(faults.find(c.runs), std::string::npos) << faults;
    EXPECT_NE(faults.find("open an issue from elsewhere with: foliant FILE"), std::string::npos);
  }
}

TEST(Launcher, CheckFailsAndUnpackWarnsOnAShellScript) {
  TempDir dir;
  const fs::path evil = dir.path() / "evil.issue";
  WriteBytes(evil, WithFirstLine("#!/bin/sh\necho ran\nexit 0\n"));
  const RunResult check = RunTool({"check", "--no-tunes", evil.string()});
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.out, evil.string() +
                           ": the first line \"#!/bin/sh\" starts \"/bin/sh\" when the file is "
                           "run, not the reader (the launcher line is \"#!/usr/bin/env -S "
                           "foliant --\"); open an issue from elsewhere with: foliant FILE\n");

  const RunResult unpack = RunTool({"unpack", evil.string(), "-o", (dir.path() / "src").string()});
  EXPECT_EQ(unpack.code, 0) << unpack.err;
  EXPECT_NE(unpack.err.find("warning: " + evil.string() + ": the first line \"#!/bin/sh\""),
            std::string::npos)
      << unpack.err;
  // Packed again, the file has the reader's launcher and is clean.
  const fs::path again = dir.path() / "again.issue";
  ASSERT_EQ(RunTool({"pack", (dir.path() / "src").string(), "-o", again.string()}).code, 0);
  EXPECT_EQ(RunTool({"check", "--no-tunes", again.string()}).code, 0);
}

// Something that is not a regular file, made at a path.
struct Oddity {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* is;
};

const Oddity kOddities[] = {
    {"NamedPipe", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
     "is a named pipe"},
    {"Folder", [](const fs::path& p) { fs::create_directory(p); }, "is a folder"},
    // /dev/zero never ends: reading it would not stop.
    {"Device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "is a device"},
    {"DanglingLink", [](const fs::path& p) { fs::create_symlink("no-such-file", p); },
     "is a dangling link"},
};

class OddInputTest : public ::testing::TestWithParam<Oddity> {};

TEST_P(OddInputTest, EndsAtOnceWithOneLineAnd66) {
  TempDir dir;
  const fs::path odd = dir.path() / "odd.issue";
  GetParam().make(odd);
  const std::string line = odd.string() + ": " + GetParam().is + ", not a regular file\n";
  for (const char* command : {"check", "unpack"}) {
    const RunResult r =
        command == std::string("check")
            ? RunGuarded({"check", odd.string()})
            : RunGuarded({"unpack", odd.string(), "-o", (dir.path() / "out").string()});
    EXPECT_EQ(r.code, 66) << command;
    EXPECT_EQ(r.err, "foliant-issue " + std::string(command) + ": " + line) << command;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "out"));

  // The same thing in a source folder, as a required and as an optional file.
  for (const char* name : {"section2.txt", "title.png", "cursor.png", "font.psf"}) {
    const fs::path source = dir.path() / ("src-" + std::string(name));
    fs::create_directory(source);
    WriteSmallSource(source);
    fs::remove(source / name);
    GetParam().make(source / name);
    const fs::path out = dir.path() / "issue.dat";
    const RunResult r = RunGuarded({"pack", source.string(), "-o", out.string()});
    EXPECT_EQ(r.code, 66) << name;
    EXPECT_EQ(r.err, "foliant-issue pack: " + (source / name).string() + ": " + GetParam().is +
                         ", not a regular file\n")
        << name;
    EXPECT_FALSE(fs::exists(out)) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddInputTest, ::testing::ValuesIn(kOddities),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OversizeInput, RefusedFromItsSizeWith65) {
  TempDir dir;
  const fs::path huge = dir.path() / "huge.issue";
  MakeSparse(huge, 3'000'000'000);
  const std::string line =
      huge.string() + ": is 3,000,000,000 bytes, too large for an issue file (at most 3,967,024)\n";
  const RunResult check = RunGuarded({"check", huge.string()});
  EXPECT_EQ(check.code, 65);
  EXPECT_EQ(check.err, "foliant-issue check: " + line);
  const RunResult unpack = RunGuarded({"unpack", huge.string(), "-o", (dir.path() / "o").string()});
  EXPECT_EQ(unpack.code, 65);
  EXPECT_EQ(unpack.err, "foliant-issue unpack: " + line);

  // At the cap check still reads the file and reports the trailing bytes.
  MakeSparse(huge, kMaxIssueFileBytes);
  const RunResult at_cap = RunGuarded({"check", huge.string()});
  EXPECT_EQ(at_cap.code, 1);
  EXPECT_NE(at_cap.out.find("3,471,146 trailing bytes"), std::string::npos) << at_cap.out;
  MakeSparse(huge, kMaxIssueFileBytes + 1);
  EXPECT_EQ(RunGuarded({"check", huge.string()}).code, 65);

  struct Case {
    const char* name;
    const char* kind;
    const char* cap;
  };
  for (const Case& c :
       {Case{"section1.txt", "a text file", "16,777,216"},
        Case{"tunes.txt", "a text file", "16,777,216"}, Case{"title.png", "a PNG", "16,777,216"},
        Case{"font.psf", "a font file", "4,194,304"}}) {
    const fs::path source = dir.path() / ("src-" + std::string(c.name));
    fs::create_directory(source);
    WriteSmallSource(source);
    MakeSparse(source / c.name, 3'000'000'000);
    const RunResult r = RunGuarded({"pack", source.string(), "-o", (dir.path() / "x").string()});
    EXPECT_EQ(r.code, 65) << c.name;
    EXPECT_EQ(r.err, "foliant-issue pack: " + (source / c.name).string() +
                         ": is 3,000,000,000 bytes, too large for " + c.kind + " (at most " +
                         c.cap + ")\n");
  }
}

// A PNG that is only a signature and an IHDR chunk: any attempt to decode it
// would fail on the missing image data, so a message that gives its size
// shows that it was refused from the header.
std::vector<uint8_t> PngHeaderOnly(uint32_t width, uint32_t height) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                            0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
  for (uint8_t v : {8, 3, 0, 0, 0}) b.push_back(v);  // depth, type, methods
  const uint32_t crc = uint32_t(crc32(0, &b[12], 17));
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(crc >> shift));
  return b;
}

TEST(LargeSource, EmptyLinesAtTheEndOfAnArticleAreDropped) {
  TempDir dir;
  WriteSmallSource(dir.path());
  WriteText(dir.path() / "section3.txt",
            "== A\nx\n" + std::string(100'000, '\n') + "|\n{page}\n== B\ny\n");
  const SourceResult read = ReadSource(dir.path(), {});
  ASSERT_TRUE(read.issue) << read.error;
  ASSERT_EQ(read.issue->sections[2].size(), 2u);
  EXPECT_EQ(read.issue->sections[2][0].lines.size(), 1u);
  EXPECT_EQ(read.issue->sections[2][1].lines.size(), 1u);
}

TEST(PictureHeader, AHugePictureIsRefusedBeforeDecoding) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* message;
  };
  for (const Case& c :
       {Case{"title.png", "the title picture is 8192 x 8192 pixels; it must be 640 x 480"},
        Case{"cursor.png", "the cursor is 8192 x 8192 pixels; it must be 18 x 21"},
        Case{"font.png",
             "the font sheet is 8192 x 8192 pixels; it must be 128 x 224 (16 x 16 glyphs of 8 x "
             "14)"}}) {
    const fs::path source = dir.path() / ("src-" + std::string(c.name));
    fs::create_directory(source);
    WriteSmallSource(source);
    WriteBytes(source / c.name, PngHeaderOnly(8192, 8192));
    const RunResult r = RunTool({"pack", source.string(), "-o", (dir.path() / "x").string()});
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(r.err, "foliant-issue pack: " + (source / c.name).string() + ": " + c.message + "\n");
  }
  // Even when asked to decode it, libpng refuses it from its header.
  std::string error;
  EXPECT_FALSE(DecodePng(PngHeaderOnly(8192, 8192), {640, 480}, error));
  EXPECT_NE(error.find("exceeds user limit"), std::string::npos) << error;
}

TEST(UnpackOutput, ALinkInTheFolderIsRefusedAndItsTargetKept) {
  TempDir dir;
  const fs::path issue = dir.path() / "a.issue", out = dir.path() / "out";
  WriteBytes(issue, Build(MakeIssue()));
  const fs::path victim = dir.path() / "victim.txt";
  WriteText(victim, "keep me\n");
  fs::create_directory(out);
  fs::create_symlink(victim, out / "section1.txt");
  const RunResult r = RunTool({"unpack", issue.string(), "-o", out.string(), "--force"});
  EXPECT_EQ(r.code, 73);
  EXPECT_EQ(r.err, "foliant-issue unpack: " + (out / "section1.txt").string() +
                       ": is a symbolic link; not writing through it (remove it first)\n");
  const auto kept = ReadBytes(victim);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me\n");
  // Nothing was put in place, and no temporary file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

  // A folder where a file goes is not replaced either.
  fs::remove(out / "section1.txt");
  fs::create_directory(out / "tunes.txt");
  const RunResult folder = RunTool({"unpack", issue.string(), "-o", out.string(), "--force"});
  EXPECT_EQ(folder.code, 73);
  EXPECT_NE(folder.err.find((out / "tunes.txt").string() + ": it is a folder"), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

  // Without them, unpack writes every file.
  fs::remove(out / "tunes.txt");
  EXPECT_EQ(RunTool({"unpack", issue.string(), "-o", out.string(), "--force"}).code, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 8);
}

TEST(PackOutput, AFolderInPlaceOfTheOutputIsNotReplaced) {
  TempDir dir;
  const fs::path source = dir.path() / "src", out = dir.path() / "issue.dat";
  fs::create_directory(source);
  WriteSmallSource(source);
  fs::create_directory(out);
  const RunResult r = RunTool({"pack", source.string(), "-o", out.string()});
  EXPECT_EQ(r.code, 73);
  EXPECT_EQ(r.err, "foliant-issue pack: refusing to write the DataFile to " + out.string() +
                       ": it is a folder\n");
}

TEST(Gunzip, OneOrMoreMembersTruncatedOrTooLarge) {
  auto gzip = [](const std::string& text) {
    std::vector<uint8_t> out(compressBound(uLong(text.size())) + 32);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  };
  auto text = [](const std::optional<std::vector<uint8_t>>& b) {
    return b ? std::string(b->begin(), b->end()) : std::string("(none)");
  };
  std::string error;
  EXPECT_EQ(text(psf::MaybeGunzip({'p', 'l', 'a', 'i', 'n'}, error)), "plain");
  EXPECT_EQ(text(psf::MaybeGunzip(gzip("one member"), error)), "one member");
  std::vector<uint8_t> two = gzip("first, ");
  const std::vector<uint8_t> second = gzip("second");
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_EQ(text(psf::MaybeGunzip(two, error)), "first, second");
  std::vector<uint8_t> cut = gzip(std::string(5000, 'x'));
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(psf::MaybeGunzip(cut, error));
  EXPECT_NE(error.find("ends too soon"), std::string::npos) << error;
  EXPECT_FALSE(psf::MaybeGunzip(gzip(std::string(100'000, 'x')), error, 50'000));
  EXPECT_EQ(error, "file is too large");
}

}  // namespace
}  // namespace foliant::issue_tool::testing
