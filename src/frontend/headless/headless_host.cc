#include "frontend/headless/headless_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "frontend/common/console_text.h"
#include "frontend/common/png_file.h"
#include "frontend/common/screen_render.h"
#include "frontend/common/shown_text.h"
#include "platform/pcm.h"
#include "platform/virtual_pc.h"

namespace foliant::frontend {
namespace {

constexpr uint64_t kChunkFrames = 4096;

uint64_t FramesAt(uint64_t us, int rate) { return us * static_cast<uint64_t>(rate) / 1000000; }

using platform::FrameBytes;

bool SameFormat(const platform::AudioFormat& a, const platform::AudioFormat& b) {
  return a.rate == b.rate && a.channels == b.channels && a.bits == b.bits;
}

int16_t Add(int16_t a, int16_t b) {
  return static_cast<int16_t>(std::clamp(a + b, INT16_MIN, INT16_MAX));
}

bool ValidFormat(const platform::AudioFormat& f) {
  return f.rate > 0 && f.rate <= 192000 && (f.channels == 1 || f.channels == 2) &&
         (f.bits == 8 || f.bits == 16);
}

}  // namespace

HeadlessHost::HeadlessHost(HeadlessSettings settings, const ShownTextRecord& shown)
    : settings_(std::move(settings)), shown_text_(shown) {}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::ConsoleLine(std::string_view line) {
  console_lines_.emplace_back(line);
  if (settings_.echo_console) {
    const std::string text = ConsoleToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
}

void HeadlessHost::Idle(platform::VirtualPc& pc, platform::IdleReason reason,
                        uint64_t deadline_us) {
  if (reason == platform::IdleReason::kClock) {
    // The program waits for the retrace: the clock moves on to it, no step
    // is taken.
    if (deadline_us > now_us_) AdvanceTo(deadline_us);
    return;
  }
  if (pc.close_requested()) return;
  // A page turn, or any other screen of text, ends the speech.
  speech_.Follow(shown_text_.serial());
  switch (phase_) {
    case Phase::kKeyRelease:
      if (!pc.key_seen() && ++patience_ < kSeenPatience) return;
      Release(pc, *step_->key);
      phase_ = Phase::kNone;
      Advance(kStepMicros);
      return;
    case Phase::kClickDown:
    case Phase::kClickUp: {
      if (!pc.mouse_seen() && ++patience_ < kSeenPatience) return;
      const bool down = phase_ == Phase::kClickDown;
      buttons_.Set(pc, step_->button, down);
      phase_ = down ? Phase::kClickUp : Phase::kNone;
      patience_ = 0;
      Advance(kStepMicros);
      return;
    }
    case Phase::kWait:
      if (interrupted_.load()) {
        // A signal ends the wait where it is.
        phase_ = Phase::kNone;
        return;
      }
      if (held_key_ && next_repeat_us_ <= wait_end_us_) {
        // A held key repeats at the keyboard's typematic rate, each repeat
        // a step of its own so that the program sees every one.
        AdvanceTo(std::max(now_us_, next_repeat_us_));
        next_repeat_us_ += kTypematicPeriodUs;
        pc.PressKey(held_key_->make, KeyAscii(*held_key_, modifiers_));
        return;
      }
      AdvanceTo(wait_end_us_);
      phase_ = Phase::kNone;
      return;
    case Phase::kNone:
      break;
  }
  if (next_step_ >= settings_.steps.size()) {
    // The end of the script ends the run as a close step does.
    pc.RequestClose();
    return;
  }
  Apply(pc, settings_.steps[next_step_++]);
}

void HeadlessHost::Apply(platform::VirtualPc& pc, const Step& step) {
  step_ = &step;
  patience_ = 0;
  switch (step.kind) {
    case StepKind::kKey:
      Press(pc, *step.key);
      phase_ = Phase::kKeyRelease;
      break;
    case StepKind::kPress:
      Press(pc, *step.key);
      break;
    case StepKind::kRelease:
      Release(pc, *step.key);
      break;
    case StepKind::kCtrlBreak:
      pc.RaiseBreak();
      break;
    case StepKind::kMouse:
      pc.MovePointer(step.x, step.y);
      break;
    case StepKind::kClick:
      // A person moves to the place first and clicks there at rest.
      if (step.has_position) {
        pc.MovePointer(step.x, step.y);
        phase_ = Phase::kClickDown;
        break;
      }
      buttons_.Set(pc, step.button, true);
      phase_ = Phase::kClickUp;
      break;
    case StepKind::kDown:
      buttons_.Set(pc, step.button, true);
      break;
    case StepKind::kUp:
      buttons_.Set(pc, step.button, false);
      break;
    case StepKind::kWait:
      wait_end_us_ = now_us_ + step.ms * 1000;
      phase_ = Phase::kWait;
      return;  // the wait is its own time
    case StepKind::kShot:
      Shot(pc, step.name);
      break;
    case StepKind::kClose:
      pc.RequestClose();
      break;
  }
  Advance(kStepMicros);
}

void HeadlessHost::Press(platform::VirtualPc& pc, const PcKey& key) {
  // Host keys that still reach the program: F5 speaks, Esc ends the speech.
  if (key.make == kF5MakeCode) ToggleSpeech();
  if (key.make == kEscMakeCode) speech_.Stop();
  const uint8_t ascii = KeyAscii(key, modifiers_);
  Hold(key, true);
  if (key.make == 0x3A) modifiers_.caps_lock = !modifiers_.caps_lock;
  // As on a PC keyboard the last key pressed is the one that repeats, and
  // its release ends the repeats.
  held_key_ = &key;
  next_repeat_us_ = now_us_ + kTypematicDelayUs;
  pc.PressKey(key.make, ascii);
}

void HeadlessHost::Hold(const PcKey& key, bool down) {
  switch (key.make) {
    case 0x2A:
      lshift_ = down;
      break;
    case 0x36:
      rshift_ = down;
      break;
    case 0x1D:
      modifiers_.ctrl = down;
      break;
    case 0x38:
      modifiers_.alt = down;
      break;
    default:
      break;
  }
  modifiers_.shift = lshift_ || rshift_;
}

void HeadlessHost::Release(platform::VirtualPc& pc, const PcKey& key) {
  Hold(key, false);
  if (held_key_ && held_key_->make == key.make) held_key_ = nullptr;
  pc.ReleaseKey(key.make);
}

void HeadlessHost::Shot(platform::VirtualPc& pc, const std::string& name) {
  if (settings_.take_shot) {
    std::string error;
    if (!settings_.take_shot(name, ScreenOf(pc), &error)) errors_.push_back(error);
    return;
  }
  const std::string path = (std::filesystem::path(settings_.shots_dir) / (name + ".png")).string();
  const std::vector<uint8_t> rgb = RenderScreen(ScreenOf(pc));
  std::string error;
  if (!WritePng(path, rgb.data(), kFrameWidth, kFrameHeight, &error)) {
    std::fprintf(stderr, "foliant: %s\n", error.c_str());
    errors_.push_back(error);
  }
}

void HeadlessHost::ToggleSpeech() {
  // Nobody hears it: no speech is made at all.
  if (settings_.audio_out.empty()) return;
  PullAudio();  // the speech plays up to now, or starts now
  speech_.Toggle(ShownTextUtf8(shown_text_.lines()), shown_text_.serial(), [this] {
    // With no device open yet, the host's own opens the WAV's time line.
    if (!wav_started_) {
      StartWav(platform::AudioFormat{});
      PullAudio();
    }
    return true;
  });
}

// --- audio --------------------------------------------------------------

bool HeadlessHost::OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) {
  if (!source || !ValidFormat(format)) return false;
  if (source_) CloseAudio();
  if (!wav_started_) StartWav(format);
  PullAudio();  // silence up to now
  source_ = source;
  device_format_ = format;
  device_base_ = FramesAt(now_us_, format.rate);
  device_frames_ = 0;
  wav_base_ = wav_frames_;
  return true;
}

void HeadlessHost::CloseAudio() {
  PullAudio();
  if (source_) TakeTail();
  source_ = nullptr;
}

// The source's tail after a stop plays from now on, over the silence or
// the next opening's sound that the time line holds there.
void HeadlessHost::TakeTail() {
  const uint64_t frames = source_->TailFrames();
  if (frames == 0) return;
  const size_t device_bytes = FrameBytes(device_format_);
  std::vector<uint8_t> buffer(frames * device_bytes);
  source_->Render(buffer.data(), buffer.size());
  const uint64_t wav_frames = frames * wav_format_.rate / device_format_.rate;
  // What is left of an earlier tail stays mixed in.
  std::vector<int16_t> tail(std::max<uint64_t>(wav_frames, tail_.size() / 2 - tail_at_ / 2) * 2);
  for (uint64_t k = 0; k < wav_frames; ++k) {
    const uint64_t j = k * device_format_.rate / wav_format_.rate;
    platform::DecodeStereo(device_format_, buffer.data() + j * device_bytes, &tail[2 * k],
                           &tail[2 * k + 1]);
  }
  for (size_t i = tail_at_; i < tail_.size(); ++i) {
    tail[i - tail_at_] = Add(tail[i - tail_at_], tail_[i]);
  }
  tail_ = std::move(tail);
  tail_at_ = 0;
}

void HeadlessHost::StartWav(const platform::AudioFormat& format) {
  wav_started_ = true;
  wav_format_ = format;
  if (!settings_.audio_out.empty()) {
    std::string error;
    if (!wav_.Open(settings_.audio_out, format, &error)) {
      std::fprintf(stderr, "foliant: %s\n", error.c_str());
      errors_.push_back(error);
    }
  }
}

void HeadlessHost::AdvanceTo(uint64_t us) {
  if (us <= now_us_) return;
  now_us_ = us;
  PullAudio();
}

void HeadlessHost::WriteFrames(const uint8_t* bytes, uint64_t frames) {
  const size_t frame_bytes = FrameBytes(wav_format_);
  if (tail_at_ < tail_.size() || speech_.playing()) {
    // A tail is playing: it is added to the first frames; then the speech
    // over the lowered music.
    std::vector<uint8_t> mixed(bytes, bytes + frames * frame_bytes);
    for (uint64_t k = 0; k < frames && tail_at_ < tail_.size(); ++k, tail_at_ += 2) {
      uint8_t* p = mixed.data() + k * frame_bytes;
      int16_t left, right;
      platform::DecodeStereo(wav_format_, p, &left, &right);
      platform::EncodeStereo(wav_format_, Add(left, tail_[tail_at_]),
                             Add(right, tail_[tail_at_ + 1]), p);
    }
    speech_.MixInto(mixed.data(), frames, wav_format_);
    wav_.Write(mixed.data(), mixed.size());
  } else {
    wav_.Write(bytes, frames * frame_bytes);
  }
  wav_frames_ += frames;
}

void HeadlessHost::WriteSilence(uint64_t frames) {
  std::vector<uint8_t> chunk(kChunkFrames * FrameBytes(wav_format_));
  uint8_t* p = chunk.data();
  for (uint64_t i = 0; i < kChunkFrames; ++i, p += FrameBytes(wav_format_)) {
    platform::EncodeStereo(wav_format_, 0, 0, p);
  }
  while (frames > 0 && !interrupted_.load()) {
    const uint64_t n = std::min(frames, kChunkFrames);
    WriteFrames(chunk.data(), n);
    frames -= n;
  }
}

// Pulls the device for exactly the frames its rate gives for the time that
// passed, and keeps the WAV's time line up with the clock (silence while
// the device is closed).
void HeadlessHost::PullAudio() {
  if (!wav_started_ || interrupted_.load()) return;
  const uint64_t wav_target = FramesAt(now_us_, wav_format_.rate);
  if (!wav_.is_open() || wav_.full()) {
    // Nobody keeps the audio: the time line moves on without it. Nothing
    // else depends on the mixing (the kit's calls answer the same).
    if (source_) device_frames_ = FramesAt(now_us_, device_format_.rate) - device_base_;
    wav_frames_ = std::max(wav_frames_, wav_target);
    return;
  }
  if (!source_) {
    if (wav_target > wav_frames_) WriteSilence(wav_target - wav_frames_);
    return;
  }
  const uint64_t device_target = FramesAt(now_us_, device_format_.rate) - device_base_;
  const size_t device_bytes = FrameBytes(device_format_);
  const bool same = SameFormat(device_format_, wav_format_);
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> converted;
  while (device_frames_ < device_target && !interrupted_.load()) {
    const uint64_t first = device_frames_;
    const uint64_t n = std::min(device_target - device_frames_, kChunkFrames);
    buffer.assign(n * device_bytes, 0);
    source_->Render(buffer.data(), buffer.size());
    device_frames_ += n;
    if (same) {
      WriteFrames(buffer.data(), n);
      continue;
    }
    // Another format than the WAV's: each WAV frame takes the device frame
    // at its time.
    const uint64_t wav_end =
        device_frames_ == device_target
            ? wav_target
            : wav_base_ + device_frames_ * wav_format_.rate / device_format_.rate;
    converted.clear();
    for (uint64_t k = wav_frames_; k < wav_end; ++k) {
      const uint64_t j = (k - wav_base_) * device_format_.rate / wav_format_.rate;
      if (j >= first && j < first + n) {
        platform::DecodeStereo(device_format_, buffer.data() + (j - first) * device_bytes,
                               &last_left_, &last_right_);
      }
      const size_t at = converted.size();
      converted.resize(at + FrameBytes(wav_format_));
      platform::EncodeStereo(wav_format_, last_left_, last_right_, converted.data() + at);
    }
    if (wav_end > wav_frames_) WriteFrames(converted.data(), wav_end - wav_frames_);
  }
}

bool HeadlessHost::Finish() {
  if (source_) CloseAudio();
  if (!wav_started_ && !settings_.audio_out.empty()) {
    // No audio was ever opened: the WAV is the run's length of silence.
    StartWav(platform::AudioFormat{});
    PullAudio();
  }
  std::string error;
  if (!wav_.Finish(&error)) {
    std::fprintf(stderr, "foliant: %s\n", error.c_str());
    errors_.push_back(error);
  }
  return errors_.empty();
}

}  // namespace foliant::frontend
