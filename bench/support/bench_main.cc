/*
 * Runs the registered benchmarks and turns their times into rows of a table. A program first
 * queues figures with AddFigure, naming the run and the memcpy baseline each one wants. Main then
 * completes the flags and runs the benchmarks through CollectingReporter, and WriteTable looks the
 * names up in the collected results. The name is the only link between the two, so a figure whose
 * name matches no result gets no row.
 */
#include "support/bench_main.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "support/figure_number.h"

namespace foliant::bench {
namespace {

std::vector<Figure>& Figures() {
  static std::vector<Figure> figures;
  return figures;
}

// Times are per iteration and in nanoseconds, whatever unit the benchmark reports in.
struct Result {
  bool error = false;
  std::string message;
  double real_ns = 0, cpu_ns = 0;
};

// The factor from a run's unit to nanoseconds: 2.5 in a kMillisecond run becomes 2.5e6.
double ToNanoseconds(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return 1;
    case benchmark::kMicrosecond:
      return 1e3;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kSecond:
      return 1e9;
  }
  return 1;
}

// Keeps every run's result (the median where there are repetitions) and
// shows the runs on the console as usual.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A figure names its run without the "/real_time" of UseRealTime.
      benchmark::BenchmarkName run_name = run.run_name;
      run_name.time_type.clear();
      const std::string name = run_name.str();
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      // A stored median is final. Without one, single runs overwrite each other and the last
      // stands, which is how a run without repetitions gets its result.
      if (!median && medians_.count(name)) continue;
      Result r;
      r.error = run.error_occurred;
      r.message = run.error_message;
      const double scale = ToNanoseconds(run.time_unit);
      r.real_ns = run.GetAdjustedRealTime() * scale;
      r.cpu_ns = run.GetAdjustedCPUTime() * scale;
      results[name] = r;
      if (median) medians_.insert(name);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, Result> results;

 private:
  std::set<std::string> medians_;
};

struct Unit {
  const char* name;
  double ns;
};

Unit TimeUnitFor(double ns) {
  if (ns < 1e3) return {"ns", 1};
  if (ns < 1e6) return {"µs", 1e3};
  if (ns < 1e9) return {"ms", 1e6};
  return {"s", 1e9};
}

std::string Number(double v) { return FigureNumber(v); }

// A tab or line break inside a text, such as an error message, would split the table's row.
std::string Clean(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\n') c = ' ';
  return s;
}

bool WriteTable(const std::string& path, const std::map<std::string, Result>& results) {
  // Appending lets several benchmark programs add their rows to one file.
  std::ofstream out(path, std::ios::app);
  for (const Figure& f : Figures()) {
    const auto it = results.find(f.run);
    if (it == results.end()) continue;  // filtered out
    const Result& r = it->second;
    std::string value, unit, baseline, ratio, note = f.note;
    if (r.error) {
      value = "n/a";
      note = "failed: " + r.message;
    } else {
      const double ns = f.clock == Clock::kCpu ? r.cpu_ns : r.real_ns;
      // For example, 1e6 ns an iteration against 0.02 seconds is 1e6 / 2e7 * 100 = 5 percent. Such
      // a figure shows no baseline.
      if (f.share_of_seconds > 0) {
        value = Number(ns / (f.share_of_seconds * 1e9) * 100);
        unit = "% of a core";
      } else {
        const Unit u = TimeUnitFor(ns);
        value = Number(ns / u.ns);
        unit = std::string(u.name) + (f.clock == Clock::kCpu ? " CPU" : "");
        const auto b = f.baseline.empty() ? results.end() : results.find(f.baseline);
        if (b != results.end() && !b->second.error) {
          // The baseline uses the figure's clock and unit so the two can be read side by side:
          // 250000 ns against 50000 ns gives 250 µs, baseline 50.0 µs, ratio 5.00. A failed
          // baseline leaves both cells empty.
          const double bns = f.clock == Clock::kCpu ? b->second.cpu_ns : b->second.real_ns;
          baseline = Number(bns / u.ns) + " " + u.name;
          ratio = Number(ns / bns);
        }
      }
    }
    out << Clean(f.figure) << '\t' << value << '\t' << unit << '\t' << baseline << '\t' << ratio
        << '\t' << Clean(note) << '\n';
  }
  return bool(out);
}

bool HasFlag(const std::vector<char*>& args, const char* prefix) {
  for (char* a : args)
    if (std::strncmp(a, prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

}  // namespace

void AddFigure(Figure figure) { Figures().push_back(std::move(figure)); }

std::string MemcpyBaseline(size_t bytes) {
  static std::set<size_t> registered;
  const std::string name = "memcpy/" + std::to_string(bytes);
  // insert reports true only for a new size, so figures that share a size share one benchmark.
  if (registered.insert(bytes).second) {
    benchmark::RegisterBenchmark(name.c_str(), [bytes](benchmark::State& state) {
      std::vector<uint8_t> from(bytes), to(bytes);
      // Both buffers are written before timing starts, the target by the vector's own zero fill.
      for (size_t i = 0; i < bytes; ++i) from[i] = uint8_t(i * 7);
      for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
      }
      state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    });
  }
  return name;
}

int Main(int argc, char** argv) {
  std::string table;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--version") == 0) {
      const char* slash = std::strrchr(argv[0], '/');
      std::printf("%s (foliant) %s\n", slash ? slash + 1 : argv[0], FOLIANT_VERSION);
      return 0;
    }
    // There is no return here: the argument stays in the list, so the library gets to see it too.
    if (i > 0 && (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0))
      std::printf(
          "A benchmark program of foliant: the figures of docs/performance.md.\n"
          "  --table=FILE   append one tab-separated row a figure to FILE\n"
          "  --version      print the version\n"
          "Defaults: --benchmark_repetitions=5 --benchmark_report_aggregates_only=true\n"
          "          --benchmark_min_time=0.2 (the table takes the median)\n\n");
    // Our own flag is taken out, since the library would report it as unrecognized and the program
    // would end with 2.
    if (i > 0 && std::strncmp(argv[i], "--table=", 8) == 0) {
      table = argv[i] + 8;
      continue;
    }
    args.push_back(argv[i]);
  }
  static char repetitions[] = "--benchmark_repetitions=5";
  static char aggregates[] = "--benchmark_report_aggregates_only=true";
  static char min_time[] = "--benchmark_min_time=0.2";
  // Showing aggregates alone is a default only together with our repetitions; a caller who sets
  // the repetitions decides on that as well.
  if (!HasFlag(args, "--benchmark_repetitions")) {
    args.push_back(repetitions);
    if (!HasFlag(args, "--benchmark_report_aggregates_only")) args.push_back(aggregates);
  }
  if (!HasFlag(args, "--benchmark_min_time")) args.push_back(min_time);
  int count = int(args.size());
  // An argument array ends in a null pointer, which the count, taken just before, leaves out.
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The table is written even when a benchmark failed, with n/a in its row; the loop below then
  // still makes the exit code 1.
  if (!table.empty() && !WriteTable(table, reporter.results)) {
    std::fprintf(stderr, "cannot write %s\n", table.c_str());
    return 1;
  }
  for (const auto& [name, result] : reporter.results)
    if (result.error) return 1;
  return 0;
}

}  // namespace foliant::bench
