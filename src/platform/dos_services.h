// DOS and the run time: the program's path, files opened read-only, the
// console on the text screen, the heap and the end of the program.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_bus.h"
#include "platform/trace.h"
#include "platform/video_card.h"

namespace foliant::platform {

class DosServices {
 public:
  DosServices(const PcConfig& config, Host& host, Trace& trace, PcBus& bus, VideoCard& video)
      : config_(config), host_(host), trace_(trace), bus_(bus), video_(video) {}
  ~DosServices();
  DosServices(const DosServices&) = delete;
  DosServices& operator=(const DosServices&) = delete;

  std::string ProgramPath();
  int Open(const std::string& path, int* handle);
  int Seek(int handle, uint32_t offset);
  int Read(int handle, uint8_t* dst, uint32_t count, uint32_t* got);
  int Close(int handle);
  void WriteLine(std::string_view line);
  uint8_t* GetMem(uint32_t size);
  void FreeMem(uint8_t* block, uint32_t size);
  [[noreturn]] void Exit(int code);

  uint64_t heap_in_use() const { return heap_in_use_; }
  int open_files() const { return static_cast<int>(files_.size()); }

 private:
  const PcConfig& config_;
  Host& host_;
  Trace& trace_;
  PcBus& bus_;
  VideoCard& video_;

  // A host file by its descriptor, or a file held in memory with its own
  // position.
  struct OpenFile {
    int fd = -1;
    std::string path;
    const std::vector<uint8_t>* memory = nullptr;
    uint32_t position = 0;
  };
  std::map<int, OpenFile> files_;
  struct HeapBlock {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size;
  };
  std::map<const uint8_t*, HeapBlock> heap_;
  uint64_t heap_in_use_ = 0;
};

}  // namespace foliant::platform
