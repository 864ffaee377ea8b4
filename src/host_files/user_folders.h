// Where the programs keep a user's own files, as the XDG base directories
// say: settings under $XDG_CONFIG_HOME (else ~/.config), state such as the
// last page read under $XDG_STATE_HOME (else ~/.local/state), each in a
// folder "foliant".
#pragma once
#include <string>

namespace foliant::host_files {

enum class UserFolder { kConfig, kState };

// The user's "foliant" folder of that kind; "" when neither the variable
// (an absolute path: a relative one is passed over, as the XDG rules ask)
// nor HOME is set.
std::string UserFolderPath(UserFolder kind);

}  // namespace foliant::host_files
