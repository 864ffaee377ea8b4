// The reader of one issue: owns the state of every subsystem and runs the
// program from its start-up to one of its ends, on the PC's services and
// telling a text view of the front end's what its screens show.
#pragma once
#include <memory>

#include "platform_interface/platform.h"
#include "text_view.h"

namespace foliant {

class ReaderState;

class Reader {
 public:
  // `view` is told the text each screen shows; it outlives the reader.
  Reader(platform::Platform platform, reader::TextView& view);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Runs the program. It never returns normally: every end of the program
  // (the orderly ends, a refusal, a failure, the break key, the host
  // closing) throws platform::ProgramExit with the exit code, after the
  // host's PC has been put back in text mode where the end requires it.
  [[noreturn]] void Run();
  // Run, returning the exit code that the program ended with (for tests,
  // fuzzers and benchmarks that host the reader in their own process).
  int RunToExit();

  // The subsystems' state, for tests and benchmarks.
  ReaderState& state() { return *state_; }

 private:
  std::unique_ptr<ReaderState> state_;
};

}  // namespace foliant
