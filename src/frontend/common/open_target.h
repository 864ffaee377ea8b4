// Opening an issue at a section, an entry and a page (S[/E[/P]]): the
// form, the check against the issue's own lists and pages, and the walk of
// keys a person presses from the title screen to get there. The foliant
// command (--open) and the web page (#S/E/P) share it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frontend/common/pc_keys.h"
#include "platform/virtual_pc.h"

namespace foliant::frontend {

// Section 1 to 4, entry and page from 1 (0: not given).
struct OpenTarget {
  int section = 0;
  int entry = 0;
  int page = 0;
};
// nullopt, with `why`, when the text is not of that form or S is not 1 to 4.
std::optional<OpenTarget> ParseOpenTarget(const std::string& text, std::string* why);
// Whether the issue has that entry and page, as the reader lists and pages
// them; false with `why` ("section 3 has 5 entries").
bool CheckOpenTarget(const OpenTarget& target, std::span<const uint8_t> issue, std::string* why);
// The message that refuses `text` for `why`: "--open TEXT: why", the text
// quoted as script errors quote (at most 80 characters, odd bytes escaped).
std::string OpenTargetRefusal(const std::string& text, const std::string& why);
// The keys a person presses from the title screen: Down to the section,
// Enter, Down to the entry, Enter, Right to the page.
std::vector<const PcKey*> OpeningKeys(const OpenTarget& target);
// The keys of the walk to `text` in `issue` (none for ""); nullopt, with
// the message that refuses it in `refusal`, when the text is not of the
// form or the issue has no such entry or page.
std::optional<std::vector<const PcKey*>> OpeningKeysTo(const std::string& text,
                                                       std::span<const uint8_t> issue,
                                                       std::string* refusal);

// Feeds the opening keys into the PC one at a time, each time the program
// waits for input: pressed, released once the program has read it (or
// after `patience` idles), then the next.
class OpeningWalk {
 public:
  explicit OpeningWalk(std::vector<const PcKey*> keys, int patience = kSeenPatience)
      : keys_(std::move(keys)), patience_limit_(patience) {}
  bool done() const { return next_ >= keys_.size() && !held_; }
  // Takes the idle (true) while keys remain.
  bool Idle(platform::VirtualPc& pc) {
    if (done()) return false;
    if (held_) {
      if (!pc.key_seen() && ++patience_ < patience_limit_) return true;
      pc.ReleaseKey(held_->make);
      held_ = nullptr;
      return true;
    }
    held_ = keys_[next_++];
    patience_ = 0;
    pc.PressKey(held_->make, static_cast<uint8_t>(held_->normal));
    return true;
  }

 private:
  std::vector<const PcKey*> keys_;
  int patience_limit_;
  size_t next_ = 0;
  const PcKey* held_ = nullptr;
  int patience_ = 0;
};

}  // namespace foliant::frontend
