#include "frontend/sdl/window_icon.h"

#include "frontend/icon/icon.h"

namespace foliant::frontend {

// 64 pixels: window managers scale it down for title bars and up little.
std::vector<uint8_t> DrawWindowIcon() { return DrawIcon(kWindowIconSize); }

void SetWindowIcon(SDL_Window* window, std::vector<uint8_t> rgba) {
  if (rgba.size() != size_t{kWindowIconSize} * kWindowIconSize * 4) return;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), kWindowIconSize, kWindowIconSize, 32,
                                         kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;  // a window without an icon still works
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

}  // namespace foliant::frontend
