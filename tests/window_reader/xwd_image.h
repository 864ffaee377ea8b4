// A reader of the X Window Dump files that xwd writes, for TrueColor
// images (what an X server of depth 24 gives).
#pragma once
#include <string>

#include "frontend/common/png_file.h"

namespace foliant::frontend {

// Reads an XWD file into 8-bit RGB; false and *error when it cannot.
bool ReadXwd(const std::string& path, RgbImage* image, std::string* error);

}  // namespace foliant::frontend
