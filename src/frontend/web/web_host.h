// The web page's host: the screen goes to the page's canvas when it
// changed, keys, pointer and touch come from the page's event queue, and
// the audio device is the page's Web Audio output, topped up from here.
// Idle hands control back to the browser (the program's stack is kept by
// ASYNCIFY) until an event comes, a clock deadline passes or the audio
// needs more, so an idle page costs the browser nothing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/screen_render.h"
#include "frontend/common/shown_text_record.h"
#include "platform/host.h"

namespace foliant::issue_tool {
struct IssueText;
}

namespace foliant::frontend {

// A touch tap: the pointer moves there, then the left button goes down and
// up over the next polls, each once the program has read the mouse.
inline constexpr int kTapPatience = 100;
// The audio goes to the page in chunks of this length, each played by the
// browser's own audio thread as one buffer: no script runs per audio
// quantum, and the main thread wakes once a chunk to mix the next.
inline constexpr int kAudioChunkMs = 500;
inline constexpr int kAudioFirstChunkMs = 100;
// A chunk is mixed once less than this is queued ahead of the output, so
// that from 0.5 s to 1 s is always queued: room for a busy page (a 50 ms
// task every 250 ms) and for a slow machine.
inline constexpr int kAudioLowMs = 500;
// At most one frame a display refresh, as in the window.
inline constexpr uint64_t kRefreshUs = 16667;

class WebHost final : public platform::Host {
 public:
  // `shown`: the text the program shows, for the page's text view; it
  // outlives the host.
  explicit WebHost(const ShownTextRecord& shown);
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  uint64_t NowMicros() override;
  void Idle(platform::VirtualPc& pc, platform::IdleReason reason, uint64_t deadline_us) override;
  void ConsoleLine(std::string_view line) override;
  bool OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) override;
  void CloseAudio() override;
  bool HasAudioDevice() override;

  // Shows the last screen (the end's text screen) before the run ends.
  void PresentLast(platform::VirtualPc& pc);
  // The issue's text, for the page's view of an article page (none: the
  // page gets the shown lines alone). Kept by the caller.
  void set_issue_text(const issue_tool::IssueText* text) { issue_text_ = text; }
  const std::vector<std::string>& end_lines() const { return end_lines_; }

 private:
  enum class Fed { kNothing, kMotion, kInput };
  enum class Tap { kNone, kDown, kUp };
  Fed TakeEvents(platform::VirtualPc& pc);
  Fed Handle(platform::VirtualPc& pc, const int* event, const char* code);
  bool StepTap(platform::VirtualPc& pc);
  void Present(platform::VirtualPc& pc, bool force);
  void TopUpAudio();
  // The milliseconds until the audio queue falls below its low mark.
  double AudioWakeMs();
  void RenderAudio(platform::AudioSource* source, size_t frames);
  // The reader's clock stops while the page is hidden and goes on where it
  // stopped when it is shown again.
  void PauseClock();
  void ResumeClock();
  // Tells the page the text the screen shows when it changed.
  void TellShownText();

  const ShownTextRecord& shown_text_;
  double start_ms_ = -1;  // when the clock started (-1: not yet)
  uint64_t lag_us_ = 0;
  bool paused_ = false;   // the page is hidden: no clock, no audio, no frame
  double paused_at_ = 0;  // when the clock stopped (the page's ms)
  std::vector<uint8_t> rgb_, rgba_;
  ScreenSnapshot shown_;
  uint64_t next_present_us_ = 0;
  bool held_ = false;  // a changed screen waits for the next refresh
  uint16_t buttons_ = 0;
  Tap tap_ = Tap::kNone;
  int tap_patience_ = 0;
  int pointer_hidden_ = -1;
  uint64_t text_serial_ = 0;  // the shown text the page has
  uint64_t lit_serial_ = 0;   // the lit line the page has
  const issue_tool::IssueText* issue_text_ = nullptr;
  std::vector<std::string> end_lines_;  // console lines since graphics were last shown

  platform::AudioSource* audio_source_ = nullptr;
  platform::AudioFormat audio_format_;
  std::vector<uint8_t> audio_bytes_;
  // What was mixed and not yet played, as 16-bit samples in the device's
  // channels, from device frame kept_from_ on: a stop fades out from the
  // frame the output plays, not from the end of what was mixed.
  std::vector<int16_t> kept_;
  uint64_t kept_from_ = 0;
  uint64_t pushed_ = 0;  // frames given to the page since the device opened
};

}  // namespace foliant::frontend
