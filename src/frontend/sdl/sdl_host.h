// The window front end's host: an SDL2 window that shows the screen
// (integer-scaled, letterboxed, Alt+Enter for full screen), feeds the
// host's keys and mouse into the virtual PC, and an SDL audio device.
// Its waits are SDL_WaitEventTimeout's, until the next event or deadline,
// so an idle program uses next to no processor time.
#pragma once
#include <SDL.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frontend/common/live_host.h"
#include "frontend/common/screen_render.h"
#include "frontend/common/shown_text_record.h"
#include "frontend/sdl/sdl_audio.h"
#include "frontend/sdl/sdl_text_view.h"
#include "frontend/sdl/window_layout.h"

namespace foliant::frontend {

struct WindowSettings {
  bool fullscreen = false;
  int scale = 0;          // 0: 2 where the desktop has room, else 1
  bool no_mouse = false;  // keep the host's pointer visible
  std::string title = "Foliant";
  // Draw with OpenGL instead of SDL's software renderer (which needs no
  // GL library at all).
  bool gl = false;
};

// The message box after a run started from the desktop.
struct EndBox {
  std::string advice;    // what to do (may be empty)
  std::string question;  // what `remedy` would do, asked after the advice
  std::string remedy;    // the label of a button beside "Close" ("" for none)
};

class SdlHost final : public LiveHost {
 public:
  // Opens the window; nullptr and *error when there is no display.
  // `shown`: the text the program shows, for Ctrl+C and F5; it outlives the
  // host.
  static std::unique_ptr<SdlHost> Open(const WindowSettings& settings, const ShownTextRecord& shown,
                                       std::string* error);
  ~SdlHost() override;

  bool OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) override;
  void CloseAudio() override;
  bool HasAudioDevice() override;

  // After the run: closes the audio device and the window; then, given a
  // `box` and when the program ended with console lines or there is advice,
  // shows them in a message box that waits for the person at the desktop.
  // True when they chose the box's remedy.
  bool Finish(const EndBox* box = nullptr);
  // Makes a blocked Idle return (safe from any thread).
  void Wake();
  // Converts what changed and presents it at once, without waiting for
  // the display's next refresh (for the window's own measurements).
  void PresentNow(platform::VirtualPc& pc) { Present(pc, true); }

 private:
  SdlHost(const WindowSettings& settings, const ShownTextRecord& shown);
  bool Create(std::string* error);
  // The window's first size, fitted to the desktop (a note on stderr when
  // the scale asked for does not fit).
  WindowPlan PlanFirstWindow() const;
  void Close();
  // The audio device, the texture, the renderer and the window closed.
  void DestroyWindow();

  // The idle: the text view's turn, the wait (bounded by a notice's end),
  // and the events.
  void BeforeIdle(platform::VirtualPc& pc, platform::IdleReason reason) override;
  void LimitWait(platform::IdleReason reason, uint64_t now_us, Wait* wait) override;
  void WaitForEvents(int64_t timeout_us) override;
  Fed TakeEvent(platform::VirtualPc& pc) override;
  Fed Handle(platform::VirtualPc& pc, const SDL_Event& event);

  // The screen: what changed since the last frame into the texture, which
  // is drawn into the window.
  void Show(const platform::VirtualPc& pc, bool changed) override;
  void UpdateTexture(const platform::VirtualPc& pc);
  void Draw();

  // The pointer.
  bool HidesPointer(const platform::VirtualPc& pc) const override;
  void HidePointer(bool hide) override;
  void MovePointerTo(platform::VirtualPc& pc, int window_x, int window_y);

  void Say(const std::string& line) override;
  void ToggleFullscreen();
  // Says `notice` in the window's title for a few seconds.
  void ShowNotice(const std::string& notice);
  // The title back once the notice's time is up; the time left (0: none).
  uint64_t ExpireNotice();
  void Screenshot(const platform::VirtualPc& pc);

  WindowSettings settings_;
  const ShownTextRecord& shown_text_;  // the text the program shows
  bool video_ready_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  Uint32 wake_event_ = 0;
  SDL_Event waited_{};       // the event the last wait got
  bool has_waited_ = false;  // ... not yet taken

  std::set<SDL_Scancode> swallowed_;  // front-end keys whose release is not passed on
  bool fullscreen_ = false;
  uint64_t notice_until_us_ = 0;  // a notice is in the title until then (0: none)

  int has_audio_device_ = -1;  // the first detection's answer
  SdlTextView text_view_;      // Ctrl+C and F5: the clipboard and the speech
  std::unique_ptr<SdlAudio> audio_;
};

}  // namespace foliant::frontend
