// What a front end provides to the virtual PC: a clock, a place to wait
// when the program polls and nothing changes, the console and an audio
// device.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace foliant::platform {

class VirtualPc;

enum class IdleReason {
  kInput,  // the program polls its input and nothing new has come
  kClock,  // the program waits for the retrace (3DAh) to change
};

struct AudioFormat {
  int rate = 44100;
  int channels = 2;  // 1 or 2
  int bits = 16;     // 8 (unsigned) or 16 (signed, little-endian)
};

// Fills audio buffers; called from the audio thread or by the headless
// front end as its virtual clock advances.
class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual void Render(uint8_t* out, size_t bytes) = 0;
  // Frames the source still has to give before its device may close: the
  // faded tail of music that was just stopped. 0 when it has none.
  virtual size_t TailFrames() { return 0; }
  // Whether Render gives nothing but silence until the program changes
  // something (no music plays and no tail is left): a host that mixes
  // ahead of its output waits instead of queueing that silence.
  virtual bool Quiet() { return false; }
};

class Host {
 public:
  virtual ~Host() = default;
  // Microseconds since the run started: virtual in the headless front end,
  // the wall clock in a window.
  virtual uint64_t NowMicros() = 0;
  // The program polls and nothing has changed. Present the screen if it
  // changed, then block until the next host event has been fed into `pc`
  // or, for kClock, until NowMicros() reaches `deadline_us`. May feed input
  // into `pc` (key presses, pointer moves, a close request).
  virtual void Idle(VirtualPc& pc, IdleReason reason, uint64_t deadline_us) = 0;
  // A line of console output, for the host's terminal.
  virtual void ConsoleLine(std::string_view line) = 0;
  // The audio device: false when it cannot be opened. `source` is pulled
  // until CloseAudio, which plays the source's TailFrames first and then
  // closes the device.
  virtual bool OpenAudio(const AudioFormat& format, AudioSource* source) = 0;
  virtual void CloseAudio() = 0;
  // Whether an audio device of this host can be opened at all (for the
  // kit's detection).
  virtual bool HasAudioDevice() = 0;
};

}  // namespace foliant::platform
