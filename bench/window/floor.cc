/*
 * Opens a window with a software renderer and one 640x480 streaming texture, fills and presents
 * that texture a frame at a time, and takes it all down again. The state lives in the caller's
 * Floor: OpenFloor fills it and draws frame 0 before returning, FloorFrame needs its renderer and
 * texture, and CloseFloor empties it and shuts SDL down.
 */
#include "window/floor.h"

#include <cstdint>
#include <cstring>

namespace foliant::bench {
namespace {

void Silence(void*, Uint8* stream, int len) { std::memset(stream, 0, static_cast<size_t>(len)); }

}  // namespace

bool OpenFloor(int scale, bool audio, Floor* floor, SDL_AudioCallback fill, void* userdata) {
  // Hints are read when the window and renderer are made, so they must be set before.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | (audio ? SDL_INIT_AUDIO : 0)) != 0) return false;
  floor->scale = scale;
  floor->window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   640 * scale, 480 * scale, 0);
  if (!floor->window) return false;
  floor->renderer = SDL_CreateRenderer(floor->window, -1, SDL_RENDERER_SOFTWARE);
  if (!floor->renderer) return false;
  floor->texture = SDL_CreateTexture(floor->renderer, SDL_PIXELFORMAT_RGB888,
                                     SDL_TEXTUREACCESS_STREAMING, 640, 480);
  if (!floor->texture) return false;
  if (audio) {
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 4096;
    want.callback = fill ? fill : Silence;
    want.userdata = userdata;
    // With no changes allowed, SDL converts for the hardware, and the callback gets 16-bit stereo
    // at 44100 Hz: 4096 frames, 16384 bytes, about 93 ms a call. A device that fails to open
    // leaves audio at 0 and OpenFloor still succeeds.
    floor->audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (floor->audio) SDL_PauseAudioDevice(floor->audio, 0);
  }
  FloorFrame(*floor, 0);
  return true;
}

void CloseFloor(Floor* floor) {
  // Audio goes first, so the callback has stopped before anything else is freed.
  if (floor->audio) SDL_CloseAudioDevice(floor->audio);
  if (floor->texture) SDL_DestroyTexture(floor->texture);
  if (floor->renderer) SDL_DestroyRenderer(floor->renderer);
  if (floor->window) SDL_DestroyWindow(floor->window);
  *floor = Floor{};
  SDL_Quit();
}

void FloorFrame(Floor& floor, unsigned n) {
  void* pixels;
  int pitch;
  if (SDL_LockTexture(floor.texture, nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < 480; ++y) {
      // The pitch is in bytes and may exceed 640 * 4, so rows are stepped in bytes.
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
      // One grey per diagonal: x 1, y 2, n 3 gives 0x060606, and the next n 0x070707.
      for (int x = 0; x < 640; ++x) row[x] = (static_cast<uint32_t>(x + y) + n) * 0x010101u;
    }
    SDL_UnlockTexture(floor.texture);
  }
  const SDL_Rect dst{0, 0, 640 * floor.scale, 480 * floor.scale};
  SDL_RenderCopy(floor.renderer, floor.texture, nullptr, &dst);
  SDL_RenderPresent(floor.renderer);
}

}  // namespace foliant::bench
