// The trace: every call across the platform boundary, in order, when
// enabled. Tests assert on it; the front ends hand it to a sink of their
// own (a file, the web page) as JSON lines as the run goes
// (docs/trace.md lists the kinds and their arguments).
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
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
  // Where the events go as the run goes, as JSON lines (none: they stay
  // in events()). The PC flushes before each wait of its host, so that a
  // long run keeps only a few in memory; its owner flushes at the end.
  using Sink = std::function<void(std::string_view json_lines)>;
  void set_sink(Sink sink) { sink_ = std::move(sink); }
  // The events recorded so far to the sink, and out of the trace.
  void Flush();
  // One JSON object a line: {"kind":"out","args":[96,128],"text":""}.
  std::string ToJsonLines() const;
  static std::string ToJson(const TraceEvent& event);

 private:
  bool enabled_ = false;
  std::vector<TraceEvent> events_;
  Sink sink_;
};

}  // namespace foliant::platform
