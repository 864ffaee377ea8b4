// The window's icon, the program's own drawing (frontend/icon).
#pragma once
#include <SDL.h>

namespace foliant::frontend {

void SetWindowIcon(SDL_Window* window);

}  // namespace foliant::frontend
