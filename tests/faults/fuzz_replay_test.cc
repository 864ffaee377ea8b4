// Every fuzzer's seed corpus (fuzz/corpus/NAME) and every input a fuzzer
// once broke the program with (tests/faults/regressions/NAME), replayed
// through the fuzz targets in the normal build: each target checks its own
// promises and aborts, naming the input, when one is broken.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

// The one list of targets. X is applied to every name twice, first to declare the entry points and
// then to fill kTargets, so a name added here must have a FoliantFuzz_ function to link against
// and a corpus folder of that name with at least one input.
#define FOLIANT_FUZZ_TARGETS(X) \
  X(datafile_check)             \
  X(datafile_text)              \
  X(reader_run)                 \
  X(midas_cfg)                  \
  X(module)                     \
  X(pack_source)                \
  X(png)                        \
  X(psf)                        \
  X(script)

#define DECLARE(name) extern "C" int FoliantFuzz_##name(const uint8_t* data, size_t size);
FOLIANT_FUZZ_TARGETS(DECLARE)
#undef DECLARE

namespace foliant::fuzz {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  int (*run)(const uint8_t*, size_t);
};

#define ENTRY(name) Target{#name, FoliantFuzz_##name},
const Target kTargets[] = {FOLIANT_FUZZ_TARGETS(ENTRY)};
#undef ENTRY

// A missing folder gives an empty list rather than an error, so a target without regressions still
// runs. The sort is needed because directory_iterator promises no order, and it keeps the replay
// order the same from run to run.
std::vector<fs::path> Inputs(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename() != "README.md")
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzReplay, SeedsAndRegressionsKeepEveryPromise) {
  const Target& t = GetParam();
  const std::vector<fs::path> seeds = Inputs(fs::path(FOLIANT_FUZZ_CORPUS) / t.name);
  // A wrong corpus path would otherwise give an empty loop and a passing test.
  ASSERT_FALSE(seeds.empty()) << "no seeds for " << t.name;
  std::vector<fs::path> all = seeds;
  for (const fs::path& p : Inputs(fs::path(FOLIANT_FUZZ_REGRESSIONS) / t.name)) all.push_back(p);
  for (const fs::path& p : all) {
    std::ifstream in(p, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // Set before the call, because a target that aborts ends the process and leaves no later
    // chance to name the file.
    ReplayedInput() = p.string();
    EXPECT_EQ(t.run(bytes.data(), bytes.size()), 0) << p;
  }
  ReplayedInput().clear();
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace foliant::fuzz
