// The headless front end's script: the input is the script text. The parser
// gives an error naming a line of the script, or steps that keep to the
// script's ranges. A script that parses then runs, without its shots and
// with its waits cut to a second, on the headless host over a small issue
// (MIDAS.CFG on detect, so the host's audio device plays): the run ends in
// order (exit 0) or by the break key (255), in text mode, with nothing
// left open.
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/common/shown_text_record.h"
#include "frontend/headless/headless_host.h"
#include "frontend/headless/script.h"
#include "fuzz_support.h"
#include "platform/sound_kit_xmp.h"
#include "platform/virtual_pc.h"
#include "reader.h"
#include "reader/issue_fixture.h"

namespace foliant::fuzz {
namespace {

using frontend::Step;
using frontend::StepKind;

constexpr size_t kMaxRunSteps = 200;

void Setup() {
  static const bool done = [] {
    const Folder& dir = Folder::Of("script");
    testing::IssueContents contents;
    contents.sections[0] = {{"Pierwszy", {"linia 1", "linia 2"}},
                            {"Drugi", std::vector<std::string>(30, "tekst")}};
    contents.sections[1] = {{"Trzeci", {"x"}}};
    dir.Write("issue.dat", testing::BuildDataFile(contents));
    dir.Write("MIDAS.CFG", ConfigBytes(-1, 11025));
    for (const char* name : {"m1.dat", "m2.dat", "m3.dat"}) dir.Write(name, TinyModule());
    return true;
  }();
  (void)done;
}

void CheckStep(const Step& step, int previous_line) {
  FUZZ_EXPECT(step.line > previous_line);
  switch (step.kind) {
    case StepKind::kKey:
    case StepKind::kPress:
    case StepKind::kRelease:
      FUZZ_EXPECT(step.key != nullptr);
      break;
    case StepKind::kClick:
    case StepKind::kDown:
    case StepKind::kUp:
      FUZZ_EXPECT(step.button == 1 || step.button == 2 || step.button == 4);
      break;
    case StepKind::kMouse:
      FUZZ_EXPECT(step.has_position);
      break;
    case StepKind::kShot:
      FUZZ_EXPECT(!step.name.empty() && step.name[0] != '.' &&
                  step.name.find('/') == std::string::npos);
      break;
    default:
      break;
  }
  if (step.has_position) FUZZ_EXPECT(step.x >= 0 && step.x <= 639 && step.y >= 0 && step.y <= 479);
}

}  // namespace
}  // namespace foliant::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace foliant;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<frontend::Step> steps;
  if (const auto error = frontend::ParseScript(text, &steps)) {
    FUZZ_EXPECT(error->line >= 1);
    FUZZ_EXPECT(error->message.rfind("line " + std::to_string(error->line) + ": ", 0) == 0);
    return 0;
  }
  int previous = 0;
  for (const frontend::Step& step : steps) {
    fuzz::CheckStep(step, previous);
    previous = step.line;
  }

  fuzz::Setup();
  const fuzz::Folder& dir = fuzz::Folder::Of("script");
  frontend::HeadlessSettings settings;
  for (frontend::Step& step : steps) {
    if (settings.steps.size() == fuzz::kMaxRunSteps) break;
    if (step.kind == frontend::StepKind::kShot) continue;
    if (step.kind == frontend::StepKind::kWait) step.ms = std::min<uint64_t>(step.ms, 1000);
    settings.steps.push_back(step);
  }
  settings.shots_dir = dir.path();
  settings.echo_console = false;
  frontend::ShownTextRecord shown;
  frontend::HeadlessHost host(std::move(settings), shown);
  platform::PcConfig config;
  config.program_path = dir.File("issue.dat");
  config.current_directory = dir.path();
  platform::VirtualPc pc(host, config);
  pc.set_sound_kit(platform::MakeXmpSoundKit({&host, &pc.trace(), dir.path()}));
  Reader reader(pc.platform(), shown);
  const int code = reader.RunToExit();
  FUZZ_EXPECT(code == 0 || code == 255);
  FUZZ_EXPECT(!pc.graphics_mode());
  FUZZ_EXPECT(pc.open_files() == 0);
  FUZZ_EXPECT(pc.heap_in_use() == 0);
  FUZZ_EXPECT(!pc.wrote_outside_video_memory());
  FUZZ_EXPECT(host.Finish());
  return 0;
}
