// The host's keys as PC keys.
#pragma once
#include <SDL.h>

#include "frontend/common/pc_keys.h"

namespace foliant::frontend {

// The PC key at the same place on the keyboard, or nullptr for keys the PC
// does not have.
const PcKey* PcKeyOfScancode(SDL_Scancode scancode);
Modifiers ModifiersOf(Uint16 sdl_mod);

}  // namespace foliant::frontend
