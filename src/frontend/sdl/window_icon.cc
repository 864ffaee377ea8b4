#include "frontend/sdl/window_icon.h"

#include <vector>

#include "frontend/icon/icon.h"

namespace foliant::frontend {

void SetWindowIcon(SDL_Window* window) {
  // 64 pixels: window managers scale it down for title bars and up little.
  constexpr int kSize = 64;
  std::vector<uint8_t> rgba = DrawIcon(kSize);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), kSize, kSize, 32,
                                                            kSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;  // a window without an icon still works
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace foliant::frontend
