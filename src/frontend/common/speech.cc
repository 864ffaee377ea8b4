#include "frontend/common/speech.h"

#include <espeak-ng/speak_lib.h>
#include <samplerate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

#include "common/shared_library.h"
#include "platform/pcm.h"

namespace foliant::frontend {
namespace {

// The functions of libespeak-ng that the speech needs, looked up once.
struct EspeakLibrary {
  common::SharedLibrary library{"libespeak-ng.so.1"};
  int rate = 0;
  std::string error;
  decltype(&espeak_SetSynthCallback) set_callback = nullptr;
  decltype(&espeak_Synth) synth = nullptr;
  decltype(&espeak_Synchronize) synchronize = nullptr;

  EspeakLibrary() {
    if (!library.loaded()) {
      error = "cannot load espeak-ng (install libespeak-ng1): " + library.load_error();
      return;
    }
    decltype(&espeak_Initialize) init = nullptr;
    decltype(&espeak_SetVoiceByName) voice = nullptr;
    if (!library.Bind(init, "espeak_Initialize") || !library.Bind(voice, "espeak_SetVoiceByName") ||
        !library.Bind(set_callback, "espeak_SetSynthCallback") ||
        !library.Bind(synth, "espeak_Synth") || !library.Bind(synchronize, "espeak_Synchronize")) {
      error = "espeak-ng lacks its functions";
      return;
    }
    rate = init(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (rate <= 0) {
      error = "espeak-ng cannot start (is espeak-ng-data installed?)";
      return;
    }
    if (voice("pl") != EE_OK) {
      error = "espeak-ng has no Polish voice";
      rate = 0;
    }
  }
};

// libsamplerate, which raises the voice to the device's rate through a
// band-limited (sinc) filter: repeating or interpolating samples would
// mirror the voice above its own band, heard as a hiss. Loaded at the
// first speech, as espeak-ng is.
struct ResamplerLibrary {
  common::SharedLibrary library{"libsamplerate.so.0"};
  std::string error;
  decltype(&src_callback_new) callback_new = nullptr;
  decltype(&src_callback_read) callback_read = nullptr;
  decltype(&src_set_ratio) set_ratio = nullptr;
  decltype(&src_delete) remove = nullptr;
  decltype(&src_strerror) describe = nullptr;

  ResamplerLibrary() {
    if (!library.loaded()) {
      error = "cannot load libsamplerate (install libsamplerate0): " + library.load_error();
      return;
    }
    if (!library.Bind(callback_new, "src_callback_new") ||
        !library.Bind(callback_read, "src_callback_read") ||
        !library.Bind(set_ratio, "src_set_ratio") || !library.Bind(remove, "src_delete") ||
        !library.Bind(describe, "src_strerror"))
      error = "libsamplerate lacks its functions";
  }
};

// Loaded once, the first time any thread asks.
const ResamplerLibrary& Resampler() {
  static const ResamplerLibrary library;
  return library;
}

// The sinc filter of libsamplerate's middle quality: its stop band lies
// below what a 16-bit device can play, and raising a voice of 22,050 Hz to
// 44,100 takes under 1% of one core.
constexpr int kConverter = SRC_SINC_MEDIUM_QUALITY;

std::mutex& LibraryMutex() {
  static std::mutex mutex;
  return mutex;
}

int Collect(short* wav, int count, espeak_EVENT* events) {
  if (wav && count > 0 && events && events->user_data) {
    auto* out = static_cast<std::vector<int16_t>*>(events->user_data);
    out->insert(out->end(), wav, wav + count);
  }
  return 0;  // go on
}

}  // namespace

bool SynthesizeSpeech(const std::string& utf8, Speech* speech, std::string* why) {
  std::lock_guard<std::mutex> lock(LibraryMutex());
  static EspeakLibrary library;  // loaded at the first speech only
  if (library.rate <= 0) {
    *why = library.error;
    return false;
  }
  if (!Resampler().error.empty()) {
    *why = Resampler().error;
    return false;
  }
  speech->samples.clear();
  speech->rate = library.rate;
  library.set_callback(Collect);
  const espeak_ERROR result = library.synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                            espeakCHARS_UTF8, nullptr, &speech->samples);
  library.synchronize();
  if (result != EE_OK) {
    *why = "espeak-ng could not speak the text";
    return false;
  }
  return true;
}

// The speech being played: its samples, how many of them the resampler
// has taken, and the resampler, which asks for them as it needs them.
struct SpeechPlayer::Voice {
  Speech speech;
  size_t taken = 0;
  std::array<float, 1024> feed{};
  SRC_STATE* state = nullptr;
  int out_rate = 0;  // the device's rate the resampler last made

  ~Voice() {
    if (state) Resampler().remove(state);
  }

  // The resampler's source: the next samples as floats; none at the end.
  static long Feed(void* data, float** samples) {
    auto* voice = static_cast<Voice*>(data);
    const std::vector<int16_t>& all = voice->speech.samples;
    const size_t count = std::min(voice->feed.size(), all.size() - voice->taken);
    for (size_t i = 0; i < count; ++i) voice->feed[i] = all[voice->taken + i] / 32768.0F;
    voice->taken += count;
    *samples = voice->feed.data();
    return long(count);
  }
};

SpeechPlayer::SpeechPlayer() = default;
SpeechPlayer::~SpeechPlayer() = default;

void SpeechPlayer::Start(Speech speech) {
  voice_.reset();
  const ResamplerLibrary& resampler = Resampler();
  if (speech.samples.empty() || speech.rate <= 0 || !resampler.error.empty()) return;
  auto voice = std::make_unique<Voice>();
  voice->speech = std::move(speech);
  int error = 0;
  voice->state = resampler.callback_new(&Voice::Feed, kConverter, 1, &error, voice.get());
  if (voice->state) voice_ = std::move(voice);
}

void SpeechPlayer::Stop() { voice_.reset(); }

void SpeechPlayer::MixInto(uint8_t* bytes, size_t frames, const platform::AudioFormat& format) {
  if (!voice_ || format.rate <= 0) return;
  const ResamplerLibrary& resampler = Resampler();
  const size_t frame_bytes = platform::FrameBytes(format);
  const double ratio = double(format.rate) / voice_->speech.rate;
  // A device of another rate: the voice goes on from where it is, at once
  // at the new rate.
  if (format.rate != voice_->out_rate) {
    if (voice_->out_rate != 0) resampler.set_ratio(voice_->state, ratio);
    voice_->out_rate = format.rate;
  }
  std::array<float, 512> chunk;
  size_t k = 0;
  while (k < frames) {
    const long wanted = long(std::min(chunk.size(), frames - k));
    const long made = resampler.callback_read(voice_->state, ratio, wanted, chunk.data());
    for (long j = 0; j < made; ++j, ++k) {
      const auto voice = int(std::lrint(chunk[size_t(j)] * 32768.0F));
      uint8_t* p = bytes + k * frame_bytes;
      for (size_t c = 0; c < size_t(format.channels); ++c) {
        platform::EncodeSample(
            format, p, c, platform::DecodeSample(format, p, c) * kDuckedMusicLevel / 256 + voice);
      }
    }
    // Fewer than asked: the voice has ended (or the resampler failed).
    if (made < wanted) {
      Stop();
      break;
    }
  }
}

SpeechSwitch::Toggled SpeechSwitch::Toggle(const std::string& text, uint64_t serial,
                                           const std::function<bool()>& open_device) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (player_.playing()) {
      player_.Stop();
      return Toggled::kStopped;
    }
  }
  if (failed_ || text.empty()) return Toggled::kNone;
  Speech speech;
  std::string why;
  if (!SynthesizeSpeech(text, &speech, &why)) {
    std::fprintf(stderr, "foliant: no speech: %s\n", why.c_str());
    failed_ = true;
    return Toggled::kNone;
  }
  // The device opens outside the lock: its thread may mix at once.
  if (!open_device()) return Toggled::kNoDevice;
  std::lock_guard<std::mutex> lock(mutex_);
  player_.Start(std::move(speech));
  serial_ = serial;
  return Toggled::kStarted;
}

void SpeechSwitch::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  player_.Stop();
}

bool SpeechSwitch::Follow(uint64_t serial) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (player_.playing() && serial != serial_) player_.Stop();
  return player_.playing();
}

bool SpeechSwitch::playing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return player_.playing();
}

void SpeechSwitch::MixInto(uint8_t* bytes, size_t frames, const platform::AudioFormat& format) {
  std::lock_guard<std::mutex> lock(mutex_);
  player_.MixInto(bytes, frames, format);
}

}  // namespace foliant::frontend
