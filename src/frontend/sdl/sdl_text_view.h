// The window's keys for the text shown: Ctrl+C copies the page or list to
// the clipboard as UTF-8, F5 reads it aloud (F5 again, Esc or a new page
// stops it). The keys still reach the program. The speech is mixed into
// the kit's audio device, the music lowered under it; with none open it
// plays on a device of its own.
#pragma once
#include <SDL.h>

#include <string>
#include <utility>

#include "frontend/common/shown_text_record.h"
#include "frontend/common/speech.h"
#include "platform/host.h"

namespace foliant::frontend {

class SdlTextView {
 public:
  SdlTextView() = default;
  ~SdlTextView() { CloseOwnDevice(); }
  SdlTextView(const SdlTextView&) = delete;
  SdlTextView& operator=(const SdlTextView&) = delete;

  // A key went down over the text `shown`; `kit_device_open`: the kit's
  // device plays.
  void KeyDown(const SDL_Keysym& key, bool repeat, const ShownTextRecord& shown,
               bool kit_device_open);
  // At each idle: a new screen of text ends the speech; a device of its
  // own closes once the speech is over.
  void Idle(const ShownTextRecord& shown);
  // From the kit's audio callback, after the music was rendered.
  void Mix(uint8_t* stream, int len, const platform::AudioFormat& format);
  // Before the kit opens its device: the speech moves over to it.
  void CloseOwnDevice();
  // The kit closed its device (the music stopped): speech that plays goes
  // on on a device of its own.
  void KitDeviceClosed();
  // The window closes: the speech ends.
  void StopSpeech();
  // What the last key could not do, for the window's title ("" for
  // nothing): F5 without a sound device.
  std::string TakeNotice() { return std::exchange(notice_, {}); }

 private:
  void ToggleSpeech(const ShownTextRecord& shown, bool kit_device_open);
  bool OpenOwnDevice();
  static void OwnCallback(void* user, Uint8* stream, int len);

  // A buffer of the speech's own device.
  static constexpr Uint16 kOwnBufferFrames = 1024;

  SpeechSwitch speech_;       // mixed on the audio thread
  bool device_said_ = false;  // the missing device is told once on stderr
  std::string notice_;        // and in the title at each F5
  SDL_AudioDeviceID own_device_ = 0;
  platform::AudioFormat own_format_;
};

}  // namespace foliant::frontend
