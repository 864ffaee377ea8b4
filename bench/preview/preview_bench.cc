// The preview's latency: what one save costs until the screen's shot is
// written (packing the sample's source, running the reader headless to the
// page, writing the PNG), beside its floor, packing the same source alone.
// The watch loop adds 20 ms on top, to take a save's events as one.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "datafile_writer.h"
#include "preview.h"
#include "source_reader.h"
#include "support/bench_main.h"

namespace foliant::bench {
namespace {
namespace fs = std::filesystem;

const fs::path kSource = SAMPLE_SOURCE_DIR;

void PackSource(benchmark::State& state) {
  for (auto _ : state) {
    const issue_tool::SourceResult read = issue_tool::ReadSource(kSource, {});
    std::string error;
    if (!read.issue || !issue_tool::BuildDataFile(*read.issue, error)) {
      state.SkipWithError("the sample's source does not pack");
      return;
    }
  }
}

void PreviewUpdate(benchmark::State& state) {
  const fs::path shot =
      fs::temp_directory_path() / ("foliant-bench-preview-" + std::to_string(getpid()) + ".png");
  // The last page of the sample's last section: the longest way there.
  issue_tool::PreviewSession session(kSource, shot, {4, 4, 1}, {});
  for (auto _ : state) {
    std::string report;
    if (!session.Update(report)) {
      state.SkipWithError(report.c_str());
      break;
    }
  }
  std::error_code ec;
  fs::remove(shot, ec);
}

void Register() {
  benchmark::RegisterBenchmark("PackSource", PackSource)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("PreviewUpdate", PreviewUpdate)->Unit(benchmark::kMillisecond);
  AddFigure({"preview: a save to the screen's shot (pack, reader to section 4, entry 4, page 1)",
             "PreviewUpdate", "PackSource", Clock::kReal, 0,
             "baseline: packing the same source; the sample's source; goal under 1 s, plus 20 ms "
             "of the watch loop"});
}

}  // namespace
}  // namespace foliant::bench

int main(int argc, char** argv) {
  foliant::bench::Register();
  return foliant::bench::Main(argc, argv);
}
