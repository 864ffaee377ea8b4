// A ProTracker module in memory (31 instruments, 4 channels, "M.K.") and
// the bytes of its file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace foliant::sample {

inline constexpr int kChannels = 4;
inline constexpr int kRows = 64;

struct Instrument {
  std::string name;          // up to 22 characters
  std::vector<int8_t> data;  // even length, at most 131,070 bytes
  int finetune = 0;          // -8 to 7
  int volume = 64;           // 0 to 64
  int loop_start = 0;        // bytes, even
  int loop_length = 0;       // bytes, even; 0: no loop
};

struct Cell {
  int note = -1;       // 0 (C-1) to 35 (B-3); -1: none
  int instrument = 0;  // 1 to 31; 0: none
  int effect = 0;
  int param = 0;
  bool has_effect() const { return effect != 0 || param != 0; }
};

struct Pattern {
  std::array<std::array<Cell, kChannels>, kRows> rows{};
};

struct Module {
  std::string title;                    // up to 20 characters
  std::vector<Instrument> instruments;  // at most 31; instrument n is instruments[n - 1]
  std::vector<Pattern> patterns;        // at most 64
  std::vector<int> order;               // 1 to 128 pattern numbers
};

// The Amiga period of note 0 (C-1) to 35 (B-3), finetune 0.
int Period(int note);

// The module as a file; throws std::invalid_argument if it breaks a limit
// of the format.
std::vector<uint8_t> ModuleBytes(const Module& module);

}  // namespace foliant::sample
