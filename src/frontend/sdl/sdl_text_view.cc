/*
 * Copies the shown text to the clipboard and has it spoken. The speech reaches a device in one of
 * two ways: Mix adds it to the buffers of the program's device while that is open, and otherwise
 * OwnCallback feeds a device opened here. Both run on an audio thread, while keys and Idle come
 * from the host's side.
 */
#include "frontend/sdl/sdl_text_view.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "frontend/common/shown_text.h"
#include "frontend/sdl/sdl_audio.h"
#include "platform/pcm.h"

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
    speech_.Stop();
  }
}

void SdlTextView::ToggleSpeech(const ShownTextRecord& shown, bool kit_device_open) {
  // The own device is opened only when the program's is not open.
  const auto toggled = speech_.Toggle(ShownTextUtf8(shown.lines()), shown.serial(),
                                      [&] { return kit_device_open || OpenOwnDevice(); });
  if (toggled == SpeechSwitch::Toggled::kNoDevice) notice_ = "no sound device for the speech";
}

void SdlTextView::Idle(const ShownTextRecord& shown) {
  // Closing waits for the device's callback to finish, so it is done here and not from within that
  // callback.
  if (!speech_.Follow(shown.serial())) CloseOwnDevice();
}

void SdlTextView::Mix(uint8_t* stream, int len, const platform::AudioFormat& format) {
  const size_t frame_bytes = platform::FrameBytes(format);
  // Guards the division below.
  if (frame_bytes == 0) return;
  speech_.MixInto(stream, size_t(len) / frame_bytes, format);
}

void SdlTextView::KitDeviceClosed() {
  if (speech_.playing() && !OpenOwnDevice()) StopSpeech();
}

void SdlTextView::StopSpeech() {
  speech_.Stop();
  CloseOwnDevice();
}

bool SdlTextView::OpenOwnDevice() {
  if (own_device_) return true;
  std::string why;
  own_device_ = OpenSdlAudioDevice(own_format_, kOwnBufferFrames, OwnCallback, this, nullptr, &why);
  if (!own_device_) {
    // Said once only, however often F5 is pressed.
    if (!device_said_)
      std::fprintf(stderr, "foliant: no sound device for the speech: %s\n", why.c_str());
    device_said_ = true;
    return false;
  }
  SDL_PauseAudioDevice(own_device_, 0);
  return true;
}

void SdlTextView::OwnCallback(void* user, Uint8* stream, int len) {
  auto* self = static_cast<SdlTextView*>(user);
  // SDL2 leaves the buffer uninitialised, and Mix adds to what is there.
  std::fill(stream, stream + len, 0);
  self->Mix(stream, len, self->own_format_);
}

void SdlTextView::CloseOwnDevice() {
  if (!own_device_) return;
  CloseSdlAudioDevice(own_device_);
  own_device_ = 0;
}

}  // namespace foliant::frontend
