/*
 * Carries a virtual PC's screen, keys, mouse and sound over to an SDL2 window and audio device.
 * Create builds window, renderer and texture in that order, and DestroyWindow takes them down in
 * reverse, so a host that failed half way can still be closed. While the program idles,
 * WaitForEvents blocks for one event and keeps it, TakeEvent passes it to Handle, and Handle turns
 * it into calls on the PC or into a front-end action. Frames go through Show: UpdateTexture
 * converts the changed rows, then Draw scales the texture into the window. Sound comes from
 * audio_, whose callback also mixes in the speech of text_view_, so the speech is stopped before
 * audio_ goes.
 */
#include "frontend/sdl/sdl_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>

#include "frontend/common/console_text.h"
#include "frontend/common/png_file.h"
#include "frontend/sdl/sdl_keys.h"
#include "frontend/sdl/window_icon.h"
#include "frontend/sdl/window_layout.h"
#include "platform/virtual_pc.h"

namespace foliant::frontend {
namespace {

// Rounds up, so that a wait does not end before its deadline: 1 us gives 1 ms and 1500 us give 2
// ms. Rounding down would turn the last part of a millisecond into a run of zero waits. The cap of
// 2^30 ms keeps the result inside an int.
int CeilMillis(uint64_t us) {
  return static_cast<int>(std::min<uint64_t>((us + 999) / 1000, 1u << 30));
}

uint16_t ButtonBit(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return platform::kMouseLeft;
    case SDL_BUTTON_RIGHT:
      return platform::kMouseRight;
    case SDL_BUTTON_MIDDLE:
      return platform::kMouseMiddle;
    default:
      return 0;
  }
}

// A message box shows its lines as they are, however wide: lines longer
// than `width` are broken at their spaces.
std::string WrapLines(const std::string& text, size_t width) {
  // Takes the text line by line and keeps its own line breaks; a last line without one gets none.
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    while (line.size() > width) {
      // The last space at or before index `width` leaves a piece of at most `width` characters:
      // with width 5, "ab cd ef" is cut at index 5 into "ab cd" and "ef". A space at index 0 would
      // give an empty line, so the search then goes forward and accepts a piece that is too long.
      // A line with no space to cut at stays whole.
      size_t cut = line.rfind(' ', width);
      if (cut == std::string_view::npos || cut == 0) cut = line.find(' ', width);
      if (cut == std::string_view::npos) break;
      out.append(line.substr(0, cut)).push_back('\n');
      // The space at the cut is dropped, as the line break takes its place. This also makes the
      // line shorter on each pass, so the loop ends.
      line.remove_prefix(cut + 1);
    }
    out.append(line);
    if (end < text.size()) out.push_back('\n');
    start = end + 1;
  }
  return out;
}

}  // namespace

std::unique_ptr<SdlHost> SdlHost::Open(const WindowSettings& settings, const ShownTextRecord& shown,
                                       std::string* error) {
  // When Create fails, the destructor releases whatever was made up to then, so Create can return
  // at any step without cleaning up.
  std::unique_ptr<SdlHost> host(new SdlHost(settings, shown));
  if (!host->Create(error)) return nullptr;
  return host;
}

SdlHost::SdlHost(const WindowSettings& settings, const ShownTextRecord& shown)
    : LiveHost(HostClock::SteadyMicros, FramePacer::kDefaultRefreshUs),
      settings_(settings),
      shown_text_(shown),
      audio_(std::make_unique<SdlAudio>()) {
  // Runs on the audio device's thread and uses text_view_ through `this`, so audio_ must be gone
  // before text_view_ is. The member order and DestroyWindow both see to that.
  audio_->set_mix([this](uint8_t* stream, int len, const platform::AudioFormat& format) {
    text_view_.Mix(stream, len, format);
  });
}

SdlHost::~SdlHost() { Close(); }

bool SdlHost::Create(std::string* error) {
  // Ctrl+C in the terminal is the program's break key, not a quit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The hints must be set before the renderer and the texture are made, since SDL reads them at
  // that point.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (!settings_.gl) {
    // SDL's software renderer straight into the window's surface: with
    // framebuffer acceleration SDL would keep a GL texture behind that
    // surface and load the GL libraries after all.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  // A variable that is set but empty counts as not set.
  const auto env = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
#if defined(__linux__) || defined(__FreeBSD__)
  // No desktop to show a window on (a console, ssh, CI): say so at once,
  // before SDL's probing adds messages of its own. A console's KMS/DRM
  // display can still be had with SDL_VIDEODRIVER=KMSDRM.
  if (!env("DISPLAY") && !env("WAYLAND_DISPLAY") && !env("SDL_VIDEODRIVER")) {
    *error = "no display to open a window on; run with --headless to do without one";
    return false;
  }
#endif
  // The icon is drawn beside SDL's start-up, which mostly waits.
  std::future<std::vector<uint8_t>> icon = std::async(std::launch::async, DrawWindowIcon);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = std::string("no display to open a window on (") + SDL_GetError() +
             "); run with --headless to do without one";
    return false;
  }
  // Set as soon as SDL runs, so that Close calls SDL_Quit even when a later step here fails.
  video_ready_ = true;
  // With no display SDL falls back to drivers that show nothing; only
  // someone who asked for one by SDL_VIDEODRIVER gets it.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
      !(asked && driver == asked)) {
    *error = "no display to open a window on; run with --headless to do without one";
    return false;
  }
  const WindowPlan plan = PlanFirstWindow();
  fullscreen_ = settings_.fullscreen;
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(settings_.title.c_str(), SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, plan.w, plan.h, flags);
  if (!window_) {
    *error = std::string("cannot open a window (") + SDL_GetError() +
             "); run with --headless to do without one";
    return false;
  }
  // Waits for the drawing thread if it is not done yet. On the early returns above, the future's
  // destructor does that waiting.
  SetWindowIcon(window_, icon.get());
  // With `gl`, no flags leave the choice of renderer to SDL; if that gives none, the software
  // renderer is tried before giving up.
  renderer_ = SDL_CreateRenderer(window_, -1, settings_.gl ? 0 : SDL_RENDERER_SOFTWARE);
  if (!renderer_ && settings_.gl)
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    *error = std::string("cannot draw into the window (") + SDL_GetError() + ")";
    return false;
  }
  // On a HiDPI desktop the window's size counts in points: make the screen
  // `scale` device pixels per pixel, as asked.
  int win_w, win_h, out_w, out_h;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  // plan.w and plan.h are device pixels, but SDL took them as points. With a plan 1280 wide and
  // two pixels per point, the output is 2560 wide, the ratio is 2 and the window shrinks to 640
  // points, which is 1280 pixels again. A full-screen window keeps the desktop's size.
  if (!fullscreen_ && win_w > 0 && out_w > win_w) {
    const double ratio = static_cast<double>(out_w) / win_w;
    SDL_SetWindowSize(window_, static_cast<int>(std::lround(plan.w / ratio)),
                      static_cast<int>(std::lround(plan.h / ratio)));
  }
  SDL_SetWindowMinimumSize(window_, kFrameWidth / 4, kFrameHeight / 4);
  // The window's own pixel format: SDL copies it without converting.
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                               kFrameWidth, kFrameHeight);
  if (!texture_) {
    *error = std::string("cannot draw into the window (") + SDL_GetError() + ")";
    return false;
  }
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  // A rate of 0 means that SDL does not know it; the pacer then keeps the default from the
  // constructor. 60 Hz gives 16666 us.
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    pacer().set_refresh_us(1000000 / static_cast<uint64_t>(mode.refresh_rate));
  }
  // SDL returns the largest Uint32 when it has no event numbers left; Wake checks for that value.
  wake_event_ = SDL_RegisterEvents(1);
  // Handle works from key events alone and has no use for SDL's text events.
  SDL_StopTextInput();
  void* pixels;
  int pitch;
  // A new streaming texture has undefined contents, which the first Draw below would show.
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {  // black until shown
    std::memset(pixels, 0, static_cast<size_t>(pitch) * kFrameHeight);
    SDL_UnlockTexture(texture_);
  }
  Draw();
  return true;
}

WindowPlan SdlHost::PlanFirstWindow() const {
  // Room for a title bar: the window manager's frame is not known before
  // the window is there.
  constexpr int kTitleBar = 40;
  SDL_Rect usable{0, 0, 0, 0};
  // When the desktop's size is unknown, PlanWindow gets 0 by 0 for the free space.
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};
  const WindowPlan plan = PlanWindow(settings_.scale, usable.w, usable.h, kTitleBar);
  if (!plan.fits && !settings_.fullscreen) {
    // The temporary string behind c_str() lives until the whole fprintf call has ended.
    std::fprintf(stderr, "foliant: --scale %d does not fit the desktop (%dx%d free); %s\n",
                 settings_.scale, usable.w, usable.h,
                 plan.scale > 0 ? ("using --scale " + std::to_string(plan.scale)).c_str()
                                : "the window is made smaller than the screen");
  }
  return plan;
}

void SdlHost::DestroyWindow() {
  // The speech may have a device of its own, which has to be closed while SDL still runs. Pointers
  // are cleared below because this can run again: Finish calls it, then Close does, and the
  // destructor calls Close once more.
  text_view_.StopSpeech();
  audio_.reset();  // plays out a tail, then closes the device
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void SdlHost::Close() {
  DestroyWindow();
  if (video_ready_) SDL_Quit();
  video_ready_ = false;
}

bool SdlHost::Finish(const EndBox* box) {
  // The window goes first, but SDL stays up for the message box; Close shuts it down afterwards.
  DestroyWindow();
  bool remedy = false;
  if (box && video_ready_ && (!end_lines().empty() || !box->advice.empty())) {
    std::string text;
    for (const std::string& line : end_lines()) text += line + "\n";
    if (!box->advice.empty()) text += "\n" + box->advice + "\n";
    if (!box->remedy.empty() && !box->question.empty()) text += "\n" + box->question + "\n";
    text = WrapLines(text, 80);
    // Enter takes the remedy, Esc closes.
    std::vector<SDL_MessageBoxButtonData> buttons;
    // Esc belongs to "Close" in either case. Enter belongs to it too only when there is no remedy
    // button to take it.
    const Uint32 close_keys =
        SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT |
        (box->remedy.empty() ? Uint32{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT} : 0u);
    buttons.push_back({close_keys, 0, "Close"});
    if (!box->remedy.empty()) {
      buttons.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, box->remedy.c_str()});
    }
    const SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION,
                                  nullptr,
                                  settings_.title.c_str(),
                                  text.c_str(),
                                  static_cast<int>(buttons.size()),
                                  buttons.data(),
                                  nullptr};
    // Stays -1 when the box cannot be shown, so only a press of button 1 counts as a yes to the
    // remedy.
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) {
      std::fprintf(stderr, "foliant: cannot show the message box (%s)\n", SDL_GetError());
    }
    remedy = chosen == 1;
  }
  Close();
  return remedy;
}

void SdlHost::Say(const std::string& line) {
  // The line and its end go out in one write, and the flush makes them appear at once even when
  // stdout is a pipe.
  const std::string text = line + '\n';
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void SdlHost::Wake() {
  // SDL_PushEvent may be called from any thread. The event ends a blocked SDL_WaitEvent, and
  // Handle reports it as input.
  if (!video_ready_ || wake_event_ == static_cast<Uint32>(-1)) return;
  SDL_Event event;
  SDL_zero(event);
  event.type = wake_event_;
  SDL_PushEvent(&event);
}

// --- idle -----------------------------------------------------------------

void SdlHost::BeforeIdle(platform::VirtualPc&, platform::IdleReason) {
  text_view_.Idle(shown_text_);
}

void SdlHost::LimitWait(platform::IdleReason, uint64_t, Wait* wait) {
  // ExpireNotice also puts the title back when the time is up. A negative timeout means no limit,
  // so the notice's time replaces it: -1 with 1500000 us left becomes 1500000, while a timeout of
  // 20000 stays.
  if (const uint64_t notice_left = ExpireNotice(); notice_left > 0) {
    const auto left = static_cast<int64_t>(notice_left);
    wait->timeout_us = wait->timeout_us < 0 ? left : std::min(wait->timeout_us, left);
  }
}

// The event wait counts in milliseconds, and wakes late rather than early.
void SdlHost::WaitForEvents(int64_t timeout_us) {
  // An event already fetched but not yet taken would be overwritten by another wait, so this
  // returns at once. The event is only stored because there is no PC here to give it to.
  if (has_waited_) return;
  has_waited_ = timeout_us < 0 ? SDL_WaitEvent(&waited_)
                               : SDL_WaitEventTimeout(&waited_, CeilMillis(timeout_us));
}

LiveHost::Fed SdlHost::TakeEvent(platform::VirtualPc& pc) {
  // The stored event left SDL's queue before those still in it, so it must be handled first to
  // keep keys and clicks in order.
  if (has_waited_) {
    has_waited_ = false;
    return Handle(pc, waited_);
  }
  SDL_Event event;
  if (!SDL_PollEvent(&event)) return Fed::kNone;
  return Handle(pc, event);
}

SdlHost::Fed SdlHost::Handle(platform::VirtualPc& pc, const SDL_Event& e) {
  // The number is given out at run time, so it cannot be a case label below.
  if (e.type == wake_event_) return Fed::kInput;
  switch (e.type) {
    case SDL_QUIT:
      pc.RequestClose();
      return Fed::kInput;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          pc.RequestClose();
          return Fed::kInput;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
          Present(pc, true);
          break;
        default:
          break;
      }
      return Fed::kNothing;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      if ((k.scancode == SDL_SCANCODE_RETURN || k.scancode == SDL_SCANCODE_KP_ENTER) &&
          (k.mod & KMOD_ALT)) {
        if (!e.key.repeat) ToggleFullscreen();
        // Remembered by scancode, so that the release is dropped as well, even when Alt was let go
        // first. The program sees neither half of the key.
        swallowed_.insert(k.scancode);
        Present(pc, true);
        return Fed::kNothing;
      }
      if (k.scancode == SDL_SCANCODE_F12) {
        if (!e.key.repeat) Screenshot(pc);
        swallowed_.insert(k.scancode);
        return Fed::kNothing;
      }
      if (k.scancode == SDL_SCANCODE_PAUSE || k.sym == SDLK_PAUSE) {
        // Ctrl+Pause is the PC's Ctrl+Break.
        if ((k.mod & KMOD_CTRL) && !e.key.repeat) {
          pc.RaiseBreak();
          return Fed::kInput;
        }
        return Fed::kNothing;
      }
      // The text view only listens in: the key still goes on to the PC below, so Ctrl+C copies the
      // text and also reaches the program. The last argument tells it whether the speech can be
      // mixed into a device that already plays.
      text_view_.KeyDown(k, e.key.repeat != 0, shown_text_, audio_ && audio_->playing());
      if (const std::string notice = text_view_.TakeNotice(); !notice.empty()) ShowNotice(notice);
      const PcKey* key = PcKeyOfScancode(k.scancode);
      if (!key) return Fed::kNothing;
      // A repeat of the host's keyboard is a typematic repeat: the same
      // make code again.
      pc.PressKey(key->make, KeyAscii(*key, ModifiersOf(k.mod)));
      return Fed::kInput;
    }
    case SDL_KEYUP: {
      const SDL_Keysym& k = e.key.keysym;
      // erase returns 1 when the press was kept from the PC. Pause is tested by itself, as its
      // press is not put into the set.
      if (swallowed_.erase(k.scancode) || k.scancode == SDL_SCANCODE_PAUSE) return Fed::kNothing;
      const PcKey* key = PcKeyOfScancode(k.scancode);
      if (!key) return Fed::kNothing;
      pc.ReleaseKey(key->make);
      return Fed::kInput;
    }
    case SDL_MOUSEMOTION:
      MovePointerTo(pc, e.motion.x, e.motion.y);
      return Fed::kMotion;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const uint16_t bit = ButtonBit(e.button.button);
      if (!bit) return Fed::kNothing;
      // The pointer moves first, so that the program sees the button change at the place of the
      // click.
      MovePointerTo(pc, e.button.x, e.button.y);
      buttons().Set(pc, bit, e.type == SDL_MOUSEBUTTONDOWN);
      return Fed::kInput;
    }
    default:
      return Fed::kNothing;
  }
}

void SdlHost::MovePointerTo(platform::VirtualPc& pc, int window_x, int window_y) {
  int win_w, win_h, out_w, out_h;
  SDL_GetWindowSize(window_, &win_w, &win_h);
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  // Window coordinates are points and the screen's place is in device pixels. The added 0.5 aims
  // at the middle of a point: at two pixels per point, x = 10 becomes 21, the middle of pixels 20
  // and 21. A window of size 0 falls back to a ratio of 1 instead of dividing by zero.
  const double rx = win_w > 0 ? static_cast<double>(out_w) / win_w : 1.0;
  const double ry = win_h > 0 ? static_cast<double>(out_h) / win_h : 1.0;
  int x, y;
  DrawableToScreen(FitScreen(out_w, out_h), (window_x + 0.5) * rx, (window_y + 0.5) * ry, &x, &y);
  pc.MovePointer(x, y);
}

// With --no-mouse the host's pointer stays.
bool SdlHost::HidesPointer(const platform::VirtualPc& pc) const {
  return !settings_.no_mouse && LiveHost::HidesPointer(pc);
}

void SdlHost::HidePointer(bool hide) { SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE); }

void SdlHost::ShowNotice(const std::string& notice) {
  constexpr uint64_t kNoticeUs = 4000000;
  SDL_SetWindowTitle(window_, (settings_.title + " - " + notice).c_str());
  // 0 stands for no notice, so the end time is kept at 1 or more. A second notice replaces the
  // first and starts the time again.
  notice_until_us_ = std::max<uint64_t>(NowMicros() + kNoticeUs, 1);
}

uint64_t SdlHost::ExpireNotice() {
  if (notice_until_us_ == 0) return 0;
  const uint64_t now = NowMicros();
  if (now < notice_until_us_) return notice_until_us_ - now;
  notice_until_us_ = 0;
  SDL_SetWindowTitle(window_, settings_.title.c_str());
  return 0;
}

void SdlHost::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// --- presenting -------------------------------------------------------------

void SdlHost::Show(const platform::VirtualPc& pc, bool changed) {
  // After DestroyWindow there is nothing left to draw into. With nothing changed, the texture
  // still holds the last frame and is simply drawn again.
  if (!renderer_) return;
  if (changed) UpdateTexture(pc);
  Draw();
}

void SdlHost::UpdateTexture(const platform::VirtualPc& pc) {
  int first = 0, end = kFrameHeight;
  // True when the rows from `first` up to, but not including, `end` can be converted alone;
  // otherwise the whole screen is rendered.
  const bool rows = shown().ChangedRows(pc, &first, &end);
  if (first >= end) return;
  const SDL_Rect rect{0, first, kFrameWidth, end - first};
  void* pixels;
  int pitch;
  // `pixels` points at row `first` of the texture, not at row 0. A locked area does not hold the
  // old picture, so each pixel in it has to be written.
  if (SDL_LockTexture(texture_, &rect, &pixels, &pitch) != 0) return;
  const ScreenState screen = ScreenOf(pc);
  if (rows) {
    // SDL's pitch is in bytes and may be more than a row needs; divided by 4 it counts the 32-bit
    // pixels from one row to the next.
    RenderGraphicsRowsXrgb(screen, first, end, static_cast<uint32_t*>(pixels), pitch / 4);
  } else {
    RenderScreenXrgb(screen, static_cast<uint32_t*>(pixels), pitch / 4);
  }
  SDL_UnlockTexture(texture_);
}

void SdlHost::Draw() {
  int out_w, out_h;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const Viewport v = FitScreen(out_w, out_h);
  const SDL_Rect dst{v.x, v.y, v.w, v.h};
  // Shrinking with nearest would drop whole rows and columns, thin strokes of letters among them;
  // otherwise nearest keeps the pixels sharp.
  SDL_SetTextureScaleMode(texture_, ScaledDown(v) ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  // The borders only where the screen does not fill the window.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // With `gl` the clear is done each time, since the back buffer's contents are undefined after a
  // present.
  if (v.x > 0 || v.y > 0 || v.w < out_w || v.h < out_h || settings_.gl) SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

void SdlHost::Screenshot(const platform::VirtualPc& pc) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path;
  // Takes the first free name from foliant-001.png on; from 1000 the number just gets longer. The
  // error_code overloads keep a file system error from throwing: the loop then ends and WritePng
  // reports the failure.
  for (int n = 1; n < 100000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "foliant-%03d.png", n);
    path = fs::current_path(ec) / name;
    if (!fs::exists(path, ec)) break;
  }
  // Rendered from the PC's state and not read from the window, so the picture has the screen's own
  // size, without scaling or borders.
  const std::vector<uint8_t> rgb = RenderScreen(ScreenOf(pc));
  std::string error;
  // A new name, never put over a file that appeared there meanwhile.
  if (WritePng(path.string(), rgb.data(), kFrameWidth, kFrameHeight, &error, /*replace=*/false)) {
    std::printf("Screenshot written to %s\n", path.string().c_str());
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "foliant: %s\n", error.c_str());
  }
}

// --- audio ------------------------------------------------------------------

bool SdlHost::HasAudioDevice() {
  // -1 means not asked yet. Probe opens a device, so its answer is kept, and a device plugged in
  // later does not change it.
  if (has_audio_device_ < 0) has_audio_device_ = audio_ && audio_->Probe() ? 1 : 0;
  return has_audio_device_ == 1;
}

bool SdlHost::OpenAudio(const platform::AudioFormat& format, platform::AudioSource* source) {
  // The speech moves over to the kit's device while that plays.
  text_view_.CloseOwnDevice();
  return audio_ && audio_->Open(format, source);
}

void SdlHost::CloseAudio() {
  // The order matters: the program's device stops first, and only then may a speech still playing
  // open a device of its own.
  if (audio_) audio_->Close();
  text_view_.KitDeviceClosed();
}

}  // namespace foliant::frontend
