// The run of a program that every front end shares: the ladder of ends,
// the advice after one, the note of a host without a sound device, the
// opening walk before the host's own input, and the walk's refusals.
#include "frontend/common/program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/common/open_target.h"
#include "platform_interface/exit_codes.h"

namespace foliant::testing {
namespace {

using frontend::RunEnd;
using frontend::RunSettings;
using platform::VirtualPc;

// A host that gives nothing: each idle counted, and after `close_after`
// idles a close.
class QuietHost final : public platform::Host {
 public:
  // The clock stands at 0 for good, so no result here can hang on how fast the test machine is.
  uint64_t NowMicros() override { return 0; }
  void Idle(VirtualPc& pc, platform::IdleReason, uint64_t) override {
    // The count goes up before the test, so with `close_after` at 1 the very first idle asks for
    // the close. Every later idle asks again.
    if (++idles >= close_after) pc.RequestClose();
  }
  void ConsoleLine(std::string_view line) override { lines.emplace_back(line); }
  // Opening fails even when `has_audio` is true: the tests set only what HasAudioDevice answers,
  // and no sound is ever taken from a source.
  bool OpenAudio(const platform::AudioFormat&, platform::AudioSource*) override { return false; }
  void CloseAudio() override {}
  bool HasAudioDevice() override { return has_audio; }

  int idles = 0;
  int close_after = 1;
  bool has_audio = true;
  std::vector<std::string> lines;
};

// What the run said in its own lines.
struct Said {
  std::vector<std::string> lines;
  // The function holds `this`, so a Said must stay where it is for as long as the settings that
  // hold its sink are in use.
  std::function<void(const std::string&)> sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

// Each program runs on a fresh host, and its code is checked twice: in the result and in the
// RunEnd handed to the advice. Codes given to Exit come through unchanged, 203 and 255 too; a
// closed host counts as an orderly 0. Returning without Exit, or letting another exception out,
// gives kSoftware and one line saying why.
TEST(ProgramRun, EachEndGivesItsCodeAndAnInternalErrorSaysWhat) {
  struct Case {
    const char* name;
    frontend::Program program;
    int code;
    const char* said;  // the run's line ("" for none)
  };
  // The inner lambda takes `code` by value, since it is called long after this one has returned.
  const auto exits = [](int code) { return [code](VirtualPc& pc) { pc.Exit(code); }; };
  const Case cases[] = {
      {"orderly", exits(exit_code::kOk), 0, ""},
      {"refusal", exits(exit_code::kRefusedOrFaults), 1, ""},
      {"kit error", exits(exit_code::kKitError), 2, ""},
      {"DataFile error", exits(exit_code::kDataFile), 3, ""},
      {"heap", exits(203), 203, ""},
      {"break", exits(255), 255, ""},
      {"host closed", [](VirtualPc&) { throw platform::HostClosed{}; }, 0, ""},
      {"returned", [](VirtualPc&) {}, exit_code::kSoftware,
       "foliant: internal error: the program returned without an exit code"},
      {"threw", [](VirtualPc&) { throw std::runtime_error("no room"); }, exit_code::kSoftware,
       "foliant: internal error: no room"},
      {"threw no exception", [](VirtualPc&) { throw 7; }, exit_code::kSoftware,
       "foliant: internal error: an exception of no known kind"},
  };
  for (const Case& c : cases) {
    QuietHost host;
    Said said;
    RunSettings settings;
    settings.say = said.sink();
    // No case expects -1, so advice that is never asked for fails the check below.
    int advised = -1;
    settings.advice = [&](const RunEnd& end) {
      advised = end.code;
      // Advice without text adds no line of its own, which leaves just the run's error line, if
      // there is one, in `said`.
      return frontend::EndAdvice{};
    };
    const frontend::RunResult result =
        frontend::RunProgram(host, platform::PcConfig{}, c.program, nullptr, settings);
    EXPECT_EQ(result.code, c.code) << c.name;
    EXPECT_EQ(advised, c.code) << c.name;
    // Whole lists are compared, so a line too many fails as surely as a missing or a wrong one.
    EXPECT_EQ(said.lines, *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{})
        << c.name;
  }
}

// All the callbacks write to the one list `turns`, which is what makes their order towards each
// other testable.
TEST(ProgramRun, AdviceSeesTheLastLinesAndComesAfterTheFrontEndsTurns) {
  QuietHost host;
  std::vector<std::string> turns;
  RunSettings settings;
  settings.say = [&](const std::string& line) { turns.push_back("said " + line); };
  settings.started = [&](VirtualPc&) { turns.push_back("started"); };
  settings.ended = [&](VirtualPc&) { turns.push_back("ended"); };
  settings.closed = [&] { turns.push_back("closed"); };
  std::vector<std::string> seen;
  settings.advice = [&](const RunEnd& end) {
    // Copied, because the checks on these lines come after the run has returned.
    seen = end.console_lines;
    turns.push_back("advice");
    return frontend::EndAdvice{.text = "run: msetup"};
  };
  const auto program = [](VirtualPc& pc) {
    // Four lines more than the advice is given: of 20, the last 16 are 5 to 20.
    for (int i = 1; i <= 20; ++i) pc.WriteLine("line " + std::to_string(i));
    pc.Exit(exit_code::kRefusedOrFaults);
  };
  const frontend::RunResult result =
      frontend::RunProgram(host, platform::PcConfig{}, program, nullptr, settings);
  EXPECT_EQ(result.advice.text, "run: msetup");
  // The spoken line has "foliant: " put before the advice, while the text in the result stays
  // bare.
  EXPECT_EQ(turns, (std::vector<std::string>{"started", "ended", "closed", "advice",
                                             "said foliant: run: msetup"}));
  // The host has every line; the advice the last 16, in order.
  EXPECT_EQ(host.lines.size(), 20u);
  // An assertion, since front() and back() need a list that is not empty.
  ASSERT_EQ(seen.size(), 16u);
  EXPECT_EQ(seen.front(), "line 5");
  EXPECT_EQ(seen.back(), "line 20");
}

TEST(ProgramRun, AHostWithoutASoundDeviceIsToldOnceAndTheKitSeesIt) {
  for (const bool has_audio : {true, false}) {
    QuietHost host;
    host.has_audio = has_audio;
    Said said;
    RunSettings settings;
    settings.say = said.sink();
    std::vector<bool> answers;
    // The kit asks through the run's side of the host.
    const auto make_kit = [&](platform::Host& kit_host, VirtualPc&) {
      // Asked twice on purpose: the answer must stay the same, and the note must still be said
      // only once.
      answers = {kit_host.HasAudioDevice(), kit_host.HasAudioDevice()};
      return std::unique_ptr<platform::SoundKit>();
    };
    frontend::RunProgram(
        host, platform::PcConfig{}, [](VirtualPc& pc) { pc.Exit(0); }, make_kit, settings);
    // Two copies of `has_audio`. Were the kit never made, `answers` would be empty and fail here.
    EXPECT_EQ(answers, std::vector<bool>(2, has_audio));
    EXPECT_EQ(said.lines,
              has_audio ? std::vector<std::string>{}
                        : std::vector<std::string>{"foliant: no sound device: playing silently"});
  }
}

TEST(ProgramRun, TheOpeningWalkTypesBeforeTheHostIsAsked) {
  QuietHost host;
  RunSettings settings;
  // Counting starts from 1, so section 3 takes two Downs and an Enter, entry 2 one Down and an
  // Enter, and page 2 one Right: six keys.
  settings.opening_keys = frontend::OpeningKeys({.section = 3, .entry = 2, .page = 2});
  std::vector<int> read;
  int idles_before_last_key = -1;
  const auto program = [&](VirtualPc& pc) {
    // The loop has no way out of its own; it ends when the close asked for by the host's first
    // idle stops the program, which gives code 0.
    for (;;) {
      if (!pc.KeyAvailable()) continue;
      // The high byte is the key's scan code; the character in the low byte is dropped.
      read.push_back(pc.ReadKey() >> 8);
      // Written anew at each key, so the last key's count remains. Idles only grow, so 0 there
      // means 0 before every key; -1 would mean that no key came.
      idles_before_last_key = host.idles;
    }
  };
  EXPECT_EQ(frontend::RunProgram(host, platform::PcConfig{}, program, nullptr, settings).code, 0);
  // Down, Down, Enter, Down, Enter, Right: none of the host's idles came
  // between them, and then the host's input (a close) ended the run.
  EXPECT_EQ(read, (std::vector<int>{0x50, 0x50, 0x1C, 0x50, 0x1C, 0x4D}));
  EXPECT_EQ(idles_before_last_key, 0);
  EXPECT_EQ(host.idles, 1);
}

TEST(OpeningWalk, KeysToATargetOrTheRefusalNamingWhatTheIssueHas) {
  std::ifstream in(std::filesystem::path(SAMPLE_ISSUE_DIR) / "sample.issue", std::ios::binary);
  const std::vector<uint8_t> issue{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  // A sample that could not be opened reads as no bytes, and stops the test here.
  ASSERT_FALSE(issue.empty());
  std::string refusal;
  const auto keys = frontend::OpeningKeysTo("1/1/1", issue, &refusal);
  ASSERT_TRUE(keys.has_value()) << refusal;
  EXPECT_EQ(keys->size(), 2u);  // Enter, Enter: the first page of the first entry
  EXPECT_EQ(frontend::OpeningKeysTo("", issue, &refusal), std::vector<const frontend::PcKey*>{});
  // The sample has to be longer than 1000 bytes, both for this range to be valid and for the copy
  // to be cut short.
  const std::vector<uint8_t> damaged(issue.begin(), issue.begin() + 1000);
  struct Case {
    std::string text;
    // A view only: `issue` and `damaged` must outlive the table.
    std::span<const uint8_t> bytes;
    std::string refusal;
  };
  const Case cases[] = {
      {"5", issue, "--open 5: the issue has sections 1 to 4"},
      {"1/2/3/4", issue,
       "--open 1/2/3/4: give a section, an entry and a page at most, as S[/E[/P]]"},
      {"1/x", issue, "--open 1/x: S, E and P are numbers from 1, as S[/E[/P]]"},
      {"0", issue, "--open 0: S, E and P are numbers from 1, as S[/E[/P]]"},
      {"1/999", issue, "--open 1/999: section 1 has "},
      {"1/1/999", issue, "--open 1/1/999: entry 1 of section 1 has "},
      {"1/1", damaged, "--open 1/1: the issue's lists cannot be read: "},
  };
  for (const Case& c : cases) {
    // Emptied so that the text of the case before cannot pass for this one's.
    refusal.clear();
    EXPECT_FALSE(frontend::OpeningKeysTo(c.text, c.bytes, &refusal).has_value()) << c.text;
    // Only the start is compared, which lets a case stop before what depends on the sample, such
    // as how many entries section 1 has.
    EXPECT_EQ(refusal.substr(0, c.refusal.size()), c.refusal) << refusal;
  }
}

}  // namespace
}  // namespace foliant::testing
