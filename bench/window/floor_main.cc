// foliant-bench-floor: the minimal SDL2 program beside which the window's
// whole-process figures stand (start-up to the first present, idle CPU,
// peak memory). It opens the screen and the audio device, presents one
// frame, and then waits for events until it is closed.
//
//   foliant-bench-floor [--scale N] [--no-audio]
#include <cstdlib>
#include <cstring>

#include "window/floor.h"

int main(int argc, char** argv) {
  int scale = 2;
  bool audio = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--no-audio") == 0) {
      audio = false;
    } else {
      SDL_Log("usage: foliant-bench-floor [--scale N] [--no-audio]");
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 64;
    }
  }
  if (scale < 1 || scale > 8) return 64;
  foliant::bench::Floor floor;
  if (!foliant::bench::OpenFloor(scale, audio, &floor)) {
    SDL_Log("foliant-bench-floor: %s", SDL_GetError());
    return 69;
  }
  SDL_Event event;
  while (SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) break;
  }
  foliant::bench::CloseFloor(&floor);
  return 0;
}
