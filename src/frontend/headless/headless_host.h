// The headless front end's host: time is a virtual clock that only the run
// advances, input comes from the script one step at a time when the
// program polls and nothing new came, shots are PNG files and the audio
// device is pulled as the clock moves on (to a WAV file, or nowhere). The
// same script gives the same shots, trace and audio on every run.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/pointer_buttons.h"
#include "frontend/common/screen_render.h"
#include "frontend/common/shown_text_record.h"
#include "frontend/common/speech.h"
#include "frontend/headless/script.h"
#include "frontend/headless/wav_writer.h"
#include "platform/host.h"

namespace foliant::frontend {

inline constexpr uint64_t kStepMicros = 1000;           // each applied step
inline constexpr uint64_t kTypematicDelayUs = 500000;   // first repeat of a held key
inline constexpr uint64_t kTypematicPeriodUs = 100000;  // and the next ones

struct HeadlessSettings {
  std::vector<Step> steps;
  std::string shots_dir = ".";
  std::string audio_out;     // a WAV file; empty: the audio is not made at all
  bool echo_console = true;  // console lines to stdout
  // When set, each shot goes here (its name and the screen at that moment,
  // valid only during the call) instead of to a file in shots_dir; false,
  // with the reason, counts as a shot that could not be written.
  std::function<bool(const std::string& name, const ScreenState& screen, std::string* error)>
      take_shot;
};

class HeadlessHost final : public platform::Host {
 public:
  // `shown`: the text the program shows, for F5's speech; it outlives the
  // host.
  HeadlessHost(HeadlessSettings settings, const ShownTextRecord& shown);
  ~HeadlessHost() override;

  uint64_t NowMicros() override { return now_us_; }
  void Idle(platform::VirtualPc& pc, platform::IdleReason reason, uint64_t deadline_us) override;
  void ConsoleLine(std::string_view line) override;
  bool OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) override;
  void CloseAudio() override;
  bool HasAudioDevice() override { return true; }

  // From a signal handler: the run is to end (a break or a close follows
  // on the PC). A wait in progress ends at once and no more audio is made.
  void Interrupt() { interrupted_.store(true); }

  // After the run: completes the WAV. False (and the reasons in errors())
  // when a shot or the WAV could not be written.
  bool Finish();
  const std::vector<std::string>& errors() const { return errors_; }
  const std::vector<std::string>& console_lines() const { return console_lines_; }
  size_t steps_applied() const { return next_step_; }
  bool script_finished() const { return next_step_ >= settings_.steps.size() && !busy(); }
  // Frames of the WAV's time line so far, and its format.
  uint64_t audio_frames() const { return wav_frames_; }
  const platform::AudioFormat& audio_format() const { return wav_format_; }

 private:
  enum class Phase { kNone, kKeyRelease, kClickDown, kClickUp, kWait };
  bool busy() const { return phase_ != Phase::kNone; }
  void Apply(platform::VirtualPc& pc, const Step& step);
  void Press(platform::VirtualPc& pc, const PcKey& key);
  void Release(platform::VirtualPc& pc, const PcKey& key);
  // A modifier key goes down or up (other keys change nothing).
  void Hold(const PcKey& key, bool down);
  void AdvanceTo(uint64_t us);
  void Advance(uint64_t us) { AdvanceTo(now_us_ + us); }
  void PullAudio();
  void TakeTail();
  void StartWav(const platform::AudioFormat& format);
  void WriteFrames(const uint8_t* bytes, uint64_t frames);
  void WriteSilence(uint64_t frames);
  void Shot(platform::VirtualPc& pc, const std::string& name);
  // F5 reads the shown text aloud into the WAV, or stops the speech.
  void ToggleSpeech();

  HeadlessSettings settings_;
  const ShownTextRecord& shown_text_;
  uint64_t now_us_ = 0;
  size_t next_step_ = 0;
  std::vector<std::string> errors_;
  std::vector<std::string> console_lines_;

  // The step in progress.
  Phase phase_ = Phase::kNone;
  const Step* step_ = nullptr;
  int patience_ = 0;
  uint64_t wait_end_us_ = 0;

  // Keyboard and mouse as the script left them.
  Modifiers modifiers_;
  bool lshift_ = false, rshift_ = false;
  const PcKey* held_key_ = nullptr;  // the key that repeats
  uint64_t next_repeat_us_ = 0;
  PointerButtons buttons_;

  // The audio device and the WAV's time line (fixed by the first open).
  platform::AudioSource* source_ = nullptr;
  platform::AudioFormat device_format_;
  uint64_t device_base_ = 0;    // the device's frame count at its open
  uint64_t device_frames_ = 0;  // frames pulled since the open
  uint64_t wav_base_ = 0;       // the WAV's frame count at the device's open
  bool wav_started_ = false;
  platform::AudioFormat wav_format_;
  uint64_t wav_frames_ = 0;
  int16_t last_left_ = 0, last_right_ = 0;  // for converting between formats
  // The faded tail of a stopped source, as 16-bit stereo frames at the
  // WAV's rate, mixed into the frames written next.
  std::vector<int16_t> tail_;
  size_t tail_at_ = 0;
  WavWriter wav_;
  // Speech over the WAV's time line.
  SpeechSwitch speech_;
  std::atomic<bool> interrupted_{false};
};

}  // namespace foliant::frontend
