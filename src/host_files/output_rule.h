// When a program may write an output over a file that is there: the one
// rule of the reader's outputs (the trace, the WAV, shots) and the tools'
// (DataFiles, pictures, palettes, MIDAS.CFG). An output replaces only an
// empty file or an earlier output of its kind; never a file the run reads,
// nor a folder, a pipe or a device. A program asks before it does any work,
// so a refusal costs nothing and changes nothing.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foliant::host_files {

// A kind of output: its name in messages ("PNG file") and whether a file
// that starts with `head` (its first kHeadBytes bytes at most) and is
// `size` bytes long is one.
struct OutputKind {
  static constexpr size_t kHeadBytes = 1084;  // a MOD's signature is at 1080
  const char* name;
  bool (*matches)(std::string_view head, uint64_t size);

  bool operator==(const OutputKind& other) const { return matches == other.matches; }

  static const OutputKind kTrace;  // its first line a trace line: {"kind":"
  static const OutputKind kWav;    // a RIFF file of form WAVE
  static const OutputKind kPng;    // the PNG signature
};

bool LooksLikeTrace(std::string_view head, uint64_t size);
bool LooksLikeWav(std::string_view head, uint64_t size);
bool LooksLikePng(std::string_view head, uint64_t size);

inline constexpr OutputKind OutputKind::kTrace{"trace", &LooksLikeTrace};
inline constexpr OutputKind OutputKind::kWav{"WAV file", &LooksLikeWav};
inline constexpr OutputKind OutputKind::kPng{"PNG file", &LooksLikePng};

// A file the run reads, with what it is for messages ("the issue").
struct RunInput {
  std::string path;
  std::string role;
};

// Why `path` must not be written as an output of `kind` ("" when it may):
// an existing file that is an input of the run, not a regular file, or a
// non-empty file of another kind. The message names the file: "refusing to
// write the PNG file to x.issue: it exists and is not a PNG file", "...: it
// is a named pipe". A link is judged by what it leads to (the output then
// replaces the link itself).
std::string RefuseOutput(const std::string& path, const OutputKind& kind,
                         const std::vector<RunInput>& inputs);

// The refusal of an output at `path` that is a folder, a pipe or a device
// (`mode` as stat gives it), for a writer that knows no kind: "refusing to
// write x: it is a folder".
std::string RefuseNotRegular(const std::string& path, mode_t mode);

}  // namespace foliant::host_files
