// Asks an X window to close, as a window manager's close button does
// (WM_DELETE_WINDOW). False when the display cannot be opened or Xlib is
// not there.
#pragma once
#include <string>

bool SendWindowClose(const std::string& display, unsigned long window);
