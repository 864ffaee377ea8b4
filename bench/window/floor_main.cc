// foliant-bench-floor: the minimal SDL2 program beside which the window's
// whole-process figures stand (start-up to the first present, idle CPU,
// peak memory). It opens the screen and the audio device, presents one
// frame, and then waits for events until it is closed.
//
//   foliant-bench-floor [--scale N] [--no-audio]
//
// foliant-bench-floor-tune, built from the same file with libxmp, takes
// --tune FILE: its audio device plays the module through one libxmp
// context, mixed straight into SDL's buffer, the floor of the window
// playing it. (The plain floor links no libxmp, so its memory is SDL's.)
#if FOLIANT_FLOOR_TUNE
#include <xmp.h>
#endif

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "window/floor.h"

namespace {

#if FOLIANT_FLOOR_TUNE
void Mix(void* ctx, Uint8* stream, int len) {
  if (xmp_play_buffer(static_cast<xmp_context>(ctx), stream, len, 0) != 0)
    std::memset(stream, 0, static_cast<size_t>(len));
}
#endif

}  // namespace

int main(int argc, char** argv) {
  int scale = 2;
  bool audio = true;
  const char* tune = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--no-audio") == 0) {
      audio = false;
#if FOLIANT_FLOOR_TUNE
    } else if (std::strcmp(argv[i], "--tune") == 0 && i + 1 < argc) {
      tune = argv[++i];
#endif
    } else {
      SDL_Log("usage: foliant-bench-floor [--scale N] [--no-audio] [--tune FILE]");
      return std::strcmp(argv[i], "--help") == 0 ? 0 : 64;
    }
  }
  if (scale < 1 || scale > 8) return 64;
#if FOLIANT_FLOOR_TUNE
  xmp_context ctx = nullptr;
  if (tune) {
    std::ifstream in(tune, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ctx = xmp_create_context();
    if (!ctx ||
        xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) != 0 ||
        xmp_start_player(ctx, 44100, 0) != 0) {
      SDL_Log("foliant-bench-floor: %s: not a module libxmp plays", tune);
      return 66;
    }
  }
  SDL_AudioCallback fill = ctx ? Mix : nullptr;
#else
  void* ctx = nullptr;
  SDL_AudioCallback fill = nullptr;
  if (tune) return 64;
#endif
  foliant::bench::Floor floor;
  if (!foliant::bench::OpenFloor(scale, audio, &floor, fill, ctx)) {
    SDL_Log("foliant-bench-floor: %s", SDL_GetError());
    return 69;
  }
  SDL_Event event;
  while (SDL_WaitEvent(&event)) {
    if (event.type == SDL_QUIT) break;
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) break;
  }
  foliant::bench::CloseFloor(&floor);
#if FOLIANT_FLOOR_TUNE
  if (ctx) {
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
#endif
  return 0;
}
