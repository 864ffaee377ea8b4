// The page's keys (KeyboardEvent.code) as PC keys.
#pragma once
#include <string_view>

#include "frontend/common/pc_keys.h"

namespace foliant::frontend {

// nullptr for codes without a PC key.
const PcKey* PcKeyOfCode(std::string_view code);

}  // namespace foliant::frontend
