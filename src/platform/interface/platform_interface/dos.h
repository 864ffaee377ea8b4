// DOS and the run time: the program's own path, files opened read-only,
// console output, the heap and the end of the program.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace foliant::platform {

// Thrown by Dos::Exit; unwinds to the front end, which restores the host
// and ends the process with `code`.
struct ProgramExit {
  int code;
};

class Dos {
 public:
  virtual ~Dos() = default;
  virtual std::string ProgramPath() = 0;
  // Each returns 0 on success or the host's error number (errno). A read
  // sets `got` to the number of bytes delivered (0 at the end of the file).
  virtual int Open(const std::string& path, int* handle) = 0;
  virtual int Seek(int handle, uint32_t offset) = 0;
  virtual int Read(int handle, uint8_t* dst, uint32_t count, uint32_t* got) = 0;
  virtual int Close(int handle) = 0;
  // Writes one line to the console (the text screen and the host's
  // terminal).
  virtual void WriteLine(std::string_view line) = 0;
  // The run time's heap: nullptr when the block cannot be had.
  virtual uint8_t* GetMem(uint32_t size) = 0;
  virtual void FreeMem(uint8_t* block, uint32_t size) = 0;
  // Ends the program with an exit code (throws ProgramExit).
  [[noreturn]] virtual void Exit(int code) = 0;
};

}  // namespace foliant::platform
