// The window's audio device. Open starts a source playing; Close returns
// at once: the source's faded tail is taken out of it there and then, the
// device plays it, and a thread of this object closes the device a little
// later, unless a play of the same format comes first and takes the open
// device over (a tune change never waits for a device to close). Once the
// last device is closed the audio subsystem goes too, so an idle window
// with the music stopped wakes no thread at all.
#pragma once
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host.h"

namespace foliant::frontend {

// Opens the default audio output for `format` (SDL converts to what the
// device takes), pulling `callback` with `user` a buffer of `frames`
// frames at a time; SDL's audio subsystem starts with it. The device
// starts paused. 0, with the reason in `why`, when none opens (and the
// subsystem stops again); `silence`, when given, gets the device's byte
// of silence.
SDL_AudioDeviceID OpenSdlAudioDevice(const platform::AudioFormat& format, Uint16 frames,
                                     SDL_AudioCallback callback, void* user, Uint8* silence,
                                     std::string* why);
// Closes a device that OpenSdlAudioDevice opened, and the subsystem with
// it: some of SDL's drivers keep a thread that polls for new devices,
// which an idle window must not.
void CloseSdlAudioDevice(SDL_AudioDeviceID device);

class SdlAudio {
 public:
  // How long a device with nothing to play stays open for the next play.
  static constexpr std::chrono::milliseconds kLinger{400};

  SdlAudio();
  // Plays out a tail still playing, then closes the device.
  ~SdlAudio();
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Whether a device opens at all: the device opened to find out stays
  // open (silent) for the play that usually follows.
  bool Probe();
  // `source` is pulled until Close (or the destructor), which takes its
  // tail: it must live until then.
  bool Open(const platform::AudioFormat& format, platform::AudioSource* source);
  void Close();
  // Whether a source plays now (not its tail, not a lingering device).
  bool playing();
  // Called on the device's thread after the source has filled a buffer,
  // to mix more into it (the window's speech). Set it before the first Open.
  using Mix = std::function<void(uint8_t* stream, int len, const platform::AudioFormat& format)>;
  void set_mix(Mix mix) { mix_ = std::move(mix); }

  // Device frames of one buffer for a rate: about 90 ms.
  static Uint16 BufferFrames(int rate);
  // Buffers the devices have pulled so far.
  uint64_t buffers() const { return buffers_.load(); }
  // Whether a device is open now, and how many were opened so far (for
  // tests and measurements).
  bool device_open();
  int devices_opened() const { return devices_opened_.load(); }

 private:
  static void Callback(void* user, Uint8* stream, int len);
  bool OpenDevice(const platform::AudioFormat& format, std::unique_lock<std::mutex>& lock);
  void CloseDevice(std::unique_lock<std::mutex>& lock);
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  // Under mutex_.
  bool quit_ = false;
  bool busy_ = false;  // the thread is closing a device
  SDL_AudioDeviceID device_ = 0;
  platform::AudioFormat format_;
  bool ending_ = false;  // open with nothing of a player's to play
  std::chrono::steady_clock::time_point tail_out_, close_at_;

  // Read by the device's callback; written with the device locked.
  platform::AudioSource* source_ = nullptr;
  std::vector<uint8_t> tail_;
  size_t tail_at_ = 0;
  uint8_t silence_ = 0;
  Mix mix_;
  std::atomic<uint64_t> buffers_{0};
  std::atomic<int> devices_opened_{0};

  std::thread thread_;
};

}  // namespace foliant::frontend
