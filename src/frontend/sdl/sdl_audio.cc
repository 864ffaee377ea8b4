/*
 * Plays an audio source through an SDL device that outlives single plays. Open hands the source to
 * the callback; Close takes the source's last frames into tail_ and marks the device as ending,
 * and the thread in Run closes it after a while unless another Open takes it over first. mutex_
 * guards the device's state, and SDL's device lock keeps the callback away while source_ and the
 * tail change. busy_ covers the time when a device is being closed with mutex_ released.
 */
#include "frontend/sdl/sdl_audio.h"

#include <algorithm>
#include <cstring>

#include "platform/pcm.h"

namespace foliant::frontend {
namespace {

using platform::FrameBytes;

// Multiplies before dividing to keep the fraction: 441 frames at 44100 Hz are 10000 microseconds.
std::chrono::steady_clock::duration FramesTime(size_t frames, int rate) {
  return std::chrono::microseconds(frames * 1000000 / static_cast<size_t>(std::max(rate, 1)));
}

}  // namespace

SDL_AudioDeviceID OpenSdlAudioDevice(const platform::AudioFormat& format, Uint16 frames,
                                     SDL_AudioCallback callback, void* user, Uint8* silence,
                                     std::string* why) {
  // SDL counts these calls, so each success needs one SDL_QuitSubSystem, here on failure or in
  // CloseSdlAudioDevice.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *why = SDL_GetError();
    return 0;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = format.rate;
  want.format = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = frames;
  want.callback = callback;
  want.userdata = user;
  SDL_AudioSpec have;
  // No changes allowed: SDL converts to what the device takes.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!device) {
    *why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  if (silence) *silence = have.silence;
  return device;
}

void CloseSdlAudioDevice(SDL_AudioDeviceID device) {
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The thread may run before the constructor returns, so the members Run uses must be declared
// ahead of thread_.
SdlAudio::SdlAudio() : thread_([this] { Run(); }) {}

SdlAudio::~SdlAudio() {
  Close();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that Run cannot miss it between its test and its wait. Run still
    // lets the tail play out before it ends, but skips the linger.
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// Doubles from 256 until the buffer lasts at least a twelfth of a second, up to 8192 frames: 11025
// Hz gives 1024 and 44100 Hz gives 4096.
Uint16 SdlAudio::BufferFrames(int rate) {
  Uint16 frames = 256;
  while (frames < 8192 && frames * 12 < rate) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

bool SdlAudio::device_open() {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_ != 0 || busy_;
}

bool SdlAudio::Probe() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  if (device_) return true;
  if (!OpenDevice(platform::AudioFormat{}, lock)) return false;
  // Nothing to play yet: the device waits for the next play, a while.
  ending_ = true;
  tail_out_ = std::chrono::steady_clock::now();
  close_at_ = tail_out_ + kLinger;
  SDL_PauseAudioDevice(device_, 0);
  changed_.notify_all();
  return true;
}

// The lock parameter is there to show that the caller holds mutex_. SDL opens a device paused, so
// the callback does not run yet and the fields can be set without the device lock.
bool SdlAudio::OpenDevice(const platform::AudioFormat& format, std::unique_lock<std::mutex>&) {
  std::string why;
  device_ = OpenSdlAudioDevice(format, BufferFrames(format.rate), Callback, this, &silence_, &why);
  if (!device_) return false;
  devices_opened_.fetch_add(1);
  format_ = format;
  source_ = nullptr;
  tail_.clear();
  tail_at_ = 0;
  return true;
}

bool SdlAudio::Open(const platform::AudioFormat& format, platform::AudioSource* source) {
  if (!source) return false;
  if ((format.bits != 8 && format.bits != 16) || (format.channels != 1 && format.channels != 2) ||
      format.rate <= 0)
    return false;
  // Ends the play before this one; on a device that is kept, its tail still sounds ahead of the
  // new source.
  Close();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  // SDL cannot change the format of an open device. What is left of the old tail goes with it, as
  // OpenDevice clears tail_.
  if (device_ && (format.rate != format_.rate || format.bits != format_.bits ||
                  format.channels != format_.channels)) {
    CloseDevice(lock);
  }
  if (!device_ && !OpenDevice(format, lock)) return false;
  SDL_LockAudioDevice(device_);
  source_ = source;
  SDL_UnlockAudioDevice(device_);
  // Calls off a close that is due: Run wakes, finds nothing ending and waits again.
  ending_ = false;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool SdlAudio::playing() {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_ != 0 && source_ != nullptr;
}

void SdlAudio::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!device_ || ending_) return;
  const size_t frame_bytes = FrameBytes(format_);
  SDL_LockAudioDevice(device_);
  if (source_) {
    // The tail comes out of the source now: after this the device never
    // calls the source again.
    tail_.erase(tail_.begin(), tail_.begin() + static_cast<std::ptrdiff_t>(tail_at_));
    tail_at_ = 0;
    const size_t bytes = source_->TailFrames() * frame_bytes;
    const size_t old = tail_.size();
    tail_.resize(old + bytes);
    if (bytes) source_->Render(tail_.data() + old, bytes);
  }
  source_ = nullptr;
  // Counts old and new tail together. With none left at 44100 Hz, the wait below is 2 * 4096
  // frames, about 186 ms.
  const size_t left = (tail_.size() - tail_at_) / frame_bytes;
  SDL_UnlockAudioDevice(device_);
  ending_ = true;
  // The tail is out once the device has taken it and a buffer more.
  tail_out_ = std::chrono::steady_clock::now() +
              FramesTime(left + 2 * size_t{BufferFrames(format_.rate)}, format_.rate);
  close_at_ = tail_out_ + kLinger;
  changed_.notify_all();
}

void SdlAudio::CloseDevice(std::unique_lock<std::mutex>& lock) {
  const SDL_AudioDeviceID device = device_;
  // device_ is cleared and busy_ set before the mutex is released, so others wait or see no device
  // instead of using one that is going away. Closing can block, hence the release.
  device_ = 0;
  ending_ = false;
  busy_ = true;
  lock.unlock();
  CloseSdlAudioDevice(device);
  lock.lock();
  busy_ = false;
  changed_.notify_all();
}

void SdlAudio::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (device_ && ending_) {
      const auto at = quit_ ? tail_out_ : close_at_;
      if (std::chrono::steady_clock::now() < at) {
        // A notification can end the wait early, so the loop looks at the whole state again: Open
        // may have reused the device, or quit_ may have moved the deadline.
        changed_.wait_until(lock, at);
        continue;
      }
      CloseDevice(lock);
      continue;
    }
    if (quit_) {
      if (device_) CloseDevice(lock);
      return;
    }
    changed_.wait(lock);
  }
}

// Runs on SDL's audio thread with the device lock held, and does not take mutex_, which Close
// holds while it waits for that lock.
void SdlAudio::Callback(void* user, Uint8* stream, int len) {
  auto* self = static_cast<SdlAudio*>(user);
  const auto bytes = static_cast<size_t>(len);
  size_t done = 0;
  // The tail goes first and the source fills the rest: with 1000 bytes of tail and a buffer of
  // 4096, the source renders 3096.
  if (self->tail_at_ < self->tail_.size()) {
    done = std::min(bytes, self->tail_.size() - self->tail_at_);
    std::memcpy(stream, self->tail_.data() + self->tail_at_, done);
    self->tail_at_ += done;
  }
  if (done < bytes) {
    if (self->source_) {
      self->source_->Render(stream + done, bytes - done);
      // Gets the whole buffer, including any tail at its start.
      if (self->mix_) self->mix_(stream, len, self->format_);
    } else {
      std::memset(stream + done, self->silence_, bytes - done);
    }
  }
  self->buffers_.fetch_add(1);
}

}  // namespace foliant::frontend
