// The state of one reader: every subsystem's own object, built on one
// platform, and the text view the screens tell what they show. The screens
// take it by reference.
#pragma once
#include <cstdint>

#include "input/button_bar.h"
#include "input/input_polling.h"
#include "input/mouse.h"
#include "issue/data_file.h"
#include "issue/issue_data.h"
#include "music/music.h"
#include "platform_interface/platform.h"
#include "screen/banked_screen.h"
#include "screen/palette.h"
#include "screen/text_drawing.h"
#include "text_view.h"

namespace foliant {

class ReaderState {
 public:
  ReaderState(platform::Platform services, reader::TextView& shown)
      : platform(services),
        view(shown),
        screen(platform.video),
        palette(platform.video),
        text(screen, platform.dos),
        data(platform.dos, &platform.keyboard),
        mouse(platform.mouse, screen),
        buttons(palette),
        music(platform.kit),
        input(platform.ports, platform.keyboard, mouse, buttons, music) {}

  platform::Platform platform;
  reader::TextView& view;
  screen::BankedScreen screen;
  screen::Palette palette;
  screen::TextDrawing text;
  issue::DataFile data;
  input::Mouse mouse;
  input::ButtonBarState buttons;
  music::Music music;
  input::InputPolling input;

  issue::StartNumbers StartNumbers{};
  uint16_t TuneListStart = 0;
  uint8_t CurrentItem = 1;
  uint16_t TargetItem = 1;
  // From the mode switch on, a failure end closes the kit and puts the
  // text screen back first.
  bool graphics = false;
};

}  // namespace foliant
