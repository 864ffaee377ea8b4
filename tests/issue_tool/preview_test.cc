// Live preview: the tool runs as its own process, an edit of a section file
// shows on the same screen, and a failed pack keeps the last good screen.
#include "preview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "datafile_writer.h"
#include "fixture.h"
#include "issue_text.h"
#include "page_renderer.h"
#include "png_io.h"
#include "source_reader.h"

// Starts the built tool as a child process, edits the source folder under it, and judges it by its
// output files and the PNG it writes. SpawnTool sends stdout and stderr to two files, which the
// tests poll with WaitFor, since the running child gives them no other sign of progress.
// ExpectedShot packs and renders the same source inside the test, so the two pictures can be
// compared byte by byte. A preview left watching has to be stopped with SIGTERM and reaped with
// waitpid before its test ends.
extern char** environ;

namespace foliant::issue_tool::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadAll(const fs::path& file) {
  const auto bytes = ReadBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

// Waits up to 60 s for `ready`.
template <typename Ready>
bool WaitFor(Ready ready) {
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The shot the page renderer gives for page `at` of the issue packed from
// `source`.
std::vector<uint8_t> ExpectedShot(const fs::path& source, const fs::path& scratch,
                                  ScreenPosition at, const SourceOptions& options = {}) {
  const SourceResult read = ReadSource(source, options);
  EXPECT_TRUE(read.issue) << RenderFaults(read, "");
  std::string error;
  const auto bytes = BuildDataFile(*read.issue, error);
  const fs::path issue = scratch / "expected.issue", shots = scratch / "expected";
  WriteText(issue, std::string(bytes->begin(), bytes->end()));
  fs::create_directories(shots);
  const auto text = ReadIssueText(*bytes, error);
  EXPECT_TRUE(RenderPages(issue, *text, shots, error)) << error;
  return ReadBytes(shots / ((at.section == 0 ? std::string(kTitleShotName)
                                             : PageShotName(at.section, at.entry, at.page)) +
                            ".png"));
}

// Starts the tool with `args`, its output and errors into the two files.
pid_t SpawnTool(std::vector<std::string> args, const fs::path& out_file, const fs::path& err_file) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  args.insert(args.begin(), FOLIANT_ISSUE_TOOL);
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not grow or change from here until
  // posix_spawn returns. It was passed by value, which keeps the caller's list as it was.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns an error number, 0 for success, and does not search the PATH. The child
  // gets the environment as it stands now, including a PATH the caller has just set.
  const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  return failed == 0 ? pid : -1;
}

// A shell script plays the reader. Each start appends its arguments to calls.txt as one line, so
// the number of lines counts the starts and the last line shows where the window opened. Each save
// must close the running reader, pick up the place it left, and start it again.
TEST(Preview, AfterASaveTheReaderWindowOpensWhereTheReaderWas) {
  TempDir dir;
  const fs::path source = dir.path() / "src", reader = dir.path() / "reader";
  const fs::path calls = dir.path() / "calls.txt", where = dir.path() / "where.txt";
  fs::create_directory(source);
  WriteSmallSource(source);
  // A reader that notes how it was started and, closed with SIGTERM, keeps
  // the place in where.txt as `--resume` does: under the SHA-256 of the
  // issue it was started with.
  WriteText(reader, "#!/bin/sh\necho \"$@\" >> '" + calls.string() +
                        "'\nfor a; do issue=$a; done\n"
                        "key=$(sha256sum \"$issue\" | cut -d' ' -f1)\n"
                        "trap 'mkdir -p \"$XDG_STATE_HOME/foliant\"; cp \"" +
                        where.string() +
                        "\" \"$XDG_STATE_HOME/foliant/$key.place\"; kill $!; exit 0' TERM\n"
                        "sleep 60 & wait $!\n");
  fs::permissions(reader, fs::perms::owner_all);
  const pid_t pid = SpawnTool({"preview", source.string(), "-o", (dir.path() / "s.png").string(),
                               "--at", "1/2/1", "--window", "--reader", reader.string()},
                              dir.path() / "out.txt", dir.path() / "err.txt");
  ASSERT_GT(pid, 0);
  auto lines = [&] {
    if (!fs::exists(calls)) return size_t{0};
    const std::string text = ReadAll(calls);
    return size_t(std::count(text.begin(), text.end(), '\n'));
  };
  auto last = [&] {
    const std::string text = ReadAll(calls);
    // Searching from size - 2 passes over the final newline and finds the one before the last
    // line: in "a\nb\n" it starts at 2, finds 1, and the result is "b\n". With a single line there
    // is none, and the text is taken from 0.
    const size_t from = text.rfind('\n', text.size() - 2);
    return text.substr(from == std::string::npos ? 0 : from + 1);
  };
  EXPECT_TRUE(WaitFor([&] { return lines() == 1; })) << ReadAll(dir.path() / "err.txt");
  EXPECT_EQ(last().rfind("--resume --open 1/2/1 -- ", 0), 0u) << ReadAll(calls);
  EXPECT_NE(last().find("preview.issue\n"), std::string::npos);
  // Where the reader was moved to, and where the new issue opens: there,
  // the nearest page there is, or the title screen for an empty section.
  const std::pair<const char*, const char*> cases[] = {{"1/1/1\n", "--resume --open 1/1/1 -- "},
                                                       {"1/9/9\n", "--resume --open 1/2/1 -- "},
                                                       {"3/1/1\n", "--resume -- "},
                                                       {"no place\n", "--resume --open 1/2/1 -- "}};
  size_t saves = 1;
  for (const auto& [place, opens] : cases) {
    // The place has to be written before the save: the save makes the tool close the reader, and
    // the script copies where.txt at that moment. In the other order it could hand back the place
    // of the case before.
    WriteText(where, place);
    WriteText(source / "section2.txt", ReadAll(source / "section2.txt") + "One more line.\n");
    ++saves;
    EXPECT_TRUE(WaitFor([&] { return lines() == saves; })) << ReadAll(dir.path() / "err.txt");
    EXPECT_EQ(last().rfind(opens, 0), 0u) << place << ReadAll(calls);
  }
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The tool has to catch the signal and exit by itself; a process killed by SIGTERM fails
  // WIFEXITED.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// --window without a reader to start says how to name one, before any work.
TEST(Preview, AWindowWithoutAReaderSaysHowToNameIt) {
  TempDir dir;
  const fs::path source = dir.path() / "src", shot = dir.path() / "s.png";
  fs::create_directory(source);
  WriteSmallSource(source);
  struct Case {
    std::vector<std::string> reader;
    std::string path;  // PATH for the tool
    std::string says;
  };
  const Case cases[] = {
      {{},
       dir.path().string(),
       "the reader foliant is not on the PATH; name its program with --reader"},
      {{"--reader", (dir.path() / "no-reader").string()},
       "/usr/bin:/bin",
       "--reader " + (dir.path() / "no-reader").string() + ": no such program"},
  };
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const Case& c : cases) {
    std::vector<std::string> args = {"preview", source.string(), "-o", shot.string(), "--window"};
    args.insert(args.end(), c.reader.begin(), c.reader.end());
    setenv("PATH", c.path.c_str(), 1);
    const pid_t pid = SpawnTool(args, dir.path() / "out.txt", dir.path() / "err.txt");
    // Restored before the assertion, which could otherwise leave the test with the changed PATH
    // still in force for the tests after it.
    setenv("PATH", path.c_str(), 1);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 66) << status;
    EXPECT_NE(ReadAll(dir.path() / "err.txt").find(c.says), std::string::npos)
        << ReadAll(dir.path() / "err.txt");
    // No shot on disk shows that the tool stopped before it rendered a page.
    EXPECT_FALSE(fs::exists(shot));
  }
}

TEST(Preview, AnEditShowsOnTheSameScreenAndAFaultKeepsTheLastGoodOne) {
  TempDir dir;
  const fs::path source = dir.path() / "src", shot = dir.path() / "shot.png";
  fs::create_directory(source);
  WriteSmallSource(source);
  const fs::path out_file = dir.path() / "out.txt", err_file = dir.path() / "err.txt";
  const pid_t pid = SpawnTool({"preview", source.string(), "-o", shot.string(), "--at", "1/2/1"},
                              out_file, err_file);
  ASSERT_GT(pid, 0);
  // The output file only grows during a run, so a repeated message is told apart by its count: the
  // first screen prints its line once, and the edit must bring a second.
  auto says = [&](const std::string& what, size_t times) {
    const std::string text = ReadAll(out_file);
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n >= times;
  };

  EXPECT_TRUE(WaitFor([&] { return says("watching", 1); })) << ReadAll(err_file);
  const auto before = ReadBytes(shot);
  EXPECT_EQ(before, ExpectedShot(source, dir.path(), {1, 2, 1}));

  // An edit of the entry on screen: the same screen, with the new text.
  std::string text = ReadAll(source / "section1.txt");
  // The search starts behind the first == and so finds the line break before the second heading,
  // which is entry 2. body is then the character after that heading's own line, so the new text
  // opens the entry and falls on its first page.
  const size_t second = text.find("\n==", text.find("==") + 2);
  ASSERT_NE(second, std::string::npos);
  const size_t body = text.find('\n', second + 1) + 1;
  text.insert(body, "A line written while the preview runs.\n\n");
  WriteText(source / "section1.txt", text);
  EXPECT_TRUE(WaitFor([&] { return says("showing section 1, entry 2, page 1", 2); }))
      << ReadAll(out_file) << ReadAll(err_file);
  const auto edited = ReadBytes(shot);
  // Shows that the edit reaches the picture at all; equality with the expected shot alone would
  // also hold if neither side drew the new line.
  EXPECT_NE(edited, before);
  EXPECT_EQ(edited, ExpectedShot(source, dir.path(), {1, 2, 1}));

  // A fault: the faults are told, the last good screen stays.
  WriteText(source / "section2.txt", "== T\ncaf\xC3\xA9\n");
  EXPECT_TRUE(WaitFor(
      [&] { return ReadAll(err_file).find("the last good screen stays") != std::string::npos; }));
  EXPECT_NE(ReadAll(err_file).find("section2.txt:2:4: character U+00E9"), std::string::npos);
  EXPECT_EQ(ReadBytes(shot), edited);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(says("preview ended", 1));
}

// Parts left out count as 1, so "3/4" is page 1 of entry 4, and 0 alone is the title screen.
// Section 5, a zero or empty part, a fourth part, a letter and an empty text are refused.
TEST(Preview, TheScreenIsNamedAsTheReaderOpensIt) {
  const std::pair<const char*, std::optional<ScreenPosition>> cases[] = {
      {"0", ScreenPosition{0, 1, 1}},
      {"2", ScreenPosition{2, 1, 1}},
      {"3/4", ScreenPosition{3, 4, 1}},
      {"4/18/20", ScreenPosition{4, 18, 20}},
      {"5/1/1", std::nullopt},
      {"1/0/1", std::nullopt},
      {"1//1", std::nullopt},
      {"1/2/3/4", std::nullopt},
      {"x", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [text, want] : cases) {
    const auto got = ParseScreenPosition(text);
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (got) {
      EXPECT_TRUE(got->section == want->section && got->entry == want->entry &&
                  got->page == want->page)
          << text;
    }
  }
}

// The long options that a command's --help lists.
std::vector<std::string> LongOptions(const std::string& command) {
  std::istringstream help(RunTool({command, "--help"}).out);
  std::vector<std::string> options;
  for (std::string line; std::getline(help, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    for (size_t at = 0; at < word.size();) {
      // With no comma left, find gives npos and min turns it into the end of the word. For
      // "-o,--output" the first piece, "-o", is passed over, the second is kept, and at then moves
      // past the end.
      const size_t comma = std::min(word.find(',', at), word.size());
      if (word.compare(at, 2, "--") == 0) options.push_back(word.substr(at, comma - at));
      at = comma + 1;
    }
  }
  return options;
}

TEST(Preview, TakesEveryOptionOfPackThatChangesTheIssueAndShowsWhatPackMakes) {
  const auto preview = LongOptions("preview");
  for (const std::string& option : LongOptions("pack")) {
    // These three do not alter the packed issue. The lists come from the tool's own help, so an
    // option added to pack fails here until preview takes it too or it is named here.
    if (option == "--output" || option == "--force" || option == "--help") continue;
    EXPECT_NE(std::find(preview.begin(), preview.end(), option), preview.end()) << option;
  }
  // A gradient title: dithered, the preview shows the dithered picture.
  TempDir dir;
  const fs::path source = dir.path() / "src";
  fs::create_directory(source);
  WriteSmallSource(source);
  std::mt19937 random(3);
  std::uniform_int_distribution<int> noise(-8, 8);
  std::vector<uint8_t> rgb(size_t{kTitleWidth} * kTitleHeight * 3);
  for (size_t p = 0; p < rgb.size(); ++p) {
    const int x = int(p / 3 % kTitleWidth), y = int(p / 3 / kTitleWidth);
    // Red rises from left to right, green and blue from top to bottom. The clamp keeps the noise
    // from wrapping in 8 bits: 3 - 8 becomes 0, not 251.
    rgb[p] =
        uint8_t(std::clamp((p % 3 == 0 ? x * 255 / 639 : y * 255 / 479) + noise(random), 0, 255));
  }
  std::string error;
  ASSERT_TRUE(
      WriteRgbPng((source / "title.png").string(), kTitleWidth, kTitleHeight, rgb, false, error))
      << error;
  std::vector<uint8_t> shots[2];
  for (bool dither : {false, true}) {
    const fs::path shot = dir.path() / (dither ? "dithered.png" : "plain.png");
    std::vector<std::string> args = {"preview", source.string(), "-o", shot.string(), "--once"};
    if (dither) args.push_back("--dither");
    const RunResult r = RunTool(args);
    ASSERT_EQ(r.code, 0) << r.err;
    shots[dither] = ReadBytes(shot);
    const fs::path scratch = dir.path() / (dither ? "d" : "p");
    fs::create_directory(scratch);
    EXPECT_TRUE(shots[dither] == ExpectedShot(source, scratch, {0, 1, 1}, {.dither = dither}))
        << "dither " << dither;
  }
  // If dithering changed nothing in the tool and in the renderer alike, both comparisons above
  // would still pass; this one would not.
  EXPECT_FALSE(shots[0] == shots[1]);
}

}  // namespace
}  // namespace foliant::issue_tool::testing
