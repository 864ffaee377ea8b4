// Reading the shown text aloud: espeak-ng (Polish voice) makes the speech,
// and libsamplerate raises it to the device's rate; both are loaded with
// dlopen at the first use, so a run that never speaks loads none of them.
// A SpeechPlayer mixes the speech into the audio device's frames with the
// music lowered under it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"

namespace foliant::frontend {

// Mono 16-bit speech at `rate` frames a second.
struct Speech {
  std::vector<int16_t> samples;
  int rate = 0;
};

// Speaks `utf8` with espeak-ng's Polish voice into `speech`. False with
// `why` when espeak-ng, its voice or libsamplerate cannot be loaded. Safe from any thread
// (the library is process-wide; calls take turns).
bool SynthesizeSpeech(const std::string& utf8, Speech* speech, std::string* why);

// The host keys of the speech (set-1 make codes): F5 starts and stops it,
// Esc stops it; both still reach the program.
inline constexpr uint8_t kF5MakeCode = 0x3F;
inline constexpr uint8_t kEscMakeCode = 0x01;

// The music's level while speech plays, of 256.
inline constexpr int kDuckedMusicLevel = 64;

class SpeechPlayer {
 public:
  SpeechPlayer();
  ~SpeechPlayer();
  // Plays `speech` from its start (made by SynthesizeSpeech, so that the
  // resampler is loaded; otherwise nothing plays).
  void Start(Speech speech);
  void Stop();
  bool playing() const { return voice_ != nullptr; }
  // Adds the speech to `frames` frames of `format` in `bytes` (the music),
  // the music lowered while it plays, resampled from the voice's rate to
  // the device's through a band-limited filter; ends by itself after its
  // last sample. Nothing changes when it does not play.
  void MixInto(uint8_t* bytes, size_t frames, const platform::AudioFormat& format);

 private:
  struct Voice;
  std::unique_ptr<Voice> voice_;
};

}  // namespace foliant::frontend
