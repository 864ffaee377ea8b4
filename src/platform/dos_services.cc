#include "platform/dos_services.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "host_files/input_file.h"
#include "platform/dos_folder.h"
#include "platform_interface/dos.h"

namespace foliant::platform {

namespace {

// DOS gives a program 20 handles, the first five taken by the standard
// devices.
constexpr int kFirstHandle = 5;
constexpr int kHandleCount = 20;

}  // namespace

DosServices::~DosServices() {
  for (auto& [handle, file] : files_)
    if (file.fd >= 0) ::close(file.fd);
}

std::string DosServices::ProgramPath() { return config_.program_path; }

int DosServices::Open(const std::string& path, int* handle) {
  *handle = -1;
  int error = 0;
  int free_handle = kFirstHandle;
  while (files_.count(free_handle) > 0) ++free_handle;
  if (free_handle >= kHandleCount) {
    error = EMFILE;
  } else if (const DosFile found =
                 FindDosFile(config_.current_directory, config_.memory_folder.get(), path);
             found.memory != nullptr) {
    files_[free_handle] = OpenFile{-1, path, &found.memory->bytes, 0};
    *handle = free_handle;
  } else {
    // DOS opens no folders or devices as files here: a FIFO would block
    // the open for good and a device would read without end.
    const host_files::OpenedFile opened = host_files::OpenRegularFile(found.path);
    if (opened.fd < 0) {
      error = opened.error;
    } else {
      files_[free_handle] = OpenFile{opened.fd, path, nullptr, 0};
      *handle = free_handle;
    }
  }
  trace_.Add("open", {*handle, error}, path);
  return error;
}

int DosServices::Seek(int handle, uint32_t offset) {
  int error = 0;
  auto it = files_.find(handle);
  if (it == files_.end()) {
    error = EBADF;
  } else if (it->second.memory != nullptr) {
    it->second.position = offset;  // past the end as on the host: reads then find nothing
  } else if (::lseek(it->second.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    error = errno;
  }
  trace_.Add("seek", {handle, offset, error});
  return error;
}

int DosServices::Read(int handle, uint8_t* dst, uint32_t count, uint32_t* got) {
  *got = 0;
  // A close of the host is seen between reads too, not only at an input
  // read, so no read of a long file outlasts it.
  bus_.ThrowIfCloseRequested();
  int error = 0;
  auto it = files_.find(handle);
  if (it == files_.end()) {
    error = EBADF;
  } else if (OpenFile& file = it->second; file.memory != nullptr) {
    const uint32_t size = static_cast<uint32_t>(file.memory->size());
    const uint32_t left = file.position < size ? size - file.position : 0;
    *got = std::min(count, left);
    std::copy_n(file.memory->data() + file.position, *got, dst);
    file.position += *got;
  } else {
    while (*got < count) {
      const ssize_t n = ::read(it->second.fd, dst + *got, count - *got);
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      if (n == 0) break;  // end of the file
      *got += static_cast<uint32_t>(n);
    }
  }
  trace_.Add("read", {handle, count, *got, error});
  return error;
}

int DosServices::Close(int handle) {
  int error = 0;
  auto it = files_.find(handle);
  if (it == files_.end()) {
    error = EBADF;
  } else {
    if (it->second.fd >= 0 && ::close(it->second.fd) != 0) error = errno;
    files_.erase(it);
  }
  trace_.Add("close", {handle, error});
  return error;
}

void DosServices::WriteLine(std::string_view line) {
  trace_.Add("console", {}, line);
  for (char c : line) video_.PutConsoleChar(static_cast<uint8_t>(c));
  video_.PutConsoleChar('\r');
  video_.PutConsoleChar('\n');
  host_.ConsoleLine(line);
}

uint8_t* DosServices::GetMem(uint32_t size) {
  if (heap_in_use_ + size > config_.heap_bytes) {
    trace_.Add("heap_get", {size, 0});
    return nullptr;
  }
  // Zeroed, so that a run does not depend on what the host's allocator
  // left in the block.
  auto bytes = std::make_unique<uint8_t[]>(std::max<uint32_t>(size, 1));
  uint8_t* block = bytes.get();
  heap_[block] = HeapBlock{std::move(bytes), size};
  heap_in_use_ += size;
  trace_.Add("heap_get", {size, 1});
  return block;
}

void DosServices::FreeMem(uint8_t* block, uint32_t size) {
  trace_.Add("heap_free", {size});
  if (block == nullptr) return;
  auto it = heap_.find(block);
  // The run time's "invalid pointer operation": a fault of the program,
  // never of its input.
  if (it == heap_.end()) throw std::invalid_argument("FreeMem: not a block of this heap");
  if (it->second.size != size) throw std::invalid_argument("FreeMem: size differs from GetMem");
  heap_in_use_ -= size;
  heap_.erase(it);
}

void DosServices::Exit(int code) {
  trace_.Add("exit", {code});
  throw ProgramExit{code};
}

}  // namespace foliant::platform
