/*
 * Collects trace events in memory and turns them into JSON, one object per line. The Add overloads
 * append to a shared event list while tracing is enabled; ToJsonLines renders that list without
 * changing it, and Flush renders it, empties it and hands the text to the sink. Strings pass
 * through one escaper, so bytes that are not UTF-8 still give valid JSON.
 */
#include "platform/trace.h"

#include <cstdio>
#include <utility>

namespace foliant::platform {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the
// byte there does not start one (a stray byte of an 8-bit code page).
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  uint32_t min = 0;
  uint32_t code = 0;
  // C0 and C1 are left out because they could only start overlong forms; leads above F4 would pass
  // U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed, and this check keeps the loop
  // below inside the view.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Refuses overlong forms and surrogates: E0 80 80 decodes to 0, below the 0x800 a three-byte
  // form needs, and ED A0 80 decodes to 0xD800.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char escape[8];
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else if (c < 0x80) {
          out += static_cast<char>(c);
        } else if (size_t length = Utf8SequenceLength(text, i); length > 0) {
          out.append(text.substr(i, length));
          i += length;
          // `i` is already past the whole sequence, so the increment after the switch must be
          // skipped.
          continue;
        } else {
          // A byte that is not UTF-8 (console text is the PC's 8-bit code
          // page): kept as the character of the same number, so the line
          // stays valid JSON and the byte can be recovered.
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace

void Trace::Add(std::string_view kind, std::initializer_list<int64_t> args, std::string_view text) {
  if (!enabled_) return;
  events_.push_back(TraceEvent{std::string(kind), std::vector<int64_t>(args), std::string(text)});
}

void Trace::Add(std::string_view kind, std::vector<int64_t> args, std::string_view text) {
  if (!enabled_) return;
  events_.push_back(TraceEvent{std::string(kind), std::move(args), std::string(text)});
}

std::string Trace::ToJson(const TraceEvent& event) {
  std::string out = "{\"kind\":";
  AppendJsonString(out, event.kind);
  out += ",\"args\":[";
  for (size_t i = 0; i < event.args.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(event.args[i]);
  }
  out += "],\"text\":";
  AppendJsonString(out, event.text);
  out += '}';
  return out;
}

void Trace::Flush() {
  // Without a sink the events stay in the list, where ToJsonLines can still read them.
  if (!sink_ || events_.empty()) return;
  const std::string lines = ToJsonLines();
  // Cleared before the sink runs, so events added during that call are kept for the next flush.
  events_.clear();
  sink_(lines);
}

std::string Trace::ToJsonLines() const {
  std::string out;
  for (const TraceEvent& event : events_) {
    out += ToJson(event);
    out += '\n';
  }
  return out;
}

}  // namespace foliant::platform
