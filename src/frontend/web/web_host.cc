#include "frontend/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>

#include "frontend/common/console_text.h"
#include "frontend/common/shown_text.h"
#include "frontend/web/web_keys.h"
#include "issue_text.h"
#include "platform/audio_fade.h"
#include "platform/pcm.h"
#include "platform/virtual_pc.h"

// The page's side (page/foliant-page.js) keeps the event queue, the canvas
// and the audio output; these are its doors.
// clang-format off
EM_JS(int, foliant_take_event, (int* event, char* code, int code_size), {
  var e = Module.foliant.takeEvent();
  if (!e) return 0;
  HEAP32[event >> 2] = e.type;
  HEAP32[(event >> 2) + 1] = e.a | 0;
  HEAP32[(event >> 2) + 2] = e.b | 0;
  HEAP32[(event >> 2) + 3] = e.c | 0;
  HEAP32[(event >> 2) + 4] = 0;
  stringToUTF8(e.code || "", code, code_size);
  return 1;
});
// Resolves when an event is queued or after `timeout_ms` (never when < 0).
EM_ASYNC_JS(void, foliant_wait, (double timeout_ms), {
  await Module.foliant.wait(timeout_ms);
});
EM_JS(void, foliant_present, (const uint8_t* rgba, int size), {
  Module.foliant.present(HEAPU8.subarray(rgba, rgba + size));
});
EM_JS(void, foliant_pointer_hidden, (int hidden), {
  Module.foliant.pointerHidden(hidden);
});
EM_JS(void, foliant_console_line, (const char* utf8), {
  Module.foliant.consoleLine(UTF8ToString(utf8));
});
// The text the screen shows, as UTF-8, for the page's Ctrl+C.
EM_JS(void, foliant_shown_text, (const char* utf8), {
  Module.foliant.shownText(UTF8ToString(utf8));
});
// What the screen shows, for the page's screen-reader view: where it
// stands, the lit line, and the lines ("\n" between them); on an article
// page its entry's title and page count too.
EM_JS(void, foliant_shown_view, (int section, int entry, int page, int lit, int pages,
                                 const char* title, const char* lines), {
  Module.foliant.shownView({section: section, entry: entry, page: page, lit: lit, pages: pages,
                            title: UTF8ToString(title), lines: UTF8ToString(lines)});
});
EM_JS(int, foliant_audio_open, (int rate, int channels), {
  return Module.foliant.audio.open(rate, channels);
});
EM_JS(void, foliant_audio_close, (), {
  Module.foliant.audio.close();
});
EM_JS(int, foliant_audio_available, (), {
  return Module.foliant.audio.available();
});
// Frames queued ahead of what the output has played.
EM_JS(int, foliant_audio_queued, (), {
  return Module.foliant.audio.queued();
});
// `frames` frames of 16-bit samples in the device's channels, played after
// the ones before.
EM_JS(void, foliant_audio_push, (const int16_t* samples, int frames), {
  Module.foliant.audio.push(HEAP16.subarray(samples >> 1, (samples >> 1) + frames *
                                            Module.foliant.audio.channels()), frames);
});
// The device frame a stop can still cut the sound at, shortly after the
// one playing now (-1: nothing has been pushed).
EM_JS(int, foliant_audio_cut_frame, (), {
  return Module.foliant.audio.cutFrame();
});
// Plays `frames` frames from device frame `at` on, in place of what was
// pushed from there.
EM_JS(void, foliant_audio_replace, (int at, const int16_t* samples, int frames), {
  Module.foliant.audio.replace(at, HEAP16.subarray(samples >> 1, (samples >> 1) + frames *
                                                   Module.foliant.audio.channels()), frames);
});
// clang-format on

namespace foliant::frontend {
namespace {

enum EventType {
  kKeyDown = 1,
  kKeyUp = 2,
  kPointerMove = 3,
  kButtonDown = 4,
  kButtonUp = 5,
  kTap = 6,
  kBreak = 7,
  kClose = 8,
  kRedraw = 9,
  kHidden = 10,
  kShown = 11,
};
enum ModifierBits { kShift = 1, kCtrl = 2, kAlt = 4, kCapsLock = 8 };

int ClampX(int x) { return std::clamp(x, 0, kFrameWidth - 1); }
int ClampY(int y) { return std::clamp(y, 0, kFrameHeight - 1); }

uint16_t ButtonBit(int button) {
  switch (button) {
    case 0:
      return platform::kMouseLeft;
    case 1:
      return platform::kMouseMiddle;
    case 2:
      return platform::kMouseRight;
    default:
      return 0;
  }
}

// The page's clock, in microseconds.
uint64_t PageMicros() { return static_cast<uint64_t>(emscripten_get_now() * 1000.0); }

}  // namespace

// At most one frame a display refresh, as in the window.
WebHost::WebHost(const ShownTextRecord& shown)
    : LiveHost(PageMicros, FramePacer::kDefaultRefreshUs),
      shown_text_(shown),
      rgb_(kFrameBytes),
      rgba_(kFrameWidth * kFrameHeight * 4, 255) {}

WebHost::~WebHost() { CloseAudio(); }

void WebHost::Say(const std::string& line) { foliant_console_line(line.c_str()); }

void WebHost::BeforeIdle(platform::VirtualPc&, platform::IdleReason) {
  // The audio first: a tune that just began must be in place right after
  // the stopped one's tail.
  TopUpAudio();
  TellShownText();
}

bool WebHost::FeedOwnInput(platform::VirtualPc& pc, platform::IdleReason reason) {
  if (reason != platform::IdleReason::kInput) return false;
  return StepTap(pc);
}

void WebHost::LimitWait(platform::IdleReason reason, uint64_t, Wait* wait) {
  if (audio_source_ && !audio_source_->Quiet()) {
    const auto wake = static_cast<int64_t>(AudioWakeMs() * 1000.0);
    wait->timeout_us = wait->timeout_us < 0 ? wake : std::min(wait->timeout_us, wake);
  }
  // Hidden, the page waits for nothing but being shown again.
  if (clock().paused()) {
    wait->timeout_us = -1;
    return;
  }
  // A tap in progress goes on at the program's next poll.
  if (reason == platform::IdleReason::kInput && tap_ != Tap::kNone) {
    wait->timeout_us = 0;
    wait->then_return = true;
  }
}

void WebHost::WaitForEvents(int64_t timeout_us) {
  foliant_wait(timeout_us < 0 ? -1.0 : static_cast<double>(timeout_us) / 1000.0);
  TopUpAudio();
}

void WebHost::TellShownText() {
  if (shown_text_.serial() == text_serial_ && shown_text_.lit_serial() == lit_serial_) return;
  const std::string text = ShownTextUtf8(shown_text_.lines());
  if (shown_text_.serial() != text_serial_) foliant_shown_text(text.c_str());
  text_serial_ = shown_text_.serial();
  lit_serial_ = shown_text_.lit_serial();
  const reader::TextPlace place = shown_text_.place();
  // An article page as the issue's text gives it, picture markers shown.
  const issue_tool::TextEntry* entry = nullptr;
  if (issue_text_ && place.section >= 1 && place.section <= issue_tool::kSectionCount &&
      place.entry >= 1 && place.page >= 1) {
    const auto& entries = issue_text_->sections[place.section - 1];
    if (place.entry <= entries.size() && place.page <= entries[place.entry - 1].pages.size())
      entry = &entries[place.entry - 1];
  }
  if (!entry) {
    foliant_shown_view(place.section, place.entry, place.page, shown_text_.lit(), 0, "",
                       text.c_str());
    return;
  }
  std::string lines;
  const issue_tool::Page& shown = entry->pages[place.page - 1];
  for (size_t l = 0; l < shown.size(); ++l) {
    if (l > 0) lines += '\n';
    lines += issue_tool::LineText(shown[l], true);
  }
  foliant_shown_view(place.section, place.entry, place.page, shown_text_.lit(),
                     static_cast<int>(entry->pages.size()),
                     issue_tool::TitleText(entry->title).c_str(), lines.c_str());
}

bool WebHost::StepTap(platform::VirtualPc& pc) {
  switch (tap_) {
    case Tap::kNone:
      return false;
    case Tap::kDown:
      if (!pc.mouse_seen() && ++tap_patience_ < kTapPatience) return false;
      buttons().Set(pc, platform::kMouseLeft, true);
      tap_ = Tap::kUp;
      tap_patience_ = 0;
      return true;
    case Tap::kUp:
      if (!pc.mouse_seen() && ++tap_patience_ < kTapPatience) return false;
      buttons().Set(pc, platform::kMouseLeft, false);
      tap_ = Tap::kNone;
      return true;
  }
  return false;
}

LiveHost::Fed WebHost::TakeEvent(platform::VirtualPc& pc) {
  int event[5];
  char code[32];
  if (!foliant_take_event(event, code, sizeof code)) return Fed::kNone;
  return Handle(pc, event, code);
}

WebHost::Fed WebHost::Handle(platform::VirtualPc& pc, const int* e, const char* code) {
  switch (e[0]) {
    case kKeyDown:
    case kKeyUp: {
      const PcKey* key = PcKeyOfCode(code);
      if (!key) return Fed::kNothing;
      if (e[0] == kKeyUp) {
        pc.ReleaseKey(key->make);
        return Fed::kInput;
      }
      Modifiers m;
      m.shift = (e[1] & kShift) != 0;
      m.ctrl = (e[1] & kCtrl) != 0;
      m.alt = (e[1] & kAlt) != 0;
      m.caps_lock = (e[1] & kCapsLock) != 0;
      // A repeat of the page's keyboard is a typematic repeat.
      pc.PressKey(key->make, KeyAscii(*key, m));
      return Fed::kInput;
    }
    case kPointerMove:
      pc.MovePointer(ClampX(e[1]), ClampY(e[2]));
      return Fed::kMotion;
    case kButtonDown:
    case kButtonUp: {
      const uint16_t bit = ButtonBit(e[3]);
      if (!bit) return Fed::kNothing;
      pc.MovePointer(ClampX(e[1]), ClampY(e[2]));
      buttons().Set(pc, bit, e[0] == kButtonDown);
      return Fed::kInput;
    }
    case kTap:
      // As a person does: the pointer goes there, the button follows once
      // the program has seen it there.
      pc.MovePointer(ClampX(e[1]), ClampY(e[2]));
      tap_ = Tap::kDown;
      tap_patience_ = 0;
      return Fed::kInput;
    case kBreak:
      pc.RaiseBreak();
      return Fed::kInput;
    case kClose:
      pc.RequestClose();
      return Fed::kInput;
    case kRedraw:
      Present(pc, true);
      return Fed::kNothing;
    case kHidden:
      // The reader's clock stops while the page is hidden and goes on
      // where it stopped when it is shown again.
      clock().Pause();
      return Fed::kNothing;
    case kShown:
      clock().Resume();
      return Fed::kNothing;
    default:
      return Fed::kNothing;
  }
}

void WebHost::HidePointer(bool hide) { foliant_pointer_hidden(hide ? 1 : 0); }

void WebHost::Show(const platform::VirtualPc& pc, bool changed) {
  // rgba_ holds what the canvas shows.
  if (changed) {
    RenderScreen(ScreenOf(pc), rgb_.data());
    for (size_t i = 0, j = 0; i < rgb_.size(); i += 3, j += 4) {
      rgba_[j] = rgb_[i];
      rgba_[j + 1] = rgb_[i + 1];
      rgba_[j + 2] = rgb_[i + 2];
    }
  }
  foliant_present(rgba_.data(), static_cast<int>(rgba_.size()));
}

void WebHost::PresentLast(platform::VirtualPc& pc) { Present(pc, true); }

// --- audio ------------------------------------------------------------------

bool WebHost::HasAudioDevice() { return foliant_audio_available() != 0; }

bool WebHost::OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) {
  CloseAudio();
  if (!source) return false;
  if ((format.bits != 8 && format.bits != 16) || (format.channels != 1 && format.channels != 2))
    return false;
  if (!foliant_audio_open(format.rate, format.channels)) return false;
  audio_source_ = source;
  audio_format_ = format;
  kept_.clear();
  kept_from_ = 0;
  pushed_ = 0;
  // Nothing is mixed yet: the music starts with the program's play, and
  // the first chunk is mixed at its next wait.
  return true;
}

// The device closes after what was mixed up to the stop and the stopped
// music's faded tail. The page plays ahead of the output by up to a second,
// so a stop cuts the queue shortly after the frame playing now and fades
// out from there, as the kit would have had it stopped then; with less
// queued than a tail, all of it plays and then the kit's own tail.
void WebHost::CloseAudio() {
  if (!audio_source_) return;
  platform::AudioSource* source = audio_source_;
  audio_source_ = nullptr;
  const size_t channels = static_cast<size_t>(audio_format_.channels);
  const size_t tail = source->TailFrames();
  const int cut = tail ? foliant_audio_cut_frame() : -1;
  if (cut >= 0 && static_cast<uint64_t>(cut) >= kept_from_ &&
      static_cast<uint64_t>(cut) + tail <= pushed_) {
    int16_t* from = kept_.data() + (static_cast<uint64_t>(cut) - kept_from_) * channels;
    platform::FadeOut(from, tail, channels);
    foliant_audio_replace(cut, from, static_cast<int>(tail));
  } else if (tail) {
    RenderAudio(source, tail);
    foliant_audio_push(kept_.data() + (pushed_ - kept_from_) * channels, static_cast<int>(tail));
  }
  kept_.clear();
  foliant_audio_close();
}

double WebHost::AudioWakeMs() {
  const int low = audio_format_.rate * kAudioLowMs / 1000;
  const int queued = foliant_audio_queued();
  // A millisecond late rather than early: woken early, the host would
  // find nothing to do and sleep again.
  return std::max(0.0, (queued - low) * 1000.0 / audio_format_.rate) + 1;
}

// Mixes `frames` frames from `source` onto the end of kept_.
void WebHost::RenderAudio(platform::AudioSource* source, size_t frames) {
  const size_t channels = static_cast<size_t>(audio_format_.channels);
  const size_t samples = frames * channels;
  const size_t bytes = samples * static_cast<size_t>(audio_format_.bits / 8);
  audio_bytes_.resize(bytes);
  source->Render(audio_bytes_.data(), bytes);
  const size_t at = kept_.size();
  kept_.resize(at + samples);
  platform::DecodeSamples(audio_format_, audio_bytes_.data(), samples, kept_.data() + at);
}

void WebHost::TopUpAudio() {
  // Silence is not queued: the output waits for the music to begin.
  if (!audio_source_ || clock().paused() || audio_source_->Quiet()) return;
  const int rate = audio_format_.rate;
  const int low = rate * kAudioLowMs / 1000;
  const int chunk = rate * kAudioChunkMs / 1000;
  // Woken a little early, the chunk is mixed now rather than after another
  // wake.
  const int slack = rate / 50;
  int queued = foliant_audio_queued();
  if (queued >= low + slack) return;
  const size_t channels = static_cast<size_t>(audio_format_.channels);
  // What the output has played is no longer kept.
  const uint64_t played = pushed_ - static_cast<uint64_t>(queued);
  if (played > kept_from_) {
    kept_.erase(kept_.begin(),
                kept_.begin() + static_cast<std::ptrdiff_t>((played - kept_from_) * channels));
    kept_from_ = played;
  }
  while (queued < low + slack) {
    // The music's first chunk is short, so that it is mixed and in place
    // before the output reaches it (right after a stopped tune's tail).
    const int frames = pushed_ == 0 ? rate * kAudioFirstChunkMs / 1000 : chunk;
    RenderAudio(audio_source_, static_cast<size_t>(frames));
    foliant_audio_push(kept_.data() + (pushed_ - kept_from_) * channels, frames);
    pushed_ += static_cast<uint64_t>(frames);
    queued += frames;
  }
}

}  // namespace foliant::frontend
