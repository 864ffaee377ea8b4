/*
 * Finds or builds the issue a benchmark reads and brings a reader up on it. BestIssue prefers the
 * sample folder and falls back to the fixture, which is built on first use and then shared through
 * function-local statics. TitleScreen builds a virtual PC around an issue, then the reader's state
 * on that PC, and runs the reader's start-up to reach the title screen.
 */
#include "support/bench_issue.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "failure.h"
#include "kit/kit_fixture.h"
#include "platform/sound_kit_xmp.h"
#include "reader/issue_fixture.h"
#include "shell/startup.h"

namespace foliant::bench {
namespace fs = std::filesystem;

namespace {

IssueDir MakeFixtureIssue(uint16_t* long_article) {
  // Static, because the returned paths point into this folder after the call has ended.
  static platform::testing::ScratchDir scratch;
  testing::IssueContents contents;
  testing::Article article;
  article.title = "Artykul na dwadziescia stron";
  // 359 lines: the most an article can have, 20 pages. Every ninth line
  // holds a picture marker, which the reader blanks while laying out.
  static const char* const kWords[] = {"czytnik",  "numer", "strona", "dyskietka", "muzyka",
                                       "moduly",   "ekran", "tekst",  "magazyn",   "dzial",
                                       "redakcja", "scena", "demo",   "paleta",    "mysz"};
  for (int i = 0; i < 359; ++i) {
    std::string line;
    // 7 and 15 have no common factor, so a line would pass through all fifteen words before
    // repeating one; line i starts at word i % 15.
    for (int w = i; line.size() < 44; w += 7) {
      if (!line.empty()) line += ' ';
      line += kWords[w % 15];
    }
    line.resize(44);
    if (i % 9 == 4) line.replace(12, 10, "picture007");
    article.lines.push_back(line);
  }
  contents.sections[0].push_back(article);
  for (int s = 1; s < 4; ++s) contents.sections[s].push_back({"Krotki artykul", {"Jedna linia."}});
  std::vector<std::vector<uint16_t>> firsts;
  IssueDir issue;
  issue.dir = scratch.path();
  issue.data_file = scratch.File("issue.dat");
  // Building the file also fills firsts; its entry for the first article of section 0 is the
  // number LongArticle() hands out.
  scratch.Write("issue.dat", testing::BuildDataFile(contents, &firsts));
  for (const char* name : {"m1.dat", "m2.dat", "m3.dat"})
    scratch.Write(name, platform::testing::MakeMod("M.K.", 4));
  scratch.Write("MIDAS.CFG", platform::testing::CfgBytes(-1, 44100, 0));
  *long_article = firsts[0][0];
  return issue;
}

// The order of the members matters: issue's initialiser writes long_article through the pointer.
// Declared the other way round, long_article would be set to 0 after that and the number lost.
struct Fixture {
  uint16_t long_article = 0;
  IssueDir issue = MakeFixtureIssue(&long_article);
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

fs::path SampleDir() {
  const char* env = std::getenv("FOLIANT_BENCH_ISSUE_DIR");
  return env && *env ? fs::path(env) : fs::path(FOLIANT_BENCH_SAMPLE_DIR);
}

}  // namespace

const IssueDir* SampleIssue() {
  // The outcome is kept for the whole run, a null one too, so an issue built later is not noticed.
  static const IssueDir* const found = []() -> const IssueDir* {
    const fs::path dir = SampleDir();
    std::error_code ec;
    // Both files must be there. With the error_code form a missing folder counts as not found
    // instead of throwing.
    if (!fs::is_regular_file(dir / "sample.issue", ec) || !fs::is_regular_file(dir / "m1.dat", ec))
      return nullptr;
    static IssueDir issue;
    issue.dir = fs::absolute(dir, ec).lexically_normal().string();
    issue.data_file = (fs::path(issue.dir) / "sample.issue").string();
    issue.sample = true;
    return &issue;
  }();
  return found;
}

std::string SampleTune(const char* name) {
  std::error_code ec;
  const fs::path path = SampleDir() / name;
  return fs::is_regular_file(path, ec) ? fs::absolute(path, ec).string() : std::string();
}

const IssueDir& FixtureIssue() { return TheFixture().issue; }
uint16_t LongArticle() { return TheFixture().long_article; }

const IssueDir& BestIssue() {
  const IssueDir* sample = SampleIssue();
  return sample ? *sample : FixtureIssue();
}

const char* IssueName(const IssueDir& issue) {
  return issue.sample ? "sample issue" : "issue made in code";
}

std::string FallbackNote(const IssueDir& issue) {
  return issue.sample ? "" : "on the issue made in code: the sample issue is not built";
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

TitleScreen::TitleScreen(const IssueDir& issue, bool mouse) {
  platform::PcConfig config;
  config.mouse = mouse;
  config.program_path = issue.data_file;
  config.current_directory = issue.dir;
  // pc is built on host, and state on pc's platform. Members are destroyed in reverse order of
  // declaration, so each goes before what it was built on.
  pc = std::make_unique<platform::VirtualPc>(host, config);
  pc->set_sound_kit(platform::MakeXmpSoundKit({&host, &pc->trace(), issue.dir}));
  state = std::make_unique<ReaderState>(pc->platform(), shown);
  ReaderState& s = *state;
  if (mouse) pc->MovePointer(300, 200);
  try {
    shell::ShowTitleScreen(s);
    s.music.StopMusic();
  } catch (const Failure& failure) {
    // Both ways the start-up can give up become a runtime_error that carries the failure's line or
    // the exit code.
    throw std::runtime_error("the reader's start-up failed: " + failure.line);
  } catch (const platform::ProgramExit& exit) {
    throw std::runtime_error("the reader's start-up ended with exit code " +
                             std::to_string(exit.code));
  }
  // The start-up leaves the cursor to the first poll pass; draw it now.
  if (s.mouse.MousePresent) {
    s.input.HideCursor();
    s.input.ShowCursor();
  }
}

TitleScreen::~TitleScreen() {
  // The destructor's body runs before the members go, so the state and its PC still exist here;
  // the test covers a state already reset.
  if (state) state->text.ReleaseTextBackgrounds();
}

}  // namespace foliant::bench
