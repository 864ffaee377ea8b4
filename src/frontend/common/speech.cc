#include "frontend/common/speech.h"

#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace foliant::frontend {
namespace {

// The functions of libespeak-ng that the speech needs, looked up once.
struct EspeakLibrary {
  void* handle = nullptr;
  int rate = 0;
  std::string error;
  decltype(&espeak_SetSynthCallback) set_callback = nullptr;
  decltype(&espeak_Synth) synth = nullptr;
  decltype(&espeak_Synchronize) synchronize = nullptr;

  EspeakLibrary() {
    handle = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = std::string("cannot load espeak-ng (install libespeak-ng1): ") + dlerror();
      return;
    }
    const auto init =
        reinterpret_cast<decltype(&espeak_Initialize)>(dlsym(handle, "espeak_Initialize"));
    const auto voice =
        reinterpret_cast<decltype(&espeak_SetVoiceByName)>(dlsym(handle, "espeak_SetVoiceByName"));
    set_callback = reinterpret_cast<decltype(&espeak_SetSynthCallback)>(
        dlsym(handle, "espeak_SetSynthCallback"));
    synth = reinterpret_cast<decltype(&espeak_Synth)>(dlsym(handle, "espeak_Synth"));
    synchronize =
        reinterpret_cast<decltype(&espeak_Synchronize)>(dlsym(handle, "espeak_Synchronize"));
    if (!init || !voice || !set_callback || !synth || !synchronize) {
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

int FrameBytes(const platform::AudioFormat& f) { return f.channels * (f.bits / 8); }

int16_t Sample(const platform::AudioFormat& f, const uint8_t* p, int i) {
  if (f.bits == 8) return static_cast<int16_t>((p[i] - 128) * 256);
  return static_cast<int16_t>(p[2 * i] | p[2 * i + 1] << 8);
}

void Put(const platform::AudioFormat& f, uint8_t* p, int i, int value) {
  const auto s = static_cast<int16_t>(std::clamp(value, -32768, 32767));
  if (f.bits == 8) {
    p[i] = static_cast<uint8_t>((s >> 8) + 128);
  } else {
    p[2 * i] = static_cast<uint8_t>(s & 0xFF);
    p[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
  }
}

}  // namespace

bool SynthesizeSpeech(const std::string& utf8, Speech* speech, std::string* why) {
  std::lock_guard<std::mutex> lock(LibraryMutex());
  static EspeakLibrary library;  // loaded at the first speech only
  if (library.rate <= 0) {
    *why = library.error;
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

void SpeechPlayer::Start(Speech speech) {
  speech_ = std::move(speech);
  frame_ = 0;
  base_ = 0;
  out_rate_ = 0;
  playing_ = !speech_.samples.empty() && speech_.rate > 0;
}

void SpeechPlayer::Stop() {
  playing_ = false;
  speech_ = {};
}

void SpeechPlayer::MixInto(uint8_t* bytes, size_t frames, const platform::AudioFormat& format) {
  if (!playing_ || format.rate <= 0) return;
  const int frame_bytes = FrameBytes(format);
  if (format.rate != out_rate_) {
    base_ += out_rate_ > 0 ? frame_ * uint64_t(speech_.rate) / uint64_t(out_rate_) : 0;
    frame_ = 0;
    out_rate_ = format.rate;
  }
  for (size_t k = 0; k < frames && playing_; ++k, ++frame_) {
    const uint64_t at = base_ + frame_ * uint64_t(speech_.rate) / uint64_t(format.rate);
    if (at >= speech_.samples.size()) {
      Stop();
      break;
    }
    const int voice = speech_.samples[at];
    uint8_t* p = bytes + k * frame_bytes;
    for (int c = 0; c < format.channels; ++c) {
      Put(format, p, c, Sample(format, p, c) * kDuckedMusicLevel / 256 + voice);
    }
  }
}

}  // namespace foliant::frontend
