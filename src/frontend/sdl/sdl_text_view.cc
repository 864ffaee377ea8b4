#include "frontend/sdl/sdl_text_view.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "frontend/common/shown_text.h"

namespace foliant::frontend {

void SdlTextView::KeyDown(const SDL_Keysym& key, bool repeat, const ShownTextRecord& shown,
                          bool kit_device_open) {
  if (repeat) return;
  if (key.scancode == SDL_SCANCODE_C && (key.mod & KMOD_CTRL) && !(key.mod & KMOD_ALT)) {
    const std::string text = ShownTextUtf8(shown.lines());
    if (!text.empty() && SDL_SetClipboardText(text.c_str()) != 0) {
      std::fprintf(stderr, "foliant: cannot copy to the clipboard: %s\n", SDL_GetError());
    }
  } else if (key.scancode == SDL_SCANCODE_F5) {
    ToggleSpeech(shown, kit_device_open);
  } else if (key.scancode == SDL_SCANCODE_ESCAPE) {
    std::lock_guard<std::mutex> lock(mutex_);
    player_.Stop();
  }
}

void SdlTextView::ToggleSpeech(const ShownTextRecord& shown, bool kit_device_open) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (player_.playing()) {
      player_.Stop();
      return;
    }
  }
  if (failed_) return;
  const std::string text = ShownTextUtf8(shown.lines());
  if (text.empty()) return;
  Speech speech;
  std::string why;
  if (!SynthesizeSpeech(text, &speech, &why)) {
    std::fprintf(stderr, "foliant: no speech: %s\n", why.c_str());
    failed_ = true;
    return;
  }
  if (!kit_device_open && !OpenOwnDevice()) {
    notice_ = "no sound device for the speech";
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  player_.Start(std::move(speech));
  serial_ = shown.serial();
}

void SdlTextView::Idle(const ShownTextRecord& shown) {
  bool playing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (player_.playing() && shown.serial() != serial_) player_.Stop();
    playing = player_.playing();
  }
  if (!playing) CloseOwnDevice();
}

void SdlTextView::Mix(uint8_t* stream, int len, const platform::AudioFormat& format) {
  const int frame_bytes = format.channels * (format.bits / 8);
  if (frame_bytes <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  player_.MixInto(stream, size_t(len / frame_bytes), format);
}

void SdlTextView::KitDeviceClosed() {
  bool playing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    playing = player_.playing();
  }
  if (playing && !OpenOwnDevice()) StopSpeech();
}

void SdlTextView::StopSpeech() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    player_.Stop();
  }
  CloseOwnDevice();
}

bool SdlTextView::OpenOwnDevice() {
  if (own_device_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (!device_said_)
      std::fprintf(stderr, "foliant: no sound device for the speech: %s\n", SDL_GetError());
    device_said_ = true;
    return false;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = own_format_.rate;
  want.format = AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(own_format_.channels);
  want.samples = 1024;
  want.callback = OwnCallback;
  want.userdata = this;
  SDL_AudioSpec have;
  own_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!own_device_) {
    if (!device_said_)
      std::fprintf(stderr, "foliant: no sound device for the speech: %s\n", SDL_GetError());
    device_said_ = true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(own_device_, 0);
  return true;
}

void SdlTextView::OwnCallback(void* user, Uint8* stream, int len) {
  auto* self = static_cast<SdlTextView*>(user);
  std::fill(stream, stream + len, 0);
  self->Mix(stream, len, self->own_format_);
}

void SdlTextView::CloseOwnDevice() {
  if (!own_device_) return;
  SDL_CloseAudioDevice(own_device_);
  own_device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace foliant::frontend
