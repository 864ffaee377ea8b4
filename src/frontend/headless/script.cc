/*
 * Turns script text into steps, checking every line before the caller gets a success. LoadScript
 * reads the file and hands its text to ParseScript, which cuts it into lines, drops comments,
 * splits the rest into words and has ParseStep fill one Step for each line that has any. An error
 * starts as a plain message, where an empty string means success; ParseScript adds the line number
 * and LoadScript the path. After an error the vector still holds the steps parsed before it, so
 * its contents count only on success.
 */
#include "frontend/headless/script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "host_files/input_file.h"

namespace foliant::frontend {
namespace {

constexpr uint64_t kMaxWaitMs = 24ull * 3600 * 1000;  // a day

// The words are views into `line`, so the text behind it must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    // Trailing blanks leave i and j both at the end of the line; the test keeps that from adding
    // an empty word.
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// The whole word must be digits: "12x" stops before its end, and a sign or a blank stops at once.
// A number above `max` has already been stored in *value when this returns false, so callers must
// not use it then.
bool ParseNumber(std::string_view word, uint64_t max, uint64_t* value) {
  if (word.empty()) return false;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return ec == std::errc() && end == word.data() + word.size() && *value <= max;
}

// Gives one bit for a button; 0 is no button, which lets the caller take it as an error.
uint16_t ParseButton(std::string_view word) {
  if (word == "left") return 1;
  if (word == "right") return 2;
  if (word == "middle") return 4;
  return 0;
}

// A shot name becomes a file name in the shots folder: no folders, no
// hidden files.
bool ValidShotName(std::string_view name) {
  // Refusing a leading dot also rules out "." and "..".
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Parses one line's words into `step`; returns an error message or "".
std::string ParseStep(const std::vector<std::string_view>& w, Step* step) {
  const std::string_view verb = w[0];
  const size_t args = w.size() - 1;
  // The verb is not counted: "key a" has one argument.
  const auto expect = [&](size_t n, const char* form) -> std::string {
    return args == n ? "" : std::string("expected '") + form + "'";
  };
  // Both numbers are checked before the step is touched, so a bad y leaves has_position false.
  const auto position = [&](std::string_view xs, std::string_view ys) -> std::string {
    uint64_t x, y;
    if (!ParseNumber(xs, 639, &x))
      return "x must be a number from 0 to 639, not '" + QuoteForMessage(xs) + "'";
    if (!ParseNumber(ys, 479, &y))
      return "y must be a number from 0 to 479, not '" + QuoteForMessage(ys) + "'";
    step->has_position = true;
    step->x = static_cast<int>(x);
    step->y = static_cast<int>(y);
    return "";
  };
  if (verb == "key" || verb == "press" || verb == "release") {
    step->kind = verb == "key"     ? StepKind::kKey
                 : verb == "press" ? StepKind::kPress
                                   : StepKind::kRelease;
    // The temporary string behind c_str() lives until the call has returned, and the result is a
    // string of its own.
    if (auto e = expect(1, (std::string(verb) + " NAME").c_str()); !e.empty()) return e;
    // The step keeps the pointer, not a copy of the key.
    step->key = FindPcKey(w[1]);
    if (!step->key) return "unknown key '" + QuoteForMessage(w[1]) + "'";
    return "";
  }
  if (verb == "ctrl-break") {
    step->kind = StepKind::kCtrlBreak;
    return expect(0, "ctrl-break");
  }
  if (verb == "close") {
    step->kind = StepKind::kClose;
    return expect(0, "close");
  }
  if (verb == "mouse") {
    step->kind = StepKind::kMouse;
    if (auto e = expect(2, "mouse X Y"); !e.empty()) return e;
    return position(w[1], w[2]);
  }
  if (verb == "click" || verb == "down" || verb == "up") {
    step->kind = verb == "click"  ? StepKind::kClick
                 : verb == "down" ? StepKind::kDown
                                  : StepKind::kUp;
    // Two arguments are refused, since "click left 10" gives an X without a Y.
    if (verb == "click" ? (args != 1 && args != 3) : args != 1) {
      return verb == "click" ? "expected 'click left|right|middle [X Y]'"
                             : "expected '" + std::string(verb) + " left|right|middle'";
    }
    step->button = ParseButton(w[1]);
    if (!step->button) return "unknown button '" + QuoteForMessage(w[1]) + "'";
    return args == 3 ? position(w[2], w[3]) : "";
  }
  if (verb == "wait") {
    step->kind = StepKind::kWait;
    if (auto e = expect(1, "wait MS"); !e.empty()) return e;
    if (!ParseNumber(w[1], kMaxWaitMs, &step->ms)) {
      return "wait takes milliseconds from 0 to " + std::to_string(kMaxWaitMs) + ", not '" +
             QuoteForMessage(w[1]) + "'";
    }
    return "";
  }
  if (verb == "shot") {
    step->kind = StepKind::kShot;
    if (auto e = expect(1, "shot NAME"); !e.empty()) return e;
    if (!ValidShotName(w[1])) {
      return "shot name '" + QuoteForMessage(w[1]) +
             "' must be letters, digits, '-', '_' or '.' (not first)";
    }
    // Copied, because the word is a view into the script's text, which in LoadScript is a local.
    step->name = std::string(w[1]);
    return "";
  }
  return "unknown step '" + QuoteForMessage(verb) + "'";
}

}  // namespace

std::optional<ScriptError> ParseScript(std::string_view text, std::vector<Step>* steps) {
  steps->clear();
  int number = 0;
  size_t start = 0;
  // With <=, a final newline yields one more, empty line, which is skipped. After the last line,
  // start is size + 1 and the loop ends, also by way of `continue`.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Blank and comment lines count too, so that the number matches what an editor shows.
    ++number;
    start = end + 1;
    // There is no quoting: a '#' inside a word starts a comment as well.
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    // Words does not split at '\r', so with CRLF line ends it would stick to the last word and
    // make "key a" an unknown key.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = Words(line);
    if (words.empty()) continue;
    Step step;
    step.line = number;
    if (std::string error = ParseStep(words, &step); !error.empty()) {
      return ScriptError{number, "line " + std::to_string(number) + ": " + error};
    }
    steps->push_back(std::move(step));
    if (end == text.size()) break;
  }
  return std::nullopt;
}

std::optional<ScriptError> LoadScript(const std::string& path, std::vector<Step>* steps) {
  // A regular file only, opened without blocking, so that a named pipe
  // with no writer does not hang the run before it is seen for what it is.
  std::string text;
  const host_files::FileRead read =
      host_files::ReadRegularFile(path, kMaxScriptBytes, &text, host_files::Larger::kLeaveUnread);
  if (!read.ok()) {
    // A script too large is bad input; one that cannot be read is none.
    return ScriptError{0, host_files::InputMessage(path, read, "script file", "a script"),
                       !read.longer || read.error != 0};
  }
  if (auto error = ParseScript(text, steps)) {
    error->message = path + ": " + error->message;
    return error;
  }
  return std::nullopt;
}

}  // namespace foliant::frontend
