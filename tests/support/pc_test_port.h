// A test's way into the virtual PC's memory: a test that lays out video
// memory writes it here, not through the read-only view the front ends use.
#pragma once
#include <cstdint>
#include <span>

#include "platform/virtual_pc.h"

namespace foliant::platform {

class VirtualPcTestPort {
 public:
  explicit VirtualPcTestPort(VirtualPc& pc) : pc_(pc) {}
  // All of video memory, 8 banks of 64 KB.
  std::span<uint8_t> video_memory() { return pc_.video_.memory(); }

 private:
  VirtualPc& pc_;
};

}  // namespace foliant::platform
