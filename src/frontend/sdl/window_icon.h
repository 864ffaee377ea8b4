// The window's icon, the program's own drawing (frontend/icon).
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace foliant::frontend {

// The icon's pixels (RGBA, kWindowIconSize square): drawn from shapes,
// which takes a while, so the window draws them while SDL starts.
inline constexpr int kWindowIconSize = 64;
std::vector<uint8_t> DrawWindowIcon();
void SetWindowIcon(SDL_Window* window, std::vector<uint8_t> rgba);

}  // namespace foliant::frontend
