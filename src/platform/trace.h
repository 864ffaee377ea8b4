// The trace: every call across the platform boundary, in order, when
// enabled. Tests assert on it; the headless front end writes it as JSON
// lines (docs/trace.md lists the kinds and their arguments).
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace foliant::platform {

struct TraceEvent {
  std::string kind;
  std::vector<int64_t> args;
  std::string text;
};

class Trace {
 public:
  void Enable(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  void Add(std::string_view kind, std::initializer_list<int64_t> args = {},
           std::string_view text = {});
  void Add(std::string_view kind, std::vector<int64_t> args, std::string_view text = {});
  const std::vector<TraceEvent>& events() const { return events_; }
  void Clear() { events_.clear(); }
  // One JSON object a line: {"kind":"out","args":[96,128],"text":""}.
  std::string ToJsonLines() const;
  static std::string ToJson(const TraceEvent& event);

 private:
  bool enabled_ = false;
  std::vector<TraceEvent> events_;
};

}  // namespace foliant::platform
