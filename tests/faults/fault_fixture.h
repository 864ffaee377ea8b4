// Fault runs: the reader's test issue on the virtual PC, with hooks in the
// DOS file services and the I/O ports through which a test makes a
// DataFile operation fail, removes or cuts the file between two blocks,
// presses the break key or closes the host at a chosen moment (the
// collapse effect and the loading never wait for input, so a queued
// action cannot reach them). After the end, ExpectHostRestored checks
// what every end must leave: text mode, no audio device, no DataFile and
// no heap block held.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform_interface/platform.h"
#include "reader/script.h"

namespace foliant::testing {

// The DOS services of the PC, with a hook before each call on the
// DataFile. A hook returns 0 to let the call through or an error number
// that the call then gives instead (a failing close still closes).
class HookDos : public platform::Dos {
 public:
  enum class Op { kOpen, kSeek, kRead, kClose };
  struct Call {
    Op op;
    int open_number;  // 1 for the first open of the run, 2 for the next, ...
    uint32_t offset;  // where the handle was sought to (0 before the seek)
    int read_number;  // reads on this handle so far, this one included
  };
  using Hook = std::function<int(const Call&)>;

  explicit HookDos(platform::VirtualPc& pc) : pc_(pc) {}
  Hook hook;
  int opens() const { return opens_; }

  std::string ProgramPath() override { return pc_.ProgramPath(); }
  int Open(const std::string& path, int* handle) override;
  int Seek(int handle, uint32_t offset) override;
  int Read(int handle, uint8_t* dst, uint32_t count, uint32_t* got) override;
  int Close(int handle) override;
  void WriteLine(std::string_view line) override { pc_.WriteLine(line); }
  uint8_t* GetMem(uint32_t size) override { return pc_.GetMem(size); }
  void FreeMem(uint8_t* block, uint32_t size) override { pc_.FreeMem(block, size); }
  [[noreturn]] void Exit(int code) override { pc_.Exit(code); }

 private:
  struct Handle {
    int open_number;
    uint32_t offset = 0;
    int reads = 0;
  };
  int Ask(Op op, const Handle& h) const {
    return hook ? hook(Call{op, h.open_number, h.offset, h.reads}) : 0;
  }
  platform::VirtualPc& pc_;
  int opens_ = 0;
  std::map<int, Handle> handles_;
};

// The I/O ports of the PC, with a hook after each write.
class HookPorts : public platform::IoPorts {
 public:
  explicit HookPorts(platform::VirtualPc& pc) : pc_(pc) {}
  std::function<void(uint16_t port, uint8_t value)> after_out;
  void Out(uint16_t port, uint8_t value) override {
    pc_.Out(port, value);
    if (after_out) after_out(port, value);
  }
  uint8_t In(uint16_t port) override { return pc_.In(port); }

 private:
  platform::VirtualPc& pc_;
};

// The issue of the fault runs: section 1 has a 30-line article and a short
// one, section 2 is empty; three tunes.
IssueContents FaultIssue();

// A reader run whose DOS and ports go through the hooks. The sound device
// is "detect", so the test host's audio device is open while music plays.
class FaultRun : public ReaderRun {
 public:
  explicit FaultRun(platform::PcConfig config = {}, int16_t device = -1);
  HookDos dos;
  HookPorts ports;
  Script script{*this};
  // The console's one line, or "" when there is none or more than one.
  std::string OnlyLine() const;
  // Opens of the DataFile so far (font, cursor, index and title make 4).
  int opens() const { return dos.opens(); }
};

// Queues the steps that reach a screen from the start: the menu (with the
// pointer out of the way), the contents list of section 1, its first
// article, the tune list over the menu or over the article.
enum class Screen { kMenu, kList, kArticle, kTunesOverMenu, kTunesOverArticle };
const char* ScreenName(Screen screen);
// The DataFile opens made once the screen shows.
int OpensAt(Screen screen);
void GoTo(Script& script, Screen screen);

// Text mode, no audio device, no DataFile, no heap block held.
void ExpectHostRestored(const FaultRun& run, const std::string& context);

}  // namespace foliant::testing
