#include "shell/startup.h"

#include <cstring>

#include "reader.h"
#include "shell/main_menu.h"

namespace foliant::shell {
namespace {

using platform::kCrtDataPort;
using platform::kCrtIndexPort;
using platform::kInputStatusPort;
using platform::kRetraceBit;

// The text screen collapses: each character row loses a scan line every
// second frame, from 15 down to 2.
void CollapseTextScreen(ReaderState& s) {
  platform::IoPorts& ports = s.platform.ports;
  for (int i = 0; i < 28; ++i) {
    ports.Out(kCrtIndexPort, platform::kCrtMaximumScanLine);
    ports.Out(kCrtDataPort, uint8_t(14 - i / 2));
    while (ports.In(kInputStatusPort) & kRetraceBit) {
    }
    while (!(ports.In(kInputStatusPort) & kRetraceBit)) {
    }
  }
}

bool CardHasMode101(ReaderState& s) {
  uint8_t info[256] = {};
  const uint16_t ax = s.platform.video.VbeModeInfo(platform::kVesaMode101, info);
  const uint8_t status = uint8_t(ax & 0xFF), completion = uint8_t(ax >> 8);
  return status == platform::kVbeSupported && completion != 0x01 && (info[0] & 1) != 0;
}

// The title picture goes from the file straight into the window, bank by
// bank, with no buffer in between.
void ReadTitlePicture(ReaderState& s) {
  const int handle = s.data.OpenAt(issue::kTitleOffset);
  uint32_t offset = issue::kTitleOffset;
  for (uint16_t bank = 0; bank < 4; ++bank) {
    s.screen.SelectBank(bank);
    uint8_t* window = s.platform.video.Window();
    s.data.ReadInto(handle, offset, window, 32768);
    offset += 32768;
    s.data.ReadInto(handle, offset, window + 32768, 32768);
    offset += 32768;
  }
  s.screen.SelectBank(4);
  s.data.ReadInto(handle, offset, s.platform.video.Window(), 45056);
  s.data.Close(handle);
}

void StartMouse(ReaderState& s) {
  input::Mouse& mouse = s.mouse;
  if (mouse.MouseInit()) {
    mouse.MousePoll();
    s.buttons.HitButton(mouse.MouseX, mouse.MouseY);
    // Kept from the original: the background is saved one pixel up and left
    // of the pointer, so the first poll pass finds the pointer moved and
    // draws the cursor. At the left or top edge the original put that corner
    // off the screen; we take it one pixel right or down there, because off
    // the screen there is nothing to save.
    const uint16_t x = mouse.MouseX == 0 ? 1 : uint16_t(mouse.MouseX - 1);
    const uint16_t y = mouse.MouseY == 0 ? 1 : uint16_t(mouse.MouseY - 1);
    s.screen.GetImage(int16_t(x), int16_t(y), int16_t(x + input::kCursorWidth - 1),
                      int16_t(y + input::kCursorHeight - 1), mouse.CursorBackground.data());
    s.input.PreviousPointer = {x, y};
    s.TargetItem = 1;
  }
}

// Dos::Exit never returns; the call through the interface does not say so.
[[noreturn]] void End(ReaderState& s, int code) {
  s.platform.dos.Exit(code);
  __builtin_unreachable();
}

}  // namespace

void StartUp(ReaderState& s) {
  ShowTitleScreen(s);
  // 20.
  MenuLoop(s);
}

void ShowTitleScreen(ReaderState& s) {
  platform::Platform& p = s.platform;
  // 1. Any mode but the text modes 0 to 3 and 7 gives way to mode 3.
  const uint8_t mode = p.video.CurrentMode();
  if (mode > 3 && mode != 7) s.screen.SetTextMode();
  // 2, 3. The original cut the program's path at 255 characters (a Pascal
  // string); we keep it whole, because a cut path opens another file.
  s.data.ProgramPath = p.dos.ProgramPath();
  s.buttons.LitButton = 0;
  // 4. The original ended a refusal with exit code 0, as if all had gone
  // well; we end with 1 so that a caller sees the refusal. The line itself
  // is kept as it was, "MSETUP.EXE" and all.
  if (!s.music.ConfigExists()) {
    p.dos.WriteLine(kNoConfigLine);
    End(s, exit_code::kRefusedOrFaults);
  }
  // 5, 6.
  p.video.Vbe4FFF(1);
  if (!CardHasMode101(s)) {
    p.dos.WriteLine(kNoVesaLine1);
    p.dos.WriteLine(kNoVesaLine2);
    End(s, exit_code::kRefusedOrFaults);
  }
  // 7, 8.
  CollapseTextScreen(s);
  s.screen.SetVesaMode();
  s.graphics = true;
  // 9.
  s.music.StartKit();
  // 10 to 12.
  s.data.ReadBlock(issue::kFontOffset, s.text.font.data(), issue::kFontBytes);
  s.data.ReadBlock(issue::kCursorOffset, s.mouse.CursorImage.data() + 4, issue::kCursorBytes);
  uint8_t index_record[issue::kRecordBytes];
  s.data.ReadBlock(issue::kIndexOffset, index_record, issue::kRecordBytes);
  s.StartNumbers = issue::DecodeStartNumbers(index_record);
  // 13. The picture builds up unseen behind a black palette.
  s.palette.WorkingPalette.fill(0);
  s.palette.LoadWorkingPalette();
  // 14, 15.
  s.TuneListStart = s.StartNumbers[4];
  ReadTitlePicture(s);
  // 16 to 18.
  StartMouse(s);
  s.text.SaveTextBackgrounds();
  s.music.PlayLoaded();
  // 19. The title screen shows at once, with item 1 lit.
  std::memcpy(s.palette.WorkingPalette.data(), issue::kTitlePalette.data(), 768);
  const uint8_t* wp = s.palette.WorkingPalette.data();
  const uint8_t first = issue::kMenuColourIndexes[0];
  constexpr uint8_t highlight = issue::kHighlightSourceEntry;
  s.palette.HighlightColour = {wp[3 * highlight], wp[3 * highlight + 1], wp[3 * highlight + 2]};
  s.palette.NormalColour = {wp[3 * first], wp[3 * first + 1], wp[3 * first + 2]};
  std::memcpy(s.palette.WorkingPalette.data() + 3 * first, s.palette.HighlightColour.data(), 3);
  s.CurrentItem = 1;
  s.palette.LoadWorkingPalette();
  s.view.ShowLit(1);
}

void ShutdownByExitItem(ReaderState& s) {
  s.text.ReleaseTextBackgrounds();
  s.music.StopMusic();
  s.screen.SetTextMode();
  // Kept from the original: only this end writes 00h to the keyboard port
  // (the Esc end does not), and the trace shows it.
  s.input.WriteKeyboardPort(0x00);
  End(s, exit_code::kOk);
}

void ShutdownByEsc(ReaderState& s) {
  s.music.StopMusic();
  s.text.ReleaseTextBackgrounds();
  s.screen.SetTextMode();
  End(s, exit_code::kOk);
}

void EndWithFailure(ReaderState& s, const Failure& failure) {
  std::string line = failure.line;
  if (failure.kind == Failure::Kind::kKit) {
    // The kit's error report: it closes what is open, then text mode.
    const int error = s.platform.kit.CloseWhateverIsOpen();
    if (error != platform::kKitOk) {
      line = music::KitFatalLine(error);
    }
    s.music.MusicPlaying = false;
    s.screen.SetTextMode();
  } else if (s.graphics) {
    // The original closed the kit here even after button 2 had closed it;
    // we leave a closed kit alone, as the orderly ends do.
    if (s.music.KitInUse()) s.platform.kit.CloseWhateverIsOpen();
    s.music.MusicPlaying = false;
    s.screen.SetTextMode();
  }
  s.text.ReleaseTextBackgrounds();
  if (!line.empty()) s.platform.dos.WriteLine(line);
  End(s, failure.exit_code());
}

void EndOnHostClose(ReaderState& s) {
  if (!s.graphics) End(s, exit_code::kOk);
  try {
    if (s.music.MusicPlaying) {
      s.music.StopMusic();
    } else if (s.music.KitInUse()) {
      // Closed during the loading: the kit is open without music. After
      // button 2 it is closed already and is not touched again.
      s.platform.kit.CloseWhateverIsOpen();
    }
  } catch (const Failure& failure) {
    EndWithFailure(s, failure);
  }
  s.text.ReleaseTextBackgrounds();
  s.screen.SetTextMode();
  End(s, exit_code::kOk);
}

}  // namespace foliant::shell

namespace foliant {

Reader::Reader(platform::Platform platform, reader::TextView& view)
    : state_(std::make_unique<ReaderState>(platform, view)) {}

Reader::~Reader() = default;

void Reader::Run() {
  ReaderState& s = *state_;
  try {
    shell::StartUp(s);
  } catch (const Failure& failure) {
    shell::EndWithFailure(s, failure);
  } catch (const platform::HostClosed&) {
    shell::EndOnHostClose(s);
  }
}

int Reader::RunToExit() {
  try {
    Run();
  } catch (const platform::ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace foliant
