// Reading the shown text aloud: espeak-ng (Polish voice) makes the speech,
// and libsamplerate raises it to the device's rate; both are loaded with
// dlopen at the first use, so a run that never speaks loads none of them.
// A SpeechPlayer mixes the speech into the audio device's frames with the
// music lowered under it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

// F5's speech for a host: reads the shown text aloud and stops it again,
// into whatever audio device the host makes sure of. Its player is mixed
// on the host's audio thread, if it has one: every call takes turns.
class SpeechSwitch {
 public:
  enum class Toggled {
    kStopped,   // the speech that played stopped
    kStarted,   // the shown text is being read
    kNone,      // nothing to read, or no speech to be had (told once on stderr)
    kNoDevice,  // the speech was made, but no device plays it
  };
  // Stops the speech that plays; else reads `text`, the text shown now
  // (`serial` tells it from the next), once `open_device` has made sure a
  // device plays it (false: none can). The host's lines for the speech go
  // to stderr once: espeak-ng or libsamplerate missing.
  Toggled Toggle(const std::string& text, uint64_t serial,
                 const std::function<bool()>& open_device);
  void Stop();
  // At each idle with the serial of the text shown: another screen of
  // text ends the speech. Whether it still plays.
  bool Follow(uint64_t serial);
  bool playing();
  // As SpeechPlayer::MixInto.
  void MixInto(uint8_t* bytes, size_t frames, const platform::AudioFormat& format);

 private:
  std::mutex mutex_;
  SpeechPlayer player_;
  uint64_t serial_ = 0;  // the text the speech reads
  bool failed_ = false;  // no speech to be had: not tried again
};

}  // namespace foliant::frontend
