// Searching an archive: `search` over 1,000 issues (hard links to one
// issue file, so the page cache holds them all), beside the floor of just
// reading the same 1,000 files. And the web edition of one issue: `export`
// beside the reader's headless run through the same pages, shot but not
// written.
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export.h"
#include "page_renderer.h"
#include "search.h"
#include "support/bench_issue.h"
#include "support/bench_main.h"
#include "text_command.h"

namespace foliant::bench {
namespace {

namespace fs = std::filesystem;
// The titles and notes in Register spell this number out as text, so a change here has to be made
// there too.
constexpr int kIssues = 1000;

// A scratch folder of kIssues names for the same issue file.
class Archive {
 public:
  Archive() {
    // The process id keeps two runs at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("foliant-bench-archive-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    const fs::path issue = BestIssue().data_file;
    for (int i = 0; i < kIssues; ++i) {
      const fs::path name = folder_ / ("issue-" + std::to_string(i) + ".issue");
      std::error_code ec;
      fs::create_hard_link(issue, name, ec);
      // A hard link cannot cross file systems, so a temp folder on another one than the issue gets
      // full copies instead. The names then no longer share one file's cached pages. The copy has
      // no error code to fill, so its failure throws.
      if (ec) fs::copy_file(issue, name, fs::copy_options::overwrite_existing);
      files_.push_back(name);
    }
  }
  ~Archive() {
    // The error code overload keeps a failed removal from throwing out of the destructor. Removing
    // hard links drops only these names; the issue file itself stays.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const std::vector<fs::path>& files() const { return files_; }

 private:
  fs::path folder_;
  std::vector<fs::path> files_;
};

// Built at the first call and kept until exit, so the two archive benchmarks, and the repeated
// calls the library makes to settle its iteration count, share one folder. Callers fetch it before
// their timed loop, which leaves the linking out of the figures.
const Archive& TheArchive() {
  static const Archive archive;
  return archive;
}

void ReadArchive(benchmark::State& state) {
  const Archive& archive = TheArchive();
  std::vector<uint8_t> bytes;
  std::string error;
  for (auto _ : state) {
    size_t total = 0;
    for (const fs::path& file : archive.files()) {
      if (issue_tool::ReadIssueBytes(file, bytes, error) != 0) {
        state.SkipWithError(error.c_str());
        return;
      }
      total += bytes.size();
    }
    // Gives the sum a use the compiler must respect, so that it cannot drop the adding up.
    benchmark::DoNotOptimize(total);
  }
}

void SearchArchive(benchmark::State& state) {
  const Archive& archive = TheArchive();
  for (auto _ : state) {
    // Fresh streams for each pass, so the output of earlier searches does not pile up.
    std::ostringstream out, err;
    // A word of the sample issue, without its diacritics.
    const int code = issue_tool::Search("dzial", archive.files(), false, out, err);
    // Codes 0 and 1 both count as a completed search; a higher one ends the benchmark with the
    // text the search wrote to err.
    if (code > 1) {
      state.SkipWithError(err.str().c_str());
      return;
    }
    benchmark::DoNotOptimize(out.str().size());
  }
}

void VisitIssuePages(benchmark::State& state) {
  const fs::path issue = BestIssue().data_file;
  std::vector<uint8_t> bytes;
  std::string error;
  std::optional<issue_tool::IssueText> text;
  // Reading and parsing happen once, ahead of the timed loop, so only the page visits are
  // measured. If either step fails, text stays empty and error goes into the skip message.
  if (issue_tool::ReadIssueBytes(issue, bytes, error) == 0)
    text = issue_tool::ReadIssueText(bytes, error);
  if (!text) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    size_t shots = 0;
    const auto count = [&shots](const std::string&, issue_tool::PageFrame&& frame, std::string&) {
      benchmark::DoNotOptimize(frame.pixels.data());
      ++shots;
      return true;
    };
    if (!issue_tool::VisitPages(issue, *text, count, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(shots);
  }
}

void ExportIssue(benchmark::State& state) {
  const fs::path issue = BestIssue().data_file;
  const fs::path folder =
      fs::temp_directory_path() / ("foliant-bench-export-" + std::to_string(getpid()));
  for (auto _ : state) {
    std::ostringstream out, err;
    if (issue_tool::Export(issue, folder, false, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
      // Leaves by break, not return, so that the folder is still removed below. Each pass exports
      // into the same folder, so passes after the first meet the files already there.
      break;
    }
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

void Register() {
  benchmark::RegisterBenchmark("VisitIssuePages", VisitIssuePages)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  // Measured by wall clock: the export compresses on several threads, and the CPU time of the
  // calling thread alone would miss their work. Its baseline above uses the same clock so that the
  // two compare.
  benchmark::RegisterBenchmark("ExportIssue", ExportIssue)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("ReadArchive", ReadArchive)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("SearchArchive", SearchArchive)->Unit(benchmark::kMillisecond);
  const IssueDir& issue = BestIssue();
  // The second and third arguments repeat the names registered above, the measured benchmark first
  // and its baseline next; renaming a benchmark means changing both places.
  AddFigure({"search over 1,000 issues (\"dzial\", every page, diacritics folded)", "SearchArchive",
             "ReadArchive", Clock::kReal, 0,
             std::string("baseline: reading the same 1,000 files; ") + IssueName(issue) +
                 ", warm page cache"});
  AddFigure({"export of one issue (its pages as indexed PNGs, compressed on every core)",
             "ExportIssue", "VisitIssuePages", Clock::kReal, 0,
             std::string("baseline: the reader's headless run through the same pages, shot but "
                         "not written; ") +
                 IssueName(issue) + ", " + std::to_string(std::thread::hardware_concurrency()) +
                 " cores"});
}

}  // namespace
}  // namespace foliant::bench

int main(int argc, char** argv) {
  // Registration comes first, since Main can run only the benchmarks already registered.
  foliant::bench::Register();
  return foliant::bench::Main(argc, argv);
}
