// The program's start-up, its two orderly ends and its failure ends.
#pragma once
#include "failure.h"
#include "reader_state.h"

namespace foliant::shell {

// The start-up steps; ends in the MenuLoop, which never returns.
[[noreturn]] void StartUp(ReaderState& s);
// The start-up's steps 1 to 19: the checks, the mode switch, the kit, the
// loads, the mouse and the title screen shown with item 1 lit. A refusal
// ends the program (throws platform::ProgramExit); a failure throws
// Failure.
void ShowTitleScreen(ReaderState& s);
// The menu's Enter on the exit item.
[[noreturn]] void ShutdownByExitItem(ReaderState& s);
// Esc on the title screen.
[[noreturn]] void ShutdownByEsc(ReaderState& s);
// A kit error, a DataFile error, an exhausted heap or the break key.
[[noreturn]] void EndWithFailure(ReaderState& s, const Failure& failure);
// The host asked the program to end (the window was closed): the same end
// as Esc on the title screen.
[[noreturn]] void EndOnHostClose(ReaderState& s);

inline constexpr const char* kNoConfigLine = "Configuration file not found - run MSETUP.EXE";
inline constexpr const char* kNoVesaLine1 = "Karta nie ma trybu VESA 640x480x256!";
inline constexpr const char* kNoVesaLine2 =
    "Sproboj uruchomic jeden z programow umieszczonych w katalogu VESA";

}  // namespace foliant::shell
