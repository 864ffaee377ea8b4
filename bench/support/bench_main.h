// The main of every benchmark program: Google Benchmark's own flags and
// console output, plus --table=FILE, which writes one row a figure (tab
// separated: figure, value, unit, memcpy baseline in the same unit, ratio,
// note) for bench/run to gather into the performance table.
//
// Unless the flags say otherwise each benchmark is repeated five times and
// the table takes the median.
#pragma once
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace foliant::bench {

enum class Clock { kReal, kCpu };

struct Figure {
  std::string figure;    // the table's words
  std::string run;       // the benchmark's name
  std::string baseline;  // the memcpy benchmark it is shown beside, or empty
  Clock clock = Clock::kReal;
  // When set: the value is the time of one iteration divided by this many
  // seconds, as a percentage of one core.
  double share_of_seconds = 0;
  std::string note;
};

void AddFigure(Figure figure);

// Registers the memcpy of `bytes` bytes between two buffers (once per
// size) and returns its benchmark name.
std::string MemcpyBaseline(size_t bytes);

int Main(int argc, char** argv);

}  // namespace foliant::bench
