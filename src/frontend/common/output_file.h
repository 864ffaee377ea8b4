// The front ends' outputs (the trace, the WAV, shots and screenshots): each
// is written to a temporary file beside its name and put in place only when
// it is complete, so that a full disk or an error leaves nothing broken
// behind; and none replaces a file of another kind or a file the run reads.
#pragma once
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/output_rule.h"

namespace foliant::frontend {

// The rule of what an output may replace, shared with the tools.
using common::OutputKind;
using common::RefuseOutput;
using common::RunInput;

// A file written in full under a temporary name and renamed at Commit. Until
// then the name holds what it held before; a failed or abandoned file is
// removed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file. False and *error ("cannot write PATH:
  // reason") when it cannot be made.
  bool Open(const std::string& path, std::string* error);
  bool is_open() const { return file_ != nullptr; }
  std::FILE* stream() { return file_; }
  const std::string& path() const { return path_; }

  // Writes bytes; a failure is kept and reported by Commit.
  void Write(const void* bytes, size_t count);
  // Notes a failure of a write made on stream() directly.
  void CheckStream();
  // Notes a failure seen elsewhere (errno of a failed seek).
  void Fail(int error) {
    if (errno_ == 0) errno_ = error ? error : EIO;
  }
  bool failed() const { return errno_ != 0; }

  // Flushes, syncs and renames the file into place. With `replace` false an
  // existing file of that name is left alone and the commit fails. False
  // and *error with the reason of the first failure; the temporary file is
  // then removed.
  bool Commit(std::string* error, bool replace = true);
  // Removes the temporary file.
  void Abandon();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string temp_path_;
  int errno_ = 0;
};

}  // namespace foliant::frontend
