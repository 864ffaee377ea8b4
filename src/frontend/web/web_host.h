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

#include "frontend/common/live_host.h"
#include "frontend/common/screen_render.h"
#include "frontend/common/shown_text_record.h"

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
class WebHost final : public LiveHost {
 public:
  // `shown`: the text the program shows, for the page's text view; it
  // outlives the host.
  explicit WebHost(const ShownTextRecord& shown);
  ~WebHost() override;

  bool OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) override;
  void CloseAudio() override;
  bool HasAudioDevice() override;

  // Shows the last screen (the end's text screen) before the run ends.
  void PresentLast(platform::VirtualPc& pc);
  // The issue's text, for the page's view of an article page (none: the
  // page gets the shown lines alone). Kept by the caller.
  void set_issue_text(const issue_tool::IssueText* text) { issue_text_ = text; }

 private:
  enum class Tap { kNone, kDown, kUp };
  // The idle: the audio and the shown text first; a tap's steps before
  // the page's events; the wait (bounded by the audio,
  // a tap and a hidden page) and the events.
  void BeforeIdle(platform::VirtualPc& pc, platform::IdleReason reason) override;
  bool FeedOwnInput(platform::VirtualPc& pc, platform::IdleReason reason) override;
  bool StepTap(platform::VirtualPc& pc);
  void LimitWait(platform::IdleReason reason, uint64_t now_us, Wait* wait) override;
  void WaitForEvents(int64_t timeout_us) override;
  Fed TakeEvent(platform::VirtualPc& pc) override;
  Fed Handle(platform::VirtualPc& pc, const int* event, const char* code);

  // The canvas, the page's pointer and its console.
  void Show(const platform::VirtualPc& pc, bool changed) override;
  void HidePointer(bool hide) override;
  void Say(const std::string& line) override;

  void TopUpAudio();
  // The milliseconds until the audio queue falls below its low mark.
  double AudioWakeMs();
  void RenderAudio(platform::AudioSource* source, size_t frames);
  // Tells the page the text the screen shows when it changed.
  void TellShownText();

  const ShownTextRecord& shown_text_;
  std::vector<uint8_t> rgb_, rgba_;
  Tap tap_ = Tap::kNone;
  int tap_patience_ = 0;
  uint64_t text_serial_ = 0;  // the shown text the page has
  uint64_t lit_serial_ = 0;   // the lit line the page has
  const issue_tool::IssueText* issue_text_ = nullptr;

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
