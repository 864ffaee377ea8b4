// The services the reader may call, bundled. The reader's subsystems see
// the PC only through these interfaces.
#pragma once
#include "platform_interface/dos.h"
#include "platform_interface/keyboard_bios.h"
#include "platform_interface/mouse_driver.h"
#include "platform_interface/ports.h"
#include "platform_interface/sound_kit.h"
#include "platform_interface/video_bios.h"

namespace foliant::platform {

// Thrown by an input read of the virtual PC once the host asked the program
// to end (the window was closed, or a script ended). The shell ends the
// program in order, as the exit from the title screen does.
struct HostClosed {};

struct Platform {
  IoPorts& ports;
  VideoBios& video;
  KeyboardBios& keyboard;
  MouseDriver& mouse;
  Dos& dos;
  SoundKit& kit;
};

}  // namespace foliant::platform
