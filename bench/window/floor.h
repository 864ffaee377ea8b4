// The floor of the window's figures: a minimal SDL2 program that opens a
// 640x480 screen at an integer scale with SDL's software renderer and an
// XRGB8888 streaming texture (as the window does), and an audio device of
// the window's buffer size with a silent callback (or one that mixes a tune
// with a single libxmp context).
#pragma once
#include <SDL.h>

namespace foliant::bench {

struct Floor {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_AudioDeviceID audio = 0;
  int scale = 2;
};

// Opens it all (audio only when `audio`); false when SDL cannot. The
// audio device's callback is `fill` (with `userdata`), or silence.
bool OpenFloor(int scale, bool audio, Floor* floor, SDL_AudioCallback fill = nullptr,
               void* userdata = nullptr);
void CloseFloor(Floor* floor);
// One frame whose every pixel changed: the texture written whole (`n`
// makes each frame's pixels differ), copied scaled and presented.
void FloorFrame(Floor& floor, unsigned n);

}  // namespace foliant::bench
